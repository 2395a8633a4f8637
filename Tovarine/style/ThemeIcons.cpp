#include "style/ThemeIcons.h"

#include "HostKit/ImageDecodeSize.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QXmlStreamReader>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovarine {

namespace {

const QString kRasterSuffixes[] = {QStringLiteral(".png"), QStringLiteral(".xpm")};
const QString kScalableSuffix = QStringLiteral(".svg");
constexpr int kMaxInheritedThemes = 32;

/// An icon folder of a theme that exists in one of the search paths, with the size of
/// its icons (0 where it is not known).
struct ThemeFolder {
    QString path;
    int size = 0;
};

struct Theme {
    QList<ThemeFolder> folders;
    QStringList inherits;
};

/// An icon file and the size its folder gives it; a scalable one is drawn at any size.
struct SizedFile {
    QString path;
    int size = 0;
    bool scalable = false;
};

/// The toolkit's search paths are kept on this resource folder: its own lookups (the
/// dialogs' standard icons, file icons) then open no file of the desktop's.
const QStringList kConfinedPaths{QStringLiteral(":/icons")};

/// The desktop's icon folders as the toolkit found them before they were confined.
struct DesktopIconFolders {
    QStringList themes;
    QStringList fallbacks;
};

std::optional<DesktopIconFolders>& desktopIconFolders()
{
    static std::optional<DesktopIconFolders> folders;
    return folders;
}

/// Where this reader looks: the desktop's folders while the toolkit's are confined,
/// else the toolkit's own.
DesktopIconFolders lookupFolders()
{
    const auto& desktop = desktopIconFolders();
    if (desktop && QIcon::themeSearchPaths() == kConfinedPaths)
        return *desktop;
    return {QIcon::themeSearchPaths(), QIcon::fallbackSearchPaths()};
}

bool isResource(const QString& path)
{
    return path.startsWith(QLatin1Char(':'));
}

/// The bytes of a bounded regular file; none for anything else. Checked before the open
/// (a FIFO is never opened) and again on the open file, which may have changed since.
std::optional<QByteArray> readBoundedFile(const QString& path)
{
    if (isResource(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxThemeIconFileBytes)
            return std::nullopt;
        return file.readAll();
    }
    if (!isBoundedRegularFile(path, kMaxThemeIconFileBytes))
        return std::nullopt;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    QFile file;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxThemeIconFileBytes ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return file.read(kMaxThemeIconFileBytes);
}

bool isUsableFile(const QString& path)
{
    return isResource(path) ? QFileInfo(path).isFile() : isBoundedRegularFile(path, kMaxThemeIconFileBytes);
}

QStringList listValue(const QByteArray& value)
{
    QStringList items;
    for (const QByteArray& item : value.split(',')) {
        const QString trimmed = QString::fromUtf8(item.trimmed());
        if (!trimmed.isEmpty())
            items.append(trimmed);
    }
    return items;
}

/// The theme called `name` as its first index.theme over `bases` describes it, with
/// only the folders that exist; none without an index.theme.
std::optional<Theme> loadTheme(const QString& name, const QStringList& bases)
{
    std::optional<QByteArray> index;
    for (const QString& base : bases) {
        index = readBoundedFile(base + QLatin1Char('/') + name + QStringLiteral("/index.theme"));
        if (index)
            break;
    }
    if (!index)
        return std::nullopt;

    QStringList folderNames;
    QStringList inherits;
    QHash<QString, int> sizes;
    QString section;
    for (const QByteArray& rawLine : index->split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            section = QString::fromUtf8(line.mid(1, line.size() - 2));
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (section == QLatin1String("Icon Theme")) {
            if (key == "Directories" || key == "ScaledDirectories")
                folderNames += listValue(value);
            else if (key == "Inherits")
                inherits = listValue(value);
        } else if (key == "Size") {
            sizes.insert(section, value.toInt());
        }
    }

    Theme theme;
    theme.inherits = inherits;
    for (const QString& folderName : std::as_const(folderNames)) {
        if (folderName.contains(QStringLiteral("..")))
            continue;
        for (const QString& base : bases) {
            const QString path = base + QLatin1Char('/') + name + QLatin1Char('/') + folderName;
            if (QFileInfo(path).isDir())
                theme.folders.append({path, sizes.value(folderName)});
        }
    }
    return theme;
}

/// Themes are read once per theme name and search paths; icon files are looked for on each call.
const std::optional<Theme>& cachedTheme(const QString& name, const QStringList& bases)
{
    static QHash<QString, std::optional<Theme>> themes;
    const QString key = name + QLatin1Char('\n') + bases.join(QLatin1Char('\n'));
    const auto found = themes.constFind(key);
    if (found != themes.constEnd())
        return *found;
    return *themes.insert(key, loadTheme(name, bases));
}

/// How deep documents carried in data references, inside others carried so, are
/// followed; one nested deeper is refused.
constexpr int kMaxNestedDocuments = 4;

/// The bytes a reader may take a `data:` reference to carry, one entry per distinct
/// reading: the toolkit's SVG reader decodes the base64 after its last "base64,"; a data
/// URL's own reading, after percent decoding, takes what follows its first comma.
QList<QByteArray> dataReadings(QStringView reference)
{
    QList<QByteArray> readings;
    const qsizetype base64 = reference.lastIndexOf(QLatin1String("base64,"));
    if (base64 >= 0)
        readings.append(QByteArray::fromBase64(reference.mid(base64 + 7).toLatin1()));
    const QByteArray url = QByteArray::fromPercentEncoding(reference.mid(5).toUtf8());
    const qsizetype comma = url.indexOf(',');
    if (comma >= 0) {
        QByteArray payload = url.mid(comma + 1);
        if (url.left(comma).trimmed().toLower().endsWith(";base64"))
            payload = QByteArray::fromBase64(payload);
        if (!readings.contains(payload))
            readings.append(payload);
    }
    return readings;
}

/// Checks an SVG document and, through its data references, the documents they carry:
/// all of them decode at most as many bytes as an icon file may hold.
class SelfContainedCheck final {
public:
    bool document(const QByteArray& bytes, int depth)
    {
        QXmlStreamReader reader(bytes);
        bool inStyle = false;
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                inStyle = reader.name() == QLatin1String("style");
                for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                    // Any namespace: the reader takes "href" and "xlink:href" alike.
                    if (attribute.name() == QLatin1String("href") && !isInside(attribute.value(), depth))
                        return false;
                    if (!stylesStayInside(attribute.value(), depth))
                        return false;
                }
                break;
            case QXmlStreamReader::EndElement:
                inStyle = false;
                break;
            case QXmlStreamReader::Characters:
                if (inStyle && !stylesStayInside(reader.text(), depth))
                    return false;
                break;
            case QXmlStreamReader::ProcessingInstruction:
                // The toolkit opens a style sheet instruction's "href" as a file, relative
                // to the working folder, whatever it says (a fragment or "data:" too).
                if (reader.processingInstructionTarget() == QLatin1String("xml-stylesheet") &&
                    reader.processingInstructionData().contains(QLatin1String("href"), Qt::CaseInsensitive))
                    return false;
                break;
            case QXmlStreamReader::DTD:
                // An entity that stands for another file, whether or not it is used.
                for (const QXmlStreamEntityDeclaration& entity : reader.entityDeclarations()) {
                    if (!entity.systemId().isEmpty() || !entity.publicId().isEmpty())
                        return false;
                }
                break;
            case QXmlStreamReader::EntityReference:
                // An entity the reader could not expand: what it stands for is unknown.
                return false;
            default:
                break;
            }
        }
        return !reader.hasError();
    }

