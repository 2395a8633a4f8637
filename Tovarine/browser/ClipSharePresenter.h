#pragma once

#include "foundation/PrivacySafeError.h"
#include "model/ClipActionOptions.h"

#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace tovarine {

namespace hostkit {
class DesktopApplications;
class EmailComposer;
} // namespace hostkit

class ClipSavePresenting;
class PasteboardWriting;

/// The sharing picker: a popup menu of targets under an anchor. A text offers "Copy",
/// "E-mail" and "Save..."; an image "Copy" and "Save..." (as PNG). The targets act on
/// the first item.
///
/// `present` throws, before any menu shows: invalidState "share-undecodable-image"
/// when an image item does not decode (upright, within the toolkit's allocation
/// limit), "share-empty-items" when there is nothing to share, "share-missing-anchor"
/// when no window of ours can anchor the menu. The targets act after `present`
/// returned; their failures go to the failure handler: the clipboard writer's error
/// for "Copy", platformFailed "save-write-data" when the image cannot be made a PNG
/// for "Save...", platformFailed
/// "share-compose-email" when no message could be started (a cancel in the portal's
/// dialog is no error), invalidState "share-email-null-character" for a text holding
/// U+0000, which no message could carry whole.
///
/// "E-mail" goes to the desktop portal when the session offers it; else, for texts of
/// at most `maximumMailtoBodyBytes` bytes of UTF-8, a "mailto:" URL to the default mail
/// program (it lands on that program's command line, so longer texts get no "E-mail"
/// without the portal). One instance serves the application; main thread only.
class ClipSharePresenter final : public QObject {
    Q_OBJECT

public:
    using FailureHandler = std::function<void(const PrivacySafeError&)>;

    static constexpr qsizetype maximumMailtoBodyBytes = 16384;

    /// `writer` (the application's clipboard writer) and `saver` outlive the presenter.
    ClipSharePresenter(PasteboardWriting& writer, ClipSavePresenting& saver,
                       std::shared_ptr<hostkit::EmailComposer> email,
                       std::shared_ptr<hostkit::DesktopApplications> applications, QObject* parent = nullptr);
    ~ClipSharePresenter() override;

    /// Shows the menu for `items` under `anchor`; without one, under the active window,
    /// else under a visible window of ours. `at`: where on screen instead, the anchor
    /// still owning it. Replaces the menu kept from the last share.
    void present(const QList<ClipShareItem>& items, QWidget* anchor, std::optional<QPoint> at = std::nullopt);

    /// Where target failures go (the studio's reportSharePresentationError); unset, they
    /// are dropped.
    void setFailureHandler(FailureHandler handler) { m_failureHandler = std::move(handler); }
    /// Where the save presenter's failures of "Save..." go, which its own window has
    /// told the user of already (the studio's reportSaveFailureShownInItsWindow);
    /// unset, they are dropped.
    void setSaveFailureHandler(FailureHandler handler) { m_saveFailureHandler = std::move(handler); }

    /// The menu of the last share, kept until the next; null before the first or once
    /// its anchor is gone.
    QMenu* activeMenu() const { return m_menu; }
    /// The widget the last menu was shown under.
    QWidget* activeAnchor() const { return m_anchor; }

private:
    using Shareable = std::variant<QString, QImage>;

    static QWidget* anchorFor(QWidget* given);
    void addTargets(QMenu& menu, const Shareable& item);
    void copy(const Shareable& item);
    void email(const QString& text);
    void saveAs(const Shareable& item);
    void fail(const PrivacySafeError& error) const;

    PasteboardWriting& m_writer;
    ClipSavePresenting& m_saver;
    std::shared_ptr<hostkit::EmailComposer> m_email;
    std::shared_ptr<hostkit::DesktopApplications> m_applications;
    FailureHandler m_failureHandler;
    FailureHandler m_saveFailureHandler;
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_anchor;
};

/// The "mailto:" URL of a new message whose body is `text`, every character outside
/// the unreserved set percent-encoded.
QString mailtoURL(const QString& text);

} // namespace tovarine
