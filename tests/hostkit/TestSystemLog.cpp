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
        const int previous = setlogmask(LOG_UPTO(LOG_ERR));
        QVERIFY(!handle->isEnabled(SystemLogType::Debug));
        QVERIFY(!handle->isEnabled(SystemLogType::Default));
        QVERIFY(handle->isEnabled(SystemLogType::Error));
        QVERIFY(handle->isEnabled(SystemLogType::Fault));
        setlogmask(previous);
    }

    void writesThroughSyslog()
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
