#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tovarine::hostkit {

/// The desktop clipboard (never the primary selection) as this process sees it.
/// Build one per process and share it; use it on the main thread only, where the
/// toolkit also serves our own content to other applications.
///
/// Only reads of another application's content talk to that application, and
/// each such request may wait for it. An owner that does not answer in time
/// makes that read and every later read of the same change give no value at
/// once, so one stuck owner costs at most one wait per change.
class Clipboard {
public:
    /// The one name under which text is listed and read, whatever text targets the owner offers.
    static constexpr QLatin1String textFormat{"text/plain;charset=utf-8"};

    virtual ~Clipboard() = default;

    /// Moves on every change of the content, this process's own replacements
    /// included. Answered from memory; never asks another application.
    virtual qint64 changeCount() const = 0;

    /// The MIME formats of the current content, asked for once per change.
    /// Empty when nobody owns the clipboard; no value when the owner did not answer.
    virtual std::optional<QStringList> formats() = 0;

    /// The bytes of one format of the current content; `textFormat` gives the
    /// text as UTF-8. Empty when the format is absent or the owner refused it;
    /// no value when the owner did not answer.
    virtual std::optional<QByteArray> data(const QString& format) = 0;

    /// Replaces the whole content with `content` in one step and tells whether
    /// this process owns the clipboard afterwards. On false another
    /// application's content stays in place; the change count moves either way.
    virtual bool replace(std::unique_ptr<QMimeData> content) = 0;
};

/// The clipboard through the toolkit's clipboard. Needs a running QGuiApplication.
std::unique_ptr<Clipboard> makeSystemClipboard();

} // namespace tovarine::hostkit
