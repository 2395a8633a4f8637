#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/Clipboard.h"
#include "HostKit/KeysReleased.h"
#include "platform/PasteDispatcher.h"
#include "platform/PermissionChecker.h"
#include "platform/ClipboardWriter.h"
#include "services/LocalPasteService.h"
#include "support/DesktopEntryFolders.h"
#include "support/KeyRepeatDelay.h"
#include "support/PasteFixture.h"
#include "support/WindowHelper.h"
#include "support/X11Helper.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

#include <sys/resource.h>

using namespace tovarine;

namespace {

const QString kOwnIdentifier = QStringLiteral("com.hollbeck.tovarine");
constexpr int kTimeoutMs = 15000;
// The writer's bounds on a receiver's reads are no measure of a busy test display.
constexpr PasteReadWaitLimits kPatientReads{std::chrono::milliseconds(kTimeoutMs)};

/// The clipboard writer as the services use it, counting the writes before each wait
/// for a receiver's read and what each wait was given.
class CountingWriter final : public PasteboardWriting {
public:
    struct Wait {
        int writes = 0;
        std::chrono::milliseconds timeout{0};
        PasteboardReader reader = PasteboardReader::None;
    };

    explicit CountingWriter(hostkit::Clipboard& clipboard, PasteReadWaitLimits limits)
        : m_writer(clipboard, limits)
    {
    }

    void write(const ClipPayload& payload, bool asPlainText) override
    {
        ++m_writes;
        m_writer.write(payload, asPlainText);
    }
    void writeTransient(const ClipPayload& payload) override
    {
        ++m_writes;
        m_writer.writeTransient(payload);
    }
    void writeTransientText(const QString& text) override
    {
        ++m_writes;
        m_writer.writeTransientText(text);
    }
    bool confirmsOwnership() const override { return m_writer.confirmsOwnership(); }
    quint64 readMark() const override { return m_writer.readMark(); }
    PasteReadWaitLimits readWaitLimits() const override { return m_writer.readWaitLimits(); }
    PasteReadWait waitForReadSince(quint64 mark, quintptr receiverWindow, std::chrono::milliseconds timeout) override
    {
        const PasteReadWait wait = m_writer.waitForReadSince(mark, receiverWindow, timeout);
        m_waits.append({m_writes, timeout, wait.reader});
        return wait;
    }
    void afterReceiverLooked(quintptr receiverWindow, std::chrono::milliseconds timeout,
                             std::function<void()> then) override
    {
        m_writer.afterReceiverLooked(receiverWindow, timeout, std::move(then));
    }

    const QList<Wait>& waits() const { return m_waits; }

private:
    ClipboardWriter m_writer;
    int m_writes = 0;
    QList<Wait> m_waits;
};

/// Through what a receiver reads what is pasted.
enum class Reading {
    ThroughItsWindow,
    ThroughAConnectionOfItsOwn,
    /// A child process it starts for each paste.
    ThroughAChild,
};

/// The open-file limit raised, for processes started while this lives, to hold
/// `count` files and more; put back after.
class RaisedFileLimit final {
public:
    explicit RaisedFileLimit(rlim_t count)
    {
        if (getrlimit(RLIMIT_NOFILE, &m_former) != 0)
            return;
        rlimit raised = m_former;
        raised.rlim_cur = std::max(raised.rlim_cur, std::min(raised.rlim_max, count + 1024));
        m_raised = raised.rlim_cur >= count + 256 && setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
    ~RaisedFileLimit()
    {
        if (m_raised)
            setrlimit(RLIMIT_NOFILE, &m_former);
    }
    RaisedFileLimit(const RaisedFileLimit&) = delete;
    RaisedFileLimit& operator=(const RaisedFileLimit&) = delete;

    bool raised() const { return m_raised; }

private:
    rlimit m_former{};
    bool m_raised = false;
};

} // namespace

Q_DECLARE_METATYPE(Reading)

// The whole road of a paste: the stored clip, the clipboard, the permission
// check, the activation of the application in front before ours, and the
// keystroke that makes that application paste.
class TestPasteIntoAnotherApplication final : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PasteStoreFixture> m_store;
    std::unique_ptr<hostkit::Clipboard> m_clipboard;
    std::unique_ptr<CountingWriter> m_writer;
    std::unique_ptr<SystemPermissionChecker> m_checker;
    std::unique_ptr<PermissionReadinessService> m_readiness;
    std::unique_ptr<hostkit::ApplicationWorkspace> m_workspace;
    std::unique_ptr<PasteDispatcher> m_dispatcher;
    std::unique_ptr<LocalPasteService> m_paste;
    test::RecordingLog m_log;
    bool m_waitedForCommandKeys = false;
    bool m_posted = false;

