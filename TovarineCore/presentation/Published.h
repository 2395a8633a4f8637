#pragma once

namespace tovarine {

/// How a view model publishes a value: stores `value` in `field` and emits
/// `changed`, only when they differ, so observers hear of real changes alone.
template <class Value, class Model>
void publish(Model* model, Value& field, const Value& value, void (Model::*changed)())
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(model->*changed)();
}

} // namespace tovarine
