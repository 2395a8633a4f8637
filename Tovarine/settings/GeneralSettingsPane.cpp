/*
 * Builds a settings page of three cards, for appearance, login start and updates, and keeps it in
 * line with models and an update manager it does not own. User input goes to a model or the
 * manager, and the redraw methods write the resulting state back into the widgets. They run on
 * change signals, once at the end of construction, and right after a choice of appearance or a
 * click on the login switch, so that a refused change does not stay on display. Being shown by the
 * application also rereads the login status.
 */
#include "settings/GeneralSettingsPane.h"

#include "identity/AppBrand.h"
#include "presentation/PreferenceSettingsViewModels.h"
#include "presentation/SettingsViewModel.h"
#include "presentation/SoftwareUpdateSettingsPresentation.h"
#include "presentation/StartAtLoginSettingsViewModel.h"
#include "settings/SettingsPaneStyle.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>

namespace tovarine {

namespace {

constexpr int kSwitchTextSpacing = 4;
constexpr int kUpdateTextSpacing = 5;
constexpr int kButtonSpacing = 8;

// A start at login that still awaits approval counts as on, so the switch stays checked while the
// message line can say what is missing.
bool isOn(StartAtLoginStatus status)
{
    return status == StartAtLoginStatus::Enabled || status == StartAtLoginStatus::RequiresApproval;
}

// The position in `allAppearanceModes()` is also the segment's index in the picker. A mode missing
// from that list would give -1.
int indexOf(AppearanceMode mode)
{
    return static_cast<int>(allAppearanceModes().indexOf(mode));
}

} // namespace

using namespace settingsstyle;

// The cards are built before the signals are connected and the first redraws run, because the
// redraw methods use the widgets without null checks. `settings` is not stored: it serves only as
// the source of the update signal. The other models and the manager are kept by reference and have
// to outlive the pane.
GeneralSettingsPane::GeneralSettingsPane(URLOpener openURL, StartAtLoginSettingsViewModel& startAtLoginViewModel,
                                         AppearanceSettingsViewModel& appearanceViewModel,
                                         SoftwareUpdateManaging& updateManager, SettingsViewModel& settings,
                                         QWidget* parent)
    : QWidget(parent)
    , m_openURL(std::move(openURL))
    , m_startAtLogin(startAtLoginViewModel)
    , m_appearance(appearanceViewModel)
    , m_updateManager(updateManager)
{
    QVBoxLayout* column = makePaneColumn(this);
    buildAppearanceGroup(column);
    buildLaunchGroup(column);
    // Added between the launch and update cards, so the message appears directly under the switch
    // it belongs to.
    m_startAtLoginMessage = makeMessageLine(this);
    m_startAtLoginMessage->setObjectName(QStringLiteral("startAtLoginMessage"));
    column->addWidget(m_startAtLoginMessage);
    buildUpdatesGroup(column);
    finishPaneColumn(column);

    connect(&m_appearance, &AppearanceSettingsViewModel::modeChanged, this, &GeneralSettingsPane::redrawAppearance);
    connect(&m_startAtLogin, &StartAtLoginSettingsViewModel::statusChanged, this,
            &GeneralSettingsPane::redrawStartAtLogin);
    connect(&m_startAtLogin, &StartAtLoginSettingsViewModel::messageChanged, this,
            &GeneralSettingsPane::redrawStartAtLogin);
    // The pane does not listen to the update manager itself; this signal is its cue to read the
    // manager again.
    connect(&settings, &SettingsViewModel::softwareUpdateChanged, this, &GeneralSettingsPane::redrawUpdates);
    redrawAppearance();
    redrawStartAtLogin();
    redrawUpdates();
}

void GeneralSettingsPane::buildAppearanceGroup(QLayout* column)
{
    auto* card = new SettingsCard(this);
    auto* group = new QVBoxLayout;
    group->setSpacing(kGroupSpacing);
    group->addWidget(makeGroupTitle(QStringLiteral("Appearance"), card));
    QStringList titles;
    // The titles are made by walking the same list that translates indexes to modes, so segment
    // and mode always match, whatever the list's order. If it runs Light, System, Dark, then index
    // 1 stands for System both here and in the handler below.
    for (AppearanceMode mode : allAppearanceModes()) {
        switch (mode) {
        case AppearanceMode::Light:
            titles << QStringLiteral("Light");
            break;
        case AppearanceMode::System:
            titles << QStringLiteral("System");
            break;
        case AppearanceMode::Dark:
            titles << QStringLiteral("Dark");
            break;
        }
    }
    m_appearancePicker = new SegmentedPicker(titles, card);
    m_appearancePicker->setObjectName(QStringLiteral("appearance"));
    m_appearancePicker->setAccessibleName(QStringLiteral("Appearance"));
    m_appearancePicker->setAccessibleDescription(
        QStringLiteral("Choose Light, System, or Dark appearance for Tovarine."));
    connect(m_appearancePicker, &SegmentedPicker::segmentChosen, this, [this](int index) {
        // `at()` requires an index inside the list, which holds because the picker has one title
        // per mode.
        m_appearance.select(allAppearanceModes().at(index));
        // Shows the model's mode again even if the selection changed nothing there and no
        // `modeChanged` was emitted.
        redrawAppearance();
    });
    group->addWidget(m_appearancePicker);
    card->setCardLayout(group);
    column->addWidget(card);
}

void GeneralSettingsPane::buildLaunchGroup(QLayout* column)
{
    auto* card = new SettingsCard(this);
    auto* group = new QVBoxLayout;
    group->setSpacing(kGroupSpacing);
    group->addWidget(makeGroupTitle(QStringLiteral("Launch"), card));

    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(kSwitchTextSpacing);
    texts->addWidget(makeText(QStringLiteral("Start at Login"), TextStyle::Subheadline, QFont::DemiBold,
                              PaletteColor::Primary, false, card));
    QLabel* explanation = makeText(QStringLiteral("Open ") + AppBrand::name() +
                                       QStringLiteral(" automatically after you log in so clipboard capture is ready."),
                                   TextStyle::Caption, std::nullopt, PaletteColor::Secondary, true, card);
    explanation->setObjectName(QStringLiteral("startAtLoginExplanation"));
    texts->addWidget(explanation);
    row->addLayout(texts, 1);
    m_startAtLoginSwitch = new QCheckBox(card);
    m_startAtLoginSwitch->setObjectName(QStringLiteral("startAtLogin"));
    m_startAtLoginSwitch->setAccessibleName(QStringLiteral("Start at Login"));
    // `clicked` comes from the user's action and not from `setChecked()`, so a redraw cannot set
    // off another `setEnabled()`. The redraw afterwards puts the check mark back if the model's
    // status did not follow.
    connect(m_startAtLoginSwitch, &QCheckBox::clicked, this, [this](bool on) {
        m_startAtLogin.setEnabled(on);
        redrawStartAtLogin();
    });
    row->addWidget(m_startAtLoginSwitch, 0, Qt::AlignVCenter);
    group->addLayout(row);
    card->setCardLayout(group);
    column->addWidget(card);
}

// The four text labels start empty and get their content from `redrawUpdates()`, which also
// decides which of the two link buttons are visible.
void GeneralSettingsPane::buildUpdatesGroup(QLayout* column)
{
    auto* card = new SettingsCard(this);
    auto* group = new QVBoxLayout;
    group->setSpacing(kGroupSpacing);
    group->addWidget(makeGroupTitle(QStringLiteral("Updates"), card));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(kUpdateTextSpacing);
    m_updateTitle = makeText({}, TextStyle::Subheadline, QFont::DemiBold, PaletteColor::Primary, false, card);
    m_updateTitle->setObjectName(QStringLiteral("updateTitle"));
    texts->addWidget(m_updateTitle);
    m_updateCadence = makeText({}, TextStyle::Caption, std::nullopt, PaletteColor::Secondary, true, card);
    m_updateCadence->setObjectName(QStringLiteral("updateCadence"));
    texts->addWidget(m_updateCadence);
    m_lastChecked = makeText({}, TextStyle::Caption, std::nullopt, PaletteColor::Secondary, false, card);
    m_lastChecked->setObjectName(QStringLiteral("lastChecked"));
    texts->addWidget(m_lastChecked);
    group->addLayout(texts);

    m_updateStatus = makeText({}, TextStyle::Caption, std::nullopt, PaletteColor::Secondary, true, card);
    m_updateStatus->setObjectName(QStringLiteral("updateStatus"));
    group->addWidget(m_updateStatus);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(kButtonSpacing);
    m_checkNow = makeSymbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Check Now"),
                                  SymbolButtonSize::Compact, card, QStringLiteral("Check now for updates"));
    m_checkNow->setObjectName(QStringLiteral("checkNow"));
    // Starts the check and changes nothing on the page; progress and result appear when
    // `softwareUpdateChanged` triggers a redraw.
    connect(m_checkNow, &QPushButton::clicked, this, [this] { m_updateManager.checkForUpdates(); });
    buttons->addWidget(m_checkNow);
    m_releaseNotes = makeSymbolButton(QStringLiteral("list.bullet.rectangle"), QStringLiteral("Release Notes"),
                                      SymbolButtonSize::Compact, card, QStringLiteral("Release notes"));
    m_releaseNotes->setObjectName(QStringLiteral("releaseNotes"));
    connect(m_releaseNotes, &QPushButton::clicked, this, [this] {
        // The opener may be empty, and calling it then would fail, so the click does nothing in
        // that case. The address is read at the click, not when the button is built.
        if (m_openURL)
            m_openURL(m_updateManager.releaseNotesURL());
    });
    buttons->addWidget(m_releaseNotes);
    m_downloadManually = makeSymbolButton(QStringLiteral("arrow.down.circle"), QStringLiteral("Download Manually"),
                                          SymbolButtonSize::Compact, card, QStringLiteral("Download manually"));
    m_downloadManually->setObjectName(QStringLiteral("downloadManually"));
    connect(m_downloadManually, &QPushButton::clicked, this, [this] {
        if (m_openURL)
            m_openURL(m_updateManager.manualDownloadURL());
    });
    buttons->addWidget(m_downloadManually);
    buttons->addStretch(1);
    group->addLayout(buttons);
    card->setCardLayout(group);
    column->addWidget(card);
}

