/*
 * Tests the X11 application workspace against a running X server and window manager. Windows come
 * from helper processes, from a raw xcb connection or from the test itself, and are looked up as
 * the frontmost, running, clipboard-owning or copying application. main() puts desktop entries
 * into a temporary data folder before the application starts, and all cases share the one
 * workspace made in initTestCase(). Activation and window lists change asynchronously, so cases
 * wait for a state, often through activeHandle(), before they compare.
 */
#include "HostKit/ApplicationWorkspace.h"
#include "support/WindowHelper.h"
#include "support/X11Helper.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace tovarine;
using hostkit::RunningApplicationPtr;
using test::HelperApplication;
using test::WindowHelper;

Q_DECLARE_METATYPE(tovarine::test::HelperApplication::OwnerNames)

namespace {

/// Properties of a window that name its application.
using Claims = QList<QPair<QString, QString>>;

// Given to the workspace at its creation, which must then report it for windows of the test's own
// process.
const QString kOwnIdentifier = QStringLiteral("com.hollbeck.tovarine");

// Puts a common header before `body`, which supplies the keys that differ between entries.
// QSaveFile moves the finished file into place at commit(), so a failure at any step gives false
// and leaves no half-written entry.
bool writeEntry(const QString& folder, const QString& fileName, const QByteArray& body)
{
    QSaveFile file(folder + QLatin1Char('/') + fileName);
    return file.open(QIODevice::WriteOnly) && file.write("[Desktop Entry]\nType=Application\nExec=true\n" + body) > 0 &&
           file.commit();
}

/// A top-level window that owns the clipboard, made on a connection of the test's
/// own: unlike another program's, its id can be given to a new window once it is
/// destroyed, as the server does with a closed window's id. It names no process,
/// so the class rules name it.
class ReusableWindow final {
public:
    // Only reserves the id; no window exists until show(). The same id then serves every later
    // show().
    ReusableWindow()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        // The first screen the server lists, whichever screen the display name prefers.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_id = xcb_generate_id(m_connection);
    }
    ~ReusableWindow()
    {
        // destroy() waits for the server, so the window is gone when the destructor ends; a
        // disconnect alone would not wait for that.
        destroy();
        xcb_disconnect(m_connection);
    }
    // A copy would destroy the same window and close the same connection a second time.
    ReusableWindow(const ReusableWindow&) = delete;
    ReusableWindow& operator=(const ReusableWindow&) = delete;

    quintptr id() const { return m_id; }

    /// Shows a window of `windowClass` under the id and takes the clipboard with it.
    [[nodiscard]] bool show(const QByteArray& windowClass)
    {
        // The server hands a closed connection's ids to the next one, so the id may
        // be an earlier case's window that the window manager still lists: its late
        // removal would unlist this one for a moment.
        if (!QTest::qWaitFor([this] { return !test::clientStackingOrder().contains(m_id); }, 15000))
            return false;
        // xcb reads one 32-bit value for each bit set in the mask. Only the background pixel is
        // set, so a single variable serves as the list.
        const quint32 white = 0xffffff;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_id, m_root, 0, 0, 200, 120, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &white);
        // Set before the window is mapped, so that it already has its class when the window
        // manager first sees it.
        setClass(windowClass);
        xcb_map_window(m_connection, m_id);
        // The server drops a selection when its owner window is destroyed, so each show() has to
        // take the clipboard anew.
        xcb_set_selection_owner(m_connection, m_id, atom("CLIPBOARD"), XCB_CURRENT_TIME);
        m_shown = true;
        sync();
        return true;
    }

    /// "instance\0class\0", both the same.
    void setClass(const QByteArray& windowClass)
    {
        // The value has zero bytes inside, so its length is passed from size() and not found by a
        // terminator: for class "Ab" it is 6.
        const QByteArray value = windowClass + '\0' + windowClass + '\0';
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            quint32(value.size()), value.constData());
        // The server handles one connection's requests in order, so the reply awaited here proves
        // that the change before it is done. A lookup over another connection then sees the new
        // class.
        sync();
    }

    // Sets or replaces a property as UTF8_STRING, without a closing zero byte, and returns once
    // the server has it.
    void setText(const QByteArray& property, const QByteArray& value)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_id, atom(property), atom("UTF8_STRING"), 8,
                            quint32(value.size()), value.constData());
        sync();
    }

    void destroy()
    {
        // The flag makes a second call do nothing, so a test may destroy the window itself and the
        // destructor still run. show() sets it again for the next window.
        if (!std::exchange(m_shown, false))
            return;
        xcb_destroy_window(m_connection, m_id);
        sync();
    }

