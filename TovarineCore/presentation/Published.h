#pragma once

#include <utility>

namespace tovarine {

/// How a view model publishes a value: stores `value` in `field` and emits
/// `changed`, only when they differ, so observers hear of real changes alone.
/// Says whether it changed.
template <class Value, class Model> bool publish(Model* model, Value& field, Value value, void (Model::*changed)())
{
    if (field == value)
        return false;
    field = std::move(value);
    Q_EMIT(model->*changed)();
    return true;
}

} // namespace tovarine
