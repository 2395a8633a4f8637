/*
 * Posts key presses to a running application and checks which window their effect shows up in.
 * Each table row launches the application over a helper window with a text field, stores two
 * clips, hides the studio with Escape and then plays the same keys for several rounds. A round has
 * to begin and end with the studio hidden and the helper active, as the next one builds on that.
 * The show and hide counts and the helper's text run on across the rounds, so the values expected
 * of them grow with the round number.
 */
#include "support/DesktopKeyScheme.h"
#include "support/BusyCores.h"
#include "support/LaunchedStudio.h"
#include "support/WindowHelper.h"

#include "browser/KeyboardSearchField.h"

#include "assembly/AppContainer.h"
#include "model/ClipboardCandidate.h"
#include "platform/GlobalShortcutRegistrar.h"
#include "presentation/SettingsViewModel.h"
#include "services/ClipboardCaptureService.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/KeyPoster.h"

#include <QApplication>
#include <QTest>

#include <X11/Xlib.h>

// The whole application under openbox with another application in front: what the
// user types right after the global shortcut, before the studio is up, ends in it.
using namespace tovarine;
using namespace tovarine::test;

namespace {

// A limit for each single wait, not for a whole round; a wait ends as soon as its condition holds.
constexpr int kTimeoutMs = 10'000;
constexpr int kRounds = 5;
// Stored key codes.
constexpr quint16 kA = 0;
// The codes do not follow the alphabet: 0, 11 and 8 typed in that order are what the search field
// has to show as "abc".
constexpr quint16 kB = 11;
constexpr quint16 kC = 8;
constexpr quint16 kX = 7;
constexpr quint16 kDown = 125;

/// What is typed after the shortcut, and what the studio shows for it.
enum class Typing {
    // Three letters, all of which have to be in the search field, in order.
    Letters,
    /// Two letters, then Escape: the studio goes away again.
    LettersThenEscape,
    /// Down: the list's next clip is selected.
    Down,
    /// With the studio up: Escape, and once it is hidden, the shortcut and letters.
    LettersAfterEscapeAndShortcut,
    /// With the studio up: Escape, the shortcut and letters, read by the application
    /// in one go.
    EscapeShortcutAndLettersAtOnce,
};

// Created at the first key posted and then shared by all rows.
hostkit::KeyPoster& poster()
{
    static const auto keyPoster = hostkit::createKeyPoster();
    return *keyPoster;
}

// A press and its release. True says only that both were posted, not that a window has read them,
// so callers wait for the effect. A press that fails is not followed by a release.
bool type(quint16 key, hostkit::KeyModifiers modifiers = 0)
{
    return poster().postKey(key, true, modifiers) && poster().postKey(key, false, modifiers);
}

// Searches the panel's whole widget tree on every call. Callers use the result without a null
// check, so the panel has to contain such a field.
KeyboardSearchField* searchField(const Launched& launched)
{
    return launched.panel().findChild<KeyboardSearchField*>();
}

// Hands a text clip straight to the capture service, so no other program has to own the clipboard.
// The caller needs the returned metadata for the clip's id and stops if there is none.
std::optional<ClipMetadata> capture(Launched& launched, const QString& text)
{
    ClipboardCandidate copy;
    copy.kind = ClipKind::Text;
    copy.data = text.toUtf8();
    copy.plainText = text;
    copy.capturedAt = Date::now();
    return launched.runtime->container()->captureService().capture(copy);
}

/// Counts the shows and hides of one window.
class ShowCounter final : public QObject {
public:
    // Counts events from here on, so a show and a hide that both pass between two polls of
    // isVisible() are still noticed. What happened to the window earlier is not included.
    explicit ShowCounter(QWidget& window) { window.installEventFilter(this); }
    int shows = 0;
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        else if (event->type() == QEvent::Hide)
            ++hides;
        // False passes the event on; true would keep it from the window being watched.
        return false;
    }
};

} // namespace

Q_DECLARE_METATYPE(Typing)

