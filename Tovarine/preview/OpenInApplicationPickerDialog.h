#pragma once

#include "platform/OpenInApplicationResolving.h"

#include <QString>

namespace tovarine {

/// Asks with a modal dialog titled `title` ("Choose Application" unless given)
/// that lists the choices with their icons; the confirm button (`confirmText`,
/// "Open" unless given) or a double click chooses the selected one.
/// Needs a QApplication. Main thread only.
class OpenInApplicationPickerDialog final : public OpenInApplicationPickerPresenting {
public:
    explicit OpenInApplicationPickerDialog(QString title = QStringLiteral("Choose Application"),
                                           QString confirmText = QStringLiteral("Open"))
        : m_title(std::move(title))
        , m_confirmText(std::move(confirmText))
    {
    }

    std::optional<OpenInApplicationViewState> chooseApplication(const QList<OpenInApplicationChoice>& choices) override;

private:
    QString m_title;
    QString m_confirmText;
};

} // namespace tovarine
