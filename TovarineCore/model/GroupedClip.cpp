/*
 * Counts the items of a grouped clip and builds the short texts shown for it. The constructor
 * taking items delegates to the one taking kinds for the counts, then joins the items' own titles
 * in position order. Composed titles and single-item titles go through the same capping step, so
 * they share one length limit. The title and summary accessors fall back on the counts when there
 * is nothing better to show.
 */
#include "model/GroupedClip.h"

#include "model/ClipTextLimits.h"
#include "model/TextRules.h"

#include <algorithm>

namespace tovarine {

namespace {

QString counted(qint64 count, const QString& noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

GroupedClipDescriptor::GroupedClipDescriptor(const QList<ClipKind>& kinds)
    : itemCount(kinds.size())
{
    // A kind that is neither text-like nor an image raises itemCount alone, so the two other
    // counts can add up to less than it.
    for (ClipKind kind : kinds) {
        if (isGroupTextLikeKind(kind))
            ++textLikeCount;
        else if (kind == ClipKind::Image)
            ++imageCount;
    }
}

GroupedClipDescriptor::GroupedClipDescriptor(const QList<GroupedClipItem>& items)
    : GroupedClipDescriptor([&items] {
        QList<ClipKind> kinds;
        for (const GroupedClipItem& item : items)
            kinds.append(item.payload.kind);
        return kinds;
    }())
{
    // Sorts a copy, so the caller's list keeps its order; items with equal positions stay in list
    // order.
    QList<GroupedClipItem> ordered = items;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const GroupedClipItem& a, const GroupedClipItem& b) { return a.position < b.position; });

    QStringList titles;
    for (const GroupedClipItem& item : ordered) {
        if (!item.displayTitle)
            continue;
        const QString title = text::trimmed(*item.displayTitle);
        if (!title.isEmpty())
            titles.append(title);
    }
    if (titles.isEmpty())
        return;

    // Titles "A", "B" and "C" give "A + B + 1 more". Untitled items were skipped above, so the
    // number counts further titles, not further items.
    QString composed = titles.mid(0, 2).join(QStringLiteral(" + "));
    if (titles.size() > 2)
        composed += QStringLiteral(" + ") + QString::number(titles.size() - 2) + QStringLiteral(" more");
    displayTitle = capped(composed, titleLimit);
}

QString GroupedClipDescriptor::safeTitle() const
{
    if (displayTitle)
        return *displayTitle;
    if (itemCount == 1)
        return QStringLiteral("Grouped Clip");
    return QString::number(itemCount) + QStringLiteral(" Clips");
}

QString GroupedClipDescriptor::safeSummary() const
{
    QStringList parts;
    if (imageCount >= 1)
        parts.append(counted(imageCount, QStringLiteral("image")));
    if (textLikeCount >= 1)
        parts.append(counted(textLikeCount, QStringLiteral("text item")));
    if (!parts.isEmpty())
        return parts.join(QStringLiteral(", "));
    // Reached when no image and no text-like item was counted; an empty group reads "0 grouped
    // items".
    return counted(itemCount, QStringLiteral("grouped item"));
}

std::optional<QString> GroupedClipDescriptor::itemDisplayTitle(const ClipPayload& payload,
                                                               const std::optional<QString>& sourceTitle)
{
    switch (payload.kind) {
    case ClipKind::Text:
    case ClipKind::Link:
    case ClipKind::Code:
        return capped(payload.textContent(), titleLimit);
    case ClipKind::Image:
        return capped(sourceTitle, titleLimit);
    case ClipKind::File:
    case ClipKind::Group:
        break;
    }
    return std::nullopt;
}

std::optional<QString> GroupedClipDescriptor::capped(const std::optional<QString>& text, qsizetype limit)
{
    if (!text)
        return std::nullopt;
    QString line = *text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line = text::trimmed(line);
    if (line.isEmpty())
        return std::nullopt;
    // Cut as a captured title is: one character of many marks counts once, so the
    // cut bounds code units as well, and would otherwise keep all of them.
    const text::CappedText cut = text::cappedCharacters(line, limit, ClipTextLimits::titleCodeUnits);
    if (!cut.isTruncated)
        return line;
    // The cut can fall just after a space, hence the second trim. The dots come on top of the
    // limit: with 72, up to 75 characters.
    return text::trimmed(cut.value) + QStringLiteral("...");
}

} // namespace tovarine
