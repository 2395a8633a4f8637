/*
 * Looks up installed applications through GIO and starts them, handing back plain Qt values.
 * Lookups end in owned() for one application or listOf() for several; both take over the
 * references GIO returns, copy the fields with applicationOf() and then release them, so no GLib
 * handle leaves this code. Launches call GIO directly and report failure through failed(). The
 * class holds no state, so its calls need no order.
 */
#include "HostKit/DesktopApplications.h"

#include "HostKit/linux/GLibHandles.h"

#include <QFile>

#include <algorithm>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace tovarine::hostkit {

namespace {

// Copies the UTF-8 text, so the caller may free the source afterwards; null becomes a null
// QString.
QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

DesktopApplication applicationOf(GAppInfo* info)
{
    DesktopApplication application;
    application.id = text(g_app_info_get_id(info));
    application.displayName = text(g_app_info_get_display_name(info));
    if (G_IS_DESKTOP_APP_INFO(info))
        application.filePath = text(g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info)));
    if (GIcon* icon = g_app_info_get_icon(info)) {
        // A file icon gives its path, a themed icon the first of its names, which stand in order
        // of preference. Other kinds leave the field as it was. The icon is borrowed from info, so
        // it is not released here.
        if (G_IS_FILE_ICON(icon)) {
            const glib::CharsPtr path(g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon))));
            application.icon = text(path.get());
        } else if (G_IS_THEMED_ICON(icon)) {
            const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
            application.icon = names && names[0] ? text(names[0]) : QString();
        }
    }
    return application;
}

// Takes over the caller's reference; the fields are copied before the owner drops it at return.
std::optional<DesktopApplication> owned(GAppInfo* info)
{
    const glib::ObjectPtr<GAppInfo> owner(info);
    if (!owner)
        return std::nullopt;
    return applicationOf(owner.get());
}

// Takes over the list and its references. Null is GLib's empty list and gives an empty result.
QList<DesktopApplication> listOf(GList* list, bool shownOnly)
{
    const glib::ObjectListPtr owner(list);
    QList<DesktopApplication> applications;
    for (GList* item = owner.get(); item; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        if (!shownOnly || g_app_info_should_show(info))
            applications.append(applicationOf(info));
    }
    return applications;
}

// Takes over raw even when the caller wants no message, and returns false so that a launch can end
// with this call. A null raw gives the general message.
bool failed(GError* raw, QString* error)
{
    const glib::ErrorPtr owner(raw);
    if (error)
        *error = owner ? QString::fromUtf8(owner->message) : QStringLiteral("The application could not be started.");
    return false;
}

class GioDesktopApplications final : public DesktopApplications {
public:
    QString contentTypeForFileName(const QString& fileName) override
    {
        const glib::CharsPtr type(g_content_type_guess(QFile::encodeName(fileName).constData(), nullptr, 0, nullptr));
        return text(type.get());
    }

    std::optional<DesktopApplication> defaultForContentType(const QString& contentType) override
    {
        // FALSE also accepts a default application that takes only file paths, not URIs.
        return owned(g_app_info_get_default_for_type(contentType.toUtf8().constData(), FALSE));
    }

    std::optional<DesktopApplication> defaultForURIScheme(const QString& scheme) override
    {
        return owned(g_app_info_get_default_for_uri_scheme(scheme.toUtf8().constData()));
    }

    QList<DesktopApplication> allForContentType(const QString& contentType) override
    {
        return listOf(g_app_info_get_all_for_type(contentType.toUtf8().constData()), false);
    }

    // Passing true drops applications that ask to be hidden from menus; allForContentType keeps
    // them.
    QList<DesktopApplication> allApplications() override { return listOf(g_app_info_get_all(), true); }

    std::optional<DesktopApplication> applicationForId(const QString& id) override
    {
        if (!isDesktopFileId(id))
            return std::nullopt;
        return owned(G_APP_INFO(g_desktop_app_info_new(id.toUtf8().constData())));
    }

    bool launchDefaultForURI(const QString& uri, QString* error) override
    {
        GError* raw = nullptr;
        if (g_app_info_launch_default_for_uri(uri.toUtf8().constData(), nullptr, &raw))
            return true;
        return failed(raw, error);
    }

    bool launchURIs(const QString& desktopFilePath, const QStringList& uris, QString* error) override
    {
        const glib::ObjectPtr<GDesktopAppInfo> info(
            g_desktop_app_info_new_from_filename(QFile::encodeName(desktopFilePath).constData()));
        if (!info)
            return failed(nullptr, error);
        QList<QByteArray> encoded;
        for (const QString& uri : uris)
            encoded.append(uri.toUtf8());
        // The list borrows the bytes above; only its cells are freed.
        std::unique_ptr<GList, decltype(&g_list_free)> list(nullptr, &g_list_free);
        // Prepending is constant time but reverses the order, so the walk runs backwards: for a, b
        // it adds b, then a, and the list reads a, b.
        for (auto it = encoded.crbegin(); it != encoded.crend(); ++it)
            list.reset(g_list_prepend(list.release(), const_cast<char*>(it->constData())));
        GError* raw = nullptr;
        if (g_app_info_launch_uris(G_APP_INFO(info.get()), list.get(), nullptr, &raw))
            return true;
        return failed(raw, error);
    }
};

} // namespace

bool isDesktopFileId(const QString& id)
{
    if (!id.endsWith(QLatin1String(".desktop")) || id.startsWith(QLatin1Char('.')) || id.contains(QLatin1Char('/')))
        return false;
    if (std::any_of(id.cbegin(), id.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return false;
    // Counted in UTF-8 bytes, not characters: 130 two-byte letters plus .desktop are 138
    // characters but 268 bytes, and are refused.
    return id.toUtf8().size() <= 255;
}

std::unique_ptr<DesktopApplications> createDesktopApplications()
{
    return std::make_unique<GioDesktopApplications>();
}

} // namespace tovarine::hostkit
