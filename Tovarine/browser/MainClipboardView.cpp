#include "browser/MainClipboardView.h"

#include "browser/ClipBrowserView.h"
#include "browser/MainSidebar.h"
#include "preview/ClipPreviewPane.h"
#include "preview/TextClipEditorPanel.h"
#include "presentation/SettingsViewModel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovarine {

MainClipboardView::MainClipboardView(MainClipboardViewModel& viewModel, SettingsViewModel& settingsViewModel,
                                     ClipListPresentationViewModel& clipListPresentationViewModel,
                                     FirstRunOnboardingViewModel& onboardingViewModel,
                                     AppCommandControlling& commandController, const QString& appVersionLabel,
                                     MainClipboardViewServices services, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_settingsViewModel(settingsViewModel)
    , m_presentation(clipListPresentationViewModel)
    , m_onboardingViewModel(onboardingViewModel)
    , m_commandController(commandController)
    , m_services(std::move(services))
    , m_textEditorPanelController(new TextClipEditorPanelController(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_sidebar =
        new MainSidebar(viewModel, m_services.settings,
                        MainSidebarHost{
                            .showSettings = [this] { m_settingsViewModel.showSettings(SettingsSection::General); },
                            .openFeedback = {},
                            .showCategoryNameSheet =
                                [this](const CategoryNameSheetContext& context) { showCategoryNameSheet(context); },
                            .appVersionLabel = appVersionLabel,
                            .commandMenu = m_services.commandMenu,
                        },
                        this);
    layout->addWidget(m_sidebar);
    auto* content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_browser = new ClipBrowserView(viewModel, clipListPresentationViewModel, m_services.applications, {}, content);
    m_contentLayout->addWidget(m_browser);
    layout->addWidget(content, 1);
}

MainClipboardView::~MainClipboardView() = default;

ClipBrowserView* MainClipboardView::browser() const
{
    return m_browser;
}
EmptyStateView* MainClipboardView::attentionView() const
{
    return nullptr;
}
PermissionRecoveryBanner* MainClipboardView::attentionBanner() const
{
    return nullptr;
}
PermissionRecoveryBanner* MainClipboardView::pasteRecoveryBanner() const
{
    return nullptr;
}
ShortcutFeedbackIndicator* MainClipboardView::feedbackIndicator() const
{
    return nullptr;
}
QWidget* MainClipboardView::renameSheet() const
{
    return nullptr;
}
QWidget* MainClipboardView::expansionShortcutSheet() const
{
    return nullptr;
}
QWidget* MainClipboardView::moveCategorySheet() const
{
    return nullptr;
}
CategoryNameSheet* MainClipboardView::categoryNameSheet() const
{
    return nullptr;
}
TovarineSettingsView* MainClipboardView::settingsSheet() const
{
    return nullptr;
}
FirstRunOnboardingView* MainClipboardView::onboardingSheet() const
{
    return nullptr;
}
QMessageBox* MainClipboardView::bulkDeleteConfirmation() const
{
    return nullptr;
}
QMessageBox* MainClipboardView::emptyTrashConfirmation() const
{
    return nullptr;
}

void MainClipboardView::showCategoryNameSheet(const CategoryNameSheetContext& context)
{
    m_categoryNameSheetContext = context;
}

} // namespace tovarine
