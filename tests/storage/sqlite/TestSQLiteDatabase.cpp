/*
 * Tests the database object that stands between callers and one SQLite connection: how it
 * serializes calls, nests and rolls back transactions, reports failures to the log, and opens,
 * closes and swaps its files. Before each test init clears the shared recording log and opens a
 * new database with a notes table; cleanup closes it and then deletes the files. Most tests add
 * and count notes through two helpers that use the public write and read calls, so the helpers
 * join whatever transaction is running on the calling thread. Tests about waiting start a second
 * thread and look at whether it got through.
 */
#include "foundation/PrivacySafeError.h"
#include "storage/sqlite/SQLiteDatabase.h"
#include "storage/sqlite/SQLiteMigrationRunner.h"
#include "support/ErrorTesting.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

using namespace tovarine;

namespace {

const QString createNotes = QStringLiteral("CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, body TEXT)");

// Inside a write or transaction on the same database this joins the running one, and its row is
// committed or rolled back with it. Called on its own it is a transaction by itself.
void addNote(SQLiteDatabase& database, const QString& body)
{
    database.write([&](SQLiteConnection& connection) {
        connection.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"), {body});
    });
}

// Also works inside a write or a transaction, where it sees rows that are not committed yet.
// Inside a read body of the same database it fails, which one of the tests below relies on.
qint64 noteCount(SQLiteDatabase& database)
{
    return database.read([](SQLiteConnection& connection) { return connection.count(QStringLiteral("notes")); });
}

/// Starts a write on another thread and tells, a moment later, whether it got through.
class WaitingWriter final {
public:
    explicit WaitingWriter(SQLiteDatabase& database)
        : m_thread([&database, this] {
            addNote(database, QStringLiteral("waited"));
            m_done = true;
        })
    {
        // Gives a write that is not held back time to finish. A write that is held back cannot set
        // the flag however long this takes, so a slow machine does not make a working lock look
        // broken.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A snapshot, because m_done turns true later anyway, once the database lets the write in.
        m_doneEarly = m_done.load();
    }
    // Destroying a std::thread that is still joinable ends the program, so the destructor waits.
    // It must therefore not run while the current thread keeps the database from the writer, or
    // both wait forever.
    ~WaitingWriter() { join(); }
    WaitingWriter(const WaitingWriter&) = delete;
    WaitingWriter& operator=(const WaitingWriter&) = delete;

    void join()
    {
        // Makes a second join harmless: the tests join by hand and the destructor then calls this
        // again.
        if (m_thread.joinable())
            m_thread.join();
    }
    bool wasDoneEarly() const { return m_doneEarly; }

private:
    // Both flags stand before m_thread because members are initialised in the order of
    // declaration, and the thread may write m_done as soon as it is started.
    std::atomic<bool> m_done = false;
    bool m_doneEarly = false;
    std::thread m_thread;
};

QFile::Permissions ownerOnly()
{
    // Qt reports the rights of the current user in separate bits next to those of the owner. The
    // tests mask the user bits out before comparing with this value.
    return QFile::ReadOwner | QFile::WriteOwner;
}

} // namespace

