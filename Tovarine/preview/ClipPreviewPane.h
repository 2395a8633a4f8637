#pragma once

#include "model/ClipActionOptions.h"
#include "preview/PreviewActionChrome.h"
#include "presentation/ClipPreviewViewState.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;
class QVBoxLayout;

namespace tovarine::hostkit {
class DesktopApplications;
}

namespace tovarine {

class OpenInControl;
class ShareControl;

/// The browser's right-hand pane: the focused clip's preview under a bar of actions
/// on it. The browser hands it each published change; it follows in place, and
/// keeps its body (with the reader's scroll position and selection) while the same
/// clip shows the same body.
class ClipPreviewPane final : public QWidget {
    Q_OBJECT

public:
    struct Fields {
        ClipPreviewViewState preview;
        OpenInOptionsViewState openInOptions;
        ClipShareOptionsViewState shareOptions;
        std::function<void()> openInDefaultAction;
        std::function<void(const OpenInApplicationViewState&)> openInApplicationAction;
        std::function<void()> openInOtherApplicationAction;
        std::function<void(QWidget* anchor)> shareAction;
        std::function<void()> copyAction;
        bool canEditText = false;
        std::function<void()> editTextAction;
        bool canSave = false;
        std::function<void()> saveAction;
        std::function<void()> pastePlainTextAction;
        std::function<void()> pinAction;
        bool canRename = false;
        std::function<void()> renameAction;
        std::function<void()> deleteAction;
    };

    static constexpr int kMinimumWidth = 560;

    ClipPreviewPane(Fields fields, hostkit::DesktopApplications& applications, QWidget* parent = nullptr);
    ~ClipPreviewPane() override;

    /// Shows new fields: controls follow at once, an open menu stays open, and the
    /// body is built again only for another clip or another body.
    void setFields(Fields fields);

    PreviewActionButton* copyButton() const { return m_copy; }
    PreviewActionButton* editButton() const { return m_edit; }
    PreviewActionButton* pinButton() const { return m_pin; }
    OpenInControl* openInControl() const { return m_openIn; }
    ShareControl* shareControl() const { return m_share; }
    QAbstractButton* moreActionsButton() const { return m_more; }
    QWidget* actionBar() const { return m_bar; }
    /// The widget in the card for the body's case.
    QWidget* body() const { return m_body; }
    /// The "More actions" menu while it is open; built on opening, gone once closed.
    QMenu* moreActionsMenu() const;
    /// Opens the "More actions" menu under its button, as a click does.
    void openMoreActions();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeBody();
    void replaceBody();
    void replaceInformation();
    void applyControlStates();
    bool hasClip() const { return m_fields.preview.clipID.has_value(); }

    Fields m_fields;
    hostkit::DesktopApplications& m_applications;
    QVBoxLayout* m_content = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QWidget* m_information = nullptr;
    QWidget* m_bar = nullptr;
    QWidget* m_body = nullptr;
    PreviewActionButton* m_copy = nullptr;
    PreviewActionButton* m_edit = nullptr;
    PreviewActionButton* m_pin = nullptr;
    OpenInControl* m_openIn = nullptr;
    ShareControl* m_share = nullptr;
    QAbstractButton* m_more = nullptr;
    // A widget pointer: events reach the filter while the menu is being destroyed.
    QPointer<QWidget> m_menu;
};

} // namespace tovarine
