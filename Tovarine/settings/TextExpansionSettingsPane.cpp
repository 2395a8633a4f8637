/*
 * Builds the pane's controls once in the constructor and fills them from the view model in
 * redraw(). A user's action runs through the local write helper, which calls one setter on the
 * model and then redraws, so the controls end up showing what the model holds rather than what was
 * clicked. Change notices from the model lead to the same redraw(). The pane keeps no copy of the
 * preferences, and repeating a redraw does no harm.
 */
#include "settings/TextExpansionSettingsPane.h"

#include "presentation/PreferenceSettingsViewModels.h"
#include "settings/SettingsPaneStyle.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QThread>

namespace tovarine {

namespace {

constexpr int kBoxSpacing = 14;
constexpr int kPickerSpacing = 12;

} // namespace

using namespace settingsstyle;

TextExpansionSettingsPane::TextExpansionSettingsPane(TextExpansionSettingsViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    QVBoxLayout* column = makePaneColumn(this);
    auto* card = new SettingsCard(this);
    auto* box = new QVBoxLayout;
    box->setSpacing(kBoxSpacing);

    m_enabled = new QCheckBox(QStringLiteral("Enable Text Expansion"), card);
    m_enabled->setObjectName(QStringLiteral("enabled"));
    box->addWidget(m_enabled);

    auto* placementRow = new QHBoxLayout;
    placementRow->setSpacing(kPickerSpacing);
    placementRow->addWidget(makeText(QStringLiteral("Trigger Placement"), TextStyle::Body, std::nullopt,
                                     PaletteColor::Primary, false, card));
    // The segments take the order of allExpansionTriggerPlacements(), and a segment's index is the
    // only link back to its placement. Both the write below and redraw() translate through that
    // same list, so index 1 must mean its second entry in all three places.
    QStringList titles;
    for (ExpansionTriggerPlacement placement : allExpansionTriggerPlacements())
        titles << displayName(placement);
    m_placement = new SegmentedPicker(titles, card);
    m_placement->setObjectName(QStringLiteral("triggerPlacement"));
    m_placement->setAccessibleName(QStringLiteral("Trigger Placement"));
    placementRow->addWidget(m_placement, 1);
    box->addLayout(placementRow);

    m_triggerKey = new QCheckBox(QStringLiteral("Backtick Trigger"), card);
    m_triggerKey->setObjectName(QStringLiteral("triggerKey"));
    box->addWidget(m_triggerKey);
    m_spaceDelimiter = new QCheckBox(QStringLiteral("Space Expansion"), card);
    m_spaceDelimiter->setObjectName(QStringLiteral("spaceDelimiter"));
    box->addWidget(m_spaceDelimiter);
    card->setCardLayout(box);
    column->addWidget(card);

    m_message = makeMessageLine(this);
    column->addWidget(m_message);
    finishPaneColumn(column);

    // Every write is followed by a redraw: a refused save changes nothing in the
    // model, so no change notice would put the control back.
    const auto write = [this](const std::function<void()>& change) {
        // The helper must run on the thread the pane lives on, because it touches widgets right
        // after the change.
        Q_ASSERT(thread() == QThread::currentThread());
        change();
        redraw();
    };
    // The check boxes use clicked, which setChecked() does not emit, so a redraw cannot come back
    // here as a new write. Listening to toggled would lose that distinction.
    connect(m_enabled, &QCheckBox::clicked, this,
            [this, write](bool on) { write([this, on] { m_viewModel.setEnabled(on); }); });
    connect(m_placement, &SegmentedPicker::segmentChosen, this, [this, write](int index) {
        write([this, index] { m_viewModel.setTriggerPlacement(allExpansionTriggerPlacements().at(index)); });
    });
    connect(m_triggerKey, &QCheckBox::clicked, this,
            [this, write](bool on) { write([this, on] { m_viewModel.setTriggerKeyEnabled(on); }); });
    connect(m_spaceDelimiter, &QCheckBox::clicked, this,
            [this, write](bool on) { write([this, on] { m_viewModel.setSpaceDelimiterEnabled(on); }); });
    connect(&m_viewModel, &TextExpansionSettingsViewModel::preferencesChanged, this,
            &TextExpansionSettingsPane::redraw);
    connect(&m_viewModel, &TextExpansionSettingsViewModel::messageChanged, this, &TextExpansionSettingsPane::redraw);
    redraw();
}

void TextExpansionSettingsPane::redraw()
{
    const TextExpansionPreferences& preferences = m_viewModel.preferences();
    for (auto [box, on] :
         {std::pair{m_enabled, preferences.isEnabled}, std::pair{m_triggerKey, preferences.isTriggerKeyEnabled},
          std::pair{m_spaceDelimiter, preferences.isSpaceDelimiterEnabled}}) {
        // Lives for one turn of the loop, so each box is silent just while its stored value is put
        // in.
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    }
    m_placement->select(static_cast<int>(allExpansionTriggerPlacements().indexOf(preferences.triggerPlacement)));
    // Runs on every redraw, so the line follows the model's current message, including after it
    // changes without a preference changing.
    showMessage(m_message, m_viewModel.message(), PaletteColor::Red);
}

} // namespace tovarine
