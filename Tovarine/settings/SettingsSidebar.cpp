/*
 * Draws the settings window's column of sections and reports clicks in it, without deciding itself
 * which section is shown. The sidebar builds one checkable button per section; a click only runs
 * `selectSection`, and the highlight moves when the owner answers with `setSelectedSection`, which
 * goes over the rows again. A row's checked flag is its whole selection state, read by both
 * painting and accessibility. A missing selection is kept as missing and turned into General only
 * where a row is highlighted or the selection is written back.
 */
#include "settings/SettingsSidebar.h"

#include "settings/SettingsPaneStyle.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tovarine {

namespace {

constexpr int kRowHeight = 32;
constexpr int kRowInset = 9;
constexpr int kSymbolFrame = 18;
constexpr int kSymbolSize = 15;
constexpr int kSymbolSpacing = 8;
constexpr qreal kRowCornerRadius = 6;
constexpr int kRowSpacing = 3;

QFont rowFont(const QFont& base)
{
    return textFont(TextStyle::Body, QFont::Medium, base);
}

} // namespace

SettingsSidebarRow::SettingsSidebarRow(SettingsSection section, bool isSelected, std::function<void()> select,
                                       QWidget* parent)
    : QAbstractButton(parent)
    , m_section(section)
{
    setText(title(section));
    setAccessibleName(title(section));
    // Checkable only so that the selection has a place to live: `nextCheckState` does nothing, so
    // `setChecked` from code is what changes it.
    setCheckable(true);
    setChecked(isSelected);
    setFont(rowFont(font()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab reaches a row but a mouse click does not, so clicking leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [select = std::move(select)] {
        if (select)
            select();
    });
}

void SettingsSidebarRow::setSelected(bool selected)
{
    setChecked(selected);
    update();
}

QSize SettingsSidebarRow::sizeHint() const
{
    // A title 60 pixels wide gives 9 * 2 + 18 + 8 + 60 = 104 by 32.
    const int textWidth = fontMetrics().horizontalAdvance(text());
    return {kRowInset * 2 + kSymbolFrame + kSymbolSpacing + textWidth, kRowHeight};
}

void SettingsSidebarRow::keyPressEvent(QKeyEvent* event)
{
    // The base class would use arrow keys to move the focus between buttons, so it gets only the
    // keys the helper did not take.
    if (!settingsstyle::passArrowKeyToWindow(event))
        QAbstractButton::keyPressEvent(event);
}

void SettingsSidebarRow::focusInEvent(QFocusEvent* event)
{
    // Decided anew at each focus-in and left standing after focus-out, which is why `paintEvent`
    // also asks `hasFocus()`.
    m_showsFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SettingsSidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    if (selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kRowCornerRadius, kRowCornerRadius);
        painter.fillPath(shape, paletteColor(PaletteColor::Accent, palette()));
    }
    const QColor content = selected ? QColor(Qt::white) : paletteColor(PaletteColor::Primary, palette());
    const QRect symbolArea(kRowInset, 0, kSymbolFrame, height());
    // Centres the symbol in its frame: in a row 32 high the centres are (17, 15) and (7, 7), so
    // the 15 pixel square is moved to (10, 8).
    const QRect symbolRect(QPoint(0, 0), QSize(kSymbolSize, kSymbolSize));
    tintedSymbolIcon(systemImage(m_section), content)
        .paint(&painter, QRect(symbolRect.translated(symbolArea.center() - symbolRect.center())));
    // `right()` is the last pixel inside the frame, 9 + 18 - 1 = 26, hence the + 1: text starts at
    // 35, and a row 200 wide leaves it 156, ending 9 short of the edge.
    const QRect textArea(symbolArea.right() + 1 + kSymbolSpacing, 0,
                         width() - symbolArea.right() - 1 - kSymbolSpacing - kRowInset, height());
    painter.setPen(content);
    painter.setFont(font());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textArea.width()));
    if (hasFocus() && m_showsFocus) {
        QPen focus(paletteColor(PaletteColor::Accent, palette()));
        focus.setWidthF(1.5);
        painter.setPen(focus);
        // Pulled in by one pixel so the 1.5 wide line is not cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRowCornerRadius, kRowCornerRadius);
    }
}

SettingsSidebar::SettingsSidebar(std::optional<SettingsSection> selectedSection,
                                 std::function<void(std::optional<SettingsSection>)> writeSelection,
                                 std::function<void(SettingsSection)> selectSection,
                                 const QList<SettingsSection>& sections, QWidget* parent)
    : QWidget(parent)
    , m_selectedSection(selectedSection)
    , m_writeSelection(std::move(writeSelection))
{
    setAccessibleName(QStringLiteral("Sections"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 20, 10, 14);
    layout->setSpacing(kRowSpacing);
    const SettingsSection shown = selectedSection.value_or(SettingsSection::General);
    for (SettingsSection section : sections) {
        // Each row's lambda holds its own copy of `selectSection`, so it does not depend on the
        // constructor's argument. The sidebar is the parent and deletes the rows.
        auto* row = new SettingsSidebarRow(
            section, section == shown,
            [selectSection, section] {
                if (selectSection)
                    selectSection(section);
            },
            this);
        row->setObjectName(rawValue(section));
        m_rows.append(row);
        layout->addWidget(row);
    }
    // Takes up the spare height, which keeps the rows together at the top.
    layout->addStretch(1);
}

void SettingsSidebar::setSelectedSection(std::optional<SettingsSection> section)
{
    // Updates only what is shown; `m_writeSelection` is not called from here, so the owner can
    // call this in answer to its own change.
    m_selectedSection = section;
    const SettingsSection shown = section.value_or(SettingsSection::General);
    for (SettingsSidebarRow* row : std::as_const(m_rows))
        row->setSelected(row->section() == shown);
}

void SettingsSidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // they write nothing.
    if (!event->spontaneous() && m_writeSelection)
        m_writeSelection(m_selectedSection.value_or(SettingsSection::General));
}

void SettingsSidebar::paintEvent(QPaintEvent*)
{
    // The sidebar's ground sets it a little apart from the panes.
    QPainter painter(this);
    const QColor window = palette().color(QPalette::Window);
    painter.fillRect(rect(), isDarkPalette(palette()) ? window.lighter(115) : window.darker(104));
}

} // namespace tovarine
