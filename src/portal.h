// portal: the desktop's colour-scheme preference as the desktop portal's
// Settings interface on the session bus publishes it (namespace
// "org.freedesktop.appearance", key "color-scheme"): read once, and followed
// through the portal's SettingChanged signal. GIO only, no GTK.
#pragma once

#include <gio/gio.h>

namespace portal {

constexpr const char* BUS_NAME = "org.freedesktop.portal.Desktop";
constexpr const char* OBJECT_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* INTERFACE = "org.freedesktop.portal.Settings";
constexpr const char* APPEARANCE = "org.freedesktop.appearance";
constexpr const char* COLOR_SCHEME = "color-scheme";

// The longest a Read may take: a missing or hanging portal costs no more.
constexpr int READ_TIMEOUT_MS = 500;

// What the desktop prefers; None for "no preference" and for anything the
// portal gives that is not 1 or 2.
enum class Scheme { None, Dark, Light };

// The preference in a colour-scheme value: an unsigned 32-bit 1 (dark) or 2
// (light), inside any number of variants. Null or any other value or type:
// None.
Scheme scheme_of(GVariant* value);

// A connection of its own to the session bus, or null when there is none
// (no address, nothing listening). The caller releases it.
GDBusConnection* connect_session_bus();

// One Read of the colour scheme, waiting at most `timeout_ms`: None for no
// reply, an error, a reply of another type or any other value.
Scheme read_scheme(GDBusConnection* bus, int timeout_ms = READ_TIMEOUT_MS);

// The parameters of a SettingChanged signal: true when they announce a new
// colour scheme, which goes to `out`. Parameters of another type (a damaged
// or foreign sender) are no announcement.
bool scheme_change(GVariant* params, Scheme& out);

// Subscribes `callback` to the portal's SettingChanged signal on `bus`;
// returns the subscription id (0 without a bus).
guint watch(GDBusConnection* bus, GDBusSignalCallback callback, gpointer data);

}  // namespace portal