    /// The primary selection's text as another client reads it; empty when none owns it.
    /// Turns the event loop meanwhile: the owner may be this process.
    static QString primarySelection()
    {
        QProcess reader;
        reader.start(QStringLiteral("xclip"),
                     {QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-o")});
        if (!reader.waitForStarted())
            return QStringLiteral("(xclip did not start)");
        QDeadlineTimer deadline(kTimeoutMs);
        while (reader.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(10);
        return reader.exitCode() == 0 ? QString::fromUtf8(reader.readAllStandardOutput()) : QString();
    }

    bool isFrontmost(quintptr windowId) const
    {
        const hostkit::RunningApplicationPtr frontmost = m_workspace->frontmostApplication();
        return frontmost && frontmost->windowId() == windowId;
    }

    /// The helper's text field recorded as the target, then a window of ours in
    /// front, as when the studio opened over it.
    void recordThenCoverWithOurs(const test::WindowHelper& field, QRasterWindow& ours)
    {
        recordInFront(field);
        coverWithOurs(ours);
    }

    /// The helper's window itself in front and recorded as the target, then a window of
    /// ours in front.
    void recordWindowThenCoverWithOurs(const test::WindowHelper& field, QRasterWindow& ours)
    {
        QVERIFY(field.bringToFront(*m_workspace));
        QTRY_VERIFY_WITH_TIMEOUT(m_dispatcher->previouslyActiveApplication() &&
                                     m_dispatcher->previouslyActiveApplication()->windowId() == field.windowId(),
                                 kTimeoutMs);
        coverWithOurs(ours);
    }

    /// The helper's window in front and recorded as the target.
    void recordInFront(const test::WindowHelper& field)
    {
        QVERIFY(field.windowId() != 0);
        QVERIFY(field.bringToFront(*m_workspace));
        QTRY_VERIFY_WITH_TIMEOUT(m_dispatcher->previouslyActiveApplication() &&
                                     m_dispatcher->previouslyActiveApplication()->bundleIdentifier() ==
                                         QStringLiteral("TovarineTextTarget"),
                                 kTimeoutMs);
    }

    /// A window of ours in front, as when the studio opened.
    void coverWithOurs(QRasterWindow& ours)
    {
        ours.resize(200, 120);
        ours.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ours));
        ours.requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(isFrontmost(ours.winId()), kTimeoutMs);
    }

    /// Without `notices` only explicit captures record the target.
    void buildDispatcher(hostkit::ApplicationWorkspace* notices)
    {
        m_paste.reset();
        m_dispatcher.reset();
        PasteDispatcher::Configuration configuration;
        configuration.applicationBundleIdentifier = kOwnIdentifier;
        configuration.frontmostApplication = PasteDispatcher::frontmostApplicationOf(*m_workspace);
        configuration.pasteAutomationReadinessChecker = pasteAutomationReadinessCheck(*m_readiness);
        configuration.activationNotices = notices;
        configuration.clipboardChangeCount = [this] { return m_clipboard->changeCount(); };
        configuration.offerClipboardAsPrimarySelection = [this] {
            return m_clipboard->offerOwnContentAsPrimarySelection();
        };
        configuration.mainBundleIdentifier = kOwnIdentifier;
        // What the dispatcher does, as it does it: a paste waiting for the keys of its
        // command, or its key posted.
        configuration.afterCommandKeysReleased = [this](std::function<void()> work) {
            m_waitedForCommandKeys = true;
            hostkit::afterKeysReleased(PasteDispatcher::commandKeysLimitMs, std::move(work));
        };
        configuration.afterTargetLooked = [this](quintptr window, std::function<void()> work) {
            if (m_writer)
                m_writer->afterReceiverLooked(window, std::chrono::milliseconds(300), std::move(work));
        };
        configuration.pasteEventPoster = [this](hostkit::PasteKeystroke keystroke) {
            m_posted = true;
            return PasteDispatcher::defaultPasteEventPoster(keystroke);
        };
        m_dispatcher = std::make_unique<PasteDispatcher>(std::move(configuration), m_log.logger());
        buildPasteService(kPatientReads, 0.3, 0.35);
    }

    void buildPasteService(PasteReadWaitLimits limits, double prePasteDelay, double sequencePasteDelay)
    {
        m_paste.reset();
        m_writer = std::make_unique<CountingWriter>(*m_clipboard, limits);
        m_paste = std::make_unique<LocalPasteService>(&m_store->clips, m_store->payloads, &m_store->groups, *m_writer,
                                                      *m_dispatcher, prePasteDelay, sequencePasteDelay);
    }

    ClipID addGroupOfThree()
    {
        return m_store->addGroup({test::PasteStoreFixture::textPayload(QStringLiteral("first ")),
                                  test::PasteStoreFixture::textPayload(QStringLiteral("second")),
                                  test::PasteStoreFixture::textPayload(QStringLiteral(" third"))});
    }

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void init()
    {
        m_store = std::make_unique<test::PasteStoreFixture>();
        m_clipboard = hostkit::makeSystemClipboard();
        m_checker = std::make_unique<SystemPermissionChecker>(
            &SystemPermissionChecker::isAccessibilityTrusted, &SystemPermissionChecker::accessibilityFallbackStatus,
            &SystemPermissionChecker::pasteAutomationStatus, &SystemPermissionChecker::inputMonitoringStatus);
        m_readiness = std::make_unique<PermissionReadinessService>(*m_checker, PermissionReadinessSnapshot::unknown(),
                                                                   [] { return Date::now(); });
        m_workspace = hostkit::createApplicationWorkspace(kOwnIdentifier);
        m_waitedForCommandKeys = false;
        m_posted = false;
        buildDispatcher(m_workspace.get());
    }

    void cleanup()
    {
        m_paste.reset();
        m_writer.reset();
        m_dispatcher.reset();
        const QList<AppLogEvent> events = m_log.events();
        m_log.clear();
        QVERIFY2(events.isEmpty(), "a paste was not delivered");
    }

    void pastesATextClip_data()
    {
        QTest::addColumn<unsigned int>("repeatDelayMs");
        QTest::newRow("the server's repeat delay") << 0u;
        QTest::newRow("keys repeating after 1 ms") << 1u;
    }

    // A paste key whose release reached the server apart from its press would paste twice
    // once the server repeats it.
    void pastesATextClip()
    {
        QFETCH(unsigned int, repeatDelayMs);
        const ClipID clip = m_store->addTextClip(QStringLiteral("pasted from the history"));
        test::WindowHelper field(QStringLiteral("TovarineTextTarget"), QStringLiteral("Paste target"), QString());
        QRasterWindow ours;
        recordThenCoverWithOurs(field, ours);
        std::optional<test::KeyRepeatDelay> repeat;
        if (repeatDelayMs > 0)
            QVERIFY(repeat.emplace(repeatDelayMs).isSet());

        const QString text = QStringLiteral("pasted from the history");
        const int pastes = repeat ? 10 : 1;
        for (int pasted = 1; pasted <= pastes; ++pasted) {
            m_paste->pasteClip(clip);
            // Waiting turns the event loop: the field reads the clipboard from this process.
            QTRY_COMPARE_WITH_TIMEOUT(field.text(), text.repeated(pasted), kTimeoutMs);
        }
        // Typed after the pastes, it follows every one the field took.
        QVERIFY(test::typeAsAnotherClient({"z"}));
        QTRY_VERIFY_WITH_TIMEOUT(field.text().endsWith(QLatin1Char('z')), kTimeoutMs);
        QCOMPARE(field.text(), text.repeated(pastes) + QLatin1Char('z'));
    }

    void pastesAGroupItemByItem_data()
    {
        QTest::addColumn<int>("firstPasteAfterMs");
        QTest::addColumn<int>("pasteAfterMs");
        QTest::addColumn<Reading>("reading");
        QTest::addColumn<int>("pollEveryMs");
        QTest::addColumn<bool>("receiverStartedPoller");
        // The writer's own bound on each item's wait, and its pauses: a receiver slower
        // than the pause between items, but within the bound, gets every item.
        for (const int pollMs : {0, 500}) {
            const QByteArray polled = pollMs > 0 ? " while another client polls the clipboard" : "";
            QTest::newRow("a prompt receiver" + polled) << 0 << 0 << Reading::ThroughItsWindow << pollMs << false;
            for (const int afterMs : {300, 800, 1500})
                QTest::newRow(QByteArray("a receiver reading ") + QByteArray::number(afterMs) +
                              " ms after each paste key" + polled)
                    << afterMs << afterMs << Reading::ThroughItsWindow << pollMs << false;
            QTest::newRow("a receiver slow once" + polled)
                << 1900 << 300 << Reading::ThroughItsWindow << pollMs << false;
            for (const int afterMs : {300, 800, 1500})
                QTest::newRow(QByteArray("a receiver reading through a connection of its own ") +
                              QByteArray::number(afterMs) + " ms after each paste key" + polled)
                    << afterMs << afterMs << Reading::ThroughAConnectionOfItsOwn << pollMs << false;
        }
        QTest::newRow("a receiver polled every 50 ms") << 800 << 800 << Reading::ThroughItsWindow << 50 << false;
        // A clipboard sync loop started in the receiving terminal is its child, and no
        // read of the receiver's all the same.
        for (const int afterMs : {800, 1500})
            QTest::newRow(QByteArray("a receiver reading ") + QByteArray::number(afterMs) +
                          " ms after each paste key, its child polling the clipboard")
                << afterMs << afterMs << Reading::ThroughItsWindow << 500 << true;
        // A helper the receiver starts for the paste reads for it.
        QTest::newRow("a receiver reading through a child it starts 800 ms after each paste key")
            << 800 << 800 << Reading::ThroughAChild << 0 << false;
    }

    void pastesAGroupItemByItem()
    {
        QFETCH(int, firstPasteAfterMs);
        QFETCH(int, pasteAfterMs);
        QFETCH(Reading, reading);
        QFETCH(int, pollEveryMs);
        QFETCH(bool, receiverStartedPoller);
        // How long a child takes to start is no measure of a busy machine: its reads wait
        // for the test's bound.
        buildPasteService(reading == Reading::ThroughAChild ? kPatientReads : ClipboardWriter::defaultReadWaitLimits,
                          0.3, 0.35);
        std::optional<test::ClipboardPoller> poller;
        if (pollEveryMs > 0 && !receiverStartedPoller) {
            poller.emplace(pollEveryMs);
            QVERIFY(poller->polling());
        }
        const ClipID group = addGroupOfThree();
        test::FieldPasting pasting;
        if (pasteAfterMs > 0)
            pasting.afterMs = pasteAfterMs;
        if (firstPasteAfterMs != pasteAfterMs)
            pasting.firstAfterMs = firstPasteAfterMs;
        pasting.throughOwnConnection = reading == Reading::ThroughAConnectionOfItsOwn;
        pasting.throughChild = reading == Reading::ThroughAChild;
        if (receiverStartedPoller)
            pasting.childPollsEveryMs = pollEveryMs;
        test::WindowHelper field(QStringLiteral("TovarineTextTarget"), QStringLiteral("Paste target"), QString(),
                                 pasting);
        QRasterWindow ours;
        recordThenCoverWithOurs(field, ours);

        m_paste->pasteClip(group);
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("first second third"), kTimeoutMs);
    }

