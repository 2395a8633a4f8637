#pragma once

#include "presentation/FeedbackEmailOpener.h"

namespace tovarine::test {

/// Counts the requests and answers `opens`.
class RecordingFeedbackEmailOpener final : public FeedbackEmailOpening {
public:
    bool opens = true;
    int requests = 0;

    bool openFeedback() override
    {
        ++requests;
        return opens;
    }
};

} // namespace tovarine::test
