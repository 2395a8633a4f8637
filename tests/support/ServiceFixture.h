#pragma once

#include "support/PayloadFixture.h"

#include "services/ClipboardHistoryEvents.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "storage/repositories/SQLiteSearchRepository.h"

#include <QList>

#include <memory>

namespace tovarine::test {

/// A migrated store with every repository the clip services use (payloads in files
/// beside it), a transaction runner, and a publisher whose events are recorded.
struct ServiceStoreFixture : PayloadStoreFixture {
    ServiceStoreFixture()
        : subscription(publisher.subscribe([this](const ClipboardHistoryMutation& event) { events.append(event); }))
    {
    }

    SQLiteSearchRepository search{*database, clips};
    SQLitePayloadRepository payloads{*database, encryptor, files, ExternalPayloadStoragePolicy()};
    SQLiteExpansionShortcutAssignmentRepository assignments{*database};
    SQLiteTransactionRunner transactions{*database};
    InMemoryClipboardHistoryEventPublisher publisher;
    QList<ClipboardHistoryMutation> events;
    std::shared_ptr<ClipboardHistoryEventSubscription> subscription;
};

} // namespace tovarine::test
