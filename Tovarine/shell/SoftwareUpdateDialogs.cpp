/*
 * Turns the steps of an update session into windows, one at a time, and turns what the user does
 * there into calls of the updater's callbacks. The driver builds a dialog or message box, ties its
 * signals to the callback it was given and hands it to `replace()`, which closes the previous
 * window and shows the new one. Buttons, Escape and the close button of the two dialogs meet in
 * `done()`, which emits the answer once. Byte counts go straight to the progress dialog through
 * `m_progress`, which is cleared when an alert follows or the session is dismissed.
 */
#include "shell/SoftwareUpdateDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tovarine {

namespace {

QLabel* headline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    // Scales the widget's own font instead of setting a fixed size, so the headline follows the
    // desktop setting: 10 points become 12.
    font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QLabel* body(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

/// `command` as one unbreakable piece of a wrapped text: no-break spaces, and a word
/// joiner after each slash, where lines may otherwise break.
QString unbreakable(QString command)
{
    command.replace(QLatin1Char(' '), QChar(0x00A0));
    // "bash scripts/run.sh" grows from 19 to 20 characters: the space is swapped one for one, and
    // the slash gains an invisible joiner.
    command.replace(QStringLiteral("/"), QStringLiteral("/") + QChar(0x2060));
    return command;
}

} // namespace

// --- Update found

UpdaterUpdateFoundDialog::UpdaterUpdateFoundDialog(const hostkit::UpdateItem& item, const QString& currentVersion,
                                                   QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Software Update"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headline(QStringLiteral("A new version of Tovarine is available"), this));
    // Both versions go in through one `arg()` call, so a "%2" that happened to be part of the
    // first value would not be filled with the second.
    layout->addWidget(body(QStringLiteral("Tovarine %1 is available. You have %2. Download it now?")
                               .arg(item.displayVersion, currentVersion),
                           this));
    layout->addWidget(body(QStringLiteral("The download is checked and saved to your download folder; "
                                          "nothing is installed until you unpack it."),
                           this));

    auto* buttons = new QHBoxLayout;
    // Without a link the button is never created and `m_releaseNotes` stays null; callers of
    // `releaseNotesButton()` must check for that.
    if (!item.releaseNotesURL.isEmpty()) {
        m_releaseNotes = new QPushButton(QStringLiteral("Release Notes"), this);
        m_releaseNotes->setAutoDefault(false);
        // Forwards the click without closing the dialog, so the user can read the notes and still
        // choose Download or Later afterwards.
        connect(m_releaseNotes, &QPushButton::clicked, this, &UpdaterUpdateFoundDialog::releaseNotesRequested);
        buttons->addWidget(m_releaseNotes);
    }
    buttons->addStretch();
    m_later = new QPushButton(QStringLiteral("Later"), this);
    m_later->setAutoDefault(false);
    m_download = new QPushButton(QStringLiteral("Download"), this);
    // The other buttons have auto-default switched off, so focus on one of them does not take the
    // default role away and Enter still means Download.
    m_download->setDefault(true);
    buttons->addWidget(m_later);
    buttons->addWidget(m_download);
    layout->addLayout(buttons);
    // The buttons do not emit the answer themselves. They end the dialog with a result code, and
    // `done()` translates that code.
    connect(m_download, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(460);
}

// The single exit of the dialog. The answer goes out before the base class hides the window, so
// the receiver may already replace this window while the signal is being handled.
void UpdaterUpdateFoundDialog::done(int result)
{
    // Escape and the window's close button end up here as a rejection: Later.
    if (!m_answered) {
        // Set before the signal: if the receiver closes this dialog from within its handler,
        // `done()` runs again as a rejection and must not add a Later to the Download.
        m_answered = true;
        if (result == QDialog::Accepted)
            Q_EMIT downloadRequested();
        else
            Q_EMIT laterRequested();
    }
    QDialog::done(result);
}

// --- Progress

UpdaterProgressDialog::UpdaterProgressDialog(const hostkit::UpdateItem& item, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Software Update"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headline(QStringLiteral("Downloading Tovarine %1…").arg(item.displayVersion), this));
    m_bar = new QProgressBar(this);
    // The bar counts in thousandths because `QProgressBar` works with int, while archive sizes are
    // 64-bit byte counts.
    m_bar->setRange(0, 1000);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    m_detail = body(QString(), this);
    layout->addWidget(m_detail);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // Cancel takes the same road as closing the window: a rejection that reaches `done()`, which
    // emits `cancelRequested()`.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(420);
    // Must come after the bar and the detail label exist, since it writes to both. It shows "0 of"
    // the announced length until the first bytes are reported.
    setProgress(0, item.archiveLength);
}

void UpdaterProgressDialog::setProgress(qint64 receivedBytes, qint64 expectedBytes)
{
    const QLocale locale;
    // 3,000,000 of 12,000,000 bytes gives 250 of 1000. The clamp keeps the bar full when more
    // arrives than was announced, and an expected size of zero or less leaves it where it was,
    // which also avoids a division by zero.
    if (expectedBytes > 0)
        m_bar->setValue(int(std::clamp<qint64>(receivedBytes * 1000 / expectedBytes, 0, 1000)));
    m_detail->setText(
        QStringLiteral("%1 of %2")
            .arg(locale.formattedDataSize(receivedBytes), locale.formattedDataSize(qMax<qint64>(expectedBytes, 0))));
}

void UpdaterProgressDialog::done(int result)
{
    // Closing the window while bytes arrive stops the download like Cancel.
    if (!m_cancelled && result != QDialog::Accepted) {
        // Raised before the signal, so a receiver that closes this window in response does not
        // trigger a second cancel.
        m_cancelled = true;
        Q_EMIT cancelRequested();
    }
    QDialog::done(result);
}

// --- Driver

UpdateFeedUserDriver::UpdateFeedUserDriver(QString currentVersion, std::function<void(const QUrl&)> openURL)
    : m_currentVersion(std::move(currentVersion))
    , m_openURL(std::move(openURL))
{
}

UpdateFeedUserDriver::~UpdateFeedUserDriver()
{
    // The windows have no parent widget, so nothing else would close the one still up, and the
    // release notes handler holds a pointer to this driver.
    replace(nullptr);
}

// Every change of window goes through here; null only closes the current one. The new window needs
// its signals connected beforehand, as it is shown at once.
void UpdateFeedUserDriver::replace(QWidget* window)
{
    if (m_window) {
        // The old window's answers belong to a finished step: they must not reach anyone.
        QWidget* old = m_window;
        // Has to precede `close()`, which ends a visible dialog as a rejection and would otherwise
        // report Later, a cancel or an acknowledgement to the updater.
        old->disconnect();
        old->close();
        // Deferred, because a callback may bring us here from inside the old window's own
        // `done()`, which still has to return into a living object.
        old->deleteLater();
    }
    m_window = window;
    if (window) {
        // A window the user closes deletes itself; `m_window` is a `QPointer` and then becomes
        // null without further bookkeeping.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void UpdateFeedUserDriver::showUpdateFound(const hostkit::UpdateItem& item, const hostkit::UpdateUserState& state,
                                           std::function<void(UpdateChoice)> reply)
{
    Q_UNUSED(state)
    auto* dialog = new UpdaterUpdateFoundDialog(item, m_currentVersion);
    // `reply` is copied into both handlers and called unchecked, so it must not be empty. The
    // dialog's `m_answered` flag lets just one of the two run.
    QObject::connect(dialog, &UpdaterUpdateFoundDialog::downloadRequested, dialog,
                     [reply] { reply(UpdateChoice::Download); });
    QObject::connect(dialog, &UpdaterUpdateFoundDialog::laterRequested, dialog,
                     [reply] { reply(UpdateChoice::Later); });
    QObject::connect(dialog, &UpdaterUpdateFoundDialog::releaseNotesRequested, dialog,
                     [this, url = item.releaseNotesURL] {
                         // An empty function would throw when called, so a driver built without
                         // `openURL` ignores the button.
                         if (m_openURL)
                             m_openURL(url);
                     });
    replace(dialog);
}

void UpdateFeedUserDriver::showDownloadStarted(const hostkit::UpdateItem& item, std::function<void()> cancel)
{
    auto* dialog = new UpdaterProgressDialog(item);
    QObject::connect(dialog, &UpdaterProgressDialog::cancelRequested, dialog, [cancel] { cancel(); });
    replace(dialog);
    // Kept apart from `m_window` with its concrete type, so that progress reports need no cast.
    m_progress = dialog;
}

void UpdateFeedUserDriver::showDownloadProgress(qint64 receivedBytes, qint64 expectedBytes)
{
    // Reports that arrive after the dialog has gone or an alert has taken over are dropped.
    if (m_progress)
        m_progress->setProgress(receivedBytes, expectedBytes);
}

void UpdateFeedUserDriver::showDownloadedAndVerified(const hostkit::UpdateItem& item, const QString& savedPath,
                                                     std::function<void()> acknowledgement)
{
    Q_UNUSED(savedPath)
    showAlert(QStringLiteral("Update downloaded"),
              QStringLiteral("Tovarine %1 was downloaded and verified. Quit Tovarine, unpack the archive and run "
                             "%2 in it. Your clips and settings are kept.")
                  .arg(item.displayVersion, unbreakable(QStringLiteral("bash scripts/run.sh"))),
              QMessageBox::Information, std::move(acknowledgement));
}

void UpdateFeedUserDriver::showUpdateNotFound(std::function<void()> acknowledgement)
{
    showAlert(QStringLiteral("You're up to date"),
              QStringLiteral("Tovarine %1 is the newest version available.").arg(m_currentVersion),
              QMessageBox::Information, std::move(acknowledgement));
}

void UpdateFeedUserDriver::showUpdaterError(const hostkit::UpdaterError& error, std::function<void()> acknowledgement)
{
    // The updater's messages are fixed sentences without addresses or paths.
    showAlert(QStringLiteral("Update error"),
              error.message + QStringLiteral(" Download the latest build manually or try again later."),
              QMessageBox::Warning, std::move(acknowledgement));
}

void UpdateFeedUserDriver::showAlert(const QString& title, const QString& text, QMessageBox::Icon icon,
                                     std::function<void()> acknowledgement)
{
    auto* box = new QMessageBox(icon, QStringLiteral("Software Update"), title, QMessageBox::Ok);
    box->setInformativeText(text);
    // OK, Escape and the window's close button all acknowledge.
    QObject::connect(box, &QMessageBox::finished, box, [acknowledgement] { acknowledgement(); });
    // Cleared by hand because the old dialog is deleted later, not now: until then the `QPointer`
    // would still pass late progress to a closed window.
    m_progress = nullptr;
    replace(box);
}

void UpdateFeedUserDriver::showUpdateInFocus()
{
    // Once a closed window has been deleted the pointer is null, and there is nothing to raise.
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// Closes whatever is up without an answer: `replace()` cuts the signals first, so no callback of
// the ended session runs from it.
void UpdateFeedUserDriver::dismissUpdateSession()
{
    m_progress = nullptr;
    replace(nullptr);
}

} // namespace tovarine
