/*
 * Translates between clip rows in the database and ClipMetadata, and builds the SQL conditions
 * that select clips for a filter. Writing goes through one record builder. Reading goes through
 * one template, fed either by a fetched row looked up by column name or by a statement's current
 * row read in place through resolved column indexes. A ClipReader works out those indexes when it
 * is built and then serves one read per row, sharing per-thread caches of column layouts and raw
 * values with the other readers on its thread. A value that cannot be read fails its whole row
 * with a single mapping error.
 */
#include "storage/repositories/ClipRows.h"

#include "foundation/PrivacySafeError.h"

#include <QUuid>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace tovarine::clip_rows {

/// Each column's raw values seen on a thread, with their meaning (-1: not a value).
struct KnownRawValues {
    // Indexed by Column, which is declared further down; the ClipReader constructor asserts that
    // 21 equals ColumnCount.
    std::array<std::vector<std::pair<QByteArray, int>>, 21> columns;
};

namespace {

// The one failure for every mapping problem: the code tells the caller that a row could not be
// read, without naming the column or carrying its content.
[[noreturn]] void unreadable()
{
    throw PrivacySafeError::persistenceFailed(QStringLiteral("map-clip-record"));
}

// A NULL in a mandatory column and a raw value that its parser does not know both arrive here as
// no value, so both fail the row in the same way.
template <class T> T required(std::optional<T>&& value)
{
    if (!value)
        unreadable();
    return std::move(*value);
}

/// Byte equality without a library call per comparison: the values compared are short.
bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    // Sizes are compared first, so a prefix never matches, and two empty views are equal without
    // handing memcmp a pointer that may be null.
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.data(), b.data(), std::size_t(a.size())) == 0);
}

// The columns of a clip row, in the order a reader resolves them.
enum Column {
    // These values index the column names, the resolved indexes, the last texts and the known raw
    // values, so a new column goes before ColumnCount and needs its name at the same position
    // below.
    Id,
    Kind,
    Title,
    Summary,
    FriendlyTitle,
    SourceBundleID,
    SourceName,
    CreatedAt,
    UpdatedAt,
    PinnedAt,
    DeletionState,
    ContentFingerprint,
    Category,
    CategoryAssignmentSource,
    CategoryConfidence,
    CategoryOrder,
    IsPrompt,
    UserCategoryID,
    ImageWidth,
    ImageHeight,
    ImageByteSize,
    ColumnCount
};

// Must follow the enum entry by entry. The array's size comes from ColumnCount, so a forgotten
// name would still compile and leave an empty one at the end.
constexpr QLatin1StringView columnNames[ColumnCount] = {QLatin1StringView("id"),
                                                        QLatin1StringView("kind"),
                                                        QLatin1StringView("title"),
                                                        QLatin1StringView("summary"),
                                                        QLatin1StringView("friendly_title"),
                                                        QLatin1StringView("source_bundle_id"),
                                                        QLatin1StringView("source_name"),
                                                        QLatin1StringView("created_at"),
                                                        QLatin1StringView("updated_at"),
                                                        QLatin1StringView("pinned_at"),
                                                        QLatin1StringView("deletion_state"),
                                                        QLatin1StringView("content_fingerprint"),
                                                        QLatin1StringView("category"),
                                                        QLatin1StringView("category_assignment_source"),
                                                        QLatin1StringView("category_confidence"),
                                                        QLatin1StringView("category_order"),
                                                        QLatin1StringView("is_prompt"),
                                                        QLatin1StringView("user_category_id"),
                                                        QLatin1StringView("image_width"),
                                                        QLatin1StringView("image_height"),
                                                        QLatin1StringView("image_byte_size")};

/// A fetched row, read by column name.
class RowSource final {
public:
    explicit RowSource(const SQLiteRow& row)
        : m_row(row)
    {
    }
    std::optional<QString> text(Column column) const { return m_row.optionalText(name(column)); }
    std::optional<double> real(Column column) const { return m_row.optionalReal(name(column)); }
    std::optional<qint64> integer(Column column) const { return m_row.optionalInteger(name(column)); }
    // Has the same shape as its counterpart in StatementSource, so that the shared read template
    // accepts either source.
    template <class E> std::optional<E> raw(Column column, std::optional<E> (*parse)(QStringView)) const
    {
        return parse(m_row.text(name(column)));
    }
    std::optional<ClipID> id() const { return ClipID::fromText(m_row.text(name(Id))); }

private:
    // Builds a string for every access; the statement path avoids this by comparing names once,
    // when its indexes are resolved.
    static QString name(Column column) { return QString(columnNames[column]); }
    const SQLiteRow& m_row;
};

/// The UUID of a 36-character text in its hyphenated form, either case, as `QUuid::fromString`
/// reads it; the nil UUID counts as a value. Parsing it here skips building a string per row.
std::optional<ClipID> uuidOf(QByteArrayView text)
{
    // Maps each possible byte to its hexadecimal value 0 to 15, or to -1 for anything else. It is
    // filled at compile time, and 256 entries cover every uchar, so the lookup needs no range
    // check.
    static constexpr auto digits = [] {
        std::array<signed char, 256> table{};
        table.fill(-1);
        for (int c = 0; c < 10; ++c)
            table[std::size_t('0' + c)] = static_cast<signed char>(c);
        for (int c = 0; c < 6; ++c) {
            table[std::size_t('a' + c)] = static_cast<signed char>(10 + c);
            table[std::size_t('A' + c)] = static_cast<signed char>(10 + c);
        }
        return table;
    }();
    // Where each byte's two digits start: 8-4-4-4-12 digits between hyphens.
    static constexpr std::array<int, 16> starts{0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    // The length is tested before any byte is touched: the hyphen tests and the fixed offsets
    // below, the last pair being 34 and 35, rely on exactly 36 bytes.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    std::array<uchar, 16> bytes;
    // Collects the sign bit of every digit looked up. A single -1 makes it negative for good, so
    // one test after the loop replaces a test per digit.
    int bad = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = digits[uchar(text[starts[i]])];
        const int low = digits[uchar(text[starts[i] + 1])];
        bad |= high | low;
        // The first digit fills the upper four bits: "7f" gives 7 and 15, hence 7 * 16 + 15 = 127.
        // A bad digit yields a meaningless byte here, which is dropped by the check after the
        // loop.
        bytes[i] = uchar(high << 4 | low);
    }
    if (bad < 0)
        return std::nullopt;
    // The first three groups are numbers with their leading byte most significant, so a text
    // starting "12345678" gives 0x12345678 whatever the machine's byte order. The last eight bytes
    // are passed singly in text order.
    return ClipID(QUuid(uint(bytes[0]) << 24 | uint(bytes[1]) << 16 | uint(bytes[2]) << 8 | bytes[3],
                        ushort(bytes[4] << 8 | bytes[5]), ushort(bytes[6] << 8 | bytes[7]), bytes[8], bytes[9],
                        bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]));
}