private:
    xcb_atom_t atom(const QByteArray& name)
    {
        // The 0 asks the server to create the atom if nobody has used the name yet. A failed
        // request gives a null reply and so XCB_ATOM_NONE; free() accepts that null too.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(name.size()), name.constData()), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    /// Returns once the server has done every request sent before.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_window_t m_id = 0;
    bool m_shown = false;
};

// What happens to the window between two lookups. The first two keep the window and change what it
// says; the last replaces it by another window under the same id.
enum class WindowChange { Class, ApplicationId, IdGivenToNewWindow };

} // namespace

// The macro specializes a Qt template, so it has to stand at global scope, after the unnamed
// namespace is closed.
Q_DECLARE_METATYPE(WindowChange)

class TestX11ApplicationWorkspace final : public QObject {
    Q_OBJECT

    std::unique_ptr<hostkit::ApplicationWorkspace> m_workspace;

    /// Waits until the helper's window is frontmost; its handle then.
    RunningApplicationPtr activeHandle(const WindowHelper& helper) { return activeHandle(helper.windowId()); }

    // Asks again, with events processed in between, for up to 10 s. On a timeout `frontmost` may
    // hold another window's handle, so null is returned instead and callers must check for it.
    RunningApplicationPtr activeHandle(quintptr windowId)
    {
        RunningApplicationPtr frontmost;
        const bool active = QTest::qWaitFor(
            [&] {
                frontmost = m_workspace->frontmostApplication();
                return frontmost && frontmost->windowId() == windowId;
            },
            10000);
        return active ? frontmost : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // On another platform plugin the test's own windows would not be X11 windows. A failure
        // here keeps Qt Test from running any of the cases.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_workspace = hostkit::createApplicationWorkspace(kOwnIdentifier);
    }

    void namesTheActiveApplication_data()
    {
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("terminalEntry");
        // With no entry to match, the window class serves as both identifier and name.
        QTest::newRow("no desktop entry") << "TovarineNoEntry"
                                          << "TovarineNoEntry"
                                          << "TovarineNoEntry" << false;
        // The file name has nothing in common with the class; only the StartupWMClass key written
        // by main() joins the two.
        QTest::newRow("entry with StartupWMClass") << "TovarineStartupClass"
                                                   << "org.example.SampleEditor.desktop"
                                                   << "Sample Editor" << false;
        // The class and the file name differ in the case of the first letter, so this row also
        // needs a match that ignores case.
        QTest::newRow("entry named after the class") << "Tovarinenamed"
                                                     << "tovarinenamed.desktop"
                                                     << "Named Sample" << false;
        // The entry lists TerminalEmulator among its categories; this is the only row that expects
        // the flag.
        QTest::newRow("a terminal emulator's entry") << "Tovarineterminal"
                                                     << "tovarineterminal.desktop"
                                                     << "Sample Terminal" << true;
    }

    void namesTheActiveApplication()
    {
        QFETCH(QString, windowClass);
        QFETCH(QString, identifier);
        QFETCH(QString, name);
        QFETCH(bool, terminalEntry);

        WindowHelper helper(windowClass, QStringLiteral("Helper window ") + windowClass);
        QVERIFY(helper.windowId() != 0);
        const RunningApplicationPtr application = activeHandle(helper);
        QVERIFY(application);
        QCOMPARE(application->windowClass(), windowClass);
        QCOMPARE(application->windowName(), QStringLiteral("Helper window ") + windowClass);
        QCOMPARE(application->processIdentifier(), helper.processId());
        QCOMPARE(application->identifier(), identifier);
        QCOMPARE(application->localizedName(), name);
        QCOMPARE(application->hasTerminalEntry(), terminalEntry);
        QVERIFY(application->isActive());
        QVERIFY(!application->isTerminated());

        // The way back: the identifier just reported must lead to this one window and no other.
        const QList<RunningApplicationPtr> running = m_workspace->runningApplications(identifier);
        QCOMPARE(running.size(), 1);
        QCOMPARE(running.first()->windowId(), helper.windowId());
    }

