#include "HostKit/MotionPreference.h"

#include "HostKit/linux/GLibHandles.h"

#include <gio/gio.h>

namespace tovarine::hostkit {
namespace {

struct SchemaUnref {
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};

class GSettingsMotionPreference final : public MotionPreference {
public:
    GSettingsMotionPreference(const QString& schemaId, const QString& key)
        : m_schemaId(schemaId.toUtf8())
        , m_key(key.toUtf8())
    {
    }

    bool reduceMotion() const override
    {
        // Opened at the first read, not at start: the settings backend costs the start
        // several milliseconds and is needed only once something animates.
        if (!m_opened) {
            m_opened = true;
            m_settings = openSettings();
        }
        if (!m_settings)
            return false;
        return !g_settings_get_boolean(m_settings.get(), m_key.constData());
    }

private:
    glib::ObjectPtr<GSettings> openSettings() const
    {
        // GLib aborts the process on a GSettings over a missing schema or a read of a
        // missing key, so both are looked up first.
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source)
            return {};
        const std::unique_ptr<GSettingsSchema, SchemaUnref> schema(
            g_settings_schema_source_lookup(source, m_schemaId.constData(), TRUE));
        if (!schema || !g_settings_schema_has_key(schema.get(), m_key.constData()))
            return {};
        const std::unique_ptr<GSettingsSchemaKey, void (*)(GSettingsSchemaKey*)> schemaKey(
            g_settings_schema_get_key(schema.get(), m_key.constData()), g_settings_schema_key_unref);
        if (!g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey.get()), G_VARIANT_TYPE_BOOLEAN))
            return {};
        return glib::ObjectPtr<GSettings>(g_settings_new_full(schema.get(), nullptr, nullptr));
    }

    QByteArray m_schemaId;
    QByteArray m_key;
    mutable bool m_opened = false;
    mutable glib::ObjectPtr<GSettings> m_settings;
};

} // namespace

std::unique_ptr<MotionPreference> createMotionPreference(const QString& schemaId, const QString& key)
{
    return std::make_unique<GSettingsMotionPreference>(schemaId, key);
}

} // namespace tovarine::hostkit
