/*
 * Runs the resolver against a scripted registry and picker and checks which applications it
 * offers, when it reuses an answer and what it launches. A test fills the registry it shares with
 * the resolver, calls the resolver, then compares the returned entries or the registry's record of
 * lookups and launches. The cache is shared by the whole process, so init() empties it first;
 * otherwise an answer kept by one test would serve the next and its expected lookups would be
 * missing. The picker test alone calls from a second thread, with the main thread running its
 * event loop.
 */
#include "platform/OpenInApplicationResolver.h"
#include "support/ErrorTesting.h"
#include "support/FakeDesktopApplications.h"
#include "support/ScriptedApplicationPicker.h"

#include <QTest>

#include <thread>

using namespace tovarine;
using hostkit::DesktopApplication;
using test::FakeDesktopApplications;

namespace {

// Without a path the id supplies it: "editor.desktop" gives the path /apps/editor.desktop and the
// icon name icon-editor.desktop. Expected launches, URLs and icons below are written in these
// forms.
DesktopApplication app(const QString& id, const QString& name, const QString& path = {})
{
    return {id, path.isEmpty() ? QStringLiteral("/apps/") + id : path, name, QStringLiteral("icon-") + id};
}

// Keeps the order of the entries, so comparing the result checks sorting as well as membership.
QStringList ids(const QList<OpenInApplicationViewState>& entries)
{
    QStringList result;
    for (const auto& entry : entries)
        result << entry.id;
    return result;
}

OpenInTarget file(const QString& path)
{
    return OpenInTarget::temporaryFile(QUrl::fromLocalFile(path));
}

} // namespace

class TestOpenInApplicationResolver final : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<FakeDesktopApplications> m_registry;
    std::shared_ptr<test::ScriptedApplicationPicker> m_picker;
    std::unique_ptr<OpenInApplicationResolver> m_resolver;