// The login setting can change outside the application while the pane is hidden, so each show by
// the application reads it again. Shows that come from the window system, such as restoring a
// minimised window, are left out.
void GeneralSettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_startAtLogin.refresh();
}

void GeneralSettingsPane::redrawAppearance()
{
    m_appearancePicker->select(indexOf(m_appearance.mode()));
}

// Reads the status once and derives both the check mark and the usability from it, so the two
// agree. Where login items are unsupported or unavailable, the switch is disabled and the message
// turns red.
void GeneralSettingsPane::redrawStartAtLogin()
{
    const StartAtLoginStatus status = m_startAtLogin.status();
    const bool manageable =
        m_startAtLogin.manager().supportsModernLoginItems() && status != StartAtLoginStatus::Unavailable;
    {
        // The blocker ends with this block, so the calls after it signal as usual.
        const QSignalBlocker blocker(m_startAtLoginSwitch);
        m_startAtLoginSwitch->setChecked(isOn(status));
    }
    m_startAtLoginSwitch->setEnabled(manageable);
    showMessage(m_startAtLoginMessage, m_startAtLogin.message(),
                manageable ? PaletteColor::Secondary : PaletteColor::Red);
}

// Takes one presentation of the manager's state and fills every label from it, so title, cadence
// and status belong together. The two addresses are read from the manager directly.
void GeneralSettingsPane::redrawUpdates()
{
    const auto shown = SoftwareUpdateSettingsPresentation::of(m_updateManager);
    m_updateTitle->setText(shown.automaticStatusTitle);
    m_updateCadence->setText(shown.automaticCadenceText);
    m_lastChecked->setText(shown.lastCheckedText);
    // An empty label would still take up a place in the column, so it is hidden while there is no
    // text for the last check.
    m_lastChecked->setVisible(!shown.lastCheckedText.isEmpty());
    m_updateStatus->setText(shown.statusMessage);
    // The colour is set on every redraw, also for success; otherwise the red of an earlier failure
    // would remain.
    setTextColor(m_updateStatus, shown.isFailure ? PaletteColor::Red : PaletteColor::Secondary);
    m_checkNow->setEnabled(shown.isCheckNowEnabled);
    // Without a page a link would open nothing.
    m_releaseNotes->setVisible(!m_updateManager.releaseNotesURL().isEmpty());
    // Needs both conditions: the presentation has to ask for the manual download, and the manager
    // has to have an address for it. With only one of them the button stays hidden.
    m_downloadManually->setVisible(shown.showsManualDownload && !m_updateManager.manualDownloadURL().isEmpty());
}

} // namespace tovarine
