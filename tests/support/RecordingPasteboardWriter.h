#pragma once

#include "platform/PasteboardWriting.h"

#include <QList>

#include <chrono>
#include <exception>
#include <functional>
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

/// One wait for a receiver's read of what was written.
struct PasteboardReadWait {
    quint64 mark = 0;
    quintptr receiverWindow = 0;
    std::chrono::milliseconds timeout{0};
    std::chrono::steady_clock::time_point calledAt;
    /// What the writer answered it took.
    std::chrono::milliseconds waited{0};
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
    /// The number of writes so far: each mark names the writes made before it was taken.
    quint64 readMark() const override { return quint64(m_calls.size()); }
    /// What `readWaitLimits()` answers.
    void setReadWaitLimits(PasteReadWaitLimits limits) { m_limits = limits; }
    PasteReadWaitLimits readWaitLimits() const override { return m_limits; }
    /// Whose read ends each wait, given the wait; a wait that nobody's read ends takes
    /// its whole timeout, any other none. The receiver's at first.
    void setReads(std::function<PasteboardReader(const PasteboardReadWait&)> reads) { m_reads = std::move(reads); }
    /// Every wait answers the receiver's read, or nobody's.
    void setReceiverReads(bool reads)
    {
        setReads(
            [reads](const PasteboardReadWait&) { return reads ? PasteboardReader::Receiver : PasteboardReader::None; });
    }
    PasteReadWait waitForReadSince(quint64 mark, quintptr receiverWindow, std::chrono::milliseconds timeout) override
    {
        m_readWaits.append({mark, receiverWindow, timeout, std::chrono::steady_clock::now(), {}});
        const PasteboardReader reader = m_reads(m_readWaits.constLast());
        if (reader == PasteboardReader::None)
            m_readWaits.last().waited = timeout;
        return {reader, m_readWaits.constLast().waited};
    }
    const QList<PasteboardReadWait>& readWaits() const { return m_readWaits; }
    /// Whether, for each write but the first, the writer waited for the read of the
    /// item before it, after that item's write and before this one.
    bool waitedForEachReadBeforeTheNextWrite() const
    {
        if (m_readWaits.size() != m_calls.size() - 1)
            return false;
        for (qsizetype index = 0; index < m_readWaits.size(); ++index) {
            if (m_readWaits[index].mark != quint64(index + 1) ||
                m_readWaits[index].calledAt > m_calls[index + 1].calledAt)
                return false;
        }
        return true;
    }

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
    QList<PasteboardReadWait> m_readWaits;
    std::exception_ptr m_failure;
    bool m_confirmsOwnership = false;
    PasteReadWaitLimits m_limits{std::chrono::milliseconds(2000)};
    std::function<PasteboardReader(const PasteboardReadWait&)> m_reads = [](const PasteboardReadWait&) {
        return PasteboardReader::Receiver;
    };
};

} // namespace tovarine::test
