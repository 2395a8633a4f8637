#pragma once

#include "support/PayloadFixture.h"

#include "storage/repositories/SQLiteGroupedClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"

namespace tovarine::test {

/// A store with payload and group repositories, and clips to paste from it.
struct PasteStoreFixture : PayloadStoreFixture {
    using PayloadStoreFixture::addClip;

    /// A clip of `kind` whose stored payload is `payload` (its id replaced).
    ClipID addClip(ClipKind kind, ClipPayload payload)
    {
        const ClipID id = PayloadStoreFixture::addClip(kind);
        payload.clipID = id;
        payloads.put(payload);
        return id;
    }

    ClipID addTextClip(const QString& text) { return addClip(ClipKind::Text, textPayload(text)); }

    /// A grouped clip holding `items` in order, with a summary as its own payload.
    ClipID addGroup(const QList<ClipPayload>& items)
    {
        const ClipID id = addClip(ClipKind::Group, ClipPayload{ClipID::random(), ClipKind::Group, "1 text item",
                                                               QStringLiteral("1 text item")});
        QList<GroupedClipItem> groupItems;
        for (qsizetype index = 0; index < items.size(); ++index)
            groupItems.append(GroupedClipItem{GroupedClipItemID::random(), id, std::nullopt, qint64(index),
                                              items.at(index), std::nullopt,
                                              Date::fromSecondsSince1970(1718000000 + double(index))});
        groups.putItems(groupItems, id);
        return id;
    }

    static ClipPayload textPayload(const QString& text, ClipKind kind = ClipKind::Text)
    {
        return ClipPayload{ClipID::random(), kind, text.toUtf8(), text};
    }

    SQLitePayloadRepository payloads{*database, encryptor, files, ExternalPayloadStoragePolicy()};
    SQLiteGroupedClipRepository groups{*database, encryptor, files, ExternalPayloadStoragePolicy()};
};

} // namespace tovarine::test
