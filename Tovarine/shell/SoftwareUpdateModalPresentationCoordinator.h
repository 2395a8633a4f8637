#pragma once

#include "diagnostics/PrivacyLogger.h"

#include <memory>

class QWidget;

namespace tovarine {

class ClipboardStudioPanelController;

/// Keeps the studio panel out of the way of the updater's windows. Main thread only;
/// a step that needs a missing panel controller is skipped.
class SoftwareUpdateModalPresentationCoordinating {
public:
    virtual ~SoftwareUpdateModalPresentationCoordinating() = default;

    /// The updater's first window of a cycle is about to show: the panel drops to the
    /// normal level and leaves, and this application becomes active.
    virtual void prepareForUpdaterPresentation() = 0;
    /// Raises the updater's window (see `updaterModalWindow`); nothing when none is up.
    virtual void bringUpdaterWindowToFront() = 0;
    /// The updater's cycle ended: the panel gets its level back unless the settings
    /// window is still up.
    virtual void finishUpdaterPresentation() = 0;
};

/// The class-name prefix of the updater's own windows.
inline constexpr char kSoftwareUpdateWindowClassPrefix[] = "Updater";

/// True when the window's class name (without its namespace) begins with the
/// updater's prefix.
bool isSoftwareUpdateWindow(const QWidget& window);
/// The application's modal window; else the first visible message box; else the
/// first visible updater window; else none.
QWidget* updaterModalWindow();

class SoftwareUpdateModalPresentationCoordinator final : public SoftwareUpdateModalPresentationCoordinating {
public:
    explicit SoftwareUpdateModalPresentationCoordinator(PrivacyLogger logger);

    /// Set once the studio panel exists; held weakly.
    void setOverlayController(std::weak_ptr<ClipboardStudioPanelController> controller);

    void prepareForUpdaterPresentation() override;
    void bringUpdaterWindowToFront() override;
    void finishUpdaterPresentation() override;

private:
    void log(const QString& operation) const;

    std::weak_ptr<ClipboardStudioPanelController> m_overlayController;
    PrivacyLogger m_logger;
};

} // namespace tovarine
