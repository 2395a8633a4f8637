#pragma once

#include "HostKit/Clipboard.h"
#include "support/X11Helper.h"

#include <QList>

namespace tovarine::test {

/// A clipboard in memory that records every replacement; it can refuse them
/// (as when another application keeps the X11 clipboard) or stop answering.
class FakeClipboard final : public hostkit::Clipboard {
public:
    /// What another application copied: the change count moves.
    void setContent(const ClipboardContent& content);
    const ClipboardContent& content() const { return m_content; }
    /// Each replacement's formats and bytes, in order, refused ones included.
    const QList<ClipboardContent>& replacements() const { return m_replacements; }

    /// Refused replacements leave the content as it was.
    void setRefusesReplacement(bool refuses) { m_refusesReplacement = refuses; }
    /// Reads give no value, as with an owner that never answers.
    void setUnanswered(bool unanswered) { m_unanswered = unanswered; }
    /// How many reads of formats or bytes were made.
    int readCount() const { return m_readCount; }

    qint64 changeCount() const override { return m_changeCount; }
    std::optional<QStringList> formats() override;
    std::optional<QByteArray> data(const QString& format) override;
    bool replace(std::unique_ptr<QMimeData> content) override;

private:
    ClipboardContent m_content;
    QList<ClipboardContent> m_replacements;
    qint64 m_changeCount = 0;
    bool m_refusesReplacement = false;
    bool m_unanswered = false;
    int m_readCount = 0;
};

} // namespace tovarine::test
