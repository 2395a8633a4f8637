// The store's schema, one migration per step. A recorded migration never runs again,
// so a released step is never edited: later changes come as new migrations.

#include "storage/sqlite/SQLiteMigrationRunner.h"

namespace tovarine {

namespace {

// The full-text mirror row of one clip, from the clip's new values.
const QString mirrorFromNewClip =
    QStringLiteral("INSERT INTO clip_search_fts (clip_id, title, friendly_title, summary, normalized_text) "
                   "VALUES (NEW.id, NEW.title, COALESCE(NEW.friendly_title, ''), NEW.summary, "
                   "COALESCE((SELECT normalized_text FROM search_index WHERE clip_id = NEW.id), ''));");

// Builds the mirror insert for triggers on search_index, where NEW and OLD are not clip rows and
// the titles have to be read from clips by id. Both arguments are pieces of SQL spliced into the
// text, not values: clipID is something like NEW.clip_id, and searchText is a COALESCE over the
// new text or a quoted empty string. Because the insert selects from clips, it adds nothing when
// no clip has that id.
QString mirrorFromClipRow(const QString& clipID, const QString& searchText)
{
    return QStringLiteral("INSERT INTO clip_search_fts (clip_id, title, friendly_title, summary, normalized_text) "
                          "SELECT clips.id, clips.title, COALESCE(clips.friendly_title, ''), clips.summary, ") +
           searchText + QStringLiteral(" FROM clips WHERE clips.id = ") + clipID + QStringLiteral(";");
}

// Each trigger deletes the clip's mirror row before inserting a new one, because a full-text table
// has no unique constraint on clip_id and a second insert would make the clip match twice. The
// names follow the pattern trg_<table>_<ai, au or ad>_search_fts, which droppedMirrorTriggers
// relies on to find them again.
QStringList firstSearchTriggers()
{
    // The %1 takes an SQL expression for the clip's id. The guard matters when a clip is deleted
    // and the foreign key's cascade removes its search_index row: that row's delete trigger fires
    // as well, and without the guard it would work on the mirror of a clip that is already gone.
    const QString clipExists = QStringLiteral(" WHEN EXISTS (SELECT 1 FROM clips WHERE id = %1) BEGIN ");
    // The update trigger on clips names the three mirrored columns, so pinning or trashing a clip
    // does not rewrite its mirror. Deleting a search_index row does not remove the mirror row. It
    // is written again with empty search text, so the clip can still be found by its titles and
    // summary.
    return {
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_ai_search_fts AFTER INSERT ON clips BEGIN "
                       "DELETE FROM clip_search_fts WHERE clip_id = NEW.id; ") +
            mirrorFromNewClip + QStringLiteral(" END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_au_search_fts "
                       "AFTER UPDATE OF title, friendly_title, summary ON clips BEGIN "
                       "DELETE FROM clip_search_fts WHERE clip_id = NEW.id; ") +
            mirrorFromNewClip + QStringLiteral(" END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_ad_search_fts AFTER DELETE ON clips BEGIN "
                       "DELETE FROM clip_search_fts WHERE clip_id = OLD.id; END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_search_index_ai_search_fts AFTER INSERT ON search_index") +
            clipExists.arg(QStringLiteral("NEW.clip_id")) +
            QStringLiteral("DELETE FROM clip_search_fts WHERE clip_id = NEW.clip_id; ") +
            mirrorFromClipRow(QStringLiteral("NEW.clip_id"), QStringLiteral("COALESCE(NEW.normalized_text, '')")) +
            QStringLiteral(" END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_search_index_au_search_fts "
                       "AFTER UPDATE OF normalized_text ON search_index") +
            clipExists.arg(QStringLiteral("NEW.clip_id")) +
            QStringLiteral("DELETE FROM clip_search_fts WHERE clip_id = NEW.clip_id; ") +
            mirrorFromClipRow(QStringLiteral("NEW.clip_id"), QStringLiteral("COALESCE(NEW.normalized_text, '')")) +
            QStringLiteral(" END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_search_index_ad_search_fts AFTER DELETE ON search_index") +
            clipExists.arg(QStringLiteral("OLD.clip_id")) +
            QStringLiteral("DELETE FROM clip_search_fts WHERE clip_id = OLD.clip_id; ") +
            mirrorFromClipRow(QStringLiteral("OLD.clip_id"), QStringLiteral("''")) + QStringLiteral(" END"),
    };
}

// The first triggers find a clip's mirror row through the unindexed clip_id column, a
// scan of the whole full-text table on every clip write. These address it by rowid,
// kept per clip in clip_search_fts_keys, and leave it alone when no searched column changed.
const QString keyOf = QStringLiteral("(SELECT fts_rowid FROM clip_search_fts_keys WHERE clip_id = %1)");

// Gives the clip a key row if it has none. SQLite picks fts_rowid, since it is an INTEGER PRIMARY
// KEY left out of the insert. An existing key is kept, so a clip's mirror row has the same rowid
// through every rewrite. The single arg call fills both places marked %1.
QString ensureKey(const QString& clipID)
{
    // No conflict clause: a trigger's clause would yield to the one of the statement that fired it.
    return QStringLiteral("INSERT INTO clip_search_fts_keys (clip_id) SELECT %1 "
                          "WHERE NOT EXISTS (SELECT 1 FROM clip_search_fts_keys WHERE clip_id = %1); ")
        .arg(clipID);
}

// Removes the mirror row by the rowid found in the key table. With no key the subquery is NULL,
// and a comparison with NULL matches no row, so a clip without a mirror is not an error. The text
// ends in a semicolon and a space so that it can be joined with further statements in a trigger
// body.
QString deleteMirror(const QString& clipID)
{
    return QStringLiteral("DELETE FROM clip_search_fts WHERE rowid = ") + keyOf.arg(clipID) + QStringLiteral("; ");
}

// The order of the three statements is fixed. The key has to exist before the other two look it
// up, and the old row has to go before the insert, because both use the same rowid. Running it
// twice for a clip still leaves one mirror row.
QString keyedMirrorFromNewClip()
{
    return ensureKey(QStringLiteral("NEW.id")) + deleteMirror(QStringLiteral("NEW.id")) +
           QStringLiteral("INSERT INTO clip_search_fts (rowid, clip_id, title, friendly_title, summary, "
                          "normalized_text) "
                          "VALUES (") +
           keyOf.arg(QStringLiteral("NEW.id")) +
           QStringLiteral(", NEW.id, NEW.title, COALESCE(NEW.friendly_title, ''), NEW.summary, "
                          "COALESCE((SELECT normalized_text FROM search_index WHERE clip_id = NEW.id), '')); ");
}

// The counterpart of keyedMirrorFromNewClip for events on search_index: same key, delete and
// insert order, but the titles come from the clips table. The search text is passed in, so a
// delete event can write an empty one. Both arguments are SQL expressions, and clipID is used in
// all three statements.
QString keyedMirrorFromClipRow(const QString& clipID, const QString& searchText)
{
    return ensureKey(clipID) + deleteMirror(clipID) +
           QStringLiteral("INSERT INTO clip_search_fts (rowid, clip_id, title, friendly_title, summary, "
                          "normalized_text) "
                          "SELECT ") +
           keyOf.arg(clipID) +
           QStringLiteral(", clips.id, clips.title, COALESCE(clips.friendly_title, ''), clips.summary, ") + searchText +
           QStringLiteral(" FROM clips WHERE clips.id = ") + clipID + QStringLiteral("; ");
}

// The triggers that keep the full-text mirror, dropped before each rework of it.
QStringList droppedMirrorTriggers()
{
    QStringList statements;
    // Two tables times three events give six names, from trg_clips_ai_search_fts to
    // trg_search_index_ad_search_fts. The drops are needed because the triggers are created with
    // IF NOT EXISTS: an old trigger of the same name would silently keep its old body. A new
    // mirror trigger whose name does not fit the pattern has to be dropped separately.
    for (const char* table : {"clips", "search_index"}) {
        for (const char* event : {"ai", "au", "ad"})
            statements.append(QStringLiteral("DROP TRIGGER IF EXISTS trg_%1_%2_search_fts")
                                  .arg(QLatin1String(table), QLatin1String(event)));
    }
    return statements;
}

// Moves the mirror from lookup by clip_id to lookup by rowid. The whole mirror is emptied and
// filled again, because the existing rows have rowids that no key knows. The filling is done
// before the new triggers exist, and they watch clips and search_index, not the mirror itself.
QStringList keyedSearchUpkeep()
{
    // This is the same guard as in the first triggers. Here it also keeps the delete event of a
    // cascade from making a new key row for a clip that no longer exists, since ensureKey itself
    // does not look at clips.
    const QString clipExists = QStringLiteral(" WHEN EXISTS (SELECT 1 FROM clips WHERE id = %1) BEGIN ");
    // Keys are filled before the mirror because the mirror's insert joins on them, and the LEFT
    // JOIN keeps clips that have no search_index row. The update trigger compares with IS NOT
    // because friendly_title may be NULL: going from NULL to 'a' gives NULL under <>, and the
    // trigger would not fire. On a clip's deletion the mirror row goes first, as its rowid is read
    // from the key row that is deleted next.
    const QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS clip_search_fts_keys ("
                       "fts_rowid INTEGER PRIMARY KEY, clip_id TEXT NOT NULL UNIQUE)"),
        // Rebuild the mirror under the new keys; this also drops any stray mirror rows.
        QStringLiteral("DELETE FROM clip_search_fts_keys"),
        QStringLiteral("DELETE FROM clip_search_fts"),
        QStringLiteral("INSERT INTO clip_search_fts_keys (clip_id) SELECT id FROM clips"),
        QStringLiteral("INSERT INTO clip_search_fts (rowid, clip_id, title, friendly_title, summary, normalized_text) "
                       "SELECT k.fts_rowid, c.id, c.title, COALESCE(c.friendly_title, ''), c.summary, "
                       "COALESCE(s.normalized_text, '') FROM clips c "
                       "JOIN clip_search_fts_keys k ON k.clip_id = c.id "
                       "LEFT JOIN search_index s ON s.clip_id = c.id"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_ai_search_fts AFTER INSERT ON clips BEGIN ") +
            keyedMirrorFromNewClip() + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_au_search_fts "
                       "AFTER UPDATE OF title, friendly_title, summary ON clips "
                       "WHEN OLD.title IS NOT NEW.title OR OLD.friendly_title IS NOT NEW.friendly_title "
                       "OR OLD.summary IS NOT NEW.summary BEGIN ") +
            keyedMirrorFromNewClip() + QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_ad_search_fts AFTER DELETE ON clips BEGIN ") +
            deleteMirror(QStringLiteral("OLD.id")) +
            QStringLiteral("DELETE FROM clip_search_fts_keys WHERE clip_id = OLD.id; END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_search_index_ai_search_fts AFTER INSERT ON search_index") +
            clipExists.arg(QStringLiteral("NEW.clip_id")) +
            keyedMirrorFromClipRow(QStringLiteral("NEW.clip_id"), QStringLiteral("COALESCE(NEW.normalized_text, '')")) +
            QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_search_index_au_search_fts "
                       "AFTER UPDATE OF normalized_text ON search_index") +
            clipExists.arg(QStringLiteral("NEW.clip_id")) +
            keyedMirrorFromClipRow(QStringLiteral("NEW.clip_id"), QStringLiteral("COALESCE(NEW.normalized_text, '')")) +
            QStringLiteral("END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_search_index_ad_search_fts AFTER DELETE ON search_index") +
            clipExists.arg(QStringLiteral("OLD.clip_id")) +
            keyedMirrorFromClipRow(QStringLiteral("OLD.clip_id"), QStringLiteral("''")) + QStringLiteral("END"),
    };
    // The drops have to come first. If they came after, they would remove the new triggers, which
    // have the same names, and if they were left out, IF NOT EXISTS would keep the bodies from
    // step 007.
    return droppedMirrorTriggers() + statements;
}

