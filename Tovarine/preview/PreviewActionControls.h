#pragma once

#include "model/ClipActionOptions.h"
#include "preview/PreviewActionChrome.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QMenu;

// The two compound controls of the preview's action bar.
namespace tovarine {

/// A small action-bar button showing one symbol on the standard chrome, never drawn
/// pressed; the whole rounded shape takes clicks.
class PreviewSymbolButton final : public QAbstractButton {
public:
    PreviewSymbolButton(QString symbol, int symbolSide, QSize size, QWidget* parent = nullptr);

    PreviewActionChrome chrome() const { return {PreviewActionEmphasis::Standard, isEnabled(), false}; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& position) const override;

private:
    QString m_symbol;
    int m_symbolSide;
};

/// "Share", anchored to the control itself: the share picker opens under it.
class ShareControl final : public QWidget {
    Q_OBJECT

public:
    ShareControl(const ClipShareOptionsViewState& options, std::function<void(QWidget* anchor)> action,
                 QWidget* parent = nullptr);

    PreviewActionButton* button() const { return m_button; }
    void setOptions(const ClipShareOptionsViewState& options);

private:
    PreviewActionButton* m_button = nullptr;
};

/// "Open" with the default application, and a menu of the others.
class OpenInControl final : public QWidget {
    Q_OBJECT

public:
    OpenInControl(const OpenInOptionsViewState& options, std::function<void()> defaultAction,
                  std::function<void(const OpenInApplicationViewState&)> applicationAction,
                  std::function<void()> otherApplicationAction, QWidget* parent = nullptr);

    PreviewActionButton* openButton() const { return m_open; }
    QAbstractButton* menuButton() const { return m_menuButton; }
    /// The application menu, as it opens from the chevron.
    QMenu* menu() const { return m_menu; }
    /// Follows new options in place; the same options change nothing, so an open
    /// menu stays as it is.
    void setOptions(const OpenInOptionsViewState& options);

private:
    void fillMenu();

    OpenInOptionsViewState m_options;
    std::function<void(const OpenInApplicationViewState&)> m_applicationAction;
    std::function<void()> m_otherApplicationAction;
    PreviewActionButton* m_open = nullptr;
    QAbstractButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace tovarine
