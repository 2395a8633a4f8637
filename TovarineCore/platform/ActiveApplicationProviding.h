#pragma once

#include "model/ClipMetadata.h"

#include <optional>

namespace tovarine {

/// Names the application that made a copy, and the one the user is working in.
class ActiveApplicationProviding {
public:
    virtual ~ActiveApplicationProviding() = default;

    /// The frontmost application, each of its names possibly absent; no value
    /// when there is none or it cannot be told. Never throws. Main thread.
    virtual std::optional<SourceApplication> currentApplication() = 0;
    /// The application whose copy the clipboard holds now (its owner); the
    /// frontmost application when the owner cannot be told. Never throws. Main thread.
    virtual std::optional<SourceApplication> copyingApplication() = 0;
};

} // namespace tovarine
