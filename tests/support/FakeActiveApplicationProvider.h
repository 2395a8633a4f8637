#pragma once

#include "platform/ActiveApplicationProviding.h"

namespace tovarine::test {

/// Names whatever application the test sets, and counts the questions.
class FakeActiveApplicationProvider final : public ActiveApplicationProviding {
public:
    std::optional<SourceApplication> application;
    int calls = 0;

    std::optional<SourceApplication> currentApplication() override
    {
        ++calls;
        return application;
    }
};

} // namespace tovarine::test
