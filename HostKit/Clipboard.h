#pragma once

#include "HostKit/ObserverList.h"

#include <QByteArray>
#include <QLatin1String>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tovarine::hostkit {

/// The desktop clipboard (never the primary selection) as this process sees it.
/// Build one per process and share it; use it on the main thread only, where the
/// toolkit also serves our own content to other applications.
///
/// Only reads of another application's content talk to that application, and
/// each such request may wait for it. An owner that does not answer in time
/// makes that read and every later read of the same change give no value at
/// once, so one stuck owner costs at most one wait per change.
///
/// Not a QObject: HostKit is linked into the framework and into tests alike, and
/// a meta-object would then exist twice in one process.
class Clipboard {
public:
    /// The one name under which text is listed and read, whatever text targets the owner offers.
    static constexpr QLatin1String textFormat{"text/plain;charset=utf-8"};

    using ChangeObserver = std::function<void()>;

    virtual ~Clipboard() = default;

    /// Calls `observer` on the main thread after each move of the change count, as
    /// the display announces a new owner (our own replacements included, from
    /// within `replace`), until the returned token is removed.
    quint64 addChangeObserver(ChangeObserver observer) { return m_observers.add(std::move(observer)); }
    /// Unknown tokens (and 0) are ignored.
    void removeChangeObserver(quint64 token) { m_observers.remove(token); }

    /// Whether the change observers hear of other applications' copies too. Where they
    /// do not, only a look at `changeCount` finds those.
    virtual bool announcesForeignChanges() const { return false; }

    /// Moves on every change of the content, this process's own replacements
    /// included. Answered from memory; never asks another application.
    virtual qint64 changeCount() const = 0;

    /// The MIME formats of the current content, asked for once per change.
    /// Empty when nobody owns the clipboard; no value when the owner did not answer.
    virtual std::optional<QStringList> formats() = 0;

    /// The bytes of one format of the current content; `textFormat` gives the
    /// text as UTF-8 from whichever text target the owner offers, bytes that are
    /// not UTF-8 each read as U+FFFD. Empty when the format is absent, the owner
    /// refused it or offered more than 256 MiB; no value when the owner did not answer.
    virtual std::optional<QByteArray> data(const QString& format) = 0;

    /// Replaces the whole content with `content` in one step and tells whether
    /// this process owns the clipboard afterwards. On false another
    /// application's content stays in place; the change count moves either way.
    ///
    /// Image bytes under their own type ("image/png", "image/jpeg", "image/gif",
    /// "image/tiff") are offered to other applications under that type as they
    /// are, and under the other image types the toolkit writes, converted only
    /// when an application asks for one. Our own reads list only what `content`
    /// holds.
    virtual bool replace(std::unique_ptr<QMimeData> content) = 0;

protected:
    void notifyChange() { m_observers.notify(); }

private:
    ObserverList<> m_observers;
};

/// The clipboard through the toolkit's clipboard. Needs a running QGuiApplication.
std::unique_ptr<Clipboard> makeSystemClipboard();

} // namespace tovarine::hostkit
