#pragma once

#include "identity/AppBrand.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovarine {

/// The tray menu's fixed entries: open the studio, settings, feedback, quit, with
/// separators between the groups.
class StatusMenuModel final {
public:
    enum class Action { OpenTovarine, Settings, Feedback, Quit };

    struct Item {
        /// None for a separator.
        std::optional<Action> action;
        friend bool operator==(const Item&, const Item&) = default;
    };

    static QList<Action> allActions()
    {
        return {Action::OpenTovarine, Action::Settings, Action::Feedback, Action::Quit};
    }

    const QList<Item>& items() const { return m_items; }

    /// The menu's text. Three full stops, not an ellipsis character.
    static QString title(Action action)
    {
        switch (action) {
        case Action::OpenTovarine:
            return QStringLiteral("Open ") + AppBrand::name();
        case Action::Settings:
            return QStringLiteral("Settings...");
        case Action::Feedback:
            return QStringLiteral("Feedback...");
        case Action::Quit:
            return QStringLiteral("Quit ") + AppBrand::name();
        }
        return {};
    }

    /// The "action" a routed choice is logged with.
    static QString diagnosticName(Action action)
    {
        switch (action) {
        case Action::OpenTovarine:
            return QStringLiteral("open-tovarine");
        case Action::Settings:
            return QStringLiteral("settings");
        case Action::Feedback:
            return QStringLiteral("feedback");
        case Action::Quit:
            return QStringLiteral("quit");
        }
        return {};
    }

private:
    QList<Item> m_items{{Action::OpenTovarine}, {std::nullopt}, {Action::Settings},
                        {Action::Feedback},     {std::nullopt}, {Action::Quit}};
};

} // namespace tovarine
