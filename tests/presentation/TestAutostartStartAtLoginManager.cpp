/*
 * Runs the start-at-login manager against a real folder on disk and checks what it reads, writes
 * and removes there. init() gives each run a fresh temporary directory and points XDG_CONFIG_HOME
 * at it, so m_folder, entry() and the managers built from them address the same throwaway place.
 * The tests plant a desktop entry or let the manager write one, then compare status() with the
 * bytes, mode or absence of the file. TOVARINE_OPEN_IN_HELPER names the program that such an entry
 * starts. The last two tests use copies of it under awkward paths to check how the Exec line is
 * escaped.
 */
#include "HostKit/Autostart.h"
#include "HostKit/DesktopApplications.h"
#include "presentation/StartAtLoginManager.h"
#include "support/ErrorTesting.h"
#include "support/FileMode.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;
using Status = StartAtLoginStatus;

namespace {

// The && keeps write() from running on a file that did not open, and comparing the count with the
// size turns a short write into false. The file is closed on return, so the caller's next read
// sees the content.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A marker stands in for the content when the file cannot be opened, so a missing file does not
// compare equal to an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Lets the status travel through addColumn and QFETCH as a QVariant. The macro specialises a Qt
// template, so it stands at global scope with the full type name.
Q_DECLARE_METATYPE(tovarine::StartAtLoginStatus)

class TestAutostartStartAtLoginManager final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_folder;
    QString m_program;

    // The flag is captured by value, so the check stays valid after this function returns. Each
    // call builds a new manager; two calls in one test share nothing but the folder on disk.
    AutostartStartAtLoginManager manager(bool supported = true) const
    {
        return AutostartStartAtLoginManager([supported] { return supported; }, m_folder, m_program);
    }
    // Must match the file name the manager uses, because the tests plant files here and expect
    // status() to notice them.
    QString entry() const { return m_folder + QStringLiteral("/com.hollbeck.tovarine.desktop"); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. Assigning m_root deletes the
    // previous directory, so no entry is carried over into the next row.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        // The session's own folder comes from XDG_CONFIG_HOME.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root->path()));
        // Read after the variable is set; the comparison then shows that the redirect took hold.
        // If it did not, init() fails and Qt Test skips the test, which keeps it out of the real
        // autostart folder of whoever runs it.
        m_folder = hostkit::autostartFolder();
        QCOMPARE(m_folder, m_root->path() + QStringLiteral("/autostart"));
        m_program = QStringLiteral(TOVARINE_OPEN_IN_HELPER);
    }

