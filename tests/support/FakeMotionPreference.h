#pragma once

#include "HostKit/MotionPreference.h"

namespace tovarine::test {

/// Answers the reduce-motion question with `reduce` and counts the questions.
class FakeMotionPreference final : public hostkit::MotionPreference {
public:
    bool reduceMotion() const override
    {
        ++reads;
        return reduce;
    }

    bool reduce = false;
    mutable int reads = 0;
};

} // namespace tovarine::test
