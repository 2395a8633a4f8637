/*
 * Builds the storage pane and keeps it a mirror of its view model. User choices and button clicks
 * go to the model, whose change signals run the three render methods; these read the model afresh,
 * so the widgets hold no truth of their own. The clear buttons only make a request: the model
 * raises a flag, the pane opens a dialog for it, and the answer goes back as confirm or cancel.
 * The pane keeps a reference to the model, which must therefore outlive it.
 */
#include "settings/StorageSettingsPane.h"

#include "presentation/StorageSettingsViewModel.h"
#include "settings/SettingsPaneStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovarine {

namespace {

using namespace settingsstyle;

constexpr int kSyncRowHeight = 44;
constexpr int kBlockSpacing = 10;
constexpr int kBusyIndicatorWidth = 60;

/// A titled choice: "<title>" and the stored value's text on one line, the segments below.
SegmentedPicker* addChoice(const QString& title, const QString& pickerName, const QStringList& segments, QLabel** value,
                           QBoxLayout* into, QWidget* parent)
{
    // Both widgets that change later go back to the caller: the label through `value`, the picker
    // as the result. `parent` owns them, while `into` only places them.
    auto* block = new QVBoxLayout;
    block->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    block->setSpacing(kBlockSpacing);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(makeText(title, TextStyle::Subheadline, QFont::DemiBold, PaletteColor::Primary, false, parent));
    *value = makeText({}, TextStyle::Subheadline, std::nullopt, PaletteColor::Secondary, false, parent);
    heading->addWidget(*value);
    heading->addStretch(1);
    block->addLayout(heading);
    auto* picker = new SegmentedPicker(segments, parent, SegmentedPicker::Width::Filling);
    picker->setAccessibleName(pickerName);
    block->addWidget(picker);
    into->addLayout(block);
    return picker;
}

template <class Value> QStringList titlesOf(const QList<Value>& values)
{
    // Keeps the order of `values`, so segment number i stands for `values[i]`. `select` and the
    // `segmentChosen` handlers rely on this and must use the same list.
    QStringList titles;
    for (const Value& value : values)
        titles.append(title(value));
    return titles;
}

template <class Value> void select(SegmentedPicker* picker, const QList<Value>& values, Value current)
{
    // The third value of a list gives 2; a value that is not in the list gives -1.
    picker->select(int(values.indexOf(current)));
}

} // namespace

StorageSettingsPane::StorageSettingsPane(StorageSettingsViewModel& viewModel, StorageSyncPresentation syncPresentation,
                                         QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    QVBoxLayout* column = makePaneColumn(this);

    // Any other presentation leaves the row out altogether, and the pane starts with the auto
    // clear group.
    if (syncPresentation == StorageSyncPresentation::ComingSoon) {
        auto* sync = new SettingsCard(this);
        sync->setObjectName(QStringLiteral("syncRow"));
        sync->setAccessibleName(QStringLiteral("Sync coming soon"));
        sync->setFixedHeight(kSyncRowHeight);
        auto* layout = new QHBoxLayout;
        layout->setSpacing(10);
        layout->addWidget(makeSymbolLabel(QStringLiteral("icloud"), 15, PaletteColor::Primary, sync));
        layout->addWidget(makeText(QStringLiteral("Sync"), TextStyle::Subheadline, QFont::DemiBold,
                                   PaletteColor::Primary, false, sync));
        layout->addStretch(1);
        auto* badge = new CapsuleBadge(QStringLiteral("Coming soon"), 0.8, 8, 4, sync);
        badge->setFont(textFont(TextStyle::Caption, QFont::DemiBold, font()));
        setTextColor(badge, PaletteColor::Secondary);
        layout->addWidget(badge);
        sync->setCardLayout(layout, 0);
        // Set after `setCardLayout`, so these margins are the ones that hold; with none above or
        // below, the contents have the card's full height.
        layout->setContentsMargins(kCardInset, 0, kCardInset, 0);
        column->addWidget(sync);
    }

    auto* autoClear = new QVBoxLayout;
    autoClear->setSpacing(kBlockSpacing);
    autoClear->addWidget(makeGroupTitle(QStringLiteral("Auto clear"), this));
    auto* card = new SettingsCard(this);
    auto* cardLayout = new QVBoxLayout;
    cardLayout->setSpacing(0);
    m_times = addChoice(QStringLiteral("Auto clear by time:"), QStringLiteral("Auto clear by time"),
                        titlesOf(allStorageAutoClearTimes()), &m_timeValue, cardLayout, card);
    cardLayout->addWidget(makeDivider(Qt::Horizontal, DividerTone::Mid, kCardInset, kCardInset, card));
    m_quantities = addChoice(QStringLiteral("Auto clean by quantity:"), QStringLiteral("Auto clean by quantity"),
                             titlesOf(allStorageAutoCleanQuantities()), &m_quantityValue, cardLayout, card);
    card->setCardLayout(cardLayout, 0);
    autoClear->addWidget(card);
    column->addLayout(autoClear);
    // The stretch takes the spare height, which puts the clearing block at the bottom of the pane.
    column->addStretch(1);

    auto* clearing = new QVBoxLayout;
    clearing->setSpacing(kBlockSpacing);
    auto* status = new QHBoxLayout;
    m_message = makeText({}, TextStyle::Footnote, std::nullopt, PaletteColor::Secondary, true, this);
    m_message->setObjectName(QStringLiteral("message"));
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("busy"));
    // An empty range makes Qt show a moving indicator without a percentage, as no progress figure
    // is at hand.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedWidth(kBusyIndicatorWidth);
    m_busy->setAccessibleName(QStringLiteral("Clearing"));
    status->addWidget(m_busy);
    status->addWidget(m_message, 1);
    status->addStretch(0);
    clearing->addLayout(status);
    auto* buttons = new QHBoxLayout;
    auto* byScope = new QPushButton(QStringLiteral("Clear once by scope"), this);
    byScope->setObjectName(QStringLiteral("clearByScope"));
    auto* allContent = new QPushButton(QStringLiteral("Clear all content"), this);
    allContent->setObjectName(QStringLiteral("clearAllContent"));
    for (QPushButton* button : {byScope, allContent}) {
        // Auto-default buttons in a dialog can be pressed by Return; switched off, Return does not
        // set off a clear request that way.
        button->setAutoDefault(false);
        // A copy of the button's own palette, so only the text colour differs from other buttons.
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, paletteColor(PaletteColor::Red, palette));
        button->setPalette(palette);
    }
    buttons->addWidget(byScope);
    buttons->addStretch(1);
    buttons->addWidget(allContent);
    clearing->addLayout(buttons);
    column->addLayout(clearing);

    connect(m_times, &SegmentedPicker::segmentChosen, this, [this](int index) {
        // `value` returns a default-constructed choice for an index outside the list, where `at`
        // would assert.
        m_viewModel.setSelectedAutoClearTime(allStorageAutoClearTimes().value(index));
        // Rendered here as well as on the signal: if the model keeps its old selection and sends
        // nothing, the picker still goes back to what the model holds.
        renderPreferences();
    });
    connect(m_quantities, &SegmentedPicker::segmentChosen, this, [this](int index) {
        m_viewModel.setSelectedAutoCleanQuantity(allStorageAutoCleanQuantities().value(index));
        renderPreferences();
    });
    connect(byScope, &QPushButton::clicked, &m_viewModel, &StorageSettingsViewModel::requestClearOnceByScope);
    connect(allContent, &QPushButton::clicked, &m_viewModel, &StorageSettingsViewModel::requestClearAllContent);
    connect(&m_viewModel, &StorageSettingsViewModel::preferencesChanged, this, &StorageSettingsPane::renderPreferences);
    connect(&m_viewModel, &StorageSettingsViewModel::messageChanged, this, &StorageSettingsPane::renderStatus);
    connect(&m_viewModel, &StorageSettingsViewModel::isBusyChanged, this, &StorageSettingsPane::renderStatus);
    connect(&m_viewModel, &StorageSettingsViewModel::isShowingClearConfirmationChanged, this,
            &StorageSettingsPane::renderConfirmation);
    // Signals report only later changes, so the first state is fetched here, including a
    // confirmation that is already pending.
    renderPreferences();
    renderStatus();
    renderConfirmation();
}

