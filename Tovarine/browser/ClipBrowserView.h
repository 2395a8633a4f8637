#pragma once

#include "browser/ClipResultsPageNavigator.h"
#include "browser/ClipResultsPane.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QFrame;

namespace tovarine::hostkit {
class DesktopApplications;
}

// The studio's working area right of the sidebar: the results pane and, beyond a
// divider, the preview of the focused clip, which follows each change of what it
// shows in place (once per turn of the main loop).
namespace tovarine {

class ClipListPresentationViewModel;
class ClipPreviewPane;
class MainClipboardViewModel;

/// The hairline between the studio's columns, in `parent`'s palette.
QFrame* makeColumnDivider(QWidget* parent);

class ClipBrowserView final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        ClipResultsPane::Actions pane;
        /// Saves the focused clip.
        std::function<void()> saveSelectedAction;
        /// Opens the text editor on the focused clip.
        std::function<void()> editTextAction;
    };

    static constexpr int minimumWidth = 930;

    /// The view models and `applications` outlive the view.
    ClipBrowserView(MainClipboardViewModel& viewModel, ClipListPresentationViewModel& presentation,
                    hostkit::DesktopApplications& applications, Actions actions, QWidget* parent = nullptr);
    ~ClipBrowserView() override;

    /// Shares the focused clip's items under `anchor` (none: the active window):
    /// nothing without items; a presentation failure goes to the view model as the
    /// share's error, a success clears the action error.
    void shareSelectedClip(QWidget* anchor);

    /// The studio's focus request counter for the search field.
    void setSearchFocusRequest(int request) { m_pane->setSearchFocusRequest(request); }

    ClipResultsPane* resultsPane() const { return m_pane; }
    ClipPreviewPane* previewPane() const { return m_preview; }
    ClipResultsPageNavigator& pageNavigator() { return m_navigator; }
    /// Brings the preview pane up to date now instead of on the next turn.
    void rebuildPreview();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void schedulePreviewRebuild();

    MainClipboardViewModel& m_viewModel;
    hostkit::DesktopApplications& m_applications;
    Actions m_actions;
    ClipResultsPageNavigator m_navigator;
    ClipResultsPane* m_pane = nullptr;
    QWidget* m_previewHost = nullptr;
    QPointer<ClipPreviewPane> m_preview;
    bool m_previewRebuildPending = false;
};

} // namespace tovarine
