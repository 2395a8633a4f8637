#pragma once

#include "platform/TypedTextDeleting.h"

#include <QList>

#include <chrono>
#include <exception>

namespace tovarine::test {

/// One call made to a `RecordingTypedTextDeleter`.
struct TextDeletionCall {
    int count = 0;
    std::chrono::steady_clock::time_point calledAt;
};

/// Records every deletion asked for and its moment; can be told to fail.
class RecordingTypedTextDeleter final : public TypedTextDeleting {
public:
    const QList<TextDeletionCall>& calls() const { return m_calls; }
    /// Every later call from the `fromCall`th (from 0, counting all calls) on is recorded
    /// and then throws `error`.
    void setFailure(std::exception_ptr error, qsizetype fromCall = 0)
    {
        m_failure = std::move(error);
        m_failFrom = fromCall;
    }

    void deleteLastCharacters(int count) override
    {
        m_calls.append({count, std::chrono::steady_clock::now()});
        if (m_failure && m_calls.size() > m_failFrom)
            std::rethrow_exception(m_failure);
    }

private:
    QList<TextDeletionCall> m_calls;
    std::exception_ptr m_failure;
    qsizetype m_failFrom = 0;
};

} // namespace tovarine::test