// Child widgets are destroyed after the pane's own members, so a `finished` handler still
// connected then would work on a pane that is partly gone.
StorageSettingsPane::~StorageSettingsPane()
{
    // The dialog is a child: it goes with the pane, without answering for the user.
    if (m_confirmation)
        QObject::disconnect(m_confirmation, &QMessageBox::finished, nullptr, nullptr);
}

void StorageSettingsPane::renderPreferences()
{
    const StoragePreferences& stored = m_viewModel.preferences();
    // The labels show what is stored and the pickers what is selected. The model offers these
    // separately, so one should not be filled from the other.
    m_timeValue->setText(title(stored.autoClearTime));
    m_quantityValue->setText(title(stored.autoCleanQuantity));
    select(m_times, allStorageAutoClearTimes(), m_viewModel.selectedAutoClearTime());
    select(m_quantities, allStorageAutoCleanQuantities(), m_viewModel.selectedAutoCleanQuantity());
}

void StorageSettingsPane::renderStatus()
{
    const std::optional<QString>& message = m_viewModel.message();
    m_message->setText(message.value_or(QString()));
    // Presence decides, not content: a message that is set but empty keeps the label visible.
    m_message->setVisible(message.has_value());
    m_busy->setVisible(m_viewModel.isBusy());
}

void StorageSettingsPane::renderConfirmation()
{
    const bool showing = m_viewModel.isShowingClearConfirmation();
    if (!showing) {
        if (QMessageBox* box = m_confirmation) {
            // Cleared before `close`, so a render set off by the closing finds no dialog to close
            // again.
            m_confirmation = nullptr;
            // Closed by the model: nobody answered, so nothing is confirmed or cancelled.
            QObject::disconnect(box, &QMessageBox::finished, nullptr, nullptr);
            box->close();
        }
        return;
    }
    // One dialog at a time: a repeated signal leaves the open one as it is, texts included.
    if (m_confirmation)
        return;
    // Read when the dialog opens; anything but `AllContent`, a missing action included, gets the
    // scope wording.
    const auto pending = m_viewModel.pendingClearAction();
    const QString destructive = pending == StorageSettingsViewModel::PendingClearAction::AllContent
                                    ? QStringLiteral("Clear All Content")
                                    : QStringLiteral("Clear by Scope");
    m_confirmation = openConfirmation(this, m_viewModel.clearConfirmationTitle(),
                                      m_viewModel.clearConfirmationMessage(), destructive,
                                      {[this] { m_viewModel.confirmClear(); }, [this] { m_viewModel.cancelClear(); },
                                       [this] {
                                           // Forgotten before the flag is lowered: the model's
                                           // signal can lead straight back into
                                           // `renderConfirmation`, which would otherwise try to
                                           // close a dialog that is already finishing.
                                           m_confirmation = nullptr;
                                           m_viewModel.setShowingClearConfirmation(false);
                                       }});
}

} // namespace tovarine
