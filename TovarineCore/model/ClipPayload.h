#pragma once

#include "model/ClipKind.h"
#include "model/Identifiers.h"
#include "model/TextRules.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tovarine {

/// The content of a clip. Stored encrypted and never logged; it has no JSON form.
struct ClipPayload {
    ClipID clipID;
    ClipKind kind;
    /// Text, link, code: the UTF-8 text. Image: the captured bytes. File: the
    /// file-list payload bytes. Group: the UTF-8 group summary.
    QByteArray data;
    /// The text of text, link and code clips, the file-list or group summary; absent for images.
    std::optional<QString> plainText = std::nullopt;
    /// Preview image bytes of an image clip; absent otherwise.
    std::optional<QByteArray> previewData = std::nullopt;

    /// The plain text, else the data read as UTF-8; no value when neither gives a text.
    std::optional<QString> textContent() const { return plainText ? plainText : text::utf8Text(data); }

    friend bool operator==(const ClipPayload&, const ClipPayload&) = default;
};

} // namespace tovarine