    // An application starting cold reads its first paste late. No pause between the
    // items here: only the waits for the receiver's reads keep them in order.
    void aReceiverSlowOnceGetsEveryItemInOrder()
    {
        buildPasteService(kPatientReads, 0, 0);
        const ClipID group = addGroupOfThree();
        test::FieldPasting pasting;
        pasting.holdsFirst = true;
        test::WindowHelper field(QStringLiteral("TovarineTextTarget"), QStringLiteral("Paste target"), QString(),
                                 pasting);
        QRasterWindow ours;
        recordThenCoverWithOurs(field, ours);
        field.releaseHeldPasteOnceHeld();

        m_paste->pasteClip(group);
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("first second third"), kTimeoutMs);
    }

    void aReceiverThatNeverReadsCostsTheBoundOnce()
    {
        const PasteReadWaitLimits limits{std::chrono::milliseconds(300)};
        buildPasteService(limits, 0, 0);
        QList<ClipPayload> items;
        for (const char* text : {"one", "two", "three", "four"})
            items.append(test::PasteStoreFixture::textPayload(QString::fromLatin1(text)));
        const ClipID group = m_store->addGroup(items);
        // A window that takes the paste keys and reads nothing. Left in front, so each
        // key goes out at its dispatch, before the next item replaces the clipboard.
        test::WindowHelper window(QStringLiteral("TovarineTextTarget"), QStringLiteral("Paste target"));
        recordInFront(window);

        m_paste->pasteClip(group);
        QVERIFY(!m_writer->waits().isEmpty());
        std::chrono::milliseconds given{0};
        for (const CountingWriter::Wait& wait : m_writer->waits()) {
            // All spent on the first item: the later ones wait for nothing.
            QCOMPARE(wait.writes, 1);
            QCOMPARE(wait.reader, PasteboardReader::None);
            given += wait.timeout;
        }
        QVERIFY(given <= limits.receiverRead);
    }

    void pastesOnATerminalsLine_data()
    {
        QTest::addColumn<test::FieldToolkit>("terminal");
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("inheritedFiles");
        QTest::addColumn<bool>("inFront");
        for (const auto& [terminal, name] : {std::pair{test::FieldToolkit::Terminal, "xterm"},
                                             std::pair{test::FieldToolkit::VteTerminal, "xfce4-terminal"},
                                             std::pair{test::FieldToolkit::QtTerminal, "qterminal"}}) {
            QTest::addRow("%s, a clip", name) << terminal << false << 0 << false;
            QTest::addRow("%s, a group", name) << terminal << true << 0 << false;
        }
        // Started with thousands of files it inherited, a terminal opens its master above them.
        for (const auto& [terminal, name] : {std::pair{test::FieldToolkit::VteTerminal, "xfce4-terminal"},
                                             std::pair{test::FieldToolkit::QtTerminal, "qterminal"}})
            QTest::addRow("%s started with 5,000 files, a clip", name) << terminal << false << 5000 << false;
        // The desktops' own terminals, told by what they are: GNOME Terminal's process is
        // its server, and each maps its terminal's library or is named as shipped.
        for (const auto& [terminal, name] :
             {std::pair{test::FieldToolkit::GnomeTerminal, "GNOME Terminal"},
              std::pair{test::FieldToolkit::Konsole, "Konsole"},
              std::pair{test::FieldToolkit::MateTerminal, "MATE Terminal"}, std::pair{test::FieldToolkit::St, "st"},
              std::pair{test::FieldToolkit::Urxvt, "urxvt"}, std::pair{test::FieldToolkit::LxTerminal, "LXTerminal"},
              std::pair{test::FieldToolkit::Terminator, "Terminator"}, std::pair{test::FieldToolkit::Kitty, "kitty"},
              std::pair{test::FieldToolkit::Tilix, "Tilix"}, std::pair{test::FieldToolkit::Alacritty, "Alacritty"}})
            QTest::addRow("%s, a clip", name) << terminal << false << 0 << false;
        // The studio gone before the paste goes, the terminal is in front at once. GNOME
        // Terminal asks each new owner for its formats and drops a paste key that comes
        // before our answer; Konsole asks nothing, and its paste waits the whole bound.
        for (const auto& [terminal, name] : {std::pair{test::FieldToolkit::GnomeTerminal, "GNOME Terminal"},
                                             std::pair{test::FieldToolkit::Konsole, "Konsole"}})
            QTest::addRow("%s in front, a clip", name) << terminal << false << 0 << true;
    }

    // Each terminal as shipped pastes at a key of its own, Ctrl+V being "insert the next
    // key literally" there: the clip lands on the shell's line, and nothing else does.
    void pastesOnATerminalsLine()
    {
        QFETCH(test::FieldToolkit, terminal);
        QFETCH(bool, group);
        QFETCH(int, inheritedFiles);
        QFETCH(bool, inFront);
        buildPasteService(kPatientReads, 0.3, 0.35);
        const ClipID clip = group ? addGroupOfThree() : m_store->addTextClip(QStringLiteral("echo pasted"));
        std::optional<RaisedFileLimit> limit;
        if (inheritedFiles > 0) {
            limit.emplace(rlim_t(inheritedFiles));
            if (!limit->raised())
                QSKIP("The open-file limit is too low to hand a terminal thousands of files.");
        }
        test::WindowHelper field(terminal, QStringLiteral("TovarineTextTarget"), QStringLiteral("Paste target"),
                                 QString(), inheritedFiles);
        limit.reset();
        QVERIFY(field.windowId() != 0);
        // The files held from descriptor 3 up: the terminal opened its master above them.
        if (inheritedFiles > 0)
            QVERIFY(QDir(QStringLiteral("/proc/%1/fd").arg(field.processId())).count() > uint(inheritedFiles));
        QRasterWindow ours;
        recordWindowThenCoverWithOurs(field, ours);
        if (inFront) {
            ours.hide();
            QTRY_VERIFY_WITH_TIMEOUT(isFrontmost(field.windowId()), kTimeoutMs);
        }

        m_paste->pasteClip(clip);
        // This thread serves the clipboard, so the terminal reads the last item only after
        // the call returns; a VTE terminal reads each item twice, so a count of reads says
        // nothing of which item it has. Return goes once the terminal has read the last.
        const quint64 readsBeforeLast = m_clipboard->ownContentReads();
        QTRY_VERIFY_WITH_TIMEOUT(m_clipboard->lastOwnContentReadBy(field.windowId()) > readsBeforeLast, kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(isFrontmost(field.windowId()), kTimeoutMs);
        QVERIFY(test::typeAsAnotherClient({"Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(
            field.text(), group ? QStringLiteral("first second third") : QStringLiteral("echo pasted"), kTimeoutMs);
    }

    void pastesPlainTextWhileItsKeysAreStillDown_data()
    {
        QTest::addColumn<test::FieldToolkit>("toolkit");
        QTest::newRow("a Qt editor") << test::FieldToolkit::Qt;
        QTest::newRow("a GTK editor") << test::FieldToolkit::Gtk;
        QTest::newRow("xfce4-terminal") << test::FieldToolkit::VteTerminal;
        QTest::newRow("qterminal") << test::FieldToolkit::QtTerminal;
    }

    // Ctrl+Shift+V in the studio, pressed as a person presses it: Ctrl, Shift and V are
    // still down when the paste begins, and let go only afterwards.
    void pastesPlainTextWhileItsKeysAreStillDown()
    {
        QFETCH(test::FieldToolkit, toolkit);
        const bool terminal = toolkit == test::FieldToolkit::VteTerminal || toolkit == test::FieldToolkit::QtTerminal;
        const ClipID clip = m_store->addTextClip(QStringLiteral("echo plain"));
        test::WindowHelper field(toolkit, QStringLiteral("TovarineTextTarget"), QStringLiteral("Paste target"),
                                 QString());
        QVERIFY(field.windowId() != 0);
        QRasterWindow ours;
        recordWindowThenCoverWithOurs(field, ours);
        QVERIFY(test::typeAsAnotherClient({"down+Control_L", "down+Shift_L", "down+v"}));

        const quint64 reads = m_clipboard->ownContentReads();
        m_paste->pastePlainText(clip);
        QTRY_VERIFY_WITH_TIMEOUT(m_waitedForCommandKeys || m_posted, kTimeoutMs);
        QVERIFY(test::typeAsAnotherClient({"up+v", "up+Shift_L", "up+Control_L"}));
        if (terminal) {
            // The line is told once entered: Return goes after the terminal has read the clip.
            QTRY_VERIFY_WITH_TIMEOUT(m_clipboard->ownContentReads() > reads, kTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(isFrontmost(field.windowId()), kTimeoutMs);
            QVERIFY(test::typeAsAnotherClient({"Return"}));
        }
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("echo plain"), kTimeoutMs);
    }

    // xterm pastes the primary selection, which the paste lends it: once it read the clip
    // the selection is let go, so the user's middle click never pastes a clip.
    void aPasteIntoXtermLetsGoOfThePrimarySelection()
    {
        QProcess usersSelection;
        usersSelection.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                       QStringLiteral("primary"), QStringLiteral("-i")});
        QVERIFY(usersSelection.waitForStarted());
        usersSelection.write("the user's selection");
        usersSelection.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(primarySelection(), QStringLiteral("the user's selection"), kTimeoutMs);
        const ClipID clip = m_store->addTextClip(QStringLiteral("echo pasted"));
        test::WindowHelper field(test::FieldToolkit::Terminal, QStringLiteral("TovarineTextTarget"),
                                 QStringLiteral("Paste target"), QString());
        QVERIFY(field.windowId() != 0);
        QRasterWindow ours;
        recordWindowThenCoverWithOurs(field, ours);

        const quint64 reads = m_clipboard->ownContentReads();
        m_paste->pasteClip(clip);
        QTRY_VERIFY_WITH_TIMEOUT(m_clipboard->ownContentReads() > reads, kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(isFrontmost(field.windowId()), kTimeoutMs);
        QVERIFY(test::typeAsAnotherClient({"Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("echo pasted"), kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->ownsSelection(), kTimeoutMs);
        QCOMPARE(primarySelection(), QString());
        usersSelection.kill();
        usersSelection.waitForFinished();
    }

    // A terminal only its desktop entry names, whose paste key no list knows: it gets no
    // key, and the user is told the clip is on the clipboard for the terminal's own paste.
    void aTerminalWhosePasteKeyIsNotKnownGetsNoKey()
    {
        const ClipID clip = m_store->addTextClip(QStringLiteral("pasted from the history"));
        test::FieldPasting pasting;
        pasting.servesTerminal = true;
        test::WindowHelper field(QString::fromLatin1(test::kUnknownTerminalClass), QStringLiteral("Paste target"),
                                 QStringLiteral("typed"), pasting);
        QVERIFY(field.windowId() != 0);
        QStringList notices;
        m_dispatcher->setNotDeliveredNotice([&notices](const QString& message) { notices.append(message); });
        QRasterWindow ours;
        recordWindowThenCoverWithOurs(field, ours);

        m_paste->pasteClip(clip);
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, kTimeoutMs);
        QCOMPARE(notices.constFirst(), PasteDispatcher::notDeliveredMessage(QStringLiteral("terminalPasteKeyUnknown")));
        QVERIFY(test::typeAsAnotherClient({"x"}));
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("typedx"), kTimeoutMs);
        const std::optional<test::ClipboardReading> clipboard = test::readClipboard(hostkit::Clipboard::textFormat);
        QVERIFY(clipboard);
        QCOMPARE(clipboard->data, QByteArray("pasted from the history"));
        m_log.clear();
    }

    void pastesAtCtrlVIntoAWindowNoNameCallsATerminal_data()
    {
        QTest::addColumn<bool>("terminalPanel");
        QTest::addColumn<bool>("claimsAPidNotHere");
        QTest::addColumn<bool>("claimsATerminalsPid");
        // It serves its panel's shell and maps VTE, but its window is an editor's.
        QTest::newRow("an editor with a terminal panel") << true << false << false;
        // A window of a sandbox, or of another machine, names a process this one does not have.
        QTest::newRow("a window naming a pid this host does not have") << false << true << false;
        QTest::newRow("a window naming a terminal's pid") << false << false << true;
    }

    // The window's own process, as the server names it, and what it is called tell; a
    // mapped terminal widget or a number the window claims do not.
    void pastesAtCtrlVIntoAWindowNoNameCallsATerminal()
    {
        QFETCH(bool, terminalPanel);
        QFETCH(bool, claimsAPidNotHere);
        QFETCH(bool, claimsATerminalsPid);
        const ClipID clip = m_store->addTextClip(QStringLiteral("pasted from the history"));
        std::optional<test::WindowHelper> terminal;
        if (claimsATerminalsPid) {
            terminal.emplace(test::FieldToolkit::Terminal, QStringLiteral("TovarineOtherTerminal"),
                             QStringLiteral("Another terminal"), QString());
            QVERIFY(terminal->windowId() != 0);
        }
        test::FieldPasting pasting;
        pasting.servesTerminal = terminalPanel;
        pasting.mapsTerminalWidget = terminalPanel;
        if (claimsATerminalsPid)
            pasting.claimsProcess = quint32(terminal->processId());
        if (claimsAPidNotHere)
            pasting.claimsProcess = 0x7ffffffe;
        test::WindowHelper field(QStringLiteral("TovarineTextTarget"), QStringLiteral("Paste target"), QString(),
                                 pasting);
        QVERIFY(field.windowId() != 0);
        QRasterWindow ours;
        recordThenCoverWithOurs(field, ours);
        QCOMPARE(m_dispatcher->previouslyActiveApplication()->processIdentifier(), field.processId());

        m_paste->pasteClip(clip);
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("pasted from the history"), kTimeoutMs);
    }

    // The server hands the window ids of a client that left to the next client in its
    // place, so an editor closed and started again comes back under its former id.
    void pastesIntoAnApplicationRestartedUnderItsFormerWindowId()
    {
        // Captures only: a window that the window manager activates between the two
        // editors would record another target and hide what this case is about.
        buildDispatcher(nullptr);
        const ClipID clip = m_store->addTextClip(QStringLiteral("pasted after a restart"));
        std::unique_ptr<test::WindowHelper> restarted;
        // Other tests' clients on this display may take the freed place first.
        for (int attempt = 0; attempt < 5 && !restarted; ++attempt) {
            test::WindowHelper former(QStringLiteral("TovarineTextTarget"), QStringLiteral("Paste target"), QString());
            QVERIFY(former.windowId() != 0);
            QVERIFY(former.bringToFront(*m_workspace));
            m_dispatcher->capturePreviouslyActiveApplication();
            QVERIFY(m_dispatcher->previouslyActiveApplication() &&
                    m_dispatcher->previouslyActiveApplication()->isActive());
            const qint64 formerProcess = former.processId();
            former.kill();
            // Gone from the window manager's list: the server has let the client go.
            QTRY_VERIFY_WITH_TIMEOUT(test::clientWindowsOf(formerProcess).isEmpty(), kTimeoutMs);
            auto next = std::make_unique<test::WindowHelper>(QStringLiteral("TovarineTextTarget"),
                                                             QStringLiteral("Paste target"), QString());
            if (next->windowId() == former.windowId())
                restarted = std::move(next);
        }
        if (!restarted)
            QSKIP("Other clients of the display took the closed editor's place each time.");
        QVERIFY(restarted->bringToFront(*m_workspace));
        m_dispatcher->capturePreviouslyActiveApplication();
        QRasterWindow ours;
        coverWithOurs(ours);

        m_paste->pasteClip(clip);
        QTRY_COMPARE_WITH_TIMEOUT(restarted->text(), QStringLiteral("pasted after a restart"), kTimeoutMs);
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir data;
    if (!data.isValid() || !test::installUnknownTerminalEntry(data.path()))
        return 1;
    QGuiApplication app(argc, argv);
    TestPasteIntoAnotherApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestPasteIntoAnotherApplication.moc"
