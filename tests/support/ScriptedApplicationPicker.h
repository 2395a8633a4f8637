#pragma once

#include "platform/OpenInApplicationResolving.h"

#include <QThread>

#include <functional>

namespace tovarine::test {

/// A picker that answers with `choose` (none when unset) and remembers what it
/// was offered and on which thread it was asked.
class ScriptedApplicationPicker final : public OpenInApplicationPickerPresenting {
public:
    std::optional<OpenInApplicationViewState> chooseApplication(const QList<OpenInApplicationChoice>& choices) override
    {
        offered = choices;
        askedOn = QThread::currentThread();
        ++questions;
        return choose ? choose(choices) : std::nullopt;
    }

    std::function<std::optional<OpenInApplicationViewState>(const QList<OpenInApplicationChoice>&)> choose;
    QList<OpenInApplicationChoice> offered;
    QThread* askedOn = nullptr;
    int questions = 0;
};

} // namespace tovarine::test
