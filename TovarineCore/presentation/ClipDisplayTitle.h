#pragma once

#include "model/ClipMetadata.h"

#include <QString>

namespace tovarine {

/// Byte counts as the list and the previews show them.
namespace FileSizeDisplayFormatter {

/// "0 B" up to "1023 B" (negative counts as 0), then KB, then MB (no larger unit):
/// a whole value without decimals ("2 KB"), else one decimal with a full stop in any
/// locale ("1.5 KB").
QString string(qint64 byteCount);

} // namespace FileSizeDisplayFormatter

/// The one title a clip shows in rows, previews and sheets: the friendly title when
/// it is more than white space, else for an image a description from its facts
/// ("Image: 1200x800 (1.5 MB)"), else the stored title.
QString displayTitle(const ClipMetadata& clip);

} // namespace tovarine
