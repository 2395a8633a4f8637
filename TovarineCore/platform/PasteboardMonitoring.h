#pragma once

#include "model/ClipboardCandidate.h"

#include <functional>

namespace tovarine {

/// Watches the clipboard and hands every copy worth keeping to one callback.
/// Never throws; a change that gives nothing is not looked at again.
class PasteboardMonitoring {
public:
    /// May be called on any thread by contract; the monitor calls it on the main thread.
    using CandidateHandler = std::function<void(const ClipboardCandidate&)>;

    virtual ~PasteboardMonitoring() = default;

    /// Empty until set; set once, before `start()`.
    virtual const CandidateHandler& onCandidate() const = 0;
    virtual void setOnCandidate(CandidateHandler handler) = 0;
    /// Starts polling, replacing any running poll. Changes made while stopped
    /// are seen at the first poll as one change.
    virtual void start() = 0;
    /// Stops polling; harmless when not polling.
    virtual void stop() = 0;
};

} // namespace tovarine
