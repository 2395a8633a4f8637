#pragma once

#include "services/LocalTextExpansionDispatchService.h"

#include <QStringList>

#include <exception>

namespace tovarine::test {

/// Records the code of each match it is handed; can be told to fail.
class RecordingExpansionDispatcher final : public TextExpansionDispatching {
public:
    QStringList expanded;
    /// Each match handed over, in order.
    QList<TextExpansionMatch> matches;
    /// Every later expansion is recorded and then throws this.
    std::exception_ptr failure;

    void expand(const TextExpansionMatch& match) override
    {
        expanded.append(match.assignment.shortcut);
        matches.append(match);
        if (failure)
            std::rethrow_exception(failure);
    }
};

} // namespace tovarine::test
