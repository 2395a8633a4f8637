#pragma once

#include "model/AppearanceMode.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <optional>

namespace tovarine {

class AppearanceSettingsViewModel;

/// Light and dark are Fusion with a light or dark palette, set on the application and
/// on every top-level window; `system` puts back the style and palette the platform
/// gave the application before the first forced mode. Main thread.
void applyAppearanceMode(AppearanceMode mode);

/// Keeps the application in the appearance the settings select.
class AppAppearanceController final : public QObject {
    Q_OBJECT

public:
    explicit AppAppearanceController(QObject* parent = nullptr);

    /// Applies the model's mode now and each different mode it selects later; a
    /// repeated mode is not applied again. A later bind replaces this one.
    void bind(AppearanceSettingsViewModel& viewModel);

private:
    void onModeChanged();

    QPointer<AppearanceSettingsViewModel> m_viewModel;
    QMetaObject::Connection m_connection;
    std::optional<AppearanceMode> m_applied;
};

} // namespace tovarine
