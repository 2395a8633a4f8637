#include "HostKit/ApplicationWorkspace.h"
#include "platform/SyntheticTextDeleter.h"
#include "support/ErrorTesting.h"
#include "support/FakeKeyPoster.h"
#include "support/WindowHelper.h"

#include <QGuiApplication>
#include <QTest>

using namespace tovarine;

class TestSyntheticTextDeleter final : public QObject {
    Q_OBJECT

    test::FakeKeyPoster m_poster;

    SyntheticTextDeleter deleter()
    {
        return SyntheticTextDeleter(
            128, [this](quint16 keyCode, bool keyDown) { return m_poster.postKey(keyCode, keyDown, 0); });
    }

private Q_SLOTS:
    void init() { m_poster = test::FakeKeyPoster(); }

    void countsOutOfBoundsPostNothing_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -1;
        QTest::newRow("one above the maximum") << 129;
    }

    void countsOutOfBoundsPostNothing()
    {
        QFETCH(int, count);
        QCOMPARE(test::failureOf([&] { deleter().deleteLastCharacters(count); }),
                 test::platformFailed("delete-expansion-trigger-bounds"));
        QVERIFY(m_poster.postedKeys().isEmpty());
    }

    void theMaximumPostsAKeyDownAndUpEach()
    {
        deleter().deleteLastCharacters(128);
        QCOMPARE(m_poster.postedKeys().size(), 256);
        for (qsizetype index = 0; index < 256; ++index)
            QCOMPARE(m_poster.postedKeys().at(index), (test::PostedKey{51, index % 2 == 0, 0}));
    }

    // A lost Backspace would leave part of the typed code before the paste.
    void stopsAtTheFirstFailedKeystroke()
    {
        m_poster.failFrom(3);
        QCOMPARE(test::failureOf([&] { deleter().deleteLastCharacters(5); }),
                 test::platformFailed("delete-expansion-trigger"));
        QCOMPARE(m_poster.postedKeys().size(), 3);
        QCOMPARE(m_poster.calls(), 4);
    }

    void deletesTypedTextInTheFrontmostApplication()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the test display");
        test::WindowHelper field(QStringLiteral("TovarineTextField"), QStringLiteral("Field"),
                                 QStringLiteral("hello sig"));
        QVERIFY(field.windowId() != 0);
        const auto workspace = hostkit::createApplicationWorkspace(QStringLiteral("com.hollbeck.tovarine"));
        QVERIFY(field.bringToFront(*workspace));

        SyntheticTextDeleter(128).deleteLastCharacters(4);
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("hello"), 10000);
    }
};

QTEST_MAIN(TestSyntheticTextDeleter)
#include "TestSyntheticTextDeleter.moc"
