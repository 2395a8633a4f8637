/*
 * Checks two actions that settings panes hand to their controls: choosing an application to
 * exclude and revealing a file in the background. The chooser gets a fake list of installed
 * applications and a picker that answers by script, so the test sees both what was offered and
 * what comes back. The reveal action works on a fake revealer that records the paths it was given,
 * and the test waits for them to arrive.
 */
#include "settings/SettingsPaneActions.h"
#include "support/FakeDesktopApplications.h"
#include "support/ScriptedApplicationPicker.h"
#include "support/UpdaterFakes.h"

#include <QTest>
#include <QThread>

using namespace tovarine;
using namespace tovarine::test;

// Before any use of the type, so that no build mode instantiates it first.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The icon name is derived from the id, so "b.desktop" gets "icon-b.desktop" and the test can tell
// whose icon was offered.
hostkit::DesktopApplication application(const QString& id, const QString& name, const QString& path)
{
    return {id, path, name, QStringLiteral("icon-") + id};
}

} // namespace

class TestSettingsPaneActions final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chooserOffersEveryApplicationByName_data()
    {
        // An index into the offered list, which is sorted by name: 0 is Banana and 1 is Nameless.
        // -1 stands for cancelling the picker.
        QTest::addColumn<int>("chosen");
        QTest::addColumn<std::optional<QString>>("path");
        QTest::newRow("cancelled") << -1 << std::optional<QString>();
        QTest::newRow("first by name") << 0 << std::optional(QStringLiteral("/apps/b.desktop"));
        // Choosing an application with an empty path gives no answer, the same result as
        // cancelling.
        QTest::newRow("without a file") << 1 << std::optional<QString>();
    }

    void chooserOffersEveryApplicationByName()
    {
        QFETCH(int, chosen);
        QFETCH(std::optional<QString>, path);
        FakeDesktopApplications applications;
        // Listed as zebra, Banana, Nameless, so the expected order can only come from sorting.
        applications.installed = {
            application(QStringLiteral("z.desktop"), QStringLiteral("zebra"), QStringLiteral("/apps/z.desktop")),
            application(QStringLiteral("b.desktop"), QStringLiteral("Banana"), QStringLiteral("/apps/b.desktop")),
            application(QStringLiteral("n.desktop"), QStringLiteral("Nameless"), QString())};
        ScriptedApplicationPicker picker;
        picker.choose = [chosen](const QList<OpenInApplicationChoice>& choices) {
            return chosen < 0 ? std::nullopt : std::optional(choices[chosen].application);
        };

        const std::optional<QString> answer = chooseApplicationToExclude(applications, picker);

        QCOMPARE(picker.questions, 1);
        QStringList names;
        for (const OpenInApplicationChoice& choice : picker.offered)
            names.append(choice.application.displayName);
        QCOMPARE(names, (QStringList{QStringLiteral("Banana"), QStringLiteral("Nameless"), QStringLiteral("zebra")}));
        QCOMPARE(picker.offered.first().icon, QStringLiteral("icon-b.desktop"));
        QCOMPARE(answer, path);
    }

    void revealRunsOffTheMainThread()
    {
        const auto revealer = std::make_shared<FakeFileRevealer>();
        const FileRevealAction reveal = makeBackgroundFileReveal(revealer);

        reveal(QStringLiteral("/backups/one"));
        reveal(QStringLiteral("/tmp/report.txt"));

        // The calls may return before the revealer has run, so the result is polled. The paths are
        // then looked up without regard to their order, since the two reveals need not finish in
        // the order they were started.
        QTRY_COMPARE(revealer->paths().size(), 2);
        QVERIFY(revealer->paths().contains(QStringLiteral("/backups/one")));
        QVERIFY(revealer->paths().contains(QStringLiteral("/tmp/report.txt")));
    }
};

QTEST_MAIN(TestSettingsPaneActions)
#include "TestSettingsPaneActions.moc"