    void windowsClaimTheirApplicationFirst_data()
    {
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<Claims>("claims");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("name");
        const QString gtk = QStringLiteral("_GTK_APPLICATION_ID");
        const QString kde = QStringLiteral("_KDE_NET_WM_DESKTOP_FILE");
        const QString editor = QStringLiteral("org.example.Editor");
        // The claim has no ".desktop" suffix, but the reported identifier does:
        // "org.example.Editor" becomes "org.example.Editor.desktop".
        QTest::newRow("application id") << "TovarineGtkEditor" << Claims{{gtk, editor}} << "org.example.Editor.desktop"
                                        << "Example Editor";
        QTest::newRow("desktop file") << "TovarineKdeEditor" << Claims{{kde, editor}} << "org.example.Editor.desktop"
                                      << "Example Editor";
        // The first claim has no entry. The lookup must go on to the second claim and not fall
        // straight back to the class.
        QTest::newRow("uninstalled application id, installed desktop file")
            << "TovarineBothClaims" << Claims{{gtk, QStringLiteral("org.example.Missing")}, {kde, editor}}
            << "org.example.Editor.desktop"
            << "Example Editor";
        QTest::newRow("no claim, StartupWMClass")
            << "TovarineStartupClass" << Claims{} << "org.example.SampleEditor.desktop"
            << "Sample Editor";
        QTest::newRow("no claim, no entry") << "TovarineNoEntry" << Claims{} << "TovarineNoEntry"
                                            << "TovarineNoEntry";
        QTest::newRow("claim of no installed entry")
            << "TovarineNoEntry" << Claims{{gtk, QStringLiteral("org.example.Missing")}} << "TovarineNoEntry"
            << "TovarineNoEntry";
        // With ".desktop" added, this path would lead from the applications folder back to the
        // entry that main() wrote. The row therefore checks that the form of the claim is refused,
        // not merely that a file is missing.
        QTest::newRow("claim naming a path")
            << "TovarineNoEntry" << Claims{{kde, QStringLiteral("../applications/org.example.Editor")}}
            << "TovarineNoEntry"
            << "TovarineNoEntry";
    }

    void windowsClaimTheirApplicationFirst()
    {
        QFETCH(QString, windowClass);
        QFETCH(Claims, claims);
        QFETCH(QString, identifier);
        QFETCH(QString, name);

        HelperApplication::Options options;
        options.windowClass = windowClass;
        options.properties = claims;
        HelperApplication helper(options);
        QVERIFY(helper.started());
        const RunningApplicationPtr frontmost = activeHandle(helper.windowId());
        QVERIFY(frontmost);
        QCOMPARE(frontmost->identifier(), identifier);
        QCOMPARE(frontmost->localizedName(), name);
        // The window manager lists a client a moment after it may have made it active.
        QList<RunningApplicationPtr> running;
        // The assignment inside the macro keeps the answer that passed, so the next line checks
        // that same list and does not look it up again.
        QTRY_COMPARE_WITH_TIMEOUT((running = m_workspace->runningApplications(identifier)).size(), 1, 10000);
        QCOMPARE(running.first()->windowId(), helper.windowId());

        // The same claims must decide when the window is reached from the clipboard and not from
        // the active window.
        QVERIFY(helper.copy({{QStringLiteral("UTF8_STRING"), "copied"}}));
        const RunningApplicationPtr owner = m_workspace->clipboardOwnerApplication();
        QVERIFY(owner);
        QCOMPARE(owner->windowId(), helper.windowId());
        QCOMPARE(owner->identifier(), identifier);
    }

