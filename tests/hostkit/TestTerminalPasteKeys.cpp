#include "HostKit/PasteKeys.h"
#include "support/WindowHelper.h"

#include <QGuiApplication>
#include <QTest>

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
std::optional<char> keystrokeAsAnotherUser(qint64 pid, const QString& windowClass)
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
            result = files >= 0 ? 'u' : char('0' + int(hostkit::pasteKeystrokeOfProcess(pid, windowClass)));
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

} // namespace

class TestTerminalPasteKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aProcessThatCannotBeReadIsToldByWhatCanBe_data()
    {
        QTest::addColumn<test::FieldToolkit>("toolkit");
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<PasteKeystroke>("readable");
        QTest::addColumn<PasteKeystroke>("unreadable");
        // Named by its own name, whatever class its starter gave its window.
        QTest::newRow("xterm") << test::FieldToolkit::Terminal << QStringLiteral("TovarineTextTarget")
                               << PasteKeystroke::ShiftInsertFromPrimarySelection
                               << PasteKeystroke::ShiftInsertFromPrimarySelection;
        QTest::newRow("xfce4-terminal") << test::FieldToolkit::VteTerminal << QStringLiteral("Xfce4-terminal")
                                        << PasteKeystroke::ControlShiftV << PasteKeystroke::ControlShiftV;
        // Its own name tells nothing; its window's class does.
        QTest::newRow("a window of a terminal's class") << test::FieldToolkit::Qt << QStringLiteral("Mate-terminal")
                                                        << PasteKeystroke::ControlV << PasteKeystroke::ControlShiftV;
        // Nothing tells whether it is a terminal: no key, as for a terminal not known.
        QTest::newRow("nothing tells") << test::FieldToolkit::Qt << QStringLiteral("TovarineTextTarget")
                                       << PasteKeystroke::ControlV << PasteKeystroke::Unknown;
    }

    // Root's terminal as a desktop's menu starts it: its open files, map and executable
    // are closed to the user, its name (comm) and its window's class are not.
    void aProcessThatCannotBeReadIsToldByWhatCanBe()
    {
        QFETCH(test::FieldToolkit, toolkit);
        QFETCH(QString, windowClass);
        QFETCH(PasteKeystroke, readable);
        QFETCH(PasteKeystroke, unreadable);
        if (::geteuid() != 0)
            QSKIP("Only root can read its process as another user here.");
        test::WindowHelper window(toolkit, windowClass, QStringLiteral("Paste target"), QString());
        QVERIFY(window.windowId() != 0);

        QCOMPARE(hostkit::pasteKeystrokeOfProcess(window.processId(), windowClass), readable);
        const std::optional<char> asAnotherUser = keystrokeAsAnotherUser(window.processId(), windowClass);
        QVERIFY2(asAnotherUser, "no child could ask as another user");
        QVERIFY2(*asAnotherUser != 'u', "another user could read the process's open files");
        QCOMPARE(*asAnotherUser, code(unreadable));
    }
};

QTEST_MAIN(TestTerminalPasteKeys)
#include "TestTerminalPasteKeys.moc"
