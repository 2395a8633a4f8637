#pragma once

#include <QtGlobal>

namespace tovarine {

/// How much of a clip's text its title and summary hold: a count of user-perceived
/// characters and, since one character may carry any number of combining marks, of
/// UTF-16 code units too.
struct ClipTextLimits {
    static constexpr qsizetype titleCharacters = 80;
    static constexpr qsizetype titleCodeUnits = 4 * titleCharacters;
    static constexpr qsizetype summaryCharacters = 160;
    static constexpr qsizetype summaryCodeUnits = 4 * summaryCharacters;
    /// An application's name is kept as long as a window's own name is read: 4 KiB
    /// of UTF-8, which is at most as many UTF-16 code units.
    static constexpr qsizetype sourceNameCodeUnits = 4096;
};

} // namespace tovarine
