/*
 * Checks how a chosen desktop entry file becomes an application id and name, and how a stored
 * exclusion becomes a row with name, icon and installed state. The process gets its own XDG
 * folders, filled with small entries before GIO first looks, so results do not depend on the
 * machine. Most checks go through the real registry built on those folders. A fake registry serves
 * where an id could not come from a real file, or where the lookups themselves must be counted.
 */
#include "HostKit/DesktopApplications.h"
#include "presentation/AppExclusionApplicationResolver.h"
#include "support/ErrorTesting.h"
#include "support/FakeDesktopApplications.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;

namespace {

/// Where the private desktop set-up keeps things.
struct Setup {
    // Ends with a slash, so file names are appended directly, while root has none and needs one
    // added.
    QString applications;
    QString root;
};
// Filled once by prepare() and read by the _data slots to form paths, so it must be set before the
// test run starts.
Setup setup;

// Creates the parent folders first, by taking the path up to its last slash, since opening a file
// for writing does not create them. A short write counts as failure, so a truncated entry cannot
// pass for a good one.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The helper's path is a string literal from the build, joined to its neighbours at compile time.
// Exec names a real program because GIO ignores entries whose program it cannot find. The caller
// supplies Name and any further keys, each ending in a line feed.
QByteArray entry(const QByteArray& extra)
{
    return "[Desktop Entry]\nType=Application\nExec=\"" TOVARINE_OPEN_IN_HELPER "\"\n" + extra;
}

/// The ids of entries GIO would find but no stored row may look up.
const QString kControl = QStringLiteral("con\x01trol.desktop");
// Dot files are hidden by convention, yet the entry is written like the others, so a refusal has
// to come from the id check and not from a missing file.
const QString kLeadingDot = QStringLiteral(".dotted.desktop");
// 247 letters and the eight characters of ".desktop" make 255 bytes, the longest id that is still
// accepted and the usual limit for a file name on Linux. One more byte and the file could not be
// created.
const QString kLong = QString(247, QLatin1Char('l')) + QStringLiteral(".desktop");

/// Only these entries exist for GIO in this process: it reads the folders once,
/// at its first lookup, so this runs before anything else.
bool prepare(const QString& root)
{
    setup = {root + QStringLiteral("/data/applications/"), root};
    // All the folders GIO reads for entries and defaults are moved under root, including the
    // user's own. Leaving one out would let entries of the machine running the test into the
    // results. The current desktop's name is removed because GIO also reads settings specific to
    // it.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/home-data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/config-dirs")));
    qunsetenv("XDG_CURRENT_DESKTOP");
    const QString& apps = setup.applications;
    // The chain stops at the first step that fails and reports false, so no test runs on a
    // half-made set-up. The files under elsewhere, files and links lie outside the data folders on
    // purpose, and both links point to the installed editor entry.
    return writeFile(apps + QStringLiteral("editor.desktop"),
                     entry("Name=Test Editor\nIcon=accessories-text-editor\n")) &&
           writeFile(apps + QStringLiteral("blank-name.desktop"), entry("Name=  \nIcon=/opt/icons/blank.png\n")) &&
           writeFile(apps + QStringLiteral("hidden.desktop"), entry("Name=Hidden\nHidden=true\n")) &&
           writeFile(apps + QStringLiteral("sub/nested.desktop"), entry("Name=Nested\n")) &&
           writeFile(apps + kControl, entry("Name=Control\n")) && writeFile(apps + kLeadingDot, entry("Name=Dot\n")) &&
           writeFile(apps + kLong, entry("Name=Long\n")) &&
           writeFile(root + QStringLiteral("/elsewhere/outside.desktop"), entry("Name=Outside\n")) &&
           writeFile(root + QStringLiteral("/files/notes.txt"), "notes") &&
           writeFile(root + QStringLiteral("/files/notes.desktop.txt"), entry("Name=Notes\n")) &&
           QDir().mkpath(root + QStringLiteral("/links")) &&
           QFile::link(apps + QStringLiteral("editor.desktop"), root + QStringLiteral("/links/Editor.DESKTOP")) &&
           QFile::link(apps + QStringLiteral("editor.desktop"), root + QStringLiteral("/links/editor-link.desktop"));
}

} // namespace

// These types travel through test table columns, so Qt's meta-type system must know them. The
// names are fully qualified as the macro is used at global scope.
Q_DECLARE_METATYPE(tovarine::AppExclusion)
Q_DECLARE_METATYPE(tovarine::AppExclusionRowViewState)
Q_DECLARE_METATYPE(tovarine::ResolvedExclusionApplication)

class TestDesktopAppExclusionApplicationResolver final : public QObject {
    Q_OBJECT

