/*
 * Drives a ClipSharePresenter through the menu it opens, then checks what reached its
 * collaborators. Every test starts from fresh objects: the pasteboard writer, save destination and
 * desktop applications are test doubles, while the e-mail composer is the real one wrapped in a
 * recorder. A typical test shares items from a shown window, triggers a menu action by its text
 * and compares the recorded writes, launches, portal bodies or failure descriptions. E-mail is
 * exercised over two routes, a D-Bus portal faked by the test and a mailto URL, and tests of the
 * portal route must wait until the composer knows the portal before sharing.
 */
#include "HostKit/EmailComposer.h"
#include "browser/ClipSavePresenter.h"
#include "browser/ClipSharePresenter.h"
#include "support/ClipSaveFakes.h"
#include "support/EncodedImage.h"
#include "support/ErrorTesting.h"
#include "support/FakeDesktopApplications.h"
#include "support/FakeEmailPortal.h"
#include "support/FilePermissions.h"
#include "support/RecordingPasteboardWriter.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QBuffer>
#include <QDBusConnection>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <memory>
#include <utility>

using namespace tovarine;
using test::FakeDesktopApplications;
using test::FakeEmailPortal;

namespace {

// Gives "no error" when the call succeeds, so a test can compare one string whether it expects a
// failure or not.
QString describe(const std::function<void()>& call)
{
    return test::failureOf(call);
}

// A null menu gives an empty list, so a comparison with expected texts fails cleanly instead of
// crashing.
QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    if (menu) {
        for (const QAction* action : menu->actions())
            texts.append(action->text());
    }
    return texts;
}

// The menu must not be null. The first action with exactly this text wins, and null means there is
// none, which callers that trigger the result directly rely on not happening.
QAction* actionNamed(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

/// `bytes` long (in UTF-8), of ASCII letters.
QString textOfBytes(qsizetype bytes)
{
    QString text;
    for (qsizetype index = 0; index < bytes; ++index)
        text.append(QLatin1Char(char('a' + index % 26)));
    return text;
}

/// A text with every character a mailto URL or a shell would take apart.
QString trickyText(qsizetype bytes)
{
    QString text = QStringLiteral("a & b = c # d %25 + e\r\nline two?x=1&y=2\n\t'quote' \"double\" ; $HOME `x` é");
    // Doubling keeps whole copies of the pattern until the text is long enough; a request shorter
    // than one copy skips this and is only cut.
    while (text.toUtf8().size() < bytes)
        text += text;
    // Cut by half the excess at a time (some characters take two bytes), then pad exactly.
    for (qsizetype excess = text.toUtf8().size() - bytes; excess > 0; excess = text.toUtf8().size() - bytes)
        text.chop(std::max<qsizetype>(1, excess / 2));
    // The cut can overshoot by one byte: with an excess of 1 and a final "é", chopping that
    // character removes two bytes, leaving the text one short, and a single "a" makes up the
    // length.
    text.append(QString(bytes - text.toUtf8().size(), QLatin1Char('a')));
    return text;
}

/// Its top half red, its bottom half blue, when shown upright.
QImage redOverBlue()
{
    // Deliberately not square, so a missed quarter turn shows in the size (40 by 20) and not only
    // in the colours.
    QImage image(20, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 20, 20, Qt::red);
    painter.fillRect(0, 20, 20, 20, Qt::blue);
    return image;
}

/// `upright` stored turned a quarter to the left with an Exif tag saying to turn it back.
QByteArray exifRotatedJpeg(const QImage& upright)
{
    // The stored pixels are 40 by 20 with red on the left; the Rotate90 tag tells a reader to turn
    // them clockwise, which brings red back to the top.
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    writer.write(stored);
    return bytes;
}

/// The real composer, with the outcomes it delivered: once one has, what the
/// presenter did with it is done too.
class OutcomeRecordingComposer final : public hostkit::EmailComposer {
public:
    bool isAvailable() override { return m_composer->isAvailable(); }
    void compose(const QString& body, QObject* context, std::function<void(Outcome)> done) override
    {
        // The presenter's callback runs before the outcome is recorded, so waiting for an entry in
        // outcomes() also waits for that callback to return. The lambda captures this, so the
        // recorder has to exist for as long as an answer may arrive.
        m_composer->compose(body, context, [this, done = std::move(done)](Outcome outcome) {
            done(outcome);
            m_outcomes.append(outcome);
        });
    }
    QList<Outcome> outcomes() const { return m_outcomes; }

private:
    std::unique_ptr<hostkit::EmailComposer> m_composer = hostkit::createEmailComposer();
    QList<Outcome> m_outcomes;
};

// The margins allow for JPEG loss: pure red (255, 0, 0) passes with room to spare, and pure blue
// (0, 0, 255) fails both conditions.
bool isReddish(QColor color)
{
    return color.red() > 200 && color.blue() < 60;
}

} // namespace

