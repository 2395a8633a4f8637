#include "support/DesktopKeyScheme.h"
#include "support/EncodedImage.h"
#include "support/LaunchedStudio.h"
#include "support/WindowHelper.h"
#include "support/X11Helper.h"

#include "assembly/AppContainer.h"
#include "model/ClipboardCandidate.h"
#include "platform/PasteDispatcher.h"
#include "platform/PasteboardFormats.h"
#include "platform/TextExpansionMonitor.h"
#include "services/ClipboardCaptureService.h"
#include "services/LocalTextExpansionAssignmentService.h"
#include "services/PreferenceStores.h"
#include "storage/repositories/SQLiteClipRepository.h"

#include "HostKit/ApplicationWorkspace.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>

using namespace tovarine;

namespace {

constexpr int kTimeoutMs = 15000;

ClipID captured(AppContainer& container, const QString& text)
{
    ClipboardCandidate candidate;
    candidate.kind = ClipKind::Text;
    candidate.data = text.toUtf8();
    candidate.plainText = text;
    candidate.capturedAt = Date::now();
    return container.captureService().capture(candidate)->id;
}

/// The texts of the tray's message balloons on screen.
QStringList balloonTexts()
{
    QStringList texts;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->inherits("QBalloonTip"))
            continue;
        for (const QLabel* label : window->findChildren<QLabel*>())
            texts.append(label->text());
    }
    return texts;
}

} // namespace

// The failures a user meets outside the studio reach them as the tray's notices, in
// the assembled application over a real tray, store and display.
class TestDesktopNoticesX11 final : public QObject {
    Q_OBJECT

    std::unique_ptr<test::Tray> m_tray;
    std::unique_ptr<hostkit::ApplicationWorkspace> m_workspace;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::useTheApplicationsKeysUnderTheDesktopsScheme(),
                 "the toolkit does not follow the key scheme of XDG_CURRENT_DESKTOP");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_tray = std::make_unique<test::Tray>();
        QVERIFY(m_tray->ready());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), kTimeoutMs);
        m_workspace = hostkit::createApplicationWorkspace(QStringLiteral("com.hollbeck.tovarine"));
    }

    void init() { AppRuntimeRegistry::current = nullptr; }

    void cleanupTestCase()
    {
        m_workspace.reset();
        m_tray.reset();
    }

    // The clip went between the code's match and its expansion, as a clip moved to the
    // Trash at that moment does: the code stays typed and the tray says why.
    void anExpansionThatCannotRunIsTold()
    {
        test::Launched launched;
        AppContainer& container = *launched.runtime->container();
        const ClipID clip = captured(container, QStringLiteral("Kind regards"));
        container.textExpansionPreferenceStore().saveTextExpansionPreferences(
            TextExpansionPreferences(true, ExpansionTriggerPlacement::Prefix, QStringLiteral("`"), true, false));
        container.textExpansionAssignmentService().assignShortcut(QStringLiteral("sig"), clip, Date::now());
        container.textExpansionMonitor().reloadConfiguration();
        QTRY_VERIFY_WITH_TIMEOUT(container.textExpansionMonitor().isMonitoring(), kTimeoutMs);
        container.clipRepository().markDeleted(clip, Date::now());

        test::ActivationNotices notices(*m_workspace);
        test::WindowHelper field(QStringLiteral("TovarineTypingTarget"), QStringLiteral("Typing target"), QString());
        QVERIFY(field.bringToFront(*m_workspace));
        QVERIFY(notices.waitUntilLast(field.windowId()));
        QVERIFY(test::typeAsAnotherClient({"grave", "s", "i", "g"}));

        QTRY_VERIFY_WITH_TIMEOUT(balloonTexts().contains(QStringLiteral(
                                     "Text expansion did not run because its clip was removed. Your typed code was "
                                     "left in place.")),
                                 kTimeoutMs);
        QVERIFY(balloonTexts().contains(QStringLiteral("Text expansion")));
        QTRY_COMPARE_WITH_TIMEOUT(field.text(), QStringLiteral("`sig"), kTimeoutMs);
    }

    // A paste back into an application that quit while the studio was up pastes
    // nothing; the clip waits on the clipboard and the tray says so.
    void aPasteIntoAnApplicationThatQuitIsTold()
    {
        test::Launched launched;
        AppContainer& container = *launched.runtime->container();
        const ClipID clip = captured(container, QStringLiteral("pasted by hand"));
        auto field = std::make_unique<test::WindowHelper>(QStringLiteral("TovarineTypingTarget"),
                                                          QStringLiteral("Typing target"), QString());
        QVERIFY(field->bringToFront(*m_workspace));
        QTRY_VERIFY_WITH_TIMEOUT(container.pasteDispatcher().previouslyActiveApplication() &&
                                     container.pasteDispatcher().previouslyActiveApplication()->windowId() ==
                                         field->windowId(),
                                 kTimeoutMs);
        field->kill();

        launched.runtime->viewModel().refresh();
        QVERIFY(launched.runtime->viewModel().pasteClip(clip));
        QTRY_VERIFY_WITH_TIMEOUT(
            balloonTexts().contains(QStringLiteral("The application you were pasting into has closed. The clip is on "
                                                   "the clipboard for you to paste yourself.")),
            kTimeoutMs);
        QVERIFY(balloonTexts().contains(QStringLiteral("Paste")));
        QCOMPARE(test::readClipboard(QString(pasteboard::text)).value_or(test::ClipboardReading{}).data,
                 QByteArray("pasted by hand"));
    }

    // An image copied in another application that the app refuses for its bytes makes no
    // clip; the tray says why, as it does for a copy over a size limit.
    void aRefusedImageIsTold()
    {
        test::Launched launched;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const test::ClipboardOwner owner({{QStringLiteral("image/bmp"), test::encodedImage(image, "BMP")}});
        QVERIFY(owner.owns());
        QTRY_VERIFY_WITH_TIMEOUT(balloonTexts().contains(QStringLiteral("The copied image was not kept: only PNG, "
                                                                        "TIFF, JPEG, HEIC and GIF images are kept.")),
                                 kTimeoutMs);
        QVERIFY(balloonTexts().contains(QStringLiteral("Copy not kept")));
        QVERIFY(launched.runtime->viewModel().clips().isEmpty());
    }
};

QTEST_MAIN(TestDesktopNoticesX11)
#include "TestDesktopNoticesX11.moc"
