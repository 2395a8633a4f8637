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

/// Why a read of the clipboard gave nothing.
enum class ClipboardReadFailure {
    /// The owner did not answer.
    Unanswered,
    /// The owner began to send but did not finish within the transfer's deadline.
    TooSlow,
    /// The owner announced or sent more than the read takes.
    TooLarge,
};

/// What tells one copy from another where the display says it: which of its
/// announcements of an owner taking the clipboard made the copy. Each taking is a copy
/// of its own, even by the same owner at the same time; two notices with equal marks
/// are one copy.
struct ClipboardCopyMark {
    quint64 announcement = 0;
    friend bool operator==(const ClipboardCopyMark&, const ClipboardCopyMark&) = default;
};

/// The reads of one change, each bounded in size. The first read that fails ends
/// them all: every later one gives no value at once.
class ClipboardChangeReads {
public:
    virtual ~ClipboardChangeReads() = default;

    /// As `Clipboard::formats`, asked once; no value after a failure.
    std::optional<QStringList> formats();
    /// As `Clipboard::data`; more than `maximumBytes` fails as too large.
    std::optional<QByteArray> data(const QString& format, qint64 maximumBytes);
    std::optional<ClipboardReadFailure> failure() const { return m_failure; }
    /// Whether the content read is this process's own, answered from memory on the main thread.
    virtual bool areOwnContent() const { return false; }
    /// The mark of the copy these reads see, taken before any of them; none when it is not
    /// known. Asks the display, never the owner.
    virtual std::optional<ClipboardCopyMark> copyMark() { return std::nullopt; }

protected:
    /// A read's answer or why there is none.
    template <class T> struct Read {
        std::optional<T> value;
        ClipboardReadFailure failure = ClipboardReadFailure::Unanswered;
    };
    virtual Read<QStringList> readFormats() = 0;
    virtual Read<QByteArray> readData(const QString& format, qint64 maximumBytes) = 0;

private:
    std::optional<QStringList> m_formats;
    std::optional<ClipboardReadFailure> m_failure;
};

/// The desktop clipboard (the primary selection only where offered) as this process sees it.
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
    /// refused it or offered more than 256 MiB (later reads of that change then give
    /// no value); no value when the owner did not answer.
    virtual std::optional<QByteArray> data(const QString& format) = 0;

    using ChangeReading = std::function<void(ClipboardChangeReads&)>;

    /// Reads the current change. Another application's content is read on the
    /// clipboard's own thread: `read` runs there with the change's reads and this
    /// call returns at once. Content answered from memory is read here and now.
    /// `done` runs on the main thread after `read`, at once when `read` ran here.
    /// Neither runs after the clipboard is gone. Main thread.
    virtual void readChange(ChangeReading read, std::function<void()> done);

    /// How many times a reader has been handed data of this process's own content (an
    /// application's paste, or a read in this process through the toolkit); asking for
    /// the list of formats is no read. Stays 0 where the clipboard does not count them.
    virtual quint64 ownContentReads() const { return 0; }
    /// Whether `ownContentReads` counts at all, and `lastOwnContentReadBy` tells the readers apart.
    virtual bool countsOwnContentReads() const { return false; }
    /// The value `ownContentReads` took at the latest read by the application that made
    /// `window`, 0 when it has read nothing of ours. A reader is the X client that made
    /// the window, any other connection of the same local process, or a process that one
    /// started (a helper, a command a terminal runs); any other client's read (a
    /// clipboard tool polling) is not the application's. A remote client's other
    /// connections are not recognised. Stays 0 where readers are not told apart.
    virtual quint64 lastOwnContentReadBy(quintptr window) const
    {
        Q_UNUSED(window);
        return 0;
    }
    /// Whether the application that made `window` has asked anything of the content this
    /// process last wrote, its list of formats included, with the answer already sent.
    /// A toolkit that looks at each new owner's formats takes no second request meanwhile,
    /// and may drop a paste that comes before the answer. False where not told.
    virtual bool ownContentAskedBy(quintptr window) const
    {
        Q_UNUSED(window);
        return false;
    }
    /// Calls `observer` on the main thread after each move of `ownContentReads`, and
    /// once `ownContentAskedBy` turns true for an application, until the returned token
    /// is removed.
    quint64 addOwnContentReadObserver(ChangeObserver observer) { return m_readObservers.add(std::move(observer)); }
    /// Unknown tokens (and 0) are ignored.
    void removeOwnContentReadObserver(quint64 token) { m_readObservers.remove(token); }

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
    /// Offers this process's own current content (the last `replace` that took) as the
    /// primary selection too, for an application that pastes that; its reads there count
    /// as reads of the content. The selection is let go after the first read there, or at
    /// the next `replace`, so it never keeps a clip. False when the clipboard holds
    /// another application's content or the display gave the selection to another.
    virtual bool offerOwnContentAsPrimarySelection() { return false; }

protected:
    void notifyChange() { m_observers.notify(); }
    void notifyOwnContentRead() { m_readObservers.notify(); }

private:
    ObserverList<> m_observers;
    ObserverList<> m_readObservers;
};

/// The reads of a clipboard's current change through its own `formats` and `data`,
/// here and now, however long the owner takes.
class ClipboardDirectReads final : public ClipboardChangeReads {
public:
    explicit ClipboardDirectReads(Clipboard& clipboard, bool ownContent = false)
        : m_clipboard(clipboard)
        , m_ownContent(ownContent)
    {
    }

    bool areOwnContent() const override { return m_ownContent; }

protected:
    Read<QStringList> readFormats() override;
    Read<QByteArray> readData(const QString& format, qint64 maximumBytes) override;

private:
    Clipboard& m_clipboard;
    bool m_ownContent;
};

/// The clipboard through the toolkit's clipboard. Needs a running QGuiApplication.
std::unique_ptr<Clipboard> makeSystemClipboard();

} // namespace tovarine::hostkit
