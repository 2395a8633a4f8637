#include "support/PasteFixture.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/Clipboard.h"
#include "HostKit/GlobalKeyMonitor.h"
#include "HostKit/KeyPoster.h"
#include "HostKit/KeyboardHold.h"
#include "HostKit/TextFieldBackspaces.h"
#include "platform/PasteDispatcher.h"
#include "assembly/TextExpansionMonitorWiring.h"
#include "platform/PermissionChecker.h"
#include "platform/SyntheticTextDeleter.h"
#include "platform/SystemTypingHolding.h"
#include "platform/TextExpansionMonitor.h"
#include "platform/ClipboardWriter.h"
#include "services/LocalTextExpansionDispatchService.h"
#include "services/LocalTextExpansionMatcher.h"
#include "services/PreferenceStores.h"
#include "storage/repositories/ExpansionShortcutAssignmentRepository.h"
#include "support/BusyCores.h"
#include "support/DesktopEntryFolders.h"
#include "support/KeyRepeatDelay.h"
#include "support/RecordingExpansionDispatcher.h"
#include "support/WindowHelper.h"
#include "support/X11Helper.h"
#include "support/X11Typist.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace tovarine;
using hostkit::KeyDown;

namespace {

const QString kOwnIdentifier = QStringLiteral("com.hollbeck.tovarine");
constexpr int kTimeoutMs = 15000;

// Stored key codes.
constexpr quint16 kA = 0, kS = 1, kD = 2, kG = 5, kC = 8, kB = 11, kE = 14, kI = 34, kGrave = 50, kSpace = 49,
                  kBackSpace = 51, kReturn = 36, kF1 = 122, kLeft = 123;

/// Another client typing one letter after another without pause, from a thread of the
/// test's own, until it goes.
class NonstopTypist final {
public:
    NonstopTypist()
        : m_thread([this] {
            Display* display = XOpenDisplay(nullptr);
            if (!display)
                return;
            const KeyCode key = XKeysymToKeycode(display, XK_a);
            while (!m_stop) {
                XTestFakeKeyEvent(display, key, True, CurrentTime);
                XTestFakeKeyEvent(display, key, False, CurrentTime);
                XSync(display, False);
            }
            XCloseDisplay(display);
        })
    {
    }
    ~NonstopTypist()
    {
        m_stop = true;
        m_thread.join();
    }
    NonstopTypist(const NonstopTypist&) = delete;
    NonstopTypist& operator=(const NonstopTypist&) = delete;

private:
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

/// A window of this process that counts the keys it is sent.
class OwnWindow final : public QRasterWindow {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

/// The keys that type "xy `" and then `code`, each character by its keysym.
QStringList keysTypingAfterXy(const QString& code)
{
    QStringList keys{"x", "y", "space", "grave"};
    for (char32_t point : code.toUcs4())
        keys.append(QStringLiteral("U%1").arg(quint32(point), 4, 16, QLatin1Char('0')).toUpper());
    return keys;
}

} // namespace

// Keys typed on the display as another client types them: heard through RECORD,
// collected by the monitor only outside this program's windows, and a typed code
// replaced by its clip in another application's text field.
class TestTextExpansionX11 final : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PasteStoreFixture> m_store;
    std::unique_ptr<SQLiteExpansionShortcutAssignmentRepository> m_assignments;
    std::unique_ptr<SettingsTextExpansionPreferenceStore> m_preferences;
    std::unique_ptr<SystemPermissionChecker> m_permissions;
    std::unique_ptr<hostkit::ApplicationWorkspace> m_workspace;
    std::unique_ptr<hostkit::KeyPoster> m_typist;
    LocalTextExpansionMatcher m_matcher;

    std::unique_ptr<TextExpansionMonitor> monitor(TextExpansionDispatching& dispatcher)
    {
        return std::make_unique<TextExpansionMonitor>(
            textExpansionMonitorServices(*m_preferences, *m_assignments, m_matcher, dispatcher), *m_permissions,
            m_store->log.logger(), kOwnIdentifier, TextExpansionMonitor::frontmostIdentifier(*m_workspace),
            TextExpansionMonitor::systemEventMonitorFactory(), TextExpansionMonitor::systemEventMonitorRemover(),
            TextExpansionMonitor::defaultMaximumBufferLength,
            TextExpansionMonitor::defaultGeneratedEventSuppressionInterval, m_workspace.get());
    }

    bool isFrontmost(quintptr window) const
    {
        const hostkit::RunningApplicationPtr frontmost = m_workspace->frontmostApplication();
        return frontmost && frontmost->windowId() == window;
    }

    void type(std::initializer_list<quint16> keys, hostkit::KeyModifiers modifiers = 0)
    {
        for (quint16 key : keys) {
            QVERIFY(m_typist->postKey(key, true, modifiers));
            QVERIFY(m_typist->postKey(key, false, modifiers));
        }
    }

