#pragma once

#include "diagnostics/PrivacyLogger.h"

#include <QList>

#include <memory>
#include <mutex>

namespace tovarine::test {

/// A logger whose events are recorded for assertions.
class RecordingLog final {
public:
    RecordingLog();

    PrivacyLogger logger() const;
    QList<AppLogEvent> events() const;
    /// The recorded events whose operation equals `operation`.
    QList<AppLogEvent> events(const QString& operation) const;
    void clear();

private:
    struct State {
        mutable std::mutex mutex;
        QList<AppLogEvent> events;
    };
    std::shared_ptr<State> m_state;
};

} // namespace tovarine::test
