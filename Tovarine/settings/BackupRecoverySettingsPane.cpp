/*
 * Lays out the pane once, in the constructor, and afterwards only redraws it from the view model.
 * User input goes to the model as setters and requests, and the model's change signals come back
 * to the render methods, which also put right a control whose new value the model did not take.
 * The selection runs both ways between list and model, so the render methods block the widgets'
 * signals while they write. Restore and delete pass through a pending action in the model and a
 * dialog that confirms or cancels it. The model is held by reference and must outlive the pane.
 */
#include "settings/BackupRecoverySettingsPane.h"

#include "backup/BackupRecoveryViewModel.h"
#include "settings/SettingsPaneStyle.h"
#include "style/SymbolIcons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace tovarine {

namespace {

using namespace settingsstyle;

// addColumns gives these widths to the header and to the rows alike, so a change here moves both
// together.
constexpr int kVersionWidth = 120;
constexpr int kSizeWidth = 150;
constexpr int kDeleteWidth = 28;
constexpr int kHeaderHeight = 34;
// The height the list asks for, and so the table with its header: well under the usual
// 210, since the settings window sizes a pane by the heights its parts ask for. The
// table takes what room is left over, and the status line above the actions takes its
// room from the table, not from the actions, in the window's 520 points.
constexpr int kListPreferredHeight = 110;
constexpr int kFrequencyWidth = 176;
constexpr int kBusyIndicatorWidth = 60;
constexpr qreal kTableFillOpacity = 0.12;
// Each list item carries its archive's id as text under this role: renderBackups writes it and
// idOf reads it back, so an archive is found by id and not by row number.
constexpr int kIdRole = Qt::UserRole;

/// The table's ground: black at a low opacity in a rounded rectangle.
class TableBackground final : public QWidget {
public:
    explicit TableBackground(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The fill darkens what lies behind it instead of replacing it: black at 0.12 over white
        // comes out at about 224 of 255 in each channel.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kCardCornerRadius, kCardCornerRadius);
        QColor fill(Qt::black);
        fill.setAlphaF(kTableFillOpacity);
        painter.fillPath(shape, fill);
    }
};

/// The archives' list: each row as tall as its texts need at the list's width
/// (a long caption wraps in its column).
class BackupList final : public QListWidget {
public:
    explicit BackupList(QWidget* parent)
        : QListWidget(parent)
    {
    }

    /// The table takes what room the pane has left, and the list scrolls when its rows
    /// need more.
    QSize sizeHint() const override { return QSize(QListWidget::sizeHint().width(), kListPreferredHeight); }

