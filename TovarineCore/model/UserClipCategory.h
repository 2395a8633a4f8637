#pragma once

#include "foundation/Date.h"
#include "model/Identifiers.h"

#include <QJsonObject>
#include <QString>

namespace tovarine {

/// A category the user created. `name` is always a display name and
/// `normalizedName` its comparison key, which no two categories share.
struct UserClipCategory {
    static constexpr qsizetype maximumNameLength = 48;

    UserClipCategoryID id;
    QString name;
    QString normalizedName;
    double sortOrder = 0;
    Date createdAt;
    Date updatedAt;

    /// A category named from user input: `name` and `normalizedName` come from
    /// `rawName`. Throws PrivacySafeError invalidState "category-name-empty" or
    /// "category-name-too-long"; nothing is built on failure.
    static UserClipCategory validated(UserClipCategoryID id, const QString& rawName, double sortOrder, Date createdAt,
                                      Date updatedAt);

    /// White-space runs collapsed to one space and trimmed; at most 48
    /// characters. A name made only of marks that folding drops counts as
    /// empty. A returned name validates to itself. Throws as validated().
    static QString displayNameFrom(const QString& rawName);
    /// The folded, lower-cased display name. Throws as validated().
    static QString normalizedNameFrom(const QString& rawName);

    /// Decoding does not validate the name.
    QJsonObject toJson() const;
    static UserClipCategory fromJson(const QJsonValue& value, const QString& key = {});

    friend bool operator==(const UserClipCategory&, const UserClipCategory&) = default;
};

} // namespace tovarine
