#pragma once

#include "platform/PasteboardWriting.h"

#include <QList>

#include <chrono>
#include <exception>
#include <optional>

namespace tovarine::test {

/// One call made to a `RecordingPasteboardWriter`.
struct PasteboardWriteCall {
    enum class Operation { Write, WriteTransient, WriteTransientText };

    Operation operation;
    /// The payload of `write` and `writeTransient`.
    std::optional<ClipPayload> payload;
    /// The text of `writeTransientText`.
    QString text;
    bool asPlainText = false;
    std::chrono::steady_clock::time_point calledAt;
};

/// Records every write and the moment it was made; can be told to fail.
class RecordingPasteboardWriter final : public PasteboardWriting {
public:
    const QList<PasteboardWriteCall>& calls() const { return m_calls; }
    /// Every later call is recorded and then throws `error`; none restores success.
    void setFailure(std::exception_ptr error) { m_failure = std::move(error); }
    /// What `confirmsOwnership()` answers; false at first.
    void setConfirmsOwnership(bool confirms) { m_confirmsOwnership = confirms; }
    bool confirmsOwnership() const override { return m_confirmsOwnership; }

    void write(const ClipPayload& payload, bool asPlainText) override
    {
        record({PasteboardWriteCall::Operation::Write, payload, {}, asPlainText, {}});
    }
    void writeTransient(const ClipPayload& payload) override
    {
        record({PasteboardWriteCall::Operation::WriteTransient, payload, {}, false, {}});
    }
    void writeTransientText(const QString& text) override
    {
        record({PasteboardWriteCall::Operation::WriteTransientText, std::nullopt, text, false, {}});
    }

private:
    void record(PasteboardWriteCall call)
    {
        call.calledAt = std::chrono::steady_clock::now();
        m_calls.append(std::move(call));
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

    QList<PasteboardWriteCall> m_calls;
    std::exception_ptr m_failure;
    bool m_confirmsOwnership = false;
};

} // namespace tovarine::test