    /// The expansion as the container builds it: a clip "Kind regards" under the code
    /// "sig", deleted with XTest, written to the display's clipboard and pasted with XTest,
    /// the keyboard held meanwhile.
    struct RealExpansion {
        explicit RealExpansion(TestTextExpansionX11& test, const QString& code = QStringLiteral("sig"),
                               PasteReadWaitLimits readWaits = ClipboardWriter::defaultReadWaitLimits)
            : RealExpansion(test, test.m_store->addTextClip(QStringLiteral("Kind regards")), code, readWaits)
        {
        }

        /// `expanded` under the code `code`.
        RealExpansion(TestTextExpansionX11& test, ClipID expanded, const QString& code,
                      PasteReadWaitLimits readWaits = ClipboardWriter::defaultReadWaitLimits)
            : clip(expanded)
            , writer(*clipboard, readWaits)
            , fields(hostkit::createTextFieldBackspaces(*test.m_workspace))
            , readiness(*test.m_permissions, PermissionReadinessSnapshot::unknown(), [] { return Date::now(); })
            , dispatcher(configuration(test), test.m_store->log.logger())
            , dispatch(test.m_store->clips, test.m_store->payloads, &test.m_store->groups, test.m_assignments.get(),
                       deleter, writer, dispatcher, LocalTextExpansionDispatchService::defaultPrePasteDelay,
                       LocalTextExpansionDispatchService::defaultSequencePasteDelay, &typingHold)
        {
            test.m_assignments->upsert(ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), clip, code,
                                                                   std::nullopt, true, Date::now(), Date::now()));
        }

        PasteDispatcher::Configuration configuration(TestTextExpansionX11& test)
        {
            PasteDispatcher::Configuration configuration;
            configuration.applicationBundleIdentifier = kOwnIdentifier;
            configuration.frontmostApplication = PasteDispatcher::frontmostApplicationOf(*test.m_workspace);
            configuration.pasteAutomationReadinessChecker = pasteAutomationReadinessCheck(readiness);
            configuration.activationNotices = test.m_workspace.get();
            configuration.clipboardChangeCount = [this] { return clipboard->changeCount(); };
            configuration.offerClipboardAsPrimarySelection = [this] {
                return clipboard->offerOwnContentAsPrimarySelection();
            };
            configuration.mainBundleIdentifier = kOwnIdentifier;
            return configuration;
        }

