#pragma once

#include <QString>

#include <array>

// Free-text redaction: what every value that may show or log user text passes
// through, beneath the logger so plain values can use it too.
namespace tovarine {

/// Names whose "name=value" pairs are removed from free text, in the order they are applied.
inline constexpr std::array<const char*, 27> kSensitiveKeyNames{
    "clipboard",    "payload",        "decrypted",   "raw",          "text",        "image",
    "url",          "file",           "filename",    "path",         "query",       "searchQuery",
    "sqlArguments", "arguments",      "token",       "secret",       "password",    "plainText",
    "rawKey",       "rawKeyValue",    "focusedText", "documentName", "windowTitle", "thirdPartyWindowTitle",
    "copiedURL",    "copiedFilename", "copiedFile"};

/// `text` with sensitive "name=value" pairs, web addresses, token shapes and home-folder
/// paths replaced by "<redacted>" markers; the rest untouched.
QString redactSensitiveText(const QString& text);

} // namespace tovarine
