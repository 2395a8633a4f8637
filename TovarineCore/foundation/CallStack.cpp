/*
 * Captures up to 48 stack frames as text, returning an empty list if they cannot be named.
 */
#include "foundation/CallStack.h"

#include <cstdlib>
#include <execinfo.h>

namespace tovarine {

QStringList callStackSymbols()
{
    void* frames[48];
    const int count = ::backtrace(frames, 48);
    QStringList symbols;
    if (char** names = ::backtrace_symbols(frames, count)) {
        for (int i = 1; i < count; ++i)
            symbols.append(QString::fromLocal8Bit(names[i]));
        // One allocation holds the array and its strings.
        std::free(names);
    }
    return symbols;
}

} // namespace tovarine
