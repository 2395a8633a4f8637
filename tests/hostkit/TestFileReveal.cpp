/*
 * Checks that revealing a file asks the desktop's file manager over D-Bus, and opens the
 * containing folder when there is none. A fake file manager owns the well-known bus name from its
 * own thread and records the URIs it is sent. The test thread reads them under a mutex, next to
 * the launches recorded by the fake desktop applications. The fake lives only as long as its test,
 * so the fallback test runs without it.
 */
#include "HostKit/FileReveal.h"
#include "support/FakeDesktopApplications.h"

#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <gio/gio.h>

#include <future>
#include <thread>

using namespace tovarine::hostkit;
using namespace tovarine::test;

namespace {

constexpr char kIntrospection[] = "<node><interface name='org.freedesktop.FileManager1'>"
                                  "<method name='ShowItems'><arg type='as' name='URIs' direction='in'/>"
                                  "<arg type='s' name='StartupId' direction='in'/></method>"
                                  "</interface></node>";

/// A file manager on the session bus, on a thread of its own with its own
/// connection: it records the URIs each ShowItems call names.
class FakeFileManager final {
public:
    FakeFileManager()
    {
        std::promise<bool> ready;
        auto started = ready.get_future();
        // The thread starts in the constructor's body, when all members exist. m_thread is
        // declared first, so starting it in an initializer list would let run() touch m_loop and
        // m_mutex before they were constructed.
        m_thread = std::thread([this, &ready] { run(ready); });
        // Waits until run() has reported. `ready` is a local that run() uses by reference, and
        // m_loop is set before the report, so the destructor can read it.
        m_ready = started.get();
    }
    ~FakeFileManager()
    {
        if (m_loop)
            g_main_loop_quit(m_loop);
        // run() frees the loop, the connection and the context on its own thread. The join waits
        // for that, and destroying a thread still joinable would end the process.
        m_thread.join();
    }

    bool isReady() const { return m_ready; }
    QStringList uris() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_uris;
    }

private:
    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<FakeFileManager*>(data);
        if (g_strcmp0(method, "ShowItems") == 0) {
            GVariantIter* iterator = nullptr;
            const gchar* startup = nullptr;
            // `as` allocates an iterator, freed below; `&s` only borrows from the parameters, so
            // neither the startup id nor the URIs are freed.
            g_variant_get(parameters, "(as&s)", &iterator, &startup);
            const gchar* uri = nullptr;
            const QMutexLocker locker(&self->m_mutex);
            while (g_variant_iter_loop(iterator, "&s", &uri))
                self->m_uris << QString::fromUtf8(uri);
            g_variant_iter_free(iterator);
        }
        // ShowItems returns nothing, so the reply is empty. It is sent after the URIs are stored:
        // a caller that has its reply finds them in uris().
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    void run(std::promise<bool>& ready)
    {
        GMainContext* context = g_main_context_new();
        // GDBus delivers method calls to the context that is the thread's default when the object
        // is registered. It must be pushed before that, or the loop below would never see a call.
        g_main_context_push_thread_default(context);
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // A connection of its own, not the process's shared one, so the code under test reaches
        // the fake as it would another program.
        GDBusConnection* connection = address
                                          ? g_dbus_connection_new_for_address_sync(
                                                address,
                                                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                nullptr, nullptr, nullptr)
                                          : nullptr;
        g_free(address);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable table = {onCall, nullptr, nullptr, {}};
        guint registration = 0;
        bool owned = false;
        if (connection && node) {
            // The object is registered before the name is requested, so nobody can find the name
            // and call an object that is not there yet.
            registration = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                                             node->interfaces[0], &table, this, nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.FileManager1", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                // 1 means this connection is now the name's primary owner. With a real file
                // manager on the bus the request is turned down instead of queued, and isReady()
                // is false.
                owned = result == 1;
                g_variant_unref(reply);
            }
        }
        m_loop = g_main_loop_new(context, FALSE);
        ready.set_value(registration != 0 && owned);
        // The loop runs even when the setup failed, so the destructor ends the thread the same way
        // in both cases.
        g_main_loop_run(m_loop);
        if (registration)
            g_dbus_connection_unregister_object(connection, registration);
        if (connection) {
            // Closing the connection makes the bus drop the name, so a later test starts with no
            // file manager.
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        if (node)
            g_dbus_node_info_unref(node);
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::thread m_thread;
    GMainLoop* m_loop = nullptr;
    bool m_ready = false;
    mutable QMutex m_mutex;
    QStringList m_uris;
};

} // namespace

class TestFileReveal final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void theFileManagerIsAskedForTheExactURI()
    {
        FakeFileManager fileManager;
        QVERIFY(fileManager.isReady());
        FakeDesktopApplications applications;
        const auto revealer = createFileRevealer(applications);

        // The file is never created; only its name matters. The spaces and the accented letter are
        // there to need escaping.
        const QString path = m_dir.filePath(QStringLiteral("Tovarine 0.3 \u00e9.tar.gz"));
        QString error;
        QVERIFY2(revealer->reveal(path, &error), qPrintable(error));
        // Slashes are kept as separators, while a space becomes %20 and U+00E9 its two UTF-8
        // bytes, %C3%A9.
        const QString expected = QStringLiteral("file://") +
                                 QString::fromUtf8(QUrl::toPercentEncoding(m_dir.path(), "/")) +
                                 QStringLiteral("/Tovarine%200.3%20%C3%A9.tar.gz");
        QCOMPARE(fileManager.uris(), QStringList{expected});
        // Once the file manager has answered, the folder must not be opened as well.
        QCOMPARE(applications.launches(), QList<FakeDesktopApplications::Launch>());
    }

    void withoutAFileManagerTheFolderIsOpened()
    {
        FakeDesktopApplications applications;
        const auto revealer = createFileRevealer(applications);
        const QString path = m_dir.filePath(QStringLiteral("Tovarine-0.3.0.tar.gz"));
        QString error;
        QVERIFY2(revealer->reveal(path, &error), qPrintable(error));
        QCOMPARE(applications.launches(),
                 (QList<FakeDesktopApplications::Launch>{{QString(), {QUrl::fromLocalFile(m_dir.path()).toString()}}}));

        // With no file manager and the folder's launch failing too, nothing is left to try:
        // reveal() must return false and give a reason.
        applications.failingURIs = {QUrl::fromLocalFile(m_dir.path()).toString()};
        QVERIFY(!revealer->reveal(path, &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileReveal)
#include "TestFileReveal.moc"
