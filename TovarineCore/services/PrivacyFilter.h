#pragma once

#include "model/ClipboardCandidate.h"

namespace tovarine {

class ExclusionServicing;

class PrivacyFiltering {
public:
    virtual ~PrivacyFiltering() = default;

    /// Whether the candidate may be stored. Throws what its lookups throw.
    virtual bool isAllowed(const ClipboardCandidate& candidate) = 0;
};

/// Refuses copies made in an excluded application; a candidate without a source
/// identifier is always allowed.
class DefaultPrivacyFilter final : public PrivacyFiltering {
public:
    explicit DefaultPrivacyFilter(ExclusionServicing& exclusionService)
        : m_exclusionService(exclusionService)
    {
    }

    /// Throws the exclusion service's error unchanged.
    bool isAllowed(const ClipboardCandidate& candidate) override;

private:
    ExclusionServicing& m_exclusionService;
};

} // namespace tovarine
