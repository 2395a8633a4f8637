/*
 * Logs commands as plain strings in one list, so a test can compare a whole sequence, order
 * included.
 */
#pragma once

#include "platform/AppCommandControlling.h"

#include <QStringList>

#include <functional>

namespace tovarine::test {

/// Records "show", "hide restoreFocus=<true|false>" and "present" in order; `onShow` runs at each show.
class RecordingAppCommandController final : public AppCommandControlling {
public:
    void showClipboardStudio() override
    {
        calls.append(QStringLiteral("show"));
        // The entry is already in `calls` when the hook runs. An unset hook is skipped, since
        // calling an empty `std::function` throws.
        if (onShow)
            onShow();
    }
    void hideClipboardStudio(bool restoreFocus) override
    {
        calls.append(QStringLiteral("hide restoreFocus=") +
                     (restoreFocus ? QStringLiteral("true") : QStringLiteral("false")));
    }
    void presentClipboardStudio() override { calls.append(QStringLiteral("present")); }

    QStringList calls;
    std::function<void()> onShow;
};

} // namespace tovarine::test
