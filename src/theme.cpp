#include "theme.h"

#include <cstdio>

#include "util.h"

namespace {

// The six digits of a colour text, or nullptr when it is none.
const char* colour_digits(const std::string& text) {
    size_t start = !text.empty() && text[0] == '#' ? 1 : 0;
    if (text.size() != start + 6) return nullptr;
    for (size_t i = start; i < text.size(); ++i)
        if (util::hex_digit(text[i]) < 0) return nullptr;
    return text.c_str() + start;
}

int channel_byte(double v) {
    double scaled = 255.0 * v + 0.5;
    if (!(scaled >= 0)) return 0;  // NaN too
    if (scaled >= 255) return 255;
    return static_cast<int>(scaled);
}

// The colour of a palette field for the sheet, "#RRGGBB"; a text that is no
// colour falls back to the built-in one, so the sheet always parses.
std::string sheet_colour(const std::string& value, const std::string& builtin) {
    std::string c = normalize_hex(value);
    return c.empty() ? builtin : c;
}

// Sets `field` to the override when it is a colour.
void overlay(std::string& field, const std::string& override_text) {
    std::string c = normalize_hex(override_text);
    if (!c.empty()) field = c;
}

// The sheet: the rules in their fixed order. Every "@name@" is a place that
// build_css fills; colour words in comments refer to the palette.
//  - Buttons, dialogs and focus outlines take the program's palette, so a
//    system theme without a dark variant or with another accent colour does
//    not show through.
//  - The command block is a translucent lightening or darkening: the dark
//    panel colour lies too close to the window background.
//  - Colour swatches carry their own border, so a near-black colour stays
//    visible on a near-black dialog.
//  - The page's inner spacing is padding on the page widget, not a margin
//    around it: nothing paints the background of a margin.
//  - Numbers in rows use a fixed-width font, so sizes and clocks line up.
//  - A tab button draws no shadow (the system theme's buttons would show as
//    a raised box behind every tab), and its label takes the button's
//    colour: the rule for all labels would otherwise win over it.
const char SHEET[] = R"css(/* Corvella */
window, dialog, box, paned, notebook { background-color: @bg@; color: @text@; }
.tabbar { background-color: @bg@; border-bottom: 1px solid @line@; padding: 6px 12px 0 12px; }
.tab-button { background-image: none; background-color: transparent; border: none;
  border-bottom: 3px solid transparent; border-radius: 6px 6px 0 0; padding: 6px 16px 5px 16px;
  color: @dim@; font-weight: normal; box-shadow: none; text-shadow: none; }
.tab-button:hover { background-color: @tint@; color: @text@; }
.tab-button:checked { color: @accent@; font-weight: bold; border-bottom-color: @accent@;
  background-color: transparent; }
.tab-button label { color: inherit; }
.stat { background-color: @panel@; border: 1px solid @line@; border-radius: 8px;
  padding: 8px 12px 7px 12px; }
.stat-value { font-size: 172%; font-weight: bold; color: @accent@; font-family: monospace; }
.stat-unit { font-size: 125%; color: @dim@; }
.stat-label { font-size: 86%; color: @dim@; }
menubar { background-color: @raised@; color: @text@; border-bottom: 1px solid @line@; padding: 1px 4px; }
menubar > menuitem { padding: 4px 10px; border-radius: 5px; }
menubar > menuitem:hover { background-color: @accent@; color: #FFFFFF; }
menu, popover, .popup { background-color: @panel@; color: @text@; }
menu menuitem { padding: 5px 8px; }
menu menuitem:hover { background-color: @accent@; color: #FFFFFF; }
treeview.view, .view { background-color: @panel@; color: @text@; }
scrolledwindow, viewport, stack { background-color: @bg@; color: @text@; }
treeview.view { -GtkTreeView-grid-line-width: 0; -GtkTreeView-vertical-separator: 2; }
treeview.view:selected, treeview.view:selected:focus, treeview.view:selected:hover {
  background-color: @accent@; color: #FFFFFF; }
treeview.view:hover { background-color: @tint@; }
treeview.view header button { background-color: @raised@; color: @dim@; border: none;
  border-bottom: 1px solid @line@; padding: 6px 8px; font-weight: bold; }
treeview.view header button:hover { background-color: @tint@; }
entry, entry.search, spinbutton { background-color: @panel@; color: @text@; border: 1px solid @line@;
  border-radius: 6px; padding: 5px 8px; }
entry:focus { border-color: @accent@; }
button { border-radius: 6px; background-image: none; background-color: @raised@; color: @text@;
  border: 1px solid @line@; padding: 5px 14px; }
button:hover { background-color: @tint@; }
*:focus, *:focus-visible { outline-color: @accent@; }
button:active, button:checked { background-color: @accent@; color: #FFFFFF; border-color: @accent@; }
button:disabled { color: @dim@; background-color: @bg@; }
button.suggested-action { background-color: @accent@; color: #FFFFFF; border-color: @accent@; }
button.destructive-action { background-color: #C0392B; color: #FFFFFF; border-color: #A93226; }
button.destructive-action:hover { background-color: #D14434; }
messagedialog, messagedialog box, messagedialog label, dialog box, dialog label, headerbar {
  background-color: @bg@; color: @text@; }
messagedialog label, dialog label { background-color: transparent; }
label { color: @text@; }
.section-title { color: @accent@; font-weight: bold; }
.dim-text, .tree-summary { color: @dim@; font-size: 90%; }
.name-cell { font-family: @font@; }
.cmd-block { background-color: @cmd@; border: 1px solid @accent@; border-radius: 4px; padding: 8px 10px; }
.statusbar { padding: 4px 10px; font-size: 90%; color: @dim@; background-color: @raised@;
  border-top: 1px solid @line@; }
.search-hit { background-color: @hit@; }
scrollbar { background-color: transparent; }
scrollbar slider { border-radius: 8px; min-width: 8px; min-height: 8px; }
paned > separator { background-color: @line@; min-width: 1px; }
.color-swatch, .color-swatch colorswatch, .color-swatch button { border: 1px solid @swatch@;
  border-radius: 4px; min-width: 44px; min-height: 22px; }
.card { background-color: @panel@; border: 1px solid @line@; border-radius: 8px; padding: 10px 12px; }
.card-title { color: @accent@; font-weight: bold; font-size: 92%; }
.headline { font-size: 155%; font-weight: bold; color: @text@; }
.subline { color: @dim@; font-size: 105%; }
.row-name { color: @dim@; font-size: 92%; }
.row-value { color: @text@; }
.row-value-num { color: @text@; font-family: monospace; }
.chip { background-color: @chip@; color: @text@; border: 1px solid @line@; border-radius: 10px;
  padding: 2px 8px; font-family: monospace; font-size: 88%; }
.slot, .slot-empty { background-color: @panel@; border: 1px solid @line@; border-radius: 6px;
  padding: 8px 10px; }
.slot-empty { border-style: dashed; background-color: transparent; }
.slot-size { font-family: monospace; font-weight: bold; font-size: 118%; color: @accent@; }
.link-button { padding: 1px 8px; font-size: 90%; }
.page { background-color: @bg@; padding: 12px 14px 16px 14px; }
)css";

}  // namespace

bool hex_to_rgb(const std::string& text, Rgb& out) {
    const char* d = colour_digits(text);
    if (!d) return false;
    out.r = (util::hex_digit(d[0]) * 16 + util::hex_digit(d[1])) / 255.0;
    out.g = (util::hex_digit(d[2]) * 16 + util::hex_digit(d[3])) / 255.0;
    out.b = (util::hex_digit(d[4]) * 16 + util::hex_digit(d[5])) / 255.0;
    return true;
}

std::string rgb_to_hex(const Rgb& c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", channel_byte(c.r), channel_byte(c.g), channel_byte(c.b));
    return buf;
}

Rgb mix(const Rgb& fg, const Rgb& bg, double alpha) {
    return {fg.r * alpha + bg.r * (1 - alpha), fg.g * alpha + bg.g * (1 - alpha),
            fg.b * alpha + bg.b * (1 - alpha)};
}

std::string mix_hex(const std::string& fg, const std::string& bg, double alpha) {
    Rgb f, b;
    if (!hex_to_rgb(fg, f) || !hex_to_rgb(bg, b)) return fg;
    return rgb_to_hex(mix(f, b, alpha));
}

std::string normalize_hex(const std::string& text) {
    const char* d = colour_digits(text);
    if (!d) return {};
    std::string out = "#";
    for (int i = 0; i < 6; ++i) out += static_cast<char>(d[i] >= 'a' ? d[i] - 'a' + 'A' : d[i]);
    return out;
}

Palette Palette::light() { return Palette(); }

Palette Palette::dark_() {
    Palette p;
    p.dark = true;
    p.background = "#17171A";
    p.panel = "#212126";
    p.text = "#F2F2F5";
    p.accent = "#7FB3F5";
    p.dim = "#ADADB5";
    p.search_hit = "#7A5E00";
    return p;  // the load ramp is the same in both
}

Palette Palette::from_settings(const Settings& s, bool dark) {
    Palette p = dark ? dark_() : light();
    overlay(p.background, dark ? s.bg_dark : s.bg_light);
    overlay(p.panel, dark ? s.panel_dark : s.panel_light);
    overlay(p.text, dark ? s.text_dark : s.text_light);
    overlay(p.accent, dark ? s.accent_dark : s.accent_light);
    overlay(p.dim, dark ? s.dim_dark : s.dim_light);
    overlay(p.search_hit, dark ? s.hit_dark : s.hit_light);
    overlay(p.load_low, s.load_low);
    overlay(p.load_mid, s.load_mid);
    overlay(p.load_high, s.load_high);
    return p;
}

std::string build_css(const Palette& p, const std::string& font_family) {
    const Palette base = p.dark ? Palette::dark_() : Palette::light();
    const std::string bg = sheet_colour(p.background, base.background);
    const std::string panel = sheet_colour(p.panel, base.panel);
    const std::string text = sheet_colour(p.text, base.text);
    const std::string accent = sheet_colour(p.accent, base.accent);
    struct Place {
        const char* name;
        std::string value;
    };
    const Place places[] = {
        {"bg", bg},
        {"panel", panel},
        {"text", text},
        {"accent", accent},
        {"dim", sheet_colour(p.dim, base.dim)},
        {"hit", sheet_colour(p.search_hit, base.search_hit)},
        {"line", mix_hex(text, panel, 0.16)},
        {"tint", mix_hex(accent, panel, 0.14)},
        {"raised", mix_hex(panel, bg, 0.55)},
        {"cmd", p.dark ? "rgba(255,255,255,0.10)" : "rgba(0,0,0,0.07)"},
        {"swatch", p.dark ? "#8A8A8E" : "#909090"},
        {"chip", p.dark ? "rgba(255,255,255,0.07)" : "rgba(0,0,0,0.05)"},
        {"font", font_family},
    };
    // One pass over the template; filled-in text is never looked at again.
    std::string out;
    out.reserve(sizeof SHEET + 1024);
    const std::string sheet = SHEET;
    size_t pos = 0;
    while (true) {
        size_t at = sheet.find('@', pos);
        if (at == std::string::npos) break;
        size_t end = sheet.find('@', at + 1);
        if (end == std::string::npos) break;
        out.append(sheet, pos, at - pos);
        std::string name = sheet.substr(at + 1, end - at - 1);
        for (const Place& pl : places)
            if (name == pl.name) out += pl.value;
        pos = end + 1;
    }
    out.append(sheet, pos, std::string::npos);
    return out;
}
