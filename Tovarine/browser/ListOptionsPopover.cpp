#include "browser/ListOptionsPopover.h"

#include "presentation/PreferenceSettingsViewModels.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tovarine {

namespace ListOptionsPopoverPresentation {

const QList<DensityOption>& densityOptions()
{
    static const QList<DensityOption> options{
        {ClipListDensity::Comfortable, QStringLiteral("Comfortable"), QStringLiteral("line.3.horizontal")},
        {ClipListDensity::Compact, QStringLiteral("Compact"), QStringLiteral("list.bullet")},
        {ClipListDensity::Condensed, QStringLiteral("Condensed"), QStringLiteral("text.justify")},
    };
    return options;
}

} // namespace ListOptionsPopoverPresentation

namespace {

constexpr int kWidth = 244;
constexpr int kInset = 16;
constexpr int kSpacing = 14;
constexpr int kSectionSpacing = 8;
constexpr int kDetailSpacing = 6;
constexpr qreal kBoxOpacity = 0.62;
constexpr qreal kBoxRadius = 8;
constexpr int kOptionHeight = 44;
constexpr int kOptionInset = 12;
constexpr int kOptionSpacing = 10;
constexpr int kOptionSymbolWidth = 28;
constexpr int kOptionSymbolSize = 15;
constexpr int kCheckmarkWidth = 22;
constexpr int kCheckmarkSize = 13;
constexpr int kDividerStart = 50;
constexpr qreal kDividerOpacity = 0.62;
constexpr qreal kSelectedOpacity = 0.82;
constexpr int kDetailRowHeight = 32;
constexpr int kDetailRowSpacing = 12;
constexpr int kSwitchFrameWidth = 44;
constexpr QSize kSwitchSize(36, 20);

QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QColor scaled(QColor color, qreal opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor separatorColor(const QPalette& palette)
{
    return scaled(palette.color(QPalette::WindowText), 0.18);
}

/// The rounded box behind the density options, with its line drawn inside its edge;
/// the options sit one point in, so the line stays whole around them.
class DensityOptionBox final : public QWidget {
public:
    explicit DensityOptionBox(QWidget* parent)
        : QWidget(parent)
    {
        setAccessibleName(QStringLiteral("List Density"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
        painter.fillPath(path, scaled(palette().color(QPalette::Base), kBoxOpacity));
        painter.setPen(QPen(scaled(separatorColor(palette()), kBoxOpacity), 1));
        painter.drawPath(path);
    }
};

} // namespace

DensityOptionButton::DensityOptionButton(ListOptionsPopoverPresentation::DensityOption option, bool isFirst,
                                         bool isLast, QWidget* parent)
    : QAbstractButton(parent)
    , m_option(std::move(option))
    , m_isFirst(isFirst)
    , m_isLast(isLast)
{
    setText(m_option.title);
    setAccessibleName(m_option.title);
    setFont(sizedFont(font(), 13, QFont::DemiBold));
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSelected(false);
}

void DensityOptionButton::setSelected(bool selected)
{
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    update();
}

std::optional<qreal> DensityOptionButton::dividerOpacity() const
{
    if (m_isLast)
        return std::nullopt;
    return m_selected ? 0.0 : kDividerOpacity;
}

QSize DensityOptionButton::sizeHint() const
{
    return QSize(kOptionInset * 2 + kOptionSymbolWidth + kOptionSpacing * 2 + fontMetrics().horizontalAdvance(text()) +
                     kCheckmarkWidth,
                 kOptionHeight);
}

void DensityOptionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        // The box's rounded corners: the first and last options round theirs to match.
        QPainterPath path;
        const QRectF area(rect());
        const qreal radius = kBoxRadius - 1;
        path.addRoundedRect(area, radius, radius);
        if (!m_isFirst)
            path.addRect(area.adjusted(0, 0, 0, -area.height() / 2));
        if (!m_isLast)
            path.addRect(area.adjusted(0, area.height() / 2, 0, 0));
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, scaled(paletteColor(PaletteColor::Accent, palette()), kSelectedOpacity));
    }
    const QColor onAccent = Qt::white;
    QRect content = rect().adjusted(kOptionInset, 0, -kOptionInset, 0);

    const QColor symbolColor = m_selected ? onAccent : paletteColor(PaletteColor::Secondary, palette());
    const QRect symbolArea(content.left(), content.top(), kOptionSymbolWidth, content.height());
    const QIcon symbol = tintedSymbolIcon(m_option.systemImage, symbolColor);
    symbol.paint(&painter, QRect(QPoint(0, 0), QSize(kOptionSymbolSize, kOptionSymbolSize))
                               .translated(symbolArea.center() - QPoint(kOptionSymbolSize / 2, kOptionSymbolSize / 2)));

    const QRect checkArea(content.right() - kCheckmarkWidth + 1, content.top(), kCheckmarkWidth, content.height());
    if (m_selected) {
        tintedSymbolIcon(u"checkmark", onAccent)
            .paint(&painter, QRect(QPoint(0, 0), QSize(kCheckmarkSize, kCheckmarkSize))
                                 .translated(checkArea.right() - kCheckmarkSize + 1,
                                             checkArea.center().y() - kCheckmarkSize / 2));
    }

