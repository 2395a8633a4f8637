/*
 * Checks the log sinks one by one, and then the sink list that PrivacyLogger::defaultSinks picks
 * from an environment map. A typical case passes an AppLogEvent to a sink and compares what
 * arrived in a FakeSystemLog, a ring or a captured standard error with the event's own data. The
 * ring and the journal are also reached through shared(), so state carries over between cases: the
 * ring is emptied before and after use, and the data folder is set before the journal is first
 * asked for.
 */
#include "diagnostics/DurableDiagnosticJournal.h"
#include "diagnostics/LogSinks.h"
#include "diagnostics/PrivacyLogger.h"
#include "support/FakeSystemLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace tovarine;
using hostkit::SystemLogType;

namespace {

// Message, metadata and error stay fixed, so events differ by level, category and operation; the
// ring cases tell events apart by operation.
AppLogEvent makeEvent(AppLogLevel level, AppLogCategory category, const QString& operation = QStringLiteral("op"))
{
    return AppLogEvent(Date::now(), level, category, operation, QStringLiteral("m"), {}, std::nullopt);
}

// What `write` sends to standard error, read back from a file put in its place.
QByteArray captureStandardError(const std::function<void()>& write)
{
    // Declared before the file, so the file is closed before the folder is removed.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("stderr")));
    // Standard error is still untouched at this point; the empty result then fails the caller's
    // comparison with a non-empty line.
    if (!file.open(QIODevice::ReadWrite))
        return {};
    // Pushes out text buffered earlier, which would otherwise end up in the capture.
    std::fflush(stderr);
    // The saved duplicate is the one way back to the real standard error once descriptor 2 points
    // at the file. Redirecting the descriptor catches raw writes as well as those made through
    // stdio.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
    write();
    // Must come before the descriptor is restored, or buffered text would go to the real standard
    // error and be missing from the result.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The duplicated descriptor shares its offset with the file, so writing has left it at the
    // end.
    file.seek(0);
    return file.readAll();
}

} // namespace

