/*
 * Checks where the application's data, configuration and temporary folders lie, that they are
 * private, and how private files are written. Every test runs in an environment that init() points
 * into one temporary root; cleanup() puts the variables back and empties the root. Tests therefore
 * plant folders, links and modes under that root first, and only then call the function under
 * test. Expected paths are built from the same root and, for the shared temporary folder, from the
 * effective user id.
 */
#include "HostKit/AppFolders.h"
#include "support/FileMode.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tovarine::hostkit;

class TestAppFolders final : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // The variables init() changes and cleanup() restores. m_saved holds their old values at the
    // same indexes, so a test that changes another variable must add it here.
    const QList<QByteArray> m_variables{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};
    QList<QByteArray> m_saved;

    QString sub(const QString& name) const { return m_root.path() + QLatin1Char('/') + name; }

private Q_SLOTS:
    // Runs before each row, not once per class, so m_saved is cleared first; otherwise the values
    // would pile up and the indexes in cleanup() would point at the first row's.
    void init()
    {
        QVERIFY(m_root.isValid());
        m_saved.clear();
        for (const QByteArray& name : m_variables)
            m_saved << qgetenv(name.constData());
        qputenv("HOME", QFile::encodeName(sub(QStringLiteral("home"))));
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_RUNTIME_DIR");
        // TMPDIR has to name a folder that exists: an absolute but missing one is passed over for
        // /tmp, as a test below expects.
        QVERIFY(QDir().mkpath(sub(QStringLiteral("tmp"))));
        qputenv("TMPDIR", QFile::encodeName(sub(QStringLiteral("tmp"))));
    }

    void cleanup()
    {
        for (qsizetype i = 0; i < m_variables.size(); ++i)
            qputenv(m_variables[i].constData(), m_saved[i]);
        // This removes the root itself as well, so it is made again under the same path.
        // m_root.path() stays the same for the whole run, and sub() with it.
        QDir(m_root.path()).removeRecursively();
        QDir().mkpath(m_root.path());
    }

    void dataAndConfigFoldersFollowXdgVariables()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(sub(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(sub(QStringLiteral("config"))));
        QString error;
        QCOMPARE(appDataFolder(&error), sub(QStringLiteral("data/com.hollbeck.tovarine")));
        // The test never makes this folder, so finding it with mode 0700 shows that asking for the
        // path also creates it.
        QCOMPARE(tovarine::test::fileMode(sub(QStringLiteral("data/com.hollbeck.tovarine"))), 0700);
        QCOMPARE(configFilePath(&error), sub(QStringLiteral("config/com.hollbeck.tovarine/Tovarine.conf")));
        QCOMPARE(tovarine::test::fileMode(sub(QStringLiteral("config/com.hollbeck.tovarine"))), 0700);
        // For the configuration only the folder is created; the file is left to whoever writes it
        // first.
        QVERIFY(!QFile::exists(sub(QStringLiteral("config/com.hollbeck.tovarine/Tovarine.conf"))));
    }

    void relativeXdgVariablesFallBackToHome()
    {
        qputenv("XDG_DATA_HOME", "relative/data");
        qputenv("XDG_CONFIG_HOME", "relative/config");
        QCOMPARE(appDataFolder(), sub(QStringLiteral("home/.local/share/com.hollbeck.tovarine")));
        QCOMPARE(configFilePath(), sub(QStringLiteral("home/.config/com.hollbeck.tovarine/Tovarine.conf")));
    }

    void temporaryFolderPrefersOwnRuntimeFolder_data()
    {
        QTest::addColumn<int>("runtimeMode");
        QTest::addColumn<bool>("usesRuntime");
        QTest::newRow("private runtime folder") << 0700 << true;
        QTest::newRow("runtime folder others can enter") << 0755 << false;
        // A mode of -1 stands for no folder at all: the test then skips the setup and
        // XDG_RUNTIME_DIR stays unset, as init() left it.
        QTest::newRow("no runtime folder") << -1 << false;
    }

    void temporaryFolderPrefersOwnRuntimeFolder()
    {
        QFETCH(int, runtimeMode);
        QFETCH(bool, usesRuntime);
        if (runtimeMode >= 0) {
            QVERIFY(QDir().mkpath(sub(QStringLiteral("runtime"))));
            // Set by chmod because the mode mkpath gives depends on the umask, and the rows need
            // exactly 0700 or 0755.
            QCOMPARE(::chmod(QFile::encodeName(sub(QStringLiteral("runtime"))).constData(), mode_t(runtimeMode)), 0);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(sub(QStringLiteral("runtime"))));
        }
        // Under the runtime folder, which belongs to one user, the name is plain. Under the shared
        // temporary folder it carries the user id, so two users do not meet at one path.
        const QString expected = usesRuntime ? sub(QStringLiteral("runtime/com.hollbeck.tovarine"))
                                             : sub(QStringLiteral("tmp/com.hollbeck.tovarine-%1").arg(geteuid()));
        QString error;
        QCOMPARE(privateTemporaryFolder(&error), expected);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(tovarine::test::fileMode(expected), 0700);
        // What must outlive the session never goes to the runtime folder.
        QCOMPARE(privateSystemTemporaryFolder(), sub(QStringLiteral("tmp/com.hollbeck.tovarine-%1").arg(geteuid())));
    }

    void temporaryFolderWithoutUsableTmpdirLiesUnderTmp_data()
    {
        QTest::addColumn<QByteArray>("tmpdir");
        QTest::newRow("unset") << QByteArray();
        // Empty but not null, unlike the row above. The test tells the two apart with isNull():
        // one unsets TMPDIR, the other sets it to nothing.
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("relative to an existing folder") << QByteArray("tmp");
        QTest::newRow("relative to nothing") << QByteArray("no/such/folder");
        // Data functions run before init(), which does no harm here: sub() needs only the root's
        // path, and nothing creates `missing`.
        QTest::newRow("absolute, missing") << QFile::encodeName(sub(QStringLiteral("missing")));
    }

    void temporaryFolderWithoutUsableTmpdirLiesUnderTmp()
    {
        QFETCH(QByteArray, tmpdir);
        if (tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpdir);
        const QString previous = QDir::currentPath();
        // From the root, the relative `tmp` names the folder init() made. A lookup that accepted
        // relative paths would find it, and the row would fail.
        QVERIFY(QDir::setCurrent(m_root.path()));
        const auto folder = privateTemporaryFolder();
        // The working directory is put back before the comparison, since a failing QCOMPARE
        // returns at once and would leave later tests in the root.
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(folder, QStringLiteral("/tmp/com.hollbeck.tovarine-%1").arg(geteuid()));
    }

    void sharedTemporaryFolderRefusesPlantedEntries_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::newRow("symlink to a folder") << QStringLiteral("symlink");
        QTest::newRow("folder of another user") << QStringLiteral("foreign");
        QTest::newRow("plain file") << QStringLiteral("file");
    }

    void sharedTemporaryFolderRefusesPlantedEntries()
    {
        QFETCH(QString, plant);
        const QString name = sub(QStringLiteral("tmp/com.hollbeck.tovarine-%1").arg(geteuid()));
        const QByteArray native = QFile::encodeName(name);
        if (plant == QLatin1String("symlink")) {
            QVERIFY(QDir().mkpath(sub(QStringLiteral("elsewhere"))));
            // The link leads to a folder this user owns. A check that followed it would find
            // nothing wrong, so the refusal has to come from looking at the entry itself.
            QCOMPARE(::symlink(QFile::encodeName(sub(QStringLiteral("elsewhere"))).constData(), native.constData()), 0);
        } else if (plant == QLatin1String("foreign")) {
            // Only root can give a folder away. The skip ends this row alone; the other two still
            // run.
            if (geteuid() != 0)
                QSKIP("Needs root to plant a folder owned by another user");
            QCOMPARE(::mkdir(native.constData(), 0700), 0);
            QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        } else {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QString error;
        QVERIFY(!privateTemporaryFolder(&error));
        QVERIFY(!error.isEmpty());
    }

    void ownFolderIsNarrowedToPrivate()
    {
        const QString name = sub(QStringLiteral("tmp/com.hollbeck.tovarine-%1").arg(geteuid()));
        QVERIFY(QDir().mkpath(name));
        // A folder of the user's own that is too open is repaired, not refused: 0777 becomes 0700
        // and the same path is returned.
        QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0777), 0);
        QCOMPARE(privateTemporaryFolder(), name);
        QCOMPARE(tovarine::test::fileMode(name), 0700);
    }

    // A store as versions before the private modes left it: what is open to others is narrowed,
    // a folder already 0700 is not walked again, and no link is followed out of the folder.
    void contentsLeftOpenAreNarrowed()
    {
        const QString data = sub(QStringLiteral("data"));
        const QString outside = sub(QStringLiteral("outside.txt"));
        // A trailing slash marks a folder. Parents stand before their contents, and each folder
        // mode keeps the owner's access, so later entries can still be created after the chmod.
        const QList<std::pair<QString, int>> entries{
            {QStringLiteral("Tovarine.sqlite.protection.json"), 0644},
            {QStringLiteral("Payloads/"), 0755},
            {QStringLiteral("Payloads/ab/"), 0755},
            {QStringLiteral("Payloads/ab/abc/"), 0700},
            {QStringLiteral("Payloads/ab/abc/payload-1.bin"), 0644},
            {QStringLiteral("Payloads/ab/abc/payload-2.bin"), 0600},
            {QStringLiteral("Backups/"), 0755},
            {QStringLiteral("Backups/manual.backup"), 0664},
            {QStringLiteral("Keys/"), 0700},
            {QStringLiteral("Keys/keys.json"), 0644},
        };
        QVERIFY(QDir().mkpath(data));
        for (const auto& [name, mode] : entries) {
            const QString path = data + QLatin1Char('/') + name;
            if (name.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(path));
            } else {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        }
        QFile other(outside);
        QVERIFY(other.open(QIODevice::WriteOnly));
        QCOMPARE(::chmod(QFile::encodeName(outside).constData(), 0644), 0);
        // The link lies in a folder that is walked. chmod follows links, so narrowing this entry
        // by its path would turn the outside file from 0644 to 0600.
        QVERIFY(QFile::link(outside, data + QStringLiteral("/Payloads/ab/link")));

        // The six are protection.json, `Payloads/`, `ab/`, payload-1.bin, `Backups/` and
        // manual.backup. payload-1.bin counts although `abc/` was 0700 already, because folders
        // above it were open; keys.json has no such folder between it and the store.
        QCOMPARE(narrowPrivateFolderContents(data), 6);
        const QMap<QString, int> expected{
            {QStringLiteral("Tovarine.sqlite.protection.json"), 0600},
            {QStringLiteral("Payloads/"), 0700},
            {QStringLiteral("Payloads/ab/"), 0700},
            {QStringLiteral("Payloads/ab/abc/"), 0700},
            {QStringLiteral("Payloads/ab/abc/payload-1.bin"), 0600},
            {QStringLiteral("Payloads/ab/abc/payload-2.bin"), 0600},
            {QStringLiteral("Backups/"), 0700},
            {QStringLiteral("Backups/manual.backup"), 0600},
            {QStringLiteral("Keys/"), 0700},
            // Inside a folder found private: another version's, left as it is.
            {QStringLiteral("Keys/keys.json"), 0644},
        };
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(tovarine::test::fileMode(data + QLatin1Char('/') + it.key()), it.value());
        QCOMPARE(tovarine::test::fileMode(outside), 0644);
        // Narrowed once, a store costs no second walk.
        QCOMPARE(narrowPrivateFolderContents(data), 0);
    }

    void aWriteThatFailsKeepsTheOldFile()
    {
        const QString path = sub(QStringLiteral("private.txt"));
        QVERIFY(writePrivateFileAtomically(path, "earlier"));
        QString error;
        {
            // The braces end this object's life before the checks below open the file again.
            const tovarine::test::FullDisk full;
            QVERIFY(!writePrivateFileAtomically(path, "later", &error));
        }
        QVERIFY(!error.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("earlier"));
        // The pattern and the Hidden flag also catch a leftover whose name starts with the file's
        // own, so a failed write must clean up after itself.
        QCOMPARE(QDir(m_root.path()).entryList({QStringLiteral("private.txt*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("private.txt")});
    }
};

QTEST_GUILESS_MAIN(TestAppFolders)
#include "TestAppFolders.moc"
