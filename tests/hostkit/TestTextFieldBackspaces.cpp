#include "HostKit/TextFieldBackspaces.h"
#include "HostKit/linux/PseudoTerminals.h"
#include "support/FakeApplicationWorkspace.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace tovarine;
using hostkit::TextFieldToolkit;

namespace {

/// How a process and the child it starts stand to a pseudo-terminal.
enum class Family {
    /// It holds the master, and its shell leads a session on the terminal.
    TerminalWithItsShell,
    /// It holds the master and has no child: its shell has ended.
    TerminalWhoseShellEnded,
    /// It was started in a terminal, and so was its child, which leads no session.
    ProgramStartedInATerminal,
    /// Its child leads a session of its own, with no terminal.
    ChildInASessionWithoutATerminal,
    /// Its shell leads a session on the terminal, whose master it does not hold among
    /// its open files: only what its children lead tells.
    TerminalToldByItsShellAlone,
};

/// A process of `family`'s shape, and its child, until destroyed. Each step in them
/// is one the system allows after a fork.
class ProcessFamily {
public:
    explicit ProcessFamily(Family family)
    {
        int master = -1;
        int terminal = -1;
        int ready[2];
        int hold[2];
        if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0 || ::pipe2(ready, O_CLOEXEC) != 0 ||
            ::pipe2(hold, O_CLOEXEC) != 0)
            return;
        unsigned number = 0;
        if (::ioctl(master, TIOCGPTN, &number) == 0)
            m_number = int(number);
        m_process = ::fork();
        if (m_process == 0) {
            // The test's own handlers are not for a child of it.
            ::signal(SIGHUP, SIG_DFL);
            ::close(ready[0]);
            ::close(hold[1]);
            const bool holdsMaster =
                family == Family::TerminalWithItsShell || family == Family::TerminalWhoseShellEnded;
            if (!holdsMaster) {
                ::close(master);
                if (family == Family::ProgramStartedInATerminal &&
                    (::setsid() < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0))
                    ::_exit(1);
            }
            pid_t child = -1;
            if (family != Family::TerminalWhoseShellEnded) {
                child = ::fork();
                if (child == 0) {
                    if (holdsMaster)
                        ::close(master);
                    const bool ownSession = family != Family::ProgramStartedInATerminal;
                    if ((ownSession && ::setsid() < 0) ||
                        ((family == Family::TerminalWithItsShell || family == Family::TerminalToldByItsShellAlone) &&
                         ::ioctl(terminal, TIOCSCTTY, 0) != 0))
                        ::_exit(1);
                    (void)!::write(ready[1], "r", 1);
                    char byte = 0;
                    (void)!::read(hold[0], &byte, 1);
                    ::_exit(0);
                }
            } else {
                (void)!::write(ready[1], "r", 1);
            }
            char byte = 0;
            (void)!::read(hold[0], &byte, 1);
            if (child > 0)
                ::waitpid(child, nullptr, 0);
            ::_exit(0);
        }
        // The terminal a program was started in stays open, as the one that started it.
        m_master = master;
        ::close(terminal);
        ::close(ready[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char byte = 0;
        m_ready = m_process > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }

    ~ProcessFamily()
    {
        if (m_hold >= 0)
            ::close(m_hold);
        if (m_process > 0)
            ::waitpid(m_process, nullptr, 0);
        if (m_master >= 0)
            ::close(m_master);
    }

    ProcessFamily(const ProcessFamily&) = delete;
    ProcessFamily& operator=(const ProcessFamily&) = delete;

    bool ready() const { return m_ready; }
    pid_t process() const { return m_process; }
    /// N of the terminal's /dev/pts/N.
    int number() const { return m_number; }

private:
    pid_t m_process = -1;
    int m_master = -1;
    int m_hold = -1;
    int m_number = -1;
    bool m_ready = false;
};

} // namespace

Q_DECLARE_METATYPE(Family)

// GTK's Backspace counted with Pango's own clusters and GLib's NFD, a terminal's line
// editor's by its characters' widths: exactly the typed text goes, or no count is given.
class TestTextFieldBackspaces final : public QObject {
    Q_OBJECT

    test::FakeApplicationWorkspace m_workspace;

