/*
 * Checks a single SQLite connection from the outside: values written and read back, the record
 * helpers, transactions, read-only mode and the refusal of malformed calls. The tests share one
 * database file in a temporary folder; before each test init opens a connection and rebuilds the
 * items table, and cleanup closes the connection again. Failures raised by the connection itself
 * are expected as PlatformError, while an exception thrown by a transaction body comes out as the
 * std::runtime_error it was.
 */
#include "foundation/Error.h"
#include "storage/sqlite/SQLiteConnection.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace tovarine;

// The data tables below hold these two types as columns, which QTest stores through Qt's meta-type
// system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(tovarine::SQLiteValue)
Q_DECLARE_METATYPE(tovarine::SQLiteValue::Type)

class TestSQLiteConnection final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::unique_ptr<SQLiteConnection> m_connection;

    static SQLiteRecord item(const QString& id, const SQLiteValue& name, double weight)
    {
        return SQLiteRecord(QStringLiteral("items"), QStringLiteral("id"))
            .set(QStringLiteral("id"), id)
            .set(QStringLiteral("name"), name)
            .set(QStringLiteral("weight"), weight);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_folder.isValid());
        m_connection = SQLiteConnection::open(m_folder.filePath(QStringLiteral("test.sqlite")));
        // The file outlives each test, so the table may still hold rows of the test before.
        m_connection->execute(QStringLiteral("DROP TABLE IF EXISTS items"));
        m_connection->execute(
            QStringLiteral("CREATE TABLE items (id TEXT PRIMARY KEY NOT NULL, name TEXT, weight REAL NOT NULL)"));
    }

    void cleanup() { m_connection.reset(); }

    void valuesRoundTripExactly_data()
    {
        QTest::addColumn<SQLiteValue>("value");
        QTest::addColumn<SQLiteValue::Type>("type");
        QTest::newRow("null") << SQLiteValue() << SQLiteValue::Type::Null;
        QTest::newRow("integer max") << SQLiteValue(std::numeric_limits<qint64>::max()) << SQLiteValue::Type::Integer;
        QTest::newRow("integer min") << SQLiteValue(std::numeric_limits<qint64>::min()) << SQLiteValue::Type::Integer;
        QTest::newRow("flag") << SQLiteValue(true) << SQLiteValue::Type::Integer;
        // The sum is 0.30000000000000004, not 0.3, so a detour through shortened decimal text
        // would change it.
        QTest::newRow("double sum") << SQLiteValue(0.1 + 0.2) << SQLiteValue::Type::Real;
        // The smallest positive double, which shows whether values next to zero are kept or
        // flushed to it.
        QTest::newRow("double tiny") << SQLiteValue(std::nextafter(0.0, 1.0)) << SQLiteValue::Type::Real;
        QTest::newRow("date with fraction")
            << SQLiteValue(Date::fromSecondsSince1970(1718000000.123456789)) << SQLiteValue::Type::Real;
        QTest::newRow("integral double") << SQLiteValue(42.0) << SQLiteValue::Type::Real;
        QTest::newRow("text") << SQLiteValue(QStringLiteral("Café ✓ \U0001F600")) << SQLiteValue::Type::Text;
        // A copy that stops at the terminator would keep only the a, so the text's length has to
        // travel with it.
        QTest::newRow("text with NUL") << SQLiteValue(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                                       << SQLiteValue::Type::Text;
        // QString() is a null string to Qt, yet it must be stored as empty text and not as NULL.
        QTest::newRow("empty text") << SQLiteValue(QString()) << SQLiteValue::Type::Text;
        // The type check matters here: SQLite binds NULL when a blob is passed as a null pointer,
        // even with length zero.
        QTest::newRow("empty blob") << SQLiteValue(QByteArray("")) << SQLiteValue::Type::Blob;
        QTest::newRow("blob") << SQLiteValue(QByteArray("\x00\x01\xff", 3)) << SQLiteValue::Type::Blob;
        // 1,048,576 letters and one accented letter that takes two bytes in UTF-8, so the byte
        // count differs from the character count.
        QTest::newRow("long text") << SQLiteValue(QString(1 << 20, QLatin1Char('t')) + QStringLiteral("\u00E9"))
                                   << SQLiteValue::Type::Text;
        QTest::newRow("long blob") << SQLiteValue(QByteArray(1 << 20, '\xfe')) << SQLiteValue::Type::Blob;
    }

    void everyArgumentOfAStatementKeepsItsOwnValue()
    {
        // Texts and blobs are read where they were bound: each must still be there at the step,
        // and a later use of the same statement must see its own values only.
        const QString sql = QStringLiteral("SELECT ?, ?, ?, ?, ?, ?, ?, ?, ?, ?");
        // Each text contains the number of the pass, so a value left over from the first use would
        // not match in the second.
        for (int use = 0; use < 2; ++use) {
            SQLiteArguments arguments;
            for (int index = 0; index < 10; ++index) {
                const QString text = QStringLiteral("value %1 of use %2").arg(index).arg(use);
                arguments.push_back(index % 2 == 0 ? SQLiteValue(text) : SQLiteValue(text.toUtf8()));
            }
            const auto row = m_connection->fetchOne(sql, arguments);
            QVERIFY(row);
            for (int index = 0; index < 10; ++index)
                QVERIFY2(row->at(index) == arguments.at(size_t(index)), qPrintable(QString::number(index)));
        }
    }

    void valuesRoundTripExactly()
    {
        QFETCH(SQLiteValue, value);
        QFETCH(SQLiteValue::Type, type);
        // The column has no declared type, so SQLite applies no conversion and 42.0 stays a real.
        // Init does not drop this table, which is why it may already exist and is emptied before
        // each value.
        m_connection->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS anything (value)"));
        m_connection->execute(QStringLiteral("DELETE FROM anything"));
        m_connection->execute(QStringLiteral("INSERT INTO anything (value) VALUES (?)"), {value});
        const auto stored = m_connection->fetchValue(QStringLiteral("SELECT value FROM anything"));
        QVERIFY(stored);
        QCOMPARE(stored->type(), type);
        QVERIFY(*stored == value);
        // The stored value also matches itself as an argument, so keys compare exactly.
        QCOMPARE(m_connection->count(QStringLiteral("anything"), QStringLiteral("value IS ?"), {value}), 1);
    }

    void saveUpdatesAllColumnsElseInserts()
    {
        m_connection->save(item(QStringLiteral("A"), QStringLiteral("first"), 1.5));
        // Same key, so the row is overwritten in full: the null name replaces the first one
        // instead of leaving it in place.
        m_connection->save(item(QStringLiteral("A"), SQLiteValue(), 2.5));
        m_connection->save(item(QStringLiteral("B"), QStringLiteral("other"), 3.0));

        const auto rows = m_connection->fetchAll(QStringLiteral("SELECT * FROM items ORDER BY id"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].text(QStringLiteral("id")), QStringLiteral("A"));
        QCOMPARE(rows[0].optionalText(QStringLiteral("name")), std::nullopt);
        QCOMPARE(rows[0].real(QStringLiteral("weight")), 2.5);
        QCOMPARE(rows[1].optionalText(QStringLiteral("name")), QStringLiteral("other"));
    }

    void insertRefusesAnExistingKey()
    {
        m_connection->insert(item(QStringLiteral("A"), QStringLiteral("first"), 1));
        try {
            m_connection->insert(item(QStringLiteral("A"), QStringLiteral("second"), 2));
            QFAIL("a duplicate key was inserted");
        } catch (const PlatformError& error) {
            // SQLite keeps the primary code in the low byte of an extended one: a primary key
            // failure is 1555, and 1555 & 0xff is 19.
            QCOMPARE(error.code() & 0xff, 19); // a constraint failure
        }
        QCOMPARE(m_connection->fetchValue(QStringLiteral("SELECT name FROM items"))->toText(), QStringLiteral("first"));
    }

    void deleteHelpersAndCounts()
    {
        for (int i = 0; i < 5; ++i)
            m_connection->insert(item(QString::number(i), SQLiteValue(), i));
        QVERIFY(m_connection->deleteByKey(QStringLiteral("items"), QStringLiteral("id"), QStringLiteral("0")));
        QVERIFY(!m_connection->deleteByKey(QStringLiteral("items"), QStringLiteral("id"), QStringLiteral("0")));
        // The key alone selects the row: weight 0 is passed while the stored weight is 1.
        QVERIFY(m_connection->deleteRecord(item(QStringLiteral("1"), SQLiteValue(), 0)));
        // Ids 2, 3 and 4 are left, and two of them weigh 3 or more; deleting those leaves id 2
        // alone.
        QCOMPARE(m_connection->count(QStringLiteral("items"), QStringLiteral("weight >= ?"), {3.0}), 2);
        QCOMPARE(m_connection->deleteAll(QStringLiteral("items"), QStringLiteral("weight >= ?"), {3.0}), 2);
        QCOMPARE(m_connection->count(QStringLiteral("items")), 1);
    }

    void boundTextIsNeverSql()
    {
        // Pasted into a quoted literal, this would end the literal and drop the table. Bound as an
        // argument it is stored and found as plain text, in the key as well.
        const QString hostile = QStringLiteral("x'); DROP TABLE items; --");
        m_connection->save(item(hostile, hostile, 1));
        QCOMPARE(m_connection->count(QStringLiteral("items"), QStringLiteral("name = ?"), {hostile}), 1);
        QCOMPARE(m_connection->fetchValue(QStringLiteral("SELECT id FROM items"))->toText(), hostile);
    }

    void transactionsCommitRollBackAndSurviveAThrowingBody()
    {
        m_connection->inTransaction([&] {
            m_connection->insert(item(QStringLiteral("kept"), SQLiteValue(), 1));
            return SQLiteConnection::Completion::Commit;
        });
        m_connection->inTransaction([&] {
            m_connection->insert(item(QStringLiteral("answered rollback"), SQLiteValue(), 1));
            return SQLiteConnection::Completion::Rollback;
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_connection->inTransaction([&] {
            m_connection->insert(item(QStringLiteral("thrown"), SQLiteValue(), 1));
            throw std::runtime_error("body failed");
            // Not reached, but it gives the lambda its return type; without it the type would be
            // deduced as void.
            return SQLiteConnection::Completion::Commit;
        }));
        QVERIFY(!m_connection->isInTransaction());
        QCOMPARE(m_connection->count(QStringLiteral("items")), 1);
    }

    void readOnlyModeRefusesChanges()
    {
        m_connection->setReadOnly(true);
        QVERIFY_THROWS_EXCEPTION(PlatformError, m_connection->insert(item(QStringLiteral("A"), SQLiteValue(), 1)));
        QCOMPARE(m_connection->count(QStringLiteral("items")), 0);
        m_connection->setReadOnly(false);
        m_connection->insert(item(QStringLiteral("A"), SQLiteValue(), 1));
        QCOMPARE(m_connection->count(QStringLiteral("items")), 1);
    }

    void misuseIsRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("arguments");
        // SQLite compiles one statement at a time and hands back the rest of the text, so the
        // refusal keeps the DELETE from being dropped unnoticed.
        QTest::newRow("two statements") << QStringLiteral("SELECT 1; DELETE FROM items") << 0;
        QTest::newRow("missing argument") << QStringLiteral("SELECT * FROM items WHERE id = ?") << 0;
        QTest::newRow("extra argument") << QStringLiteral("SELECT * FROM items") << 1;
        QTest::newRow("syntax") << QStringLiteral("SELEKT 1") << 0;
        QTest::newRow("empty") << QStringLiteral("  ") << 0;
    }

    void misuseIsRefused()
    {
        QFETCH(QString, sql);
        QFETCH(int, arguments);
        // Round brackets select a count and a fill value: 1 gives one argument, 0 gives none.
        const SQLiteArguments values(size_t(arguments), SQLiteValue(1));
        QVERIFY_THROWS_EXCEPTION(PlatformError, m_connection->execute(sql, values));
        // A refused statement must leave the connection usable for the next one.
        m_connection->execute(QStringLiteral("SELECT 1"));
    }

    void rowDecodingFailsByColumnNotByValue()
    {
        m_connection->insert(item(QStringLiteral("A"), SQLiteValue(), 1));
        const auto row = m_connection->fetchOne(QStringLiteral("SELECT * FROM items"));
        QVERIFY(row);
        // A NULL, an unknown column and a text asked for as a blob all throw; none of them falls
        // back to an empty value.
        QVERIFY_THROWS_EXCEPTION(PlatformError, row->text(QStringLiteral("name")));
        QVERIFY_THROWS_EXCEPTION(PlatformError, row->text(QStringLiteral("missing")));
        QVERIFY_THROWS_EXCEPTION(PlatformError, row->blob(QStringLiteral("id")));
        QCOMPARE(row->integer(QStringLiteral("weight")), 1); // an integral double reads as an integer
        QCOMPARE(m_connection->fetchOne(QStringLiteral("SELECT * FROM items WHERE id = ?"), {QStringLiteral("B")}),
                 std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestSQLiteConnection)
#include "TestSQLiteConnection.moc"
