#pragma once

#include "model/Identifiers.h"

#include <QString>

#include <optional>

namespace tovarine {

class ClipRepository;
class ClipboardHistoryEventPublishing;

class ClipRenamingServicing {
public:
    virtual ~ClipRenamingServicing() = default;

    /// Gives an active clip the title with its white-space runs collapsed to single
    /// spaces; no title, or one of white space only, clears it. Fails with invalidState
    /// "rename-unavailable-clip" for a missing or trashed clip, or with what the
    /// repository throws; a failure publishes nothing.
    virtual void setFriendlyTitle(const ClipID& id, const std::optional<QString>& title) = 0;
};

/// Publishes `updated` for the clip after the change.
class LocalClipRenamingService final : public ClipRenamingServicing {
public:
    LocalClipRenamingService(ClipRepository& repository, ClipboardHistoryEventPublishing& eventPublisher)
        : m_repository(repository)
        , m_eventPublisher(eventPublisher)
    {
    }

    void setFriendlyTitle(const ClipID& id, const std::optional<QString>& title) override;

private:
    ClipRepository& m_repository;
    ClipboardHistoryEventPublishing& m_eventPublisher;
};

/// Where there is no store: accepts every call and changes nothing.
class NoopClipRenamingService final : public ClipRenamingServicing {
public:
    void setFriendlyTitle(const ClipID&, const std::optional<QString>&) override {}
};

} // namespace tovarine
