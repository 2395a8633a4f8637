#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tovarine {

/// What the settings view models share: one line for the user, set when a change
/// fails and cleared by the next one that succeeds. Main thread only.
class PreferenceSettingsViewModelBase : public QObject {
    Q_OBJECT

public:
    const std::optional<QString>& message() const { return m_message; }

Q_SIGNALS:
    void messageChanged();

protected:
    explicit PreferenceSettingsViewModelBase(QObject* parent)
        : QObject(parent)
    {
    }

    void setMessage(const std::optional<QString>& message);

    /// Every change goes this way: `save` writes the whole changed value; when it
    /// returns, `show` publishes the value and the message is cleared; when it
    /// throws, the shown value stays and the message is the redacted error.
    /// Nothing is logged. True when saved.
    bool saveThenPublish(const std::function<void()>& save, const std::function<void()>& show);

private:
    std::optional<QString> m_message;
};

} // namespace tovarine
