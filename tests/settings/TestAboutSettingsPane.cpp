/*
 * Drives the About pane as a user would: shows it in a window, clicks its buttons and reads back
 * texts, icons and geometry. Each test builds its own PaneFixture, so the counters and the opened
 * URLs start empty. The fixture hands the pane a recording URL opener and two counting callbacks,
 * which turn a click into something a test can compare. Widgets are looked up by object name, so
 * these names are a contract between the pane and its tests. The pane is shown before anything is
 * measured, because its layouts have no final sizes earlier.
 */
#include "PaneTesting.h"
#include "support/ApplicationIconTesting.h"

#include "settings/AboutSettingsPane.h"
#include "support/SettingsViewFixture.h"

#include <QImage>
#include <QPushButton>
#include <QScrollArea>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// The height must stay below that of the pane's content: renderedWhole expects the content to need
// scrolling at this size.
const QSize kPaneSize(604, 520);

/// The pane over the build's own About texts, with its actions recorded.
struct PaneFixture {
    // The pane and the tests share one info value, so most expectations are read from it instead
    // of being spelled out again. The callbacks capture this, which ties the pane to this very
    // fixture object.
    PaneFixture()
        : info(AppAboutInfoProvider(BundleAppVersionProvider(), std::nullopt, 2026).info())
        , pane(
              urls.action(), info, [this] { ++feedbacks; }, [this] { ++onboardings; })
    {
    }

    QWidget* content() const { return pane.findChild<QScrollArea*>()->widget(); }
    /// The buttons of the links grid in their order on screen.
    QList<QPushButton*> linkButtons() const
    {
        QList<QPushButton*> buttons = pane.findChild<QWidget*>(QStringLiteral("links"))->findChildren<QPushButton*>();
        // findChildren follows the object tree, not the screen. Comparing (y, x) pairs reads the
        // grid row by row: buttons at x 200, y 0 and at x 0, y 40 come out in that order, because
        // y decides first.
        std::sort(buttons.begin(), buttons.end(), [](const QPushButton* a, const QPushButton* b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        return buttons;
    }
    QPushButton* acknowledgements() const { return pane.findChild<QPushButton*>(QStringLiteral("acknowledgements")); }
    QLabel* acknowledgementsMessage() const
    {
        return pane.findChild<QLabel*>(QStringLiteral("acknowledgementsMessage"));
    }

    RecordingURLOpener urls;
    int feedbacks = 0;
    int onboardings = 0;
    AppAboutInfo info;
    AboutSettingsPane pane;
};

} // namespace

class TestAboutSettingsPane final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests; headerReadAsOneElement later looks for this icon in the pane.
    void initTestCase() { installApplicationIcon(); }

    void linksInOrderThenFeedback()
    {
        PaneFixture f;
        QVERIFY(showAt(f.pane, kPaneSize));
        const QList<QPushButton*> buttons = f.linkButtons();
        QStringList texts;
        for (const QPushButton* button : buttons) {
            texts.append(button->text());
            QCOMPARE(button->accessibleName(), button->text());
        }
        QStringList expected;
        QList<QUrl> urls;
        for (const AppAboutInfo::Link& link : f.info.externalLinks()) {
            expected.append(link.title);
            urls.append(link.url);
        }
        expected.append(QStringLiteral("Feedback"));
        QCOMPARE(texts, expected);

        // Clicking in screen order makes the recorded URLs comparable as a list, so a button wired
        // to its neighbour's link fails too. Feedback, the last one, must raise its counter and
        // open no URL.
        for (QPushButton* button : buttons)
            button->click();

        QCOMPARE(f.urls.opened, urls);
        QCOMPARE(f.feedbacks, 1);
        QCOMPARE(f.onboardings, 0);
    }

    void showWelcomeAgainAsksForTheOnboarding()
    {
        PaneFixture f;
        QVERIFY(showAt(f.pane, kPaneSize));
        f.pane.findChild<QPushButton*>(QStringLiteral("showWelcomeAgain"))->click();
        QCOMPARE(f.onboardings, 1);
        QCOMPARE(f.feedbacks, 0);
        QVERIFY(f.urls.opened.isEmpty());
        QVERIFY(visibleTexts(f.pane).contains(QStringLiteral(
            "Reopen the welcome walkthrough to review privacy basics, confirm your shortcut, and try the tray icon "
            "access path again.")));
    }

    void acknowledgementsShowAndHide()
    {
        PaneFixture f;
        QVERIFY(showAt(f.pane, kPaneSize));
        struct State {
            const char* text;
            const char* symbol;
            const char* accessible;
            bool showsMessage;
        };
        const State hidden{"Show Acknowledgements", "chevron.down", "Show acknowledgements", false};
        const State shown{"Hide Acknowledgements", "chevron.up", "Hide acknowledgements", true};
        // Each pass checks one state and then clicks into the next, so the three passes cover
        // opening and closing. The third click opens the message again, which is the state the
        // check after the loop sees.
        for (const State& state : {hidden, shown, hidden}) {
            QPushButton* button = f.acknowledgements();
            QCOMPARE(button->text(), QLatin1String(state.text));
            QCOMPARE(button->property("symbol").toString(), QLatin1String(state.symbol));
            QVERIFY(!button->icon().isNull());
            QCOMPARE(button->accessibleName(), QLatin1String(state.accessible));
            QCOMPARE(f.acknowledgementsMessage()->isVisibleTo(&f.pane), state.showsMessage);
            button->click();
        }
        QCOMPARE(f.acknowledgementsMessage()->accessibleName(), f.info.acknowledgementsMessage);
    }

