// Settings: the user's choices remembered between runs, and the store that
// reads and writes them as settings.json.
//
// The record in memory is the truth and the file its copy: menus and dialogs
// change the record through SettingsStore::instance().mutable_get() and call
// save() at once, which writes the whole file again. Nothing here reports an
// error: what cannot be read keeps its default, a save that fails leaves the
// previous file as it was.
#pragma once

#include <cstdint>
#include <string>

struct Settings {
    std::string language = "auto";  // "auto" or a code of I18n::available()
    std::string theme = "auto";     // "auto" (follow the desktop), "light", "dark"
    int32_t window_x = -1;          // last position, left edge; -1 none stored
    int32_t window_y = -1;          // last position, top edge; -1 none stored
    int32_t window_width = -1;      // -1 none stored (a loaded value is >= 1)
    int32_t window_height = -1;     // -1 none stored (a loaded value is >= 1)
    bool window_maximized = false;
    int32_t start_tab = 0;          // 0 CPU, 1 mainboard, 2 memory
    // start_tab was chosen in the settings dialog: closing the window no
    // longer replaces it by the view shown then. Written only when set.
    bool start_tab_chosen = false;
    bool show_sources = false;      // rows show their source as a column

    // Colour overrides, "#RRGGBB" (upper case once loaded); empty = built-in.
    std::string bg_light, panel_light, text_light, accent_light, dim_light, hit_light;
    std::string bg_dark, panel_dark, text_dark, accent_dark, dim_dark, hit_dark;
    std::string load_low, load_mid, load_high;  // shared by both palettes

    // Empties all 15 colour overrides.
    void reset_colors();
};

// The colour overrides as {settings-file key, field}, in file order.
struct ColorField {
    const char* key;
    std::string Settings::*field;
};
constexpr int COLOR_FIELD_COUNT = 15;
extern const ColorField COLOR_FIELDS[COLOR_FIELD_COUNT];

// The settings file text of `s`: always the same layout, members in a fixed
// order, a colour member only when its override is set. Text values are
// written as held, so every text field must hold what load accepts (no
// double quote, no backslash, no line feed).
std::string settings_to_text(const Settings& s);
// Lays the values found in a settings file text over `s`, key by key; a key
// that is missing or whose value is malformed or out of range leaves the
// field as it is. Colours are stored normalised to "#RRGGBB".
void settings_from_text(const std::string& text, Settings& s);

class SettingsStore {
public:
    // The program's one store, created with the defaults (no file is read).
    static SettingsStore& instance();
    // A store of its own with the defaults; the program uses instance(),
    // tests make fresh ones.
    SettingsStore() = default;

    const Settings& get() const { return m_settings; }
    Settings& mutable_get() { return m_settings; }

    // Reads the settings file, when there is one, over the record.
    void load();
    // Writes the whole record to the settings file through a temporary file
    // and a rename: the file is replaced whole or not at all. Creates the
    // folder with its parents when missing. A process running as root
    // writes nothing below a folder that belongs to another user (a user's
    // home, with sudo keeping HOME): no root-owned file is left there.
    void save() const;
    // The folder of the settings file: $SNAP_USER_COMMON/config, else
    // $XDG_CONFIG_HOME/Corvella, else $HOME/.config/Corvella (an empty
    // variable counts as unset; "." for no HOME). Neither creates anything.
    std::string dir() const;
    // settings.json in dir().
    std::string path() const;

    // Largest settings file read; anything beyond is ignored.
    static constexpr std::size_t MAX_FILE_BYTES = 1u << 20;

private:
    Settings m_settings;
};
