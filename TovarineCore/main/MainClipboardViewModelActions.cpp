#include "main/MainClipboardViewModel.h"

#include "foundation/PrivacySafeError.h"

namespace tovarine {

namespace {

bool isPastePermissionError(const std::exception& error)
{
    const auto* safe = dynamic_cast<const PrivacySafeError*>(&error);
    return safe && safe->kind() == PrivacySafeError::Kind::PlatformFailed &&
           (safe->operation() == QLatin1String("paste-accessibility-permission") ||
            safe->operation() == QLatin1String("paste-automation-permission"));
}

/// The user closed a chooser without choosing: nothing failed, so no message is shown
/// and the standing ones stay.
bool isDismissedChoice(const std::exception& error)
{
    const auto* safe = dynamic_cast<const PrivacySafeError*>(&error);
    return safe && safe->kind() == PrivacySafeError::Kind::InvalidState &&
           safe->operation() == QLatin1String("open-in-application-picker-cancelled");
}

} // namespace

bool MainClipboardViewModel::performViewModelAction(const std::function<void()>& action)
{
    // A paste turns the event loop while it waits, so the focus may move meanwhile:
    // the recovery offer names the clip that was focused when the command ran.
    const std::optional<ClipID> focusedBefore = m_selectedClipID;
    const QPointer<MainClipboardViewModel> self(this);
    try {
        action();
    } catch (const std::exception& error) {
        if (!self || isDismissedChoice(error))
            return false;
        m_logger.log(AppLogLevel::Error, AppLogCategory::Ui, QStringLiteral("perform-view-model-action"),
                     QStringLiteral("View model action failed"), {}, &error);
        const QString message = PrivacyLogger::userFacingDescription(error);
        setErrorMessage(message);
        if (isPastePermissionError(error) && focusedBefore)
            setPasteRecovery(PasteRecoveryViewState(*focusedBefore, message));
        return false;
    }
    if (!self)
        return false;
    setErrorMessage(std::nullopt);
    setPasteRecovery(std::nullopt);
    return true;
}

void MainClipboardViewModel::performOnSelectedClip(const std::function<void(const ClipID&)>& action)
{
    if (!m_selectedClipID)
        return;
    const ClipID id = *m_selectedClipID;
    performViewModelAction([&] { action(id); });
}

bool MainClipboardViewModel::performPaste(const std::function<void()>& paste)
{
    if (m_isPasting)
        return false;
    m_isPasting = true;
    const QPointer<MainClipboardViewModel> self(this);
    const bool pasted = performViewModelAction(paste);
    if (self)
        m_isPasting = false;
    return pasted;
}

void MainClipboardViewModel::setPasteRecovery(std::optional<PasteRecoveryViewState> recovery)
{
    publish(m_pasteRecovery, std::move(recovery), &MainClipboardViewModel::pasteRecoveryChanged);
}

} // namespace tovarine
