#pragma once

#include "style/SymbolIcons.h"
#include "support/WidgetTesting.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

namespace tovarine::test {

/// The settings window's pane size.
inline constexpr QSize kPaneSize(604, 520);

/// Lays `pane` out at the pane size, shows it and saves "<name>.png" (a scrolling
/// pane's whole content too, as "<name>-content.png"); then checks that every shown
/// text and button label is whole and inside the pane's content, wrapped texts at
/// full height, and that every named symbol resolves to an icon.
inline void renderPane(QWidget& pane, const QString& name)
{
    pane.resize(kPaneSize);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // Let layouts posted by the first show settle.
    QTest::qWait(20);
    QVERIFY(!saveRendering(pane, name).isEmpty());
    QWidget* content = &pane;
    if (auto* scroll = qobject_cast<QScrollArea*>(&pane)) {
        content = scroll->widget();
        QVERIFY(!saveRendering(*content, name + QStringLiteral("-content")).isEmpty());
    }
    for (const QLabel* label : pane.findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            QVERIFY2(showsWholeText(*label), qPrintable(label->text()));
            QVERIFY2(liesInside(*label, *content), qPrintable(label->text()));
        }
    }
    for (const QAbstractButton* button : pane.findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            QVERIFY2(showsWholeLabel(*button), qPrintable(button->text()));
            QVERIFY2(liesInside(*button, *content), qPrintable(button->text()));
        }
    }
    for (const QObject* object : pane.findChildren<QObject*>()) {
        const QString symbol = object->property("symbol").toString();
        if (!symbol.isEmpty())
            QVERIFY2(!symbolIcon(symbol).isNull(), qPrintable(symbol));
    }
}

} // namespace tovarine::test
