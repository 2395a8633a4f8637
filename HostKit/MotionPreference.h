#pragma once

#include <QString>

#include <memory>

namespace tovarine::hostkit {

/// The desktop's wish for less motion in the interface.
class MotionPreference {
public:
    virtual ~MotionPreference() = default;

    /// Whether animations should give way to plain fades. Read afresh at each call.
    /// Main thread only.
    virtual bool reduceMotion() const = 0;
};

/// Reads the boolean `key` of the GSettings schema `schemaId` ("enable-animations"
/// of "org.gnome.desktop.interface" by default): motion is reduced while it is
/// false. A schema that is not installed, or one without the key, leaves the
/// animations on.
std::unique_ptr<MotionPreference>
createMotionPreference(const QString& schemaId = QStringLiteral("org.gnome.desktop.interface"),
                       const QString& key = QStringLiteral("enable-animations"));

} // namespace tovarine::hostkit