    const QRect titleArea(symbolArea.right() + 1 + kOptionSpacing, content.top(),
                          checkArea.left() - kOptionSpacing - (symbolArea.right() + 1 + kOptionSpacing),
                          content.height());
    painter.setPen(m_selected ? onAccent : paletteColor(PaletteColor::Primary, palette()));
    painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, titleArea.width()));

    if (const std::optional<qreal> opacity = dividerOpacity(); opacity && *opacity > 0) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(scaled(separatorColor(palette()), *opacity), 1));
        painter.drawLine(kDividerStart, height() - 1, width(), height() - 1);
    }
}

SwitchToggle::SwitchToggle(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchToggle::sizeHint() const
{
    return kSwitchSize;
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? paletteColor(PaletteColor::Accent, palette())
                                 : scaled(palette().color(QPalette::WindowText), 0.2));
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

ListOptionsPopover::ListOptionsPopover(ClipListPresentationViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(kSpacing);

    auto* heading = new QLabel(QStringLiteral("List Options"), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(sizedFont(font(), 14, QFont::DemiBold));
    layout->addWidget(heading);

    auto* density = new QVBoxLayout;
    density->setSpacing(kSectionSpacing);
    auto* caption = new QLabel(QStringLiteral("List Density"), this);
    caption->setObjectName(QStringLiteral("densityCaption"));
    caption->setFont(textFont(TextStyle::Caption, std::nullopt, font()));
    QPalette captionPalette = caption->palette();
    captionPalette.setColor(QPalette::WindowText, paletteColor(PaletteColor::Secondary, palette()));
    caption->setPalette(captionPalette);
    density->addWidget(caption);

    auto* box = new DensityOptionBox(this);
    box->setObjectName(QStringLiteral("densityOptions"));
    auto* options = new QVBoxLayout(box);
    options->setContentsMargins(1, 1, 1, 1);
    options->setSpacing(0);
    const QList<ListOptionsPopoverPresentation::DensityOption>& all = ListOptionsPopoverPresentation::densityOptions();
    for (qsizetype index = 0; index < all.size(); ++index) {
        auto* button = new DensityOptionButton(all[index], index == 0, index == all.size() - 1, box);
        button->setObjectName(QStringLiteral("density-") + rawValue(all[index].density));
        connect(button, &QAbstractButton::clicked, this, [this, chosen = all[index].density] {
            // Called also for the density already shown: the model decides what changes.
            m_viewModel.selectDensity(chosen);
            showPreferences();
        });
        options->addWidget(button);
        m_densityButtons.append(button);
    }
    density->addWidget(box);
    layout->addLayout(density);

    auto* details = new QVBoxLayout;
    details->setSpacing(kDetailSpacing);
    addDetailRow(details, QStringLiteral("Source app"), [this](bool on) { m_viewModel.setSourceAppVisible(on); });
    addDetailRow(details, QStringLiteral("Content type"), [this](bool on) { m_viewModel.setContentTypeVisible(on); });
    addDetailRow(details, QStringLiteral("Preview line"), [this](bool on) { m_viewModel.setPreviewLineVisible(on); });
    addDetailRow(details, QStringLiteral("Time"), [this](bool on) { m_viewModel.setTimeVisible(on); });
    layout->addLayout(details);

    connect(&m_viewModel, &ClipListPresentationViewModel::preferencesChanged, this,
            &ListOptionsPopover::showPreferences);
    showPreferences();
}

void ListOptionsPopover::addDetailRow(QLayout* layout, const QString& title, std::function<void(bool)> write)
{
    auto* row = new QWidget(this);
    row->setFixedHeight(kDetailRowHeight);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(kDetailRowSpacing);
    auto* label = new QLabel(title, row);
    label->setFont(sizedFont(font(), 13, QFont::DemiBold));
    rowLayout->addWidget(label);
    rowLayout->addStretch(1);
    auto* frame = new QWidget(row);
    frame->setFixedWidth(kSwitchFrameWidth);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    auto* toggle = new SwitchToggle(frame);
    toggle->setAccessibleName(title);
    frameLayout->addWidget(toggle, 0, Qt::AlignRight | Qt::AlignVCenter);
    rowLayout->addWidget(frame);
    layout->addWidget(row);
    m_detailToggles.append(toggle);
    connect(toggle, &QAbstractButton::clicked, this, [this, write = std::move(write)](bool on) {
        write(on);
        // The switch moved with the press; show what the model holds now.
        showPreferences();
    });
}

void ListOptionsPopover::showPreferences()
{
    const ClipListPresentationPreferences& preferences = m_viewModel.preferences();
    for (DensityOptionButton* button : std::as_const(m_densityButtons))
        button->setSelected(button->option().density == preferences.density);
    const ClipListMetadataVisibility& shown = preferences.metadataVisibility;
    const bool states[] = {shown.showsSourceApp, shown.showsContentType, shown.showsPreviewLine, shown.showsTime};
    for (qsizetype index = 0; index < m_detailToggles.size(); ++index) {
        const QSignalBlocker blocker(m_detailToggles[index]);
        m_detailToggles[index]->setChecked(states[index]);
        m_detailToggles[index]->update();
    }
}

void ListOptionsPopover::showBelow(const QWidget& anchor)
{
    setWindowFlags(Qt::Popup);
    adjustSize();
    move(anchor.mapToGlobal(QPoint(0, anchor.height())));
    show();
}

} // namespace tovarine
