#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// Another X client for tests labelled x11, run from the helper program. Every
// wait here keeps this process's event loop turning: the toolkit serves our own
// clipboard content from the main thread, so a blocking wait would starve the
// helper reading it.
namespace tovarine::test {

/// A format and its bytes, in the order offered.
using ClipboardContent = QList<QPair<QString, QByteArray>>;

/// A helper process that owns the clipboard until this object goes away.
class ClipboardOwner final {
public:
    /// Starts the helper and waits until it owns the clipboard (`owns()` says
    /// whether it got there). With `stopAnswering` it then never answers a request.
    explicit ClipboardOwner(const ClipboardContent& content, bool stopAnswering = false);
    ~ClipboardOwner();

    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    bool owns() const { return m_owns; }

private:
    QProcess m_process;
    bool m_owns = false;
};

/// What a helper reading the clipboard saw.
struct ClipboardReading {
    QStringList formats;
    /// The requested format's bytes; empty when none was requested.
    QByteArray data;
};

/// Reads the clipboard through a helper process; no value when the helper failed.
std::optional<ClipboardReading> readClipboard(const QString& format = {});

} // namespace tovarine::test
