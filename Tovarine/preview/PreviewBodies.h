#pragma once

#include "model/ClipPreviewContent.h"

#include <QByteArray>
#include <QImage>
#include <QScrollArea>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;

// The bodies of the preview card: a placeholder, an image and a group's items.
namespace tovarine {

/// A large symbol over a title and a message, centred in all the room it gets.
class PreviewPlaceholder final : public QWidget {
    Q_OBJECT

public:
    PreviewPlaceholder(const QString& title, const QString& message, const QString& systemImage,
                       QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QString systemImage() const { return m_systemImage; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QString m_systemImage;
};

/// Image bytes, decoded upright once, off the main thread and within the decode
/// limit, then fitted into the widget keeping their aspect ratio. Bytes that do not
/// decode show the "Preview Not Supported" placeholder.
class ImagePreview final : public QWidget {
    Q_OBJECT

public:
    explicit ImagePreview(const QByteArray& data, QWidget* parent = nullptr);
    ~ImagePreview() override;

    /// Shows other bytes; a decode still running for the old ones is never shown.
    void setData(const QByteArray& data);

    enum class State { Decoding, Decoded, Failed };
    State state() const { return m_state; }
    const QImage& image() const { return m_image; }
    PreviewPlaceholder* placeholder() const { return m_placeholder; }

    /// Runs a decode; the thread pool's by default. Tests slow it down.
    using Decoder = std::function<QImage(const QByteArray&)>;
    static void setDecoderForTesting(Decoder decoder);
    /// The decode the preview uses: upright, within the decode limit; null on failure.
    static QImage decode(const QByteArray& data);

Q_SIGNALS:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void finish(quint64 generation, const QImage& image);

    quint64 m_generation = 0;
    /// The generation worth decoding, shared with the decodes; 0 once the preview is gone.
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    State m_state = State::Decoding;
    QImage m_image;
    /// The image scaled to the widget, made again when the image or the size changes.
    QImage m_fitted;
    PreviewPlaceholder* m_placeholder = nullptr;
};

/// One item of a group: its number, symbol and title, then its image or text.
class GroupPreviewItemRow final : public QWidget {
    Q_OBJECT

public:
    explicit GroupPreviewItemRow(const GroupedClipPreviewItem& item, QWidget* parent = nullptr);

    QString badgeText() const { return m_badge; }
    QString systemImage() const { return m_systemImage; }
    QLabel* titleLabel() const { return m_title; }
    /// The text under the title; none for an image or an item without text.
    QLabel* textLabel() const { return m_text; }
    ImagePreview* imagePreview() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_badge;
    QString m_systemImage;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    ImagePreview* m_image = nullptr;
};

/// A group's items, one row each, in a vertical scroll area.
class GroupPreview final : public QScrollArea {
    Q_OBJECT

public:
    explicit GroupPreview(const QList<GroupedClipPreviewItem>& items, QWidget* parent = nullptr);

    QList<GroupPreviewItemRow*> rows() const;
};

/// `text` cut to its first `maximumLines` lines (of the text's own line breaks).
QString firstLines(const QString& text, int maximumLines);

} // namespace tovarine