class TestSQLiteDatabase final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    // Declared before m_database, so it is destroyed after the database that was given its logger.
    test::RecordingLog m_log;
    std::unique_ptr<SQLiteDatabase> m_database;

    QString databasePath() const { return m_folder.filePath(QStringLiteral("Tovarine.sqlite")); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_folder.isValid());
        // The log is shared by the tests. It is cleared before the database opens, so an event
        // logged while opening would still be seen by the test.
        m_log.clear();
        m_database = std::make_unique<SQLiteDatabase>(databasePath(), m_log.logger());
        m_database->write([](SQLiteConnection& connection) { connection.execute(createNotes); });
    }

    void cleanup()
    {
        // Closed first, so that no connection holds the files while they are deleted. The folder
        // itself stays for the next test, which then starts without old rows or a leftover
        // write-ahead log.
        m_database.reset();
        for (const QString& name : QDir(m_folder.path()).entryList(QDir::Files))
            QFile::remove(m_folder.filePath(name));
    }

    void openingConfiguresTheConnectionAndPrivateFiles()
    {
        addNote(*m_database, QStringLiteral("one"));
        const auto [foreignKeys, journal] = m_database->write([](SQLiteConnection& connection) {
            return std::pair(connection.fetchValue(QStringLiteral("PRAGMA foreign_keys"))->toInt64(),
                             connection.fetchValue(QStringLiteral("PRAGMA journal_mode"))->toText());
        });
        QCOMPARE(foreignKeys, 1);
        QCOMPARE(journal, QStringLiteral("wal"));
        // In WAL mode SQLite keeps two more files beside the main one, and the -wal file holds row
        // contents too, so the narrow rights have to cover all three.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            const QFileInfo file(databasePath() + suffix);
            QVERIFY2(file.exists(), qPrintable(suffix));
            QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly());
        }
        QVERIFY(m_log.events().isEmpty());
    }

    void anExistingWideFileIsNarrowed()
    {
        // The file has to be widened while nothing has it open: the narrowing under test happens
        // when an existing file is opened.
        m_database.reset();
        QFile::setPermissions(databasePath(), ownerOnly() | QFile::ReadGroup | QFile::ReadOther);
        m_database = std::make_unique<SQLiteDatabase>(databasePath(), m_log.logger());
        QCOMPARE(QFileInfo(databasePath()).permissions() & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly());
    }

    void openingInAMissingFolderFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("location");
        // Each row pairs a path with the coarse location name the log is expected to carry. The
        // folders do not exist, so opening fails before there is any database to work with.
        QTest::newRow("temporary") << m_folder.filePath(QStringLiteral("missing/Tovarine.sqlite"))
                                   << QStringLiteral("temporary-directory");
        QTest::newRow("data folder") << QDir::homePath() + QStringLiteral("/.local/share/none/x/Tovarine.sqlite")
                                     << QStringLiteral("application-support");
        QTest::newRow("relative") << QStringLiteral("missing-folder/Tovarine.sqlite")
                                  << QStringLiteral("relative-path");
        QTest::newRow("absolute") << QStringLiteral("/proc/no-such-folder/Tovarine.sqlite")
                                  << QStringLiteral("absolute-path");
    }

    void openingInAMissingFolderFails()
    {
        QFETCH(QString, path);
        QFETCH(QString, location);
        // The data folder is found through this variable, which is process-wide and is set to a
        // temporary folder by another test here. Setting it makes the row's path lie under the
        // data folder whatever ran before.
        if (location == QLatin1String("application-support"))
            qputenv("XDG_DATA_HOME", QFile::encodeName(QDir::homePath() + QStringLiteral("/.local/share")));
        m_log.clear();
        try {
            // The constructor itself throws, so no object exists afterwards and the single event
            // must have been logged during construction.
            SQLiteDatabase database(path, m_log.logger());
            QFAIL("opened a database in a missing folder");
        } catch (const SQLiteError& error) {
            QCOMPARE(error.description(), QStringLiteral("SQLite open failed."));
        }
        const auto events = m_log.events();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].operation(), QStringLiteral("database-open"));
        QCOMPARE(events[0].level(), AppLogLevel::Fault);
        QCOMPARE(events[0].metadata().at(QStringLiteral("databaseLocation")), location);
        QCOMPARE(events[0].metadata().at(QStringLiteral("database")), QStringLiteral("Tovarine.sqlite"));
        QVERIFY(events[0].errorSummary().has_value());
    }

    void inMemoryEventsSayInMemory()
    {
        auto database = SQLiteDatabase::inMemory(m_log.logger());
        QCOMPARE(database->path(), QStringLiteral(":memory:"));
        // A read is enough to produce an event, and both metadata fields must then say in-memory,
        // where path() gives SQLite's own name :memory:.
        QVERIFY_THROWS_EXCEPTION(PrivacySafeError, database->read([](SQLiteConnection& connection) {
            connection.execute(QStringLiteral("SELECT * FROM nowhere"));
        }));
        const auto events = m_log.events(QStringLiteral("database-read"));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].metadata().at(QStringLiteral("database")), QStringLiteral("in-memory"));
        QCOMPARE(events[0].metadata().at(QStringLiteral("databaseLocation")), QStringLiteral("in-memory"));
    }

    void productionPathIsPrivateUnderTheDataFolder()
    {
        QTemporaryDir home;
        // Keeps the test away from the real data folder. The variable stays set after the
        // temporary folder is gone, so a test that depends on it has to set it again.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const QString path = SQLiteDatabase::productionPath();
        QCOMPARE(path, home.filePath(QStringLiteral("com.hollbeck.tovarine/Tovarine.sqlite")));
        // The inner path() drops the file name, so this looks at the folder. The mask 0x0700
        // removes Qt's read, write and execute bits for the current user; the owner needs the
        // execute bit to enter the folder.
        QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions() & ~QFile::Permissions(0x0700),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(SQLiteDatabase::productionPath(), path); // an existing folder is reused
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("code");
        QTest::newRow("read") << 0 << QStringLiteral("database-read");
        QTest::newRow("write") << 1 << QStringLiteral("database-write");
    }

    void failuresAreReported()
    {
        QFETCH(int, operation);
        QFETCH(QString, code);
        // The table does not exist, so the statement fails in a read as well as in a write and one
        // body serves both rows.
        const auto failing = [](SQLiteConnection& connection) {
            connection.execute(QStringLiteral("INSERT INTO nowhere VALUES (1)"));
        };
        try {
            if (operation == 0)
                m_database->read(failing);
            else
                m_database->write(failing);
            QFAIL("no failure");
        } catch (const PrivacySafeError& error) {
            // The SQLite error does not reach the caller: it is replaced by a general persistence
            // failure that names only the kind of call.
            QCOMPARE(error, PrivacySafeError::persistenceFailed(code));
        }
        const auto events = m_log.events();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].operation(), code);
        QCOMPARE(events[0].level(), AppLogLevel::Error);
        QCOMPARE(events[0].metadata().at(QStringLiteral("databaseLocation")), QStringLiteral("temporary-directory"));
        QVERIFY(events[0].metadata().count(QStringLiteral("stackTrace")));
    }

    void refusalsPassUnloggedWhileOtherErrorsFailTheWrite_data()
    {
        QTest::addColumn<bool>("refusal");
        QTest::addColumn<QString>("code");
        QTest::newRow("refusal") << true << QStringLiteral("category-missing");
        QTest::newRow("any other error") << false << QStringLiteral("database-write");
    }

    void refusalsPassUnloggedWhileOtherErrorsFailTheWrite()
    {
        QFETCH(bool, refusal);
        QFETCH(QString, code);
        QList<bool> outcomes;
        // The observer refers to a local list, so it has to be removed before this function's
        // locals go away.
        const quint64 observer =
            m_database->addTransactionObserver([&](bool committed) { outcomes.append(committed); });
        try {
            m_database->write([&](SQLiteConnection& connection) {
                connection.execute(QStringLiteral("INSERT INTO notes (body) VALUES ('x')"));
                // Both throws carry the same code, so the type alone decides. A StoreRefusal keeps
                // its code and is not logged; the plain PrivacySafeError comes out as
                // database-write with one event.
                if (refusal)
                    throw StoreRefusal::invalidState(QStringLiteral("category-missing"));
                throw PrivacySafeError::invalidState(QStringLiteral("category-missing"));
            });
            QFAIL("the write succeeded");
        } catch (const PrivacySafeError& error) {
            QCOMPARE(error.operation(), code);
        }
        m_database->removeTransactionObserver(observer);
        // A refusal still undoes the work done before it: the observer hears of one rollback and
        // the inserted row is gone.
        QCOMPARE(outcomes, QList<bool>{false});
        QCOMPARE(noteCount(*m_database), 0);
        QCOMPARE(m_log.events(QStringLiteral("database-write")).size(), refusal ? 0 : 1);
    }

    void readsCannotWrite()
    {
        // The same insert succeeds in a write, so it is the read call that refuses it. The refusal
        // must end with the read, or the next write would fail too.
        QVERIFY_THROWS_EXCEPTION(PrivacySafeError, m_database->read([](SQLiteConnection& connection) {
            connection.execute(QStringLiteral("INSERT INTO notes (body) VALUES ('x')"));
        }));
        QCOMPARE(noteCount(*m_database), 0);
        addNote(*m_database, QStringLiteral("after")); // the connection is writable again
        QCOMPARE(noteCount(*m_database), 1);
    }

    void nestedWritesRunInlineAndFailAsOne()
    {
        bool inline_ = false;
        // One row is added, then counted once on the outer connection and once through a nested
        // read: 1 + 1 = 2. A nested call on another connection would not see the uncommitted row.
        const int returned = m_database->write([&](SQLiteConnection& outer) {
            addNote(*m_database, QStringLiteral("inner"));
            inline_ = m_database->isCurrentOnThisThread();
            // The inner write's row is visible on the same connection before commit.
            return int(outer.count(QStringLiteral("notes")) + noteCount(*m_database));
        });
        QVERIFY(inline_);
        QCOMPARE(returned, 2);

        // The inner failure undoes the outer row as well, so the count stays at the 1 from above.
        // The error passes two write levels but is logged once.
        QVERIFY_THROWS_EXCEPTION(PrivacySafeError, m_database->write([&](SQLiteConnection&) {
            addNote(*m_database, QStringLiteral("outer"));
            m_database->write([](SQLiteConnection& connection) {
                connection.execute(QStringLiteral("INSERT INTO nowhere VALUES (1)"));
            });
        }));
        QCOMPARE(noteCount(*m_database), 1);
        QCOMPARE(m_log.events().size(), 1);
        QCOMPARE(m_log.events(QStringLiteral("database-write")).size(), 1);
        QVERIFY(!m_database->isCurrentOnThisThread());
    }

    void transactionsCommitAllOrNone()
    {
        const QString result = m_database->transaction([&] {
            addNote(*m_database, QStringLiteral("a"));
            addNote(*m_database, QStringLiteral("b"));
            return QStringLiteral("done");
        });
        QCOMPARE(result, QStringLiteral("done"));
        QCOMPARE(noteCount(*m_database), 2);

        int calls = 0;
        try {
            // The counter shows where the body stops: it reaches 2 before the inner write throws,
            // and the third step with note d is not run. Note c is rolled back, which leaves a and
            // b.
            m_database->transaction([&] {
                ++calls;
                addNote(*m_database, QStringLiteral("c"));
                ++calls;
                m_database->write([](SQLiteConnection&) {
                    throw PrivacySafeError::invalidState(QStringLiteral("category-missing"));
                });
                ++calls;
                addNote(*m_database, QStringLiteral("d"));
            });
            QFAIL("the transaction succeeded");
        } catch (const PrivacySafeError& error) {
            // The inner call's own error reaches the caller unchanged.
            QCOMPARE(error, PrivacySafeError::invalidState(QStringLiteral("category-missing")));
        }
        QCOMPARE(calls, 2);
        QCOMPARE(noteCount(*m_database), 2);
        // One event for the whole transaction, although the error passed through an inner write
        // and the transaction around it.
        QCOMPARE(m_log.events().size(), 1);
        QCOMPARE(m_log.events(QStringLiteral("database-transaction-operation")).size(), 1);

        SQLiteTransactionRunner runner(*m_database);
        // Calls go through the base type, as a service that knows just the interface would make
        // them. The count inside sees a, b and the new, uncommitted e, hence 3.
        DatabaseTransactionRunner& interface = runner;
        QCOMPARE(interface.write([&] {
            addNote(*m_database, QStringLiteral("e"));
            return noteCount(*m_database);
        }),
                 3);
        // A transaction hands a foreign exception on with its type, whereas a top-level write
        // turns one into a PrivacySafeError. The rollback is the same.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, interface.write([&] {
            addNote(*m_database, QStringLiteral("f"));
            throw std::runtime_error("service failure");
        }));
        QCOMPARE(noteCount(*m_database), 3);
    }

    void theThreadMarkerIsRestoredAfterAThrow()
    {
        auto other = SQLiteDatabase::inMemory(m_log.logger());
        other->write([](SQLiteConnection& connection) { connection.execute(createNotes); });

        QVERIFY_THROWS_EXCEPTION(PrivacySafeError, m_database->write([&](SQLiteConnection&) {
            // A second database called from inside runs on its own connection and queue.
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, other->transaction([&] {
                // The marker says which database this thread is inside. During the inner body that
                // is the other one; after the throw it must return to the outer database and not
                // just be cleared, or the next addNote would be taken for a top-level call on a
                // database this thread already holds.
                QVERIFY(other->isCurrentOnThisThread());
                QVERIFY(!m_database->isCurrentOnThisThread());
                addNote(*other, QStringLiteral("rolled back"));
                throw std::runtime_error("inner");
            }));
            QVERIFY(m_database->isCurrentOnThisThread());
            QVERIFY(!other->isCurrentOnThisThread());
            addNote(*m_database, QStringLiteral("rolled back"));
            throw std::runtime_error("outer");
        }));
        QVERIFY(!m_database->isCurrentOnThisThread());
        QVERIFY(!other->isCurrentOnThisThread());
        // Each database rolled back its own row, the inner one when its transaction threw and the
        // outer one with its write.
        QCOMPARE(noteCount(*m_database), 0);
        QCOMPARE(noteCount(*other), 0);

        // Not left inline: a later failing write is a top-level one again, rolled back and logged.
        m_log.clear();
        QVERIFY_THROWS_EXCEPTION(PrivacySafeError, m_database->write([&](SQLiteConnection&) {
            addNote(*m_database, QStringLiteral("x"));
            throw std::runtime_error("again");
        }));
        QCOMPARE(noteCount(*m_database), 0);
        QCOMPARE(m_log.events(QStringLiteral("database-write")).size(), 1);
    }

    void aReadBodyCallingItsDatabaseFailsInsteadOfWaiting_data()
    {
        // The rows differ in what happens between entering the read and calling the database
        // again. A finished read of another database must not make the thread forget the first
        // one, and neither may a read that is still running around the call.
        QTest::addColumn<int>("otherReads");
        QTest::addColumn<bool>("nestedInOther");
        QTest::newRow("directly") << 0 << false;
        QTest::newRow("after a read of another database") << 1 << false;
        QTest::newRow("inside a read of another database") << 1 << true;
    }

    void aReadBodyCallingItsDatabaseFailsInsteadOfWaiting()
    {
        QFETCH(int, otherReads);
        QFETCH(bool, nestedInOther);
        auto other = SQLiteDatabase::inMemory(m_log.logger());
        // The thread hands over its results through a promise because a future can be waited on
        // with a time limit, which std::thread::join cannot.
        std::promise<QStringList> outcome;
        std::future<QStringList> failures = outcome.get_future();
        // A regression waits forever for the queue its own thread holds, so the calls run on a
        // thread of their own and a hang ends the test program.
        std::thread calls([&] {
            const QString nested = test::failureOf([&] {
                m_database->read([&](SQLiteConnection&) {
                    // The thread is now inside both databases, with the other one innermost, so
                    // looking only at the innermost one would miss that this call comes back to a
                    // database it already holds.
                    if (nestedInOther) {
                        other->read([&](SQLiteConnection&) { noteCount(*m_database); });
                        return;
                    }
                    for (int i = 0; i < otherReads; ++i)
                        other->read([](SQLiteConnection&) {});
                    noteCount(*m_database);
                });
            });
            // Afterwards the thread may call both databases again.
            const QString later = test::failureOf([&] {
                noteCount(*m_database);
                other->read([](SQLiteConnection& connection) { connection.count(QStringLiteral("sqlite_master")); });
            });
            outcome.set_value({nested, later});
        });
        // Ends the program because a stuck thread could be neither joined nor destroyed. Returning
        // from the test would also take away locals the thread still uses.
        if (failures.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            qFatal("a nested read is waiting for its own database");
        calls.join();
        QCOMPARE(failures.get(), (QStringList{test::persistenceFailed("database-read"), QStringLiteral("no error")}));
        // In the nested row the failure passes out through a read of each database, and two events
        // are expected; in the others it passes through one.
        QCOMPARE(m_log.events(QStringLiteral("database-read")).size(), nestedInOther ? 2 : 1);
    }

    void callsFromManyThreadsRunOneAtATime()
    {
        std::atomic<int> inside = 0;
        std::atomic<bool> overlapped = false;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 25; ++i) {
                    m_database->write([&](SQLiteConnection& connection) {
                        // The counter is raised on entry and lowered on exit, so a second body
                        // running at the same time would see 2. It is atomic because an overlap is
                        // the very case in which two threads would touch it together.
                        if (++inside > 1)
                            overlapped = true;
                        connection.execute(QStringLiteral("INSERT INTO notes (body) VALUES (?)"),
                                           {QStringLiteral("n")});
                        --inside;
                    });
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
        QVERIFY(!overlapped);
        // Four threads with 25 writes each, and none may be lost or fail.
        QCOMPARE(noteCount(*m_database), 100);
        QVERIFY(m_log.events().isEmpty());
    }

    void transactionObserversSeeEachOutcome()
    {
        QList<bool> outcomes;
        // Starts at -1, so an observer that did not run can be told from one that saw an empty
        // table.
        qint64 notesSeen = -1;
        const quint64 id = m_database->addTransactionObserver([&](bool committed) {
            outcomes.append(committed);
            // Runs inline once the outcome stands, before any other operation.
            notesSeen = noteCount(*m_database);
        });
        addNote(*m_database, QStringLiteral("one"));
        // The nested write does not report for itself: the whole transaction adds a single true to
        // the list.
        m_database->transaction([&] { addNote(*m_database, QStringLiteral("two")); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_database->transaction([&] {
            addNote(*m_database, QStringLiteral("three"));
            throw std::runtime_error("abandoned");
        }));
        QVERIFY_THROWS_EXCEPTION(PrivacySafeError, m_database->write([](SQLiteConnection& connection) {
            connection.execute(QStringLiteral("INSERT INTO notes (body) VALUES ('four')"));
            connection.execute(QStringLiteral("INSERT INTO missing DEFAULT VALUES"));
        }));
        QCOMPARE(noteCount(*m_database), 2);
        // In order: the write, the transaction, the abandoned transaction and the failed write.
        // Reads add nothing, although the observer itself reads each time.
        QCOMPARE(outcomes, (QList<bool>{true, true, false, false}));
        QCOMPARE(notesSeen, 2);

        m_database->removeTransactionObserver(id);
        addNote(*m_database, QStringLiteral("five"));
        QCOMPARE(outcomes.size(), 4);
    }

    void holdingKeepsOtherCallersOutWhileItsOwnCallsCommit()
    {
        // Declared outside the hold because its destructor joins. Inside, that would wait for a
        // writer that cannot finish until the hold ends.
        std::unique_ptr<WaitingWriter> writer;
        bool ownCallCommitted = false;
        m_database->runHolding([&](SQLiteConnection& connection) {
            writer = std::make_unique<WaitingWriter>(*m_database);
            addNote(*m_database, QStringLiteral("held"));
            // A hold is not a transaction: the note is already committed when addNote returns. A
            // count of 1 also shows that the waiting writer's row is not in yet.
            ownCallCommitted = !connection.isInTransaction() && noteCount(*m_database) == 1;
        });
        writer->join();
        QVERIFY(!writer->wasDoneEarly());
        QVERIFY(ownCallCommitted);
        QCOMPARE(noteCount(*m_database), 2);
        // A hold inside a hold on the same database is refused with its own code instead of
        // waiting for itself.
        QCOMPARE(test::failureOf([&] {
                     m_database->runHolding(
                         [&](SQLiteConnection&) { m_database->runHolding([](SQLiteConnection&) {}); });
                 }),
                 test::invalidState("database-hold-nested"));
    }

    void closingSwapsTheFilesUnderTheSameObject()
    {
        addNote(*m_database, QStringLiteral("before"));
        const QString other = m_folder.filePath(QStringLiteral("Other.sqlite"));
        {
            // The block closes this database at its end, so its file is complete and no longer in
            // use when it is moved into place below.
            SQLiteDatabase replacement(other, m_log.logger());
            replacement.write([](SQLiteConnection& connection) { connection.execute(createNotes); });
            for (int i = 0; i < 3; ++i)
                addNote(replacement, QStringLiteral("other"));
        }

        // Connection state the reopened connection must have again.
        m_database->addConnectionSetup([](SQLiteConnection& connection) {
            // A temporary table belongs to one connection and vanishes with it, so finding it
            // later proves that the setup ran again. IF NOT EXISTS lets the setup run more than
            // once on the same connection.
            connection.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS scratch (x)"));
        });
        std::unique_ptr<WaitingWriter> writer;
        // This value and logLeft start out wrong, so the checks below fail if the body does not
        // run.
        qint64 notesInMainFile = -1;
        bool logLeft = true;
        const QList<SQLiteMigration> migrations{
            {QStringLiteral("001_tags"), {QStringLiteral("CREATE TABLE tags (name TEXT)")}}};
        m_database->runWhileClosed(
            [&] {
                // QFileInfo gives size 0 for a missing file, so both a removed and an emptied log
                // pass.
                logLeft = QFileInfo(databasePath() + QStringLiteral("-wal")).size() > 0;
                const QString check = m_folder.filePath(QStringLiteral("Check.sqlite"));
                // Only the main file is copied. Finding the note in the copy shows that the
                // write-ahead log was written back before the body ran; otherwise a swap or copy
                // of this one file would lose rows.
                QFile::copy(databasePath(), check);
                notesInMainFile = SQLiteDatabase(check, m_log.logger()).read([](SQLiteConnection& connection) {
                    return connection.count(QStringLiteral("notes"));
                });
                // Started while the database is closed, so the write has to wait for the reopening
                // and lands in the new file.
                writer = std::make_unique<WaitingWriter>(*m_database);
                // QFile::rename does not overwrite an existing file, so the old one has to go
                // first.
                QFile::remove(databasePath());
                QFile::rename(other, databasePath());
            },
            migrations);
        writer->join();

        QVERIFY(!logLeft);
        QCOMPARE(notesInMainFile, 1);
        QVERIFY(!writer->wasDoneEarly());
        // Three notes from the replacement and one from the waiting writer; the note called before
        // went away with the old file.
        QCOMPARE(noteCount(*m_database), 4);
        // Counting needs the table to exist. Tags comes from the migration run on the swapped-in
        // file, scratch from the setup.
        for (const char* table : {"tags", "scratch"})
            QCOMPARE(
                m_database->read([&](SQLiteConnection& connection) { return connection.count(QLatin1String(table)); }),
                0);
    }

    void aStoreThatDoesNotReopenStaysClosedUntilOneDoes()
    {
        addNote(*m_database, QStringLiteral("kept"));
        // The body's own error comes through, but the files are unchanged, so the database must be
        // open again afterwards.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 m_database->runWhileClosed([] { throw std::runtime_error("body failed"); }, {}));
        QVERIFY(m_database->isOpen());

        const QString good = m_folder.filePath(QStringLiteral("Good.sqlite"));
        QVERIFY_THROWS_EXCEPTION(SQLiteError, m_database->runWhileClosed(
                                                  [&] {
                                                      // Moves the good file aside and puts bytes in its
                                                      // place that do not start with SQLite's file header,
                                                      // so reopening fails. The QFile closes at the end of
                                                      // the lambda, which writes the bytes out before the
                                                      // reopening.
                                                      QFile::rename(databasePath(), good);
                                                      QFile garbage(databasePath());
                                                      QVERIFY(garbage.open(QIODevice::WriteOnly));
                                                      garbage.write(QByteArray(8192, 'x'));
                                                  },
                                                  {}));
        QVERIFY(!m_database->isOpen());
        // While closed, a read fails like any other failed read, and a hold answers with a code of
        // its own.
        QCOMPARE(test::failureOf([&] { noteCount(*m_database); }), test::persistenceFailed("database-read"));
        QCOMPARE(test::failureOf([&] { m_database->runHolding([](SQLiteConnection&) {}); }),
                 test::persistenceFailed("database-closed"));

        // runWhileClosed is also accepted on a database that is already closed, which makes it the
        // way back: once a readable file is in place the same object opens again with its old
        // note.
        m_database->runWhileClosed(
            [&] {
                QFile::remove(databasePath());
                QFile::rename(good, databasePath());
            },
            {});
        QVERIFY(m_database->isOpen());
        QCOMPARE(noteCount(*m_database), 1);
    }
};

QTEST_GUILESS_MAIN(TestSQLiteDatabase)
#include "TestSQLiteDatabase.moc"
