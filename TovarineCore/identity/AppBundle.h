#pragma once

#include <QString>

#include <optional>

namespace tovarine {

/// What the program knows about its own build: the stand-in for an application
/// bundle's information entries and locations. `main()` gives the running build;
/// tests build their own values.
struct AppBundle final {
    std::optional<QString> identifier;
    /// The marketing version, e.g. "1.2".
    std::optional<QString> shortVersion;
    std::optional<QString> buildVersion;
    /// The folder that holds the executable.
    std::optional<QString> bundlePath;
    std::optional<QString> executablePath;

    /// The constants compiled into this build, with the running executable's paths
    /// (absent when they cannot be read).
    static AppBundle main();
    /// The build folder this program was compiled in.
    static QString buildTreePath();

    friend bool operator==(const AppBundle&, const AppBundle&) = default;
};

} // namespace tovarine
