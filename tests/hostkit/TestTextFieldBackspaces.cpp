#include "HostKit/TextFieldBackspaces.h"
#include "support/FakeApplicationWorkspace.h"

#include <QCoreApplication>
#include <QTest>

using namespace tovarine;
using hostkit::TextFieldToolkit;

// GTK's Backspace counted with Pango's own clusters and GLib's NFD: exactly the typed
// text goes, whatever its clusters, or no count is given.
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