private:
    /// Whether a reference names nothing outside the document: empty, a fragment of the
    /// document itself, or a "data:" URL (in lower case: the toolkit opens any other
    /// spelling as a file) whose every reading is a kept raster image or a self-contained
    /// SVG.
    bool isInside(QStringView reference, int depth)
    {
        const QStringView trimmed = reference.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            return true;
        if (!trimmed.startsWith(QLatin1String("data:")))
            return false;
        const QList<QByteArray> readings = dataReadings(trimmed);
        if (readings.isEmpty())
            return false;
        for (const QByteArray& reading : readings) {
            if (reading.size() > m_bytesLeft)
                return false;
            m_bytesLeft -= reading.size();
            // A kept raster format, told by its signature: each starts with bytes no XML
            // reader takes for a document, so whichever reader the toolkit picks follows no
            // reference.
            if (!hostkit::readableImageFormat(reading).isEmpty())
                continue;
            if (depth >= kMaxNestedDocuments || !document(reading, depth + 1))
                return false;
        }
        return true;
    }

    /// Whether every `url(...)` in a style text or attribute value stays inside the
    /// document, and the text imports no other style sheet.
    bool stylesStayInside(QStringView text, int depth)
    {
        if (text.contains(QLatin1String("@import"), Qt::CaseInsensitive))
            return false;
        qsizetype at = 0;
        while ((at = text.indexOf(QLatin1String("url("), at, Qt::CaseInsensitive)) >= 0) {
            at += 4;
            const qsizetype end = text.indexOf(QLatin1Char(')'), at);
            if (end < 0)
                return false;
            QStringView argument = text.mid(at, end - at).trimmed();
            if (argument.size() >= 2 && (argument.front() == QLatin1Char('"') || argument.front() == QLatin1Char('\'')))
                argument = argument.mid(1, argument.size() - 2);
            if (!isInside(argument, depth))
                return false;
            at = end + 1;
        }
        return true;
    }

    qint64 m_bytesLeft = kMaxThemeIconFileBytes;
};