// From 014 on the rowid of a clip follows the list's order, oldest first: ascending
// rowids are ascending (created_at, id). The clip's mirror rows in clip_search_fts (and,
// for clips pinned or placed by hand, in clip_search_fts_placed) share that rowid, so a
// page reads the newest matches first and stops after one page. The clip repository
// picks each rowid; the order triggers refuse any write that would break the order.
const QString placedNew = QStringLiteral("(NEW.pinned_at IS NOT NULL OR NEW.category_order IS NOT NULL)");
// The same test on the row as it was before the write, which tells whether there may be a placed
// mirror row to remove. Both tests give 0 or 1 and never NULL, so comparing them shows a change of
// placement: pinning a plain clip goes from 0 to 1, while pinning one that already has a
// category_order stays at 1.
const QString placedOld = QStringLiteral("(OLD.pinned_at IS NOT NULL OR OLD.category_order IS NOT NULL)");

// The head of each insert into either mirror table. The rowid is named explicitly because the
// mirror row has to take the clip's own rowid, not one chosen by SQLite. Whatever select is joined
// on must give its six values in this order.
QString mirrorColumns(const QString& table)
{
    return QStringLiteral("INSERT INTO ") + table +
           QStringLiteral(" (rowid, clip_id, title, friendly_title, summary, normalized_text) ");
}

// The mirror of the clip row NEW, with its search text read from search_index.
QString orderedMirrorFromNew(const QString& table, const QString& condition = {})
{
    // The select has no FROM, so it gives exactly one row, or none when the condition is false.
    // Passing placedNew as the condition therefore makes the same statement write a placed clip
    // and skip a plain one. Nothing is deleted here: a caller whose clip may already have a row at
    // that rowid has to delete it first.
    return mirrorColumns(table) +
           QStringLiteral("SELECT NEW.rowid, NEW.id, NEW.title, COALESCE(NEW.friendly_title, ''), NEW.summary, "
                          "COALESCE((SELECT normalized_text FROM search_index WHERE clip_id = NEW.id), '')") +
           (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition) + QStringLiteral("; ");
}