private Q_SLOTS:
    void init()
    {
        OpenInApplicationsCache::shared().removeAll();
        m_registry = std::make_shared<FakeDesktopApplications>();
        // Only these two extensions have a type. A name that matches neither, such as README,
        // shows up in the lookup rows as application/octet-stream.
        m_registry->contentTypes = {{QStringLiteral("txt"), QStringLiteral("text/plain")},
                                    {QStringLiteral("png"), QStringLiteral("image/png")}};
        m_picker = std::make_shared<test::ScriptedApplicationPicker>();
        m_resolver = std::make_unique<OpenInApplicationResolver>(m_registry, m_picker);
    }

    void resolvesDefaultAndAlternates_data()
    {
        QTest::addColumn<QList<DesktopApplication>>("listed");
        QTest::addColumn<bool>("hasDefault");
        QTest::addColumn<QStringList>("alternates");

        const auto editor = app(QStringLiteral("editor.desktop"), QStringLiteral("Editor"));
        QTest::newRow("the default is not an alternate")
            << QList{app(QStringLiteral("viewer.desktop"), QStringLiteral("Viewer")), editor} << true
            << QStringList{QStringLiteral("viewer.desktop")};
        // Duplicates are told by id, not path: /a/v.desktop and /b/v.desktop collapse into one
        // entry. The editor is the default in this row although it is not listed, so the default
        // does not have to be among the listed applications.
        QTest::newRow("one id at two paths appears once, the first listed")
            << QList{app(QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), QStringLiteral("/a/v.desktop")),
                     app(QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), QStringLiteral("/b/v.desktop"))}
            << true << QStringList{QStringLiteral("viewer.desktop")};
        // A plain character comparison would give Mango, Zebra, avocado, because capitals sort
        // before small letters. The expected order ignores case and goes by name.
        QTest::newRow("case does not order")
            << QList{app(QStringLiteral("z.desktop"), QStringLiteral("Zebra")),
                     app(QStringLiteral("a.desktop"), QStringLiteral("avocado")),
                     app(QStringLiteral("m.desktop"), QStringLiteral("Mango"))}
            << true
            << QStringList{QStringLiteral("a.desktop"), QStringLiteral("m.desktop"), QStringLiteral("z.desktop")};
        QTest::newRow("without a default all are alternates")
            << QList{editor, app(QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"))} << false
            << QStringList{QStringLiteral("editor.desktop"), QStringLiteral("viewer.desktop")};
    }

    void resolvesDefaultAndAlternates()
    {
        QFETCH(QList<DesktopApplication>, listed);
        QFETCH(bool, hasDefault);
        QFETCH(QStringList, alternates);

        m_registry->applicationsByType[QStringLiteral("text/plain")] = listed;
        if (hasDefault)
            m_registry->defaults[QStringLiteral("text/plain")] =
                app(QStringLiteral("editor.desktop"), QStringLiteral("Editor"));
        const OpenInResolvedApplications resolved = m_resolver->applications(file(QStringLiteral("/tmp/a.txt")));

        QCOMPARE(resolved.defaultApplication.has_value(), hasDefault);
        if (hasDefault) {
            // The id stands here twice because an application with an id also carries it as its
            // bundle identifier.
            const OpenInApplicationViewState expected{QStringLiteral("editor.desktop"), QStringLiteral("Editor"),
                                                      QStringLiteral("editor.desktop"),
                                                      QUrl::fromLocalFile(QStringLiteral("/apps/editor.desktop"))};
            QCOMPARE(*resolved.defaultApplication, expected);
        }
        QCOMPARE(ids(resolved.alternateApplications), alternates);
        // Holds in all four rows, so the offer to choose another application does not depend on
        // there being a default.
        QVERIFY(resolved.canChooseOtherApplication);
    }

    void entriesWithoutNameOrId()
    {
        const auto unnamed = OpenInApplicationResolver::entry(
            {QStringLiteral("org.example.Tool.desktop"), QStringLiteral("/apps/org.example.Tool.desktop"), {}, {}});
        QCOMPARE(unnamed.displayName, QStringLiteral("org.example.Tool"));

        // With no id, the cleaned path takes its place: "." goes and "x/.." cancels out, leaving
        // /apps/Tool.app.desktop. The bundle identifier stays empty, and the display name loses
        // only its last suffix, giving Tool.app.
        const auto anonymous =
            OpenInApplicationResolver::entry({{}, QStringLiteral("/apps/./x/../Tool.app.desktop"), {}, {}});
        QCOMPARE(anonymous.id, QStringLiteral("/apps/Tool.app.desktop"));
        QCOMPARE(anonymous.bundleIdentifier, std::nullopt);
        QCOMPARE(anonymous.displayName, QStringLiteral("Tool.app"));
    }

    void cachesByExtensionOrScheme_data()
    {
        QTest::addColumn<QUrl>("first");
        QTest::addColumn<QUrl>("second");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("lookups");

        // Two resolutions, but one set of three lookups, made with the first file's name. The
        // second file differs only in the case of its extension and is answered from the cache.
        QTest::newRow("extensions differing in case")
            << QUrl::fromLocalFile(QStringLiteral("/tmp/A.TXT")) << QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"))
            << "file:extension:txt"
            << QStringList{QStringLiteral("type:A.TXT"), QStringLiteral("default:text/plain"),
                           QStringLiteral("all:text/plain")};
        // The leading dot of .profile does not begin an extension, so it shares the "none" key
        // with README.
        QTest::newRow("files without an extension")
            << QUrl::fromLocalFile(QStringLiteral("/tmp/README"))
            << QUrl::fromLocalFile(QStringLiteral("/tmp/.profile")) << "file:extension:none"
            << QStringList{QStringLiteral("type:README"), QStringLiteral("default:application/octet-stream"),
                           QStringLiteral("all:application/octet-stream")};
        QTest::newRow("schemes differing in case")
            << QUrl(QStringLiteral("HTTPS://example.com/a")) << QUrl(QStringLiteral("https://example.com/b"))
            << "url:scheme:https"
            << QStringList{QStringLiteral("scheme:https"), QStringLiteral("all:x-scheme-handler/https")};
        // Without a scheme there is no key to store under, so the same pair of lookups is made
        // twice, four in all.
        QTest::newRow("no scheme: looked up each time")
            << QUrl(QStringLiteral("notes/a")) << QUrl(QStringLiteral("notes/a")) << QString()
            << QStringList{QStringLiteral("scheme:"), QStringLiteral("all:x-scheme-handler/"),
                           QStringLiteral("scheme:"), QStringLiteral("all:x-scheme-handler/")};
    }

    void cachesByExtensionOrScheme()
    {
        QFETCH(QUrl, first);
        QFETCH(QUrl, second);
        QFETCH(QString, key);
        QFETCH(QStringList, lookups);

        // A missing key becomes an empty string here, which is what the row without a scheme
        // expects.
        QCOMPARE(OpenInApplicationsCache::key(first).value_or(QString()), key);
        const auto before = m_resolver->applications(OpenInTarget::urlList({first}));
        QCOMPARE(m_resolver->applications(OpenInTarget::urlList({second})), before);
        QCOMPARE(m_registry->lookups(), lookups);
    }

    // Only a.png is looked up; b.txt has another type but adds no lookup and does not narrow the
    // result.
    void severalFilesResolveByTheFirst()
    {
        m_resolver->applications(OpenInTarget::urlList(
            {QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"))}));
        QCOMPARE(m_registry->lookups(), (QStringList{QStringLiteral("type:a.png"), QStringLiteral("default:image/png"),
                                                     QStringLiteral("all:image/png")}));
    }

    void pickerIsAskedOnTheMainThread()
    {
        m_registry->installed = {app(QStringLiteral("z.desktop"), QStringLiteral("Zebra")),
                                 app(QStringLiteral("a.desktop"), QStringLiteral("avocado"))};
        // The choices arrive sorted without regard to case, so the last is Zebra although it was
        // installed first.
        m_picker->choose = [](const QList<OpenInApplicationChoice>& choices) { return choices.last().application; };
        const OpenInTarget target = OpenInTarget::urlList(
            {QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"))});

        QString outcome;
        // The question must be answered on the main thread, so the main thread has to keep its
        // event loop running, as QTRY_COMPARE does, before it joins. Joining first would block
        // that loop. The outcome is read only after the join, so it needs no lock.
        std::thread caller([&] { outcome = test::failureOf([&] { m_resolver->openWithApplicationPicker(target); }); });
        QTRY_COMPARE(m_picker->questions, 1);
        caller.join();
        QCOMPARE(outcome, QStringLiteral("no error"));

        QCOMPARE(m_picker->askedOn, QThread::currentThread());
        QCOMPARE(m_picker->offered.size(), 2);
        QCOMPARE(m_picker->offered[0].application.displayName, QStringLiteral("avocado"));
        QCOMPARE(m_picker->offered[0].icon, QStringLiteral("icon-a.desktop"));
        // Both files go to the chosen application in a single launch, in the order given.
        QCOMPARE(m_registry->launches(),
                 (QList<FakeDesktopApplications::Launch>{
                     {QStringLiteral("/apps/z.desktop"),
                      {QStringLiteral("file:///tmp/a.txt"), QStringLiteral("file:///tmp/b.txt")}}}));
    }
};

QTEST_MAIN(TestOpenInApplicationResolver)
#include "TestOpenInApplicationResolver.moc"
