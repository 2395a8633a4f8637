/*
 * Builds a warning box with a single OK button that blocks the application's other windows. One
 * function hands the box unshown to its caller, the other runs it and frees it once answered.
 */
#include "settings/FeedbackEmailAlert.h"

#include <QMessageBox>

namespace tovarine {

std::unique_ptr<QMessageBox> makeFeedbackEmailAlert(const QString& messageText, const QString& informativeText)
{
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::ApplicationModal);
    box->setText(messageText);
    box->setInformativeText(informativeText);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    return box;
}

void showFeedbackEmailAlert(const QString& messageText, const QString& informativeText)
{
    makeFeedbackEmailAlert(messageText, informativeText)->exec();
}

} // namespace tovarine
