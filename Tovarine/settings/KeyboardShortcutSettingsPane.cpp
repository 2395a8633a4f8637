#include "settings/KeyboardShortcutSettingsPane.h"

#include "identity/AppBrand.h"
#include "presentation/SettingsViewModel.h"
#include "settings/SettingsPaneStyle.h"
#include "settings/ShortcutRecorderControl.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tovarine {

namespace {

constexpr int kBoxSpacing = 12;
constexpr QSize kRecorderSize(176, 30);

} // namespace

KeyboardShortcutSettingsPane::KeyboardShortcutSettingsPane(SettingsViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    using namespace settingsstyle;
    QVBoxLayout* column = makePaneColumn(this);

    auto* card = new SettingsCard(this);
    auto* box = new QHBoxLayout;
    box->setSpacing(kBoxSpacing);
    QLabel* title = makeText(QStringLiteral("Open ") + AppBrand::name(), TextStyle::Subheadline, QFont::DemiBold,
                             PaletteColor::Primary, false, card);
    title->setObjectName(QStringLiteral("title"));
    box->addWidget(title);
    box->addStretch(1);
    m_recorder = new ShortcutRecorderControl(card);
    m_recorder->setFixedSize(kRecorderSize);
    box->addWidget(m_recorder);
    m_useDefault = makeSymbolButton({}, QStringLiteral("Use Default"), SymbolButtonSize::Compact, card);
    m_useDefault->setObjectName(QStringLiteral("useDefault"));
    box->addWidget(m_useDefault);
    card->setCardLayout(box);
    column->addWidget(card);

    m_message = makeMessageLine(this);
    column->addWidget(m_message);
    finishPaneColumn(column);

    connect(m_useDefault, &QPushButton::clicked, this, [this] {
        m_viewModel.restoreDefaultShortcut();
        redraw();
    });
    connect(&m_viewModel, &SettingsViewModel::shortcutChanged, this, &KeyboardShortcutSettingsPane::redraw);
    connect(&m_viewModel, &SettingsViewModel::shortcutMessageChanged, this, &KeyboardShortcutSettingsPane::redraw);
    redraw();
}

KeyboardShortcutSettingsPane::~KeyboardShortcutSettingsPane()
{
    // A recorder going away mid-recording still ends it in the model; the model's
    // answer must not reach this half-destroyed pane.
    disconnect(&m_viewModel, nullptr, this, nullptr);
}

void KeyboardShortcutSettingsPane::redraw()
{
    // Each outcome ends in a redraw even when the model's values did not change:
    // the recorder shows what it recorded until it is told the shortcut in force.
    ShortcutRecorderControl::Callbacks callbacks;
    callbacks.onRecord = [this](const KeyboardShortcut& shortcut) {
        m_viewModel.saveShortcut(shortcut);
        redraw();
    };
    callbacks.onInvalid = [this](const QString& message) {
        m_viewModel.rejectShortcut(message);
        redraw();
    };
    callbacks.onReset = [this] {
        m_viewModel.restoreDefaultShortcut();
        redraw();
    };
    callbacks.onRecordingBegan = [this] { m_viewModel.beginShortcutRecording(); };
    // Also runs while the recorder goes away with this pane: it touches the model only.
    callbacks.onRecordingEnded = [&model = m_viewModel] { model.endShortcutRecording(); };
    m_recorder->updateRecorder(m_viewModel.shortcut(), std::move(callbacks));

    settingsstyle::showMessage(m_message, m_viewModel.shortcutMessage(),
                               m_viewModel.isShortcutMessageRefusal() ? PaletteColor::Red : PaletteColor::Secondary);
}

} // namespace tovarine