    // The rows differ only in what the clipboard-owning window tells of its application. The
    // expected answer is the same for each.
    void theClipboardOwnerIsTracedToItsWindow_data()
    {
        QTest::addColumn<HelperApplication::OwnerNames>("ownerNames");
        QTest::newRow("client leader") << HelperApplication::OwnerNames::Leader;
        QTest::newRow("process") << HelperApplication::OwnerNames::Process;
        // As Qt's own selection owner windows: only the X client tells.
        QTest::newRow("nothing") << HelperApplication::OwnerNames::Nothing;
    }

    void theClipboardOwnerIsTracedToItsWindow()
    {
        QFETCH(HelperApplication::OwnerNames, ownerNames);
        HelperApplication::Options options;
        options.windowClass = QStringLiteral("TovarineCopier");
        options.ownerNames = ownerNames;
        HelperApplication copier(options);
        QVERIFY(copier.started());
        QVERIFY(activeHandle(copier.windowId()));
        // Brought to the front after the copier, so a lookup that merely answered with the
        // frontmost application would fail below.
        WindowHelper other(QStringLiteral("TovarineOther"), QStringLiteral("Other"));
        QVERIFY(activeHandle(other.windowId()));

        QVERIFY(copier.copy({{QStringLiteral("UTF8_STRING"), "copied"}}));
        const RunningApplicationPtr owner = m_workspace->clipboardOwnerApplication();
        QVERIFY(owner);
        QCOMPARE(owner->windowId(), copier.windowId());
        QCOMPARE(owner->identifier(), QStringLiteral("TovarineCopier"));
        // Expected in the "nothing" row too, where the owner window itself names no process.
        QCOMPARE(owner->processIdentifier(), copier.processId());
        // The copy is the copier's, though another window is in front.
        const RunningApplicationPtr copying = m_workspace->copyingApplication();
        QVERIFY(copying);
        QCOMPARE(copying->windowId(), copier.windowId());
    }

    // What a window said is remembered between lookups: each must still see the
    // window as it is when the lookup is made.
    void theOwnerIsNamedAsItsWindowIsNow_data()
    {
        QTest::addColumn<WindowChange>("change");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("class changed") << WindowChange::Class << "TovarineSecondLife";
        // The class stays TovarineFirstLife in this row; the new claim has to outrank it.
        QTest::newRow("application id claimed") << WindowChange::ApplicationId << "org.example.Editor.desktop";
        QTest::newRow("id given to a new window") << WindowChange::IdGivenToNewWindow << "TovarineSecondLife";
    }

    void theOwnerIsNamedAsItsWindowIsNow()
    {
        QFETCH(WindowChange, change);
        QFETCH(QString, identifier);
        ReusableWindow window;
        QVERIFY(window.show("TovarineFirstLife"));
        RunningApplicationPtr owner;
        const auto ownerIsTheWindow = [&] {
            owner = m_workspace->clipboardOwnerApplication();
            return owner && owner->windowId() == window.id();
        };
        // Until the window manager lists it, the window is nobody's.
        QVERIFY(QTest::qWaitFor(ownerIsTheWindow, 10000));
        // These first lookups give the workspace something to remember. Without them the change
        // below could not show an outdated answer.
        QCOMPARE(owner->identifier(), QStringLiteral("TovarineFirstLife"));
        QCOMPARE(m_workspace->runningApplications(QStringLiteral("TovarineFirstLife")).size(), 1);

        switch (change) {
        case WindowChange::Class:
            window.setClass("TovarineSecondLife");
            break;
        case WindowChange::ApplicationId:
            window.setText("_GTK_APPLICATION_ID", "org.example.Editor");
            break;
        case WindowChange::IdGivenToNewWindow:
            window.destroy();
            QVERIFY(window.show("TovarineSecondLife"));
            // The predicate compares ids, and the old and the new window share one. show() has
            // waited until the old window left the window manager's list, so a match now is the
            // new one.
            QVERIFY(QTest::qWaitFor(ownerIsTheWindow, 10000));
            break;
        }
        // The change is done at the server: the very next lookup sees it.
        owner = m_workspace->clipboardOwnerApplication();
        QVERIFY(owner);
        QCOMPARE(owner->windowId(), window.id());
        QCOMPARE(owner->identifier(), identifier);
        // The first identifier must find nothing and the new one exactly one window, so neither a
        // leftover nor a double entry passes.
        QVERIFY(m_workspace->runningApplications(QStringLiteral("TovarineFirstLife")).isEmpty());
        QCOMPARE(m_workspace->runningApplications(identifier).size(), 1);
    }

