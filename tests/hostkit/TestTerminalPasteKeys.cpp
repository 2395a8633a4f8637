#include "HostKit/PasteKeys.h"
#include "support/WindowHelper.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <memory>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tovarine;
using hostkit::PasteKeystroke;

namespace {

constexpr uid_t kNobody = 65534;

/// Process `pid`'s paste key as a user who cannot read its open files, its map or its
/// executable reads it: a child that drops to nobody asks, as the app asks about root's
/// terminal. 'u' when the child could still read the open files, none when it could not ask.
std::optional<char> keystrokeAsAnotherUser(qint64 pid, const QString& windowClass, bool terminalEntry)
{
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0)
        return std::nullopt;
    const QByteArray folder = QByteArray("/proc/") + QByteArray::number(pid) + "/fd";
    const pid_t child = ::fork();
    if (child == 0) {
        char result = '-';
        if (::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
            ::setresuid(kNobody, kNobody, kNobody) == 0) {
            const int files = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
            result =
                files >= 0 ? 'u' : char('0' + int(hostkit::pasteKeystrokeOfProcess(pid, windowClass, terminalEntry)));
        }
        (void)!::write(answer[1], &result, 1);
        ::_exit(0);
    }
    ::close(answer[1]);
    char result = '-';
    const bool read = child > 0 && ::read(answer[0], &result, 1) == 1;
    ::close(answer[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    if (!read || result == '-')
        return std::nullopt;
    return result;
}

char code(PasteKeystroke keystroke)
{
    return char('0' + int(keystroke));
}

/// The window a row starts.
enum class Shown {
    Xterm,
    Xfce4Terminal,
    /// A Qt field.
    Field,
    /// A Qt field in a process serving a pseudo-terminal and mapping VTE's widget, as an
    /// editor with a terminal panel.
    EditorWithTerminalPanel,
    /// A Qt field in a process serving a pseudo-terminal, mapping no terminal widget.
    FieldServingATerminal,
};

} // namespace

Q_DECLARE_METATYPE(Shown)

class TestTerminalPasteKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aWindowIsATerminalWhereSomethingSaysSo_data()
    {
        QTest::addColumn<Shown>("shown");
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<bool>("terminalEntry");
        QTest::addColumn<PasteKeystroke>("readable");
        QTest::addColumn<PasteKeystroke>("unreadable");
        // Named by its own name, whatever class its starter gave its window.
        QTest::newRow("xterm") << Shown::Xterm << QStringLiteral("TovarineTextTarget") << false
                               << PasteKeystroke::ShiftInsertFromPrimarySelection
                               << PasteKeystroke::ShiftInsertFromPrimarySelection;
        QTest::newRow("xfce4-terminal") << Shown::Xfce4Terminal << QStringLiteral("Xfce4-terminal") << false
                                        << PasteKeystroke::ControlShiftV << PasteKeystroke::ControlShiftV;
        // Its own name tells nothing; its window's class does.
        QTest::newRow("a window of a terminal's class") << Shown::Field << QStringLiteral("Mate-terminal") << false
                                                        << PasteKeystroke::ControlV << PasteKeystroke::ControlShiftV;
        // Nothing says it is a terminal: a window as any other, root's editor included.
        QTest::newRow("nothing tells") << Shown::Field << QStringLiteral("TovarineTextTarget") << false
                                       << PasteKeystroke::ControlV << PasteKeystroke::ControlV;
        // A process showing a terminal in a panel of its window is not a terminal's window.
        QTest::newRow("an editor with a terminal panel")
            << Shown::EditorWithTerminalPanel << QStringLiteral("Geany") << false << PasteKeystroke::ControlV
            << PasteKeystroke::ControlV;
        // A terminal only its desktop entry names: the widget it maps confirms the key.
        QTest::newRow("a terminal its entry names, mapping VTE")
            << Shown::EditorWithTerminalPanel << QStringLiteral("TovarineTextTarget") << true
            << PasteKeystroke::ControlShiftV << PasteKeystroke::Unknown;
        QTest::newRow("a terminal its entry names, mapping no widget known")
            << Shown::FieldServingATerminal << QStringLiteral("TovarineTextTarget") << true << PasteKeystroke::Unknown
            << PasteKeystroke::Unknown;
        // An entry naming a terminal says nothing of a process that serves none.
        QTest::newRow("an entry naming a terminal, no terminal served")
            << Shown::Field << QStringLiteral("TovarineTextTarget") << true << PasteKeystroke::ControlV
            << PasteKeystroke::Unknown;
    }

