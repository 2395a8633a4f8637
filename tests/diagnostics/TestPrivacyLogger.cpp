/*
 * Pins down what PrivacyLogger delivers: the formatted line, the cleaned metadata, the order of
 * sinks, and the texts of levels and categories. Many cases log through a test::RecordingLog and
 * inspect the first event it recorded, while others build an AppLogEvent directly or hand the
 * logger closures. Formatted lines are compared whole, so a change in part order, quoting or
 * redaction fails a case. Each case sets up its own objects, so none depends on another having
 * run.
 */
#include "diagnostics/PrivacyLogger.h"
#include "foundation/PrivacySafeError.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tovarine;

class TestPrivacyLogger final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lineOrdersPartsAndKeys()
    {
        test::RecordingLog log;
        // The keys go in as b, a and come out as a, b. Quotes inside the message are not escaped,
        // so the line cannot be split reliably at quote marks. A null error leaves out the error
        // part altogether.
        log.logger().log(AppLogLevel::Warning, AppLogCategory::Capture, QStringLiteral("capture-coalesced"),
                         QStringLiteral("say \"hi\""),
                         {{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("1")}},
                         nullptr);
        QCOMPARE(log.events().size(), 1);
        QCOMPARE(log.events().first().formattedMessage(),
                 QStringLiteral("level=warning category=capture operation=capture-coalesced message=\"say \"hi\"\" "
                                "a=1 b=2"));
    }

    void errorPartFollowsMessage()
    {
        test::RecordingLog log;
        // The name given here ends up inside the error's summary; the operation part of the line
        // comes from the separate argument to error(), which merely has the same text.
        const auto error = PrivacySafeError::persistenceFailed(QStringLiteral("database-read"));
        log.logger().error(error, AppLogCategory::Sqlite, QStringLiteral("database-read"), QStringLiteral("m"),
                           {{QStringLiteral("count"), QStringLiteral("3")}});
        // The error part stands between the message and the metadata, and error() supplies the
        // level itself.
        QCOMPARE(log.events().first().formattedMessage(),
                 QStringLiteral("level=error category=sqlite operation=database-read message=\"m\" "
                                "error=\"Persistence failed during database-read.\" count=3"));
    }

    void eventCleansEveryTextField()
    {
        // No logger takes part, so the cleaning checked here belongs to AppLogEvent itself. The
        // time given does not show up in the line.
        const AppLogEvent event(
            Date::fromSecondsSince1970(1), AppLogLevel::Info, AppLogCategory::OpenIn, QStringLiteral("open in"),
            QStringLiteral("opening https://example.com/a"),
            {{QStringLiteral("url"), QStringLiteral("x")}, {QStringLiteral(""), QStringLiteral("v")}},
            QStringLiteral("at /Users/alice/file"));
        // Each field is cleaned in its own way: the blank in the operation becomes a hyphen, while
        // the message and error keep their words and lose just the address or path. The value "x"
        // is harmless in itself and is hidden because its key is url.
        QCOMPARE(event.formattedMessage(),
                 QStringLiteral("level=info category=openIn operation=open-in message=\"opening <redacted-url>\" "
                                "error=\"at <redacted-path>\" unspecified=v url=<redacted>"));
    }

    void logFailureAddsErrorEntries_data()
    {
        QTest::addColumn<QStringList>("symbols");
        QTest::addColumn<QString>("stackTrace");
        // Without symbols the stackTrace entry is still present but has no text, so the line ends
        // in "stackTrace=".
        QTest::newRow("no symbols") << QStringList{} << QString();
        // Symbols are joined with " | ". Redaction takes the whole path with its ":12" suffix but
        // keeps the frame number and library name.
        QTest::newRow("symbols joined and redacted")
            << QStringList{QStringLiteral("0 libcore.so /home/bob/src/a.cpp:12"), QStringLiteral("1 main")}
            << QStringLiteral("0 libcore.so <redacted-path> | 1 main");
    }

    void logFailureAddsErrorEntries()
    {
        QFETCH(QStringList, symbols);
        QFETCH(QString, stackTrace);
        test::RecordingLog log;
        const auto error = PrivacySafeError::encryptionFailed(QStringLiteral("decrypt-payload"));
        // The caller tries to set the three keys that logFailure fills in itself. Those values are
        // replaced and the unrelated count survives, so four entries go in and four come out.
        log.logger().logFailure(AppLogLevel::Fault, AppLogCategory::Startup, QStringLiteral("startup"),
                                QStringLiteral("failed"),
                                {{QStringLiteral("errorType"), QStringLiteral("mine")},
                                 {QStringLiteral("errorChain"), QStringLiteral("mine")},
                                 {QStringLiteral("stackTrace"), QStringLiteral("mine")},
                                 {QStringLiteral("count"), QStringLiteral("2")}},
                                error, symbols);
        const AppLogEvent event = log.events().first();
        // The chain is computed with the same function the logger offers, so this case checks that
        // it is passed on, not how it reads.
        const LogMetadata expected{{QStringLiteral("count"), QStringLiteral("2")},
                                   {QStringLiteral("errorType"), QStringLiteral("TovarineCore.PrivacySafeError")},
                                   {QStringLiteral("errorChain"), PrivacyLogger::safeErrorChain(error)},
                                   {QStringLiteral("stackTrace"), stackTrace}};
        QCOMPARE(event.metadata(), expected);
        // The summary is kept as a field of its own and is not part of the metadata.
        QCOMPARE(event.errorSummary(),
                 std::optional<QString>(QStringLiteral("Encryption failed during decrypt-payload.")));
        // Keys are written in sorted order: count, errorChain, errorType, stackTrace. That puts
        // the trace at the end of the line.
        QVERIFY(event.formattedMessage().endsWith(QStringLiteral(" stackTrace=") + stackTrace));
    }

    // These keys differ from the reserved ones as raw text but become equal to them once cleaned.
    // If the clash were settled on raw keys alone, "errorType " would pass as a separate key and
    // could then displace the logger's own entry.
    void logFailureOwnEntriesWinOverLookAlikes_data()
    {
        QTest::addColumn<QString>("callerKey");
        QTest::newRow("trailing blank") << QStringLiteral("errorType ");
        QTest::newRow("leading full stop") << QStringLiteral(".errorChain");
        QTest::newRow("trailing slash") << QStringLiteral("stackTrace/");
        QTest::newRow("surrounding underscores") << QStringLiteral("_errorType_");
    }

    void logFailureOwnEntriesWinOverLookAlikes()
    {
        QFETCH(QString, callerKey);
        test::RecordingLog log;
        const auto error = PrivacySafeError::encryptionFailed(QStringLiteral("decrypt-payload"));
        log.logger().logFailure(AppLogLevel::Error, AppLogCategory::Startup, QStringLiteral("startup"),
                                QStringLiteral("failed"), {{callerKey, QStringLiteral("forged")}}, error,
                                {QStringLiteral("0 main")});
        // Exactly three entries are expected, so the forged value may not survive under its raw
        // key either.
        const LogMetadata expected{{QStringLiteral("errorType"), QStringLiteral("TovarineCore.PrivacySafeError")},
                                   {QStringLiteral("errorChain"), PrivacyLogger::safeErrorChain(error)},
                                   {QStringLiteral("stackTrace"), QStringLiteral("0 main")}};
        QCOMPARE(log.events().first().metadata(), expected);
    }

    void deferredMessageIsEvaluatedOnce()
    {
        int calls = 0;
        // With no sinks nobody receives the message, yet the closure must still run, and not more
        // than once.
        const PrivacyLogger logger(PrivacyLogger::Sinks{});
        logger.debug(
            [&] {
                ++calls;
                return QStringLiteral("x");
            },
            AppLogCategory::Ui, QStringLiteral("op"));
        QCOMPARE(calls, 1);
    }

    void sinksRunInOrder()
    {
        // The closures capture this list by reference, so it is declared before the logger and
        // outlives it.
        QStringList order;
        const PrivacyLogger logger(PrivacyLogger::Sinks{
            std::make_shared<ClosureLogSink>([&](const AppLogEvent&) { order << QStringLiteral("first"); }),
            std::make_shared<ClosureLogSink>([&](const AppLogEvent&) { order << QStringLiteral("second"); })});
        logger.log(AppLogLevel::Info, AppLogCategory::General, QStringLiteral("op"), QStringLiteral("m"));
        // The sinks have run by the time log() returns, so the list can be checked at once. The
        // extra parentheses stop the macro from splitting its arguments at the comma inside the
        // braces.
        QCOMPARE(order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    }

    void closureLoggerGetsLevelAndLine()
    {
        // Starts at a level other than the one logged, so a closure that is not called fails the
        // comparison.
        AppLogLevel seenLevel = AppLogLevel::Debug;
        QString seenLine;
        // This form of the logger passes on the level and the finished line, not the event.
        const PrivacyLogger logger([&](AppLogLevel level, const QString& line) {
            seenLevel = level;
            seenLine = line;
        });
        logger.log(AppLogLevel::Notice, AppLogCategory::Startup, QStringLiteral("launch"), QStringLiteral("ok"));
        QCOMPARE(seenLevel, AppLogLevel::Notice);
        QCOMPARE(seenLine, QStringLiteral("level=notice category=startup operation=launch message=\"ok\""));
    }

    void rawValues_data()
    {
        // Breadcrumbs store these texts and people read them: each pinned at its position in the list.
        QTest::addColumn<bool>("isLevel");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        // The index in each list must match the enum's numeric value. Inserting an entry in the
        // middle shifts the later ones, for example "notice" from 2 to 3, and their rows fail.
        const QStringList levels{"debug", "info", "notice", "warning", "error", "fault"};
        const QStringList categories{"startup", "sqlite",      "migration",  "capture",     "paste",     "privacy",
                                     "backup",  "openIn",      "share",      "permissions", "shortcuts", "updates",
                                     "ui",      "maintenance", "focusAudit", "general"};
        for (int position = 0; position < levels.size(); ++position)
            QTest::addRow("level %d", position) << true << position << levels[position];
        for (int position = 0; position < categories.size(); ++position)
            QTest::addRow("category %d", position) << false << position << categories[position];
    }

    void rawValues()
    {
        QFETCH(bool, isLevel);
        QFETCH(int, position);
        QFETCH(QString, text);
        if (isLevel) {
            // The rows cover just the texts listed above, so the size check is what catches a
            // level added to the enum's list without a row here.
            QCOMPARE(allAppLogLevels().size(), 6);
            const AppLogLevel level = allAppLogLevels().at(position);
            // Ties the list index to the enum's number; the next two checks then take the text
            // there and back.
            QCOMPARE(level, static_cast<AppLogLevel>(position));
            QCOMPARE(rawValue(level), text);
            QCOMPARE(appLogLevelFromRawValue(text), level);
            // Lookup is case-sensitive: "DEBUG" finds nothing, although "debug" does.
            QVERIFY(!appLogLevelFromRawValue(text.toUpper()));
        } else {
            // Same checks as for levels, with 16 entries.
            QCOMPARE(allAppLogCategories().size(), 16);
            const AppLogCategory category = allAppLogCategories().at(position);
            QCOMPARE(category, static_cast<AppLogCategory>(position));
            QCOMPARE(rawValue(category), text);
            QCOMPARE(appLogCategoryFromRawValue(text), category);
            // Case matters inside a name too: "openIn" is found and "OPENIN" is not.
            QVERIFY(!appLogCategoryFromRawValue(text.toUpper()));
        }
    }
};

QTEST_GUILESS_MAIN(TestPrivacyLogger)
#include "TestPrivacyLogger.moc"
