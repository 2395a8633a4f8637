#pragma once

// Reading the update feed and naming saved archives; Qt Core only.

#include "HostKit/SoftwareUpdate.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tovarine::hostkit::appcast {

inline constexpr qint64 kMaxFeedBytes = 1 << 20;
inline constexpr qint64 kMaxSignatureFileBytes = 4096;
inline constexpr qsizetype kMaxItems = 100;
inline constexpr qint64 kMaxArchiveBytes = qint64(256) << 20;

/// An absolute https address with a host.
bool isHttps(const QUrl& url);

/// Standard Base64 whose decoding encodes back to the same text (surrounding
/// white space aside); anything else gives no value.
std::optional<QByteArray> decodeCanonicalBase64(const QByteArray& text);

/// The items of a format-1 feed. Unknown keys are ignored; an item without a
/// decimal version, a display version, or an https archive with a length up to
/// 256 MiB and a 64-byte signature is skipped. Not JSON, another format or more
/// than 100 items: no value, and `error` (when given) says so.
std::optional<QList<UpdateItem>> readFeed(const QByteArray& bytes, UpdaterError* error);

/// The item with the highest version above `buildNumber`; none when there is none.
std::optional<UpdateItem> newestAbove(const QList<UpdateItem>& items, qint64 buildNumber);

/// "Tovarine-" + the display version + the archive's extension, as one file name
/// (no separator, never hidden); `number` above 1 adds "-<number>" before the extension.
QString archiveFileName(const UpdateItem& item, int number);

} // namespace tovarine::hostkit::appcast
