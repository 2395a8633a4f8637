/*
 * Holds the clipboard as an ordered list of format and bytes pairs: a write from either side swaps
 * in the whole list, moves the change count and only then notifies, so a listener reads the new
 * state.
 */
#include "support/FakeClipboard.h"

namespace tovarine::test {

void FakeClipboard::setContent(const ClipboardContent& content)
{
    m_content = content;
    ++m_changeCount;
    notifyChange();
}

std::optional<QStringList> FakeClipboard::formats()
{
    ++m_readCount;
    if (m_unanswered)
        return std::nullopt;
    QStringList formats;
    for (const auto& entry : m_content)
        formats.append(entry.first);
    return formats;
}

std::optional<QByteArray> FakeClipboard::data(const QString& format)
{
    ++m_readCount;
    if (m_unanswered)
        return std::nullopt;
    for (const auto& [name, bytes] : m_content) {
        if (name == format)
            return bytes;
    }
    // A format the content lacks gives an empty array, which a caller can tell from the nullopt of
    // an unanswered read.
    return QByteArray();
}

bool FakeClipboard::replace(std::unique_ptr<QMimeData> content)
{
    ClipboardContent written;
    for (const QString& format : content->formats())
        written.append({format, content->data(format)});
    m_replacements.append(written);
    ++m_changeCount;
    // A refused replacement still moves the count and notifies, so a watcher sees a change while
    // the old content stays.
    if (!m_refusesReplacement)
        m_content = written;
    notifyChange();
    return !m_refusesReplacement;
}

} // namespace tovarine::test
