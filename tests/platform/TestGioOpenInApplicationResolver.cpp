/*
 * Checks how OpenInApplicationResolver finds and starts applications, against a small desktop
 * database built in a temporary folder. main() writes the database and points the environment at
 * it before anything can ask GIO. The entries start a helper program that appends what it was
 * given to a record file, and launches() reads that file back. Since launches happen in other
 * processes, tests that expect nothing more to start call settle(), which opens a last known URL
 * and waits until it is recorded. A scripted picker stands in for the user's choice.
 */
#include "HostKit/DesktopApplications.h"
#include "platform/OpenInApplicationResolver.h"
#include "support/ErrorTesting.h"
#include "support/ScriptedApplicationPicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;

namespace {

// The editor is the default for text files and for the test scheme, and the viewer handles text
// files only as an alternative. The file names double as the application ids compared in the
// tests.
const QString kEditor = QStringLiteral("tovarine-test-editor.desktop");
const QString kViewer = QStringLiteral("tovarine-test-viewer.desktop");

/// The private desktop set-up: where the entries are and where the helper records launches.
struct Setup {
    // This folder is the one system data folder GIO is told about. It holds the entries, their
    // cache and the MIME patterns.
    QString data;
    // Documents live here. Most tests just name a file in it, and one writes a real one.
    QString files;
    // The path is written into the entries' Exec lines, so the helper learns from its arguments
    // where to record.
    QString record;
    /// A desktop file outside the database whose program does not exist.
    QString broken;
};
// Filled once by prepare() and read by the helpers below and by the tests, so none of them may run
// earlier.
Setup setup;

bool writeFile(const QString& path, const QByteArray& content)
{
    // Parent folders are made first, as opening a file for writing does not create them. The
    // section drops the last part of the path: "/t/mime/globs2" gives "/t/mime". If the folder
    // cannot be made, the open fails and false is returned.
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The helper's path is a string literal from the build and is joined at compile time, while the
// record path is added at run time. Both are quoted for paths with spaces. %U takes the whole list
// of URLs, so several can go into one launch. The types must end in a semicolon, which the callers
// supply.
QByteArray entry(const char* name, const char* types)
{
    return "[Desktop Entry]\nType=Application\nName=" + QByteArray(name) + "\nExec=\"" TOVARINE_OPEN_IN_HELPER "\" \"" +
           QFile::encodeName(setup.record) + "\" %U\nMimeType=" + QByteArray(types) + "\n";
}

/// Only these entries, types and defaults exist for GIO in this process: it reads
/// the folders once, at its first lookup, so this runs before anything else.
bool prepare(const QString& root)
{
    // This comes first because entry(), called further down, puts setup.record into the text it
    // returns.
    setup = {root + QStringLiteral("/data"), root + QStringLiteral("/files"), root + QStringLiteral("/launches"),
             root + QStringLiteral("/elsewhere/broken.desktop")};
    const QString config = root + QStringLiteral("/config");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(setup.data));
    // The home folders are redirected too. Otherwise entries and defaults of the user running the
    // tests would mix with these and change the expected lists.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/home-data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/config-dirs")));
    // With this variable set, GIO also looks at default lists named after the desktop, and the
    // answers could then vary with the session.
    qunsetenv("XDG_CURRENT_DESKTOP");
    const QString applications = setup.data + QStringLiteral("/applications/");
    // The chain stops at the first file that cannot be written. Of the files, the cache maps types
    // to entries, globs2 derives a type from a name such as *.txt, and mimeapps.list names the
    // defaults. The broken entry lies outside the applications folder, so lookups do not find it.
    return QDir().mkpath(setup.files) &&
           writeFile(applications + kEditor, entry("Test Editor", "text/plain;x-scheme-handler/tovarinetest;")) &&
           writeFile(applications + kViewer, entry("another Viewer", "text/plain;")) &&
           writeFile(setup.broken, "[Desktop Entry]\nType=Application\nName=Broken\nExec=" + QFile::encodeName(root) +
                                       "/missing-program %U\n") &&
           writeFile(applications + QStringLiteral("mimeinfo.cache"),
                     "[MIME Cache]\ntext/plain=" + kEditor.toUtf8() + ";" + kViewer.toUtf8() +
                         ";\nx-scheme-handler/tovarinetest=" + kEditor.toUtf8() + ";\n") &&
           writeFile(setup.data + QStringLiteral("/mime/globs2"), "50:text/plain:*.txt\n50:image/png:*.png\n") &&
           writeFile(config + QStringLiteral("/mimeapps.list"),
                     "[Default Applications]\ntext/plain=" + kEditor.toUtf8() +
                         "\nx-scheme-handler/tovarinetest=" + kEditor.toUtf8() + "\n");
}

/// The launches the helper recorded, one line each, sorted.
QStringList launches()
{
    QFile file(setup.record);
    // A record that does not exist yet means that no launch has been written, so it counts as an
    // empty list and not as an error. That lets the tests poll this function from the start.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The empty part after the last line end is skipped, and sorting removes the chance order of
    // the processes: "b\na\n" gives a, b.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

QUrl fileURL(const QString& name)
{
    // This builds the URL alone and creates no file.
    return QUrl::fromLocalFile(setup.files + QLatin1Char('/') + name);
}

QStringList ids(const QList<OpenInApplicationViewState>& entries)
{
    QStringList result;
    for (const auto& entry : entries)
        result << entry.id;
    return result;
}

} // namespace

class TestGioOpenInApplicationResolver final : public QObject {
    Q_OBJECT

private:
    // Shared with the resolver, so a test can script the answer and afterwards read what was
    // offered and how often it was asked.
    std::shared_ptr<test::ScriptedApplicationPicker> m_picker;
    std::unique_ptr<OpenInApplicationResolver> m_resolver;

