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

    /// A clip with a payload whose data, when none is given, is the text's UTF-8 bytes.
    ClipMetadata addWithPayload(ClipKind kind, std::optional<QString> text, QByteArray data = {},
                                std::optional<QByteArray> preview = std::nullopt, bool trashed = false)
    {
        ClipMetadata clip = makeClip(1718000000 + double(++clipCount), kind);
        if (trashed)
            clip.deletionState = ClipDeletionState::Deleted;
        clips.insert(clip);
        if (data.isEmpty() && text)
            data = text->toUtf8();
        payloads.put({clip.id, kind, data, std::move(text), std::move(preview)});
        return clip;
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
