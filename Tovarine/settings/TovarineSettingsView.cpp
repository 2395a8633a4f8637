/*
 * Lays out the sidebar, a divider and a scroll area, and keeps one pane in that area for the
 * selected section. The view model owns the selection: sidebar clicks and arrow keys change it
 * there, and its selectedSectionChanged signal brings the change back to
 * onSelectedSectionChanged(), which updates the sidebar and swaps the pane if needed. Panes are
 * made on demand by makePane() and handed to the scroll area by showPane(). No selection is
 * treated as General throughout.
 */
#include "settings/TovarineSettingsView.h"

#include "presentation/FeedbackEmailOpener.h"
#include "presentation/SettingsViewModel.h"
#include "settings/AboutSettingsPane.h"
#include "settings/AppExclusionsSettingsPane.h"
#include "settings/BackupRecoverySettingsPane.h"
#include "settings/GeneralSettingsPane.h"
#include "settings/KeyboardShortcutSettingsPane.h"
#include "settings/PermissionsSettingsPane.h"
#include "settings/SettingsPaneStyle.h"
#include "settings/SettingsSidebar.h"
#include "settings/StorageSettingsPane.h"
#include "settings/TextExpansionSettingsPane.h"

#include "HostKit/DesktopApplications.h"

#include <QDate>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>

namespace tovarine {

namespace {

constexpr QSize kViewSize(820, 520);
constexpr int kSidebarWidth = 215;

} // namespace

TovarineSettingsView::TovarineSettingsView(SettingsViewModel& viewModel, SettingsViewEnvironment environment,
                                           QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_environment(std::move(environment))
{
    // Fills the empty actions before any pane exists, since makePane() hands them on without
    // checking them.
    if (!m_environment.openURL)
        m_environment.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!m_environment.chooseApplication || !m_environment.reveal) {
        // Created only when at least one of the two actions is missing. The shared pointer goes to
        // whichever defaults are made, so two defaults use one object.
        const std::shared_ptr<hostkit::DesktopApplications> applications = hostkit::createDesktopApplications();
        if (!m_environment.chooseApplication)
            m_environment.chooseApplication = makeExclusionApplicationChooser(applications);
        if (!m_environment.reveal)
            m_environment.reveal = makeDesktopFileReveal(applications);
    }

    setFixedSize(kViewSize);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The sidebar starts from the model's selection and reports back through two callbacks: the
    // first passes on an optional section, so it can also clear the selection, while the second
    // always names one.
    m_sidebar = new SettingsSidebar(
        m_viewModel.selectedSection(),
        [this](std::optional<SettingsSection> section) { m_viewModel.setSelectedSection(section); },
        [this](SettingsSection section) { m_viewModel.selectSection(section); }, allSettingsSections(), this);
    m_sidebar->setFixedWidth(kSidebarWidth);
    layout->addWidget(m_sidebar);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    m_detail = new settingsstyle::ArrowlessScrollArea(this);
    m_detail->setObjectName(QStringLiteral("detail"));
    layout->addWidget(m_detail, 1);

    connect(&m_viewModel, &SettingsViewModel::selectedSectionChanged, this,
            &TovarineSettingsView::onSelectedSectionChanged);
    // The signal reports later changes only, so the first pane has to be shown by hand.
    showPane(m_viewModel.selectedSection().value_or(SettingsSection::General));
}

TovarineSettingsView::~TovarineSettingsView() = default;

void TovarineSettingsView::onSelectedSectionChanged()
{
    const std::optional<SettingsSection> selected = m_viewModel.selectedSection();
    m_sidebar->setSelectedSection(selected);
    const SettingsSection section = selected.value_or(SettingsSection::General);
    // A change that resolves to the section already shown keeps its pane, and with it any state in
    // the controls. For example, clearing the selection while General is up gives General again,
    // so nothing is rebuilt.
    if (section != m_shownSection || !m_pane)
        showPane(section);
}

void TovarineSettingsView::showPane(SettingsSection section)
{
    m_shownSection = section;
    QWidget* pane = makePane(section);
    pane->setObjectName(rawValue(section) + QStringLiteral("Pane"));
    // The old pane goes with the scroll area's swap.
    m_detail->setWidget(pane);
    // Follows the swap directly because the scroll area deletes its previous widget, which is what
    // m_pane pointed to until here.
    m_pane = pane;
}

// Returns a new pane without a parent; the scroll area in showPane() takes ownership of it. Panes
// hold references to the model's parts, so the model must outlive this view.
QWidget* TovarineSettingsView::makePane(SettingsSection section)
{
    switch (section) {
    case SettingsSection::General:
        return new GeneralSettingsPane(m_environment.openURL, m_viewModel.startAtLoginViewModel(),
                                       m_viewModel.appearanceViewModel(), m_viewModel.softwareUpdateManager(),
                                       m_viewModel);
    case SettingsSection::KeyboardShortcut:
        return new KeyboardShortcutSettingsPane(m_viewModel);
    case SettingsSection::TextExpansion:
        return new TextExpansionSettingsPane(m_viewModel.textExpansionViewModel());
    case SettingsSection::Permissions:
        return new PermissionsSettingsPane(m_viewModel.permissionsViewModel());
    case SettingsSection::AppExclusions:
        return new AppExclusionsSettingsPane(m_viewModel.appExclusionsViewModel(), m_environment.chooseApplication);
    case SettingsSection::Storage:
        return new StorageSettingsPane(m_viewModel.storageViewModel(), StorageSyncPresentation::Hidden);
    case SettingsSection::BackupRecovery:
        return new BackupRecoverySettingsPane(m_viewModel.backupViewModel(), m_environment.reveal);
    case SettingsSection::About: {
        // Worked out each time the pane is built, so the year is the one current at that moment.
        const AppAboutInfo info =
            AppAboutInfoProvider(BundleAppVersionProvider(), std::nullopt, QDate::currentDate().year()).info();
        FeedbackEmailOpening* feedback = &m_viewModel.feedbackOpener();
        return new AboutSettingsPane(
            m_environment.openURL, info, [feedback] { feedback->openFeedback(); },
            [this] {
                // Looked up at the click rather than when the pane is built, so a presenter set in
                // between is used. An empty one makes the click do nothing.
                if (const auto& presenter = m_viewModel.onboardingReplayPresenter())
                    presenter();
            });
    }
    case SettingsSection::Feedback:
        break;
    }
    return new QWidget;
}

// Receives the keys that the focused child left unhandled. Up and Down change the model's
// selection, and the pane follows through the signal. Left and Right keep the direction None but
// are still accepted, so they do not travel on to a parent; other keys go to the base class.
void TovarineSettingsView::keyPressEvent(QKeyEvent* event)
{
    SettingsSectionDirection direction = SettingsSectionDirection::None;
    switch (event->key()) {
    case Qt::Key_Up:
        direction = SettingsSectionDirection::Previous;
        break;
    case Qt::Key_Down:
        direction = SettingsSectionDirection::Next;
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    m_viewModel.selectSection(adjacentSection(m_viewModel.selectedSection(), direction));
    event->accept();
}

} // namespace tovarine