/// The current row of a statement, read in place by resolved column indexes, with the
/// same strict storage classes as `SQLiteValue`.
class StatementSource final {
public:
    // Everything is held by reference, so a source is meant to live only for the one read that
    // creates it. The last texts and known values belong to longer-lived owners and carry over
    // from row to row.
    StatementSource(const SQLiteStatement& statement, const std::array<int, ColumnCount>& indexes,
                    std::array<std::pair<QByteArray, QString>, ColumnCount>& lastTexts, KnownRawValues& known)
        : m_statement(statement)
        , m_indexes(indexes)
        , m_lastTexts(lastTexts)
        , m_known(known)
    {
    }
    std::optional<QString> text(Column column) const
    {
        const auto bytes = textBytes(column);
        if (!bytes)
            return std::nullopt;
        // Only the two source columns remember their last text; the others are decoded afresh for
        // each row.
        if (column != SourceBundleID && column != SourceName)
            return QString::fromUtf8(*bytes);
        auto& [lastBytes, lastText] = m_lastTexts[column];
        // Neighbouring clips from the same application hit this cache: ten such rows in a run
        // decode the name once and share one implicitly shared QString. A null byte array marks a
        // column for which nothing has been remembered yet.
        if (lastBytes.isNull() || !sameBytes(*bytes, lastBytes)) {
            lastBytes = bytes->toByteArray();
            lastText = QString::fromUtf8(*bytes);
        }
        return lastText;
    }
    std::optional<double> real(Column column) const
    {
        // An integer is accepted too, since SQLite can hold a whole number such as 5 in that
        // class. Text and blobs fail the row instead of being coerced to 0.
        switch (type(column)) {
        case SQLiteValue::Type::Null:
            return std::nullopt;
        case SQLiteValue::Type::Integer:
        case SQLiteValue::Type::Real:
            return m_statement.columnDouble(m_indexes[column]);
        default:
            unreadable();
        }
    }
    std::optional<qint64> integer(Column column) const
    {
        switch (type(column)) {
        case SQLiteValue::Type::Null:
            return std::nullopt;
        case SQLiteValue::Type::Integer:
            return m_statement.columnInt64(m_indexes[column]);
        case SQLiteValue::Type::Real:
            // A real takes the conversion of SQLiteValue instead of a plain cast, so its rules for
            // such values hold here as well.
            return SQLiteValue(m_statement.columnDouble(m_indexes[column])).toInt64();
        default:
            unreadable();
        }
    }
    /// Raw values are few: each column's values seen on this thread are kept with their meaning.
    template <class E> std::optional<E> raw(Column column, std::optional<E> (*parse)(QStringView)) const
    {
        const auto bytes = textBytes(column);
        if (!bytes)
            return std::nullopt;
        auto& values = m_known.columns[column];
        // Stays -1 when the parser rejects the text. That result is remembered too, so a repeated
        // stray value is not parsed again.
        int value = -1;
        const auto found = std::find_if(values.begin(), values.end(), [&](const std::pair<QByteArray, int>& entry) {
            return sameBytes(entry.first, *bytes);
        });
        if (found != values.end()) {
            value = found->second;
        } else {
            // Reached only for a text not yet remembered. Once 16 are held, further ones are still
            // parsed correctly, just on every row.
            if (const auto parsed = parse(QString::fromUtf8(*bytes)))
                value = int(*parsed);
            // Bounded, so a store full of stray values cannot grow it.
            if (values.size() < 16)
                values.emplace_back(bytes->toByteArray(), value);
        }
        // Relies on the enums having no negative enumerators, because one would be taken for an
        // unknown value.
        return value < 0 ? std::nullopt : std::optional<E>(E(value));
    }
    /// The id as `ClipID::fromText` reads it, from the UTF-8 bytes without building a string.
    std::optional<ClipID> id() const
    {
        const auto bytes = textBytes(Id);
        if (!bytes)
            return std::nullopt;
        return uuidOf(*bytes);
    }

private:
    SQLiteValue::Type type(Column column) const
    {
        // A column that the statement does not select has index -1. It fails only when it is read,
        // so building a reader for a narrower statement is no error in itself.
        if (m_indexes[column] < 0)
            unreadable();
        return m_statement.columnType(m_indexes[column]);
    }
    std::optional<QByteArrayView> textBytes(Column column) const
    {
        // The storage class is checked before the text is fetched, because SQLite's text access
        // would convert a number and hide the wrong type.
        const SQLiteValue::Type storage = type(column);
        if (storage == SQLiteValue::Type::Null)
            return std::nullopt;
        if (storage != SQLiteValue::Type::Text)
            unreadable();
        // The view points into memory owned by the statement and ends with its next step, so
        // callers decode or copy the bytes before moving on.
        return m_statement.columnText(m_indexes[column]);
    }

    const SQLiteStatement& m_statement;
    const std::array<int, ColumnCount>& m_indexes;
    std::array<std::pair<QByteArray, QString>, ColumnCount>& m_lastTexts;
    KnownRawValues& m_known;
};

// Needs a source with id, raw, text, real and integer. The order in which the constructor
// arguments below are evaluated is unspecified, which is harmless because every missing value
// raises the same failure.
template <class Source> ClipMetadata read(const Source& row)
{
    const auto id = required(row.id());
    const auto kind = required(row.raw(Kind, clipKindFromRawValue));
    const auto deletionState = required(row.raw(DeletionState, clipDeletionStateFromRawValue));
    const auto category = required(row.raw(Category, clipCategoryFromRawValue));
    const auto source = required(row.raw(CategoryAssignmentSource, clipCategoryAssignmentSourceFromRawValue));

    std::optional<UserClipCategoryID> userCategoryID;
    // Optional, unlike the clip's own id: NULL leaves the clip without a user category, and the
    // parsed result is taken as it comes instead of passing through required.
    if (const auto text = row.text(UserCategoryID))
        userCategoryID = UserClipCategoryID::fromText(*text);

    std::optional<ClipImageMetadata> image;
    const ClipImageMetadata imageValues{row.integer(ImageWidth), row.integer(ImageHeight), row.integer(ImageByteSize)};
    // One known value is enough for image metadata to exist, so a width without a byte size is
    // kept; only three NULLs mean no image.
    if (imageValues.width || imageValues.height || imageValues.byteSize)
        image = imageValues;

    const auto date = [](double seconds) { return Date::fromSecondsSince1970(seconds); };
    const auto pinnedAt = row.real(PinnedAt);
    // For is_prompt, NULL fails the row and only exactly 1 counts as set, but a row whose stored
    // category is Prompts is a prompt whatever the flag says.
    return ClipMetadata(
        id, kind, required(row.text(Title)), required(row.text(Summary)), row.text(FriendlyTitle),
        SourceApplication{row.text(SourceBundleID), row.text(SourceName)}, date(required(row.real(CreatedAt))),
        date(required(row.real(UpdatedAt))), pinnedAt ? std::optional(date(*pinnedAt)) : std::nullopt, deletionState,
        required(row.text(ContentFingerprint)), category, source, row.real(CategoryConfidence), row.real(CategoryOrder),
        required(row.integer(IsPrompt)) == 1 || category == ClipCategory::Prompts, userCategoryID, image);
}

