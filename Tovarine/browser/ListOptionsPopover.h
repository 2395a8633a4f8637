#pragma once

#include "model/ClipListPresentationPreferences.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovarine {

class ClipListPresentationViewModel;

namespace ListOptionsPopoverPresentation {

/// One choice of list density; its density is its identity.
struct DensityOption {
    ClipListDensity density;
    QString title;
    /// A symbol of the style tables.
    QString systemImage;

    friend bool operator==(const DensityOption&, const DensityOption&) = default;
};

/// Comfortable, compact, condensed, in display order.
const QList<DensityOption>& densityOptions();

} // namespace ListOptionsPopoverPresentation

/// One density choice of the popover: symbol, title and a checkmark, white on the
/// accent colour while selected, with a divider under it (none under the last).
class DensityOptionButton final : public QAbstractButton {
    Q_OBJECT

public:
    DensityOptionButton(ListOptionsPopoverPresentation::DensityOption option, bool isFirst, bool isLast,
                        QWidget* parent = nullptr);

    const ListOptionsPopoverPresentation::DensityOption& option() const { return m_option; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    /// The opacity of the divider under the option; none where it has none.
    std::optional<qreal> dividerOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ListOptionsPopoverPresentation::DensityOption m_option;
    bool m_isFirst = false;
    bool m_isLast = false;
    bool m_selected = false;
};

/// A switch without a visible label: on shows the accent colour and the knob at the
/// trailing end.
class SwitchToggle final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchToggle(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// "List Options": the list's density and its four row details. Every change goes
/// straight to the presentation view model, and the popover always shows the model's
/// preferences, so a change the model could not save shows the stored state again.
/// Shown as a popup under the button that opens it (`showBelow`).
class ListOptionsPopover final : public QWidget {
    Q_OBJECT

public:
    explicit ListOptionsPopover(ClipListPresentationViewModel& viewModel, QWidget* parent = nullptr);

    /// Opens as a popup whose top left corner is under `anchor`'s bottom left one;
    /// closes like any popup (a press outside, Escape).
    void showBelow(const QWidget& anchor);

    /// In display order.
    QList<DensityOptionButton*> densityButtons() const { return m_densityButtons; }
    /// "Source app", "Content type", "Preview line", "Time", in that order.
    QList<SwitchToggle*> detailToggles() const { return m_detailToggles; }

private:
    void addDetailRow(QLayout* layout, const QString& title, std::function<void(bool)> write);
    void showPreferences();

    ClipListPresentationViewModel& m_viewModel;
    QList<DensityOptionButton*> m_densityButtons;
    QList<SwitchToggle*> m_detailToggles;
};

} // namespace tovarine
