#include "services/PreviewTextFormatter.h"

#include "model/TextRules.h"

namespace tovarine {

CappedPreview PreviewTextFormatter::cappedPreview(const QString& text, qsizetype limit)
{
    if (limit < 0)
        return {QString(), true};
    // Walks only the first `limit` characters, so a long text costs no full count.
    QString prefix = text::graphemePrefix(text, limit);
    if (prefix.size() < text.size())
        return {std::move(prefix), true};
    return {text, false};
}

} // namespace tovarine