    // An item does not take its height from the widget set on it, so the row is measured at the
    // viewport's width and the result stored as the item's size hint. Run this after rows are
    // added and after the width changes, or wrapped captions are cut off or leave gaps.
    void fitRows()
    {
        const int width = viewport()->width();
        for (int index = 0; index < count(); ++index) {
            QListWidgetItem* entry = item(index);
            if (const QWidget* row = itemWidget(entry))
                entry->setSizeHint(
                    QSize(width, row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height()));
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // A new width can wrap a caption differently, so the rows are measured again. The
        // viewport's own resizes arrive here too, as when a vertical scroll bar appears and
        // narrows it.
        QListWidget::resizeEvent(event);
        fitRows();
    }
};

/// The table's columns: the date takes what is left, then the version, the size
/// and the delete buttons; `separator` goes between them (a divider in the header,
/// a gap of the same width in the rows, so both line up).
void addColumns(QHBoxLayout* layout, QWidget* date, QWidget* version, QWidget* size, QWidget* action,
                const std::function<QWidget*()>& separator)
{
    // Only the date stretches. In a row the other columns take 120 + 150 + 28 and the three gaps 3
    // more, 301 in all before the layout's spacing, and the date gets the rest. `separator` is
    // called once for each gap and must return a new widget each time, since a widget can have
    // only one place in a layout.
    layout->addWidget(date, 1);
    layout->addWidget(separator());
    version->setFixedWidth(kVersionWidth);
    layout->addWidget(version);
    layout->addWidget(separator());
    size->setFixedWidth(kSizeWidth);
    layout->addWidget(size);
    layout->addWidget(separator());
    action->setFixedWidth(kDeleteWidth);
    layout->addWidget(action, 0, Qt::AlignCenter);
}

QWidget* gap(QWidget* parent)
{
    auto* spacer = new QWidget(parent);
    spacer->setFixedWidth(1);
    return spacer;
}

QUuid idOf(const QListWidgetItem* item)
{
    // Text that is no valid id gives a null QUuid rather than an error. renderBackups writes the
    // text with QUuid::toString, which this reads back exactly.
    return QUuid::fromString(item->data(kIdRole).toString());
}

/// The relative luminance of an opaque colour (sRGB, as contrast ratios define it).
qreal luminance(const QColor& color)
{
    // Undoes the sRGB curve for one channel between 0 and 1: the weights below hold for linear
    // light, not for the stored values.
    const auto channel = [](qreal value) {
        return value <= 0.04045 ? value / 12.92 : qPow((value + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1. Green counts for about ten
    // times as much as blue.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

qreal contrast(const QColor& first, const QColor& second)
{
    const qreal a = luminance(first);
    const qreal b = luminance(second);
    // The lighter colour goes on top, so the order of the arguments does not matter. The result
    // runs from 1 for equal luminances to 1.05 / 0.05 = 21 for black against white, and the added
    // 0.05 keeps the divisor above zero.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

/// The highlight's text colour where it reads on the highlight (4.5:1), else black or
/// white, whichever reads better: some palettes pair a light highlight with white text.
QColor textOnHighlight(const QPalette& palette)
{
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor text = palette.color(QPalette::HighlightedText);
    if (contrast(text, highlight) >= 4.5)
        return text;
    // On a pure yellow highlight, with a luminance of about 0.93, white reaches only 1.07 while
    // black reaches about 19.6, so black is taken. The two are level at a luminance near 0.18, and
    // a tie goes to black.
    return contrast(Qt::black, highlight) >= contrast(Qt::white, highlight) ? QColor(Qt::black) : QColor(Qt::white);
}

void disconnectAnswers(QMessageBox* box)
{
    // Null for receiver and slot drops every connection to this signal, whoever made it. Call it
    // before closing or destroying the box, while there is still something to hold back.
    QObject::disconnect(box, &QMessageBox::finished, nullptr, nullptr);
}

} // namespace

QString BackupRecoverySettingsPane::dateText(const QDateTime& dateTime, const QLocale& locale)
{
    // QLocale has a long and a short date; the medium one is the long one without
    // the weekday and with the month abbreviated.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    // The locale's own pattern is edited, so the order of day, month and year stays the locale's.
    // "dddd, MMMM d, yyyy" loses "dddd, " and becomes "MMM d, yyyy"; the single "d" stays, since
    // the expression needs four. A pattern that ends with the weekday leaves a space behind, which
    // trimmed() removes before the time is added.
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(dateTime, format.trimmed() + QLatin1Char(' ') + locale.timeFormat(QLocale::ShortFormat));
}

// Builds the cards, the table and the actions from top to bottom, then connects the signals, then
// draws the first state. The widgets end up as children of the pane and are deleted with it, so
// the member pointers own nothing.
BackupRecoverySettingsPane::BackupRecoverySettingsPane(BackupRecoveryViewModel& viewModel, FileRevealAction reveal,
                                                       QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_reveal(std::move(reveal))
{
    QVBoxLayout* column = makePaneColumn(this);

    // Automatic backups.
    auto* automatic = new SettingsCard(this);
    auto* automaticLayout = new QVBoxLayout;
    automaticLayout->setSpacing(12);
    automaticLayout->addWidget(makeGroupTitle(QStringLiteral("Automatic Backup Settings"), automatic));
    auto* toggle = new QVBoxLayout;
    toggle->setSpacing(4);
    m_autoBackup = new QCheckBox(QStringLiteral("Enable Auto Backup"), automatic);
    m_autoBackup->setObjectName(QStringLiteral("autoBackup"));
    m_autoBackup->setFont(textFont(TextStyle::Subheadline, QFont::DemiBold, font()));
    toggle->addWidget(m_autoBackup);
    m_retention = makeText({}, TextStyle::Caption, std::nullopt, PaletteColor::Secondary, true, automatic);
    m_retention->setObjectName(QStringLiteral("retention"));
    toggle->addWidget(m_retention);
    automaticLayout->addLayout(toggle);
    // Icon and text share one container, so renderPreferences can show or hide the whole failure
    // line with a single call.
    m_failure = new QWidget(automatic);
    m_failure->setObjectName(QStringLiteral("failure"));
    auto* failureLayout = new QHBoxLayout(m_failure);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->addWidget(
        makeSymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 14, PaletteColor::Orange, m_failure), 0,
        Qt::AlignTop);
    m_failureText = makeText({}, TextStyle::Caption, std::nullopt, PaletteColor::Secondary, true, m_failure);
    failureLayout->addWidget(m_failureText, 1);
    automaticLayout->addWidget(m_failure);
    auto* frequencyLine = new QHBoxLayout;
    frequencyLine->addWidget(makeText(QStringLiteral("Backup Frequency"), TextStyle::Subheadline, QFont::DemiBold,
                                      PaletteColor::Secondary, false, automatic));
    frequencyLine->addStretch(1);
    m_frequency = new QComboBox(automatic);
    m_frequency->setObjectName(QStringLiteral("frequency"));
    m_frequency->setAccessibleName(QStringLiteral("Backup Frequency"));
    m_frequency->setFixedWidth(kFrequencyWidth);
    // The entries follow the order of allBackupFrequencies(), and both the handler below and
    // renderPreferences translate between index and frequency by that order. Sorting or filtering
    // the entries here would make them pick the wrong frequency.
    for (BackupFrequency frequency : allBackupFrequencies())
        m_frequency->addItem(title(frequency));
    frequencyLine->addWidget(m_frequency);
    automaticLayout->addLayout(frequencyLine);
    automatic->setCardLayout(automaticLayout);
    column->addWidget(automatic);

    // A backup now.
    auto* manual = new SettingsCard(this);
    auto* manualLayout = new QHBoxLayout;
    auto* manualTexts = new QVBoxLayout;
    manualTexts->setSpacing(4);
    manualTexts->addWidget(makeText(QStringLiteral("Manual Backup"), TextStyle::Subheadline, QFont::DemiBold,
                                    PaletteColor::Primary, false, manual));
    manualTexts->addWidget(makeText(QStringLiteral("Create a backup immediately"), TextStyle::Caption, std::nullopt,
                                    PaletteColor::Secondary, false, manual));
    manualLayout->addLayout(manualTexts);
    manualLayout->addStretch(1);
    m_busy = new QProgressBar(manual);
    m_busy->setObjectName(QStringLiteral("busy"));
    // An empty range turns the bar into a moving indicator without a percentage. It shows that
    // work is going on, not how far it has come.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedWidth(kBusyIndicatorWidth);
    m_busy->setAccessibleName(QStringLiteral("Working"));
    manualLayout->addWidget(m_busy);
    m_backupNow = makeSymbolButton(QStringLiteral("plus.circle.fill"), QStringLiteral("Backup Now"),
                                   SymbolButtonSize::Regular, manual);
    m_backupNow->setObjectName(QStringLiteral("backupNow"));
    m_backupNow->setFont(textFont(TextStyle::Subheadline, QFont::DemiBold, font()));
    {
        // The prominent button: the accent colour with the highlighted text's colour.
        QPalette palette = m_backupNow->palette();
        palette.setColor(QPalette::Button, paletteColor(PaletteColor::Accent, palette));
        palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
        m_backupNow->setPalette(palette);
        m_backupNow->setIcon(tintedSymbolIcon(u"plus.circle.fill", palette.color(QPalette::HighlightedText)));
    }
    manualLayout->addWidget(m_backupNow);
    manual->setCardLayout(manualLayout);
    column->addWidget(manual);

    // The table's heading.
    auto* heading = new QHBoxLayout;
    heading->addWidget(makeGroupTitle(QStringLiteral("Automatic Backups"), this));
    heading->addStretch(1);
    m_count = makeText({}, TextStyle::Subheadline, std::nullopt, PaletteColor::Secondary, false, this);
    m_count->setObjectName(QStringLiteral("count"));
    heading->addWidget(m_count);
    column->addLayout(heading);

    // The table.
    auto* table = new TableBackground(this);
    table->setObjectName(QStringLiteral("table"));
    auto* tableLayout = new QVBoxLayout(table);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    auto* header = new QWidget(table);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(kHeaderHeight);
    auto* headerLayout = new QHBoxLayout(header);
    // These side margins must match the ones in makeRow, or the header's columns no longer stand
    // above those of the rows.
    headerLayout->setContentsMargins(kCardInset, 0, kCardInset, 0);
    const auto headerText = [header](const QString& text) {
        return makeText(text, TextStyle::Caption, QFont::DemiBold, PaletteColor::Secondary, false, header);
    };
    // The empty widget holds the place of the delete buttons. Without it the date column would be
    // wider in the header than in the rows.
    addColumns(headerLayout, headerText(QStringLiteral("Date")), headerText(QStringLiteral("App Version")),
               headerText(QStringLiteral("Size")), new QWidget(header),
               [header] { return makeDivider(Qt::Vertical, DividerTone::Mid, 8, 8, header); });
    tableLayout->addWidget(header);
    tableLayout->addWidget(makeDivider(Qt::Horizontal, DividerTone::Mid, 0, 0, table));

    // Holds two pages, the empty state and the list, of which renderBackups shows one. The header
    // stays outside, so it is visible even when there are no archives.
    m_table = new QStackedWidget(table);
    m_emptyState = new QWidget(m_table);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    auto* emptyLayout = new QVBoxLayout(m_emptyState);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(
        makeSymbolLabel(QStringLiteral("externaldrive.badge.plus"), 22, PaletteColor::Secondary, m_emptyState), 0,
        Qt::AlignHCenter);
    emptyLayout->addWidget(makeText(QStringLiteral("No backups yet"), TextStyle::Subheadline, QFont::DemiBold,
                                    PaletteColor::Primary, false, m_emptyState),
                           0, Qt::AlignHCenter);
    emptyLayout->addWidget(makeText(QStringLiteral("Use Backup Now to create the first local backup."),
                                    TextStyle::Caption, std::nullopt, PaletteColor::Secondary, false, m_emptyState),
                           0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_table->addWidget(m_emptyState);
    m_list = new BackupList(m_table);
    m_list->setObjectName(QStringLiteral("backups"));
    m_list->setAccessibleName(QStringLiteral("Backups"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    // fitRows makes each row as wide as the viewport, so there is nothing to scroll to sideways.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both the list and its viewport must leave their ground unfilled, or they would cover the
    // rounded fill that TableBackground paints beneath them.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_table->addWidget(m_list);
    tableLayout->addWidget(m_table, 1);
    column->addWidget(table, 1);

    // The status line and the actions.
    auto* actions = new QVBoxLayout;
    actions->setSpacing(8);
    m_message = makeText({}, TextStyle::Footnote, std::nullopt, PaletteColor::Secondary, true, this);
    m_message->setObjectName(QStringLiteral("message"));
    actions->addWidget(m_message);
    auto* buttons = new QHBoxLayout;
    m_showInFileManager = makeSymbolButton(QStringLiteral("folder"), QStringLiteral("Show in File Manager"),
                                           SymbolButtonSize::Regular, this);
    m_showInFileManager->setObjectName(QStringLiteral("showInFileManager"));
    m_restore = makeSymbolButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Restore"),
                                 SymbolButtonSize::Regular, this);
    m_restore->setObjectName(QStringLiteral("restore"));
    auto* diagnostics = makeSymbolButton(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("Diagnostics"),
                                         SymbolButtonSize::Regular, this);
    diagnostics->setObjectName(QStringLiteral("diagnostics"));
    m_showReport =
        makeIconButton(QStringLiteral("folder"), QStringLiteral("Show diagnostics report in file manager"), this);
    m_showReport->setObjectName(QStringLiteral("showReport"));
    m_deleteSelected =
        makeSymbolButton(QStringLiteral("trash"), QStringLiteral("Delete Selected"), SymbolButtonSize::Regular, this);
    m_deleteSelected->setObjectName(QStringLiteral("deleteSelected"));
    {
        QPalette palette = m_deleteSelected->palette();
        palette.setColor(QPalette::ButtonText, paletteColor(PaletteColor::Red, palette));
        m_deleteSelected->setPalette(palette);
    }
    buttons->addWidget(m_showInFileManager);
    buttons->addWidget(m_restore);
    buttons->addStretch(1);
    buttons->addWidget(diagnostics);
    buttons->addWidget(m_showReport);
    buttons->addWidget(m_deleteSelected);
    actions->addLayout(buttons);
    column->addLayout(actions);

    // `clicked` follows the user's action and not setChecked, so drawing the state does not write
    // it back to the model. The redraw after the setter shows what the model kept, even if it kept
    // the old value and sent no signal.
    connect(m_autoBackup, &QCheckBox::clicked, this, [this](bool checked) {
        m_viewModel.setAutoBackupEnabled(checked);
        renderPreferences();
    });
    // `activated`, unlike currentIndexChanged, is sent only when the user picks an entry, also
    // when it is the one already shown.
    connect(m_frequency, &QComboBox::activated, this, [this](int index) {
        m_viewModel.setSelectedFrequency(allBackupFrequencies().value(index));
        renderPreferences();
    });
    // The model does the work and reports back through its signals. Restore and delete are only
    // requested here; the answer that confirms or cancels them comes from the dialog
    // renderConfirmation opens.
    connect(m_backupNow, &QPushButton::clicked, &m_viewModel, &BackupRecoveryViewModel::createManualBackup);
    connect(m_showInFileManager, &QPushButton::clicked, &m_viewModel, &BackupRecoveryViewModel::revealSelectedBackup);
    connect(m_restore, &QPushButton::clicked, &m_viewModel, &BackupRecoveryViewModel::requestRestoreSelected);
    connect(diagnostics, &QPushButton::clicked, &m_viewModel, &BackupRecoveryViewModel::generateDiagnosticsReport);
    connect(m_showReport, &QToolButton::clicked, this, &BackupRecoverySettingsPane::onRevealReport);
    connect(m_deleteSelected, &QPushButton::clicked, &m_viewModel, &BackupRecoveryViewModel::requestDeleteSelected);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &BackupRecoverySettingsPane::onListSelectionChanged);

    // `this` is the receiver of all these connections, so Qt drops them when the pane is destroyed
    // and the model can live on without calling into it.
    connect(&m_viewModel, &BackupRecoveryViewModel::preferencesChanged, this,
            &BackupRecoverySettingsPane::renderPreferences);
    connect(&m_viewModel, &BackupRecoveryViewModel::isBusyChanged, this, &BackupRecoverySettingsPane::renderBusy);
    connect(&m_viewModel, &BackupRecoveryViewModel::backupsChanged, this, &BackupRecoverySettingsPane::renderBackups);
    connect(&m_viewModel, &BackupRecoveryViewModel::selectedBackupIDsChanged, this,
            &BackupRecoverySettingsPane::renderSelection);
    connect(&m_viewModel, &BackupRecoveryViewModel::messageChanged, this, &BackupRecoverySettingsPane::renderStatus);
    connect(&m_viewModel, &BackupRecoveryViewModel::diagnosticsReportURLChanged, this,
            &BackupRecoverySettingsPane::renderStatus);
    connect(&m_viewModel, &BackupRecoveryViewModel::isShowingConfirmationChanged, this,
            &BackupRecoverySettingsPane::renderConfirmation);
    // The model only names the file; showing it is left to `m_reveal`. That action may be empty,
    // and then nothing happens.
    connect(&m_viewModel, &BackupRecoveryViewModel::backupRevealReady, this, [this](const QUrl& url) {
        if (m_reveal)
            m_reveal(url.toLocalFile());
    });
    // The signals tell of later changes only, so the state the model already has is drawn once by
    // hand. renderSelection is not in this list because renderBackups ends with it, and
    // renderConfirmation opens a dialog at once if the model is already asking.
    renderPreferences();
    renderBusy();
    renderBackups();
    renderStatus();
    renderConfirmation();
}

// This has to happen here and not later: QWidget's destructor deletes the children after the
// pane's own members are gone, and the dialog's callbacks use those members.
BackupRecoverySettingsPane::~BackupRecoverySettingsPane()
{
    // The dialog is a child: it goes with the pane, without answering for the user.
    if (m_confirmation)
        disconnectAnswers(m_confirmation);
}

void BackupRecoverySettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimised window
    // is restored, and does not reload. The new list arrives through the model's signals.
    if (!event->spontaneous())
        m_viewModel.refresh();
}

QWidget* BackupRecoverySettingsPane::makeRow(const BackupListItem& item, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("backupRow"));
    // Inside the list the texts would take the list's text colour; they keep their own.
    row->setBackgroundRole(QPalette::Window);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kCardInset, 5, kCardInset, 5);

    QLabel* date = makeText(dateText(item.createdAt.toDateTime()), TextStyle::Subheadline, std::nullopt,
                            PaletteColor::Primary, false, row);
    date->setObjectName(QStringLiteral("date"));
    QLabel* version =
        makeText(item.appVersion, TextStyle::Subheadline, std::nullopt, PaletteColor::Primary, false, row);
    version->setObjectName(QStringLiteral("version"));

    auto* size = new QWidget(row);
    auto* sizeLayout = new QVBoxLayout(size);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    sizeLayout->setSpacing(2);
    QLabel* sizeText =
        makeText(item.formattedSize(), TextStyle::Subheadline, std::nullopt, PaletteColor::Primary, false, size);
    sizeText->setObjectName(QStringLiteral("size"));
    sizeLayout->addWidget(sizeText);
    // Any status other than Valid takes the red form, which drops kind and storage strategy in
    // favour of the warning.
    const bool valid = item.validationStatus == BackupValidationStatus::Valid;
    QLabel* caption =
        makeText(valid ? title(item.kind) + QStringLiteral(" / ") + title(item.storageStrategy)
                       : QStringLiteral("Needs attention"),
                 TextStyle::Caption, std::nullopt, valid ? PaletteColor::Orange : PaletteColor::Red, true, size);
    caption->setObjectName(QStringLiteral("caption"));
    sizeLayout->addWidget(caption);

    QToolButton* remove = makeIconButton(QStringLiteral("trash"), QStringLiteral("Delete backup"), row);
    remove->setObjectName(QStringLiteral("deleteBackup"));
    // The id is copied because `item` refers to an entry the model may have replaced by the time
    // the button is clicked. The button acts on its own row's archive, whatever is selected.
    const QUuid id = item.id;
    connect(remove, &QToolButton::clicked, this, [this, id] { m_viewModel.requestDelete(id); });

    addColumns(layout, date, version, size, remove, [row] { return gap(row); });
    return row;
}

void BackupRecoverySettingsPane::renderPreferences()
{
    {
        // Blocked so that code listening to the box does not take this update for a change by the
        // user.
        const QSignalBlocker blocker(m_autoBackup);
        m_autoBackup->setChecked(m_viewModel.isAutoBackupEnabled());
    }
    {
        const QSignalBlocker blocker(m_frequency);
        // A frequency that is not in the list gives -1, which leaves the box with no entry chosen.
        m_frequency->setCurrentIndex(int(allBackupFrequencies().indexOf(m_viewModel.selectedFrequency())));
    }
    m_retention->setText(m_viewModel.retentionSummary());
    const std::optional<QString> failure = m_viewModel.backupFailureMessage();
    m_failureText->setText(failure.value_or(QString()));
    m_failure->setAccessibleName(failure.value_or(QString()));
    m_failure->setVisible(failure.has_value());
}

void BackupRecoverySettingsPane::renderBusy()
{
    // Only Backup Now depends on this state; the buttons that act on archives are set by
    // renderSelection.
    const bool busy = m_viewModel.isBusy();
    m_backupNow->setEnabled(!busy);
    m_busy->setVisible(busy);
}

// Rebuilds all rows rather than comparing old and new. Scrolling aside, nothing is lost by it,
// since the selection lives in the model and is put back at the end.
void BackupRecoverySettingsPane::renderBackups()
{
    const QList<BackupListItem>& backups = m_viewModel.backups();
    m_count->setText(m_viewModel.backupCountText());
    {
        // Were the signals open, emptying the list could reach onListSelectionChanged and replace
        // the model's selection with an empty one.
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        for (const BackupListItem& backup : backups) {
            // Passing the list as parent appends the item at once, which it needs before a widget
            // can be set on it. The list then owns item and row, and the next clear() deletes
            // both.
            auto* item = new QListWidgetItem(m_list);
            item->setData(kIdRole, backup.id.toString());
            m_list->setItemWidget(item, makeRow(backup, m_list));
        }
        // The cast holds because the constructor creates `m_list` as a BackupList. It runs after
        // the loop, when every item has its row to measure.
        static_cast<BackupList*>(m_list)->fitRows();
    }
    m_table->setCurrentWidget(backups.isEmpty() ? m_emptyState : static_cast<QWidget*>(m_list));
    // The new items start out unselected, so the model's selection is applied by id, and the
    // buttons are brought in line with it.
    renderSelection();
}

void BackupRecoverySettingsPane::renderSelection()
{
    const QSet<QUuid>& selected = m_viewModel.selectedBackupIDs();
    {
        // setSelected reports each change on its own. With A and B selected in the model and fresh
        // rows, selecting A would report A alone, and the model would lose B before the loop got
        // to it.
        const QSignalBlocker blocker(m_list);
        for (int index = 0; index < m_list->count(); ++index) {
            QListWidgetItem* item = m_list->item(index);
            item->setSelected(selected.contains(idOf(item)));
        }
    }
    // Texts on a selected row take the highlight's text colour, so they read on it.
    const QColor selectedText = textOnHighlight(m_list->palette());
    for (int index = 0; index < m_list->count(); ++index) {
        QListWidgetItem* item = m_list->item(index);
        if (QWidget* row = m_list->itemWidget(item)) {
            for (QLabel* label : row->findChildren<QLabel*>()) {
                // The label's own colour is stored once, before it is first changed. Read again on
                // a later pass, it could already be the highlight's text colour, and a red "Needs
                // attention" would not turn red again after the row is deselected.
                if (!label->property("restingColor").isValid())
                    label->setProperty("restingColor", label->palette().color(QPalette::WindowText));
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText,
                                 item->isSelected() ? selectedText : label->property("restingColor").value<QColor>());
                label->setPalette(palette);
            }
        }
    }
    // The list repaints its selection only when told; blocked signals told it nothing.
    m_list->viewport()->update();
    // Showing and restoring need the one archive that selectedBackupID() gives, while deleting
    // works on any selection.
    const bool single = m_viewModel.selectedBackupID().has_value();
    m_showInFileManager->setEnabled(single);
    m_restore->setEnabled(single);
    m_deleteSelected->setEnabled(m_viewModel.hasSelection());
}

void BackupRecoverySettingsPane::renderStatus()
{
    const std::optional<QString>& message = m_viewModel.message();
    m_message->setText(message.value_or(QString()));
    // A hidden label takes no room in the layout, so without a message its space goes back to the
    // table.
    m_message->setVisible(message.has_value());
    m_showReport->setVisible(m_viewModel.diagnosticsReportURL().has_value());
}

void BackupRecoverySettingsPane::renderConfirmation()
{
    if (!m_viewModel.isShowingConfirmation()) {
        if (QMessageBox* box = m_confirmation) {
            // The member is cleared before close(), so a call that comes back in while the box is
            // closing finds no dialog to close a second time.
            m_confirmation = nullptr;
            // Closed by the model: nobody answered, so nothing is confirmed or cancelled.
            disconnectAnswers(box);
            box->close();
        }
        return;
    }
    // One dialog at a time: a repeated signal leaves the open one as it is, with the texts it was
    // opened with.
    if (m_confirmation)
        return;
    std::optional<QString> destructive;
    if (const auto& pending = m_viewModel.pendingAction()) {
        // Any kind other than Restore is labelled as a deletion. With no pending action
        // `destructive` stays empty.
        destructive = pending->kind == BackupRecoveryViewModel::PendingAction::Kind::Restore
                          ? QStringLiteral("Restore Backup")
                          : QStringLiteral("Delete Selected");
    }
    // The box is kept so that the branch above can close it when the model stops asking. As a
    // QPointer the member turns null by itself if the box is deleted.
    m_confirmation =
        openConfirmation(this, m_viewModel.confirmationTitle(), m_viewModel.confirmationMessage(), destructive,
                         {[this] { m_viewModel.confirmPendingAction(); }, [this] { m_viewModel.cancelPendingAction(); },
                          [this] {
                              // Cleared before the model is told, since
                              // setShowingConfirmation(false) can lead straight back into
                              // renderConfirmation, which must not try to close a box that is
                              // already finished.
                              m_confirmation = nullptr;
                              m_viewModel.setShowingConfirmation(false);
                          }});
}

void BackupRecoverySettingsPane::onListSelectionChanged()
{
    QSet<QUuid> ids;
    for (const QListWidgetItem* item : m_list->selectedItems())
        ids.insert(idOf(item));
    // The whole selection is sent, not the difference, so the model's set is replaced. The redraw
    // below is needed even when the model's set ends up unchanged and no signal comes, because the
    // list still shows the user's picks.
    m_viewModel.setSelectedBackupIDs(ids);
    // The model may keep less than was picked: show what it holds.
    renderSelection();
}

void BackupRecoverySettingsPane::onRevealReport()
{
    // Does nothing without a report or without a reveal action. The button is hidden while there
    // is no report.
    if (const std::optional<QUrl>& url = m_viewModel.diagnosticsReportURL(); url && m_reveal)
        m_reveal(url->toLocalFile());
}

} // namespace tovarine
