#pragma once

#include "platform/PasteDispatching.h"

#include <QList>

#include <chrono>
#include <exception>
#include <functional>

namespace tovarine::test {

/// One call made to a `RecordingPasteDispatcher`.
struct PasteDispatchCall {
    enum class Operation { Capture, Dispatch, DispatchImmediately, Restore };

    Operation operation;
    std::chrono::steady_clock::time_point calledAt;
};

/// A target known only by its window.
class WindowPasteTarget final : public PasteTargetApplication {
public:
    explicit WindowPasteTarget(quintptr window)
        : m_window(window)
    {
    }

    std::optional<QString> bundleIdentifier() const override { return std::nullopt; }
    bool isTerminated() const override { return false; }
    bool isActive() const override { return true; }
    void activateForPaste() override {}
    bool isSameTarget(const PasteTargetApplication& other) const override { return other.windowId() == m_window; }
    quintptr windowId() const override { return m_window; }

private:
    quintptr m_window;
};

/// Records every call and the moment it was made; its dispatches can be told to fail.
class RecordingPasteDispatcher final : public PasteDispatching {
public:
    const QList<PasteDispatchCall>& calls() const { return m_calls; }
    QList<PasteDispatchCall::Operation> operations() const
    {
        QList<PasteDispatchCall::Operation> operations;
        for (const PasteDispatchCall& call : m_calls)
            operations.append(call.operation);
        return operations;
    }
    /// Every later dispatch is recorded and then throws `error`.
    void setDispatchFailure(std::exception_ptr error) { m_failure = std::move(error); }
    /// Runs inside every dispatch after it is recorded, before any failure.
    std::function<void()> onDispatch;

    void capturePreviouslyActiveApplication() override { record(PasteDispatchCall::Operation::Capture); }
    void dispatchPasteToPreviouslyActiveApplication() override { dispatch(PasteDispatchCall::Operation::Dispatch); }
    void dispatchPasteToPreviouslyActiveApplicationImmediately() override
    {
        dispatch(PasteDispatchCall::Operation::DispatchImmediately);
    }
    void restorePreviouslyActiveApplication() override { record(PasteDispatchCall::Operation::Restore); }
    bool isPreviouslyActiveApplicationInFront() const override { return targetInFront; }

    /// What `isPreviouslyActiveApplicationInFront` answers.
    bool targetInFront = true;
    /// What `previouslyActiveApplication` answers; none at first.
    void setTarget(PasteTargetApplicationPtr target) { m_target = std::move(target); }
    PasteTargetApplicationPtr previouslyActiveApplication() const override { return m_target; }

private:
    void record(PasteDispatchCall::Operation operation)
    {
        m_calls.append({operation, std::chrono::steady_clock::now()});
    }
    void dispatch(PasteDispatchCall::Operation operation)
    {
        record(operation);
        if (onDispatch)
            onDispatch();
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

    QList<PasteDispatchCall> m_calls;
    std::exception_ptr m_failure;
    PasteTargetApplicationPtr m_target;
};

} // namespace tovarine::test