    /// Launches a last URL by default and waits for it, so that whatever was
    /// started before it has had the time to be recorded.
    bool settle()
    {
        // No application is passed, so the URL goes to the scheme's default, the editor. The
        // scheme is the test's own, and a line with this text can come from nowhere else. The
        // result is false if it has not appeared after ten seconds.
        m_resolver->open(OpenInTarget::urlList({QUrl(QStringLiteral("tovarinetest:settled"))}), std::nullopt);
        return QTest::qWaitFor([] { return launches().contains(QStringLiteral("tovarinetest:settled")); }, 10000);
    }

private Q_SLOTS:
    void init()
    {
        // Without removing the record, launches of the test before would be counted in this one.
        QFile::remove(setup.record);
        // The cache is shared by the whole process and would outlive the resolver rebuilt below,
        // so answers found by an earlier test have to be dropped by hand.
        OpenInApplicationsCache::shared().removeAll();
        m_picker = std::make_shared<test::ScriptedApplicationPicker>();
        m_resolver = std::make_unique<OpenInApplicationResolver>(hostkit::createDesktopApplications(), m_picker);
    }

    void defaultsComeFromTheDesktopDatabase()
    {
        // No a.txt is ever created, so the type has to come from the name through the *.txt
        // pattern.
        const auto text = m_resolver->applications(OpenInTarget::temporaryFile(fileURL(QStringLiteral("a.txt"))));
        const OpenInApplicationViewState editor{
            kEditor, QStringLiteral("Test Editor"), kEditor,
            QUrl::fromLocalFile(setup.data + QStringLiteral("/applications/") + kEditor)};
        QCOMPARE(text.defaultApplication, std::optional(editor));
        // The default is not repeated among the alternatives: two entries handle text, and one
        // remains here.
        QCOMPARE(ids(text.alternateApplications), QStringList{kViewer});
        QCOMPARE(text.alternateApplications[0].displayName, QStringLiteral("another Viewer"));

        // The viewer declares text/plain alone, so the scheme has a default and nothing else to
        // offer.
        const auto scheme = m_resolver->applications(OpenInTarget::urlList({QUrl(QStringLiteral("tovarinetest:x"))}));
        QCOMPARE(scheme.defaultApplication, std::optional(editor));
        QVERIFY(scheme.alternateApplications.isEmpty());
    }

    void defaultOpeningStopsAtTheFirstFailure()
    {
        QVERIFY(writeFile(setup.files + QStringLiteral("/first.txt"), "first"));
        // The middle URL has a scheme without a handler. The first is therefore opened, the second
        // fails, and the third would show up in the record if opening went on after the failure.
        const OpenInTarget target = OpenInTarget::urlList({fileURL(QStringLiteral("first.txt")),
                                                           QUrl(QStringLiteral("tovarine-unhandled:second")),
                                                           QUrl(QStringLiteral("tovarinetest:third"))});

        QCOMPARE(test::failureOf([&] { m_resolver->open(target, std::nullopt); }),
                 test::platformFailed("open-in-default"));
        QVERIFY(settle());
        // Local files reach the application as paths. Launched processes record
        // in no fixed order, so the first launch may land after the settling one.
        QTRY_COMPARE_WITH_TIMEOUT(
            launches(),
            (QStringList{setup.files + QStringLiteral("/first.txt"), QStringLiteral("tovarinetest:settled")}), 10000);
    }

