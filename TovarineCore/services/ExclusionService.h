#pragma once

#include "model/AppExclusion.h"
#include "model/ClipMetadata.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovarine {

class AppExclusionRepository;

/// The applications whose copies are never captured. Every operation throws what
/// the repository throws (`PrivacySafeError`), unchanged.
class ExclusionServicing {
public:
    virtual ~ExclusionServicing() = default;

    virtual void addExclusion(const AppExclusion& exclusion) = 0;
    virtual void removeExclusion(const QString& bundleIdentifier) = 0;
    /// Every exclusion by name.
    virtual QList<AppExclusion> allExclusions() = 0;
    /// Whether the application's bundle identifier is excluded, compared exactly; an
    /// absent application or one without an identifier is not, and reads nothing.
    virtual bool isExcluded(const std::optional<SourceApplication>& application) = 0;
};

class LocalExclusionService final : public ExclusionServicing {
public:
    explicit LocalExclusionService(AppExclusionRepository& repository)
        : m_repository(repository)
    {
    }

    void addExclusion(const AppExclusion& exclusion) override;
    void removeExclusion(const QString& bundleIdentifier) override;
    QList<AppExclusion> allExclusions() override;
    bool isExcluded(const std::optional<SourceApplication>& application) override;

private:
    AppExclusionRepository& m_repository;
};

} // namespace tovarine