// The mirror of the clip `clipID` whose search text is `searchText`, for a clip whose mirror is
// already written (search_pending IS NULL); `extra` narrows it further.
QString orderedMirrorOfClip(const QString& table, const QString& clipID, const QString& searchText,
                            const QString& extra = {})
{
    // The same filter goes into the delete and the insert below, so both act on the same clip or
    // neither does. For a clip still waiting for its search text it matches nothing, which leaves
    // the first mirror write to the trigger that fires when search_pending is cleared.
    const QString where = QStringLiteral(" WHERE c.id = ") + clipID + QStringLiteral(" AND c.search_pending IS NULL") +
                          (extra.isEmpty() ? QString() : QStringLiteral(" AND ") + extra);
    // The delete has to come before the insert because the new row takes the same rowid. When the
    // filter matches no clip, the subquery is NULL and nothing is deleted. With the placed test in
    // `extra`, a plain clip passes through both statements without touching the placed table.
    return QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE rowid = (SELECT c.rowid FROM clips c") +
           where + QStringLiteral("); ") + mirrorColumns(table) +
           QStringLiteral("SELECT c.rowid, c.id, c.title, COALESCE(c.friendly_title, ''), c.summary, ") + searchText +
           QStringLiteral(" FROM clips c") + where + QStringLiteral("; ");
}

// The placed clips' full-text index is rewritten whole (it holds few rows) after each change,
// so a search probes one segment there instead of one per past change. FTS5's 'optimize'
// did that from 014 on, but each run leaves the index's segment tree deeper than before, and
// past SQLite's limit the table no longer opens; 'rebuild' starts the tree afresh each time.
enum class PlacedCompaction { Optimize, Rebuild };

// Inserting into a full-text table's column of the table's own name is how FTS5 takes commands, so
// no row is stored. The command comes from a SELECT so that a condition can hold it back: when the
// condition is false, the select is empty and no command runs. Without a condition the index is
// compacted each time the statement is reached.
QString compactPlaced(PlacedCompaction compaction, const QString& condition = {})
{
    return QStringLiteral("INSERT INTO clip_search_fts_placed (clip_search_fts_placed) SELECT ") +
           (compaction == PlacedCompaction::Optimize ? QStringLiteral("'optimize'") : QStringLiteral("'rebuild'")) +
           (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition) + QStringLiteral("; ");
}

// Builds the three search_index triggers from one pattern, so that insert, update and delete treat
// the two mirror tables alike. Steps 014 and 017 both call this and differ only in the compaction,
// so a change to the pattern also changes the text of the earlier step.
QStringList searchIndexTriggers(PlacedCompaction compaction)
{
    // For a clip that is already mirrored, both tables are rewritten and the closing UPDATE
    // matches nothing. For a waiting clip, the mirror statements match nothing, and the UPDATE
    // clears search_pending, which fires trg_clips_resolved_search_fts to write the mirror. The
    // UPDATE has to stay last: if it ran first, the clip would no longer count as waiting, and the
    // statements after it would write the same mirror a second time.
    const auto trigger = [compaction](const QString& name, const QString& event, const QString& row,
                                      const QString& text) {
        // Gives NEW.clip_id or OLD.clip_id. A delete event has only the OLD row, which is why the
        // row's name is passed in and not fixed.
        const QString clipID = row + QStringLiteral(".clip_id");
        // The same test as placedNew, written for the alias c. NEW and OLD are search_index rows
        // in these triggers and have no pinned_at or category_order, so placement has to be read
        // from clips.
        const QString placed = QStringLiteral("(c.pinned_at IS NOT NULL OR c.category_order IS NOT NULL)");
        return QStringLiteral("CREATE TRIGGER IF NOT EXISTS ") + name + QLatin1Char(' ') + event +
               QStringLiteral(" ON search_index WHEN EXISTS (SELECT 1 FROM clips WHERE id = ") + clipID +
               QStringLiteral(") BEGIN ") + orderedMirrorOfClip(QStringLiteral("clip_search_fts"), clipID, text) +
               orderedMirrorOfClip(QStringLiteral("clip_search_fts_placed"), clipID, text, placed) +
               compactPlaced(compaction, QStringLiteral("EXISTS (SELECT 1 FROM clips c WHERE c.id = ") + clipID +
                                             QStringLiteral(" AND c.search_pending IS NULL AND ") + placed +
                                             QStringLiteral(")")) +
               // A clip inserted earlier in this transaction gets its only mirror write here.
               QStringLiteral("UPDATE clips SET search_pending = NULL WHERE id = ") + clipID +
               QStringLiteral(" AND search_pending IS NOT NULL; END");
    };
    // normalized_text may be NULL in search_index, and the mirror stores an empty string in its
    // place, as it does for a missing friendly_title.
    const QString newText = QStringLiteral("COALESCE(NEW.normalized_text, '')");
    // The names are the ones used since the first triggers, so droppedMirrorTriggers still finds
    // them. On delete the text is an empty string, which keeps the clip searchable by its titles
    // and summary after its search text has been removed.
    return {
        trigger(QStringLiteral("trg_search_index_ai_search_fts"), QStringLiteral("AFTER INSERT"), QStringLiteral("NEW"),
                newText),
        trigger(QStringLiteral("trg_search_index_au_search_fts"), QStringLiteral("AFTER UPDATE OF normalized_text"),
                QStringLiteral("NEW"), newText),
        trigger(QStringLiteral("trg_search_index_ad_search_fts"), QStringLiteral("AFTER DELETE"), QStringLiteral("OLD"),
                QStringLiteral("''")),
    };
}

// A clip row whose (created_at, id) is not between those of its rowid neighbours.
QString outOfOrder(const QString& row)
{
    // Comparing with the nearest clip on each side is enough, because the others are already in
    // order. Say rowid 100 has created_at 10 and rowid 300 has created_at 20. A clip written at
    // rowid 200 with created_at 15 passes, but with 25 the second comparison holds and the write
    // is refused. Equal times are decided by id. At either end of the list the missing neighbour
    // makes its comparison NULL, which does not count as out of order.
    return QStringLiteral("(SELECT created_at, id FROM clips WHERE rowid < %1.rowid ORDER BY rowid DESC LIMIT 1) "
                          ">= (%1.created_at, %1.id) "
                          "OR (SELECT created_at, id FROM clips WHERE rowid > %1.rowid ORDER BY rowid LIMIT 1) "
                          "<= (%1.created_at, %1.id)")
        .arg(row);
}

// Every column of a clip row, led by the list order's keys.
const QString placedIndexColumns =
    QStringLiteral("deletion_state, created_at, id, kind, title, summary, source_bundle_id, source_name, updated_at, "
                   "pinned_at, content_fingerprint, category, category_assignment_source, category_confidence, "
                   "category_order, image_width, image_height, image_byte_size, friendly_title, is_prompt, "
                   "user_category_id, search_pending");

// IS treats two NULLs as equal, so a clip without a friendly_title counts as unchanged. The rowid
// is part of the test because the mirror rows share it: a clip moved to another rowid needs its
// mirror moved too, even when its text stays the same.
const QString unchangedText =
    QStringLiteral("OLD.rowid IS NEW.rowid AND OLD.id IS NEW.id AND OLD.title IS NEW.title AND "
                   "OLD.friendly_title IS NEW.friendly_title AND OLD.summary IS NEW.summary");

// The clip triggers that write the placed clips' full-text rows, each compacting that index after.
QString clipInsertSearchTrigger(PlacedCompaction compaction)
{
    // Skips a clip inserted with search_pending set, so that its mirror is written once with the
    // search text and not first without it. The placed insert and the compaction share one
    // condition, so inserting a plain clip does not touch the placed table at all.
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_ai_search_fts AFTER INSERT ON clips "
                          "WHEN NEW.search_pending IS NULL BEGIN ") +
           orderedMirrorFromNew(QStringLiteral("clip_search_fts")) +
           orderedMirrorFromNew(QStringLiteral("clip_search_fts_placed"), placedNew) +
           compactPlaced(compaction, placedNew) + QStringLiteral("END");
}

