// fake_portal: the Settings interface of a desktop portal, as much of it as
// the window uses, on the session bus that DBUS_SESSION_BUS_ADDRESS names.
// Built with the tests, never installed.
//
//   fake_portal REPLY
//     REPLY "u:N"    Read answers the colour scheme N as the portal does,
//                    a uint32 inside two variants
//           "s:TEXT" Read answers a text instead of a number
//           "wrong"  Read replies with the type (s) instead of (v)
//           "error"  Read replies with an error
//           "hang"   Read never replies
//
// Commands on standard input, one a line:
//   emit NAMESPACE KEY u:N | s:TEXT   SettingChanged with (ssv)
//   emit-wrong                        SettingChanged with (ss)
// It prints "ready" once it owns its name and "read NAMESPACE KEY" for each
// Read it receives.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const XML =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "</interface></node>";

std::string g_reply;
GDBusConnection* g_bus = nullptr;
std::vector<GDBusMethodInvocation*> g_held;  // Reads never answered

// "u:N" or "s:TEXT" as a value, or null.
GVariant* value_of(const std::string& text) {
    if (text.rfind("u:", 0) == 0) return g_variant_new_uint32(static_cast<guint32>(std::stoul(text.substr(2))));
    if (text.rfind("s:", 0) == 0) return g_variant_new_string(text.substr(2).c_str());
    return nullptr;
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
    const char* ns = "";
    const char* key = "";
    g_variant_get(params, "(&s&s)", &ns, &key);
    std::printf("%s %s %s\n", std::strcmp(method, "Read") == 0 ? "read" : method, ns, key);
    std::fflush(stdout);
    if (g_reply == "hang") {
        g_held.push_back(invocation);
    } else if (g_reply == "error") {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no");
    } else if (g_reply == "wrong") {
        // Bypasses the introspection check, as a broken portal would.
        GDBusMessage* reply = g_dbus_message_new_method_reply(g_dbus_method_invocation_get_message(invocation));
        g_dbus_message_set_body(reply, g_variant_new("(s)", "dark"));
        g_dbus_connection_send_message(g_bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reply);
        g_object_unref(invocation);
    } else {
        GVariant* v = value_of(g_reply);
        if (!v) v = g_variant_new_uint32(0);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_variant(v)));
    }
}

gboolean on_input(GIOChannel* in, GIOCondition, gpointer loop) {
    gchar* line = nullptr;
    if (g_io_channel_read_line(in, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }
    gchar** words = g_strsplit(g_strstrip(line), " ", 4);
    GVariant* params = nullptr;
    if (g_strcmp0(words[0], "emit") == 0 && words[1] && words[2] && words[3]) {
        if (GVariant* v = value_of(words[3])) params = g_variant_new("(ssv)", words[1], words[2], v);
    } else if (g_strcmp0(words[0], "emit-wrong") == 0) {
        params = g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme");
    }
    if (params)
        g_dbus_connection_emit_signal(g_bus, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged", params, nullptr);
    g_dbus_connection_flush_sync(g_bus, nullptr, nullptr);
    std::printf("done\n");
    std::fflush(stdout);
    g_strfreev(words);
    g_free(line);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    g_reply = argv[1];
    GError* error = nullptr;
    g_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!g_bus) {
        std::fprintf(stderr, "fake_portal: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(XML, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(g_bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                      nullptr, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        g_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!owned) {
        std::fprintf(stderr, "fake_portal: %s\n", error->message);
        return 1;
    }
    g_variant_unref(owned);
    std::printf("ready\n");
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP), on_input, loop);
    g_main_loop_run(loop);
    return 0;
}
