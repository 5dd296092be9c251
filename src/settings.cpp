// The settings file is the user's own file, not a system file: its place
// comes from the environment, so it is read with util::read_own_file and
// written here directly, never below the fixture root of the system readers.
#include "settings.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <glib.h>

#include "i18n.h"
#include "theme.h"
#include "util.h"

const ColorField COLOR_FIELDS[COLOR_FIELD_COUNT] = {
    {"bg_light", &Settings::bg_light},     {"panel_light", &Settings::panel_light},
    {"text_light", &Settings::text_light}, {"accent_light", &Settings::accent_light},
    {"dim_light", &Settings::dim_light},   {"hit_light", &Settings::hit_light},
    {"bg_dark", &Settings::bg_dark},       {"panel_dark", &Settings::panel_dark},
    {"text_dark", &Settings::text_dark},   {"accent_dark", &Settings::accent_dark},
    {"dim_dark", &Settings::dim_dark},     {"hit_dark", &Settings::hit_dark},
    {"load_low", &Settings::load_low},     {"load_mid", &Settings::load_mid},
    {"load_high", &Settings::load_high},
};

void Settings::reset_colors() {
    for (const ColorField& c : COLOR_FIELDS) (this->*c.field).clear();
}

namespace {

// ---- Writing ---------------------------------------------------------------

void member(std::string& out, const char* key, const std::string& value, bool quoted) {
    if (out.size() > 2) out += ",\n";  // after "{\n" every member closes the one before
    out += "  \"";
    out += key;
    out += "\": ";
    if (quoted) out += '"';
    out += value;
    if (quoted) out += '"';
}

void text_member(std::string& out, const char* key, const std::string& v) { member(out, key, v, true); }
void int_member(std::string& out, const char* key, int32_t v) { member(out, key, std::to_string(v), false); }
void bool_member(std::string& out, const char* key, bool v) { member(out, key, v ? "true" : "false", false); }

// ---- Reading: every key is looked up by name in the whole text --------------

// Position just after the first quoted occurrence of `key`, or npos.
size_t after_key(const std::string& text, const char* key) {
    std::string quoted = std::string("\"") + key + "\"";
    size_t at = text.find(quoted);
    return at == std::string::npos ? at : at + quoted.size();
}

// The text between the first pair of double quotes after the key's colon;
// empty when any part is missing.
std::string text_value(const std::string& text, const char* key) {
    size_t p = after_key(text, key);
    if (p == std::string::npos) return {};
    p = text.find(':', p);
    if (p == std::string::npos) return {};
    size_t open = text.find('"', p);
    if (open == std::string::npos) return {};
    size_t close = text.find('"', open + 1);
    if (close == std::string::npos) return {};
    return text.substr(open + 1, close - open - 1);
}

// The number after the key's colon, up to "," "}" or a line feed: true is 1,
// false 0, otherwise plain decimal digits with an optional leading "-" that
// fit in 32 bits. `def` for anything else (a quoted number included).
int32_t number_value(const std::string& text, const char* key, int32_t def) {
    size_t p = after_key(text, key);
    if (p == std::string::npos) return def;
    p = text.find(':', p);
    if (p == std::string::npos) return def;
    ++p;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    size_t end = text.find_first_of(",}\n", p);
    std::string v = util::trim(text.substr(p, end == std::string::npos ? std::string::npos : end - p));
    if (v == "true") return 1;
    if (v == "false") return 0;
    size_t digits = !v.empty() && v[0] == '-' ? 1 : 0;
    if (digits >= v.size()) return def;
    int64_t n = 0;
    for (size_t i = digits; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9') return def;
        n = n * 10 + (v[i] - '0');
        // Beyond the 32-bit range the value is no position or size anyone
        // stored; the default is safer than a wrapped number.
        if (n > int64_t(INT32_MAX) + 1) return def;
    }
    if (digits) n = -n;
    if (n > INT32_MAX || n < INT32_MIN) return def;
    return static_cast<int32_t>(n);
}

bool known_language(const std::string& code) {
    if (code == "auto") return true;
    for (const LanguageInfo& l : I18n::available())
        if (l.code == code) return true;
    return false;
}

// ---- The file --------------------------------------------------------------

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// True when `dir` or a folder above it exists and belongs to a user other
// than root: the settings of a window run as root (sudo keeps HOME, or
// XDG_CONFIG_HOME) would otherwise leave root-owned files in that user's home.
bool below_other_users_folder(const std::string& dir) {
    gchar* abs = g_canonicalize_filename(dir.c_str(), nullptr);
    std::string p = abs;
    g_free(abs);
    for (;;) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0 && st.st_uid != 0) return true;
        size_t slash = p.find_last_of('/');
        if (slash == std::string::npos || p == "/") return false;
        p = slash == 0 ? "/" : p.substr(0, slash);
    }
}

}  // namespace

