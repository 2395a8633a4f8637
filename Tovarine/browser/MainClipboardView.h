#pragma once

#include "diagnostics/PrivacyLogger.h"
#include "preview/CategoryNameSheet.h"
#include "services/UserDefaults.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QMenu;
class QMessageBox;
class QVBoxLayout;

namespace tovarine::hostkit {
class DesktopApplications;
class MotionPreference;
} // namespace tovarine::hostkit

namespace tovarine {

class AppCommandControlling;
class ClipBrowserView;
class ClipListPresentationViewModel;
class EmptyStateView;
class FirstRunOnboardingView;
class FirstRunOnboardingViewModel;
class MacClipSavePresenter;
class MacClipSharePresenter;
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
    MacClipSavePresenter& savePresenter;
    MacClipSharePresenter& sharePresenter;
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
    EmptyStateView* attentionView() const;
    /// The permission-change banner and the paste-recovery banner while they show.
    PermissionRecoveryBanner* attentionBanner() const;
    PermissionRecoveryBanner* pasteRecoveryBanner() const;
    ShortcutFeedbackIndicator* feedbackIndicator() const;

    /// The open sheets and confirmations; null when closed.
    QWidget* renameSheet() const;
    QWidget* expansionShortcutSheet() const;
    QWidget* moveCategorySheet() const;
    CategoryNameSheet* categoryNameSheet() const;
    TovarineSettingsView* settingsSheet() const;
    FirstRunOnboardingView* onboardingSheet() const;
    QMessageBox* bulkDeleteConfirmation() const;
    QMessageBox* emptyTrashConfirmation() const;

    /// How often the search field was asked to take the focus.
    int searchFocusRequest() const { return m_searchFocusRequest; }
    /// What the sidebar does to open the category name sheet.
    void showCategoryNameSheet(const CategoryNameSheetContext& context);
    TextClipEditorPanelController& textEditorPanelController() const { return *m_textEditorPanelController; }

private:
    MainClipboardViewModel& m_viewModel;
    SettingsViewModel& m_settingsViewModel;
    ClipListPresentationViewModel& m_presentation;
    FirstRunOnboardingViewModel& m_onboardingViewModel;
    AppCommandControlling& m_commandController;
    MainClipboardViewServices m_services;
    int m_searchFocusRequest = 0;
    std::optional<CategoryNameSheetContext> m_categoryNameSheetContext;
    TextClipEditorPanelController* m_textEditorPanelController = nullptr;
    MainSidebar* m_sidebar = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QPointer<ClipBrowserView> m_browser;
};

} // namespace tovarine