        ClipID clip;
        /// Runs on the main thread after each BackSpace the deleter posted or tried to.
        std::function<void()> afterBackSpace;
        std::unique_ptr<hostkit::Clipboard> clipboard = hostkit::makeSystemClipboard();
        ClipboardWriter writer;
        std::unique_ptr<hostkit::TextFieldBackspaces> fields;
        SyntheticTextDeleter deleter{TextExpansionMonitor::defaultMaximumBufferLength,
                                     [this](quint16 keyCode, bool keyDown) {
                                         const bool sent =
                                             SyntheticTextDeleter::defaultKeyEventPoster(keyCode, keyDown);
                                         if (!keyDown && afterBackSpace)
                                             afterBackSpace();
                                         return sent;
                                     },
                                     fields.get()};
        PermissionReadinessService readiness;
        PasteDispatcher dispatcher;
        SystemTypingHolding typingHold;
        LocalTextExpansionDispatchService dispatch;
    };

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void init()
    {
        m_store = std::make_unique<test::PasteStoreFixture>();
        m_assignments = std::make_unique<SQLiteExpansionShortcutAssignmentRepository>(*m_store->database);
        m_preferences = std::make_unique<SettingsTextExpansionPreferenceStore>(
            UserDefaults(m_store->folder.filePath(QStringLiteral("Tovarine.conf"))), preferenceKeys::textExpansion);
        m_preferences->saveTextExpansionPreferences(
            TextExpansionPreferences(true, ExpansionTriggerPlacement::Prefix, QStringLiteral("`"), true, false));
        m_permissions = std::make_unique<SystemPermissionChecker>(
            &SystemPermissionChecker::isAccessibilityTrusted, &SystemPermissionChecker::accessibilityFallbackStatus,
            &SystemPermissionChecker::pasteAutomationStatus, &SystemPermissionChecker::inputMonitoringStatus);
        m_workspace = hostkit::createApplicationWorkspace(kOwnIdentifier);
        m_typist = hostkit::createKeyPoster();
    }

    void cleanup()
    {
        m_typist.reset();
        m_workspace.reset();
        m_permissions.reset();
        m_preferences.reset();
        m_assignments.reset();
        m_store.reset();
    }

    void recordHearsKeysInOrderOnTheMainThread()
    {
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(field.bringToFront(*m_workspace));
        QList<KeyDown> heard;
        QThread* deliveredOn = nullptr;
        auto watch = hostkit::createGlobalKeyMonitor([&](const KeyDown& key) {
            heard.append(key);
            deliveredOn = QThread::currentThread();
        });
        QVERIFY(watch);

        type({kA, kC});
        type({kB}, hostkit::ShiftKey);
        type({kE}, hostkit::CtrlKey);
        type({kBackSpace, kReturn, kLeft, kF1});
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 8, kTimeoutMs);
        const QList<KeyDown> expected{
            {KeyDown::otherKey, 0, QStringLiteral("a")},
            {KeyDown::otherKey, 0, QStringLiteral("c")},
            {KeyDown::otherKey, hostkit::ShiftKey, QStringLiteral("B")},
            {KeyDown::otherKey, hostkit::CtrlKey, QStringLiteral("e")},
            {51, 0, {}},
            {36, 0, {}},
            {123, 0, {}},
            {KeyDown::otherKey, 0, {}},
        };
        QCOMPARE(heard, expected);
        QCOMPARE(deliveredOn, QCoreApplication::instance()->thread());
        // The field got them too: Ctrl+E typed nothing and BackSpace took the B.
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("ac"), kTimeoutMs);

        // Gone, it hears nothing more; its thread has ended with it.
        watch.reset();
        type({kD});
        // Left moved the cursor before the c.
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("adc"), kTimeoutMs);
        QCoreApplication::processEvents();
        QCOMPARE(heard.size(), 8);
    }

    // Its recording connection closes with keys still on their way: none of them is
    // looked up on a connection already gone.
    void turningExpansionOffWhileAnotherClientTypesLeavesNoKeyBehind()
    {
        test::RecordingExpansionDispatcher expansion;
        const auto watcher = monitor(expansion);
        const NonstopTypist typist;
        for (int round = 0; round < 50; ++round) {
            m_preferences->saveTextExpansionPreferences(
                TextExpansionPreferences(true, ExpansionTriggerPlacement::Prefix, QStringLiteral("`"), true, false));
            watcher->reloadConfiguration();
            QTRY_VERIFY_WITH_TIMEOUT(watcher->isMonitoring(), kTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(!watcher->typedBuffer().isEmpty(), kTimeoutMs);
            m_preferences->saveTextExpansionPreferences(
                TextExpansionPreferences(false, ExpansionTriggerPlacement::Prefix, QStringLiteral("`"), true, false));
            watcher->reloadConfiguration();
            QTRY_VERIFY_WITH_TIMEOUT(!watcher->isMonitoring(), kTimeoutMs);
        }
        QVERIFY(expansion.expanded.isEmpty());
    }

    void keysTypedIntoOurWindowsAreNotCollected()
    {
        test::RecordingExpansionDispatcher expansion;
        const auto watcher = monitor(expansion);
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isMonitoring(), kTimeoutMs);
        test::ActivationNotices notices(*m_workspace);
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(field.bringToFront(*m_workspace));
        QVERIFY(notices.waitUntilLast(field.windowId()));

        type({kA});
        type({kB}, hostkit::ShiftKey);
        QTRY_COMPARE_WITH_TIMEOUT(watcher->typedBuffer(), QStringLiteral("aB"), kTimeoutMs);

        OwnWindow ours;
        ours.resize(200, 120);
        ours.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ours));
        ours.requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(isFrontmost(ours.winId()), kTimeoutMs);
        // The change of the active window dropped what was typed before.
        QTRY_COMPARE_WITH_TIMEOUT(watcher->typedBuffer(), QString(), kTimeoutMs);
        type({kC, kD});
        QTRY_COMPARE_WITH_TIMEOUT(ours.keys, 2, kTimeoutMs);
        QTest::qWait(300);
        QCOMPARE(watcher->typedBuffer(), QString());

        QVERIFY(field.bringToFront(*m_workspace));
        QVERIFY(notices.waitUntilLast(field.windowId()));
        type({kE});
        QTRY_COMPARE_WITH_TIMEOUT(watcher->typedBuffer(), QStringLiteral("e"), kTimeoutMs);
        QVERIFY(expansion.expanded.isEmpty());
    }

    void aTypedCodeBecomesItsClip()
    {
        RealExpansion expansion(*this);
        const auto watcher = monitor(expansion.dispatch);
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isMonitoring(), kTimeoutMs);
        test::ActivationNotices notices(*m_workspace);
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(field.bringToFront(*m_workspace));
        QVERIFY(notices.waitUntilLast(field.windowId()));

        type({kA, kSpace, kGrave, kS, kI, kG});
        // Waiting turns the event loop: the field reads the clipboard from this process.
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("a Kind regards"), kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_assignments->assignment(expansion.clip)->lastExpandedAt.has_value(), kTimeoutMs);
        QCOMPARE(m_store->log.events(), QList<AppLogEvent>());
    }

    void aCodeIsDeletedExactlyInEachToolkitsField_data()
    {
        QTest::addColumn<int>("toolkit");
        QTest::addColumn<QString>("code");
        // A code matches with its marks folded away, so it ends in no mark: typed, the
        // code would match before its last key.
        const QList<std::pair<const char*, QString>> codes{
            {"flag", QStringLiteral("sig\U0001F1FA\U0001F1F8")},
            {"skin-toned emoji", QStringLiteral("sig\U0001F44D\U0001F3FD")},
            {"letter and combining accent", QStringLiteral("e\u0301sig")},
            {"hindi", QStringLiteral("\u0928\u092E\u0938\u094D\u0915\u093E\u0930")},
            {"thai", QStringLiteral("\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A")},
            {"devanagari letter with nukta, precomposed", QStringLiteral("sig\u0958")},
            {"hangul syllable", QStringLiteral("sig\uD55C")},
        };
        for (const auto& [toolkit, name] :
             {std::pair{test::FieldToolkit::Gtk, "GTK text view"}, std::pair{test::FieldToolkit::GtkEntry, "GTK entry"},
              std::pair{test::FieldToolkit::Qt, "Qt line edit"}, std::pair{test::FieldToolkit::Terminal, "xterm"}}) {
            for (const auto& [what, code] : codes)
                QTest::addRow("%s, %s", name, what) << int(toolkit) << code;
        }
    }

    // Typed key by key as a user's layout types them, the code goes and nothing before
    // it: a GTK field takes a cluster per Backspace (some scripts a code point), a Qt
    // field a code point, a shell's line editor a character with its marks.
    void aCodeIsDeletedExactlyInEachToolkitsField()
    {
        QFETCH(int, toolkit);
        QFETCH(QString, code);
        RealExpansion expansion(*this, code);
        const auto watcher = monitor(expansion.dispatch);
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isMonitoring(), kTimeoutMs);
        test::ActivationNotices notices(*m_workspace);
        test::WindowHelper field(test::FieldToolkit(toolkit), QStringLiteral("TovarineTypingTarget"),
                                 QStringLiteral("Typing target"), QString());
        QVERIFY(field.bringToFront(*m_workspace));
        QVERIFY(notices.waitUntilLast(field.windowId()));

        const QStringList keys = keysTypingAfterXy(code);
        QVERIFY(test::typeAsAnotherClient(keys));
        QTRY_VERIFY_WITH_TIMEOUT(m_assignments->assignment(expansion.clip)->lastExpandedAt.has_value(), kTimeoutMs);
        // The shell tells its line once entered.
        if (test::FieldToolkit(toolkit) == test::FieldToolkit::Terminal)
            QVERIFY(test::typeAsAnotherClient({"Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("xy Kind regards"), kTimeoutMs);
        QCOMPARE(m_store->log.events(), QList<AppLogEvent>());
    }

    void aCodeBecomesItsClipInEachTerminal_data()
    {
        QTest::addColumn<test::FieldToolkit>("terminal");
        QTest::addColumn<QString>("code");
        for (const auto& [terminal, name] :
             {std::pair{test::FieldToolkit::Terminal, "xterm"},
              std::pair{test::FieldToolkit::VteTerminal, "xfce4-terminal"},
              std::pair{test::FieldToolkit::QtTerminal, "qterminal"}, std::pair{test::FieldToolkit::Konsole, "Konsole"},
              std::pair{test::FieldToolkit::GnomeTerminal, "GNOME Terminal"},
              std::pair{test::FieldToolkit::MateTerminal, "MATE Terminal"}}) {
            QTest::addRow("%s, ascii", name) << terminal << QStringLiteral("sig");
            QTest::addRow("%s, skin-toned emoji", name) << terminal << QStringLiteral("sig\U0001F44D\U0001F3FD");
        }
    }

    // Each terminal as shipped, with bash's line editor: the code goes and the clip comes
    // at the terminal's own paste key.
    void aCodeBecomesItsClipInEachTerminal()
    {
        QFETCH(test::FieldToolkit, terminal);
        QFETCH(QString, code);
        RealExpansion expansion(*this, code);
        const auto watcher = monitor(expansion.dispatch);
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isMonitoring(), kTimeoutMs);
        test::ActivationNotices notices(*m_workspace);
        test::WindowHelper field(terminal, QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"),
                                 QString());
        QVERIFY(field.windowId() != 0);
        QVERIFY(field.bringToFront(*m_workspace));
        QVERIFY(notices.waitUntilLast(field.windowId()));

        const QStringList keys = keysTypingAfterXy(code);
        const quint64 reads = expansion.clipboard->ownContentReads();
        QVERIFY(test::typeAsAnotherClient(keys));
        QTRY_VERIFY_WITH_TIMEOUT(m_assignments->assignment(expansion.clip)->lastExpandedAt.has_value(), kTimeoutMs);
        // Return goes once the terminal has read the clip: the shell tells its line once entered.
        QTRY_VERIFY_WITH_TIMEOUT(expansion.clipboard->ownContentReads() > reads, kTimeoutMs);
        QVERIFY(test::typeAsAnotherClient({"Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("xy Kind regards"), kTimeoutMs);
        QCOMPARE(m_store->log.events(), QList<AppLogEvent>());
    }

    void aCodeATerminalCannotTakeExactlyStays_data()
    {
        QTest::addColumn<test::FieldToolkit>("terminal");
        QTest::addColumn<bool>("servesTerminal");
        QTest::addColumn<bool>("utf8Off");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("notice");
        const QString notUtf8 = QStringLiteral(
            "Text expansion did not run because the terminal you typed in has the line setting iutf8 off, so a "
            "Backspace there erases a byte rather than a letter, and Tovarine cannot delete a code with letters "
            "outside ASCII exactly. If that terminal shows UTF-8, run \u201Cstty iutf8\u201D in it to expand such "
            "codes there. Your typed code was left in place.");
        QTest::newRow("xterm in the C locale")
            << test::FieldToolkit::NonUtf8Terminal << false << false << QStringLiteral("sig\u00E9") << notUtf8;
        QTest::newRow("xterm with iutf8 off")
            << test::FieldToolkit::Terminal << false << true << QStringLiteral("sig\U0001F44D") << notUtf8;
        // A terminal only its desktop entry names.
        QTest::newRow("a terminal whose paste key is not known")
            << test::FieldToolkit::Qt << true << false << QStringLiteral("sig")
            << QStringLiteral("Text expansion did not run because Tovarine does not know the paste key of the "
                              "terminal you typed in, and sends it no key it does not know. The clip is on the "
                              "clipboard: paste it with the terminal\u2019s own paste. Your typed code was left in "
                              "place.");
    }

    // The code stays, nothing is typed, and the user is told why.
    void aCodeATerminalCannotTakeExactlyStays()
    {
        QFETCH(test::FieldToolkit, terminal);
        QFETCH(bool, servesTerminal);
        QFETCH(bool, utf8Off);
        QFETCH(QString, code);
        QFETCH(QString, notice);
        RealExpansion expansion(*this, code);
        const auto watcher = monitor(expansion.dispatch);
        QStringList notices;
        watcher->setFailureNotice([&notices](const QString& message) { notices.append(message); });
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isMonitoring(), kTimeoutMs);
        test::ActivationNotices activations(*m_workspace);
        test::FieldPasting pasting;
        pasting.servesTerminal = servesTerminal;
        std::unique_ptr<test::WindowHelper> field =
            servesTerminal ? std::make_unique<test::WindowHelper>(QString::fromLatin1(test::kUnknownTerminalClass),
                                                                  QStringLiteral("Typing target"), QString(), pasting)
                           : std::make_unique<test::WindowHelper>(terminal, QStringLiteral("TovarineTypingTarget"),
                                                                  QStringLiteral("Typing target"), QString());
        QVERIFY(field->windowId() != 0);
        if (utf8Off)
            QVERIFY(field->setTerminalUtf8(false));
        QVERIFY(field->bringToFront(*m_workspace));
        QVERIFY(activations.waitUntilLast(field->windowId()));

        const QStringList keys = keysTypingAfterXy(code);
        QVERIFY(test::typeAsAnotherClient(keys));
        QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList{notice}, kTimeoutMs);
        if (!servesTerminal)
            QVERIFY(test::typeAsAnotherClient({"Return"}));
        // What arrived of the code is all still there, and nothing after it.
        QTRY_VERIFY_WITH_TIMEOUT(field->text().startsWith(QStringLiteral("xy `sig")), kTimeoutMs);
        QVERIFY(!field->text().contains(QStringLiteral("Kind regards")));
        QVERIFY(!m_assignments->assignment(expansion.clip)->lastExpandedAt.has_value());
    }

    void keysTypedOnLandAfterTheClip_data()
    {
        QTest::addColumn<int>("pasteAfterMs");
        QTest::addColumn<int>("pollEveryMs");
        QTest::newRow("field reading at once") << 0 << 0;
        // The paste key reaches it well before it reads the clip; keys typed on must wait.
        QTest::newRow("field reading late") << 300 << 0;
        // Another client's reads of the clip are not the field's: the keys wait for the field.
        QTest::newRow("field reading late while another client polls the clipboard") << 800 << 500;
    }

    // The user types on while the code expands, from a client of their own, as fast as
    // a keyboard sends: some keys after the code reach the field before the code's last
    // key reaches us, others while the expansion types. The clip comes first all the same.
    void keysTypedOnLandAfterTheClip()
    {
        QFETCH(int, pasteAfterMs);
        QFETCH(int, pollEveryMs);
        std::optional<test::ClipboardPoller> poller;
        if (pollEveryMs > 0) {
            poller.emplace(pollEveryMs);
            QVERIFY(poller->polling());
        }
        RealExpansion expansion(*this);
        const auto watcher = monitor(expansion.dispatch);
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isMonitoring(), kTimeoutMs);
        test::ActivationNotices notices(*m_workspace);
        test::FieldPasting pasting;
        if (pasteAfterMs > 0)
            pasting.afterMs = pasteAfterMs;
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString(),
                                 pasting);
        QVERIFY(field.bringToFront(*m_workspace));
        QVERIFY(notices.waitUntilLast(field.windowId()));

        QVERIFY(test::typeAsAnotherClient({"shift+g", "o", "space", "grave", "s", "i", "g", "space", "t", "h", "e", "n",
                                           "space", "m", "o", "r", "e"}));
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("Go Kind regards then more"), kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_assignments->assignment(expansion.clip)->lastExpandedAt.has_value(), kTimeoutMs);
        QCOMPARE(m_store->log.events(), QList<AppLogEvent>());
    }

    void keysTypedAtASteadyPaceAreAllKept_data()
    {
        QTest::addColumn<test::FieldToolkit>("toolkit");
        QTest::newRow("Qt editor") << test::FieldToolkit::Qt;
        QTest::newRow("GTK editor") << test::FieldToolkit::Gtk;
    }

    // A steady typist goes on through the code while every core is busy: some keys reach
    // the editor before the hold, some wait in it, some come as it ends. Every one lands,
    // in order, round after round, after the clip; or, where the hold's limit let them
    // go before the clip was in, the user is told so.
    void keysTypedAtASteadyPaceAreAllKept()
    {
        QFETCH(test::FieldToolkit, toolkit);
        RealExpansion expansion(*this);
        const auto watcher = monitor(expansion.dispatch);
        QStringList notices;
        watcher->setFailureNotice([&notices](const QString& message) { notices.append(message); });
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isMonitoring(), kTimeoutMs);
        test::ActivationNotices activations(*m_workspace);
        test::WindowHelper field(toolkit, QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"),
                                 QString());
        QVERIFY(field.bringToFront(*m_workspace));
        QVERIFY(activations.waitUntilLast(field.windowId()));
        const test::BusyCores busy;
        // The typist holds each key a few milliseconds, but with every core busy the server
        // may run its repeat timer before it reads the release: a doubled letter no user typed.
        const test::KeyRepeatDelay noRepeat(60000);
        QVERIFY(noRepeat.isSet());

        const QStringList keys{"shift+n", "o", "t", "e", "space", "grave", "s",     "i", "g", "space",
                               "m",       "o", "r", "e", "space", "w",     "o",     "r", "d", "s",
                               "space",   "t", "y", "p", "e",     "d",     "space", "o", "n", "space"};
        const QString clip = QStringLiteral("Kind regards");
        const QString typed = QStringLiteral("Note Kind regards more words typed on ");
        const QString keysAlone = QString(typed).remove(clip);
        const QString toldLimit = QStringLiteral("The keys you typed while text expansion ran may have gone in "
                                                 "before its text rather than after it, because the expansion took "
                                                 "too long.");
        QList<int> told;
        for (int round = 0; round < 20; ++round) {
            // Paces from quick to slow, so the keys meet every stage of the hold.
            const int paceMs = 10 + 5 * (round % 6);
            const qsizetype noticesBefore = notices.size();
            const std::optional<Date> expandedBefore = m_assignments->assignment(expansion.clip)->lastExpandedAt;
            QVERIFY(test::typeAsAnotherClient(keys, paceMs));
            QTRY_VERIFY_WITH_TIMEOUT(field.text().size() >= (round + 1) * typed.size(), kTimeoutMs);
            // Recorded just before its notice, if any, is given.
            QTRY_VERIFY_WITH_TIMEOUT(m_assignments->assignment(expansion.clip)->lastExpandedAt != expandedBefore,
                                     kTimeoutMs);
            const QString landed = field.text().mid(round * typed.size());
            if (landed != typed) {
                // Only the clip's place may differ, and only with the notice.
                QCOMPARE(QString(landed).remove(clip), keysAlone);
                QTRY_COMPARE_WITH_TIMEOUT(notices.mid(noticesBefore), QStringList{toldLimit}, kTimeoutMs);
            }
            // Where the limit came before the clip was seen read, the keys may have gone on either side.
            if (notices.size() == noticesBefore)
                continue;
            QCOMPARE(notices.mid(noticesBefore), QStringList{toldLimit});
            qInfo("round %d: the hold's limit came before the clip was seen read, and that was told: \"%s\"", round,
                  qPrintable(landed));
            told.append(round);
        }
        QCOMPARE(notices.size(), told.size());
        QCOMPARE(m_store->log.events().size(), told.size());
    }

    void aGroupPastesEveryItemBeforeTheKeysTypedMeanwhile_data()
    {
        QTest::addColumn<int>("readAfterMs");
        QTest::addColumn<bool>("keyTyped");
        QTest::addColumn<bool>("busy");
        for (const int readAfterMs : {0, 800, 1500}) {
            for (const bool keyTyped : {false, true}) {
                const QByteArray pace = readAfterMs > 0 ? QByteArray::number(readAfterMs) + " ms after each paste key"
                                                        : QByteArray("at once");
                QTest::addRow("field reading %s, %s", pace.constData(),
                              keyTyped ? "a key typed 0.5 s in" : "nothing typed")
                    << readAfterMs << keyTyped << false;
            }
        }
        QTest::newRow("field reading 1500 ms after each paste key, a key typed 0.5 s in, every core busy")
            << 1500 << true << true;
    }

    // Twelve items take longer than the hold's limit, but each item the field reads
    // renews it: every item goes in, and a key typed meanwhile follows the last one, at
    // any pace the field reads within the clipboard's wait.
    void aGroupPastesEveryItemBeforeTheKeysTypedMeanwhile()
    {
        QFETCH(int, readAfterMs);
        QFETCH(bool, keyTyped);
        QFETCH(bool, busy);
        const QString letters = QStringLiteral("123456789abc");
        QList<ClipPayload> items;
        for (const QChar letter : letters)
            items.append(test::PasteStoreFixture::textPayload(QString(letter)));
        RealExpansion expansion(*this, m_store->addGroup(items), QStringLiteral("sig"));
        const auto watcher = monitor(expansion.dispatch);
        QStringList notices;
        watcher->setFailureNotice([&notices](const QString& message) { notices.append(message); });
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isMonitoring(), kTimeoutMs);
        test::ActivationNotices activations(*m_workspace);
        test::FieldPasting pasting;
        if (readAfterMs > 0)
            pasting.afterMs = readAfterMs;
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString(),
                                 pasting);
        QVERIFY(field.bringToFront(*m_workspace));
        QVERIFY(activations.waitUntilLast(field.windowId()));
        std::optional<test::BusyCores> cores;
        if (busy)
            cores.emplace();

        std::optional<bool> typed;
        QVERIFY(test::typeAsAnotherClient({"grave", "s", "i", "g"}));
        // The expansion's waits turn the event loop: the key goes while it pastes.
        if (keyTyped)
            QTimer::singleShot(500,
                               [&typed] { test::typeAsAnotherClientThen({"k"}, [&typed](bool t) { typed = t; }); });
        QTRY_VERIFY_WITH_TIMEOUT(m_assignments->assignment(expansion.clip)->lastExpandedAt.has_value(), 4 * kTimeoutMs);
        if (keyTyped) {
            QTRY_VERIFY_WITH_TIMEOUT(typed, kTimeoutMs);
            QVERIFY(*typed);
        }
        // Typed once the expansion is done, it tells that everything before it is in.
        QVERIFY(test::typeAsAnotherClient({"z"}));
        QTRY_VERIFY_WITH_TIMEOUT(field.text().endsWith(QLatin1Char('z')), kTimeoutMs);

        QCOMPARE(field.text(), letters + (keyTyped ? QStringLiteral("kz") : QStringLiteral("z")));
        QCOMPARE(notices, QStringList());
    }

    // The main thread is kept away past the hold's limit right after the first BackSpace of
    // a code, while another client types: no BackSpace nor paste key of ours comes after
    // the keys the limit let go, every key typed is in the field, and the user is told
    // what stayed of the code.
    void theHoldsLimitStopsAnExpansionWhereItIs()
    {
        RealExpansion expansion(*this);
        const auto watcher = monitor(expansion.dispatch);
        QStringList notices;
        watcher->setFailureNotice([&notices](const QString& message) { notices.append(message); });
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isMonitoring(), kTimeoutMs);
        test::ActivationNotices activations(*m_workspace);
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(field.bringToFront(*m_workspace));
        QVERIFY(activations.waitUntilLast(field.windowId()));
        // The typist holds each key a few milliseconds: no repeat of the server's may add one.
        const test::KeyRepeatDelay noRepeat(60000);
        QVERIFY(noRepeat.isSet());
        test::X11Typist typist;
        bool stalled = false;
        bool typedOn = false;
        expansion.afterBackSpace = [&] {
            if (std::exchange(stalled, true))
                return;
            // Typed into the hold; no event of this thread is handled until its limit let them in.
            typist.type(20);
            typedOn = typist.finish() && field.awaitTextBlocking(QStringLiteral("xy `si") + typist.typed(), kTimeoutMs);
        };

        QVERIFY(test::typeAsAnotherClient(keysTypingAfterXy(QStringLiteral("sig"))));
        QTRY_COMPARE_WITH_TIMEOUT(
            notices,
            QStringList{QStringLiteral(
                "Text expansion stopped while deleting your typed code, because this computer kept it waiting too "
                "long: the last 1 of its 4 characters were deleted and the first 3 stayed, followed by anything you "
                "typed meanwhile. The clip is on the clipboard for you to paste yourself.")},
            kTimeoutMs);
        QVERIFY(typedOn);
        // Typed once the expansion is done, it tells that nothing of ours is still to come.
        typist.type(1);
        QVERIFY(typist.finish());
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("xy `si") + typist.typed(), kTimeoutMs);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Kind regards"));
        QVERIFY(!m_assignments->assignment(expansion.clip)->lastExpandedAt.has_value());
    }

    // A field reading each paste 2.5 s late, past the clipboard's wait for it: the group
    // stops after its first item, and the key typed 0.5 s in is where the notice says.
    void aGroupStoppedForALateReaderTellsWhereTheKeysWent()
    {
        QList<ClipPayload> items;
        for (const char* item : {"1", "2", "3"})
            items.append(test::PasteStoreFixture::textPayload(QString::fromLatin1(item)));
        RealExpansion expansion(*this, m_store->addGroup(items), QStringLiteral("sig"));
        const auto watcher = monitor(expansion.dispatch);
        QStringList notices;
        watcher->setFailureNotice([&notices](const QString& message) { notices.append(message); });
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isMonitoring(), kTimeoutMs);
        test::ActivationNotices activations(*m_workspace);
        test::FieldPasting pasting;
        pasting.afterMs = 2500;
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString(),
                                 pasting);
        QVERIFY(field.bringToFront(*m_workspace));
        QVERIFY(activations.waitUntilLast(field.windowId()));

        std::optional<bool> typed;
        // The expansion's waits turn the event loop: the key goes while it pastes.
        expansion.afterBackSpace = [&typed, started = false]() mutable {
            if (std::exchange(started, true))
                return;
            QTimer::singleShot(500,
                               [&typed] { test::typeAsAnotherClientThen({"k"}, [&typed](bool t) { typed = t; }); });
        };
        QVERIFY(test::typeAsAnotherClient({"grave", "s", "i", "g"}));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 4 * kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(typed, kTimeoutMs);
        QVERIFY(*typed);
        // Typed once the expansion is done, it tells that everything before it is in.
        QVERIFY(test::typeAsAnotherClient({"z"}));
        QTRY_VERIFY_WITH_TIMEOUT(field.text().endsWith(QLatin1Char('z')), kTimeoutMs);

        const QString stopped = QStringLiteral("Text expansion pasted 1 of the 3 items of its group, then stopped, "
                                               "because the window you typed in did not take them in time. ");
        if (notices.constFirst() == stopped + QStringLiteral("Anything you typed meanwhile follows the last item "
                                                             "pasted.")) {
            QCOMPARE(field.text(), QStringLiteral("1kz"));
            return;
        }
        // Read after the hold's limit, on a machine that slow.
        QCOMPARE(notices.constFirst(), stopped + QStringLiteral("Anything you typed meanwhile may have gone in before "
                                                                "the last item pasted rather than after it."));
        QVERIFY2(field.text() == QStringLiteral("1kz") || field.text() == QStringLiteral("k1z"),
                 qPrintable(field.text()));
    }

    void keysHeldForAWindowThatWentAreDropped_data()
    {
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("notice");
        QTest::newRow("closed") << true
                                << QStringLiteral("The keys you typed while text expansion ran were not typed, "
                                                  "because the window you typed them in closed.");
        QTest::newRow("left the front") << false
                                        << QStringLiteral("The keys you typed while text expansion ran were not "
                                                          "typed, because the window you typed them in was no "
                                                          "longer in front.");
    }

    // The window typed in goes while the expansion holds the keys typed on: they are not
    // typed into whatever window has the keyboard when the hold ends, and the user is told.
    void keysHeldForAWindowThatWentAreDropped()
    {
        QFETCH(bool, closes);
        QFETCH(QString, notice);
        // The field never reads its paste: the hold lasts until its own limit.
        const std::chrono::milliseconds longWait(hostkit::KeyboardHold::holdLimitMs + 1500);
        RealExpansion expansion(*this, QStringLiteral("sig"), {longWait});
        const auto watcher = monitor(expansion.dispatch);
        QStringList notices;
        watcher->setFailureNotice([&notices](const QString& message) { notices.append(message); });
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isMonitoring(), kTimeoutMs);
        test::ActivationNotices activations(*m_workspace);
        test::WindowHelper other(QStringLiteral("TovarineOtherWindow"), QStringLiteral("Other"), QString());
        test::FieldPasting holdsFirst;
        holdsFirst.holdsFirst = true;
        auto target = std::make_unique<test::WindowHelper>(QStringLiteral("TovarineTypingTarget"),
                                                           QStringLiteral("Typing target"), QString(), holdsFirst);
        QVERIFY(target->bringToFront(*m_workspace));
        QVERIFY(activations.waitUntilLast(target->windowId()));

        // Once the paste has reached the field, the hold is on: keys typed then wait in it
        // while the field goes.
        bool typed = false;
        bool gone = false;
        target->whenPasteHeld([&] {
            test::typeAsAnotherClientThen({"l", "s", "space", "minus", "l", "a", "Return"}, [&](bool taken) {
                typed = taken;
                if (closes)
                    target->kill();
                else
                    test::activateForTheUser(other.windowId());
                gone = true;
            });
        });
        QVERIFY(test::typeAsAnotherClient({"grave", "s", "i", "g"}));
        QTRY_VERIFY_WITH_TIMEOUT(gone, kTimeoutMs);
        QVERIFY(typed);
        QTRY_COMPARE_WITH_TIMEOUT(test::activeWindow(), other.windowId(), kTimeoutMs);
        // Recorded once the hold has ended.
        QTRY_VERIFY_WITH_TIMEOUT(m_assignments->assignment(expansion.clip)->lastExpandedAt.has_value(), kTimeoutMs);

        // A key typed now lands in the other window; none of the held ones came before it.
        QVERIFY(test::typeAsAnotherClient({"z"}));
        QTRY_VERIFY_WITH_TIMEOUT(other.text().endsWith(QLatin1Char('z')), kTimeoutMs);
        QCOMPARE(other.text(), QStringLiteral("z"));
        QCOMPARE(notices, QStringList{notice});
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir data;
    if (!data.isValid() || !test::installUnknownTerminalEntry(data.path()))
        return 1;
    QGuiApplication app(argc, argv);
    TestTextExpansionX11 test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestTextExpansionX11.moc"
