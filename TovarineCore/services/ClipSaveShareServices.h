#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "model/ClipActionOptions.h"

#include <QList>

#include <optional>

// Preparing a clip to leave the application: what the save presenter writes and
// what the sharing picker gets. Nothing is written here. An image is saved and
// shared from its full bytes; a "decodable image" is one whose header names a
// known format and a non-empty size of at most the pixels capture admits, the same
// test the save's decode applies, so no save is offered that would fail. Every code is a `PrivacySafeError`
// invalidState: the lookup's "<prefix>-missing-clip", "-deleted-clip" and
// "-missing-payload" with the prefixes "save-options", "save", "share-options" and
// "share", and those named below; the store's errors and the file list's decoding
// errors pass unchanged.
namespace tovarine {

class ClipRepository;
class PayloadRepository;

class ClipSaveServicing {
public:
    virtual ~ClipSaveServicing() = default;

    /// Never throws: a failure is logged and answered with the redacted message and no kind.
    /// "save-options-empty-text", "save-options-undecodable-image", "save-options-unsupported-group".
    virtual ClipSaveOptionsViewState options(const std::optional<ClipID>& clipID) = 0;
    /// Text, link and code as UTF-8 ".txt", an image as ".png", a file clip as its files.
    /// "save-empty-text", "save-empty-link", "save-empty-code", "save-empty-image",
    /// "save-undecodable-image", "save-unsupported-group"; nothing is logged.
    virtual ClipSaveItem saveItem(const ClipID& clipID) = 0;
};

class ClipShareServicing {
public:
    virtual ~ClipShareServicing() = default;

    /// Never throws: a failure is logged and answered with the redacted message and no kind.
    /// "share-options-empty-text", "share-options-undecodable-image", "share-options-unsupported-kind".
    virtual ClipShareOptionsViewState options(const std::optional<ClipID>& clipID) = 0;
    /// One item: a text clip's text or an image's bytes unchanged. "share-empty-text",
    /// "share-undecodable-image", "share-unsupported-kind"; nothing is logged.
    virtual QList<ClipShareItem> shareItems(const ClipID& clipID) = 0;
};

class LocalClipSaveService final : public ClipSaveServicing {
public:
    LocalClipSaveService(ClipRepository& clips, PayloadRepository& payloads, PrivacyLogger logger)
        : m_clips(clips)
        , m_payloads(payloads)
        , m_logger(std::move(logger))
    {
    }

    ClipSaveOptionsViewState options(const std::optional<ClipID>& clipID) override;
    ClipSaveItem saveItem(const ClipID& clipID) override;

    /// "tovarine-", the kind's word, "-" and the first 8 characters of the id in lower case.
    static QString suggestedBasename(ClipKind kind, const ClipID& clipID);

private:
    ClipRepository& m_clips;
    PayloadRepository& m_payloads;
    PrivacyLogger m_logger;
};

class LocalClipShareService final : public ClipShareServicing {
public:
    LocalClipShareService(ClipRepository& clips, PayloadRepository& payloads, PrivacyLogger logger)
        : m_clips(clips)
        , m_payloads(payloads)
        , m_logger(std::move(logger))
    {
    }

    ClipShareOptionsViewState options(const std::optional<ClipID>& clipID) override;
    QList<ClipShareItem> shareItems(const ClipID& clipID) override;

private:
    ClipRepository& m_clips;
    PayloadRepository& m_payloads;
    PrivacyLogger m_logger;
};

/// Offers nothing; a save item throws "save-unavailable".
class NoopClipSaveService final : public ClipSaveServicing {
public:
    ClipSaveOptionsViewState options(const std::optional<ClipID>&) override
    {
        return ClipSaveOptionsViewState::unavailable();
    }
    ClipSaveItem saveItem(const ClipID& clipID) override;
};

/// Offers nothing and shares nothing.
class NoopClipShareService final : public ClipShareServicing {
public:
    ClipShareOptionsViewState options(const std::optional<ClipID>&) override
    {
        return ClipShareOptionsViewState::unavailable();
    }
    QList<ClipShareItem> shareItems(const ClipID&) override { return {}; }
};

} // namespace tovarine
