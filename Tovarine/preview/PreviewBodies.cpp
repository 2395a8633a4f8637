/*
 * Builds the bodies the preview can show: a centred placeholder, a decoded image, and a scrolling
 * list of a group's items. An image takes its bytes in setData(), decodes them on the global
 * thread pool and comes back to the main thread in finish(), which shows either the picture or the
 * placeholder. Generation numbers tie each result to its request, so a late decode cannot replace
 * newer content. A group makes one row per item, and a row with image data holds an image preview
 * of its own, so the same path serves both.
 */
#include "preview/PreviewBodies.h"

#include "presentation/ClipPreviewViewState.h"
#include "services/ImageSource.h"
#include "services/PreviewTextFormatter.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

#include <mutex>

namespace tovarine {

namespace {

constexpr int kTextLines = 12;
constexpr int kImageHeight = 220;

// Guards g_decoder, which is replaced by setDecoderForTesting() and read by currentDecoder().
std::mutex g_decoderMutex;
ImagePreview::Decoder g_decoder;

ImagePreview::Decoder currentDecoder()
{
    const std::lock_guard lock(g_decoderMutex);
    // Hands out a copy, so the lock is held for the copying and not for a decode. An empty
    // g_decoder means the built-in decode(), so setting an empty decoder restores it.
    return g_decoder ? g_decoder : ImagePreview::Decoder(&ImagePreview::decode);
}

void setForeground(QWidget& widget, PaletteColor color)
{
    QPalette palette = widget.palette();
    // WindowText is the role a QLabel draws its text with; setting it without a group covers the
    // active, inactive and disabled states.
    palette.setColor(QPalette::WindowText, paletteColor(color, palette));
    widget.setPalette(palette);
}

/// A symbol drawn at a fixed size in one colour.
QLabel* symbolLabel(const QString& symbol, int side, PaletteColor color, const QWidget& context)
{
    // Has no parent until the caller's layout gives it one, so palette and pixel ratio are taken
    // from the context widget instead.
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("symbol"));
    label->setPixmap(tintedSymbolIcon(symbol, paletteColor(color, context.palette()))
                         .pixmap(QSize(side, side), context.devicePixelRatioF()));
    label->setFixedSize(side, side);
    label->setAccessibleName(symbol);
    return label;
}

/// The item's number on a faint circle.
class Badge final : public QWidget {
public:
    explicit Badge(QString text)
        : m_text(std::move(text))
    {
        setFixedSize(24, 24);
        setFont(textFont(TextStyle::Caption, QFont::DemiBold, font()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = paletteColor(PaletteColor::Primary, palette());
        // Keeps 8 percent of the palette colour's own alpha, so a colour that is already
        // translucent gets fainter still.
        fill.setAlphaF(fill.alphaF() * 0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        painter.setPen(paletteColor(PaletteColor::Secondary, palette()));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

// Cuts the text after a number of newline-separated lines and returns shorter text unchanged. A
// closing newline counts as one more, empty line: "a\nb\n" has three, and a limit of 2 gives
// "a\nb". The limit must not be negative.
QString firstLines(const QString& text, int maximumLines)
{
    const QStringList lines = text.split(u'\n');
    return lines.size() <= maximumLines ? text : lines.first(maximumLines).join(u'\n');
}

// Placeholder.

PreviewPlaceholder::PreviewPlaceholder(const QString& title, const QString& message, const QString& systemImage,
                                       QWidget* parent)
    : QWidget(parent)
    , m_systemImage(systemImage)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignCenter);
    // Pairs with the stretch added last: equal shares of spare height above and below keep the
    // content centred.
    layout->addStretch(1);
    layout->addWidget(symbolLabel(systemImage, 36, PaletteColor::Secondary, *this), 0, Qt::AlignHCenter);
    m_title = new QLabel(title);
    m_title->setObjectName(QStringLiteral("placeholderTitle"));
    QFont titleFont = textFont(TextStyle::Title, QFont::Bold, font());
    // The third title size: between the title and the headline.
    titleFont.setPointSizeF(textFont(TextStyle::Headline, QFont::Bold, font()).pointSizeF() + 2);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    m_message = new QLabel(message);
    m_message->setObjectName(QStringLiteral("placeholderMessage"));
    m_message->setFont(textFont(TextStyle::Callout, std::nullopt, font()));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(360);
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setForeground(*m_message, PaletteColor::Secondary);
    // Centred, as wide as the text needs up to its limit, wrapping beyond it.
    auto* messageRow = new QHBoxLayout;
    messageRow->addStretch(0);
    messageRow->addWidget(m_message);
    messageRow->addStretch(0);
    layout->addLayout(messageRow);
    layout->addStretch(1);
}

// Image.

ImagePreview::ImagePreview(const QByteArray& data, QWidget* parent)
    : QWidget(parent)
{
    // Sits outside any layout, so finish() and resizeEvent() size it by hand. It has to exist
    // before setData() runs below, which hides it.
    m_placeholder = new PreviewPlaceholder(QStringLiteral("Preview Not Supported"),
                                           QStringLiteral("This image format cannot be rendered here."),
                                           QStringLiteral("photo.badge.exclamationmark"), this);
    m_placeholder->hide();
    setMinimumSize(0, 0);
    setData(data);
}

ImagePreview::~ImagePreview()
{
    // A decode not yet started for this preview never starts.
    m_latest->store(0);
}

void ImagePreview::setDecoderForTesting(Decoder decoder)
{
    const std::lock_guard lock(g_decoderMutex);
    // Takes effect from the next setData(); decodes already handed to the pool keep the decoder
    // they were given.
    g_decoder = std::move(decoder);
}

QImage ImagePreview::decode(const QByteArray& data)
{
    const ImageSource source(data);
    // Without a reader the result is a null image, the value finish() treats as a failure.
    if (!source.reader())
        return {};
    // Photos carry their orientation apart from their pixels.
    source.reader()->setAutoTransform(true);
    // Has to come after the auto-transform setting, which is applied while reading.
    return source.read();
}

// Starts a new decode and makes earlier ones obsolete. If bytes A get generation 5 and bytes B
// then get 6, A's worker finds 6 in m_latest and stops. Should A's result already be queued for
// the main thread, finish(5) rejects it against m_generation.
void ImagePreview::setData(const QByteArray& data)
{
    const quint64 generation = ++m_generation;
    // The worker compares against this atomic value; m_generation itself stays with the main
    // thread.
    m_latest->store(generation);
    m_state = State::Decoding;
    // With a null image paintEvent() draws nothing, so the old picture disappears while the new
    // one is decoded.
    m_image = QImage();
    // paintEvent() checks the scaled copy by size and pixel ratio alone, so a leftover copy would
    // pass for a new picture of equal size.
    m_fitted = QImage();
    m_placeholder->hide();
    update();
    // The worker just carries this pointer along; it is tested and used in the queued call, on the
    // thread that also destroys the widget.
    QPointer<ImagePreview> self(this);
    const Decoder decoder = currentDecoder();
    // Everything the worker needs is captured by value, including its own copy of m_latest, so it
    // never reads a member of a preview that may be gone.
    QThreadPool::globalInstance()->start([self, latest = m_latest, generation, data, decoder] {
        // Superseded before it started (other bytes, or the preview gone): skipped;
        // superseded while decoding: dropped here, so the main thread never sees it.
        if (latest->load() != generation)
            return;
        QImage image = decoder(data);
        if (latest->load() != generation)
            return;
        // Posted to the application object and not to the preview, which may be destroyed in the
        // meantime. The queued connection runs the lambda in the main thread's event loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, image = std::move(image)] {
                if (self)
                    self->finish(generation, image);
            },
            Qt::QueuedConnection);
    });
}

void ImagePreview::finish(quint64 generation, const QImage& image)
{
    // Catches a result that was current when the worker queued it but was overtaken by another
    // setData() before it arrived.
    if (generation != m_generation)
        return;
    m_image = image;
    m_fitted = QImage();
    m_state = image.isNull() ? State::Failed : State::Decoded;
    m_placeholder->setVisible(m_state == State::Failed);
    m_placeholder->setGeometry(rect());
    update();
    // Sent last, so a listener that reads the state or resizes the preview finds everything
    // already settled.
    Q_EMIT stateChanged();
}

void ImagePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_placeholder->setGeometry(rect());
}

void ImagePreview::paintEvent(QPaintEvent*)
{
    // Holds while decoding and after a failure; in the second case the placeholder child covers
    // the area.
    if (m_image.isNull())
        return;
    // The largest size with the image's proportions that fits, which also enlarges small images. A
    // 4000 × 3000 photo in a 600 × 220 widget becomes 293 × 220, drawn 153 from the left.
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    // Scaled once per size: a photo scaled at every paint costs each repaint its pixels.
    const qreal ratio = devicePixelRatioF();
    // The size in device pixels: 293 × 220 at a ratio of 2 makes 586 × 440.
    const QSize pixels = (QSizeF(fitted) * ratio).toSize();
    if (m_fitted.size() != pixels || m_fitted.devicePixelRatio() != ratio) {
        // The proportions are already in the target size. Ignoring them here yields exactly that
        // size, so the test above passes at the next paint and the copy is reused.
        m_fitted = m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_fitted.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawImage(target, m_fitted);
}

// Group.

GroupPreviewItemRow::GroupPreviewItemRow(const GroupedClipPreviewItem& item, QWidget* parent)
    : QWidget(parent)
    , m_badge(QLocale().toString(item.position + 1))
    , m_systemImage(item.kind == ClipKind::Image ? QStringLiteral("photo") : QStringLiteral("doc.text"))
{
    setObjectName(QStringLiteral("groupItem"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop);
    // Positions count from zero and the badge from one: position 0 shows as 1, written in the
    // user's locale.
    layout->addWidget(new Badge(m_badge), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(symbolLabel(m_systemImage, 16, PaletteColor::Secondary, *this), 0, Qt::AlignVCenter);
    // Titles stored before they were bounded in code units may hold a character of any length.
    m_title = new QLabel(PreviewTextFormatter::boundedCharacters(item.title));
    m_title->setObjectName(QStringLiteral("itemTitle"));
    // Without this QLabel guesses the format, and a title that looks like HTML would be rendered
    // as markup instead of shown as written.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::Headline, std::nullopt, font()));
    m_title->setWordWrap(true);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Measured after the font is set, since the line spacing comes from it.
    const int twoLines = 2 * m_title->fontMetrics().lineSpacing();
    m_title->setMaximumHeight(twoLines);
    header->addWidget(m_title, 1);
    column->addLayout(header);

    // Image data wins over text when an item has both; with neither, the row is its badge, symbol
    // and title.
    if (item.imageData) {
        // Decoding starts in this constructor, so every image in a group is queued as soon as its
        // row is made, visible or not.
        m_image = new ImagePreview(*item.imageData);
        m_image->setFixedHeight(kImageHeight);
        column->addWidget(m_image);
    } else if (item.text) {
        QString text = *item.text;
        if (item.isTruncated)
            text += ClipPreviewViewState::truncationNotice();
        m_text = new QLabel(PreviewTextFormatter::boundedCharacters(firstLines(text, kTextLines)));
        m_text->setObjectName(QStringLiteral("itemText"));
        m_text->setTextFormat(Qt::PlainText);
        // The system's fixed-width family at the size of body text.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(textFont(TextStyle::Body, std::nullopt, font()).pointSizeF());
        m_text->setFont(mono);
        m_text->setWordWrap(true);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // firstLines() counts newlines, but one long line can wrap into many. The height limit
        // holds those to 12 as well: 204 at a line spacing of 17.
        m_text->setMaximumHeight(kTextLines * m_text->fontMetrics().lineSpacing());
        column->addWidget(m_text);
    }
    layout->addLayout(column, 1);
}

void GroupPreviewItemRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 10, 10);
    QColor fill = palette().color(QPalette::Button);
    // Replaces the palette colour's alpha with one half, unlike the badge, which scales it.
    fill.setAlphaF(0.5f);
    painter.fillPath(card, fill);
}

GroupPreview::GroupPreview(const QList<GroupedClipPreviewItem>& items, QWidget* parent)
    : QScrollArea(parent)
{
    // Lets the content follow the viewport's width, so long text wraps and the missing horizontal
    // scroll bar hides nothing that could have wrapped.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    for (const GroupedClipPreviewItem& item : items)
        layout->addWidget(new GroupPreviewItemRow(item));
    // The scroll area takes ownership of the content, and with it of the rows, which the layout
    // has made its children.
    setWidget(content);
    // Setting the widget turns its background on again, which would hide the item cards.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

QList<GroupPreviewItemRow*> GroupPreview::rows() const
{
    // Looks at direct children alone, which is where the constructor's layout puts the rows.
    return widget()->findChildren<GroupPreviewItemRow*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace tovarine
