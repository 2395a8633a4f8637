#include "HostKit/AppFolders.h"

#include <QDir>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tovarine::hostkit {

namespace {

struct FileDescriptor {
    int fd = -1;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    explicit FileDescriptor(int value)
        : fd(value)
    {
    }
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString systemError(const QString& what, const QString& path, int code)
{
    return what + QStringLiteral(" ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
}

// XDG base folders given as relative paths are invalid and ignored.
QString absoluteVariable(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

std::optional<QString> homeFolder(QString* error)
{
    if (const QString home = absoluteVariable("HOME"); !home.isEmpty())
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return QDir::cleanPath(QString::fromLocal8Bit(found->pw_dir));
    fail(error, QStringLiteral("The home folder is unknown"));
    return std::nullopt;
}

bool createParents(const QString& path, QString* error)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        prefix += QLatin1Char('/') + parts[i];
        struct stat info {};
        if (::stat(QFile::encodeName(prefix).constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        if (::mkdir(QFile::encodeName(prefix).constData(), 0700) != 0 && errno != EEXIST)
            return fail(error, systemError(QStringLiteral("Cannot create"), prefix, errno));
    }
    return true;
}

// A symlink is followed only for folders under the user's own home, where only
// the user can have placed it; under shared folders it is refused.
bool preparePrivateFolder(const QString& rawPath, bool followSymlink, QString* error)
{
    if (!QDir::isAbsolutePath(rawPath))
        return fail(error, QStringLiteral("Not an absolute folder path: ") + rawPath);
    const QString path = QDir::cleanPath(rawPath);
    if (!createParents(path, error))
        return false;
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(error, systemError(QStringLiteral("Cannot create"), path, errno));

    // Check and narrow the folder through one descriptor so nothing can be swapped in between.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followSymlink ? 0 : O_NOFOLLOW);
    const FileDescriptor folder(::open(native.constData(), flags));
    if (folder.fd < 0)
        return fail(error, systemError(QStringLiteral("Not a usable private folder"), path, errno));
    struct stat info {};
    if (::fstat(folder.fd, &info) != 0)
        return fail(error, systemError(QStringLiteral("Cannot inspect"), path, errno));
    if (info.st_uid != geteuid())
        return fail(error, QStringLiteral("Folder is owned by another user: ") + path);
    if ((info.st_mode & 07777) != 0700 && ::fchmod(folder.fd, 0700) != 0)
        return fail(error, systemError(QStringLiteral("Cannot restrict"), path, errno));
    return true;
}

std::optional<QString> appFolderUnder(const char* variable, const char* homeRelative, QString* error)
{
    QString base = absoluteVariable(variable);
    if (base.isEmpty()) {
        const auto home = homeFolder(error);
        if (!home)
            return std::nullopt;
        base = *home + QLatin1Char('/') + QLatin1String(homeRelative);
    }
    const QString folder = base + QLatin1Char('/') + QLatin1String(kAppFolderName);
    if (!preparePrivateFolder(folder, true, error))
        return std::nullopt;
    return folder;
}

// Qt's temporary path is empty when TMPDIR names nothing that exists, and follows a relative
// TMPDIR from the current folder: only an absolute TMPDIR is taken, else the system's "/tmp".
QString systemTemporaryFolder()
{
    const QString path = QDir::isAbsolutePath(qEnvironmentVariable("TMPDIR")) ? QDir::tempPath() : QString();
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QStringLiteral("/tmp");
}

// The runtime folder counts only when it is a directory of ours that nobody else can enter.
bool isUsableRuntimeFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const FileDescriptor folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    return folder.fd >= 0 && ::fstat(folder.fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// Folders below the app's are a few levels deep; a deeper one is left as it is.
constexpr int kNarrowDepthLimit = 16;

int narrowEntry(int folder, const char* name, bool wholeTree, int depth);

// Narrows every entry of the open folder `fd` (which it closes); folders open to others are
// walked whole, and with `wholeTree` every folder is.
int narrowEntries(int fd, bool wholeTree, int depth)
{
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return 0;
    }
    int narrowed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            narrowed += narrowEntry(::dirfd(listing), entry->d_name, wholeTree, depth);
    }
    ::closedir(listing);
    return narrowed;
}

int narrowEntry(int folder, const char* name, bool wholeTree, int depth)
{
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (S_ISREG(info.st_mode)) {
        if ((info.st_mode & 077) == 0)
            return 0;
        const FileDescriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        return file.fd >= 0 && ::fchmod(file.fd, info.st_mode & 0700) == 0 ? 1 : 0;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || depth >= kNarrowDepthLimit ||
        (!wholeTree && (info.st_mode & 07777) == 0700))
        return 0;
    const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const FileDescriptor self(::dup(fd));
    int narrowed = narrowEntries(fd, true, depth + 1);
    // Last, so the folder shows 0700 only once all below it was narrowed.
    if ((info.st_mode & 07777) != 0700 && self.fd >= 0 && ::fchmod(self.fd, 0700) == 0)
        ++narrowed;
    return narrowed;
}

} // namespace

bool ensurePrivateFolder(const QString& path, QString* error)
{
    return preparePrivateFolder(path, false, error);
}

std::optional<QString> appDataFolder(QString* error)
{
    return appFolderUnder("XDG_DATA_HOME", ".local/share", error);
}

std::optional<QString> privateTemporaryFolder(QString* error)
{
    const QString runtime = absoluteVariable("XDG_RUNTIME_DIR");
    if (!isUsableRuntimeFolder(runtime))
        return privateSystemTemporaryFolder(error);
    const QString folder = runtime + QLatin1Char('/') + QLatin1String(kAppFolderName);
    if (!ensurePrivateFolder(folder, error))
        return std::nullopt;
    return folder;
}

std::optional<QString> privateSystemTemporaryFolder(QString* error)
{
    const QString folder = systemTemporaryFolder() + QLatin1Char('/') + QLatin1String(kAppFolderName) +
                           QLatin1Char('-') + QString::number(geteuid());
    if (!ensurePrivateFolder(folder, error))
        return std::nullopt;
    return folder;
}

std::optional<QString> configFilePath(QString* error)
{
    const auto folder = appFolderUnder("XDG_CONFIG_HOME", ".config", error);
    if (!folder)
        return std::nullopt;
    return *folder + QStringLiteral("/Tovarine.conf");
}

bool keepFilePrivate(const QString& path, bool create)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return !create && errno == ENOENT;
    const FileDescriptor file(fd);
    struct stat info {};
    return ::fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) &&
           ((info.st_mode & 077) == 0 || ::fchmod(file.fd, info.st_mode & 0700) == 0);
}

int narrowPrivateFolderContents(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? 0 : narrowEntries(fd, false, 0);
}

bool writePrivateFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // Unbuffered, so a failing write fails the commit: a buffered one fails only
    // in the flush, which Qt's commit does not check, and a full disk would leave
    // an empty file in place of the old one.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && file.write(bytes) == bytes.size() &&
        file.commit())
        return true;
    if (error)
        *error = file.errorString();
    file.cancelWriting();
    return false;
}

} // namespace tovarine::hostkit
