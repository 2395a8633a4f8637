/*
 * Moves the studio panel aside while updater windows are up and brings the right one of those
 * windows forward. A cycle runs from `prepareForUpdaterPresentation()` to
 * `finishUpdaterPresentation()`, with focus requests in between; each step logs the state it finds
 * before acting. The panel is held weakly, so its steps fall away when it does not exist.
 */
#include "shell/SoftwareUpdateModalPresentationCoordinator.h"

#include "shell/ClipboardStudioPanelController.h"

#include "platform/PermissionSettingsHandoff.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

namespace tovarine {

namespace {

void assertMainThread()
{
    // Checked in debug builds only, and needs the application object to exist.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool isAlert(const QWidget& window)
{
    return qobject_cast<const QMessageBox*>(&window) != nullptr;
}

} // namespace

bool isSoftwareUpdateWindow(const QWidget& window)
{
    const QString className = QString::fromLatin1(window.metaObject()->className());
    // "tovarine::UpdaterProgressDialog" is cut to its last part, "UpdaterProgressDialog", which
    // matches. Renaming such a dialog without the prefix would hide it from this search.
    return className.section(QStringLiteral("::"), -1).startsWith(QLatin1String(kSoftwareUpdateWindowClassPrefix));
}

// Message boxes get a pass of their own, so an alert wins over another updater window wherever
// each stands in Qt's list. The updater's dialogs are shown without being modal, so the first
// check alone would miss them.
QWidget* updaterModalWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && isAlert(*window))
            return window;
    }
    for (QWidget* window : windows) {
        if (window->isVisible() && isSoftwareUpdateWindow(*window))
            return window;
    }
    return nullptr;
}

SoftwareUpdateModalPresentationCoordinator::SoftwareUpdateModalPresentationCoordinator(PrivacyLogger logger)
    : m_logger(std::move(logger))
{
}

void SoftwareUpdateModalPresentationCoordinator::setOverlayController(
    std::weak_ptr<ClipboardStudioPanelController> controller)
{
    assertMainThread();
    m_overlayController = std::move(controller);
}

void SoftwareUpdateModalPresentationCoordinator::prepareForUpdaterPresentation()
{
    assertMainThread();
    log(QStringLiteral("updater-modal-begin"));
    // The locked pointer keeps the panel controller alive for the length of the call.
    if (const auto overlay = m_overlayController.lock())
        overlay->prepareForUpdaterModal();
    // Comes after the panel has stepped back, so the activation does not compete with it.
    CooperativeActivation::activateCurrentApplication();
}

void SoftwareUpdateModalPresentationCoordinator::bringUpdaterWindowToFront()
{
    assertMainThread();
    log(QStringLiteral("updater-modal-focus"));
    CooperativeActivation::activateCurrentApplication();
    QWidget* window = updaterModalWindow();
    if (!window)
        return;
    window->show();
    window->raise();
    // An alert is raised only: it takes the keyboard from its own modality.
    if (!isAlert(*window))
        window->activateWindow();
}

void SoftwareUpdateModalPresentationCoordinator::finishUpdaterPresentation()
{
    assertMainThread();
    log(QStringLiteral("updater-modal-end"));
    if (const auto overlay = m_overlayController.lock())
        overlay->finishUpdaterModal();
}

void SoftwareUpdateModalPresentationCoordinator::log(const QString& operation) const
{
    // Whenever "modalWindowPresent" is true "alertWindowPresent" is too, as `updaterModalWindow()`
    // tries the modal widget first.
    m_logger.log(AppLogLevel::Debug, AppLogCategory::Updates, operation,
                 QStringLiteral("Updater modal coordinator handled presentation"),
                 {
                     {QStringLiteral("overlayReady"), text(!m_overlayController.expired())},
                     {QStringLiteral("modalWindowPresent"), text(QApplication::activeModalWidget() != nullptr)},
                     {QStringLiteral("alertWindowPresent"), text(updaterModalWindow() != nullptr)},
                 });
}

} // namespace tovarine
