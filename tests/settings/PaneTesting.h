#pragma once

#include "support/WidgetTesting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QWidget>

// Reading the settings panes as a user sees them: texts on screen, buttons by their
// text, the confirmation dialog, and whether what shows is whole.
namespace tovarine::test {

/// The texts of the labels under `root` that are visible, in creation order.
inline QStringList visibleTexts(const QWidget& root)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}

/// The button under `root` showing `text`; null when there is none.
inline QAbstractButton* buttonWithText(const QWidget& root, const QString& text)
{
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

/// The visible confirmation dialog of `owner`; null when none shows.
inline QMessageBox* shownConfirmation(const QWidget& owner)
{
    for (QMessageBox* box : owner.findChildren<QMessageBox*>()) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

/// The texts of a dialog's buttons, in their order on screen.
inline QStringList buttonTexts(const QMessageBox& box)
{
    QList<QAbstractButton*> buttons = box.buttons();
    std::sort(buttons.begin(), buttons.end(), [](const QAbstractButton* a, const QAbstractButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    QStringList texts;
    for (const QAbstractButton* button : buttons)
        texts.append(button->text());
    return texts;
}

/// Every visible label and button under `root` whose text is cut, as "<text>"; empty when none is.
inline QStringList cutTexts(const QWidget& root)
{
    QStringList cut;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&root) && !label->text().isEmpty() && !showsWholeText(*label))
            cut.append(label->text());
    }
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&root) && !button->text().isEmpty() && !showsWholeLabel(*button))
            cut.append(button->text());
    }
    return cut;
}

/// Shows `widget` as a window of `size` and waits until it is on screen.
inline bool showAt(QWidget& widget, QSize size)
{
    widget.resize(size);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

} // namespace tovarine::test
