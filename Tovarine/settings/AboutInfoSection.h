#pragma once

#include <QWidget>

namespace tovarine {

/// A titled card of the About pane: the title with its symbol in the headline
/// style above `content`, on the card's fill, stretched to the full width. Its
/// accessible name is the title; its children stay reachable.
class AboutInfoSection final : public QWidget {
    Q_OBJECT

public:
    AboutInfoSection(const QString& title, const QString& systemImage, QWidget* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tovarine
