#pragma once

#include <QString>

#include <memory>

class QMessageBox;

namespace tovarine {

/// The warning shown when no mail application could take the feedback message:
/// application-modal, one "OK" button. Built, not shown.
std::unique_ptr<QMessageBox> makeFeedbackEmailAlert(const QString& messageText, const QString& informativeText);

/// Shows that warning and returns once the user has dismissed it.
void showFeedbackEmailAlert(const QString& messageText, const QString& informativeText);

} // namespace tovarine
