/*
 * Switches the whole application between the platform's look and a forced light or dark one.
 * applyAppearanceMode() does the work with one process-wide record of the platform's style and
 * palette, and the controller calls it when bound and whenever its view model moves to a different
 * mode. The record is taken once, just before the first forced mode, because afterwards the
 * application no longer shows the platform's values.
 */
#include "shell/AppAppearanceController.h"

#include "presentation/PreferenceSettingsViewModels.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <optional>

namespace tovarine {

namespace {

/// What the platform gave the application, captured before the first forced mode.
struct PlatformAppearance {
    QString styleName;
    QPalette palette;
};

// Empty until a mode is first forced, which is how applyAppearanceMode() knows that there is
// nothing to put back.
std::optional<PlatformAppearance>& platformAppearance()
{
    static std::optional<PlatformAppearance> appearance;
    return appearance;
}

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor base(0x1e, 0x1e, 0x20);
    const QColor text(0xec, 0xec, 0xee);
    const QColor disabledText(0x7f, 0x7f, 0x85);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x50));
    palette.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x47));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x34));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x6c, 0xa8, 0xff));
    palette.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xff));
    // Comes after the calls above because setColor() without a group writes every group, Disabled
    // included, and would overwrite these dimmed colours.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

void applyEverywhere(const QString& styleName, const QPalette& palette)
{
    // Style names are compared without regard to case, so "fusion" and "Fusion" count as the same
    // and the style is not replaced needlessly. If the factory does not know the name, the current
    // style stays and only the palette changes.
    if (QApplication::style()->name().compare(styleName, Qt::CaseInsensitive) != 0) {
        if (QStyle* style = QStyleFactory::create(styleName))
            QApplication::setStyle(style);
    }
    QApplication::setPalette(palette);
    // A window given its own palette would otherwise keep those colours over the application's.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->setPalette(palette);
}

} // namespace

void applyAppearanceMode(AppearanceMode mode)
{
    auto& platform = platformAppearance();
    if (mode == AppearanceMode::System) {
        if (platform)
            applyEverywhere(platform->styleName, platform->palette);
        return;
    }
    // Captured only while empty. Going Dark, Light, System therefore restores the platform's look:
    // the step to Light finds the record filled and does not store the dark palette over it.
    if (!platform)
        platform = PlatformAppearance{QApplication::style()->name(), QApplication::palette()};
    const QString fusion = QStringLiteral("Fusion");
    if (mode == AppearanceMode::Dark) {
        applyEverywhere(fusion, darkPalette());
    } else {
        // Fusion's own palette is its light one.
        QStyle* style = QStyleFactory::create(fusion);
        const QPalette light = style ? style->standardPalette() : QPalette();
        // This style served only to supply the palette and was never handed to the application, so
        // it is freed here. applyEverywhere() creates its own if one is needed.
        delete style;
        applyEverywhere(fusion, light);
    }
}

AppAppearanceController::AppAppearanceController(QObject* parent)
    : QObject(parent)
{
}

void AppAppearanceController::bind(AppearanceSettingsViewModel& viewModel)
{
    // Drops the previous model's signal, so only the latest one bound can change the appearance.
    // On the first bind the connection is empty and this does nothing.
    disconnect(m_connection);
    m_viewModel = &viewModel;
    m_applied = viewModel.mode();
    applyAppearanceMode(viewModel.mode());
    m_connection =
        connect(&viewModel, &AppearanceSettingsViewModel::modeChanged, this, &AppAppearanceController::onModeChanged);
}

void AppAppearanceController::onModeChanged()
{
    // The model is held weakly, so a destroyed one is skipped.
    if (!m_viewModel || m_applied == m_viewModel->mode())
        return;
    m_applied = m_viewModel->mode();
    applyAppearanceMode(*m_applied);
}

} // namespace tovarine
