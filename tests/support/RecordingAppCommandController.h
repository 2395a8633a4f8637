#pragma once

#include "platform/AppCommandControlling.h"

#include <QStringList>

#include <functional>

namespace tovarine::test {

/// Records "show" and "hide restoreFocus=<true|false>" in order; `onShow` runs at each show.
class RecordingAppCommandController final : public AppCommandControlling {
public:
    void showClipboardStudio() override
    {
        calls.append(QStringLiteral("show"));
        if (onShow)
            onShow();
    }
    void hideClipboardStudio(bool restoreFocus) override
    {
        calls.append(QStringLiteral("hide restoreFocus=") +
                     (restoreFocus ? QStringLiteral("true") : QStringLiteral("false")));
    }

    QStringList calls;
    std::function<void()> onShow;
};

} // namespace tovarine::test