// The mirror written once the waiting clip's search text is known (or the transaction ends).
QString clipResolvedSearchTrigger(PlacedCompaction compaction)
{
    // Fires only when search_pending goes from a value to NULL. It takes the titles from the row
    // as it is then, so edits made while the clip was waiting are included, although the update
    // triggers skipped them. It inserts without deleting first, so it relies on the clip having no
    // mirror row yet. Setting search_pending on a clip that is already mirrored would break that.
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_resolved_search_fts AFTER UPDATE OF search_pending "
                          "ON clips WHEN OLD.search_pending IS NOT NULL AND NEW.search_pending IS NULL BEGIN ") +
           orderedMirrorFromNew(QStringLiteral("clip_search_fts")) +
           orderedMirrorFromNew(QStringLiteral("clip_search_fts_placed"), placedNew) +
           compactPlaced(compaction, placedNew) + QStringLiteral("END");
}

// Fires when the clip was or becomes placed and either its mirrored text or its placement changed.
// Pinning a plain clip deletes nothing and inserts a row. Unpinning one without a category_order
// deletes the row and inserts none. Moving a clip that stays placed, with its text unchanged, does
// not fire it, so reordering by hand costs no full-text work.
QString clipPlacedUpdateTrigger(PlacedCompaction compaction)
{
    // The delete uses OLD.rowid and the insert NEW.rowid, so a clip that moves to another rowid
    // leaves no row behind. The compaction has no condition of its own because the WHEN clause
    // already limits it to changes of the placed table.
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_clips_au_placed_search_fts "
               "AFTER UPDATE OF rowid, id, title, friendly_title, summary, pinned_at, category_order ON clips "
               "WHEN OLD.search_pending IS NULL AND NEW.search_pending IS NULL AND (") +
           placedOld + QStringLiteral(" OR ") + placedNew + QStringLiteral(") AND (NOT (") + unchangedText +
           QStringLiteral(") OR ") + placedOld + QStringLiteral(" IS NOT ") + placedNew +
           QStringLiteral(") BEGIN DELETE FROM clip_search_fts_placed WHERE rowid = OLD.rowid; ") +
           orderedMirrorFromNew(QStringLiteral("clip_search_fts_placed"), placedNew) + compactPlaced(compaction) +
           QStringLiteral("END");
}

// From 016 on: deleting a placed clip deletes its placed row apart from its other full-text row.
QString clipPlacedDeleteTrigger(PlacedCompaction compaction)
{
    // The placed test sits in the WHEN clause, so deleting a plain clip never starts the body, and
    // the delete and the compaction need no further condition. The test reads OLD because the
    // clip's row is already gone when the trigger runs.
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_ad_placed_search_fts AFTER DELETE ON clips WHEN ") +
           placedOld + QStringLiteral(" BEGIN DELETE FROM clip_search_fts_placed WHERE rowid = OLD.rowid; ") +
           compactPlaced(compaction) + QStringLiteral("END");
}

// Rebuilds the search tables around the rowids of clips. The order of the steps carries the work:
// the clips are renumbered first, then both mirrors are filled from the new rowids, and only then
// are the order triggers created, since they would refuse the half-renumbered states in between.
// The filling reads the clips in rowid order, so the full-text rows are added in ascending order.
QStringList listOrderedSearch()
{
    // This step keeps 'optimize' because it has been released. Step 017 replaces the triggers made
    // here with ones that use 'rebuild', so a new store ends up with those as well.
    const PlacedCompaction compaction = PlacedCompaction::Optimize;
    // Two updates are needed because a rowid may not collide with one still in use. With rowids 1,
    // 2 and 5, the first subtracts 5 - 1 + 1 = 5 and gives -4, -3 and 0, all below the old ones.
    // The second gives the oldest clip 1048576, the next 2097152 and the newest 3145728. That
    // leaves 1048575 free rowids between two neighbours for clips that have to go in between. An
    // empty table has no row to update, so the NULL from MAX does no harm.
    QStringList statements{
        QStringLiteral("DROP TABLE IF EXISTS clip_search_fts_keys"),
        QStringLiteral("DROP TABLE IF EXISTS clip_search_fts"),
        // Nothing reads the search text through an index, and the list no longer sorts by these.
        QStringLiteral("DROP INDEX IF EXISTS idx_search_index_text"),
        QStringLiteral("DROP INDEX IF EXISTS idx_clips_created_at"),
        QStringLiteral("DROP INDEX IF EXISTS idx_clips_category"),
        QStringLiteral("DROP INDEX IF EXISTS idx_clips_category_order"),
        QStringLiteral("DROP INDEX IF EXISTS idx_clips_active_page"),
        QStringLiteral("DROP INDEX IF EXISTS idx_clips_kind_page"),
        QStringLiteral("DROP INDEX IF EXISTS idx_clips_category_page"),
        QStringLiteral("DROP INDEX IF EXISTS idx_clips_user_category_page"),
        QStringLiteral("DROP INDEX IF EXISTS idx_clips_prompt_page"),
        // Set while a clip inserted in the open transaction waits for its search text.
        QStringLiteral("ALTER TABLE clips ADD COLUMN search_pending INTEGER"),
        // Renumber in list order: first below every current rowid, then 2^20 apart.
        QStringLiteral("UPDATE clips SET rowid = rowid - "
                       "((SELECT MAX(rowid) FROM clips) - (SELECT MIN(rowid) FROM clips) + 1)"),
        QStringLiteral("UPDATE clips SET rowid = ranked.position * 1048576 FROM "
                       "(SELECT rowid AS old, row_number() OVER (ORDER BY created_at, id) AS position FROM clips) "
                       "AS ranked WHERE clips.rowid = ranked.old"),
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS clip_search_fts USING fts5("
                       "clip_id UNINDEXED, title, friendly_title, summary, normalized_text, "
                       "tokenize = 'unicode61 remove_diacritics 2')"),
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS clip_search_fts_placed USING fts5("
                       "clip_id UNINDEXED, title, friendly_title, summary, normalized_text, "
                       "tokenize = 'unicode61 remove_diacritics 2')"),
        mirrorColumns(QStringLiteral("clip_search_fts")) +
            QStringLiteral("SELECT c.rowid, c.id, c.title, COALESCE(c.friendly_title, ''), c.summary, "
                           "COALESCE(s.normalized_text, '') FROM clips c "
                           "LEFT JOIN search_index s ON s.clip_id = c.id ORDER BY c.rowid"),
        mirrorColumns(QStringLiteral("clip_search_fts_placed")) +
            QStringLiteral("SELECT c.rowid, c.id, c.title, COALESCE(c.friendly_title, ''), c.summary, "
                           "COALESCE(s.normalized_text, '') FROM clips c "
                           "LEFT JOIN search_index s ON s.clip_id = c.id "
                           "WHERE c.pinned_at IS NOT NULL OR c.category_order IS NOT NULL ORDER BY c.rowid"),
        compactPlaced(compaction),
        // Each filter's clips in rowid order, and the few pinned or hand-placed ones.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_state ON clips(deletion_state)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_state_kind ON clips(deletion_state, kind)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_prompts ON clips(deletion_state) WHERE is_prompt = 1"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_user_category ON clips(deletion_state, user_category_id) "
                       "WHERE user_category_id IS NOT NULL"),
        // The pinned and the hand-placed clips whole, newest first: a page reads them from these
        // few index pages instead of one table page each.
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_pinned ON clips(") + placedIndexColumns +
            QStringLiteral(") WHERE pinned_at IS NOT NULL"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_ordered ON clips(") + placedIndexColumns +
            QStringLiteral(") WHERE category_order IS NOT NULL"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_order_ai AFTER INSERT ON clips WHEN ") +
            outOfOrder(QStringLiteral("NEW")) +
            QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'clips out of list order'); END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_order_au AFTER UPDATE OF rowid, created_at, id "
                       "ON clips WHEN ") +
            outOfOrder(QStringLiteral("NEW")) +
            QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'clips out of list order'); END"),
        clipInsertSearchTrigger(compaction),
        clipResolvedSearchTrigger(compaction),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_au_search_fts "
                       "AFTER UPDATE OF rowid, id, title, friendly_title, summary ON clips "
                       "WHEN OLD.search_pending IS NULL AND NEW.search_pending IS NULL AND NOT (") +
            unchangedText + QStringLiteral(") BEGIN DELETE FROM clip_search_fts WHERE rowid = OLD.rowid; ") +
            orderedMirrorFromNew(QStringLiteral("clip_search_fts")) + QStringLiteral("END"),
        clipPlacedUpdateTrigger(compaction),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_ad_search_fts AFTER DELETE ON clips BEGIN "
                       "DELETE FROM clip_search_fts WHERE rowid = OLD.rowid; "
                       "DELETE FROM clip_search_fts_placed WHERE rowid = OLD.rowid AND ") +
            placedOld + QStringLiteral("; ") + compactPlaced(compaction, placedOld) + QStringLiteral("END"),
    };
    // The old triggers are dropped before anything else because their bodies use
    // clip_search_fts_keys, which the first statement of the step removes. The search_index
    // triggers come last, after the column search_pending and the placed table that they use have
    // been made.
    return droppedMirrorTriggers() + statements + searchIndexTriggers(compaction);
}

