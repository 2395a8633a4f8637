#include "services/ClipboardCaptureService.h"

#include "model/ClipPayload.h"
#include "model/ClipTextLimits.h"
#include "model/FileListPayload.h"
#include "model/TextRules.h"
#include "services/ClipboardHistoryEvents.h"
#include "services/HeuristicPromptClassifier.h"
#include "services/PreviewImageRenderer.h"
#include "services/PreviewTextFormatter.h"
#include "services/PrivacyFilter.h"
#include "storage/crypto/Crypto.h"
#include "storage/repositories/ClipRepository.h"
#include "storage/repositories/PayloadRepository.h"
#include "storage/repositories/SearchRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <QStringList>

namespace tovarine {

namespace {

/// `source` with its name cut as a title is: a desktop entry may name its application at any length.
std::optional<SourceApplication> boundedSource(std::optional<SourceApplication> source)
{
    if (source && source->localizedName)
        source->localizedName =
            PreviewTextFormatter::cappedPreview(*source->localizedName, ClipTextLimits::sourceNameCodeUnits,
                                                ClipTextLimits::sourceNameCodeUnits)
                .value;
    return source;
}

/// Everything a new clip stores.
struct NewClip {
    ClipMetadata metadata;
    ClipPayload payload;
    /// In its stored form: folding a long text takes a while, and every write of the store
    /// would wait for it inside the capture's.
    std::optional<QString> normalizedSearchText;
};

/// "Text payload", "Image payload", ...
QString payloadSummary(ClipKind kind)
{
    QString name = rawValue(kind);
    name[0] = name[0].toUpper();
    return name + QStringLiteral(" payload");
}

NewClip newClip(const ClipboardCandidate& candidate, const QString& fingerprint,
                const std::optional<FileListPayload>& fileList, const PromptClassifying& promptClassifier)
{
    const ClipKind kind = candidate.kind;
    const QString trimmed = candidate.plainText ? text::trimmed(*candidate.plainText) : QString();

    QString title;
    QString summary;
    std::optional<QString> searchText = candidate.plainText;
    if (fileList) {
        title = fileList->displayTitle();
        summary = fileList->displaySummary();
        searchText = (QStringList{title, summary} + fileList->lastPathComponents()).join(QLatin1Char(' '));
    } else if (!trimmed.isEmpty()) {
        // The title is cut from the summary: the characters of a long text are found once.
        summary = PreviewTextFormatter::cappedPreview(trimmed, ClipTextLimits::summaryCharacters,
                                                      ClipTextLimits::summaryCodeUnits)
                      .value;
        title = PreviewTextFormatter::cappedPreview(summary, ClipTextLimits::titleCharacters,
                                                    ClipTextLimits::titleCodeUnits)
                    .value;
    } else {
        title = kind == ClipKind::Image ? QStringLiteral("Image Clip") : QStringLiteral("Clipboard Clip");
        summary = payloadSummary(kind);
    }

    const PromptClassification classification = kind == ClipKind::Text
                                                    ? promptClassifier.classify(candidate.plainText.value_or(QString()))
                                                    : PromptClassification::notPrompt();

    std::optional<QByteArray> previewData = candidate.previewData;
    if (kind == ClipKind::Image) {
        if (auto bounded = PreviewImageRenderer::boundedPreviewData(candidate.previewData.value_or(candidate.data)))
            previewData = std::move(bounded);
        else if (previewData && previewData->size() > PreviewPerformanceLimits::thumbnailEncodedByteBudget)
            previewData.reset(); // bytes no decoder reads are no preview past the budget either
    }

    const Date at = candidate.capturedAt;
    const ClipID id = ClipID::random();
    return NewClip{
        ClipMetadata(
            id, kind, title, summary, std::nullopt, boundedSource(candidate.sourceApplication), at, at, std::nullopt,
            ClipDeletionState::Active, fingerprint, defaultCategory(kind), ClipCategoryAssignmentSource::Automatic,
            classification.isPrompt ? std::optional<double>(classification.confidence) : std::nullopt, std::nullopt,
            classification.isPrompt, std::nullopt, kind == ClipKind::Image ? candidate.imageMetadata : std::nullopt),
        ClipPayload{id, kind, candidate.data, candidate.plainText, previewData},
        searchText ? std::optional(SearchRepository::normalizedSearchText(*searchText)) : std::nullopt};
}

struct Outcome {
    enum class Kind { Duplicate, Promoted, Inserted };
    Kind kind;
    std::optional<ClipMetadata> clip;
    QList<ClipID> trashed;
};

} // namespace

ClipboardCaptureService::ClipboardCaptureService(
    ClipRepository& clips, PayloadRepository& payloads, SearchRepository& search,
    ExpansionShortcutAssignmentRepository& expansionAssignments, DatabaseTransactionRunner& transactionRunner,
    PrivacyFiltering& privacyFilter, ClipboardHistoryEventPublishing& eventPublisher, RetentionPolicy retentionPolicy,
    const StoragePreferenceStoring* storagePreferenceStore, const PromptClassifying& promptClassifier)
    : m_clips(clips)
    , m_payloads(payloads)
    , m_search(search)
    , m_transactionRunner(transactionRunner)
    , m_privacyFilter(privacyFilter)
    , m_eventPublisher(eventPublisher)
    , m_promptClassifier(promptClassifier)
    , m_retention(clips, payloads, search, expansionAssignments, retentionPolicy, storagePreferenceStore)
{
}

QString ClipboardCaptureService::fingerprint(QByteArrayView data)
{
    return QString::fromLatin1(crypto::sha256(data).toHex());
}

std::optional<ClipMetadata> ClipboardCaptureService::capture(const ClipboardCandidate& candidate)
{
    if (!m_privacyFilter.isAllowed(candidate))
        return std::nullopt;

    std::optional<FileListPayload> fileList;
    if (candidate.kind == ClipKind::File)
        fileList = FileListPayload::fromData(candidate.data);
    const QString contentFingerprint = fingerprint(fileList ? fileList->fingerprintData() : candidate.data);
    const Date now = candidate.capturedAt;

    // The new clip is made ready before the database is held; the transaction decides
    // whether it is stored. An image's preview takes a while, so an image already in the
    // history is not rendered again.
    std::optional<NewClip> prepared;
    if (candidate.kind != ClipKind::Image || !m_clips.findNewestActiveByFingerprint(contentFingerprint))
        prepared = newClip(candidate, contentFingerprint, fileList, m_promptClassifier);

    // The lookups run inside the transaction, so nothing can trash the clip they find
    // before it is promoted.
    const Outcome outcome = m_transactionRunner.write([&]() -> Outcome {
        const auto existing = m_clips.findNewestActiveByFingerprint(contentFingerprint);
        // Only content already in the history can be the newest clip's.
        if (existing && m_clips.findMostRecentFingerprint() == contentFingerprint)
            return {Outcome::Kind::Duplicate, std::nullopt, {}};
        if (existing) {
            if (auto promoted = m_clips.promote(existing->id, now))
                return {Outcome::Kind::Promoted, std::move(promoted), m_retention.apply(now)};
            // It left the active state after all: the copy is stored as a new clip.
        }
        if (!prepared)
            prepared = newClip(candidate, contentFingerprint, fileList, m_promptClassifier);
        m_clips.insert(prepared->metadata);
        m_payloads.put(prepared->payload);
        m_search.indexNormalized(prepared->metadata, prepared->normalizedSearchText);
        return {Outcome::Kind::Inserted, prepared->metadata, m_retention.apply(now)};
    });

    switch (outcome.kind) {
    case Outcome::Kind::Duplicate:
        m_eventPublisher.publish(ClipboardHistoryMutation::ignoredDuplicate(candidate.kind));
        return std::nullopt;
    case Outcome::Kind::Promoted:
        m_eventPublisher.publish(ClipboardHistoryMutation::updated(outcome.clip->id));
        break;
    case Outcome::Kind::Inserted:
        m_eventPublisher.publish(ClipboardHistoryMutation::inserted(*outcome.clip));
        break;
    }
    for (const ClipID& id : outcome.trashed)
        m_eventPublisher.publish(ClipboardHistoryMutation::deleted(id));
    return outcome.clip;
}

} // namespace tovarine