    /// Canonical mode off where a program edits the line; `iutf8` as told.
    static void setModes(int terminal, bool edited, bool utf8)
    {
        termios modes{};
        QCOMPARE(tcgetattr(terminal, &modes), 0);
        modes.c_lflag = edited ? modes.c_lflag & ~tcflag_t(ICANON) : modes.c_lflag | ICANON;
        modes.c_iflag = utf8 ? modes.c_iflag | IUTF8 : modes.c_iflag & ~tcflag_t(IUTF8);
        QCOMPARE(tcsetattr(terminal, TCSANOW, &modes), 0);
    }

private Q_SLOTS:
    void gtkCountsClustersAsGtkDeletesThem_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("backspaces");
        QTest::newRow("ascii") << "x "
                               << "`sig" << 4;
        QTest::newRow("flag") << "x "
                              << "`\U0001F1FA\U0001F1F8" << 2;
        QTest::newRow("skin-toned emoji") << "x "
                                          << "`\U0001F44D\U0001F3FD" << 2;
        QTest::newRow("zwj family") << "x "
                                    << "`\U0001F468\u200D\U0001F469\u200D\U0001F467" << 2;
        QTest::newRow("letter and combining accent") << "x "
                                                     << "`e\u0301" << 2;
        QTest::newRow("precomposed latin letter") << "x "
                                                  << "`\u00E9" << 2;
        // Clusters of these scripts go a code point at a time.
        QTest::newRow("hindi") << "x "
                               << "`\u0928\u092E\u0938\u094D\u0924\u0947" << 7;
        QTest::newRow("thai") << "x "
                              << "`\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35" << 7;
        // Pango marks no boundary after these backspace_deletes_character: they go whole.
        QTest::newRow("precomposed devanagari nukta letter") << "x "
                                                             << "`\u0958" << 2;
        QTest::newRow("hangul syllable") << "x "
                                         << "`\uD55C" << 2;
        QTest::newRow("nothing typed before") << ""
                                              << "\U0001F1FA\U0001F1F8" << 1;
    }