// Retention finds the clips past the count limit from the old end of the list, which
// takes the number of active clips, and after trashing drops the payload rows of every
// trashed clip. Triggers keep both at hand so that neither reads the whole history or the
// whole trash: the active count, and a queue of the clips trashed (or given a payload
// while trashed) since the trash's payload rows were last removed. The queue is only
// appended to, so clearing a large history stays one cheap write per clip.
QStringList retentionUpkeep()
{
    // Both tables are filled from the existing rows before their triggers are created, so no clip
    // is counted or queued twice by this step. The count's CHECK on id allows a single row. An
    // update adds the new state and subtracts the old one: trashing an active clip gives 0 - 1 =
    // -1, and restoring it gives 1 - 0 = 1. The queue has no unique constraint, and restoring a
    // clip does not take it out. A clip trashed twice may be listed twice, and an entry does not
    // prove that its clip is still trashed.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS active_clip_count ("
                       "id INTEGER PRIMARY KEY NOT NULL CHECK (id = 1), clip_count INTEGER NOT NULL)"),
        QStringLiteral("INSERT INTO active_clip_count (id, clip_count) "
                       "SELECT 1, COUNT(*) FROM clips WHERE deletion_state = 'active'"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_ai_active_count AFTER INSERT ON clips "
                       "WHEN NEW.deletion_state = 'active' BEGIN "
                       "UPDATE active_clip_count SET clip_count = clip_count + 1 WHERE id = 1; END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_ad_active_count AFTER DELETE ON clips "
                       "WHEN OLD.deletion_state = 'active' BEGIN "
                       "UPDATE active_clip_count SET clip_count = clip_count - 1 WHERE id = 1; END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_au_active_count AFTER UPDATE OF deletion_state ON clips "
                       "WHEN (OLD.deletion_state = 'active') IS NOT (NEW.deletion_state = 'active') BEGIN "
                       "UPDATE active_clip_count SET clip_count = "
                       "clip_count + (NEW.deletion_state = 'active') - (OLD.deletion_state = 'active') WHERE id = 1; "
                       "END"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS trashed_payload_queue (clip_id TEXT NOT NULL)"),
        QStringLiteral("INSERT INTO trashed_payload_queue (clip_id) SELECT p.clip_id FROM clip_payloads p "
                       "JOIN clips c ON c.id = p.clip_id WHERE c.deletion_state = 'deleted'"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_au_trashed_payload_queue "
                       "AFTER UPDATE OF deletion_state ON clips "
                       "WHEN NEW.deletion_state = 'deleted' AND OLD.deletion_state IS NOT 'deleted' BEGIN "
                       "INSERT INTO trashed_payload_queue (clip_id) VALUES (NEW.id); END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clip_payloads_ai_trashed_payload_queue "
                       "AFTER INSERT ON clip_payloads "
                       "WHEN EXISTS (SELECT 1 FROM clips WHERE id = NEW.clip_id AND deletion_state = 'deleted') "
                       "BEGIN INSERT INTO trashed_payload_queue (clip_id) VALUES (NEW.clip_id); END"),
    };
}

// Purging the trash deletes every trashed clip, so whatever runs per deleted clip counts
// many times over. Only active clips are listed by kind, so that index drops a clip when it
// is trashed and a purge leaves it alone. The full-text rows of a clip are deleted only where
// they are still there (a purge removes them all first), and the placed table is touched only
// for placed clips: each full-text delete otherwise opens a temporary table. A group item's
// source was cleared by a foreign-key action that opens one for every clip deleted, group
// items or not; a trigger that first looks the source up in its index does that work only
// where there is some, and two more keep refusing a source that names no clip.
QStringList lighterClipDeletion()
{
    // Shared by the insert and update triggers below. A NULL source passes, so an item without a
    // source is allowed. The message is the one SQLite gives for a broken foreign key, and ABORT
    // undoes the statement. The check runs before each row is written, so the source clip has to
    // be in the table by then.
    const QString missingSource = QStringLiteral("WHEN NEW.source_clip_id IS NOT NULL AND NOT EXISTS "
                                                 "(SELECT 1 FROM clips WHERE id = NEW.source_clip_id) "
                                                 "BEGIN SELECT RAISE(ABORT, 'FOREIGN KEY constraint failed'); END");
    // Used for both sides of the copy, so each value lands in the column of the same name whatever
    // the order of the columns in the two tables. It has to name all thirteen columns: one left
    // out would get its default or NULL, or fail the copy where neither is allowed.
    const QString itemColumns =
        QStringLiteral("id, group_clip_id, source_clip_id, position, kind, encrypted_data, encrypted_preview_data, "
                       "plain_text, display_title, created_at, payload_storage_kind, payload_relative_path, "
                       "payload_byte_size");
    // SQLite cannot take a foreign key off a column in place, so the table is made anew without
    // the one on source_clip_id, copied with its rowids and renamed. Dropping the old table drops
    // its indexes, so both are created again. The group's own foreign key stays, and deleting a
    // group still deletes its items. When a deleted clip was a source, the new trigger sets the
    // column to NULL, which the check on updates lets through.
    return {
        QStringLiteral("DROP INDEX IF EXISTS idx_clips_state_kind"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS idx_clips_active_kind ON clips(kind) WHERE deletion_state = 'active'"),
        // Rebuilt before the new triggers: renaming a table re-reads every trigger of the schema.
        QStringLiteral("CREATE TABLE grouped_clip_items_rebuilt ("
                       "id TEXT PRIMARY KEY NOT NULL, "
                       "group_clip_id TEXT NOT NULL REFERENCES clips(id) ON DELETE CASCADE, "
                       "source_clip_id TEXT, "
                       "position INTEGER NOT NULL, "
                       "kind TEXT NOT NULL, "
                       "encrypted_data BLOB NOT NULL, "
                       "encrypted_preview_data BLOB, "
                       "plain_text TEXT, "
                       "display_title TEXT, "
                       "created_at REAL NOT NULL, "
                       "payload_storage_kind TEXT NOT NULL DEFAULT 'database_blob', "
                       "payload_relative_path TEXT, "
                       "payload_byte_size INTEGER, "
                       "UNIQUE(group_clip_id, position))"),
        QStringLiteral("INSERT INTO grouped_clip_items_rebuilt (rowid, ") + itemColumns +
            QStringLiteral(") SELECT rowid, ") + itemColumns +
            QStringLiteral(" FROM grouped_clip_items ORDER BY rowid"),
        QStringLiteral("DROP TABLE grouped_clip_items"),
        QStringLiteral("ALTER TABLE grouped_clip_items_rebuilt RENAME TO grouped_clip_items"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_grouped_clip_items_group_position "
                       "ON grouped_clip_items(group_clip_id, position)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS idx_grouped_clip_items_source ON grouped_clip_items(source_clip_id)"),
        QStringLiteral("DROP TRIGGER IF EXISTS trg_clips_ad_search_fts"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_ad_search_fts AFTER DELETE ON clips "
                       "WHEN EXISTS (SELECT 1 FROM clip_search_fts WHERE rowid = OLD.rowid) BEGIN "
                       "DELETE FROM clip_search_fts WHERE rowid = OLD.rowid; END"),
        clipPlacedDeleteTrigger(PlacedCompaction::Optimize),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_clips_ad_group_item_sources AFTER DELETE ON clips "
                       "WHEN EXISTS (SELECT 1 FROM grouped_clip_items WHERE source_clip_id = OLD.id) BEGIN "
                       "UPDATE grouped_clip_items SET source_clip_id = NULL WHERE source_clip_id = OLD.id; END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_grouped_clip_items_bi_source "
                       "BEFORE INSERT ON grouped_clip_items ") +
            missingSource,
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_grouped_clip_items_bu_source "
                       "BEFORE UPDATE OF source_clip_id ON grouped_clip_items ") +
            missingSource,
    };
}

// The placed clips' full-text index rebuilt after each change instead of optimized, and
// rebuilt once now. A store the old triggers took past SQLite's limit refuses to open that
// table, even to rebuild or drop it: its records are first replaced with those of a new,
// empty index of the same shape (made and dropped here), which opens.
QStringList boundedPlacedSearch()
{
    // Passed to each trigger builder below and to the final command, so that no path in this step
    // still runs 'optimize' on the placed index.
    const PlacedCompaction compaction = PlacedCompaction::Rebuild;
    // The columns and the tokenizer have to be the same as those step 014 gave the placed table,
    // because the records of this blank index are put in place of that table's own.
    const QString ftsColumns = QStringLiteral(" USING fts5(clip_id UNINDEXED, title, friendly_title, summary, "
                                              "normalized_text, tokenize = 'unicode61 remove_diacritics 2')");
    QStringList statements;
    // These seven are the triggers that compact the placed index. They have to be dropped because
    // the builders use IF NOT EXISTS and would otherwise leave the old bodies in place.
    // trg_clips_au_search_fts and trg_clips_ad_search_fts are not listed, since by now they write
    // only to clip_search_fts. A further trigger that compacts would have to be added here.
    for (const char* trigger :
         {"trg_clips_ai_search_fts", "trg_clips_resolved_search_fts", "trg_clips_au_placed_search_fts",
          "trg_clips_ad_placed_search_fts", "trg_search_index_ai_search_fts", "trg_search_index_au_search_fts",
          "trg_search_index_ad_search_fts"})
        statements.append(QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(trigger));
    // The same four builders that steps 014 and 016 use, now with the other command. Their
    // conditions stay the same, so the same writes reach the placed table as before.
    statements += QStringList{
        clipInsertSearchTrigger(compaction),
        clipResolvedSearchTrigger(compaction),
        clipPlacedUpdateTrigger(compaction),
        clipPlacedDeleteTrigger(compaction),
    };
    statements += searchIndexTriggers(compaction);
    // An FTS5 table keeps its index in ordinary tables named after it, with _data and _idx at the
    // end, and its rows in one ending in _content. Only the first two are emptied here. With the
    // blank index's records in _data, the table opens as an empty index, and the closing rebuild
    // fills it from the rows still in _content. The rebuild therefore has to come last: without it
    // the placed clips would be stored but not found. SQLite's defensive mode refuses these direct
    // writes.
    statements += QStringList{
        QStringLiteral("CREATE VIRTUAL TABLE clip_search_fts_placed_blank") + ftsColumns,
        QStringLiteral("DELETE FROM clip_search_fts_placed_idx"),
        QStringLiteral("DELETE FROM clip_search_fts_placed_data"),
        QStringLiteral("INSERT INTO clip_search_fts_placed_data (id, block) "
                       "SELECT id, block FROM clip_search_fts_placed_blank_data"),
        QStringLiteral("DROP TABLE clip_search_fts_placed_blank"),
        compactPlaced(compaction),
    };
    return statements;
}

