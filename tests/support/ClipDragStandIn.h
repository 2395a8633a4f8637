/*
 * Remembers where the mouse was pressed and, once it has moved far enough, runs a move drag
 * carrying the clip's mime data.
 */
#pragma once

#include "browser/ClipDragAndDrop.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>
#include <QWidget>

#include <optional>

namespace tovarine::test {

/// Starts a clip's drag when pressed and moved, as a result row does.
class ClipDragStandIn final : public QWidget {
public:
    ClipDragStandIn(ClipID clipID, int side)
        : m_clipID(clipID)
    {
        setFixedSize(side, side);
        setAutoFillBackground(true);
        setPalette(QPalette(Qt::darkGreen));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { m_pressedAt = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // With a start distance of 10, moving 6 across and 4 down is enough.
        if (!m_pressedAt ||
            (event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        // Cleared before exec, which runs until the drag ends, so further moves cannot start a
        // second drag from the same press.
        m_pressedAt.reset();
        auto* drag = new QDrag(this);
        drag->setMimeData(makeDragItemProvider(m_clipID));
        drag->exec(Qt::MoveAction);
    }

private:
    ClipID m_clipID;
    std::optional<QPoint> m_pressedAt;
};

} // namespace tovarine::test
