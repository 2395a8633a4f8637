#pragma once

#include "model/ClipActionOptions.h"
#include "model/ClipFilter.h"
#include "model/UserClipCategory.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;

// The studio's left working column: the search field, the filter chips, a header
// (title, list options, the count of loaded clips, refresh, and Empty Trash under
// the Trash filter) and the list of clips or an empty state. What the user does
// here becomes a call on the main view model or on an action handed in.
namespace tovarine {

class ClearableClipSearchField;
class ClipListPresentationViewModel;
class FilterChip;
class FilterChipOverflowCue;
class ListOptionsPopover;
class ClipResultListRow;
class ClipResultsListModel;
class ClipResultsListView;
class ClipResultsPageNavigator;
class ClipSelectionVisibilityBridge;
class EmptyStateView;
class MainClipboardViewModel;

class ClipResultsPane final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        /// Pastes the selection (the search field's commit).
        std::function<void()> pasteAction;
        /// Pastes one clip from its row.
        std::function<void(const ClipID&)> pasteClipAction;
        std::function<void()> pasteAsPlainTextAction;
        std::function<void(const ClipID&)> saveClipAction;
        /// Groups the selection; the pane ignores the answer.
        std::function<bool()> groupSelectionAction;
        std::function<void()> refreshAction;
        /// Shows the share menu for the items under the anchor (none: the active window); may throw.
        std::function<void(const QList<ClipShareItem>&, QWidget* anchor, std::optional<QPoint> at)> presentShare;
    };

    static constexpr int minimumWidth = 370;
    static constexpr int idealWidth = 390;
    static constexpr int maximumWidth = 410;

    /// The chips in order: all, prompts, text, images, links, code, files.
    static const QList<ClipFilter>& chipFilters();
    /// "All" for the all filter, else the filter's display name.
    static QString chipTitle(const ClipFilter& filter);
    /// "Search Results" for a query with more than white space, else the filter's list title.
    static QString listTitle(const QString& queryText, const ClipFilter& filter,
                             const QList<UserClipCategory>& userCategories);

    /// The view models and `navigator` outlive the pane.
    ClipResultsPane(MainClipboardViewModel& viewModel, ClipListPresentationViewModel& presentation, Actions actions,
                    ClipResultsPageNavigator& navigator, QWidget* parent = nullptr);
    ~ClipResultsPane() override;

    /// The search field's Page Up (false) and Page Down (true): a page measured on
    /// the list when the navigator knows it, else five clips through the view model.
    void movePageSelection(bool down);

    /// The studio's focus request counter for the search field.
    void setSearchFocusRequest(int request);
    /// Whether the "List Options" popover is open.
    bool isShowingListOptions() const;
    /// Opens the popover, or closes it when open.
    void toggleListOptions();

    ClearableClipSearchField* searchField() const { return m_searchField; }
    QScrollArea* chipScrollArea() const { return m_chipScroll; }
    QList<FilterChip*> chips() const { return m_chips; }
    /// The cues at the chip row's ends, shown while chips lie past that end.
    FilterChipOverflowCue* chipsBeforeCue() const { return m_chipsBefore; }
    FilterChipOverflowCue* chipsAfterCue() const { return m_chipsAfter; }
    /// The popover while it exists.
    ListOptionsPopover* listOptionsPopover() const;
    QLabel* titleLabel() const { return m_title; }
    QToolButton* listOptionsButton() const { return m_listOptions; }
    QLabel* countBadge() const { return m_count; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* emptyTrashButton() const { return m_emptyTrash; }
    ClipResultsListView* listView() const { return m_list; }
    ClipResultsListModel* listModel() const { return m_model; }
    ClipResultListRow* rowDelegate() const { return m_rowDelegate; }
    EmptyStateView* emptyState() const { return m_emptyState; }
    ClipSelectionVisibilityBridge* visibilityBridge() const { return m_bridge; }
    /// Whether the list (not the empty state) shows.
    bool showsList() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeSearchArea();
    QWidget* makeHeader();
    FilterChip* makeFilterChip(const ClipFilter& filter);
    void placeChipCues();
    void updateTitle();
    void updateChips();
    void updateCount();
    void updateTrashButton();
    void updateResults();

    MainClipboardViewModel& m_viewModel;
    ClipListPresentationViewModel& m_presentation;
    Actions m_actions;
    ClipResultsPageNavigator& m_navigator;
    ClipResultsListModel* m_model = nullptr;
    ClipResultListRow* m_rowDelegate = nullptr;
    ClearableClipSearchField* m_searchField = nullptr;
    QScrollArea* m_chipScroll = nullptr;
    QList<FilterChip*> m_chips;
    FilterChipOverflowCue* m_chipsBefore = nullptr;
    FilterChipOverflowCue* m_chipsAfter = nullptr;
    QPointer<ListOptionsPopover> m_listOptionsPopover;
    QLabel* m_title = nullptr;
    QToolButton* m_listOptions = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_emptyTrash = nullptr;
    QStackedWidget* m_results = nullptr;
    ClipResultsListView* m_list = nullptr;
    EmptyStateView* m_emptyState = nullptr;
    ClipSelectionVisibilityBridge* m_bridge = nullptr;
};

} // namespace tovarine
