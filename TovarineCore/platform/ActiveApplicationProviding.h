#pragma once

#include "model/ClipMetadata.h"

#include <optional>

namespace tovarine {

/// Names the application the user is working in, as the source of a copy.
class ActiveApplicationProviding {
public:
    virtual ~ActiveApplicationProviding() = default;

    /// The frontmost application, each of its names possibly absent; no value
    /// when there is none or it cannot be told. Never throws. Main thread.
    virtual std::optional<SourceApplication> currentApplication() = 0;
};

} // namespace tovarine
