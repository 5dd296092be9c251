/*
 * Reads the desktop's dark or light preference over D-Bus, once by a call or repeatedly through a
 * signal. The reply and the signal's payload are both decoded by scheme_of. read_scheme and watch
 * accept a null bus, so a failed connect_session_bus needs no check in between.
 */
#include "portal.h"

#include <cstring>

namespace portal {

Scheme scheme_of(GVariant* value) {
    if (!value) return Scheme::None;
    GVariant* v = g_variant_ref(value);
    // The portal nests the value in one variant or more.
    while (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
        // Gives a new reference to the content, so the outer variant can be released first. A
        // uint32 1 inside two variants takes two passes and yields Dark.
        GVariant* inner = g_variant_get_variant(v);
        g_variant_unref(v);
        v = inner;
    }
    Scheme s = Scheme::None;
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
        guint32 n = g_variant_get_uint32(v);
        s = n == 1 ? Scheme::Dark : n == 2 ? Scheme::Light : Scheme::None;
    }
    g_variant_unref(v);
    return s;
}

GDBusConnection* connect_session_bus() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) return nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return bus;
}

Scheme read_scheme(GDBusConnection* bus, int timeout_ms) {
    if (!bus) return Scheme::None;
    // With "(v)" as the expected type GIO reports any other reply as an error, so child 0 exists
    // below.
    GVariant* reply = g_dbus_connection_call_sync(bus, BUS_NAME, OBJECT_PATH, INTERFACE, "Read",
                                                  g_variant_new("(ss)", APPEARANCE, COLOR_SCHEME),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms,
                                                  nullptr, nullptr);
    if (!reply) return Scheme::None;
    GVariant* value = g_variant_get_child_value(reply, 0);
    Scheme s = scheme_of(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return s;
}

bool scheme_change(GVariant* params, Scheme& out) {
    // g_variant_get needs a matching type; without this check strcmp could be handed null names.
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)"))) return false;
    const char* ns = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(params, "(&s&sv)", &ns, &key, &value);
    bool hit = std::strcmp(ns, APPEARANCE) == 0 && std::strcmp(key, COLOR_SCHEME) == 0;
    // Without a match out keeps its old value; a matching key with value 0 stores None and still
    // returns true.
    if (hit) out = scheme_of(value);
    g_variant_unref(value);
    return hit;
}

guint watch(GDBusConnection* bus, GDBusSignalCallback callback, gpointer data) {
    if (!bus) return 0;
    // No destroy function is passed, so data must stay valid as long as the subscription.
    return g_dbus_connection_signal_subscribe(bus, BUS_NAME, INTERFACE, "SettingChanged", OBJECT_PATH, nullptr,
                                              G_DBUS_SIGNAL_FLAGS_NONE, callback, data, nullptr);
}

}  // namespace portal
