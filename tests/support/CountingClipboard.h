#pragma once

#include "HostKit/Clipboard.h"

#include <QHash>

namespace tovarine::test {

/// Another clipboard as it is, with every read of the format list (and every read
/// of a whole change) counted by the change it was made in: a reader of each
/// change asks for the list once.
class CountingClipboard final : public hostkit::Clipboard {
public:
    explicit CountingClipboard(hostkit::Clipboard& clipboard)
        : m_clipboard(clipboard)
        , m_observer(clipboard.addChangeObserver([this] { notifyChange(); }))
    {
    }
    ~CountingClipboard() override { m_clipboard.removeChangeObserver(m_observer); }
    CountingClipboard(const CountingClipboard&) = delete;
    CountingClipboard& operator=(const CountingClipboard&) = delete;

    /// Reads of the format list by the change count they were made at.
    const QHash<qint64, int>& formatReads() const { return m_formatReads; }

    bool announcesForeignChanges() const override { return m_clipboard.announcesForeignChanges(); }
    qint64 changeCount() const override { return m_clipboard.changeCount(); }
    std::optional<QStringList> formats() override
    {
        ++m_formatReads[changeCount()];
        return m_clipboard.formats();
    }
    std::optional<QByteArray> data(const QString& format) override { return m_clipboard.data(format); }
    void readChange(ChangeReading read, std::function<void()> done) override
    {
        ++m_formatReads[changeCount()];
        m_clipboard.readChange(std::move(read), std::move(done));
    }
    bool replace(std::unique_ptr<QMimeData> content) override { return m_clipboard.replace(std::move(content)); }

private:
    hostkit::Clipboard& m_clipboard;
    quint64 m_observer;
    QHash<qint64, int> m_formatReads;
};

} // namespace tovarine::test