    // Shows where the two clipboard lookups part: with no window to be found for the owner,
    // clipboardOwnerApplication() gives null, while copyingApplication() falls back to the window
    // in front.
    void anOwnerWithoutWindowsIsNoApplication()
    {
        WindowHelper other(QStringLiteral("TovarineOther"), QStringLiteral("Other"));
        QVERIFY(activeHandle(other.windowId()));
        HelperApplication::Options options;
        options.window = false;
        options.ownerNames = HelperApplication::OwnerNames::Nothing;
        HelperApplication bare(options);
        QVERIFY(bare.started());
        QVERIFY(bare.copy({{QStringLiteral("UTF8_STRING"), "from a command line tool"}}));
        QCOMPARE(m_workspace->clipboardOwnerApplication(), nullptr);
        // Whose copy it is, only the window in front can tell.
        const RunningApplicationPtr copying = m_workspace->copyingApplication();
        QVERIFY(copying);
        QCOMPARE(copying->windowId(), other.windowId());

        // Its process named, it still has no window to be known by.
        options.ownerNames = HelperApplication::OwnerNames::Process;
        // `bare` is still running, so this second helper takes the clipboard over from it.
        HelperApplication named(options);
        QVERIFY(named.started());
        QVERIFY(named.copy({{QStringLiteral("UTF8_STRING"), "from another tool"}}));
        QCOMPARE(m_workspace->clipboardOwnerApplication(), nullptr);
    }

    void ownWindowsGiveOwnIdentifier()
    {
        QRasterWindow window;
        window.resize(200, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Only a request: the window manager decides on it and may take a moment, hence the wait
        // for this very window.
        window.requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(test::isFrontmost(*m_workspace, window.winId()), 10000);
        const RunningApplicationPtr own = m_workspace->frontmostApplication();
        QCOMPARE(own->identifier(), kOwnIdentifier);
        QCOMPARE(own->processIdentifier(), QCoreApplication::applicationPid());
    }

    void activationSendsOneNoticeEach()
    {
        // The notices of the windows' own appearance, which must not be counted below.
        test::ActivationNotices appearance(*m_workspace);
        // Started in this order, and with the second awaited in front, so that activating the
        // first is a real change.
        WindowHelper first(QStringLiteral("TovarineFirst"), QStringLiteral("First"));
        WindowHelper second(QStringLiteral("TovarineSecond"), QStringLiteral("Second"));
        const RunningApplicationPtr secondHandle = activeHandle(second);
        QVERIFY(secondHandle);
        // The first window is no longer in front, so its handle has to come from the list of
        // running applications.
        const QList<RunningApplicationPtr> firstHandles =
            m_workspace->runningApplications(QStringLiteral("TovarineFirst"));
        QCOMPARE(firstHandles.size(), 1);
        const RunningApplicationPtr firstHandle = firstHandles.first();
        // The second window's own notice must have come before the counting observer is added; if
        // it came late, it would be counted as an extra one.
        QVERIFY(appearance.waitUntilLast(second.windowId()));
        QVERIFY(secondHandle->isActive());
        QVERIFY(!firstHandle->isActive());

        QList<quintptr> notices;
        // Starts true, and a single notice on another thread turns it false for good.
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
        // The comparison above passes as soon as the list fits. This wait lets a late duplicate
        // arrive, which the size check then catches.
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
            // Closed again at the end of the inner scope, before the observer is added, so its own
            // activation is not counted.
            WindowHelper closed(QStringLiteral("TovarineClosed"), QStringLiteral("Closed"));
            QVERIFY(activeHandle(closed));
            closedId = closed.windowId();
        }
        QList<quintptr> notices;
        const quint64 observer = m_workspace->addActivationObserver(
            [&](const RunningApplicationPtr& application) { notices.append(application->windowId()); });
        WindowHelper next(QStringLiteral("TovarineNext"), QStringLiteral("Next"));
        QVERIFY(activeHandle(next));
        // One notice is due even if the id equals the one active before. A check for changes that
        // compared ids alone would see none and stay silent.
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        QCOMPARE(notices.first(), next.windowId());
        m_workspace->removeActivationObserver(observer);
        // Whether an id comes back is up to the server, so a fresh one gives a warning and not a
        // failure.
        if (next.windowId() != closedId)
            QWARN("the server gave the new window a fresh id; the reuse was not exercised");
    }

