#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "model/ClipActionOptions.h"

#include <optional>

// Opening a clip in another application: a file clip as its own files, a link
// that is a URL with a scheme as that URL, anything else through a temporary file.
namespace tovarine {

class ClipRepository;
class OpenInApplicationResolving;
class OpenInTemporaryFileStoring;
class PayloadRepository;
struct ClipMetadata;
struct ClipPayload;

class ClipOpenInServicing {
public:
    virtual ~ClipOpenInServicing() = default;

    /// The applications that can open the clip. Never throws: a failure is logged
    /// and answered as options with the redacted error message and no application.
    virtual OpenInOptionsViewState options(const std::optional<ClipID>& clipID) = 0;
    /// The open operations throw every failure unlogged: `PrivacySafeError`
    /// invalidState "open-in-missing-clip", "open-in-deleted-clip",
    /// "open-in-missing-payload", the temporary files' and the resolver's errors,
    /// and the store's.
    virtual void openDefaultApplication(const ClipID& clipID) = 0;
    virtual void openApplication(const ClipID& clipID, const OpenInApplicationViewState& application) = 0;
    virtual void openWithOtherApplication(const ClipID& clipID) = 0;
};

class LocalClipOpenInService final : public ClipOpenInServicing {
public:
    LocalClipOpenInService(ClipRepository& clips, PayloadRepository& payloads, OpenInApplicationResolving& resolver,
                           OpenInTemporaryFileStoring& temporaryFileStore, PrivacyLogger logger)
        : m_clips(clips)
        , m_payloads(payloads)
        , m_resolver(resolver)
        , m_temporaryFileStore(temporaryFileStore)
        , m_logger(std::move(logger))
    {
    }

    /// Asks with the file the clip would be written to, writing nothing.
    OpenInOptionsViewState options(const std::optional<ClipID>& clipID) override;
    void openDefaultApplication(const ClipID& clipID) override;
    void openApplication(const ClipID& clipID, const OpenInApplicationViewState& application) override;
    void openWithOtherApplication(const ClipID& clipID) override;

private:
    OpenInTarget target(const ClipID& clipID, bool write);

    ClipRepository& m_clips;
    PayloadRepository& m_payloads;
    OpenInApplicationResolving& m_resolver;
    OpenInTemporaryFileStoring& m_temporaryFileStore;
    PrivacyLogger m_logger;
};

/// Offers nothing and opens nothing.
class NoopClipOpenInService final : public ClipOpenInServicing {
public:
    OpenInOptionsViewState options(const std::optional<ClipID>&) override
    {
        return OpenInOptionsViewState::unavailable();
    }
    void openDefaultApplication(const ClipID&) override {}
    void openApplication(const ClipID&, const OpenInApplicationViewState&) override {}
    void openWithOtherApplication(const ClipID&) override {}
};

} // namespace tovarine
