/*
 * Turns a window's class or claimed application id into a desktop entry by asking GIO; a class is
 * first tried as a file name, and only then looked for among the installed applications. Both
 * public lookups share one hash, which keeps misses as well as finds. GIO's change signal empties
 * that hash, so the next question is asked afresh. The signal handler holds a bare pointer to the
 * hash and is therefore disconnected before the hash is destroyed.
 */
#include "HostKit/linux/DesktopEntries.h"

#include "HostKit/linux/GLibHandles.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <QByteArray>
#include <QList>

namespace tovarine::hostkit {

namespace {

bool listsTerminalEmulator(GAppInfo* info)
{
    if (!G_IS_DESKTOP_APP_INFO(info))
        return false;
    const char* categories = g_desktop_app_info_get_categories(G_DESKTOP_APP_INFO(info));
    if (!categories)
        return false;
    // The list is compared name by name, so "System;TerminalEmulator;" matches while a longer name
    // that merely contains the word does not.
    const QList<QByteArray> listed = QByteArray(categories).split(';');
    return listed.contains(QByteArrayLiteral("TerminalEmulator"));
}

DesktopEntries::Entry entryOf(GAppInfo* info)
{
    return {QString::fromUtf8(g_app_info_get_id(info)), QString::fromUtf8(g_app_info_get_name(info)),
            listsTerminalEmulator(info)};
}

std::optional<DesktopEntries::Entry> entryNamed(const QString& id)
{
    const glib::ObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(id.toUtf8().constData()));
    if (!info)
        return std::nullopt;
    return entryOf(G_APP_INFO(info.get()));
}

void clearCache(gpointer cache)
{
    static_cast<DesktopEntries::Cache*>(cache)->clear();
}

const QString kDesktopSuffix = QStringLiteral(".desktop");

} // namespace

struct DesktopEntries::Monitor {
    glib::ObjectPtr<GAppInfoMonitor> monitor;
    gulong handler = 0;
};

DesktopEntries::DesktopEntries()
    : m_monitor(std::make_unique<Monitor>())
{
    // GIO announces installs and removals in the main context of the thread that
    // asked for the monitor; Qt's main loop runs that context.
    m_monitor->monitor.reset(g_app_info_monitor_get());
    // The swapped connection hands &m_cache to clearCache as its first argument, so this object
    // must stay at one address while connected.
    m_monitor->handler =
        g_signal_connect_swapped(m_monitor->monitor.get(), "changed", G_CALLBACK(clearCache), &m_cache);
}

DesktopEntries::~DesktopEntries()
{
    g_signal_handler_disconnect(m_monitor->monitor.get(), m_monitor->handler);
}

std::optional<DesktopEntries::Entry> DesktopEntries::entryForWindowClass(const QString& windowClass)
{
    if (windowClass.isEmpty())
        return std::nullopt;
    // A kept empty answer counts as a hit too, which spares a class without an entry the full walk
    // on each call.
    if (const auto cached = m_cache.constFind(windowClass); cached != m_cache.cend())
        return *cached;

    std::optional<Entry> found = entryNamed(windowClass + kDesktopSuffix);
    if (!found && windowClass != windowClass.toLower())
        found = entryNamed(windowClass.toLower() + kDesktopSuffix);
    if (!found) {
        const QByteArray wanted = windowClass.toUtf8();
        const glib::ObjectListPtr all(g_app_info_get_all());
        // The walk stops at the first match, compared case-sensitively; entryOf copies the
        // strings, so the answer outlives the list.
        for (GList* item = all.get(); item && !found; item = item->next) {
            auto* info = static_cast<GAppInfo*>(item->data);
            if (!G_IS_DESKTOP_APP_INFO(info))
                continue;
            const char* startupClass = g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info));
            if (startupClass && wanted == startupClass)
                found = entryOf(info);
        }
    }
    m_cache.insert(windowClass, found);
    return found;
}

std::optional<DesktopEntries::Entry> DesktopEntries::entryForApplicationId(const QString& applicationId)
{
    // A window property is another client's text: only a plain file name can be an id.
    if (applicationId.isEmpty() || applicationId.contains(QLatin1Char('/')) || applicationId.contains(QChar(0)))
        return std::nullopt;
    // The same text can have different answers as a class and as an id, since only the class
    // lookup tries lower case and StartupWMClass.
    const QString key = QChar(0) + applicationId;
    if (const auto cached = m_cache.constFind(key); cached != m_cache.cend())
        return *cached;
    const std::optional<Entry> found =
        entryNamed(applicationId.endsWith(kDesktopSuffix) ? applicationId : applicationId + kDesktopSuffix);
    m_cache.insert(key, found);
    return found;
}

} // namespace tovarine::hostkit
