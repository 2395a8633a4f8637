/*
 * Checks that ActiveApplicationProvider turns the frontmost application of its workspace into a
 * SourceApplication, over a fake workspace whose frontmost member the tests set directly. An
 * application without names and the absence of an application are kept apart.
 */
#include "platform/ActiveApplicationProvider.h"
#include "support/FakeApplicationWorkspace.h"

#include <QTest>

using namespace tovarine;
using test::FakeRunningApplication;

class TestActiveApplicationProvider final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void namesTheFrontmostApplication_data()
    {
        QTest::addColumn<std::optional<QString>>("identifier");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::newRow("desktop entry") << std::optional<QString>(QStringLiteral("org.example.Editor.desktop"))
                                       << std::optional<QString>(QStringLiteral("Editor"));
        QTest::newRow("window without class")
            << std::optional<QString>() << std::optional<QString>(QStringLiteral("Untitled"));
        // An application with neither name still gives a SourceApplication, with both fields
        // empty; it must not become std::nullopt.
        QTest::newRow("no names") << std::optional<QString>() << std::optional<QString>();
    }

    void namesTheFrontmostApplication()
    {
        QFETCH(std::optional<QString>, identifier);
        QFETCH(std::optional<QString>, name);
        test::FakeApplicationWorkspace workspace;
        workspace.frontmost = std::make_shared<FakeRunningApplication>(identifier, name);
        QCOMPARE(ActiveApplicationProvider(workspace).currentApplication(), (SourceApplication{identifier, name}));
    }

    void noFrontmostApplicationNamesNone()
    {
        // With frontmost left unset, the result is std::nullopt and not an empty
        // SourceApplication.
        test::FakeApplicationWorkspace workspace;
        QCOMPARE(ActiveApplicationProvider(workspace).currentApplication(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestActiveApplicationProvider)
#include "TestActiveApplicationProvider.moc"
