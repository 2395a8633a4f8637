#pragma once

#include "model/ClipMetadata.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLiteSearchRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <algorithm>

// The history the storage-facing benchmarks share: text clips 0.37 s apart whose
// search text makes "zyxw" rare (one clip), "median" medium (one in a hundred)
// and "lor" common (every clip).
namespace tovarine::bench {

inline QString searchTextOf(int index, int size)
{
    QString text = QStringLiteral("lorem ipsum w") + QString::number(index % 997);
    if (index % 100 == 0)
        text += QStringLiteral(" medianword");
    if (index == size / 2)
        text += QStringLiteral(" zyxwvrare");
    return text;
}

inline ClipMetadata clipAt(double createdAt, int index)
{
    const Date created = Date::fromSecondsSince1970(createdAt);
    return ClipMetadata(ClipID::random(), ClipKind::Text, QStringLiteral("Clip ") + QString::number(index),
                        QStringLiteral("Copied text"), std::nullopt,
                        SourceApplication{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")}, created,
                        created, std::nullopt, ClipDeletionState::Active, QStringLiteral("fingerprint"), std::nullopt,
                        ClipCategoryAssignmentSource::Automatic, std::nullopt, std::nullopt, false, std::nullopt,
                        std::nullopt);
}

/// Writes `size` clips with their search text in transactions of 10,000.
inline void fillStore(SQLiteDatabase& database, SQLiteClipRepository& clips, SQLiteSearchRepository& search, int size)
{
    for (int start = 0; start < size; start += 10000) {
        database.transaction([&] {
            for (int i = start; i < std::min(size, start + 10000); ++i) {
                const ClipMetadata clip = clipAt(1700000000.0 + i * 0.37, i);
                clips.insert(clip);
                search.index(clip, searchTextOf(i, size));
            }
        });
    }
}

} // namespace tovarine::bench