/// Runs a read, turning any failure to read a value into the mapping failure.
template <class Read> ClipMetadata mapped(Read&& read)
{
    try {
        return read();
    } catch (const PrivacySafeError&) {
        // Rethrown untouched, so that the code it already carries reaches the caller.
        throw;
    } catch (const std::exception&) {
        unreadable();
    }
}

} // namespace

// Prompts is not written as a category: such a clip is stored under Text, and record sets
// is_prompt to keep the fact. It therefore reads back with category Text and isPrompt true.
QString storedCategory(ClipCategory category)
{
    return category == ClipCategory::Prompts ? rawValue(ClipCategory::Text) : rawValue(category);
}

// Writes all 21 columns, so saving a record replaces the whole row and absent optionals overwrite
// earlier values. A clip without a source application or image metadata is written from
// default-constructed ones.
SQLiteRecord record(const ClipMetadata& clip)
{
    const SourceApplication source = clip.sourceApplication.value_or(SourceApplication{});
    const ClipImageMetadata image = clip.imageMetadata.value_or(ClipImageMetadata{});
    SQLiteRecord record(table, idColumn);
    record.set(QStringLiteral("id"), clip.id.text())
        .set(QStringLiteral("kind"), rawValue(clip.kind))
        .set(QStringLiteral("title"), clip.title)
        .set(QStringLiteral("summary"), clip.summary)
        .set(QStringLiteral("friendly_title"), clip.friendlyTitle)
        .set(QStringLiteral("source_bundle_id"), source.bundleIdentifier)
        .set(QStringLiteral("source_name"), source.localizedName)
        .set(QStringLiteral("created_at"), clip.createdAt)
        .set(QStringLiteral("updated_at"), clip.updatedAt)
        .set(QStringLiteral("pinned_at"), clip.pinnedAt)
        .set(QStringLiteral("deletion_state"), rawValue(clip.deletionState))
        .set(QStringLiteral("content_fingerprint"), clip.contentFingerprint)
        .set(QStringLiteral("category"), storedCategory(clip.category))
        .set(QStringLiteral("category_assignment_source"), rawValue(clip.categoryAssignmentSource))
        .set(QStringLiteral("category_confidence"), clip.categoryConfidence)
        .set(QStringLiteral("category_order"), clip.categoryOrder)
        .set(QStringLiteral("is_prompt"), clip.isPrompt || clip.category == ClipCategory::Prompts)
        .set(QStringLiteral("user_category_id"),
             clip.userCategoryID ? SQLiteValue(clip.userCategoryID->text()) : SQLiteValue())
        .set(QStringLiteral("image_width"), image.width)
        .set(QStringLiteral("image_height"), image.height)
        .set(QStringLiteral("image_byte_size"), image.byteSize);
    return record;
}

// A missing column or a value of the wrong type fails the row like a bad value.
ClipMetadata metadata(const SQLiteRow& row)
{
    return mapped([&] { return read(RowSource(row)); });
}

