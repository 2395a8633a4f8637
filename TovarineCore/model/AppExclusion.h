#pragma once

#include "foundation/Date.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovarine {

/// An application whose copies are never captured, identified by its bundle identifier.
struct AppExclusion {
    QString bundleIdentifier;
    std::optional<QString> name = std::nullopt;
    Date createdAt;

    /// "name" is written only when present; decoding is strict otherwise.
    QJsonObject toJson() const;
    static AppExclusion fromJson(const QJsonValue& value, const QString& key = {});

    friend bool operator==(const AppExclusion&, const AppExclusion&) = default;
};

} // namespace tovarine
