#pragma once

#include "foundation/PrivacySafeError.h"
#include "presentation/AppExclusionApplicationResolver.h"
#include "services/ExclusionService.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <utility>

namespace tovarine::test {

/// Exclusions in memory, listed by name with unnamed ones first as the store
/// lists them. Records "add <id>", "remove <id>" and "list"; `failing` names the
/// operations ("add", "remove", "list") that throw, and "list" also throws once
/// `listingsLeft` successful listings are used up.
class FakeExclusionService final : public ExclusionServicing {
public:
    QList<AppExclusion> stored;
    QStringList failing;
    int listingsLeft = INT_MAX;
    QStringList calls;

    void addExclusion(const AppExclusion& exclusion) override
    {
        calls.append(QStringLiteral("add ") + exclusion.bundleIdentifier);
        fail(QStringLiteral("add"));
        removeStored(exclusion.bundleIdentifier);
        stored.append(exclusion);
    }
    void removeExclusion(const QString& bundleIdentifier) override
    {
        calls.append(QStringLiteral("remove ") + bundleIdentifier);
        fail(QStringLiteral("remove"));
        removeStored(bundleIdentifier);
    }
    QList<AppExclusion> allExclusions() override
    {
        calls.append(QStringLiteral("list"));
        if (listingsLeft-- <= 0)
            throw PrivacySafeError::persistenceFailed(QStringLiteral("list"));
        fail(QStringLiteral("list"));
        QList<AppExclusion> sorted = stored;
        std::stable_sort(sorted.begin(), sorted.end(), [](const AppExclusion& a, const AppExclusion& b) {
            return std::pair(a.name.has_value(), a.name.value_or(QString())) <
                   std::pair(b.name.has_value(), b.name.value_or(QString()));
        });
        return sorted;
    }
    bool isExcluded(const std::optional<SourceApplication>&) override { return false; }

private:
    void fail(const QString& operation) const
    {
        if (failing.contains(operation))
            throw PrivacySafeError::persistenceFailed(operation);
    }
    void removeStored(const QString& id)
    {
        stored.removeIf([&id](const AppExclusion& exclusion) { return exclusion.bundleIdentifier == id; });
    }
};

/// Resolves the paths it was given, refuses the rest with the resolver's error,
/// and throws a store failure for `brokenPath`. Rows: installed ids show their
/// name, others are unresolved with the stored name, else the id.
class FakeAppExclusionResolver final : public AppExclusionApplicationResolving {
public:
    QHash<QString, ResolvedExclusionApplication> applications;
    QString brokenPath;
    QHash<QString, QString> installedNames;

    ResolvedExclusionApplication resolveApplication(const QString& path) override
    {
        if (path == brokenPath)
            throw PrivacySafeError::platformFailed(QStringLiteral("read-application"));
        if (const auto found = applications.constFind(path); found != applications.cend())
            return *found;
        throw AppExclusionApplicationResolverError::invalidApplication();
    }
    AppExclusionRowViewState rowState(const AppExclusion& exclusion) override
    {
        const QString& id = exclusion.bundleIdentifier;
        if (const auto name = installedNames.constFind(id); name != installedNames.cend())
            return {id, id, *name, QStringLiteral("icon-") + id, true};
        return {id, id, exclusion.name && !exclusion.name->isEmpty() ? *exclusion.name : id, std::nullopt, false};
    }
};

} // namespace tovarine::test