    void linkLabelsStartAtTheLeadingEdge()
    {
        PaneFixture f;
        QVERIFY(showAt(f.pane, kPaneSize));
        QList<QPushButton*> buttons = f.linkButtons();
        buttons.append(f.pane.findChild<QPushButton*>(QStringLiteral("showWelcomeAgain")));
        for (QPushButton* button : buttons) {
            // The first drawn column of the label, left of the button's middle band.
            const QImage drawn = button->grab().toImage();
            // A grab is measured in device pixels while the limits are logical ones. At a ratio of
            // 2, a 150 wide button gives 300 columns, and a label first drawn at column 30 counts
            // as starting at 15, within the limit of 16.
            const qreal ratio = drawn.devicePixelRatio();
            const QColor fill = drawn.pixelColor(drawn.width() - int(8 * ratio), drawn.height() / 2);
            int first = -1;
            // Starting 4 logical pixels in and scanning only the middle half of the height keeps
            // the button's frame from being taken for text. The break below leaves just the inner
            // loop; the first < 0 condition ends this one.
            for (int x = int(4 * ratio); x < drawn.width() - int(8 * ratio) && first < 0; ++x) {
                for (int y = drawn.height() / 4; y < drawn.height() * 3 / 4; ++y) {
                    const QColor pixel = drawn.pixelColor(x, y);
                    if (qAbs(qGray(pixel.rgb()) - qGray(fill.rgb())) > 60) {
                        first = x;
                        break;
                    }
                }
            }
            QVERIFY2(first >= 0, qPrintable(button->text()));
            QVERIFY2(first / ratio <= 16, qPrintable(button->text() + QStringLiteral(" starts at %1").arg(first)));
            QVERIFY2(button->width() >= 150, qPrintable(button->text()));
        }
    }

    void linksColumnsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneColumn");
        // Two buttons of the minimum 150 would use up all 300, leaving nothing for a gap between
        // them, so only one column fits.
        QTest::newRow("narrow") << 300 << true;
        QTest::newRow("wide") << 900 << false;
    }

    void linksColumnsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, oneColumn);
        PaneFixture f;
        QVERIFY(showAt(f.pane, QSize(width, 520)));
        QTRY_VERIFY(f.linkButtons().first()->width() >= 150);

        const QList<QPushButton*> buttons = f.linkButtons();
        QSet<int> columns;
        for (const QPushButton* button : buttons) {
            columns.insert(button->x());
            QVERIFY(button->width() >= 150);
            QVERIFY(showsWholeLabel(*button));
        }
        // The set holds the distinct left edges, so its size is the number of columns. In the wide
        // case the first two buttons must also share a row, which shows that the grid fills across
        // before it goes down.
        QCOMPARE(columns.size() == 1, oneColumn);
        if (!oneColumn)
            QCOMPARE(buttons[0]->y(), buttons[1]->y());
    }

    void headerReadAsOneElement()
    {
        PaneFixture f;
        QVERIFY(showAt(f.pane, kPaneSize));
        const auto* header = f.pane.findChild<QWidget*>(QStringLiteral("header"));
        const QString version = QStringLiteral("Version ") + f.info.versionLabel;
        QVERIFY(header->accessibleName().startsWith(f.info.appName));
        QVERIFY(header->accessibleName().endsWith(version));
        QCOMPARE(f.pane.findChild<QLabel*>(QStringLiteral("version"))->accessibleName(), version);
        QCOMPARE(f.pane.findChild<QLabel*>(QStringLiteral("appName"))->text(), f.info.appName);
        QVERIFY(drawsApplicationIcon(*f.pane.findChild<QLabel*>(QStringLiteral("appIcon"))));
    }

    void renderedWhole()
    {
        PaneFixture f;
        QVERIFY(showAt(f.pane, kPaneSize));
        // Opened first so that the acknowledgements message is among the texts checked for being
        // cut.
        f.acknowledgements()->click();
        QWidget* content = f.content();
        // The pane scrolls: its content is taller than the pane.
        QVERIFY(content->height() > kPaneSize.height());
        QTRY_COMPARE(cutTexts(*content), QStringList());
        QVERIFY(visibleTexts(*content).contains(f.info.copyright));
        QVERIFY(!saveRendering(f.pane, QStringLiteral("about")).isEmpty());
        QVERIFY(!saveRendering(*content, QStringLiteral("about-content")).isEmpty());
    }
};

// The macro creates the QApplication that widgets need before the tests run. The moc include after
// it is required because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestAboutSettingsPane)
#include "TestAboutSettingsPane.moc"
