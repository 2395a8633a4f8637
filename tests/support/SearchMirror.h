/*
 * Checks that the full-text tables of a store agree with its clips and describes the first
 * disagreement in words. The checks run one after another and stop at the first failure, so a
 * returned text says nothing about the later ones. The first four compare query results as lists
 * of strings; the last has SQLite examine the indexes themselves, which takes a write.
 */
#pragma once

#include "storage/sqlite/SQLiteDatabase.h"

#include <QString>
#include <QStringList>

namespace tovarine::test {

/// What differs between the full-text side and the clips with their search text, or an
/// empty text when they agree row for row: each clip's mirror row under its rowid, the
/// pinned and hand-placed clips' rows in the placed table, both full-text indexes sound,
/// and rowids in list order.
inline QString searchMirrorDifference(SQLiteDatabase& database)
{
    // Turns each row into one line with its values joined by a bar, so comparing two lists also
    // catches missing, extra and reordered rows.
    const auto rows = [&](const QString& sql) {
        return database.read([&](SQLiteConnection& connection) {
            QStringList lines;
            for (const SQLiteRow& row : connection.fetchAll(sql)) {
                QStringList values;
                for (int i = 0; i < row.columnCount(); ++i) {
                    const SQLiteValue& value = row.at(i);
                    switch (value.type()) {
                    case SQLiteValue::Type::Null:
                        values.append(QStringLiteral("NULL"));
                        break;
                    case SQLiteValue::Type::Integer:
                        values.append(QString::number(value.toInt64()));
                        break;
                    case SQLiteValue::Type::Real:
                        // Seventeen significant digits are enough to keep any two different
                        // doubles apart.
                        values.append(QString::number(value.toDouble(), 'g', 17));
                        break;
                    default:
                        values.append(value.toText());
                    }
                }
                lines.append(values.join(QLatin1Char('|')));
            }
            return lines;
        });
    };
    // The columns must stay in the order of the mirror query below. The left join keeps clips
    // without search text, and COALESCE gives them the empty text expected in their mirror row.
    const QString clips = QStringLiteral("SELECT c.rowid, c.id, c.title, COALESCE(c.friendly_title, ''), c.summary, "
                                         "COALESCE(s.normalized_text, '') FROM clips c "
                                         "LEFT JOIN search_index s ON s.clip_id = c.id ");
    const QString mirror =
        QStringLiteral("SELECT rowid, clip_id, title, friendly_title, summary, normalized_text FROM ");
    if (rows(mirror + QStringLiteral("clip_search_fts ORDER BY rowid")) !=
        rows(clips + QStringLiteral("ORDER BY c.rowid")))
        return QStringLiteral("clip_search_fts differs from the clips");
    // Either mark is enough for a row here: a clip that is pinned but has no category order
    // belongs in the table, and one with neither must be absent.
    if (rows(mirror + QStringLiteral("clip_search_fts_placed ORDER BY rowid")) !=
        rows(clips + QStringLiteral("WHERE c.pinned_at IS NOT NULL OR c.category_order IS NOT NULL ORDER BY c.rowid")))
        return QStringLiteral("clip_search_fts_placed differs from the pinned and placed clips");
    // Rowids must rise with the creation date, and with the id among equal dates. Clips created at
    // 10 and 20 under rowids 2 and 1 would be reported.
    if (rows(QStringLiteral("SELECT id FROM clips ORDER BY rowid")) !=
        rows(QStringLiteral("SELECT id FROM clips ORDER BY created_at, id")))
        return QStringLiteral("rowids are not in list order");
    // Any non-null mark counts as a difference, even when the rows compared above already agree.
    if (rows(QStringLiteral("SELECT id FROM clips WHERE search_pending IS NOT NULL")) != QStringList())
        return QStringLiteral("a clip still waits for its full-text rows");
    try {
        // The integrity check is a command written as an insert into the table's own name, hence
        // the write connection. It reports damage as an error, which arrives here as an exception.
        database.write([](SQLiteConnection& connection) {
            for (const char* table : {"clip_search_fts", "clip_search_fts_placed"})
                connection.execute(
                    QStringLiteral("INSERT INTO %1 (%1) VALUES ('integrity-check')").arg(QString::fromLatin1(table)));
        });
    } catch (const std::exception&) {
        return QStringLiteral("a full-text index does not match its rows");
    }
    return {};
}

} // namespace tovarine::test
