#pragma once

#include <QStringList>

namespace tovarine {

/// The caller's stack as the C library names it, innermost first, this function's
/// own frame left out; for fault reports.
QStringList callStackSymbols();

} // namespace tovarine
