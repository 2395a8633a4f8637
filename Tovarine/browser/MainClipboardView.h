#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "model/Identifiers.h"
#include "preview/CategoryNameSheet.h"
#include "services/UserDefaults.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QDialog;
class QMenu;
class QMessageBox;
class QVBoxLayout;
class QWindow;

namespace tovarine::hostkit {
class DesktopApplications;
class MotionPreference;
} // namespace tovarine::hostkit

namespace tovarine {

class AppCommandControlling;
class ClipBrowserView;
class ClipListPresentationViewModel;
class ClipExpansionShortcutSheet;
class ClipMoveCategorySheet;
class ClipRenameSheet;
class EmptyStateView;
class FirstRunOnboardingView;
class FirstRunOnboardingViewModel;
class ClipSavePresenter;
class ClipSharePresenter;
class MainClipboardViewModel;
class MainSidebar;
class PermissionRecoveryBanner;
class SettingsViewModel;
class ShortcutFeedbackIndicator;
class TextClipEditorPanelController;
class TovarineSettingsView;

/// The runtime's shared parts the studio's root view works through; each outlives the view.
struct MainClipboardViewServices {
    /// The runtime's logger: the group action logs through it.
    PrivacyLogger logger;
    ClipSavePresenter& savePresenter;
    ClipSharePresenter& sharePresenter;
    hostkit::DesktopApplications& applications;
    const hostkit::MotionPreference& motion;
    /// The settings file the sidebar keeps its disclosure state in.
    UserDefaults settings;
    /// The studio's command menu, opened from the sidebar's button; none: no button.
    QMenu* commandMenu = nullptr;
};

/// The studio panel's content: the sidebar beside the clip browser, the permission
/// banners above the browser (or, while an error stands alone, only the attention
/// state), the shortcut feedback over the bottom, and every sheet and confirmation
/// of the studio as window-modal dialogs of its window. It keeps no clip data: it
/// renders the view models' state and turns the browser's actions into their calls.
/// Main thread only.
class MainClipboardView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidebarWidth = 220;

    /// The view models, the command controller and the services outlive the view.
    MainClipboardView(MainClipboardViewModel& viewModel, SettingsViewModel& settingsViewModel,
                      ClipListPresentationViewModel& clipListPresentationViewModel,
                      FirstRunOnboardingViewModel& onboardingViewModel, AppCommandControlling& commandController,
                      const QString& appVersionLabel, MainClipboardViewServices services, QWidget* parent = nullptr);
    ~MainClipboardView() override;

    MainSidebar* sidebar() const { return m_sidebar; }
    /// The browser while it shows; null while the attention state stands in for it.
    ClipBrowserView* browser() const;
    /// The attention state while it shows.
    EmptyStateView* attentionView() const { return m_attention; }
    /// The permission-change banner and the paste-recovery banner while they show.
    PermissionRecoveryBanner* attentionBanner() const { return m_attentionBanner; }
    PermissionRecoveryBanner* pasteRecoveryBanner() const { return m_pasteRecoveryBanner; }
    /// The feedback indicator while a feedback shows (or fades out).
    ShortcutFeedbackIndicator* feedbackIndicator() const { return m_feedback; }

    /// The open sheets and confirmations; null when closed.
    ClipRenameSheet* renameSheet() const { return m_renameSheet; }
    ClipExpansionShortcutSheet* expansionShortcutSheet() const { return m_expansionSheet; }
    ClipMoveCategorySheet* moveCategorySheet() const { return m_moveSheet; }
    CategoryNameSheet* categoryNameSheet() const { return m_categoryNameSheet; }
    /// The settings view; its window is the sheet.
    TovarineSettingsView* settingsSheet() const { return m_settingsView; }
    FirstRunOnboardingView* onboardingSheet() const { return m_onboardingSheet; }
    QMessageBox* bulkDeleteConfirmation() const { return m_bulkDeleteConfirmation; }
    QMessageBox* emptyTrashConfirmation() const { return m_emptyTrashConfirmation; }

    /// How often the search field was asked to take the focus.
    int searchFocusRequest() const { return m_searchFocusRequest; }
    /// What the sidebar does to open the category name sheet.
    void showCategoryNameSheet(const CategoryNameSheetContext& context);
    TextClipEditorPanelController& textEditorPanelController() const { return *m_textEditorPanelController; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ClipBrowserView* makeBrowser(QWidget* parent);
    void requestSearchFocus();
    /// The studio's window has the keyboard (again): the search field asks for it.
    void onFocusWindowChanged(QWindow* window);
    /// The attention state, or the banners above the browser.
    void rebuildContent();
    void followFeedback();
    void placeFeedback();
    /// Opens the sheets whose state holds and closes, calling nothing, those whose state cleared.
    void syncSheets();
    void syncConfirmations();
    void closeOnboardingByUser();
    void dismissCategoryNameSheet();
    void saveCategoryName(const QString& name);

    // The browser's actions.
    void pasteClip(const ClipID& id);
    void pasteAsPlainText();
    void saveSelected();
    void editText();
    bool groupSelectedClips();

    MainClipboardViewModel& m_viewModel;
    SettingsViewModel& m_settingsViewModel;
    ClipListPresentationViewModel& m_presentation;
    FirstRunOnboardingViewModel& m_onboardingViewModel;
    AppCommandControlling& m_commandController;
    MainClipboardViewServices m_services;
    int m_searchFocusRequest = 0;
    bool m_hasAppeared = false;
    std::optional<CategoryNameSheetContext> m_categoryNameSheetContext;
    TextClipEditorPanelController* m_textEditorPanelController = nullptr;
    MainSidebar* m_sidebar = nullptr;
    QWidget* m_browserArea = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QPointer<ClipBrowserView> m_browser;
    QPointer<EmptyStateView> m_attention;
    QPointer<PermissionRecoveryBanner> m_attentionBanner;
    QPointer<PermissionRecoveryBanner> m_pasteRecoveryBanner;
    QPointer<ShortcutFeedbackIndicator> m_feedback;
    QPointer<ClipRenameSheet> m_renameSheet;
    QPointer<ClipExpansionShortcutSheet> m_expansionSheet;
    QPointer<ClipMoveCategorySheet> m_moveSheet;
    QPointer<CategoryNameSheet> m_categoryNameSheet;
    QPointer<QDialog> m_settingsDialog;
    QPointer<TovarineSettingsView> m_settingsView;
    QPointer<FirstRunOnboardingView> m_onboardingSheet;
    QPointer<QMessageBox> m_bulkDeleteConfirmation;
    QPointer<QMessageBox> m_emptyTrashConfirmation;
};

} // namespace tovarine