    void aWindowsProcessIsTheOneTheServerNames_data()
    {
        QTest::addColumn<bool>("claimsTheTestsProcess");
        QTest::newRow("a pid this host does not have") << false;
        // This pid belongs to a running process, only the wrong one, so checking that the claimed
        // process exists would not be enough to reject it.
        QTest::newRow("another process's pid") << true;
    }

    // A window of a sandbox names a process of its own namespace; the server names the
    // process of the client that made it, as this machine numbers it.
    void aWindowsProcessIsTheOneTheServerNames()
    {
        QFETCH(bool, claimsTheTestsProcess);
        WindowHelper helper(QStringLiteral("TovarineSandboxed"), QStringLiteral("Sandboxed"));
        QVERIFY(helper.windowId() != 0);
        // Overwrites what the window says of its process, while the helper itself keeps its real
        // pid.
        QVERIFY(test::claimProcess(helper.windowId(), claimsTheTestsProcess
                                                          ? quint32(QCoreApplication::applicationPid())
                                                          : quint32(0x7ffffffe)));
        const RunningApplicationPtr application = activeHandle(helper);
        QVERIFY(application);
        QCOMPARE(application->processIdentifier(), helper.processId());
        // Must be judged by the real process too. In the first row, a check of the claimed pid
        // would find no process and call a running helper terminated.
        QVERIFY(!application->isTerminated());
    }

    void killedApplicationIsTerminated()
    {
        WindowHelper helper(QStringLiteral("TovarineDoomed"), QStringLiteral("Doomed"));
        const RunningApplicationPtr application = activeHandle(helper);
        QVERIFY(application);
        QVERIFY(!application->isTerminated());
        // The handle was taken while the helper ran and is kept past its end. It must then report
        // the end, no longer be active and refuse to activate.
        helper.kill();
        QTRY_VERIFY_WITH_TIMEOUT(application->isTerminated(), 10000);
        QVERIFY(!application->isActive());
        QVERIFY(!application->activate());
    }
};

// Written out instead of using a Qt Test macro, because the folder and the environment have to be
// ready before QGuiApplication is constructed.
int main(int argc, char** argv)
{
    // GIO reads the data folders once, at its first lookup: the entries must be in
    // place before the application starts.
    QTemporaryDir data;
    // Desktop entries are looked for in the "applications" folder below a data folder, so they go
    // there and not into the temporary folder itself.
    const QString applications = data.path() + QStringLiteral("/applications");
    // Evaluated left to right: the folder is made before the first entry is written, and the first
    // failure ends the program with 1 before any case runs.
    if (!data.isValid() || !QDir().mkpath(applications) ||
        !writeEntry(applications, QStringLiteral("org.example.SampleEditor.desktop"),
                    "Name=Sample Editor\nStartupWMClass=TovarineStartupClass\n") ||
        !writeEntry(applications, QStringLiteral("tovarinenamed.desktop"), "Name=Named Sample\n") ||
        !writeEntry(applications, QStringLiteral("org.example.Editor.desktop"), "Name=Example Editor\n") ||
        !writeEntry(applications, QStringLiteral("tovarineterminal.desktop"),
                    "Name=Sample Terminal\nCategories=System;TerminalEmulator;\n"))
        return 1;
    // Makes the temporary folder the user's data folder for this process. `data` lives until
    // main() returns, so the entries stay in place for the whole run and are removed after it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));

    QGuiApplication app(argc, argv);
    TestX11ApplicationWorkspace test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestX11ApplicationWorkspace.moc"
