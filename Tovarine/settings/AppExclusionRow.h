#pragma once

#include "presentation/AppExclusionApplicationResolver.h"

#include <QWidget>

#include <functional>

namespace tovarine {

/// One excluded application: its icon (the question mark when it has none), its
/// name with an "Unavailable" badge when it is no longer installed, its
/// desktop-file id, and a remove button that runs `remove`.
class AppExclusionRow final : public QWidget {
    Q_OBJECT

public:
    AppExclusionRow(const AppExclusionRowViewState& row, std::function<void()> remove, QWidget* parent = nullptr);

    /// The icon a row shows for `icon` (a themed icon's name or a file's path);
    /// null when it names nothing that can be drawn.
    static QIcon iconOf(const std::optional<QString>& icon);
};

} // namespace tovarine