/// The bytes drawn at `size` (keeping their aspect ratio when scalable), read as `format`
/// or else as their content says; a null image when they are not an image, or are an SVG
/// that refers to anything outside itself.
QImage decodedIcon(QByteArray bytes, const QSize& size, const QByteArray& format)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    if (reader.format().startsWith("svg")) {
        // The toolkit's SVG reader opens what the document refers to while it reads it.
        if (!isSelfContainedSvg(bytes))
            return {};
        const QSize natural = reader.size();
        reader.setScaledSize(natural.isValid() ? natural.scaled(size, Qt::KeepAspectRatio) : size);
    }
    return reader.read();
}

/// Draws the best of its files for each size asked, reading a file only when it is first
/// drawn, through the same checks as the lookup, and never again.
class ThemeFileIconEngine final : public QIconEngine {
public:
    explicit ThemeFileIconEngine(QList<SizedFile> files)
        : m_files(std::move(files))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        paintPixmapOf(*this, painter, rect, mode, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        QPixmap source = sourceFor(size);
        if (source.isNull())
            return {};
        if (source.width() > size.width() || source.height() > size.height())
            source = source.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Normal || !QApplication::style())
            return source;
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, source, &option);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return pixmap(size, mode, state).size();
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const SizedFile& file : std::as_const(m_files)) {
            if (file.size > 0)
                sizes.append(QSize(file.size, file.size));
        }
        return sizes;
    }

    bool isNull() override { return m_files.isEmpty(); }
    QIconEngine* clone() const override { return new ThemeFileIconEngine(*this); }
    QString key() const override { return QStringLiteral("ThemeFileIconEngine"); }

private:
    /// The smallest file at least as large as asked, else the largest; unknown sizes last.
    /// A scalable file is drawn at the size asked.
    QPixmap sourceFor(const QSize& size)
    {
        const int wanted = qMax(size.width(), size.height());
        const auto better = [wanted](int candidate, int current) {
            if (current == 0)
                return candidate > 0;
            if (candidate == 0)
                return false;
            if (current < wanted)
                return candidate > current;
            return candidate >= wanted && candidate < current;
        };
        qsizetype best = -1;
        for (qsizetype index = 0; index < m_files.size(); ++index) {
            if (best < 0 || better(m_files[index].size, m_files[best].size))
                best = index;
        }
        if (best < 0)
            return {};
        // Each file is read once, whatever sizes it is drawn at: a name checked once
        // may be something else by the time another size is asked for.
        auto bytes = m_bytes.constFind(best);
        if (bytes == m_bytes.constEnd())
            bytes = m_bytes.insert(best, readBoundedFile(m_files[best].path).value_or(QByteArray()));
        if (bytes->isEmpty())
            return {};
        if (m_files[best].scalable)
            return QPixmap::fromImage(decodedIcon(*bytes, size, "svg"));
        const auto loaded = m_loaded.constFind(best);
        if (loaded != m_loaded.constEnd())
            return *loaded;
        // Told by its bytes, not its name: a ".png" may hold an SVG.
        const QPixmap pixmap = QPixmap::fromImage(decodedIcon(*bytes, size, {}));
        m_loaded.insert(best, pixmap);
        return pixmap;
    }

    QList<SizedFile> m_files;
    QHash<qsizetype, QByteArray> m_bytes;
    QHash<qsizetype, QPixmap> m_loaded;
};

