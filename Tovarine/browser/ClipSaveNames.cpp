/*
 * Builds file names within a byte budget. The tail (extension, numbering) is settled first and its
 * UTF-8 size reserved, then the stem is stripped, cut to what remains and joined to it. Sizes are
 * in bytes, not QChars, since one QChar can take three.
 */
#include "browser/ClipSaveNames.h"

#include <QStringView>

namespace tovarine::savenames {

namespace {

const QString kFallbackName = QStringLiteral("Clip");

/// Longer extensions are dropped rather than leave no room for the name.
constexpr int kMaximumSuffixBytes = 64;

QString withoutForbiddenCharacters(const QString& name)
{
    QString kept;
    kept.reserve(name.size());
    for (const QChar character : name) {
        if (character == QLatin1Char('/') || character.category() == QChar::Other_Control)
            continue;
        kept.append(character);
    }
    // Runs after the filter because dropping a character can expose a leading dot: "/.x" becomes
    // ".x", then "x".
    qsizetype start = 0;
    while (start < kept.size() && (kept[start] == QLatin1Char('.') || kept[start].isSpace()))
        ++start;
    return kept.mid(start);
}

/// The longest prefix of `text` whose UTF-8 fits `bytes`, cut between code points.
QString fitting(const QString& text, int bytes)
{
    int used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is measured and taken as one unit, so the cut never splits it.
        const bool pair = text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const int size = int(QStringView(text).mid(end, length).toUtf8().size());
        if (used + size > bytes)
            break;
        used += size;
        end += length;
    }
    return text.left(end);
}

int utf8Size(const QString& text)
{
    return int(text.toUtf8().size());
}

} // namespace

QString safeBasename(const QString& name, int reservedBytes)
{
    const QString cut = fitting(withoutForbiddenCharacters(name), maximumNameBytes - reservedBytes);
    return cut.isEmpty() ? kFallbackName : cut;
}

QString suffixOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading dot (0).
    if (dot <= 0)
        return {};
    const QString extension = withoutForbiddenCharacters(fileName.mid(dot + 1));
    if (extension.isEmpty() || utf8Size(extension) + 1 > kMaximumSuffixBytes)
        return {};
    return QLatin1Char('.') + extension;
}

QString safeFilename(const QString& filename)
{
    const QString suffix = suffixOf(filename);
    // Cuts at the raw name's last dot, as the reduced suffix may be shorter than the original
    // extension. A rejected extension stays in the stem.
    const QString stem = suffix.isEmpty() ? filename : filename.left(filename.lastIndexOf(QLatin1Char('.')));
    return safeBasename(stem, utf8Size(suffix)) + suffix;
}

QString candidateName(const QString& base, int position, int number, const QString& suffix)
{
    QString numbering = QLatin1Char('-') + QString::number(position);
    if (number > 1)
        numbering += QLatin1Char('-') + QString::number(number);
    // Base "a", position 3, number 2 and ".txt" give the tail "-3-2.txt", leaving 247 bytes for
    // the base.
    const QString tail = numbering + suffix;
    return safeBasename(base, utf8Size(tail)) + tail;
}

} // namespace tovarine::savenames
