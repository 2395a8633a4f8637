#pragma once

#include "foundation/Date.h"
#include "model/Identifiers.h"

#include <QList>

// Moving clips to the trash, emptying it, and pinning. A clip in the trash keeps
// only its listed attributes: its payload, search text and expansion shortcut go
// with the move. Each operation's changes commit together or not at all, and its
// events are published on the caller's thread only after the commit. Failures are
// what the store throws (`PrivacySafeError`), unchanged; a failure publishes nothing.
namespace tovarine {

class ClipRepository;
class ClipboardHistoryEventPublishing;
class DatabaseTransactionRunner;
class ExpansionShortcutAssignmentRepository;
class PayloadRepository;
class PinRepository;
class SearchRepository;

class DeletionServicing {
public:
    virtual ~DeletionServicing() = default;

    /// Trashes the clip, whatever its state, and publishes `deleted` for it.
    virtual void deleteClip(const ClipID& id) = 0;
    /// Trashes each active clip once, in order, skipping missing and trashed ones, and
    /// publishes `deleted` for each trashed clip. No ids: no transaction, no event.
    virtual void deleteClips(const QList<ClipID>& ids) = 0;
    /// Trashes every clip (every unpinned one when `keepPinned`), drops what every
    /// trashed clip keeps beyond its listed attributes, and publishes `cleared`.
    virtual void clearHistory(bool keepPinned) = 0;
    /// Deletes every trashed clip for good, with its dependent rows and files, and
    /// publishes `emptiedTrash` with how many (also 0).
    virtual void emptyTrash() = 0;
};

class LocalDeletionService final : public DeletionServicing {
public:
    /// Without `expansionAssignments` the clips' shortcuts are left alone.
    LocalDeletionService(ClipRepository& clips, PayloadRepository& payloads, SearchRepository& search,
                         ExpansionShortcutAssignmentRepository* expansionAssignments,
                         DatabaseTransactionRunner& transactionRunner, ClipboardHistoryEventPublishing& eventPublisher)
        : m_clips(clips)
        , m_payloads(payloads)
        , m_search(search)
        , m_expansionAssignments(expansionAssignments)
        , m_transactionRunner(transactionRunner)
        , m_eventPublisher(eventPublisher)
    {
    }

    void deleteClip(const ClipID& id) override;
    void deleteClips(const QList<ClipID>& ids) override;
    void clearHistory(bool keepPinned) override;
    void emptyTrash() override;

private:
    /// Inside a transaction.
    void trash(const ClipID& id, Date now);

    ClipRepository& m_clips;
    PayloadRepository& m_payloads;
    SearchRepository& m_search;
    ExpansionShortcutAssignmentRepository* m_expansionAssignments;
    DatabaseTransactionRunner& m_transactionRunner;
    ClipboardHistoryEventPublishing& m_eventPublisher;
};

class PinServicing {
public:
    virtual ~PinServicing() = default;

    /// Pins the clip now, or unpins it, and publishes `updated` for it (also when
    /// nothing changed).
    virtual void setPinned(const ClipID& id, bool isPinned) = 0;
};

class LocalPinService final : public PinServicing {
public:
    LocalPinService(PinRepository& repository, ClipboardHistoryEventPublishing& eventPublisher)
        : m_repository(repository)
        , m_eventPublisher(eventPublisher)
    {
    }

    void setPinned(const ClipID& id, bool isPinned) override;

private:
    PinRepository& m_repository;
    ClipboardHistoryEventPublishing& m_eventPublisher;
};

} // namespace tovarine