/// The icon made of the usable files called `name` in `folders`: a scalable file when
/// there is one, else the raster files by size.
QIcon iconIn(const QList<ThemeFolder>& folders, const QString& name)
{
    QList<SizedFile> rasters;
    for (const ThemeFolder& folder : folders) {
        const QString stem = folder.path + QLatin1Char('/') + name;
        if (isUsableFile(stem + kScalableSuffix))
            return QIcon(new ThemeFileIconEngine({{stem + kScalableSuffix, folder.size, true}}));
        for (const QString& suffix : kRasterSuffixes) {
            if (isUsableFile(stem + suffix))
                rasters.append({stem + suffix, folder.size});
        }
    }
    return rasters.isEmpty() ? QIcon() : QIcon(new ThemeFileIconEngine(std::move(rasters)));
}

QIcon iconInTheme(const QString& themeName, const QString& name, const QStringList& bases, QSet<QString>& visited)
{
    if (themeName.isEmpty() || themeName.contains(QLatin1Char('/')) || visited.contains(themeName) ||
        visited.size() >= kMaxInheritedThemes)
        return {};
    visited.insert(themeName);
    // A copy: looking into the inherited themes adds to the cache.
    const std::optional<Theme> theme = cachedTheme(themeName, bases);
    if (!theme)
        return {};
    if (QIcon icon = iconIn(theme->folders, name); !icon.isNull())
        return icon;
    for (const QString& parent : theme->inherits) {
        if (QIcon icon = iconInTheme(parent, name, bases, visited); !icon.isNull())
            return icon;
    }
    return {};
}

} // namespace

bool isBoundedRegularFile(const QString& path, qint64 maxBytes)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISREG(status.st_mode) && status.st_size <= maxBytes;
}

void paintPixmapOf(QIconEngine& engine, QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap drawn = engine.pixmap(rect.size() * ratio, mode, state);
    drawn.setDevicePixelRatio(ratio);
    const QSize shown = drawn.size() / ratio;
    painter->drawPixmap(
        QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2, (rect.height() - shown.height()) / 2), shown),
        drawn);
}

bool isSelfContainedSvg(const QByteArray& bytes)
{
    return SelfContainedCheck().document(bytes, 0);
}

QIcon checkedFileIcon(const QString& path)
{
    if (!isBoundedRegularFile(path, kMaxThemeIconFileBytes))
        return {};
    const bool scalable = path.endsWith(kScalableSuffix, Qt::CaseInsensitive) ||
                          path.endsWith(QStringLiteral(".svgz"), Qt::CaseInsensitive);
    return QIcon(new ThemeFileIconEngine({{path, 0, scalable}}));
}

void confineToolkitIconLookup()
{
    if (QIcon::themeSearchPaths() == kConfinedPaths)
        return;
    desktopIconFolders() = DesktopIconFolders{QIcon::themeSearchPaths(), QIcon::fallbackSearchPaths()};
    QIcon::setThemeSearchPaths(kConfinedPaths);
    QIcon::setFallbackSearchPaths(kConfinedPaths);
}

QIcon themeIcon(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return {};
    const DesktopIconFolders folders = lookupFolders();
    QString current = QIcon::themeName();
    if (current.isEmpty())
        current = QIcon::fallbackThemeName();
    // Icons found and names not found are both kept until the theme or its folders
    // change, as the toolkit's own lookup keeps them: a miss walks every folder of
    // every inherited theme. Found icons read their files only when drawn.
    static QString cachedFor;
    static QHash<QString, QIcon> known;
    const QString theme = current + QLatin1Char('\n') + folders.themes.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                          folders.fallbacks.join(QLatin1Char('\n'));
    if (theme != cachedFor) {
        known.clear();
        cachedFor = theme;
    }
    if (const auto found = known.constFind(name); found != known.constEnd())
        return *found;

    const QStringList& bases = folders.themes;
    QSet<QString> visited;
    QIcon icon = iconInTheme(current, name, bases, visited);
    if (icon.isNull())
        icon = iconInTheme(QStringLiteral("hicolor"), name, bases, visited);
    if (icon.isNull()) {
        QList<ThemeFolder> fallbacks;
        for (const QString& path : folders.fallbacks)
            fallbacks.append({path, 0});
        icon = iconIn(fallbacks, name);
    }
    known.insert(name, icon);
    return icon;
}

} // namespace tovarine
