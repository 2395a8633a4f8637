#pragma once

#include "identity/AppAboutInfo.h"
#include "model/KeyboardShortcut.h"
#include "platform/GlobalShortcutRegistering.h"
#include "platform/PermissionTypes.h"

#include <QObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tovarine {

class PermissionReadinessServicing;
class PermissionSettingsOpening;
class ShortcutSettingsService;

/// The onboarding window's state: four steps (welcome, shortcut, permissions, try
/// it), the choice of the studio shortcut, the check of the two input permissions
/// and the finish. A first run and a replay share every step and text and differ
/// only in the action their finish runs. Main thread only; nothing throws or
/// logs: every failure becomes a message.
class FirstRunOnboardingViewModel final : public QObject {
    Q_OBJECT

public:
    enum class Step { Welcome = 0, Shortcut = 1, Permissions = 2, TryIt = 3 };
    /// No step for any other number.
    static std::optional<Step> stepFromRawValue(int rawValue);
    static const QList<Step>& allSteps();

    /// Reads the service's current shortcut and the readiness service's stored
    /// snapshot (`unknown` without one); starts nothing. `activationAction` is
    /// handed to the shortcut service with every shortcut applied here, never run
    /// by this model; the others run on the main thread.
    FirstRunOnboardingViewModel(AppAboutInfo appInfo, ShortcutSettingsService& service,
                                PermissionReadinessServicing* permissionReadinessService,
                                PermissionSettingsOpening* permissionSettingsOpener,
                                GlobalShortcutRegistering::Action activationAction, std::function<void()> finishAction,
                                std::function<void()> replayFinishAction,
                                std::function<void(const KeyboardShortcut&)> shortcutChangeHandler,
                                QObject* parent = nullptr);

    const AppAboutInfo& appInfo() const { return m_appInfo; }

    Step step() const { return m_step; }
    const KeyboardShortcut& shortcut() const { return m_shortcut; }
    /// Only shows the value (the recorder's binding): nothing is registered or saved.
    void setShortcut(const KeyboardShortcut& shortcut);
    const std::optional<QString>& shortcutMessage() const { return m_shortcutMessage; }
    /// Whether the message tells of a change that did not take (shown as an
    /// error), not of one that did.
    bool isShortcutMessageRefusal() const { return m_isShortcutMessageRefusal; }
    const PermissionReadinessSnapshot& permissionReadiness() const { return m_permissionReadiness; }
    const std::optional<QString>& permissionMessage() const { return m_permissionMessage; }
    bool hasConfirmedLimitedPermissions() const { return m_hasConfirmedLimitedPermissions; }
    bool didTryShortcut() const { return m_didTryShortcut; }
    bool isComplete() const { return m_isComplete; }
    bool isSkipped() const { return m_isSkipped; }
    bool isReplaying() const { return m_isReplaying; }

    int stepNumber() const { return static_cast<int>(m_step) + 1; }
    static constexpr int totalSteps() { return 4; }
    bool canGoBack() const { return m_step != Step::Welcome; }
    QString primaryButtonTitle() const;
    QString tryItMessage() const;
    /// Only after the Input Monitoring settings were asked for while it is still
    /// not enabled.
    std::optional<QString> inputMonitoringFallbackMessage() const;

    /// The primary button. On permissions without both permissions ready, the
    /// first press only explains what is lost; it judges the shown snapshot and
    /// checks nothing again.
    void continueForward();
    void goBack();
    void skip();
    void complete();
    void beginReplay();
    /// Nothing unless replaying.
    void dismissReplay();
    /// "Recheck": checks both permissions again.
    void refreshPermissions();
    void useDefaultShortcut();
    void updateShortcut(const KeyboardShortcut& shortcut);
    /// Shows the recorder's refusal; the shortcut and its registration stay.
    void rejectShortcut(const QString& message);
    /// The recorder took focus: nothing is registered until the end.
    void beginShortcutRecording();
    /// The recorder let go: the saved shortcut is registered again unless one was
    /// saved meanwhile. A failed registration shows the service's refusal.
    void endShortcutRecording();
    void openPermissionSettings(PermissionKind kind);
    /// The global shortcut fired: noted on the try-it step only.
    void recordShortcutTrySuccess();

Q_SIGNALS:
    void stepChanged();
    void shortcutChanged();
    void shortcutMessageChanged();
    void permissionReadinessChanged();
    void permissionMessageChanged();
    void hasConfirmedLimitedPermissionsChanged();
    void didTryShortcutChanged();
    void isCompleteChanged();
    void isSkippedChanged();
    void isReplayingChanged();

private:
    bool permissionsReady() const { return m_permissionReadiness.allStartupPermissionsReady(); }
    void applyShortcut(const KeyboardShortcut& shortcut, const QString& successMessage);
    void resetFlow();

    void setStep(Step step);
    void setShortcutMessage(const std::optional<QString>& message, bool refusal);
    void setPermissionReadiness(const PermissionReadinessSnapshot& readiness);
    void setPermissionMessage(const std::optional<QString>& message);
    void setConfirmedLimitedPermissions(bool confirmed);
    void setDidTryShortcut(bool tried);
    void setComplete(bool complete);
    void setSkipped(bool skipped);
    void setReplaying(bool replaying);

    Step m_step = Step::Welcome;
    KeyboardShortcut m_shortcut;
    std::optional<QString> m_shortcutMessage;
    bool m_isShortcutMessageRefusal = false;
    PermissionReadinessSnapshot m_permissionReadiness;
    std::optional<QString> m_permissionMessage;
    bool m_hasConfirmedLimitedPermissions = false;
    bool m_didTryShortcut = false;
    bool m_isComplete = false;
    bool m_isSkipped = false;
    bool m_isReplaying = false;

    const AppAboutInfo m_appInfo;
    ShortcutSettingsService& m_service;
    PermissionReadinessServicing* const m_permissionReadinessService;
    PermissionSettingsOpening* const m_permissionSettingsOpener;
    const GlobalShortcutRegistering::Action m_activationAction;
    const std::function<void()> m_finishAction;
    const std::function<void()> m_replayFinishAction;
    const std::function<void(const KeyboardShortcut&)> m_shortcutChangeHandler;
    /// The kinds whose settings the user asked to open since the last reset.
    QList<PermissionKind> m_attemptedPermissionKinds;
};

} // namespace tovarine
