#pragma once

#include "model/ClipMetadata.h"
#include "model/ClipboardCandidate.h"
#include "model/StoragePreferences.h"
#include "services/ClipRetention.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// Turning one clipboard candidate into stored history: a copy from an excluded
// application is dropped, a repeat of the newest clip is ignored, an earlier copy of
// the same content is moved to newest, anything else becomes a new clip with its
// sealed payload and search text. Each capture is one write transaction, retention
// included; its events are published on the capturing thread once it has committed.
namespace tovarine {

class ClipRepository;
class ClipboardHistoryEventPublishing;
class DatabaseTransactionRunner;
class ExpansionShortcutAssignmentRepository;
class PayloadRepository;
class PrivacyFiltering;
class PromptClassifying;
class SearchRepository;
class StoragePreferenceStoring;

class ClipboardCaptureServicing {
public:
    virtual ~ClipboardCaptureServicing() = default;

    /// Stores the candidate and answers the new or promoted clip; no value when the
    /// candidate was filtered out or repeats the newest clip. Throws the first error of
    /// the privacy filter, the file-list decoding or the store; nothing is stored and
    /// nothing published then.
    virtual std::optional<ClipMetadata> capture(const ClipboardCandidate& candidate) = 0;
};

class ClipboardCaptureService final : public ClipboardCaptureServicing {
public:
    /// Without `storagePreferenceStore` retention keeps `retentionPolicy.maximumItems`
    /// clips and none expires by age.
    ClipboardCaptureService(ClipRepository& clips, PayloadRepository& payloads, SearchRepository& search,
                            ExpansionShortcutAssignmentRepository& expansionAssignments,
                            DatabaseTransactionRunner& transactionRunner, PrivacyFiltering& privacyFilter,
                            ClipboardHistoryEventPublishing& eventPublisher, RetentionPolicy retentionPolicy,
                            const StoragePreferenceStoring* storagePreferenceStore,
                            const PromptClassifying& promptClassifier);

    std::optional<ClipMetadata> capture(const ClipboardCandidate& candidate) override;

    /// The content's identity across captures: the SHA-256 digest of `data` as 64
    /// lower-case hexadecimal digits.
    static QString fingerprint(QByteArrayView data);

private:
    ClipRepository& m_clips;
    PayloadRepository& m_payloads;
    SearchRepository& m_search;
    DatabaseTransactionRunner& m_transactionRunner;
    PrivacyFiltering& m_privacyFilter;
    ClipboardHistoryEventPublishing& m_eventPublisher;
    const PromptClassifying& m_promptClassifier;
    ClipRetention m_retention;
};

} // namespace tovarine