    std::unique_ptr<hostkit::DesktopApplications> m_applications = hostkit::createDesktopApplications();
    // Built from the registry above, so it must be declared after it: members are initialized in
    // order of declaration and destroyed in reverse.
    DesktopAppExclusionApplicationResolver m_resolver{*m_applications};

private Q_SLOTS:
    // A path is matched to the installed entry it leads to, so both links give the id
    // "editor.desktop" and not their own file names. The extension may be in upper case on the
    // chosen path.
    void installedEntriesResolve_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<ResolvedExclusionApplication>("resolved");

        const ResolvedExclusionApplication editor{QStringLiteral("editor.desktop"), QStringLiteral("Test Editor")};
        QTest::newRow("an installed entry") << setup.applications + QStringLiteral("editor.desktop") << editor;
        QTest::newRow("a link, upper-case extension") << setup.root + QStringLiteral("/links/Editor.DESKTOP") << editor;
        QTest::newRow("a link") << setup.root + QStringLiteral("/links/editor-link.desktop") << editor;
        // The entry's name is two spaces, which counts as blank. The name then falls back to the
        // file's name without ".desktop", while the id keeps the extension.
        QTest::newRow("a blank name: the file's name")
            << setup.applications + QStringLiteral("blank-name.desktop")
            << ResolvedExclusionApplication{QStringLiteral("blank-name.desktop"), QStringLiteral("blank-name")};
        // The id as GIO gives it, subfolder and ".desktop" included: a captured
        // clip's source is named the same way.
        QTest::newRow("in a subfolder") << setup.applications + QStringLiteral("sub/nested.desktop")
                                        << ResolvedExclusionApplication{QStringLiteral("sub-nested.desktop"),
                                                                        QStringLiteral("Nested")};
    }

    void installedEntriesResolve()
    {
        QFETCH(QString, path);
        QFETCH(ResolvedExclusionApplication, resolved);
        QCOMPARE(m_resolver.resolveApplication(path), resolved);
    }

    // All of these fail with the same error code, whatever the reason. Valid entry text is not
    // enough: the file must have the right extension and be an entry the registry knows, which
    // leaves out hidden ones and those outside the data folders.
    void anythingElseIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("not an entry") << setup.root + QStringLiteral("/files/notes.txt");
        // The content is a complete entry, so the refusal here comes from the name, whose last
        // extension is "txt".
        QTest::newRow("an entry under another name") << setup.root + QStringLiteral("/files/notes.desktop.txt");
        QTest::newRow("outside the data folders") << setup.root + QStringLiteral("/elsewhere/outside.desktop");
        QTest::newRow("hidden") << setup.applications + QStringLiteral("hidden.desktop");
        QTest::newRow("missing") << setup.applications + QStringLiteral("missing.desktop");
        QTest::newRow("a folder") << setup.applications + QStringLiteral("sub");
    }

    void anythingElseIsRefused()
    {
        QFETCH(QString, path);
        QCOMPARE(test::failureOf([&] { m_resolver.resolveApplication(path); }),
                 test::invalidState("invalid-application"));
    }

    // Ids from GIO are derived from file names, so a blank one has to come from the fake. The file
    // exists and the fake lists its path, which leaves the blank id as the reason to refuse.
    void aBlankIdIsRefused()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("blank.desktop"));
        QVERIFY(writeFile(path, entry("Name=Blank\n")));
        test::FakeDesktopApplications registry;
        registry.installed = {{QStringLiteral(" \t"), path, QStringLiteral("Blank"), {}}};
        DesktopAppExclusionApplicationResolver resolver(registry);
        QCOMPARE(test::failureOf([&] { resolver.resolveApplication(path); }),
                 test::invalidState("invalid-application"));
    }

    // The name shown is the registry's if it is not blank, then the stored one if it is not blank.
    // What remains depends on the case: an installed entry with no stored name shows its id, one
    // with a blank stored name shows the file's name, and an entry not installed shows its id.
    void rows_data()
    {
        QTest::addColumn<AppExclusion>("exclusion");
        QTest::addColumn<AppExclusionRowViewState>("row");

        // One date serves all rows, as nothing in the expected row state depends on it.
        const Date at = Date::fromSecondsSince1970(1'700'000'000);
        const QString editor = QStringLiteral("editor.desktop");
        const QString blank = QStringLiteral("blank-name.desktop");
        const QString gone = QStringLiteral("gone.desktop");
        // The icon is passed on as the entry states it, either a theme name or an absolute path.
        // An entry that is not installed has no icon.
        const std::optional<QString> themed = QStringLiteral("accessories-text-editor");
        const std::optional<QString> file = QStringLiteral("/opt/icons/blank.png");

        QTest::newRow("installed: the registry's name")
            << AppExclusion{editor, QStringLiteral("Old name"), at}
            << AppExclusionRowViewState{editor, editor, QStringLiteral("Test Editor"), themed, true};
        QTest::newRow("installed, blank name: the stored one")
            << AppExclusion{blank, QStringLiteral("Stored"), at}
            << AppExclusionRowViewState{blank, blank, QStringLiteral("Stored"), file, true};
        QTest::newRow("installed, blank name, none stored: the id")
            << AppExclusion{blank, std::nullopt, at} << AppExclusionRowViewState{blank, blank, blank, file, true};
        QTest::newRow("installed, blank name, blank stored: the file's name")
            << AppExclusion{blank, QStringLiteral(" "), at}
            << AppExclusionRowViewState{blank, blank, QStringLiteral("blank-name"), file, true};
        QTest::newRow("not installed: the stored name")
            << AppExclusion{gone, QStringLiteral("Gone"), at}
            << AppExclusionRowViewState{gone, gone, QStringLiteral("Gone"), std::nullopt, false};
        QTest::newRow("not installed, empty name: the id")
            << AppExclusion{gone, QString(), at} << AppExclusionRowViewState{gone, gone, gone, std::nullopt, false};
        // The file exists, but Hidden=true makes it count as deleted, so the row matches that of
        // an id with no file at all.
        QTest::newRow("hidden reads as not installed")
            << AppExclusion{QStringLiteral("hidden.desktop"), std::nullopt, at}
            << AppExclusionRowViewState{QStringLiteral("hidden.desktop"), QStringLiteral("hidden.desktop"),
                                        QStringLiteral("hidden.desktop"), std::nullopt, false};
    }

    void rows()
    {
        QFETCH(AppExclusion, exclusion);
        QFETCH(AppExclusionRowViewState, row);
        QCOMPARE(m_resolver.rowState(exclusion), row);
    }

    // An id is accepted only as a plain file name: at most 255 bytes, no slash, no control
    // character, no leading dot, and ending in ".desktop" in lower case.
    void refusedIdsAreNotLookedUp_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");

        QTest::newRow("plain") << QStringLiteral("editor.desktop") << true;
        QTest::newRow("255 bytes") << kLong << true;
        QTest::newRow("256 bytes") << QStringLiteral("l") + kLong << false;
        // Counted in characters this id has 246 + 1 + 8 = 255 and would pass. The accented letter
        // takes two bytes in UTF-8, which makes 256, so the limit is in bytes.
        QTest::newRow("256 bytes in UTF-8") << QString(246, QLatin1Char('l')) + QStringLiteral("é.desktop") << false;
        QTest::newRow("a control character") << kControl << false;
        QTest::newRow("a leading dot") << kLeadingDot << false;
        QTest::newRow("a slash") << QStringLiteral("sub/nested.desktop") << false;
        QTest::newRow("a path") << setup.applications + QStringLiteral("editor.desktop") << false;
        QTest::newRow("no extension") << QStringLiteral("editor") << false;
        // Case matters for a stored id, although a chosen path may end in ".DESKTOP".
        QTest::newRow("another case") << QStringLiteral("editor.DESKTOP") << false;
        QTest::newRow("a window class") << QStringLiteral("TovarineWindow") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void refusedIdsAreNotLookedUp()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(hostkit::isDesktopFileId(id), valid);

        test::FakeDesktopApplications registry;
        DesktopAppExclusionApplicationResolver resolver(registry);
        resolver.rowState({id, std::nullopt, {}});
        // The fake records each lookup as a string. An accepted id is looked up exactly once, by
        // id, and a refused one must not reach the registry at all.
        QCOMPARE(registry.lookups(), valid ? QStringList{QStringLiteral("id:") + id} : QStringList());

        // Real GIO has entries for some refused ids; none of them resolves.
        if (!valid) {
            QVERIFY(!m_resolver.rowState({id, std::nullopt, {}}).isResolved);
            // Asks the registry directly, past the resolver, so the refusal has to hold in both
            // layers.
            QCOMPARE(m_applications->applicationForId(id), std::nullopt);
        }
    }

    // Accepting the 255-byte id is not enough; it also has to find its file through the real
    // registry.
    void aValidLongIdResolves() { QVERIFY(m_resolver.rowState({kLong, std::nullopt, {}}).isResolved); }
};

// The order matters. The environment and the files must be ready before the test object is built,
// since its members create the registry. The folder is declared first and is therefore removed
// last, after everything that may read it. A failed set-up exits with 1 before any test runs.
int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid() || !prepare(root.path()))
        return 1;
    QCoreApplication app(argc, argv);
    TestDesktopAppExclusionApplicationResolver test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDesktopAppExclusionApplicationResolver.moc"