std::string settings_to_text(const Settings& s) {
    std::string out = "{\n";
    text_member(out, "language", s.language);
    text_member(out, "theme", s.theme);
    int_member(out, "window_x", s.window_x);
    int_member(out, "window_y", s.window_y);
    int_member(out, "window_width", s.window_width);
    int_member(out, "window_height", s.window_height);
    bool_member(out, "window_maximized", s.window_maximized);
    int_member(out, "start_tab", s.start_tab);
    if (s.start_tab_chosen) bool_member(out, "start_tab_chosen", true);
    bool_member(out, "show_sources", s.show_sources);
    for (const ColorField& c : COLOR_FIELDS)
        if (!(s.*c.field).empty()) text_member(out, c.key, s.*c.field);
    out += "\n}\n";
    return out;
}

void settings_from_text(const std::string& text, Settings& s) {
    std::string language = text_value(text, "language");
    if (known_language(language)) s.language = language;
    std::string theme = text_value(text, "theme");
    if (theme == "auto" || theme == "light" || theme == "dark") s.theme = theme;
    for (const ColorField& c : COLOR_FIELDS) {
        // Stored as "#RRGGBB" whatever the file holds, so the style sheet
        // (which needs the "#") and the drawn cards see the same colour.
        std::string colour = normalize_hex(text_value(text, c.key));
        if (!colour.empty()) s.*c.field = colour;
    }
    s.window_x = number_value(text, "window_x", s.window_x);
    s.window_y = number_value(text, "window_y", s.window_y);
    s.window_width = number_value(text, "window_width", s.window_width);
    s.window_height = number_value(text, "window_height", s.window_height);
    s.window_maximized = number_value(text, "window_maximized", s.window_maximized) != 0;
    s.show_sources = number_value(text, "show_sources", s.show_sources) != 0;
    s.start_tab = number_value(text, "start_tab", s.start_tab);
    s.start_tab_chosen = number_value(text, "start_tab_chosen", s.start_tab_chosen) != 0;
    if (s.start_tab < 0 || s.start_tab > 2) s.start_tab = 0;
    if (s.window_width < 1) s.window_width = -1;
    if (s.window_height < 1) s.window_height = -1;
}

SettingsStore& SettingsStore::instance() {
    static SettingsStore store;
    return store;
}

std::string SettingsStore::dir() const {
    std::string dir;
    std::string snap = env("SNAP_USER_COMMON");
    std::string xdg = env("XDG_CONFIG_HOME");
    std::string home = env("HOME");
    if (!snap.empty())
        dir = snap + "/config";
    else if (!xdg.empty())
        dir = xdg + "/Corvella";
    else
        dir = (home.empty() ? std::string(".") : home) + "/.config/Corvella";
    return dir;
}

std::string SettingsStore::path() const { return dir() + "/settings.json"; }

void SettingsStore::load() {
    std::string text = util::read_own_file(path(), MAX_FILE_BYTES);
    if (!text.empty()) settings_from_text(text, m_settings);
}

void SettingsStore::save() const {
    const std::string folder = dir();
    if (::geteuid() == 0 && below_other_users_folder(folder)) return;
    g_mkdir_with_parents(folder.c_str(), 0700);  // a failure shows as a failed write
    const std::string target = folder + "/settings.json";
    const std::string text = settings_to_text(m_settings);
    // A name of this save's own, created exclusively: two running instances
    // never write into each other's temporary file, and a stale one is never
    // reused. Until the rename the settings file itself is not touched.
    std::string templ = target + ".XXXXXX.tmp";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0) return;
    // Written out and on disk before it replaces the old file, so a full
    // disk or a crash leaves either the old settings or the new ones.
    bool ok = util::write_all(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(name.data(), target.c_str()) != 0) ::unlink(name.data());
}
