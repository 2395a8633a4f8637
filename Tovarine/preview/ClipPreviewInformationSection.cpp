/*
 * Builds the card of titled rows that describes a clip, and draws the icon of the application it
 * came from. The constructor turns the view state into child widgets once, so new information
 * needs a new section. The rows aren't kept in members: rows() and dividers() find them again by
 * the object names given while building, so those names must stay in step.
 */
#include "preview/ClipPreviewInformationSection.h"

#include "HostKit/DesktopApplications.h"
#include "model/ClipTextLimits.h"
#include "services/PreviewTextFormatter.h"
#include "style/ApplicationIcons.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tovarine {

namespace {

constexpr int kIconRadius = 5;
constexpr int kCardRadius = 10;
constexpr int kRowHeight = 34;
constexpr int kLabelWidth = 150;

/// One line of text cut at the tail to the width it is given.
class TailElidedLabel final : public QLabel {
public:
    explicit TailElidedLabel(QString text)
        : m_text(std::move(text))
        // One line holds no more than a list row's summary: only that much is ever measured.
        , m_shown(PreviewTextFormatter::boundedCharacters(
              PreviewTextFormatter::cappedPreview(m_text, ClipTextLimits::summaryCharacters,
                                                  ClipTextLimits::summaryCodeUnits)
                  .value))
    {
        // With Ignored, a long value can't widen the card; it is cut to the room the row has.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
        // Assistive tools get the whole value, even where the label shows a bounded or cut one.
        setAccessibleName(m_text);
        setText(m_shown);
    }

    const QString& fullText() const { return m_text; }
    // Measured from m_shown, not from text(): text() may already be cut, and a hint taken from it
    // would shrink along with the label.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_shown), fontMetrics().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from m_shown each time, so text lost in a narrow card comes back when it widens.
        // Cutting the current text() would lose it for good.
        setText(fontMetrics().elidedText(m_shown, Qt::ElideRight, contentsRect().width()));
    }

private:
    // Must stay declared before m_shown, whose initializer reads it: members are initialized in
    // the order of their declaration.
    QString m_text;
    QString m_shown;
};

/// A row's bottom line.
class Divider final : public QWidget {
public:
    Divider()
    {
        setObjectName(QStringLiteral("divider"));
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), paletteColor(PaletteColor::Quaternary, palette()));
    }
};

void setForeground(QWidget& widget, PaletteColor color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, paletteColor(color, palette));
    widget.setPalette(palette);
}

} // namespace

SourceApplicationIcon::SourceApplicationIcon(const std::optional<QString>& bundleIdentifier, int size,
                                             hostkit::DesktopApplications& applications, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    // The id comes from other programs' window properties: only a desktop-file id is
    // looked up at all, and only the icon is read.
    if (bundleIdentifier && hostkit::isDesktopFileId(*bundleIdentifier)) {
        // An id that isn't found leaves m_icon null, just as a missing or rejected id does. That
        // null is the one sign by which paintEvent() and showsFallback() know to use the symbol.
        if (const auto application = applications.applicationForId(*bundleIdentifier))
            m_icon = applicationIcon(application->icon);
    }
}

void SourceApplicationIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kIconRadius, kIconRadius);
    if (!m_icon.isNull()) {
        // Application icons come in any shape; the clip gives them the same rounded corners as the
        // fallback's plate.
        painter.setClipPath(shape);
        m_icon.paint(&painter, rect(), Qt::AlignCenter);
        return;
    }
    painter.fillPath(shape, paletteColor(PaletteColor::Quaternary, palette()));
    // At size 18 the symbol's side is qRound(11.25) = 11, and its offset (18 - 11) / 2 = 3 by
    // integer division, which leaves 3 before it and 4 after.
    const int side = qRound(m_size * 0.625);
    tintedSymbolIcon(u"app", paletteColor(PaletteColor::Blue, palette()))
        .paint(&painter, QRect((m_size - side) / 2, (m_size - side) / 2, side, side));
}

