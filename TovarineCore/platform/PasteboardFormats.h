#pragma once

#include "HostKit/Clipboard.h"

#include <QLatin1String>

// The clipboard formats this app reads and writes, as MIME names.
namespace tovarine::pasteboard {

inline constexpr QLatin1String text = hostkit::Clipboard::textFormat;
/// File URLs, one a line.
inline constexpr QLatin1String uriList{"text/uri-list"};
/// "copy", then one URI a line: what file managers paste from.
inline constexpr QLatin1String copiedFiles{"x-special/gnome-copied-files"};

/// The image formats taken from the clipboard, best first.
inline constexpr QLatin1String png{"image/png"};
inline constexpr QLatin1String tiff{"image/tiff"};
inline constexpr QLatin1String jpeg{"image/jpeg"};
inline constexpr QLatin1String heic{"image/heic"};
inline constexpr QLatin1String gif{"image/gif"};
inline constexpr QLatin1String imageFormats[] = {png, tiff, jpeg, heic, gif};

/// Content that must never become history: our own transient writes carry the
/// first (empty); other applications mark secrets with the second.
inline constexpr QLatin1String transientMarker{"org.nspasteboard.TransientType"};
inline constexpr QLatin1String concealedMarker{"org.nspasteboard.ConcealedType"};
/// Password managers' marker; holding "secret" it counts as concealed.
inline constexpr QLatin1String passwordManagerHint{"x-kde-passwordManagerHint"};
inline constexpr char passwordManagerSecret[] = "secret";

} // namespace tovarine::pasteboard
