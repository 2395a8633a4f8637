#include "diagnostics/PrivacyLogger.h"
#include "diagnostics/PrivacySafeError.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tovarine;

class TestPrivacyLogger final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lineOrdersPartsAndKeys()
    {
        test::RecordingLog log;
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
        const auto error = PrivacySafeError::persistenceFailed(QStringLiteral("database-read"));
        log.logger().error(error, AppLogCategory::Sqlite, QStringLiteral("database-read"), QStringLiteral("m"),
                           {{QStringLiteral("count"), QStringLiteral("3")}});
        QCOMPARE(log.events().first().formattedMessage(),
                 QStringLiteral("level=error category=sqlite operation=database-read message=\"m\" "
                                "error=\"Persistence failed during database-read.\" count=3"));
    }

    void deferredMessageIsEvaluatedOnce()
    {
        int calls = 0;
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
        QStringList order;
        const PrivacyLogger logger(PrivacyLogger::Sinks{
            std::make_shared<ClosureLogSink>([&](const AppLogEvent&) { order << QStringLiteral("first"); }),
            std::make_shared<ClosureLogSink>([&](const AppLogEvent&) { order << QStringLiteral("second"); })});
        logger.log(AppLogLevel::Info, AppLogCategory::General, QStringLiteral("op"), QStringLiteral("m"));
        QCOMPARE(order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    }

    void closureLoggerGetsLevelAndLine()
    {
        AppLogLevel seenLevel = AppLogLevel::Debug;
        QString seenLine;
        const PrivacyLogger logger([&](AppLogLevel level, const QString& line) {
            seenLevel = level;
            seenLine = line;
        });
        logger.log(AppLogLevel::Notice, AppLogCategory::Startup, QStringLiteral("launch"), QStringLiteral("ok"));
        QCOMPARE(seenLevel, AppLogLevel::Notice);
        QCOMPARE(seenLine, QStringLiteral("level=notice category=startup operation=launch message=\"ok\""));
    }

    void rawValuesRoundTrip()
    {
        for (AppLogLevel level : allAppLogLevels())
            QCOMPARE(appLogLevelFromRawValue(rawValue(level)), level);
        for (AppLogCategory category : allAppLogCategories())
            QCOMPARE(appLogCategoryFromRawValue(rawValue(category)), category);
        QCOMPARE(allAppLogCategories().size(), 16);
        QVERIFY(!appLogLevelFromRawValue(u"Debug"));
        QCOMPARE(rawValue(AppLogCategory::FocusAudit), QStringLiteral("focusAudit"));
    }
};

QTEST_GUILESS_MAIN(TestPrivacyLogger)
#include "TestPrivacyLogger.moc"
