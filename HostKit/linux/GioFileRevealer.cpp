/*
 * Shows a file in the desktop's file manager over the session bus and, when that call fails, opens
 * the containing folder through the fallback. The bus call is synchronous, so reveal() can block
 * its caller until the reply or the timeout. A failed bus call is not reported: the error text
 * comes from the path check or from the fallback.
 */
#include "HostKit/DesktopApplications.h"
#include "HostKit/FileReveal.h"

#include "HostKit/linux/GLibHandles.h"

#include <QFileInfo>
#include <QUrl>

#include <gio/gio.h>

namespace tovarine::hostkit {

namespace {

// Long enough for a file manager started on demand by the bus.
constexpr int kCallTimeoutMs = 5000;

class GioFileRevealer final : public FileRevealer {
public:
    explicit GioFileRevealer(DesktopApplications& fallback)
        : m_fallback(fallback)
    {
    }

    bool reveal(const QString& path, QString* error) override
    {
        const QFileInfo file(path);
        if (!file.isAbsolute()) {
            if (error)
                *error = QStringLiteral("The path is not absolute.");
            return false;
        }
        if (showItem(QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded()))
            return true;
        return m_fallback.launchDefaultForURI(QString::fromUtf8(QUrl::fromLocalFile(file.absolutePath()).toEncoded()),
                                              error);
    }

private:
    static bool showItem(const QByteArray& uri)
    {
        GError* rawError = nullptr;
        const glib::ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
        const glib::ErrorPtr busError(rawError);
        if (!bus)
            return false;
        // The ^as format below reads the array up to this closing null.
        const gchar* uris[] = {uri.constData(), nullptr};
        // GLib needs the error slot to be null on entry to a call.
        rawError = nullptr;
        const glib::VariantPtr reply(
            g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &rawError));
        const glib::ErrorPtr callError(rawError);
        return reply != nullptr;
    }

    // Borrowed, so it must outlive this object.
    DesktopApplications& m_fallback;
};

} // namespace

std::unique_ptr<FileRevealer> createFileRevealer(DesktopApplications& fallback)
{
    return std::make_unique<GioFileRevealer>(fallback);
}

} // namespace tovarine::hostkit
