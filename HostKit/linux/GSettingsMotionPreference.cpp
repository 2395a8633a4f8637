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
        : m_key(key.toUtf8())
    {
        // GLib aborts the process on a GSettings over a missing schema or a read of a
        // missing key, so both are looked up first.
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source)
            return;
        const std::unique_ptr<GSettingsSchema, SchemaUnref> schema(
            g_settings_schema_source_lookup(source, schemaId.toUtf8().constData(), TRUE));
        if (!schema || !g_settings_schema_has_key(schema.get(), m_key.constData()))
            return;
        const std::unique_ptr<GSettingsSchemaKey, void (*)(GSettingsSchemaKey*)> schemaKey(
            g_settings_schema_get_key(schema.get(), m_key.constData()), g_settings_schema_key_unref);
        if (!g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey.get()), G_VARIANT_TYPE_BOOLEAN))
            return;
        m_settings.reset(g_settings_new_full(schema.get(), nullptr, nullptr));
    }

    bool reduceMotion() const override
    {
        if (!m_settings)
            return false;
        return !g_settings_get_boolean(m_settings.get(), m_key.constData());
    }

private:
    QByteArray m_key;
    glib::ObjectPtr<GSettings> m_settings;
};

} // namespace

std::unique_ptr<MotionPreference> createMotionPreference(const QString& schemaId, const QString& key)
{
    return std::make_unique<GSettingsMotionPreference>(schemaId, key);
}

} // namespace tovarine::hostkit
