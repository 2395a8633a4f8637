#include "HostKit/ApplicationWorkspace.h"
#include "support/WindowHelper.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace tovarine;
using hostkit::RunningApplicationPtr;
using test::WindowHelper;

namespace {

const QString kOwnIdentifier = QStringLiteral("com.hollbeck.tovarine");

bool writeEntry(const QString& folder, const QString& fileName, const QByteArray& body)
{
    QSaveFile file(folder + QLatin1Char('/') + fileName);
    return file.open(QIODevice::WriteOnly) && file.write("[Desktop Entry]\nType=Application\nExec=true\n" + body) > 0 &&
           file.commit();
}

} // namespace

class TestX11ApplicationWorkspace final : public QObject {
    Q_OBJECT

    std::unique_ptr<hostkit::ApplicationWorkspace> m_workspace;

    /// Brings the helper's window forward through its handle and waits until it is frontmost.
    RunningApplicationPtr activeHandle(const WindowHelper& helper)
    {
        RunningApplicationPtr frontmost;
        const bool active = QTest::qWaitFor(
            [&] {
                frontmost = m_workspace->frontmostApplication();
                return frontmost && frontmost->windowId() == helper.windowId();
            },
            10000);
        return active ? frontmost : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_workspace = hostkit::createApplicationWorkspace(kOwnIdentifier);
    }

    void namesTheActiveApplication_data()
    {
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("name");
        QTest::newRow("no desktop entry") << "TovarineNoEntry"
                                          << "TovarineNoEntry"
                                          << "TovarineNoEntry";
        QTest::newRow("entry with StartupWMClass") << "TovarineStartupClass"
                                                   << "org.example.SampleEditor.desktop"
                                                   << "Sample Editor";
        QTest::newRow("entry named after the class") << "Tovarinenamed"
                                                     << "tovarinenamed.desktop"
                                                     << "Named Sample";
    }

    void namesTheActiveApplication()
    {
        QFETCH(QString, windowClass);
        QFETCH(QString, identifier);
        QFETCH(QString, name);

        WindowHelper helper(windowClass, QStringLiteral("Helper window ") + windowClass);
        QVERIFY(helper.windowId() != 0);
        const RunningApplicationPtr application = activeHandle(helper);
        QVERIFY(application);
        QCOMPARE(application->windowClass(), windowClass);
        QCOMPARE(application->windowName(), QStringLiteral("Helper window ") + windowClass);
        QCOMPARE(application->processIdentifier(), helper.processId());
        QCOMPARE(application->identifier(), identifier);
        QCOMPARE(application->localizedName(), name);
        QVERIFY(application->isActive());
        QVERIFY(!application->isTerminated());

        const QList<RunningApplicationPtr> running = m_workspace->runningApplications(identifier);
        QCOMPARE(running.size(), 1);
        QCOMPARE(running.first()->windowId(), helper.windowId());
    }

    void ownWindowsGiveOwnIdentifier()
    {
        QRasterWindow window;
        window.resize(200, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(m_workspace->frontmostApplication() &&
                                     m_workspace->frontmostApplication()->windowId() == window.winId(),
                                 10000);
        const RunningApplicationPtr own = m_workspace->frontmostApplication();
        QCOMPARE(own->identifier(), kOwnIdentifier);
        QCOMPARE(own->processIdentifier(), QCoreApplication::applicationPid());
    }

    void activationSendsOneNoticeEach()
    {
        WindowHelper first(QStringLiteral("TovarineFirst"), QStringLiteral("First"));
        WindowHelper second(QStringLiteral("TovarineSecond"), QStringLiteral("Second"));
        const RunningApplicationPtr secondHandle = activeHandle(second);
        QVERIFY(secondHandle);
        const QList<RunningApplicationPtr> firstHandles =
            m_workspace->runningApplications(QStringLiteral("TovarineFirst"));
        QCOMPARE(firstHandles.size(), 1);
        const RunningApplicationPtr firstHandle = firstHandles.first();
        QTest::qWait(200); // let the notices of the windows' own appearance pass
        QVERIFY(secondHandle->isActive());
        QVERIFY(!firstHandle->isActive());

        QList<quintptr> notices;
        bool allOnMainThread = true;
        const quint64 observer = m_workspace->addActivationObserver([&](const RunningApplicationPtr& application) {
            notices.append(application->windowId());
            allOnMainThread = allOnMainThread && QThread::currentThread() == qApp->thread();
        });

        // Notices follow the active-window property, so each activation is awaited
        // before the next: changes within one turn of the loop read as the last one.
        QVERIFY(firstHandle->activate());
        QTRY_COMPARE_WITH_TIMEOUT(notices, QList<quintptr>{first.windowId()}, 10000);
        QVERIFY(firstHandle->isActive());
        QVERIFY(!secondHandle->isActive());
        QVERIFY(secondHandle->activate());
        QTRY_COMPARE_WITH_TIMEOUT(notices, (QList<quintptr>{first.windowId(), second.windowId()}), 10000);
        QVERIFY(secondHandle->isActive());
        QTest::qWait(300);
        m_workspace->removeActivationObserver(observer);
        QCOMPARE(notices.size(), 2);
        QVERIFY(allOnMainThread);
    }

    // The server gives a closed window's id to the next client's window, while the
    // active-window property may still name the closed one.
    void windowReusingAClosedWindowsIdIsAnnounced()
    {
        quintptr closedId = 0;
        {
            WindowHelper closed(QStringLiteral("TovarineClosed"), QStringLiteral("Closed"));
            QVERIFY(activeHandle(closed));
            closedId = closed.windowId();
        }
        QList<quintptr> notices;
        const quint64 observer = m_workspace->addActivationObserver(
            [&](const RunningApplicationPtr& application) { notices.append(application->windowId()); });
        WindowHelper next(QStringLiteral("TovarineNext"), QStringLiteral("Next"));
        QVERIFY(activeHandle(next));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        QCOMPARE(notices.first(), next.windowId());
        m_workspace->removeActivationObserver(observer);
        if (next.windowId() != closedId)
            QWARN("the server gave the new window a fresh id; the reuse was not exercised");
    }

    void killedApplicationIsTerminated()
    {
        WindowHelper helper(QStringLiteral("TovarineDoomed"), QStringLiteral("Doomed"));
        const RunningApplicationPtr application = activeHandle(helper);
        QVERIFY(application);
        QVERIFY(!application->isTerminated());
        helper.kill();
        QTRY_VERIFY_WITH_TIMEOUT(application->isTerminated(), 10000);
        QVERIFY(!application->isActive());
        QVERIFY(!application->activate());
    }
};

int main(int argc, char** argv)
{
    // GIO reads the data folders once, at its first lookup: the entries must be in
    // place before the application starts.
    QTemporaryDir data;
    const QString applications = data.path() + QStringLiteral("/applications");
    if (!data.isValid() || !QDir().mkpath(applications) ||
        !writeEntry(applications, QStringLiteral("org.example.SampleEditor.desktop"),
                    "Name=Sample Editor\nStartupWMClass=TovarineStartupClass\n") ||
        !writeEntry(applications, QStringLiteral("tovarinenamed.desktop"), "Name=Named Sample\n"))
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));

    QGuiApplication app(argc, argv);
    TestX11ApplicationWorkspace test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestX11ApplicationWorkspace.moc"
