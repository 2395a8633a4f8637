#pragma once

#include "platform/ActiveApplicationProviding.h"

namespace tovarine::test {

/// Names whatever application the test sets, and counts the questions.
class FakeActiveApplicationProvider final : public ActiveApplicationProviding {
public:
    /// The frontmost application.
    std::optional<SourceApplication> application;
    /// The clipboard owner's; without one a copy is the frontmost application's.
    std::optional<SourceApplication> copier;
    int calls = 0;

    std::optional<SourceApplication> currentApplication() override
    {
        ++calls;
        return application;
    }

    std::optional<SourceApplication> copyingApplication() override
    {
        ++calls;
        return copier ? copier : application;
    }
};

} // namespace tovarine::test
