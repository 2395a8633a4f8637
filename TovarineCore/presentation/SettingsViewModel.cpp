/*
 * Turns what the user does in the settings window into state that the panes observe. Plain state
 * goes through `publish`; shortcut changes go to the shortcut service first, and its `Result`
 * comes back through `applyShortcutResult`, which updates the shown shortcut and message together.
 * Saving, restoring, starting and resuming hand the service the same stored activation action.
 * Recording is a pair: `beginShortcutRecording` releases the registered shortcut and
 * `endShortcutRecording` must follow to get one registered again.
 */
#include "presentation/SettingsViewModel.h"

#include "presentation/FeedbackEmailOpener.h"
#include "presentation/Published.h"
#include "presentation/SoftwareUpdateManaging.h"

#include <utility>

namespace tovarine {

// `m_shortcut` is declared before `m_service` and so initialised first; it therefore reads from
// the `service` parameter, not from the member.
SettingsViewModel::SettingsViewModel(ShortcutSettingsService& service, Panes panes,
                                     SoftwareUpdateManaging& softwareUpdateManager,
                                     FeedbackEmailOpening& feedbackOpener,
                                     GlobalShortcutRegistering::Action activationAction, QObject* parent)
    : QObject(parent)
    , m_shortcut(service.currentShortcut())
    , m_service(service)
    , m_panes(panes)
    , m_softwareUpdateManager(softwareUpdateManager)
    , m_feedbackOpener(feedbackOpener)
    , m_activationAction(std::move(activationAction))
{
    // The manager may change on any thread. Queued to this object, each change
    // arrives on the main thread, and Qt drops what is still pending when this
    // model is destroyed.
    connect(&softwareUpdateManager, &SoftwareUpdateManaging::changed, this, &SettingsViewModel::softwareUpdateChanged,
            Qt::QueuedConnection);
}

void SettingsViewModel::setShowingSettings(bool showing)
{
    publish(this, m_isShowingSettings, showing, &SettingsViewModel::isShowingSettingsChanged);
}

void SettingsViewModel::setSelectedSection(std::optional<SettingsSection> section)
{
    publish(this, m_selectedSection, section, &SettingsViewModel::selectedSectionChanged);
}

void SettingsViewModel::rejectShortcut(const QString& reason)
{
    setShortcutMessage(reason, true);
}

void SettingsViewModel::setShortcutMessage(const std::optional<QString>& message, bool refusal)
{
    // The same words may come back with the other verdict: either change is news.
    const bool refusalChanged = std::exchange(m_isShortcutMessageRefusal, message && refusal) != (message && refusal);
    // When the text changes, `publish` announces it; when only the verdict flips, the signal is
    // sent by hand, so observers hear one signal either way. The verdict is stored beforehand, so
    // a slot that runs on the signal already reads the new one.
    if (!publish(this, m_shortcutMessage, message, &SettingsViewModel::shortcutMessageChanged) && refusalChanged)
        Q_EMIT shortcutMessageChanged();
}

void SettingsViewModel::setShortcut(const KeyboardShortcut& shortcut)
{
    publish(this, m_shortcut, shortcut, &SettingsViewModel::shortcutChanged);
}

void SettingsViewModel::showSettings(SettingsSection section)
{
    if (section == SettingsSection::Feedback)
        m_feedbackOpener.openFeedback();
    else
        setSelectedSection(section);
    // The section is set before the window is marked as showing, so observers of this change find
    // the right pane already selected.
    setShowingSettings(true);
    // Until a presenter is installed the function is empty, and calling an empty `std::function`
    // throws.
    if (m_externalSettingsPresenter)
        m_externalSettingsPresenter();
}

void SettingsViewModel::selectSection(SettingsSection section)
{
    if (section == SettingsSection::Feedback) {
        m_feedbackOpener.openFeedback();
        return;
    }
    setSelectedSection(section);
}

void SettingsViewModel::saveShortcut(const KeyboardShortcut& shortcut)
{
    applyShortcutResult(m_service.updateShortcut(shortcut, m_activationAction), QStringLiteral("Shortcut saved."));
}

void SettingsViewModel::restoreDefaultShortcut()
{
    applyShortcutResult(m_service.updateShortcut(KeyboardShortcut::defaultOpenStudio(), m_activationAction),
                        QStringLiteral("Default shortcut restored."));
}

void SettingsViewModel::startShortcutMonitoring()
{
    if (m_didStartShortcutMonitoring)
        return;
    // Set before the attempt, so a refused first start also counts and is not repeated by later
    // calls.
    m_didStartShortcutMonitoring = true;
    applyShortcutResult(m_service.start(m_activationAction), std::nullopt);
}

void SettingsViewModel::applyShortcutResult(const ShortcutSettingsService::Result& result,
                                            const std::optional<QString>& successMessage)
{
    // Right for both outcomes: a refusal carries the previous shortcut. If Ctrl+Alt+V was in force
    // and a new choice is refused, Ctrl+Alt+V is shown again beside the reason.
    setShortcut(result.shortcut);
    const bool refused = result.kind == ShortcutSettingsService::Result::Kind::Rejected;
    setShortcutMessage(refused ? std::optional(result.reason) : successMessage, refused);
}

void SettingsViewModel::beginShortcutRecording()
{
    m_service.suspendRegistration();
}

void SettingsViewModel::endShortcutRecording()
{
    const ShortcutSettingsService::Result result = m_service.resumeRegistration(m_activationAction);
    // Only a refusal may replace the message here.
    if (result.kind == ShortcutSettingsService::Result::Kind::Rejected) {
        applyShortcutResult(result, std::nullopt);
        return;
    }
    // Registered again or saved meanwhile: the message of that save stays.
    setShortcut(result.shortcut);
}

} // namespace tovarine
