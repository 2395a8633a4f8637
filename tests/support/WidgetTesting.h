#pragma once

#include <QAbstractButton>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QWidget>

// Rendering checks for the view tests (tovarine_add_widget_test): images go to the
// test's own folder, and a view's texts and controls are checked for being cut off.
namespace tovarine::test {

/// The folder named in TOVARINE_TEST_OUTPUT_DIR, else the system's temporary folder.
inline QString renderingFolder()
{
    const QString folder = QProcessEnvironment::systemEnvironment().value(QStringLiteral("TOVARINE_TEST_OUTPUT_DIR"));
    if (folder.isEmpty())
        return QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

/// Renders `widget` as it would be shown into "<name>.png" in the rendering folder;
/// the file's path, empty when it could not be written.
inline QString saveRendering(QWidget& widget, const QString& name)
{
    const QString path = QDir(renderingFolder()).filePath(name + QStringLiteral(".png"));
    return widget.grab().save(path) ? path : QString();
}

/// Whether `child` lies wholly inside `ancestor`'s rectangle.
inline bool liesInside(const QWidget& child, const QWidget& ancestor)
{
    const QRect area(child.mapTo(&ancestor, QPoint(0, 0)), child.size());
    return ancestor.rect().contains(area);
}

/// Whether a button's text and icon fit its width, so nothing of its label is cut.
inline bool showsWholeLabel(const QAbstractButton& button)
{
    return button.width() >= button.sizeHint().width() && button.height() >= button.sizeHint().height();
}

/// Whether a label shows all of its text: one line that fits, or wrapped lines whose
/// height fits.
inline bool showsWholeText(const QLabel& label)
{
    const QRect area = label.contentsRect();
    const QFontMetrics metrics(label.font());
    if (!label.wordWrap())
        return metrics.horizontalAdvance(label.text()) <= area.width() && metrics.height() <= area.height();
    const QRect needed = metrics.boundingRect(area, Qt::TextWordWrap | label.alignment().toInt(), label.text());
    return needed.height() <= area.height() && needed.width() <= area.width();
}

} // namespace tovarine::test
