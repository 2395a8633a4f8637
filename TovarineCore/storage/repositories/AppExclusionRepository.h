#pragma once

#include "model/AppExclusion.h"

#include <QList>
#include <QString>

namespace tovarine {

/// Applications whose clipboard content is never captured, keyed by bundle identifier
/// (stored and compared unchanged). Every operation throws `PrivacySafeError`
/// "database-read" or "database-write" when the database fails; a failed write changes nothing.
class AppExclusionRepository {
public:
    virtual ~AppExclusionRepository() = default;

    /// Adds the exclusion, replacing the name and time of one with the same identifier.
    virtual void add(const AppExclusion& exclusion) = 0;
    /// Removes the exclusion; an identifier that is not stored is no failure.
    virtual void remove(const QString& bundleIdentifier) = 0;
    /// Every exclusion by name (unnamed first).
    virtual QList<AppExclusion> all() = 0;
    virtual bool contains(const QString& bundleIdentifier) = 0;
};

class SQLiteDatabase;

class SQLiteAppExclusionRepository final : public AppExclusionRepository {
public:
    explicit SQLiteAppExclusionRepository(SQLiteDatabase& database)
        : m_database(database)
    {
    }

    void add(const AppExclusion& exclusion) override;
    void remove(const QString& bundleIdentifier) override;
    QList<AppExclusion> all() override;
    bool contains(const QString& bundleIdentifier) override;

private:
    SQLiteDatabase& m_database;
};

} // namespace tovarine