    void gtkCountsClustersAsGtkDeletesThem()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(int, backspaces);
        const auto fields = hostkit::createTextFieldBackspaces(m_workspace);
        QCOMPARE(fields->gtkBackspaceCount(before, typed), std::optional<int>(backspaces));
        // Where nothing joins across scripts, a one-line entry counts alike.
        QCOMPARE(fields->gtkEntryBackspaceCount(before, typed), std::optional<int>(backspaces));
    }

    void gtkEntrySplitsAtAJoinerAfterAnotherScript_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("viewBackspaces");
        QTest::addColumn<int>("entryBackspaces");
        // Each as a real GtkEntry and GtkTextView of GTK 3 deleted it, Backspace by Backspace.
        QTest::newRow("devanagari letter, joiner, emoji") << "`\u0915\u200D\U0001F469" << 2 << 4;
        QTest::newRow("devanagari sign, joiner, emoji") << "`\u094D\u200D\U0001F469" << 1 << 4;
        QTest::newRow("thai letter, devanagari sign, joiner, emoji") << "`\u0E2A\u093F\u200D\U0001F44D" << 2 << 5;
        QTest::newRow("letter, devanagari letter, joiner, emoji, letter") << "`s\u0915\u200D\U0001F468a" << 4 << 6;
        QTest::newRow("emoji joined to emoji") << "`\U0001F468\u200D\U0001F469\u200D\U0001F467" << 2 << 2;
    }

    void gtkEntrySplitsAtAJoinerAfterAnotherScript()
    {
        QFETCH(QString, typed);
        QFETCH(int, viewBackspaces);
        QFETCH(int, entryBackspaces);
        const auto fields = hostkit::createTextFieldBackspaces(m_workspace);
        QCOMPARE(fields->gtkBackspaceCount(QStringLiteral("x "), typed), std::optional<int>(viewBackspaces));
        QCOMPARE(fields->gtkEntryBackspaceCount(QStringLiteral("x "), typed), std::optional<int>(entryBackspaces));
    }

    void aFirstCharacterJoiningTheOneBeforeHasNoCount_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::newRow("combining accent") << "x e"
                                          << "\u0301sig";
        QTest::newRow("second half of a flag") << "x \U0001F1FA"
                                               << "\U0001F1F8sig";
        QTest::newRow("skin tone") << "x \U0001F44D"
                                   << "\U0001F3FDsig";
        QTest::newRow("joiner") << "x \U0001F468"
                                << "\u200D\U0001F469";
        QTest::newRow("nothing typed") << "x "
                                       << "";
    }

    void aFirstCharacterJoiningTheOneBeforeHasNoCount()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        const auto fields = hostkit::createTextFieldBackspaces(m_workspace);
        QCOMPARE(fields->gtkBackspaceCount(before, typed), std::nullopt);
    }

    // Marks by the thousand cost steps bounded by the typed code's own bound.
    void aLongMarkRunIsRefusedUnread()
    {
        const auto fields = hostkit::createTextFieldBackspaces(m_workspace);
        QCOMPARE(fields->gtkBackspaceCount(QStringLiteral("x "), QStringLiteral("a") + QString(5000, QChar(0x0301))),
                 std::nullopt);
        QCOMPARE(fields->gtkBackspaceCount(QStringLiteral("x ") + QString(5000, QChar(0x0301)), QStringLiteral("`sig")),
                 std::optional<int>(4));
    }

    void lineEditorTakesACharacterWithItsMarks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<int>>("backspaces");
        QTest::newRow("ascii") << "`sig" << std::optional<int>(4);
        QTest::newRow("flag") << "`\U0001F1FA\U0001F1F8" << std::optional<int>(3);
        QTest::newRow("skin-toned emoji") << "`\U0001F44D\U0001F3FD" << std::optional<int>(3);
        QTest::newRow("zwj family") << "`\U0001F468\u200D\U0001F469\u200D\U0001F467" << std::optional<int>(4);
        QTest::newRow("letter and combining accent") << "`e\u0301sig" << std::optional<int>(5);
        QTest::newRow("hindi") << "`\u0928\u092E\u0938\u094D\u0924\u0947" << std::optional<int>(5);
        QTest::newRow("thai") << "`\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35" << std::optional<int>(5);
        QTest::newRow("mark first") << "\u0301sig" << std::optional<int>();
        QTest::newRow("nothing typed") << "" << std::optional<int>();
    }

    void lineEditorTakesACharacterWithItsMarks()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<int>, backspaces);
        const auto fields = hostkit::createTextFieldBackspaces(m_workspace);
        QCOMPARE(fields->lineEditorBackspaceCount(typed), backspaces);
    }

    // A process holding a terminal's master side is a terminal, whatever its toolkit: its
    // keys go to the program reading the terminal, which edits its line or lets the system.
    void aTerminalIsToldByHowItsLineIsEdited()
    {
        const auto fields = hostkit::createTextFieldBackspaces(m_workspace);
        // A terminal's window, as its class names it.
        const auto terminalWindow = std::make_shared<test::FakeRunningApplication>(
            QStringLiteral("XTerm"), std::nullopt, QCoreApplication::applicationPid());
        m_workspace.frontmost = terminalWindow;
        const auto openTerminal = [] {
            int master = -1;
            int terminal = -1;
            if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0)
                return std::pair{-1, -1};
            return std::pair{master, terminal};
        };
        const auto setEdited = [](int terminal, bool edited) { setModes(terminal, edited, true); };
        const auto [firstMaster, first] = openTerminal();
        QVERIFY(firstMaster >= 0);
        setEdited(first, false);
        QCOMPARE(fields->activeWindowToolkit(), TextFieldToolkit::Other);
        setEdited(first, true);
        QCOMPARE(fields->activeWindowToolkit(), TextFieldToolkit::LineEditor);
        // The same process showing an editor, its terminal in a panel: the window is the editor's.
        m_workspace.frontmost = std::make_shared<test::FakeRunningApplication>(QStringLiteral("Geany"), std::nullopt,
                                                                               QCoreApplication::applicationPid());
        QCOMPARE(fields->activeWindowToolkit(), TextFieldToolkit::Other);
        m_workspace.frontmost = terminalWindow;
        const auto [secondMaster, second] = openTerminal();
        QVERIFY(secondMaster >= 0);
        setEdited(second, false);
        QCOMPARE(fields->activeWindowToolkit(), TextFieldToolkit::UndecidedTerminal);
        // The system erases a byte per Backspace there, whichever program reads.
        setModes(first, true, false);
        QCOMPARE(fields->activeWindowToolkit(), TextFieldToolkit::NonUtf8Terminal);
        for (const int file : {firstMaster, first, secondMaster, second})
            close(file);
        QCOMPARE(fields->activeWindowToolkit(), TextFieldToolkit::Other);
    }

    void aTerminalWithManyOpenFilesIsFound_data()
    {
        QTest::addColumn<bool>("masterAbove");
        QTest::newRow("its master below the files") << false;
        // Started with thousands of inherited files, a terminal opens its master above them.
        QTest::newRow("its master above the files") << true;
    }

    // A listing by name puts "3" after thousands of others, and a terminal's master
    // may lie above any number of files: every descriptor is looked at.
    void aTerminalWithManyOpenFilesIsFound()
    {
        QFETCH(bool, masterAbove);
        // 20,000 files, and room for the check's own reads where the limit allows it.
        constexpr rlim_t kRoom = 64;
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &limit), 0);
        const rlimit former = limit;
        limit.rlim_cur = limit.rlim_max = std::max<rlim_t>(limit.rlim_max, 20000 + kRoom);
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            limit = former;
            limit.rlim_cur = limit.rlim_max;
            QCOMPARE(setrlimit(RLIMIT_NOFILE, &limit), 0);
        }
        const rlim_t wanted = std::min<rlim_t>(20000, limit.rlim_cur - kRoom);
        if (wanted < 8192)
            QSKIP("the open-file limit is too low to hold many files");
        int master = -1;
        int terminal = -1;
        const auto openTerminal = [&] {
            QCOMPARE(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
            setModes(terminal, true, true);
        };
        if (!masterAbove)
            openTerminal();
        std::vector<int> files;
        for (int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC); file >= 0;
             file = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
            files.push_back(file);
            if (file >= int(wanted) - 3)
                break;
        }
        if (masterAbove)
            openTerminal();
        QVERIFY(files.size() > 8000);
        QVERIFY(masterAbove ? master > 8000 : master < 1000);

        const std::vector<int> masters =
            hostkit::pseudoTerminalMasters(QCoreApplication::applicationPid()).value_or(std::vector<int>{});
        const auto fields = hostkit::createTextFieldBackspaces(m_workspace);
        m_workspace.frontmost = std::make_shared<test::FakeRunningApplication>(QStringLiteral("XTerm"), std::nullopt,
                                                                               QCoreApplication::applicationPid());
        const TextFieldToolkit toolkit = fields->activeWindowToolkit();
        for (const int file : files)
            ::close(file);
        ::close(master);
        ::close(terminal);
        setrlimit(RLIMIT_NOFILE, &former);
        QCOMPARE(masters, std::vector<int>{master});
        QCOMPARE(toolkit, TextFieldToolkit::LineEditor);
    }

    void aTerminalIsFoundByWhatItsChildrenLead_data()
    {
        QTest::addColumn<Family>("family");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("a terminal with its shell") << Family::TerminalWithItsShell << true;
        QTest::newRow("a terminal whose shell ended") << Family::TerminalWhoseShellEnded << true;
        QTest::newRow("a terminal told by its shell alone") << Family::TerminalToldByItsShellAlone << true;
        // Its child has the terminal it was started in, which another process serves.
        QTest::newRow("a program started in a terminal") << Family::ProgramStartedInATerminal << false;
        QTest::newRow("a child in a session without a terminal") << Family::ChildInASessionWithoutATerminal << false;
    }

    // A terminal starts each shell in a session of its own on the terminal it serves;
    // where none is running, its masters tell.
    void aTerminalIsFoundByWhatItsChildrenLead()
    {
        QFETCH(Family, family);
        QFETCH(bool, terminal);
        const ProcessFamily processes(family);
        QVERIFY(processes.ready());
        QVERIFY(processes.number() >= 0);
        const std::optional<std::vector<int>> numbers = hostkit::servedTerminalNumbers(processes.process());
        QVERIFY(numbers);
        QCOMPARE(*numbers, terminal ? std::vector<int>{processes.number()} : std::vector<int>{});
    }

    void toolkitIsReadFromTheActiveWindowsProcess()
    {
        const auto fields = hostkit::createTextFieldBackspaces(m_workspace);
        QCOMPARE(fields->activeWindowToolkit(), TextFieldToolkit::Other);
        // This test loads Qt, not GTK.
        m_workspace.frontmost = std::make_shared<test::FakeRunningApplication>(QStringLiteral("self"), std::nullopt,
                                                                               QCoreApplication::applicationPid());
        QCOMPARE(fields->activeWindowToolkit(), TextFieldToolkit::Other);
        m_workspace.frontmost =
            std::make_shared<test::FakeRunningApplication>(QStringLiteral("gone"), std::nullopt, 0x7ffffff0);
        QCOMPARE(fields->activeWindowToolkit(), TextFieldToolkit::Other);
    }
};

QTEST_GUILESS_MAIN(TestTextFieldBackspaces)
#include "TestTextFieldBackspaces.moc"
