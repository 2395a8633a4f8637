#pragma once

#include "settings/ShortcutRecorderControl.h"

#include <QDialog>

#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tovarine {

class FirstRunOnboardingViewModel;
class StartAtLoginSettingsViewModel;

/// The first-run onboarding sheet: a window-modal dialog of fixed size over its
/// window that renders the onboarding model's four steps (welcome, shortcut,
/// permissions, try it) and the Start at Login model it is given. It holds no state
/// of its own: every control runs one model operation and the sheet redraws from
/// the models' change signals. The primary button is the default button, so Return
/// presses it unless the shortcut recorder is recording; a Return held down presses it
/// once, not at each repeat.
///
/// A step comes on screen at each arrival at it while the sheet is shown, and when
/// the sheet is shown on it: the shortcut step then rereads the login status once,
/// the permissions step rechecks the permissions once.
///
/// The sheet never closes itself: its host shows it while its condition holds and
/// closes it with `dismiss()`. Escape and the window's close button are a close
/// from outside the model and only report `closeRequested()`.
class FirstRunOnboardingView final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 500;
    static constexpr int kMinimumStepHeight = 250;
    static constexpr int kRecorderWidth = 190;
    static constexpr int kRecorderHeight = 30;

    /// Both models are held, not owned, and must outlive the sheet.
    FirstRunOnboardingView(FirstRunOnboardingViewModel& viewModel, StartAtLoginSettingsViewModel& startAtLoginViewModel,
                           QWidget* window);
    ~FirstRunOnboardingView() override;

    /// Hides the sheet without reporting a close: for the host, once its condition is false.
    void dismiss();

    ShortcutRecorderControl* recorder() const { return m_recorder; }
    QPushButton* primaryButton() const { return m_primary; }

Q_SIGNALS:
    /// Escape or the window's close button: the host decides what closing means.
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFooter();
    QWidget* buildWelcomeStep();
    QWidget* buildShortcutStep();
    QWidget* buildPermissionsStep();
    QWidget* buildTryItStep();

    void redrawStep();
    void redrawPrimaryButton();
    void redrawShortcut();
    ShortcutRecorderControl::Callbacks recorderCallbacks();
    void redrawShortcutMessage();
    void redrawStartAtLogin();
    void redrawPermissions();
    void redrawTryIt();
    /// Runs what the current step does when it comes on screen, once per arrival.
    void arrive();

    FirstRunOnboardingViewModel& m_viewModel;
    StartAtLoginSettingsViewModel& m_startAtLogin;

    /// Return pressed on this window and not let go since: where the display sends a
    /// held key's repeats as presses alone, a press while it is down repeats it.
    bool m_returnDown = false;
    bool m_repeatsAsPresses = false;
    /// When Return was last let go, by the window system's clock: where the display
    /// sends repeats as a release and a press, a press at that time repeats it.
    std::optional<quint64> m_lastReturnRelease;
    /// The step last brought on screen, so a redraw is no second arrival.
    std::optional<int> m_arrivedStep;

    QLabel* m_stepLine = nullptr;
    QStackedWidget* m_steps = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_primary = nullptr;

    ShortcutRecorderControl* m_recorder = nullptr;
    QLabel* m_shortcutMessage = nullptr;
    QCheckBox* m_startAtLoginSwitch = nullptr;
    QLabel* m_startAtLoginMessage = nullptr;

    QVBoxLayout* m_permissionRows = nullptr;
    QLabel* m_permissionSummary = nullptr;
    QLabel* m_pasteStatus = nullptr;
    QLabel* m_pasteQueueStatus = nullptr;
    QLabel* m_fallbackMessage = nullptr;

    QLabel* m_trySymbol = nullptr;
    QLabel* m_tryShortcut = nullptr;
    QLabel* m_tryMessage = nullptr;
};

} // namespace tovarine