// Qt Test runs initTestCase first and then the slots in declaration order; a slot ending in _data
// supplies the rows for the slot it is named after.
class TestLogSinks final : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;

    // Reads the file itself and does not ask the journal object, so the cases see what has reached
    // the disk. A file that cannot be opened gives a default snapshot.
    DurableDiagnosticJournalSnapshot sharedJournalFile() const
    {
        QFile file(DurableDiagnosticJournal::shared()->filePath());
        return file.open(QIODevice::ReadOnly) ? DurableDiagnosticJournalSnapshot::decode(file.readAll())
                                              : DurableDiagnosticJournalSnapshot{};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The shared journal takes its folder from here on first use.
        QVERIFY(m_data.isValid());
        // Keeps journal writes out of the user's own data folder and fixes the path that
        // defaultSinksMarkTheJournalUnclean expects.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    }

    void systemLogMapsLevels_data()
    {
        QTest::addColumn<AppLogLevel>("level");
        QTest::addColumn<SystemLogType>("type");
        QTest::newRow("debug") << AppLogLevel::Debug << SystemLogType::Debug;
        QTest::newRow("info") << AppLogLevel::Info << SystemLogType::Info;
        QTest::newRow("notice") << AppLogLevel::Notice << SystemLogType::Default;
        // The mapping is not one to one: warning and error share a type, so they can be told apart
        // just by the level in the message text.
        QTest::newRow("warning") << AppLogLevel::Warning << SystemLogType::Error;
        QTest::newRow("error") << AppLogLevel::Error << SystemLogType::Error;
        QTest::newRow("fault") << AppLogLevel::Fault << SystemLogType::Fault;
    }

    void systemLogMapsLevels()
    {
        QFETCH(AppLogLevel, level);
        QFETCH(SystemLogType, type);
        auto log = std::make_shared<test::FakeSystemLog>();
        NativeConsoleLogSink sink(QStringLiteral("com.hollbeck.tovarine"), log);
        const AppLogEvent sent = makeEvent(level, AppLogCategory::OpenIn);
        sink.log(sent);
        // A failed comparison returns from the slot, so first() is not reached on an empty list.
        QCOMPARE(log->entries().size(), 1);
        const auto entry = log->entries().first();
        QCOMPARE(entry.type, type);
        QCOMPARE(entry.subsystem, QStringLiteral("com.hollbeck.tovarine"));
        QCOMPARE(entry.category, QStringLiteral("openIn"));
        QCOMPARE(entry.message, sent.formattedMessage());
    }

    void systemLogKeepsOneHandlePerCategoryAndSkipsDisabledTypes()
    {
        auto log = std::make_shared<test::FakeSystemLog>();
        log->disable(SystemLogType::Debug);
        NativeConsoleLogSink sink(QStringLiteral("sub"), log);
        sink.log(makeEvent(AppLogLevel::Info, AppLogCategory::Capture));
        // Dropped, because its type is disabled: four events go in and three entries come out.
        sink.log(makeEvent(AppLogLevel::Debug, AppLogCategory::Capture));
        sink.log(makeEvent(AppLogLevel::Info, AppLogCategory::Startup));
        sink.log(makeEvent(AppLogLevel::Error, AppLogCategory::Capture));
        // Handles are listed in order of first use. Capture is logged again after startup but
        // reuses its handle, so there are two and not three.
        const QList<QPair<QString, QString>> handles{{QStringLiteral("sub"), QStringLiteral("capture")},
                                                     {QStringLiteral("sub"), QStringLiteral("startup")}};
        QCOMPARE(log->handlesMade(), handles);
        QCOMPARE(log->entries().size(), 3);
    }

    void ringKeepsNewestEvents_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QStringList>("kept");
        // A capacity of 0 acts as 1: op-1 pushes out op-0, and the ring is not left empty.
        QTest::newRow("capacity 0 keeps one") << 0 << 2 << QStringList{QStringLiteral("op-1")};
        QTest::newRow("capacity 3 of five")
            << 3 << 5 << QStringList{QStringLiteral("op-2"), QStringLiteral("op-3"), QStringLiteral("op-4")};
        QTest::newRow("below capacity") << 3 << 2 << QStringList{QStringLiteral("op-0"), QStringLiteral("op-1")};
    }

    void ringKeepsNewestEvents()
    {
        QFETCH(int, capacity);
        QFETCH(int, sent);
        QFETCH(QStringList, kept);
        AppLifecycleDiagnosticsStore ring(capacity);
        for (int i = 0; i < sent; ++i)
            ring.log(makeEvent(AppLogLevel::Debug, AppLogCategory::Sqlite, QStringLiteral("op-%1").arg(i)));
        QStringList operations;
        // The loop variable hides the fetched list of the same name; the comparison after the loop
        // uses the list again. Events come oldest first.
        for (const AppLogEvent& kept : ring.recentEvents())
            operations << kept.operation();
        QCOMPARE(operations, kept);
        ring.resetForTesting();
        QVERIFY(ring.recentEvents().isEmpty());
    }

    void sharedRingHoldsTheProcessEvents()
    {
        const auto& ring = AppLifecycleDiagnosticsStore::shared();
        QCOMPARE(ring->capacity(), 250);
        // A failed comparison skips the reset at the end, so the case also clears whatever an
        // earlier user of the shared ring left behind.
        ring->resetForTesting();
        const PrivacyLogger logger(PrivacyLogger::Sinks{ring});
        // With 260 events and room for 250, the ten oldest, op-0 to op-9, fall out and op-10
        // becomes the first.
        for (int i = 0; i < 260; ++i)
            logger.log(AppLogLevel::Info, AppLogCategory::General, QStringLiteral("op-%1").arg(i), QString());
        QCOMPARE(ring->recentEvents().size(), 250);
        QCOMPARE(ring->recentEvents().first().operation(), QStringLiteral("op-10"));
        ring->resetForTesting();
    }

    void stderrSinkWritesLevelAndLine_data()
    {
        QTest::addColumn<bool>("mirrors");
        QTest::newRow("plain") << false;
        QTest::newRow("mirroring") << true;
    }

    void stderrSinkWritesLevelAndLine()
    {
        QFETCH(bool, mirrors);
        auto mirror = std::make_shared<test::FakeSystemLog>();
        StderrLogSink sink(mirrors, mirror);
        const AppLogEvent sent = makeEvent(AppLogLevel::Warning, AppLogCategory::Paste);
        const QByteArray written = captureStandardError([&] { sink.log(sent); });
        // The level appears twice, as the sink's prefix and inside the event's line: [warning]
        // level=warning category=paste and so on.
        QCOMPARE(written, ("[warning] " + sent.formattedMessage() + "\n").toUtf8());
        // Mirroring adds to the standard error output and does not replace it; the mirrored text
        // has neither the prefix nor the newline.
        QCOMPARE(mirror->plainMessages(), mirrors ? QStringList{sent.formattedMessage()} : QStringList{});
        // The mirror is written as plain messages, not as typed entries with subsystem and
        // category.
        QVERIFY(mirror->entries().isEmpty());
    }

    void defaultSinks_data()
    {
        QTest::addColumn<LogEnvironment>("environment");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("mirrors");
        const QString stderrKey = QStringLiteral("TOVARINE_STDERR_LOGS");
        const QString unifiedKey = QStringLiteral("TOVARINE_UNIFIED_LOGS");
        QTest::newRow("empty") << LogEnvironment{} << 3 << false;
        QTest::newRow("stderr") << LogEnvironment{{stderrKey, QStringLiteral("1")}} << 4 << false;
        // The unified key alone also brings in the standard error sink, this time with mirroring
        // on.
        QTest::newRow("unified") << LogEnvironment{{unifiedKey, QStringLiteral("1")}} << 4 << true;
        // Both keys still give one standard error sink, so the count is 4 and not 5.
        QTest::newRow("both") << LogEnvironment{{stderrKey, QStringLiteral("1")}, {unifiedKey, QStringLiteral("1")}}
                              << 4 << true;
        // Just the exact text "1" switches a key on; "true" and "01" leave the three basic sinks.
        QTest::newRow("word true") << LogEnvironment{{stderrKey, QStringLiteral("true")}} << 3 << false;
        QTest::newRow("01") << LogEnvironment{{unifiedKey, QStringLiteral("01")}} << 3 << false;
    }

    void defaultSinks()
    {
        QFETCH(LogEnvironment, environment);
        QFETCH(int, count);
        QFETCH(bool, mirrors);
        const PrivacyLogger::Sinks sinks = PrivacyLogger::defaultSinks(environment);
        QCOMPARE(int(sinks.size()), count);
        const auto console = std::dynamic_pointer_cast<NativeConsoleLogSink>(sinks[0]);
        QVERIFY(console);
        QCOMPARE(console->subsystem(), QStringLiteral("com.hollbeck.tovarine"));
        // Shared pointers compare by address, so this demands the very object that shared()
        // returns, not another of the same type. The conversion gives both sides the same type for
        // QCOMPARE.
        QCOMPARE(sinks[1], std::shared_ptr<AppLogSink>(AppLifecycleDiagnosticsStore::shared()));
        QCOMPARE(sinks[2], std::shared_ptr<AppLogSink>(DurableDiagnosticJournal::shared()));
        // Index 3 exists just in the rows that expect four sinks.
        if (count == 4) {
            const auto standardError = std::dynamic_pointer_cast<StderrLogSink>(sinks[3]);
            QVERIFY(standardError);
            QCOMPARE(standardError->mirrorsToNSLog(), mirrors);
        }
    }

    void defaultSinksMarkTheJournalUnclean()
    {
        const auto& journal = DurableDiagnosticJournal::shared();
        QCOMPARE(journal->filePath(),
                 m_data.filePath(QStringLiteral("com.hollbeck.tovarine/diagnostic-breadcrumbs.json")));
        // Starting from a clean mark makes the later false a real change caused by defaultSinks.
        journal->markCleanExit();
        QVERIFY(sharedJournalFile().cleanExit);
        // Called for its side effect, so the list is discarded. The mark has to be on disk by the
        // time the call returns, since the file is read straight afterwards.
        PrivacyLogger::defaultSinks({});
        QVERIFY(!sharedJournalFile().cleanExit);
    }

    void focusAuditSwitch_data()
    {
        QTest::addColumn<LogEnvironment>("environment");
        QTest::addColumn<bool>("enabled");
        const QString key = FocusAuditSnapshotPolicy::environmentKey;
        QTest::newRow("1") << LogEnvironment{{key, QStringLiteral("1")}} << true;
        // The value is not trimmed, so a trailing blank keeps the switch off.
        QTest::newRow("1 and a blank") << LogEnvironment{{key, QStringLiteral("1 ")}} << false;
        QTest::newRow("true") << LogEnvironment{{key, QStringLiteral("true")}} << false;
        QTest::newRow("missing") << LogEnvironment{} << false;
    }

    void focusAuditSwitch()
    {
        QFETCH(LogEnvironment, environment);
        QFETCH(bool, enabled);
        QCOMPARE(FocusAuditSnapshotPolicy::isRichSnapshotEnabled(environment), enabled);
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestLogSinks)
#include "TestLogSinks.moc"
