/*
 * Checks the syslog writer from both ends: which types a handle reports as enabled under the
 * process's log mask, and which priority and bytes reach the output. A function passed to
 * makeSyslogWriter collects the messages in a list, so the priorities and text can be compared
 * without a log daemon. The last test passes no function and logs through two writers in turn, the
 * first destroyed before the second is made.
 */
#include "HostKit/SystemLog.h"

#include <QTest>

#include <syslog.h>

using namespace tovarine::hostkit;

class TestSystemLog final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enabledFollowsTheProcessMask()
    {
        const auto writer = makeSyslogWriter(QStringLiteral("com.hollbeck.tovarine"));
        const auto handle = writer->makeHandle(QStringLiteral("com.hollbeck.tovarine"), QStringLiteral("general"));
        // The mask belongs to the whole process, so the former one is kept to be put back. Lower
        // numbers are more severe: LOG_UPTO(LOG_ERR) lets 0 to 3 through, so Fault (LOG_CRIT, 2)
        // passes and Default (LOG_NOTICE, 5) does not.
        const int previous = setlogmask(LOG_UPTO(LOG_ERR));
        QVERIFY(!handle->isEnabled(SystemLogType::Debug));
        QVERIFY(!handle->isEnabled(SystemLogType::Default));
        QVERIFY(handle->isEnabled(SystemLogType::Error));
        QVERIFY(handle->isEnabled(SystemLogType::Fault));
        setlogmask(previous);
    }

    void writesThroughSyslog_data()
    {
        QTest::addColumn<SystemLogType>("type");
        QTest::addColumn<int>("priority");
        QTest::newRow("debug") << SystemLogType::Debug << LOG_DEBUG;
        QTest::newRow("info") << SystemLogType::Info << LOG_INFO;
        QTest::newRow("default") << SystemLogType::Default << LOG_NOTICE;
        QTest::newRow("error") << SystemLogType::Error << LOG_ERR;
        QTest::newRow("fault") << SystemLogType::Fault << LOG_CRIT;
    }

    void writesThroughSyslog()
    {
        QFETCH(SystemLogType, type);
        QFETCH(int, priority);
        struct Line {
            QString ident;
            int priority;
            QByteArray text;
        };
        // Declared before the writer, whose function holds a reference to it.
        QList<Line> lines;
        const auto writer = makeSyslogWriter(QStringLiteral("com.hollbeck.tovarine"),
                                             [&](const QString& ident, int level, const QByteArray& text) {
                                                 lines.append({ident, level, text});
                                             });
        writer->makeHandle(QStringLiteral("com.hollbeck.tovarine"), QStringLiteral("general"))
            ->write(type, QStringLiteral("level=notice operation=syslog-check é"));
        writer->writePlain(QStringLiteral("plain route check"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].ident, QStringLiteral("com.hollbeck.tovarine"));
        QCOMPARE(lines[0].priority, priority);
        // The handle's two names lead the text in brackets, and é arrives as its two UTF-8 bytes.
        QCOMPARE(lines[0].text,
                 QByteArray("[com.hollbeck.tovarine:general] level=notice operation=syslog-check \xC3\xA9"));
        // A plain line carries no type, so it stays at LOG_NOTICE in each row, even the fault one.
        QCOMPARE(lines[1].priority, LOG_NOTICE);
        QCOMPARE(lines[1].text, QByteArray("plain route check"));
    }

    void systemRouteOutlivesItsWriter()
    {
        // No log daemon needs to listen: syslog(3) drops what it cannot deliver.
        auto writer = makeSyslogWriter(QStringLiteral("com.hollbeck.tovarine"));
        writer->makeHandle(QStringLiteral("com.hollbeck.tovarine"), QStringLiteral("general"))
            ->write(SystemLogType::Default, QStringLiteral("level=notice category=general operation=syslog-check"));
        writer.reset();
        // The ident outlives its writer, since openlog(3) keeps the pointer.
        makeSyslogWriter(QStringLiteral("com.hollbeck.tovarine"))->writePlain(QStringLiteral("plain route check"));
    }
};

QTEST_GUILESS_MAIN(TestSystemLog)
#include "TestSystemLog.moc"