    void chosenApplicationGetsEveryURLInOneLaunch()
    {
        // The viewer is chosen because it is not the default, so a resolver that ignored the
        // choice would start the editor and be found out by its separate launch.
        m_picker->choose =
            [](const QList<OpenInApplicationChoice>& choices) -> std::optional<OpenInApplicationViewState> {
            for (const auto& choice : choices) {
                if (choice.application.id == kViewer)
                    return choice.application;
            }
            return std::nullopt;
        };
        const QList<QUrl> urls{fileURL(QStringLiteral("a.txt")), fileURL(QStringLiteral("b c.txt"))};

        m_resolver->openWithApplicationPicker(OpenInTarget::urlList(urls));

        QCOMPARE(m_picker->offered.size(), 2);
        // The viewer comes first although the editor is the default. Comparing the names byte by
        // byte would not give this order, as a capital T sorts before a small a.
        QCOMPARE(m_picker->offered[0].application.id, kViewer);
        // One launch records its arguments on one line, parted by a tab. Two launches would leave
        // two lines and fail the comparison.
        const QString line = urls[0].toLocalFile() + QLatin1Char('\t') + urls[1].toLocalFile();
        QTRY_COMPARE_WITH_TIMEOUT(launches(), QStringList{line}, 10000);
    }

    void refusalsLaunchNothing_data()
    {
        // The numbers select the call made in the test: 0 lists the applications, 1 opens with the
        // chosen one, and 2 asks the picker.
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("emptyTarget");
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("error");

        const QString broken = setup.broken;
        QTest::newRow("an application without a location")
            << 1 << false << QString() << test::invalidState("open-in-missing-application-url");
        // The desktop file exists, but the program in its Exec line does not, so the failure comes
        // from the start and not from the lookup.
        QTest::newRow("an application that does not start")
            << 1 << false << broken << test::platformFailed("open-in-default");
        QTest::newRow("a cancelled picker")
            << 2 << false << broken << test::invalidState("open-in-application-picker-cancelled");
        // The three rows with an empty target still name an application, so the error has to come
        // from the target being checked before the application is used.
        QTest::newRow("empty target: applications")
            << 0 << true << broken << test::invalidState("open-in-empty-target");
        QTest::newRow("empty target: open") << 1 << true << broken << test::invalidState("open-in-empty-target");
        QTest::newRow("empty target: picker") << 2 << true << broken << test::invalidState("open-in-empty-target");
    }

    void refusalsLaunchNothing()
    {
        QFETCH(int, operation);
        QFETCH(bool, emptyTarget);
        QFETCH(QString, application);
        QFETCH(QString, error);
        const OpenInTarget target =
            OpenInTarget::urlList(emptyTarget ? QList<QUrl>{} : QList{QUrl(QStringLiteral("tovarinetest:refused"))});
        // The location starts out empty and is set below only if the row names a path, which makes
        // the first row the one without a location.
        OpenInApplicationViewState chosen{QStringLiteral("broken.desktop"), QStringLiteral("Broken"), std::nullopt,
                                          std::nullopt};
        if (!application.isEmpty())
            chosen.applicationURL = QUrl::fromLocalFile(application);

        QCOMPARE(test::failureOf([&] {
                     if (operation == 0)
                         m_resolver->applications(target);
                     else if (operation == 1)
                         m_resolver->open(target, chosen);
                     else
                         m_resolver->openWithApplicationPicker(target);
                 }),
                 error);
        // The picker may be asked once, and only when there is something to open. An empty target
        // must be refused before the user sees a question.
        QCOMPARE(m_picker->questions, operation == 2 && !emptyTarget ? 1 : 0);
        QVERIFY(settle());
        // The settling launch has to be the sole line: the refused URL or a late start of the
        // broken entry would add another.
        QCOMPARE(launches(), QStringList{QStringLiteral("tovarinetest:settled")});
    }
};

// A hand-written main() is needed because the environment must be set before the application
// object and the first GIO lookup. The folder is declared first and so is removed last, after the
// tests and the application are gone. If the set-up fails, the process ends with 1 and runs no
// test.
int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid() || !prepare(root.path()))
        return 1;
    QCoreApplication app(argc, argv);
    TestGioOpenInApplicationResolver test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestGioOpenInApplicationResolver.moc"
