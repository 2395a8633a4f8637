#pragma once

#include <QColor>
#include <QWidget>

namespace tovarine {

/// Plain text that wraps at word boundaries onto at most `maximumLines` lines, the
/// last one elided when the text needs more. Its height follows its width; its
/// accessible name is the text.
class LineLimitedLabel final : public QWidget {
    Q_OBJECT

public:
    LineLimitedLabel(QString text, int maximumLines, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setColor(const QColor& color);
    /// The lines the text takes at `width`, at most `maximumLines`.
    int lineCount(int width) const;
    /// Whether at `width` the text needs more than `maximumLines` lines, so the last is elided.
    bool isCut(int width) const { return layoutLines(width).cut; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Lines {
        QStringList texts;
        bool cut = false;
    };
    Lines layoutLines(int width) const;

    QString m_text;
    int m_maximumLines;
    QColor m_color;
};

} // namespace tovarine
