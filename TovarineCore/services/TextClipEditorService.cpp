/*
 * Makes an editable draft from a stored clip's text and sends the edited text to the clipboard and
 * on to capture. The draft method loads the payload by the clip's id and starts original and draft
 * with the same text, so a new draft is not dirty. The copy method takes text alone and so keeps
 * no tie to the clip the draft came from.
 */
#include "services/TextClipEditorService.h"

#include "foundation/PrivacySafeError.h"
#include "identity/AppBrand.h"
#include "identity/AppBundle.h"
#include "model/ClipboardCandidate.h"
#include "platform/PasteboardWriting.h"
#include "services/ClipboardCaptureService.h"
#include "storage/repositories/PayloadRepository.h"

namespace tovarine {

TextClipEditorDraftViewState::TextClipEditorDraftViewState(const ClipMetadata& clip, const QString& text,
                                                           QList<TextCasingAction> casingActions)
    : m_clipID(clip.id)
    , m_sourceName(clip.sourceApplication ? clip.sourceApplication->localizedName : std::nullopt)
    , m_contentKind(clip.kind)
    , m_originalText(text)
    , m_draftText(text)
    , m_casingActions(std::move(casingActions))
{
}

bool TextClipEditorDraftViewState::isDirty() const
{
    // Both sides are composed first, so "é" stored as one code point (U+00E9) and "é" typed as "e"
    // plus U+0301 count as the same text.
    return m_draftText.normalized(QString::NormalizationForm_C) !=
           m_originalText.normalized(QString::NormalizationForm_C);
}

SourceApplication LocalTextClipEditorService::ownSourceApplication()
{
    return {AppBundle::main().identifier, AppBrand::name()};
}

TextClipEditorDraftViewState LocalTextClipEditorService::draft(const ClipMetadata& clip)
{
    // Tested before the payload is read, so a trashed or unsupported clip costs no store access.
    if (clip.deletionState == ClipDeletionState::Deleted || !supportsTextCasing(clip.kind))
        throw PrivacySafeError::invalidState(QStringLiteral("edit-text-unsupported-kind"));
    const std::optional<ClipPayload> payload = m_payloads.payload(clip.id);
    if (!payload)
        throw PrivacySafeError::invalidState(QStringLiteral("edit-text-missing-payload"));
    const std::optional<QString> text = payload->textContent();
    if (!text)
        throw PrivacySafeError::invalidState(QStringLiteral("edit-text-missing-text"));
    return TextClipEditorDraftViewState(clip, *text, allTextCasingActions());
}

std::optional<ClipMetadata> LocalTextClipEditorService::copyDraftText(const QString& text)
{
    m_pasteboardWriter.writeTransientText(text);
    if (!m_captureService)
        return std::nullopt;
    // The kind is worked out from the edited text, not taken from the original clip. The bytes and
    // the plain text carry the same string.
    const ClipboardCandidate candidate{.kind = copiedTextKind(text),
                                       .data = text.toUtf8(),
                                       .plainText = text,
                                       .previewData = std::nullopt,
                                       .sourceApplication = m_sourceApplication,
                                       .capturedAt = Date::now(),
                                       .imageMetadata = std::nullopt};
    return m_captureService->capture(candidate);
}

TextClipEditorDraftViewState NoopTextClipEditorService::draft(const ClipMetadata&)
{
    throw PrivacySafeError::invalidState(QStringLiteral("edit-text-unavailable"));
}

} // namespace tovarine