// A new store runs the list from top to bottom, so each step may count on what the earlier ones
// made, even where a later one drops it again. New steps go at the end. Several steps are built by
// shared helpers, and changing such a helper changes the text of a released step: stores that
// already ran it would then differ from new ones.
QList<SQLiteMigration> buildMigrations()
{
    QList<SQLiteMigration> migrations;
    // clip_payloads and search_index use clip_id as their primary key, so a clip has at most one
    // row in each, and both go with the clip through the cascade where foreign keys are enforced.
    // encrypted_data may not be NULL, so a payload kept outside the row still needs some value
    // there.
    migrations.append(
        {QStringLiteral("001_initial_clipboard_store"),
         {
             QStringLiteral("CREATE TABLE IF NOT EXISTS clips ("
                            "id TEXT PRIMARY KEY NOT NULL, "
                            "kind TEXT NOT NULL, "
                            "title TEXT NOT NULL, "
                            "summary TEXT NOT NULL, "
                            "source_bundle_id TEXT, "
                            "source_name TEXT, "
                            "created_at REAL NOT NULL, "
                            "updated_at REAL NOT NULL, "
                            "pinned_at REAL, "
                            "deletion_state TEXT NOT NULL, "
                            "content_fingerprint TEXT NOT NULL)"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_created_at ON clips(created_at DESC)"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_fingerprint ON clips(content_fingerprint)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS clip_payloads ("
                            "clip_id TEXT PRIMARY KEY NOT NULL REFERENCES clips(id) ON DELETE CASCADE, "
                            "kind TEXT NOT NULL, "
                            "encrypted_data BLOB NOT NULL, "
                            "encrypted_preview_data BLOB, "
                            "plain_text TEXT)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS app_exclusions ("
                            "bundle_identifier TEXT PRIMARY KEY NOT NULL, "
                            "name TEXT, "
                            "created_at REAL NOT NULL)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS search_index ("
                            "clip_id TEXT PRIMARY KEY NOT NULL REFERENCES clips(id) ON DELETE CASCADE, "
                            "normalized_text TEXT)"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS idx_search_index_text ON search_index(normalized_text)"),
         }});
    // A NOT NULL column can be added to a table only with a default, so each existing clip first
    // becomes 'text'. The UPDATE then derives the category from the kind: 'image' becomes
    // 'images', and a kind not named in the CASE stays 'text'. category_order stays NULL until a
    // clip is placed by hand, which the later search steps depend on.
    migrations.append(
        {QStringLiteral("002_clip_categories"),
         {
             QStringLiteral("ALTER TABLE clips ADD COLUMN category TEXT NOT NULL DEFAULT 'text'"),
             QStringLiteral(
                 "ALTER TABLE clips ADD COLUMN category_assignment_source TEXT NOT NULL DEFAULT 'automatic'"),
             QStringLiteral("ALTER TABLE clips ADD COLUMN category_confidence REAL"),
             QStringLiteral("ALTER TABLE clips ADD COLUMN category_order REAL"),
             QStringLiteral("UPDATE clips SET category = CASE kind "
                            "WHEN 'image' THEN 'images' WHEN 'link' THEN 'links' WHEN 'code' THEN 'code' "
                            "WHEN 'file' THEN 'files' ELSE 'text' END "
                            "WHERE category = 'text'"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_category ON clips(category, deletion_state)"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_category_order ON clips(category, category_order)"),
         }});
    // The three columns allow NULL and have no default, so clips stored before this step and clips
    // that are not images have no size. Readers have to expect that.
    migrations.append({QStringLiteral("003_image_metadata"),
                       {
                           QStringLiteral("ALTER TABLE clips ADD COLUMN image_width INTEGER"),
                           QStringLiteral("ALTER TABLE clips ADD COLUMN image_height INTEGER"),
                           QStringLiteral("ALTER TABLE clips ADD COLUMN image_byte_size INTEGER"),
                       }});
    // The CHECK on the primary key allows only the id 'current', so the table holds one row at
    // most. The verification columns are required, while the recovery columns may be NULL, so a
    // store can be recorded without a recovery key.
    migrations.append({QStringLiteral("004_protected_store_metadata"),
                       {
                           QStringLiteral("CREATE TABLE IF NOT EXISTS protected_store_metadata ("
                                          "id TEXT PRIMARY KEY NOT NULL CHECK (id = 'current'), "
                                          "store_id TEXT NOT NULL, "
                                          "format_version INTEGER NOT NULL, "
                                          "verification_nonce BLOB NOT NULL, "
                                          "verification_ciphertext BLOB NOT NULL, "
                                          "recovery_wrapped_key_algorithm TEXT, "
                                          "recovery_wrapped_key_salt BLOB, "
                                          "recovery_wrapped_key_nonce BLOB, "
                                          "recovery_wrapped_key_ciphertext BLOB, "
                                          "updated_at REAL NOT NULL)"),
                       }});
    // The column allows NULL for a clip without such a title. That is why the search triggers
    // store COALESCE(friendly_title, '') and compare the old and new values with IS and not with
    // =.
    migrations.append({QStringLiteral("005_clip_friendly_titles"),
                       {QStringLiteral("ALTER TABLE clips ADD COLUMN friendly_title TEXT")}});
    // The default 'database_blob' marks each existing payload and preview as kept in its row,
    // which is where they are, so no row has to be rewritten. The state table is limited to one
    // row like the metadata table, and INSERT OR IGNORE leaves a row that is already there alone.
    // The three page indexes on clips last only until step 014, which drops them.
    migrations.append(
        {QStringLiteral("006_external_payload_storage"),
         {
             QStringLiteral(
                 "ALTER TABLE clip_payloads ADD COLUMN payload_storage_kind TEXT NOT NULL DEFAULT 'database_blob'"),
             QStringLiteral("ALTER TABLE clip_payloads ADD COLUMN payload_relative_path TEXT"),
             QStringLiteral("ALTER TABLE clip_payloads ADD COLUMN payload_byte_size INTEGER"),
             QStringLiteral(
                 "ALTER TABLE clip_payloads ADD COLUMN preview_storage_kind TEXT NOT NULL DEFAULT 'database_blob'"),
             QStringLiteral("ALTER TABLE clip_payloads ADD COLUMN preview_relative_path TEXT"),
             QStringLiteral("ALTER TABLE clip_payloads ADD COLUMN preview_byte_size INTEGER"),
             QStringLiteral("ALTER TABLE clip_payloads ADD COLUMN externalized_at REAL"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS payload_externalization_state ("
                            "id TEXT PRIMARY KEY NOT NULL CHECK (id = 'current'), "
                            "status TEXT NOT NULL, "
                            "last_clip_id TEXT, "
                            "processed_count INTEGER NOT NULL DEFAULT 0, "
                            "failed_count INTEGER NOT NULL DEFAULT 0, "
                            "updated_at REAL NOT NULL)"),
             QStringLiteral("INSERT OR IGNORE INTO payload_externalization_state "
                            "(id, status, last_clip_id, processed_count, failed_count, updated_at) "
                            "VALUES ('current', 'not_started', NULL, 0, 0, 0)"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_active_page "
                            "ON clips(deletion_state, pinned_at DESC, created_at DESC, id)"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_kind_page "
                            "ON clips(deletion_state, kind, pinned_at DESC, created_at DESC, id)"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_category_page "
                            "ON clips(deletion_state, category, pinned_at DESC, category_order, created_at DESC, id)"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clip_payloads_storage_kind "
                            "ON clip_payloads(payload_storage_kind)"),
         }});
    // The existing clips are copied before the triggers are created, and NOT EXISTS keeps a clip
    // that already has a mirror row from getting a second one. clip_id is UNINDEXED, so it is
    // stored but does not match searches. With remove_diacritics 2 a search for 'cafe' also finds
    // 'café'.
    migrations.append({QStringLiteral("007_indexed_clip_search"),
                       QStringList{
                           QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS clip_search_fts USING fts5("
                                          "clip_id UNINDEXED, title, friendly_title, summary, normalized_text, "
                                          "tokenize = 'unicode61 remove_diacritics 2')"),
                           QStringLiteral("INSERT INTO clip_search_fts "
                                          "(clip_id, title, friendly_title, summary, normalized_text) "
                                          "SELECT clips.id, clips.title, COALESCE(clips.friendly_title, ''), "
                                          "clips.summary, COALESCE(search_index.normalized_text, '') FROM clips "
                                          "LEFT JOIN search_index ON search_index.clip_id = clips.id "
                                          "WHERE NOT EXISTS (SELECT 1 FROM clip_search_fts "
                                          "WHERE clip_search_fts.clip_id = clips.id)"),
                       } + firstSearchTriggers()});
    // Prompts change from a category into a flag: a clip in 'prompts' gets is_prompt = 1, goes
    // back to 'text' and loses its place by hand, which belonged to the old category. Deleting a
    // user category sets user_category_id to NULL and keeps the clips. The column's default is
    // NULL, as SQLite requires for an added column with a foreign key while foreign keys are
    // enforced.
    migrations.append(
        {QStringLiteral("008_custom_categories_prompt_type"),
         {
             QStringLiteral("CREATE TABLE IF NOT EXISTS clip_user_categories ("
                            "id TEXT PRIMARY KEY NOT NULL, "
                            "name TEXT NOT NULL, "
                            "normalized_name TEXT NOT NULL UNIQUE, "
                            "sort_order REAL NOT NULL, "
                            "created_at REAL NOT NULL, "
                            "updated_at REAL NOT NULL)"),
             QStringLiteral("ALTER TABLE clips ADD COLUMN is_prompt INTEGER NOT NULL DEFAULT 0"),
             QStringLiteral("ALTER TABLE clips ADD COLUMN user_category_id TEXT "
                            "REFERENCES clip_user_categories(id) ON DELETE SET NULL"),
             QStringLiteral("UPDATE clips SET is_prompt = 1, category = 'text', "
                            "category_assignment_source = 'automatic', category_order = NULL "
                            "WHERE category = 'prompts'"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_user_category_page "
                            "ON clips(deletion_state, user_category_id, pinned_at DESC, created_at DESC, id)"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clips_prompt_page "
                            "ON clips(deletion_state, is_prompt, pinned_at DESC, created_at DESC, id)"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS idx_clip_user_categories_sort "
                            "ON clip_user_categories(sort_order, created_at, id)"),
         }});
    // An item holds its own sealed data, so it outlives the clip it was taken from, and only
    // source_clip_id is cleared then. It does not outlive its group. SQLite checks
    // UNIQUE(group_clip_id, position) row by row, so two items can swap places only by way of a
    // position that is free in between.
    migrations.append({QStringLiteral("009_mixed_clip_groups"),
                       {
                           QStringLiteral("CREATE TABLE IF NOT EXISTS grouped_clip_items ("
                                          "id TEXT PRIMARY KEY NOT NULL, "
                                          "group_clip_id TEXT NOT NULL REFERENCES clips(id) ON DELETE CASCADE, "
                                          "source_clip_id TEXT REFERENCES clips(id) ON DELETE SET NULL, "
                                          "position INTEGER NOT NULL, "
                                          "kind TEXT NOT NULL, "
                                          "encrypted_data BLOB NOT NULL, "
                                          "encrypted_preview_data BLOB, "
                                          "plain_text TEXT, "
                                          "display_title TEXT, "
                                          "created_at REAL NOT NULL, "
                                          "UNIQUE(group_clip_id, position))"),
                           QStringLiteral("CREATE INDEX IF NOT EXISTS idx_grouped_clip_items_group_position "
                                          "ON grouped_clip_items(group_clip_id, position)"),
                       }});
    // The two UNIQUE constraints allow one shortcut per clip and one clip per normalized shortcut.
    // is_enabled is not part of them, so a disabled assignment still holds its shortcut, and
    // another clip cannot take it until the row is changed or deleted.
    migrations.append({QStringLiteral("010_text_expansion_shortcuts"),
                       {
                           QStringLiteral("CREATE TABLE IF NOT EXISTS expansion_shortcut_assignments ("
                                          "id TEXT PRIMARY KEY NOT NULL, "
                                          "clip_id TEXT NOT NULL REFERENCES clips(id) ON DELETE CASCADE, "
                                          "shortcut TEXT NOT NULL, "
                                          "normalized_shortcut TEXT NOT NULL, "
                                          "is_enabled INTEGER NOT NULL, "
                                          "created_at REAL NOT NULL, "
                                          "updated_at REAL NOT NULL, "
                                          "last_expanded_at REAL, "
                                          "UNIQUE(clip_id), "
                                          "UNIQUE(normalized_shortcut))"),
                           QStringLiteral("CREATE INDEX IF NOT EXISTS idx_expansion_shortcuts_visible_rows "
                                          "ON expansion_shortcut_assignments(clip_id, is_enabled)"),
                           QStringLiteral("CREATE INDEX IF NOT EXISTS idx_expansion_shortcuts_enabled_lookup "
                                          "ON expansion_shortcut_assignments(is_enabled, normalized_shortcut)"),
                       }});
    // Gives group items the same storage columns for their content as step 006 gave clip payloads,
    // with the same default for existing rows. There are none for the preview, so an item's
    // preview has no place but its row. Step 016 rebuilds this table and has to carry these
    // columns over.
    migrations.append(
        {QStringLiteral("011_external_grouped_clip_payloads"),
         {
             QStringLiteral("ALTER TABLE grouped_clip_items ADD COLUMN payload_storage_kind TEXT NOT NULL "
                            "DEFAULT 'database_blob'"),
             QStringLiteral("ALTER TABLE grouped_clip_items ADD COLUMN payload_relative_path TEXT"),
             QStringLiteral("ALTER TABLE grouped_clip_items ADD COLUMN payload_byte_size INTEGER"),
         }});
    migrations.append({QStringLiteral("012_keyed_clip_search_upkeep"), keyedSearchUpkeep()});
    // Deleting a clip clears the source of the group items taken from it; without an index
    // that lookup reads every group item, for each clip deleted.
    migrations.append({QStringLiteral("013_grouped_clip_item_source_index"),
                       {QStringLiteral("CREATE INDEX IF NOT EXISTS idx_grouped_clip_items_source "
                                       "ON grouped_clip_items(source_clip_id)")}});
    migrations.append({QStringLiteral("014_list_ordered_clip_search"), listOrderedSearch()});
    migrations.append({QStringLiteral("015_clip_retention_upkeep"), retentionUpkeep()});
    // Builds on step 014: the delete trigger it replaces handled both mirror tables, and the
    // placed half moves to a trigger of its own. It runs before step 017, which drops and
    // recreates that new trigger with the other compaction.
    migrations.append({QStringLiteral("016_lighter_clip_deletion"), lighterClipDeletion()});
    migrations.append({QStringLiteral("017_bounded_placed_clip_search"), boundedPlacedSearch()});
    return migrations;
}

} // namespace

const QList<SQLiteMigration>& SQLiteMigrationRunner::initialMigrations()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid, and C++ makes the first call run once even with several threads. The steps are put
    // together from the string constants of this namespace. A call made while another file's
    // globals are still being set up could find those constants empty, so call this only once main
    // has started.
    static const QList<SQLiteMigration> migrations = buildMigrations();
    return migrations;
}

} // namespace tovarine
