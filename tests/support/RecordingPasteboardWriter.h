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

/// One wait for a receiver's read of what was written.
struct PasteboardReadWait {
    quint64 mark = 0;
    quintptr receiverWindow = 0;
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
    /// The number of writes so far: each mark names the writes made before it was taken.
    quint64 readMark() const override { return quint64(m_calls.size()); }
    /// Every wait answers `reads`: whether the receiver read within it; true at first.
    void setReceiverReads(bool reads) { m_receiverReads = reads; }
    bool waitForReadSince(quint64 mark, quintptr receiverWindow) override
    {
        m_readWaits.append({mark, receiverWindow, std::chrono::steady_clock::now()});
        return m_receiverReads;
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
    bool m_receiverReads = true;
};

} // namespace tovarine::test