    // Enabled means the session would start the entry, Disabled that the entry is switched off,
    // and MissingLoginItem that a file is there but cannot start a program.
    void statusOfTheEntry_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Status>("status");

        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Tovarine\n";
        const QByteArray exec = "Exec=\"" TOVARINE_OPEN_IN_HELPER "\"\n";
        QTest::newRow("ours") << head + exec << Status::Enabled;
        // Neither quoted nor absolute, so the program has to be looked up on PATH.
        QTest::newRow("a program on PATH") << head + "Exec=sh -c true\n" << Status::Enabled;
        QTest::newRow("hidden") << head + exec + "Hidden=true\n" << Status::Disabled;
        QTest::newRow("switched off in the session") << head + exec + "X-GNOME-Autostart-enabled=false\n"
                                                     << Status::Disabled;
        // Hidden is weighed before the program: the same dead path without Hidden, in "program
        // gone" below, counts as missing rather than disabled.
        QTest::newRow("hidden, program gone") << head + "Exec=/nonexistent/tovarine\nHidden=true\n" << Status::Disabled;
        QTest::newRow("switched on in the session") << head + exec + "X-GNOME-Autostart-enabled=true\n"
                                                    << Status::Enabled;
        QTest::newRow("not a key file") << QByteArray("\x01\x02 garbage\n") << Status::MissingLoginItem;
        QTest::newRow("no entry group") << QByteArray("[Other]\nType=Application\n") << Status::MissingLoginItem;
        QTest::newRow("not an application")
            << QByteArray("[Desktop Entry]\nType=Link\nURL=https://example.com\n") << Status::MissingLoginItem;
        QTest::newRow("program gone") << head + "Exec=\"/nonexistent/tovarine\"\n" << Status::MissingLoginItem;
        QTest::newRow("no Exec") << head << Status::MissingLoginItem;
        QTest::newRow("unterminated quote") << head + "Exec=\"" TOVARINE_OPEN_IN_HELPER "\n"
                                            << Status::MissingLoginItem;
        // A field code stands for an argument supplied at launch, so it cannot be part of the
        // program's own name.
        QTest::newRow("a field code in the program") << head + "Exec=/usr/bin/%f\n" << Status::MissingLoginItem;
    }

    void statusOfTheEntry()
    {
        QFETCH(QByteArray, content);
        QFETCH(Status, status);
        // Taken before the folder exists: no entry at all means Disabled, not missing.
        QCOMPARE(manager().status(), Status::Disabled);
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(writeFile(entry(), content));

        QCOMPARE(manager().status(), status);
        // The lack of support outranks whatever the file says, so each row gives Unavailable here.
        QCOMPARE(manager(false).status(), Status::Unavailable);
    }

    void anUnreadableEntryIsMissing()
    {
        // Makes a directory at the entry's own path, so something exists there that cannot be read
        // as a file.
        QVERIFY(QDir().mkpath(entry()));
        QCOMPARE(manager().status(), Status::MissingLoginItem);
    }

    void switchingOnWritesAPrivateEntry()
    {
        AutostartStartAtLoginManager login = manager();
        QVERIFY(login.supportsModernLoginItems());
        login.setEnabled(true);

        QCOMPARE(login.status(), Status::Enabled);
        QCOMPARE(test::fileMode(entry()), 0600);
        // Compared byte for byte, so the order of the keys, the quotes around the program and the
        // last newline are fixed as well.
        QCOMPARE(readFile(entry()), QByteArray("[Desktop Entry]\nType=Application\nName=Tovarine\nExec=\"" +
                                               QFile::encodeName(m_program) + "\"\nIcon=com.hollbeck.tovarine\n"));

        // Written anew over an entry the session skips.
        QVERIFY(writeFile(entry(), "[Desktop Entry]\nType=Application\nExec=sh\nHidden=true\n"));
        // sh can be found, so Hidden=true alone causes this. Enabled after the next call shows
        // that the old line did not survive.
        QCOMPARE(login.status(), Status::Disabled);
        login.setEnabled(true);
        QCOMPARE(login.status(), Status::Enabled);
        QCOMPARE(test::fileMode(entry()), 0600);
    }

    void aLinkInTheEntrysPlaceIsNeverWrittenThrough()
    {
        const QString target = m_root->filePath(QStringLiteral("someone else's file"));
        const QByteArray before = "not an autostart entry\n";
        QVERIFY(writeFile(target, before));
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(QFile::link(target, entry()));

        AutostartStartAtLoginManager login = manager();
        login.setEnabled(true);

        // Writing through the link would have changed this text. The manager has to put a regular
        // file in the link's place instead.
        QCOMPARE(readFile(target), before);
        QVERIFY(!QFileInfo(entry()).isSymLink());
        QCOMPARE(test::fileMode(entry()), 0600);
        QCOMPARE(login.status(), Status::Enabled);
    }

    void switchingOffRemovesAnyEntryOfOurs_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Empty content tells the test to plant no entry, so this row switches off something that
        // was not on.
        QTest::newRow("none") << QByteArray();
        QTest::newRow("working") << QByteArray("[Desktop Entry]\nType=Application\nExec=sh\n");
        QTest::newRow("broken") << QByteArray("[Desktop Entry]\nType=Application\nExec=/nonexistent/tovarine\n");
    }

    void switchingOffRemovesAnyEntryOfOurs()
    {
        QFETCH(QByteArray, content);
        if (!content.isEmpty()) {
            QVERIFY(QDir().mkpath(m_folder));
            QVERIFY(writeFile(entry(), content));
        }
        // A neighbour that must survive, since removal may take just the manager's own entry. The
        // folder is made here again because the "none" row skipped the block above.
        const QString other = m_folder + QStringLiteral("/another.desktop");
        QVERIFY(QDir().mkpath(m_folder) && writeFile(other, "[Desktop Entry]\n"));

        AutostartStartAtLoginManager login = manager();
        QCOMPARE(test::failureOf([&] { login.setEnabled(false); }), QStringLiteral("no error"));

        QVERIFY(!QFile::exists(entry()));
        QVERIFY(QFile::exists(other));
        QCOMPARE(login.status(), Status::Disabled);
    }

    void unsupportedChangesNothing()
    {
        AutostartStartAtLoginManager login = manager(false);
        QVERIFY(!login.supportsModernLoginItems());
        QCOMPARE(test::failureOf([&] { login.setEnabled(true); }), test::invalidState("start-at-login-unavailable"));
        QCOMPARE(test::failureOf([&] { login.setEnabled(false); }), test::invalidState("start-at-login-unavailable"));
        // Not even the folder appears, so the refusal has to come before any work on disk.
        QVERIFY(!QFile::exists(m_folder));
    }

    void aFolderThatCannotBeMadeThrows()
    {
        // Directories cannot be created under /proc, even by root, so this fails whichever user
        // runs the tests.
        AutostartStartAtLoginManager login([] { return true; }, QStringLiteral("/proc/tovarine-autostart"), m_program);
        QCOMPARE(test::failureOf([&] { login.setEnabled(true); }), test::platformFailed("write-autostart-entry"));
        QCOMPARE(login.status(), Status::Disabled);
    }

    void anUnwritableFolderChangesNothing()
    {
        const QByteArray before = "[Desktop Entry]\nType=Application\nExec=sh\nHidden=true\n";
        QVERIFY(QDir().mkpath(m_folder) && writeFile(entry(), before));
        AutostartStartAtLoginManager login = manager();
        {
            // Lives for this one call and is gone before the checks below read the folder.
            const test::FullDisk full;
            QCOMPARE(test::failureOf([&] { login.setEnabled(true); }), test::platformFailed("write-autostart-entry"));
        }
        QCOMPARE(readFile(entry()), before);
        // Hidden files are listed too, so a leftover temporary file would show even if its name
        // began with a dot.
        QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("com.hollbeck.tovarine.desktop")});
        QCOMPARE(login.status(), Status::Disabled);
    }

    void theEntryStartsAProgramWhosePathNeedsQuoting()
    {
        // Inside a quoted Exec argument the double quote, dollar sign, backtick and backslash each
        // need a backslash, and the space needs the quotes themselves.
        const QString folder = m_root->path() + QStringLiteral("/a b\"c$d`e\\f");
        const QString program = folder + QStringLiteral("/tovarine helper");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(QStringLiteral(TOVARINE_OPEN_IN_HELPER), program));
        const QString record = m_root->path() + QStringLiteral("/started");
        // Set before the launch so that the started program inherits it and knows where to write
        // its record.
        qputenv("TOVARINE_HELPER_RECORD", QFile::encodeName(record));

        AutostartStartAtLoginManager login([] { return true; }, m_folder, program);
        login.setEnabled(true);
        QCOMPARE(login.status(), Status::Enabled);

        QString error;
        const std::unique_ptr<hostkit::DesktopApplications> applications = hostkit::createDesktopApplications();
        QVERIFY2(applications->launchURIs(entry(), {}, &error), qPrintable(error));
        // The launch does not wait for the program, so the record is polled for up to ten seconds.
        // Until it exists, readFile() returns its marker, which does not match.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(record), QFile::encodeName(program) + '\n', 10000);
    }

    void aPercentSignIsWrittenAsAFieldCodeEscape()
    {
        // GLib 2.74 checks the program before it undoes "%%", so it cannot start
        // this entry; the desktop-entry rules, which other sessions follow, read it.
        const QString folder = m_root->path() + QStringLiteral("/50% off");
        const QString program = folder + QStringLiteral("/tovarine");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(QStringLiteral(TOVARINE_OPEN_IN_HELPER), program));

        AutostartStartAtLoginManager login([] { return true; }, m_folder, program);
        login.setEnabled(true);
        // The folder "50% off" must appear as "50%% off" in the Exec line. The rest of the path
        // has no percent sign, so the folder alone goes through replace().
        QVERIFY(readFile(entry()).contains("Exec=\"" + QFile::encodeName(folder).replace("%", "%%") + "/tovarine\"\n"));
        // A program that is gone would give MissingLoginItem, so Enabled means that status()
        // turned "%%" back into "%" before looking for the file.
        QCOMPARE(login.status(), Status::Enabled);
    }
};

QTEST_GUILESS_MAIN(TestAutostartStartAtLoginManager)
#include "TestAutostartStartAtLoginManager.moc"