ClipPreviewInformationSection::ClipPreviewInformationSection(const ClipPreviewInformationViewState& information,
                                                             hostkit::DesktopApplications& applications,
                                                             QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(0);

    QFont titleFont = font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::DemiBold);
    auto* title = new QLabel(QStringLiteral("Information"));
    title->setObjectName(QStringLiteral("informationTitle"));
    title->setFont(titleFont);
    // The layout's spacing is 0 so that rows and dividers touch; the gap below the title has to
    // come from its own margin.
    title->setContentsMargins(0, 0, 0, 10);
    setForeground(*title, PaletteColor::Primary);
    layout->addWidget(title);

    // Appends one row and its divider. The widgets are created without a parent and become
    // children of the section when the layouts take them in. A null icon just leaves the value at
    // the start of its box.
    const auto addRow = [&](const QString& rowTitle, const QString& value, QWidget* icon) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("informationRow"));
        row->setMinimumHeight(kRowHeight);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(14);
        auto* label = new QLabel(rowTitle);
        label->setObjectName(QStringLiteral("rowTitle"));
        label->setFont(textFont(TextStyle::Caption, QFont::DemiBold, font()));
        // The fixed width lines up the values of all rows: each value box starts 18 margin + 150
        // label + 14 spacing = 182 from the card's left edge.
        label->setFixedWidth(kLabelWidth);
        setForeground(*label, PaletteColor::Secondary);
        rowLayout->addWidget(label);

        auto* valueBox = new QHBoxLayout;
        valueBox->setSpacing(6);
        if (icon)
            valueBox->addWidget(icon, 0, Qt::AlignVCenter);
        auto* valueLabel = new TailElidedLabel(value);
        valueLabel->setObjectName(QStringLiteral("rowValue"));
        valueLabel->setFont(textFont(TextStyle::Subheadline, QFont::DemiBold, font()));
        setForeground(*valueLabel, PaletteColor::Primary);
        valueBox->addWidget(valueLabel, 1);
        rowLayout->addLayout(valueBox, 1);
        layout->addWidget(row);
        // Every row gets a divider, the last one included, so dividers() and rows() have equal
        // lengths and matching positions.
        layout->addWidget(new Divider);
    };

    const QLocale locale;
    addRow(QStringLiteral("Source"), information.source.displayName,
           new SourceApplicationIcon(information.source.bundleIdentifier, 18, applications));
    addRow(QStringLiteral("Content type"), information.contentType, nullptr);
    // An absent count leaves out its row, while a count of 0 is shown as "0". Numbers follow the
    // locale: 1234 reads "1,234" in an English one.
    if (information.characterCount)
        addRow(QStringLiteral("Characters"), locale.toString(static_cast<qlonglong>(*information.characterCount)),
               nullptr);
    if (information.wordCount)
        addRow(QStringLiteral("Words"), locale.toString(static_cast<qlonglong>(*information.wordCount)), nullptr);
}

// Reads the rows back from the widgets. Children are found in the order they were added, which is
// the order on screen.
QList<std::pair<QString, QString>> ClipPreviewInformationSection::rows() const
{
    QList<std::pair<QString, QString>> result;
    for (QWidget* row : findChildren<QWidget*>(QStringLiteral("informationRow"))) {
        const auto* title = row->findChild<QLabel*>(QStringLiteral("rowTitle"));
        // TailElidedLabel has no Q_OBJECT, so findChild() can't look for it by type and finds it
        // as a QLabel. The static_cast holds only because addRow gives the name "rowValue" to
        // nothing else. fullText() then returns the uncut value.
        const auto* value = static_cast<const TailElidedLabel*>(row->findChild<QLabel*>(QStringLiteral("rowValue")));
        result.append({title->text(), value->fullText()});
    }
    return result;
}

QList<QWidget*> ClipPreviewInformationSection::dividers() const
{
    return findChildren<QWidget*>(QStringLiteral("divider"));
}

void ClipPreviewInformationSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    QColor background = palette().color(QPalette::Base);
    background.setAlphaF(0.72f);
    painter.fillPath(card, background);
    QColor border = paletteColor(PaletteColor::Primary, palette());
    // Scales the primary colour's own alpha: 1.0 becomes 0.08, a faint outline that follows the
    // theme.
    border.setAlphaF(border.alphaF() * 0.08f);
    painter.setPen(QPen(border, 1.0));
    // A pen 1 wide reaches 0.5 to either side of its path. On a card 200 wide the path runs from
    // 0.5 to 199.5, so the line covers 0 to 1 and 199 to 200 and isn't clipped at the edge. The
    // radius shrinks by the same 0.5 to keep the corners parallel to the fill's.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius - 0.5, kCardRadius - 0.5);
}

} // namespace tovarine
