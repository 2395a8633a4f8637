#pragma once

#include "platform/OpenInApplicationResolving.h"

namespace tovarine {

/// Asks with a modal dialog titled "Choose Application" that lists the choices
/// with their icons; "Open" (or a double click) chooses the selected one.
/// Needs a QApplication. Main thread only.
class OpenInApplicationPickerDialog final : public OpenInApplicationPickerPresenting {
public:
    std::optional<OpenInApplicationViewState> chooseApplication(const QList<OpenInApplicationChoice>& choices) override;
};

} // namespace tovarine