    // Read as its owner and as another user, who cannot read its open files, its map or its
    // executable (root's window on the user's display), only its name (comm) and its window's class.
    void aWindowIsATerminalWhereSomethingSaysSo()
    {
        QFETCH(Shown, shown);
        QFETCH(QString, windowClass);
        QFETCH(bool, terminalEntry);
        QFETCH(PasteKeystroke, readable);
        QFETCH(PasteKeystroke, unreadable);
        if (::geteuid() != 0)
            QSKIP("Only root can read its process as another user here.");
        std::unique_ptr<test::WindowHelper> window;
        const QString title = QStringLiteral("Paste target");
        switch (shown) {
        case Shown::Xterm:
            window = std::make_unique<test::WindowHelper>(test::FieldToolkit::Terminal, windowClass, title, QString());
            break;
        case Shown::Xfce4Terminal:
            window =
                std::make_unique<test::WindowHelper>(test::FieldToolkit::VteTerminal, windowClass, title, QString());
            break;
        case Shown::Field:
            window = std::make_unique<test::WindowHelper>(test::FieldToolkit::Qt, windowClass, title, QString());
            break;
        case Shown::EditorWithTerminalPanel:
        case Shown::FieldServingATerminal: {
            test::FieldPasting pasting;
            pasting.servesTerminal = true;
            pasting.mapsTerminalWidget = shown == Shown::EditorWithTerminalPanel;
            window = std::make_unique<test::WindowHelper>(windowClass, title, QString(), pasting);
            break;
        }
        }
        QVERIFY(window->windowId() != 0);

        const qint64 pid = window->processId();
        QCOMPARE(hostkit::pasteKeystrokeOfProcess(pid, windowClass, terminalEntry), readable);
        QCOMPARE(hostkit::isTerminalWindow(pid, windowClass, terminalEntry), readable != PasteKeystroke::ControlV);
        const std::optional<char> asAnotherUser = keystrokeAsAnotherUser(pid, windowClass, terminalEntry);
        QVERIFY2(asAnotherUser, "no child could ask as another user");
        QVERIFY2(*asAnotherUser != 'u', "another user could read the process's open files");
        QCOMPARE(*asAnotherUser, code(unreadable));
    }

    void aWindowOfNoProcessHereIsToldByItsClass_data()
    {
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<PasteKeystroke>("keystroke");
        QTest::addColumn<bool>("asksEachNewOwner");
        bool read = false;
        QFile maximum(QStringLiteral("/proc/sys/kernel/pid_max"));
        const qint64 beyond =
            (maximum.open(QIODevice::ReadOnly) ? maximum.readAll().trimmed().toLongLong(&read) : 0) + 1;
        // Another machine's window (over ssh) names no process here; a pid above the
        // system's highest belongs to no process.
        for (const qint64 pid : {qint64(0), read ? beyond : qint64(0x7ffffffe)}) {
            const QByteArray at = pid == 0 ? "no process" : "a pid this host does not have";
            QTest::addRow("%s, xterm's class", at.constData())
                << pid << QStringLiteral("XTerm") << PasteKeystroke::ShiftInsertFromPrimarySelection << false;
            QTest::addRow("%s, GNOME Terminal's class", at.constData())
                << pid << QStringLiteral("Gnome-terminal") << PasteKeystroke::ControlShiftV << true;
            QTest::addRow("%s, an editor's class", at.constData())
                << pid << QStringLiteral("Mousepad") << PasteKeystroke::ControlV << false;
        }
    }

    void aWindowOfNoProcessHereIsToldByItsClass()
    {
        QFETCH(qint64, pid);
        QFETCH(QString, windowClass);
        QFETCH(PasteKeystroke, keystroke);
        QFETCH(bool, asksEachNewOwner);
        QCOMPARE(hostkit::pasteKeystrokeOfProcess(pid, windowClass), keystroke);
        QCOMPARE(hostkit::asksEachNewClipboardOwner(pid, windowClass), asksEachNewOwner);
    }
};

QTEST_MAIN(TestTerminalPasteKeys)
#include "TestTerminalPasteKeys.moc"
