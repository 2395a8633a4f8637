/*
 * Checks on a live X11 session that an application picked by its desktop entry and the same
 * application seen as the active window get one and the same identifier. main() installs a desktop
 * entry in a temporary folder before the application object and the test are created. The test
 * then resolves that entry's path, brings a helper window of the matching class to the front and
 * asks the provider for the current application. The entry path is shared through a file-level
 * variable, so prepare() has to succeed first.
 */
#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/DesktopApplications.h"
#include "platform/ActiveApplicationProvider.h"
#include "presentation/AppExclusionApplicationResolver.h"
#include "support/DesktopEntryFolders.h"
#include "support/WindowHelper.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;

namespace {

const QString kWindowClass = QStringLiteral("TovarineExclusionTarget");
QString entryPath;

/// One entry, named unlike its window class, that claims the helper's windows.
bool prepare(const QString& root)
{
    // StartupWMClass is what ties the entry to the window: the file is org.example.Target.desktop,
    // the class TovarineExclusionTarget, so comparing the names alone would find nothing.
    const QByteArray entry =
        "[Desktop Entry]\nType=Application\nName=Target\nExec=true\nStartupWMClass=" + kWindowClass.toUtf8() + "\n";
    entryPath = test::installDesktopEntry(root, QStringLiteral("org.example.Target.desktop"), entry);
    return !entryPath.isEmpty();
}

} // namespace

class TestAppExclusionIdentityX11 final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A failure here makes Qt Test skip the test below, which needs real X11 windows.
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    /// An exclusion picked in the settings must name the application exactly as
    /// the capture's source does, or its copies would still be taken.
    void anExcludedEntryNamesItsWindowsSource()
    {
        const std::unique_ptr<hostkit::DesktopApplications> applications = hostkit::createDesktopApplications();
        DesktopAppExclusionApplicationResolver resolver(*applications);
        const ResolvedExclusionApplication picked = resolver.resolveApplication(entryPath);
        QCOMPARE(picked.bundleIdentifier, QStringLiteral("org.example.Target.desktop"));

        const std::unique_ptr<hostkit::ApplicationWorkspace> workspace =
            hostkit::createApplicationWorkspace(QStringLiteral("com.hollbeck.tovarine"));
        test::WindowHelper window(kWindowClass, QStringLiteral("Exclusion target"));
        QVERIFY(window.windowId() != 0);
        QVERIFY(window.bringToFront(*workspace));

        ActiveApplicationProvider provider(*workspace);
        const std::optional<SourceApplication> source = provider.currentApplication();
        QVERIFY(source);
        QCOMPARE(source->bundleIdentifier, std::optional(picked.bundleIdentifier));
        // The way back must work too: an exclusion holding only the identifier, with no stored
        // name, still resolves to the installed entry.
        QVERIFY(resolver.rowState({*source->bundleIdentifier, std::nullopt, {}}).isResolved);
    }
};

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last: the entry stays on disk for as long as the
    // application and the test exist.
    QTemporaryDir root;
    if (!root.isValid() || !prepare(root.path()))
        return 1;
    QGuiApplication app(argc, argv);
    TestAppExclusionIdentityX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestAppExclusionIdentityX11.moc"