// Prepares a reader for one statement; later reads must use that statement or one with the same
// column layout, because the indexes are not checked against it again.
ClipReader::ClipReader(const SQLiteStatement& statement)
{
    thread_local KnownRawValues known;
    // Points at storage belonging to the current thread, so a reader must be used on the thread
    // that built it and not after that thread has ended.
    m_known = &known;
    // Ties the array sizes declared elsewhere to the enum, so adding a column stops the build
    // until they are adjusted.
    static_assert(std::tuple_size_v<decltype(m_indexes)> == ColumnCount);
    static_assert(std::tuple_size_v<decltype(KnownRawValues::columns)> == ColumnCount);
    // A statement keeps its column names while it stays prepared: each statement's indexes are
    // worked out once, not on every page. Holding the names keeps their address from being reused.
    thread_local std::vector<std::pair<std::shared_ptr<const QStringList>, std::array<int, ColumnCount>>> resolved;
    const std::shared_ptr<const QStringList> names = statement.columnNames();
    for (const auto& [known, indexes] : resolved) {
        // Compares the addresses of the name lists, not their contents: a cheap test that two
        // statements with equal columns do not pass, so each gets its own entry.
        if (known == names) {
            m_indexes = indexes;
            return;
        }
    }
    m_indexes.fill(-1);
    // Runs from the last column to the first so that the leftmost of several equal names wins:
    // with "id" at 0 and 5, index 5 is stored first and then overwritten by 0.
    for (int index = int(names->size()) - 1; index >= 0; --index) {
        for (int column = 0; column < ColumnCount; ++column) {
            if ((*names)[index] == columnNames[column])
                m_indexes[std::size_t(column)] = index;
        }
    }
    // Drops the oldest entry once 32 are held, which also releases its name list. Readers already
    // built keep working from their own copy of the indexes.
    if (resolved.size() >= 32)
        resolved.erase(resolved.begin());
    resolved.emplace_back(names, m_indexes);
}

// Skips the checks that a full read makes, so the statement must select the id column. The bytes
// are copied and stay valid after the statement moves on.
QByteArray ClipReader::idText(const SQLiteStatement& statement) const
{
    return statement.columnText(m_indexes[Id]).toByteArray();
}

// Call once per row with the statement standing on it. The last source texts stay in the reader
// between calls, which is what lets consecutive rows share them.
ClipMetadata ClipReader::read(const SQLiteStatement& statement) const
{
    return mapped([&] { return clip_rows::read(StatementSource(statement, m_indexes, m_lastTexts, *m_known)); });
}

// All or nothing: the first unreadable row throws and no list is returned. The order of the rows
// is kept.
QList<ClipMetadata> metadata(const QList<SQLiteRow>& rows)
{
    QList<ClipMetadata> clips;
    clips.reserve(rows.size());
    for (const SQLiteRow& row : rows)
        clips.append(metadata(row));
    return clips;
}

// The state is written into the SQL as a literal, which needs no escaping because it comes from
// the enum's raw values. The prefix is joined directly to the column name, so a table alias must
// bring its own dot, as in "c.".
QString deletionStateIs(ClipDeletionState state, const QString& prefix)
{
    return prefix + QStringLiteral("deletion_state = '") + rawValue(state) + QLatin1Char('\'');
}

// Returns the SQL text with the values for its placeholders in matching order. With prefix "c.",
// Images gives the active-state test followed by "AND c.kind = ?" and one value to bind.
Condition filterCondition(const ClipFilter& filter, const QString& prefix)
{
    const auto state = [&](ClipDeletionState value) { return deletionStateIs(value, prefix); };
    const QString active = state(ClipDeletionState::Active);
    const auto ofKind = [&](ClipKind kind) {
        return Condition{active + QStringLiteral(" AND ") + prefix + QStringLiteral("kind = ?"), {rawValue(kind)}};
    };
    switch (filter.kind()) {
    case ClipFilter::Kind::All:
        return {active, {}};
    case ClipFilter::Kind::Pinned:
        return {active + QStringLiteral(" AND ") + prefix + QStringLiteral("pinned_at IS NOT NULL"), {}};
    case ClipFilter::Kind::Prompts:
        // A constant, so the index of prompts (partial on is_prompt = 1) serves it.
        return {active + QStringLiteral(" AND ") + prefix + QStringLiteral("is_prompt = 1"), {}};
    case ClipFilter::Kind::Images:
        return ofKind(ClipKind::Image);
    case ClipFilter::Kind::Text:
        return ofKind(ClipKind::Text);
    case ClipFilter::Kind::Links:
        return ofKind(ClipKind::Link);
    case ClipFilter::Kind::Code:
        return ofKind(ClipKind::Code);
    case ClipFilter::Kind::Files:
        return ofKind(ClipKind::File);
    // The one filter that does not start from active clips; the trash matches on the deleted state
    // alone.
    case ClipFilter::Kind::Trash:
        return {state(ClipDeletionState::Deleted), {}};
    case ClipFilter::Kind::UserCategory:
        break;
    }
    // A user category filter without an identifier binds NULL. In SQL a comparison with NULL is
    // never true, so it selects nothing instead of every active clip.
    return {active + QStringLiteral(" AND ") + prefix + QStringLiteral("user_category_id = ?"),
            {filter.userCategoryID() ? SQLiteValue(filter.userCategoryID()->text()) : SQLiteValue()}};
}

} // namespace tovarine::clip_rows
