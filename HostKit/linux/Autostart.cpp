#include "HostKit/Autostart.h"

#include "HostKit/AppFolders.h"
#include "HostKit/linux/GLibHandles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

#include <glib.h>

namespace tovarine::hostkit {

namespace {

constexpr char kGroup[] = "Desktop Entry";
/// The application icon's name in the icon theme (installed with the program).
constexpr char kIconName[] = "com.hollbeck.tovarine";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

/// A boolean key as written; `fallback` when absent or not a boolean.
bool booleanKey(GKeyFile* file, const char* key, bool fallback)
{
    GError* raw = nullptr;
    const gboolean value = g_key_file_get_boolean(file, kGroup, key, &raw);
    const glib::ErrorPtr error(raw);
    return error ? fallback : value != FALSE;
}

/// The program of an "Exec" value (key-file escapes already undone): its first
/// argument unquoted, then "%%" read as "%". None when quoting is unterminated or
/// the program holds a field code.
std::optional<QString> execProgram(const QString& exec)
{
    qsizetype i = 0;
    while (i < exec.size() && (exec[i] == QLatin1Char(' ') || exec[i] == QLatin1Char('\t')))
        ++i;
    QString quoted;
    if (i < exec.size() && exec[i] == QLatin1Char('"')) {
        bool closed = false;
        for (++i; i < exec.size(); ++i) {
            const QChar c = exec[i];
            if (c == QLatin1Char('\\') && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                quoted += exec[++i];
            } else if (c == QLatin1Char('"')) {
                closed = true;
                break;
            } else {
                quoted += c;
            }
        }
        if (!closed)
            return std::nullopt;
    } else {
        for (; i < exec.size() && exec[i] != QLatin1Char(' ') && exec[i] != QLatin1Char('\t'); ++i)
            quoted += exec[i];
    }
    QString program;
    for (qsizetype j = 0; j < quoted.size(); ++j) {
        if (quoted[j] != QLatin1Char('%')) {
            program += quoted[j];
            continue;
        }
        if (j + 1 >= quoted.size() || quoted[j + 1] != QLatin1Char('%'))
            return std::nullopt;
        program += QLatin1Char('%');
        ++j;
    }
    if (program.isEmpty())
        return std::nullopt;
    return program;
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString autostartFolder()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base =
        QDir::isAbsolutePath(config) ? QDir::cleanPath(config) : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

AutostartEntryState readAutostartEntry(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return AutostartEntryState::Absent;
    const KeyFilePtr file(g_key_file_new());
    GError* raw = nullptr;
    if (!g_key_file_load_from_file(file.get(), QFile::encodeName(path).constData(), G_KEY_FILE_NONE, &raw)) {
        const glib::ErrorPtr error(raw);
        return AutostartEntryState::Broken;
    }
    const glib::CharsPtr type(g_key_file_get_string(file.get(), kGroup, "Type", nullptr));
    if (!type || qstrcmp(type.get(), "Application") != 0)
        return AutostartEntryState::Broken;
    if (booleanKey(file.get(), "Hidden", false) || !booleanKey(file.get(), "X-GNOME-Autostart-enabled", true))
        return AutostartEntryState::Disabled;
    const glib::CharsPtr exec(g_key_file_get_string(file.get(), kGroup, "Exec", nullptr));
    const std::optional<QString> program = exec ? execProgram(QString::fromUtf8(exec.get())) : std::nullopt;
    // A bare name is looked up on PATH, as the session would.
    if (!program || QStandardPaths::findExecutable(*program).isEmpty())
        return AutostartEntryState::Broken;
    return AutostartEntryState::Enabled;
}

QByteArray autostartEntryText(const QString& name, const QString& program)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (QStringView(u"\"`$\\").contains(c))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    quoted += QLatin1Char('"');

    // GLib writes the key-file escapes (a backslash becomes two, a line break "\n").
    const KeyFilePtr file(g_key_file_new());
    g_key_file_set_string(file.get(), kGroup, "Type", "Application");
    g_key_file_set_string(file.get(), kGroup, "Name", name.toUtf8().constData());
    g_key_file_set_string(file.get(), kGroup, "Exec", quoted.toUtf8().constData());
    g_key_file_set_string(file.get(), kGroup, "Icon", kIconName);
    gsize length = 0;
    const glib::CharsPtr data(g_key_file_to_data(file.get(), &length, nullptr));
    return QByteArray(data.get(), static_cast<qsizetype>(length));
}

bool writeAutostartEntry(const QString& path, const QString& name, const QString& program, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("Cannot create ") + folder);
    // A link in the entry's place is never written through (the file it leads to would
    // be replaced): the link goes and the entry takes its place.
    if (QFileInfo(path).isSymLink()) {
        QFile link(path);
        if (!link.remove())
            return fail(error, link.errorString());
    }
    return writePrivateFileAtomically(path, autostartEntryText(name, program), error);
}

bool removeAutostartEntry(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile file(path);
    if (file.remove())
        return true;
    return fail(error, file.errorString());
}

} // namespace tovarine::hostkit
