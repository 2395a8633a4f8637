#pragma once

#include "model/ClipMetadata.h"
#include "services/TextCasingAction.h"

#include <QList>
#include <QString>

#include <optional>

// The text clip editor: a draft of a text, link or code clip that the user edits
// and copies. The stored clip never changes; the copy goes to the clipboard
// unseen by the clipboard monitor and straight to capture as this application's
// copy, so it becomes a clip of its own.
namespace tovarine {

class ClipboardCaptureServicing;
class PasteboardWriting;
class PayloadRepository;

/// The editor's text, identified by its clip.
class TextClipEditorDraftViewState final {
public:
    /// Both texts `text`; the source name is the clip's source application's name.
    TextClipEditorDraftViewState(const ClipMetadata& clip, const QString& text, QList<TextCasingAction> casingActions);

    const ClipID& id() const { return m_clipID; }
    const ClipID& clipID() const { return m_clipID; }
    const std::optional<QString>& sourceName() const { return m_sourceName; }
    ClipKind contentKind() const { return m_contentKind; }
    /// The text when the draft was made.
    const QString& originalText() const { return m_originalText; }
    const QString& draftText() const { return m_draftText; }
    void setDraftText(const QString& text) { m_draftText = text; }
    const QList<TextCasingAction>& casingActions() const { return m_casingActions; }

    /// The draft differs from the original, compared by canonical equivalence.
    bool isDirty() const;

    friend bool operator==(const TextClipEditorDraftViewState&, const TextClipEditorDraftViewState&) = default;

private:
    ClipID m_clipID;
    std::optional<QString> m_sourceName;
    ClipKind m_contentKind;
    QString m_originalText;
    QString m_draftText;
    QList<TextCasingAction> m_casingActions;
};

class TextClipEditingServicing {
public:
    virtual ~TextClipEditingServicing() = default;

    /// A draft with every casing action. Throws `PrivacySafeError` invalidState
    /// "edit-text-unsupported-kind" for a trashed clip or an image, file or group,
    /// "edit-text-missing-payload", "edit-text-missing-text" when there is no plain
    /// text and the bytes are not UTF-8; the store's errors pass unchanged.
    virtual TextClipEditorDraftViewState draft(const ClipMetadata& clip) = 0;
    /// Writes `text` to the clipboard marked transient, then captures it; answers
    /// the capture's clip (none without a capture service or when capture kept
    /// none). The clipboard's and capture's errors pass unchanged; a failed write
    /// captures nothing. Main thread.
    virtual std::optional<ClipMetadata> copyDraftText(const QString& text) = 0;
};

class LocalTextClipEditorService final : public TextClipEditingServicing {
public:
    /// Without `captureService` a copy only reaches the clipboard.
    LocalTextClipEditorService(PayloadRepository& payloads, PasteboardWriting& pasteboardWriter,
                               ClipboardCaptureServicing* captureService,
                               std::optional<SourceApplication> sourceApplication)
        : m_payloads(payloads)
        , m_pasteboardWriter(pasteboardWriter)
        , m_captureService(captureService)
        , m_sourceApplication(std::move(sourceApplication))
    {
    }

    /// This application as the source of its own copies: its identifier and brand name.
    static SourceApplication ownSourceApplication();

    TextClipEditorDraftViewState draft(const ClipMetadata& clip) override;
    std::optional<ClipMetadata> copyDraftText(const QString& text) override;

private:
    PayloadRepository& m_payloads;
    PasteboardWriting& m_pasteboardWriter;
    ClipboardCaptureServicing* m_captureService;
    std::optional<SourceApplication> m_sourceApplication;
};

/// A draft throws "edit-text-unavailable"; a copy does nothing.
class NoopTextClipEditorService final : public TextClipEditingServicing {
public:
    TextClipEditorDraftViewState draft(const ClipMetadata& clip) override;
    std::optional<ClipMetadata> copyDraftText(const QString&) override { return std::nullopt; }
};

} // namespace tovarine
