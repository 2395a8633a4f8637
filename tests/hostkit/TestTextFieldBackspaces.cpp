#include "HostKit/TextFieldBackspaces.h"
#include "support/FakeApplicationWorkspace.h"

#include <QCoreApplication>
#include <QTest>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace tovarine;
using hostkit::TextFieldToolkit;

// GTK's Backspace counted with Pango's own clusters and GLib's NFD, a terminal's line
// editor's by its characters' widths: exactly the typed text goes, or no count is given.
class TestTextFieldBackspaces final : public QObject {
    Q_OBJECT

    test::FakeApplicationWorkspace m_workspace;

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
        m_workspace.frontmost = std::make_shared<test::FakeRunningApplication>(QStringLiteral("self"), std::nullopt,
                                                                               QCoreApplication::applicationPid());
        const auto openTerminal = [] {
            int master = -1;
            int terminal = -1;
            if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0)
                return std::pair{-1, -1};
            return std::pair{master, terminal};
        };
        const auto setEdited = [](int terminal, bool edited) {
            termios modes{};
            QCOMPARE(tcgetattr(terminal, &modes), 0);
            modes.c_lflag = edited ? modes.c_lflag & ~tcflag_t(ICANON) : modes.c_lflag | ICANON;
            QCOMPARE(tcsetattr(terminal, TCSANOW, &modes), 0);
        };
        const auto [firstMaster, first] = openTerminal();
        QVERIFY(firstMaster >= 0);
        setEdited(first, false);
        QCOMPARE(fields->activeWindowToolkit(), TextFieldToolkit::Other);
        setEdited(first, true);
        QCOMPARE(fields->activeWindowToolkit(), TextFieldToolkit::LineEditor);
        const auto [secondMaster, second] = openTerminal();
        QVERIFY(secondMaster >= 0);
        setEdited(second, false);
        QCOMPARE(fields->activeWindowToolkit(), TextFieldToolkit::UndecidedTerminal);
        for (const int file : {firstMaster, first, secondMaster, second})
            close(file);
        QCOMPARE(fields->activeWindowToolkit(), TextFieldToolkit::Other);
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