class TestStudioTypeaheadX11 final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the rows; if it fails, Qt Test runs none of them.
    void initTestCase()
    {
        QVERIFY2(test::useTheApplicationsKeysUnderTheDesktopsScheme(),
                 "the toolkit does not follow the key scheme of XDG_CURRENT_DESKTOP");
    }

    // Runs before every row, so that each launch starts with no current runtime registered.
    void init() { AppRuntimeRegistry::current = nullptr; }

    void keysTypedRightAfterTheShortcutActInTheStudio_data()
    {
        QTest::addColumn<Typing>("typing");
        QTest::addColumn<bool>("busy");
        QTest::newRow("letters") << Typing::Letters << false;
        QTest::newRow("letters, every core busy") << Typing::Letters << true;
        QTest::newRow("letters then Escape, every core busy") << Typing::LettersThenEscape << true;
        QTest::newRow("Down, every core busy") << Typing::Down << true;
        QTest::newRow("hidden by Escape, shown again at once") << Typing::LettersAfterEscapeAndShortcut << false;
        QTest::newRow("hidden by Escape, shown again at once, every core busy")
            << Typing::LettersAfterEscapeAndShortcut << true;
        QTest::newRow("Escape, the shortcut and letters at once") << Typing::EscapeShortcutAndLettersAtOnce << false;
        QTest::newRow("Escape, the shortcut and letters at once, every core busy")
            << Typing::EscapeShortcutAndLettersAtOnce << true;
    }

    void keysTypedRightAfterTheShortcutActInTheStudio()
    {
        QFETCH(Typing, typing);
        QFETCH(bool, busy);
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("tovarine-test.desktop"));
        WindowHelper other(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(other.bringToFront(*workspace));
        Launched launched;
        QVERIFY(launched.runtime->container());
        QTRY_VERIFY_WITH_TIMEOUT(launched.panel().isVisible(), kTimeoutMs);
        // Taken once the panel is up and compared in every round, so the panel has to keep its
        // native window across hides.
        const quintptr panelId = launched.panel().windowHandle()->winId();
        // Escape goes to whichever window has the keyboard, so the panel must be the active one
        // before it is posted below.
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), panelId, kTimeoutMs);
        // The order matters: the clip captured last heads the list, which makes the older one the
        // clip a single Down has to reach.
        const std::optional<ClipMetadata> older = capture(launched, QStringLiteral("older clip"));
        const std::optional<ClipMetadata> newer = capture(launched, QStringLiteral("newer clip"));
        QVERIFY(older && newer);
        QVERIFY(postEscapeThroughXTest());
        QTRY_VERIFY_WITH_TIMEOUT(!launched.panel().isVisible(), kTimeoutMs);
        const MainClipboardViewModel& model = launched.runtime->viewModel();
        const KeyboardShortcut& shortcut = launched.runtime->settingsViewModel().shortcut();
        const hostkit::KeyModifiers modifiers = GlobalShortcutRegistrar::hotKeyModifiers(shortcut.modifiers);

        // Made after the first show and hide, so both counts start at zero in round 1.
        const ShowCounter counter(launched.panel());
        QString typedIntoOther;
        for (int round = 1; round <= kRounds; ++round) {
            // Reads everything by reference when called, so a failure message describes the moment
            // the wait gave up.
            const auto state = [&] {
                return QStringLiteral("round %1: studio %2, search field \"%3\"%4, other \"%5\", active %6")
                    .arg(round)
                    .arg(launched.panel().isVisible() ? QStringLiteral("up") : QStringLiteral("away"))
                    .arg(searchField(launched)->text())
                    .arg(searchField(launched)->hasFocus() ? QStringLiteral(" focused") : QString())
                    .arg(other.text())
                    .arg(activeWindow() == panelId ? QStringLiteral("studio") : QString::number(activeWindow()));
            };
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.windowId(), kTimeoutMs);
            {
                // Ends with this block, so the cores are free again for the closing checks of the
                // round.
                std::optional<BusyCores> cores;
                if (busy)
                    cores.emplace();
                // All at once: the application turns no event between them.
                QVERIFY(type(shortcut.keyCode, modifiers));
                switch (typing) {
                case Typing::Letters:
                    QVERIFY(type(kA) && type(kB) && type(kC));
                    QTRY_VERIFY2_WITH_TIMEOUT(launched.panel().isVisible() &&
                                                  searchField(launched)->text() == QStringLiteral("abc"),
                                              qPrintable(state()), kTimeoutMs);
                    break;
                case Typing::LettersThenEscape:
                    QVERIFY(type(kA) && type(kB) && postEscapeThroughXTest());
                    // Shown, then hidden by the Escape typed into it.
                    QTRY_VERIFY2_WITH_TIMEOUT(counter.hides == round && !launched.panel().isVisible(),
                                              qPrintable(state()), kTimeoutMs);
                    // One show and one hide a round: after round 3 both counts are 3. A hidden
                    // panel alone would prove nothing, since it is hidden before the shortcut too.
                    QCOMPARE(counter.shows, round);
                    break;
                case Typing::LettersAfterEscapeAndShortcut:
                    // Hidden, then shown again before the window system has told of the
                    // focus leaving it.
                    QTRY_VERIFY2_WITH_TIMEOUT(launched.panel().isVisible() && launched.panel().takesTyping(),
                                              qPrintable(state()), kTimeoutMs);
                    QVERIFY(postEscapeThroughXTest());
                    // Each round hides the panel twice, here and at the closing Escape below. In
                    // round 2 that makes two from round 1 and this one: 2 * 2 - 1 = 3.
                    QTRY_VERIFY2_WITH_TIMEOUT(counter.hides == 2 * round - 1, qPrintable(state()), kTimeoutMs);
                    QVERIFY(type(shortcut.keyCode, modifiers) && type(kA) && type(kB) && type(kC));
                    QTRY_VERIFY2_WITH_TIMEOUT(launched.panel().isVisible() &&
                                                  searchField(launched)->text() == QStringLiteral("abc"),
                                              qPrintable(state()), kTimeoutMs);
                    QCOMPARE(counter.shows, 2 * round);
                    break;
                case Typing::EscapeShortcutAndLettersAtOnce:
                    QTRY_VERIFY2_WITH_TIMEOUT(launched.panel().isVisible() && launched.panel().takesTyping(),
                                              qPrintable(state()), kTimeoutMs);
                    // The Escape is on the server before the shortcut, and no event is
                    // read between them.
                    QVERIFY(postEscapeThroughXTest());
                    // Waits until the server has processed what this connection sent. False leaves
                    // events already queued for the toolkit to read.
                    XSync(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display(), False);
                    QVERIFY(type(shortcut.keyCode, modifiers) && type(kA) && type(kB) && type(kC));
                    QTRY_VERIFY2_WITH_TIMEOUT(launched.panel().isVisible() &&
                                                  searchField(launched)->text() == QStringLiteral("abc"),
                                              qPrintable(state()), kTimeoutMs);
                    // Shows that the Escape did hide the panel, and that the letters did not
                    // simply land in a studio that had stayed up.
                    QCOMPARE(counter.hides, 2 * round - 1);
                    QCOMPARE(counter.shows, 2 * round);
                    break;
                case Typing::Down:
                    QVERIFY(type(kDown));
                    QTRY_VERIFY2_WITH_TIMEOUT(launched.panel().isVisible() &&
                                                  model.selectedClipID() == std::optional<ClipID>(older->id),
                                              qPrintable(state()), kTimeoutMs);
                    // Down moves the selection only and must leave no text behind.
                    QCOMPARE(searchField(launched)->text(), QString());
                    break;
                }
            }
            // After the letters and Escape the studio is already away, and another Escape would go
            // to the other application.
            if (launched.panel().isVisible()) {
                QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), panelId, kTimeoutMs);
                QVERIFY(postEscapeThroughXTest());
                QTRY_VERIFY_WITH_TIMEOUT(!launched.panel().isVisible(), kTimeoutMs);
            }
            // The other application has the keyboard back, and nothing typed for the
            // studio reached it before this.
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.windowId(), kTimeoutMs);
            QVERIFY(type(kX));
            typedIntoOther += QLatin1Char('x');
            // Waits for at least the expected length, so stray keys end the wait too and the exact
            // comparison reports them. In round 2 "xx" is expected; "xax" would pass here and fail
            // on the next line.
            QTRY_VERIFY2_WITH_TIMEOUT(other.text().size() >= typedIntoOther.size(), qPrintable(state()), kTimeoutMs);
            QCOMPARE(other.text(), typedIntoOther);
        }
    }
};

QTEST_MAIN(TestStudioTypeaheadX11)
#include "TestStudioTypeaheadX11.moc"
