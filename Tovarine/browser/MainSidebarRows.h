#pragma once

#include "model/Identifiers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

// The small views the studio sidebar draws its rows from.
namespace tovarine {

/// One line of text, elided at the end to the width it is given (it asks for none).
class ElidedTitleLabel final : public QLabel {
    Q_OBJECT

public:
    ElidedTitleLabel(const QString& text, QWidget* parent = nullptr);

    /// Whether the text is cut at the width it has now.
    bool isElided() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// The shortcut text in a small rounded plate, sized by its text.
class MainSidebarShortcutHint final : public QWidget {
    Q_OBJECT

public:
    explicit MainSidebarShortcutHint(const QString& text, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

/// A row's content, 36 points high: the symbol, the title (one line, elided at the
/// end), then the count and the accessory shortcut when there are any.
class MainSidebarRowContent final : public QWidget {
    Q_OBJECT

public:
    MainSidebarRowContent(const QString& title, const QString& systemImage, std::optional<qint64> count,
                          const std::optional<QString>& accessoryText, bool isSelected, QWidget* parent = nullptr);

    ElidedTitleLabel* titleLabel() const { return m_title; }
    /// None when there is no count.
    QLabel* countLabel() const { return m_count; }
    MainSidebarShortcutHint* accessory() const { return m_accessory; }

private:
    ElidedTitleLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    MainSidebarShortcutHint* m_accessory = nullptr;
};

/// The plain button behind a filter row and a footer row: a rounded plate, filled
/// while selected or (lighter) while the pointer is over it.
class MainSidebarButtonBase : public QAbstractButton {
    Q_OBJECT

public:
    bool isHovered() const { return m_hovered; }
    MainSidebarRowContent* content() const { return m_content; }

    QSize sizeHint() const override;

protected:
    MainSidebarButtonBase(MainSidebarRowContent* content, std::function<void()> action, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void nextCheckState() override;

private:
    MainSidebarRowContent* m_content = nullptr;
    std::function<void()> m_action;
    bool m_hovered = false;
};

/// A filter of the sidebar. Its accessible name is the title, its description the
/// count ("" without one), and it reports itself checked while selected. It takes
/// drops only once given a drop action (a user category's row), and then only the
/// studio's own clip drags.
class MainSidebarFilterButton final : public MainSidebarButtonBase {
    Q_OBJECT

public:
    MainSidebarFilterButton(const QString& title, const QString& systemImage, std::optional<qint64> count,
                            bool isSelected, std::function<void()> action, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    std::optional<qint64> count() const { return m_count; }

    /// Accepts clip drags; a dropped clip's id goes to `action` on a later turn,
    /// unless `context` (the button itself when none) is gone by then.
    void setDropAction(std::function<void(const ClipID&)> action, QObject* context = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString m_title;
    std::optional<qint64> m_count;
    std::function<void(const ClipID&)> m_dropAction;
    QObject* m_dropContext = nullptr;
};

/// A row of the sidebar's footer: never selected; its tooltip names its shortcut.
class MainSidebarFooterButton final : public MainSidebarButtonBase {
    Q_OBJECT

public:
    MainSidebarFooterButton(const QString& title, const QString& systemImage,
                            const std::optional<QString>& shortcutText, std::function<void()> action,
                            QWidget* parent = nullptr);
};

} // namespace tovarine