class TestClipSharePresenter final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<test::RecordingPasteboardWriter> m_writer;
    std::shared_ptr<test::ScriptedSaveDestination> m_destination;
    std::unique_ptr<ClipSavePresenter> m_saver;
    std::shared_ptr<FakeDesktopApplications> m_applications;
    std::shared_ptr<OutcomeRecordingComposer> m_email;
    std::unique_ptr<ClipSharePresenter> m_presenter;
    QList<QString> m_failures;
    QList<QString> m_saveFailures;
    std::unique_ptr<QWidget> m_window;

    // Each call replaces the previous window, which destroys its child widgets too, including a
    // menu still parented to it. Take what is needed from an earlier menu before calling this
    // again.
    QWidget& shownWindow()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 300);
        m_window->show();
        return *m_window;
    }

    // Shares one text item from a new window and leaves the menu open, ready for its actions to be
    // read or triggered.
    void share(const QString& text)
    {
        m_presenter->present({ClipShareText{text}}, &shownWindow());
        QVERIFY(m_presenter->activeMenu());
    }

private Q_SLOTS:
    // The read-only folder test means nothing for a process that may write regardless of
    // permissions. A failure here makes Qt Test skip all the test functions.
    void initTestCase() { QVERIFY(test::obeyFilePermissions()); }

    // Runs before each test function and again for each data row, so no recorded call or failure
    // carries over from one row to the next.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_writer = std::make_unique<test::RecordingPasteboardWriter>();
        m_destination = std::make_shared<test::ScriptedSaveDestination>();
        m_saver = std::make_unique<ClipSavePresenter>(m_destination, std::make_shared<test::HookedSaveWriter>());
        m_applications = std::make_shared<FakeDesktopApplications>();
        m_email = std::make_shared<OutcomeRecordingComposer>();
        // The writer and the saver are handed over as references to objects this fixture owns, so
        // both must outlive the presenter; the composer and the applications are shared.
        m_presenter = std::make_unique<ClipSharePresenter>(*m_writer, *m_saver, m_email, m_applications);
        m_failures.clear();
        m_saveFailures.clear();
        // Share failures and save failures go to separate lists, so a test can prove that an error
        // was reported through one handler and not the other.
        m_presenter->setFailureHandler(
            [this](const PrivacySafeError& error) { m_failures.append(error.description()); });
        m_presenter->setSaveFailureHandler(
            [this](const PrivacySafeError& error) { m_saveFailures.append(error.description()); });
    }

    void cleanup()
    {
        // The presenter goes first because it uses the objects released after it. This runs after
        // failed tests as well.
        m_presenter.reset();
        m_email.reset();
        m_window.reset();
        m_saver.reset();
        // Deleting entries from a folder needs write access to it, so this is given back before
        // the temporary directory is removed. In tests that never made the folder the call fails
        // and the result is ignored.
        QFile::setPermissions(m_root->filePath(QStringLiteral("locked")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void undecodableImageShowsNoMenu_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::newRow("not an image") << QByteArray("not an image");
        // Its size query reports the frame; a decode would allocate the screen, 120 MB.
        QTest::newRow("GIF whose screen is past the pixel limit") << test::gif({30000, 1000}, {10, 1000});
    }

    void undecodableImageShowsNoMenu()
    {
        QFETCH(QByteArray, image);
        const QString failure = describe([&] {
            // The good text comes with the bad image on purpose: one undecodable item has to
            // refuse the whole share, not just drop out of it.
            m_presenter->present({ClipShareText{QStringLiteral("text")}, ClipShareImageData{image}}, &shownWindow());
        });
        QCOMPARE(failure, test::invalidState("share-undecodable-image"));
        QCOMPARE(m_presenter->activeMenu(), nullptr);
    }

    // An empty list is an error reported to the caller, not a menu without entries.
    void nothingToShare()
    {
        QCOMPARE(describe([&] { m_presenter->present({}, &shownWindow()); }), test::invalidState("share-empty-items"));
        QCOMPARE(m_presenter->activeMenu(), nullptr);
    }

    // The first three columns say which candidates exist. Each row takes away the strongest one
    // left, so the expected name is the next in line, and an empty name stands for the missing
    // anchor error.
    void anchorOrder_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("expected");
        QTest::newRow("given widget first") << true << true << true << QStringLiteral("given");
        QTest::newRow("else the active window") << false << true << true << QStringLiteral("active");
        QTest::newRow("else a visible window") << false << false << true << QStringLiteral("visible");
        QTest::newRow("else no anchor") << false << false << false << QString();
    }

    void anchorOrder()
    {
        QFETCH(bool, given);
        QFETCH(bool, active);
        QFETCH(bool, visible);
        QFETCH(QString, expected);

        // The given widget sits in a window that is never shown, so it can be chosen only because
        // it was passed in. In the last row these windows exist but none is visible, and none may
        // be picked.
        QWidget hidden;
        auto* givenWidget = new QWidget(&hidden);
        givenWidget->setObjectName(QStringLiteral("given"));
        QWidget activeWindow;
        activeWindow.setObjectName(QStringLiteral("active"));
        QWidget visibleWindow;
        visibleWindow.setObjectName(QStringLiteral("visible"));
        if (visible) {
            visibleWindow.show();
            QVERIFY(QTest::qWaitForWindowExposed(&visibleWindow));
        }
        if (active) {
            activeWindow.show();
            QApplication::setActiveWindow(&activeWindow);
            QTRY_COMPARE(QApplication::activeWindow(), &activeWindow);
        } else {
            // Showing the visible window can also activate it, which would let that row pass
            // through the active window rule. Clearing the activation leaves visibility as the
            // only reason to choose it.
            QApplication::setActiveWindow(nullptr);
            QTRY_COMPARE(QApplication::activeWindow(), nullptr);
        }

        const QString failure = describe(
            [&] { m_presenter->present({ClipShareText{QStringLiteral("text")}}, given ? givenWidget : nullptr); });
        if (expected.isEmpty()) {
            QCOMPARE(failure, test::invalidState("share-missing-anchor"));
            QCOMPARE(m_presenter->activeMenu(), nullptr);
        } else {
            QCOMPARE(failure, QStringLiteral("no error"));
            QCOMPARE(m_presenter->activeAnchor()->objectName(), expected);
        }
    }

    // A menu given a place opens there, still owned by its anchor.
    void aGivenPlaceIsWhereTheMenuOpens()
    {
        QWidget& window = shownWindow();
        // Menu positions are in screen coordinates, hence the mapping. The point lies 30 pixels
        // down a window 300 high, so it can't be mistaken for the default place at the window's
        // lower edge.
        const QPoint at = window.mapToGlobal(QPoint(40, 30));
        m_presenter->present({ClipShareText{QStringLiteral("text")}}, &window, at);
        QVERIFY(m_presenter->activeMenu());
        QTRY_VERIFY(m_presenter->activeMenu()->isVisible());
        QCOMPARE(m_presenter->activeMenu()->pos(), at);
        QCOMPARE(m_presenter->activeMenu()->parentWidget(), &window);
        m_presenter->activeMenu()->hide();
    }

    void copyWritesTheTextOnce()
    {
        const QString text = trickyText(300);
        share(text);
        // Opening the menu must leave the pasteboard alone; only the action writes.
        QVERIFY(m_writer->calls().isEmpty());
        actionNamed(m_presenter->activeMenu(), QStringLiteral("Copy"))->trigger();
        QCOMPARE(m_writer->calls().size(), 1);
        const test::PasteboardWriteCall& call = m_writer->calls().constFirst();
        QCOMPARE(call.operation, test::PasteboardWriteCall::Operation::Write);
        QVERIFY(!call.asPlainText);
        QCOMPARE(call.payload->kind, ClipKind::Text);
        // The text is kept both as a string and as UTF-8 data, and both must match to the
        // character. The sample holds "\r\n", a tab and "é", so converted line endings or a lossy
        // encoding would show.
        QCOMPARE(call.payload->plainText, std::optional(text));
        QCOMPARE(call.payload->data, text.toUtf8());
        QVERIFY(m_failures.isEmpty());
    }

    void copyWritesAnExifRotatedImageUpright()
    {
        m_presenter->present({ClipShareImageData{exifRotatedJpeg(redOverBlue())}}, &shownWindow());
        // With no text among the items there is nothing to put in a mail body, so E-mail is
        // absent.
        QCOMPARE(actionTexts(m_presenter->activeMenu()),
                 (QStringList{QStringLiteral("Copy"), QStringLiteral("Save...")}));
        actionNamed(m_presenter->activeMenu(), QStringLiteral("Copy"))->trigger();
        QCOMPARE(m_writer->calls().size(), 1);
        const ClipPayload& payload = *m_writer->calls().constFirst().payload;
        QCOMPARE(payload.kind, ClipKind::Image);
        const QImage written = QImage::fromData(payload.data);
        // The size catches an image written as stored, 40 by 20. The two pixels, one in each half,
        // catch a turn in the wrong direction, which would have the right size but blue on top.
        QCOMPARE(written.size(), QSize(20, 40));
        QVERIFY(isReddish(written.pixelColor(10, 5)));
        QVERIFY(!isReddish(written.pixelColor(10, 35)));
    }

    void textMenuRendersWhole()
    {
        share(QStringLiteral("shared text"));
        QMenu* menu = m_presenter->activeMenu();
        QCOMPARE(actionTexts(menu),
                 (QStringList{QStringLiteral("Copy"), QStringLiteral("E-mail"), QStringLiteral("Save...")}));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QFontMetrics metrics(menu->font());
        for (QAction* action : menu->actions()) {
            QVERIFY(!action->icon().isNull());
            const QRect item = menu->actionGeometry(action);
            QVERIFY(menu->rect().contains(item));
            // An item has to be wider than its text and one small icon together, otherwise one
            // would cover or cut off the other.
            QVERIFY(item.width() >
                    metrics.horizontalAdvance(action->text()) + menu->style()->pixelMetric(QStyle::PM_SmallIconSize));
        }
        // Shown under its anchor.
        QCOMPARE(menu->pos().y(), m_window->mapToGlobal(QPoint(0, m_window->height())).y());
        QVERIFY(!test::saveRendering(*menu, QStringLiteral("share-menu-text")).isEmpty());
    }

    void secondShareReplacesTheKeptMenu()
    {
        share(QStringLiteral("first"));
        // A QPointer turns null when its object is destroyed, so it can be watched after the menu
        // is gone. The wait below allows for a deletion that happens only once the event loop
        // runs.
        const QPointer<QMenu> first = m_presenter->activeMenu();
        share(QStringLiteral("second"));
        QVERIFY(m_presenter->activeMenu() != nullptr);
        QTRY_VERIFY(first.isNull());
    }

    // The larger row is 102,400 bytes, well over the 16,384 that mailto takes, so it can be sent
    // only if the portal route has no such limit.
    void emailGoesToThePortalWhole_data()
    {
        QTest::addColumn<qsizetype>("bytes");
        QTest::newRow("short") << qsizetype(200);
        QTest::newRow("100 KB") << qsizetype(100 * 1024);
    }

    void emailGoesToThePortalWhole()
    {
        QFETCH(qsizetype, bytes);
        FakeEmailPortal portal;
        QTRY_VERIFY(portal.serving());
        // Serving is not enough: the composer must have learned of the portal before the share.
        // Until then the short text would go by mailto, and the long one would get no E-mail
        // action to trigger.
        QTRY_VERIFY(m_email->isAvailable());
        const QString text = trickyText(bytes);
        share(text);
        actionNamed(m_presenter->activeMenu(), QStringLiteral("E-mail"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(portal.bodies().size(), 1, 10000);
        QCOMPARE(portal.bodies().constFirst(), text);
        QTRY_COMPARE_WITH_TIMEOUT(m_email->outcomes().size(), 1, 10000);
        QVERIFY(m_email->outcomes().constFirst() == hostkit::EmailComposer::Outcome::Composed);
        QVERIFY(m_failures.isEmpty());
        // An empty launch list proves that the portal was used instead of a mailto URL, not in
        // addition to one.
        QVERIFY(m_applications->launches().isEmpty());
    }

    void portalAnswers_data()
    {
        QTest::addColumn<FakeEmailPortal::Reply>("reply");
        QTest::addColumn<QStringList>("failures");
        // A failed result and a refused call look the same to the user. Cancelling is the user's
        // own choice and reports nothing.
        const QStringList composeFailed{test::platformFailed("share-compose-email")};
        QTest::newRow("composed") << FakeEmailPortal::Reply::Compose << QStringList();
        QTest::newRow("cancelled") << FakeEmailPortal::Reply::Cancel << QStringList();
        QTest::newRow("failed") << FakeEmailPortal::Reply::Fail << composeFailed;
        QTest::newRow("call refused") << FakeEmailPortal::Reply::Error << composeFailed;
    }

    void portalAnswers()
    {
        QFETCH(FakeEmailPortal::Reply, reply);
        QFETCH(QStringList, failures);
        FakeEmailPortal portal(reply);
        QTRY_VERIFY(portal.serving());
        QTRY_VERIFY(m_email->isAvailable());
        share(QStringLiteral("text"));
        actionNamed(m_presenter->activeMenu(), QStringLiteral("E-mail"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(portal.bodies().size(), 1, 10000);
        // The rows that expect no failure would pass at once if the list were compared before the
        // answer came, so the outcome is awaited first.
        QTRY_COMPARE_WITH_TIMEOUT(m_email->outcomes().size(), 1, 10000);
        QCOMPARE(m_failures, failures);
    }

    void aHeldPortalAnswerHoldsNothing()
    {
        // The portal comes (its name gets an owner) and holds its answers about the interface.
        FakeEmailPortal portal;
        // Held before the event loop gets a chance to run, so that no question about the interface
        // is answered early.
        portal.hold();
        QVERIFY(portal.serving());
        // Only this program's questions count: every program on the bus watching the
        // portal asks at the owner change, whenever its turn comes.
        const QString self = QDBusConnection::sessionBus().baseService();
        QTRY_VERIFY(portal.questionsFrom(self) > 0);
        // The owner change as the bus told it here is handled, and what that asked has arrived.
        QVERIFY(portal.roundTrip());
        QCoreApplication::processEvents();
        QVERIFY(portal.roundTrip());
        const int asked = portal.questionsFrom(self);

        // At 102,400 bytes the text is too long for mailto, so whether E-mail appears depends only
        // on the composer knowing the portal. The same length is shared again after the release,
        // which leaves the answer as the only difference.
        share(textOfBytes(100 * 1024));

        // Sharing asked the bus nothing, so nothing could wait for the held answer: a
        // question it sent would have arrived before the answer to a later call.
        QVERIFY(portal.roundTrip());
        QCOMPARE(portal.questionsFrom(self), asked);
        QVERIFY(!actionTexts(m_presenter->activeMenu()).contains(QStringLiteral("E-mail")));

        portal.release();
        QTRY_VERIFY(m_email->isAvailable());
        share(textOfBytes(100 * 1024));
        QVERIFY(actionTexts(m_presenter->activeMenu()).contains(QStringLiteral("E-mail")));
    }

    void aTextHoldingNullIsRefusedWhole_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::newRow("portal") << true;
        QTest::newRow("mailto") << false;
    }

    void aTextHoldingNullIsRefusedWhole()
    {
        QFETCH(bool, portal);
        // The portal exists only in the row that asks for it; the other row takes the mailto route
        // with the same text and must give the same failure.
        std::optional<FakeEmailPortal> served;
        if (portal) {
            served.emplace();
            QTRY_VERIFY(served->serving());
            QTRY_VERIFY(m_email->isAvailable());
        }
        // A QString can hold a null character, but a null-terminated string ends at it, so a
        // careless conversion would send just "before".
        const QString text = QStringLiteral("before") + QChar(QChar::Null) + QStringLiteral("after");
        share(text);
        actionNamed(m_presenter->activeMenu(), QStringLiteral("E-mail"))->trigger();
        // Compared without waiting: the presenter refuses while the action is being triggered. The
        // action itself is still offered for such a text.
        QCOMPARE(m_failures, QStringList{test::invalidState("share-email-null-character")});
        if (served) {
            // Asked directly, the composer refuses it too rather than sending it cut.
            std::optional<hostkit::EmailComposer::Outcome> outcome;
            // The callback writes to a local variable by reference, so the wait that follows also
            // keeps that variable alive until the answer is in.
            m_email->compose(text, this, [&outcome](hostkit::EmailComposer::Outcome answer) { outcome = answer; });
            QTRY_VERIFY(outcome.has_value());
            QCOMPARE(*outcome, hostkit::EmailComposer::Outcome::Failed);
            // Answers come in the order asked: an ask of the presenter's would have come first.
            QCOMPARE(m_email->outcomes().size(), 1);
            // The portal takes a body before it answers: none came before that answer.
            QCOMPARE(served->bodies(), QStringList());
        }
        QVERIFY(m_applications->launches().isEmpty());
    }

    // The limit is inclusive: 16,384 bytes still gets the action and one more byte loses it. No
    // fake portal is served here, which leaves mailto as the route being measured.
    void mailtoOnlyUpToItsLimit_data()
    {
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<bool>("offered");
        QTest::newRow("16,384 bytes") << qsizetype(16384) << true;
        QTest::newRow("16,385 bytes") << qsizetype(16385) << false;
    }

    void mailtoOnlyUpToItsLimit()
    {
        QFETCH(qsizetype, bytes);
        QFETCH(bool, offered);
        const QString text = textOfBytes(bytes);
        share(text);
        QCOMPARE(actionTexts(m_presenter->activeMenu()).contains(QStringLiteral("E-mail")), offered);
    }

    void mailtoDecodesBackExactly()
    {
        // Exactly at the limit, with many characters that grow when percent-encoded. That the
        // action is still there shows the limit counts the UTF-8 text, not the longer URL made
        // from it.
        const QString text = trickyText(16384);
        QCOMPARE(text.toUtf8().size(), 16384);
        share(text);
        actionNamed(m_presenter->activeMenu(), QStringLiteral("E-mail"))->trigger();
        QCOMPARE(m_applications->launches().size(), 1);
        const QString uri = m_applications->launches().constFirst().uris.constFirst();
        // Strict mode rejects a badly escaped URL, where the tolerant default would repair it and
        // hide the mistake.
        const QUrl url(uri, QUrl::StrictMode);
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        QCOMPARE(url.path(), QString());
        const QUrlQuery query(url);
        // An unescaped "&" in the text would split the body into several items, so exactly one
        // must come back.
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 1);
        // Catches escaping done too little or twice: the literal "%25" in the text has to travel
        // as "%2525" to decode to "%25" again.
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), text);
        QVERIFY(m_failures.isEmpty());
    }

    void noMailHandler()
    {
        // The short text still gets its E-mail action, since the absence of a handler comes out
        // only on launching. It is reported with the same error as a failed portal mail.
        m_applications->noDefaultHandlers = true;
        share(QStringLiteral("text"));
        actionNamed(m_presenter->activeMenu(), QStringLiteral("E-mail"))->trigger();
        QCOMPARE(m_failures, QStringList{test::platformFailed("share-compose-email")});
    }

    // The save presenter's own window tells the user; the studio is only told to log it.
    void saveIntoAReadOnlyFolderReportsTheFailure()
    {
        const QString folder = m_root->filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        // Without write permission no file can be created in the folder; read and execute stay so
        // that the last check can list it.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        m_destination->file = QDir(folder).filePath(QStringLiteral("Clip.txt"));
        share(QStringLiteral("text"));
        actionNamed(m_presenter->activeMenu(), QStringLiteral("Save..."))->trigger();
        // Waits, as the save may finish after the trigger returns. The write error must arrive
        // through the save handler while the share handler stays silent.
        QTRY_COMPARE(m_saveFailures, QStringList{test::platformFailed("save-write-data")});
        QCOMPARE(m_failures, QStringList());
        QVERIFY(m_saver->failureWindow());
        QCOMPARE(m_saver->failureWindow()->text(), QStringLiteral("\u201CClip.txt\u201D could not be saved."));
        QCOMPARE(m_destination->askedFor->fileExtension, QStringLiteral("txt"));
        // Hidden entries are listed too, so a temporary file left behind by the failed save would
        // be noticed.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
};

// Supplies main() with the application object that widgets need. The moc include has to follow
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestClipSharePresenter)
#include "TestClipSharePresenter.moc"
