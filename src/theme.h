// Colours: the colour value type and its conversions, the built-in light and
// dark palettes with the user's overrides laid over them, and the GTK style
// sheet generated from a palette. No GTK here: the shell loads the sheet.
#pragma once

#include <string>

#include "settings.h"

// One colour, each channel 0 to 1.
struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

// Six hexadecimal digits (either case), optionally after one "#": sets `out`
// and returns true. Anything else returns false and leaves `out` untouched.
bool hex_to_rgb(const std::string& text, Rgb& out);
// "#RRGGBB", upper case; each channel scaled by 255, rounded, clamped 0..255.
std::string rgb_to_hex(const Rgb& c);
// fg × alpha + bg × (1 − alpha), per channel.
Rgb mix(const Rgb& fg, const Rgb& bg, double alpha);
// rgb_to_hex of mix() when both texts are colours; else `fg` unchanged.
std::string mix_hex(const std::string& fg, const std::string& bg, double alpha);
// A text hex_to_rgb accepts as "#RRGGBB" in upper case; empty otherwise.
std::string normalize_hex(const std::string& text);

// The colours everything is painted with, each "#RRGGBB".
// A default-constructed palette is the light one.
struct Palette {
    bool dark = false;
    std::string background = "#F2F1F0";  // window and page
    std::string panel = "#FFFFFF";       // cards, lists, menus, entries
    std::string text = "#2E3436";
    std::string accent = "#1A5FB4";      // titles, figures, selection, focus
    std::string dim = "#5E5C64";         // secondary text
    std::string search_hit = "#F5C211";  // background of a search hit
    std::string load_low = "#2EA043";    // the load ramp of drawn cards
    std::string load_mid = "#E3B341";
    std::string load_high = "#E5484D";

    static Palette light();
    static Palette dark_();
    // The built-in light or dark palette with the valid, non-empty overrides
    // of that variant (and the shared load colours) of `s` applied.
    static Palette from_settings(const Settings& s, bool dark);
};

// The application style sheet for `p`; `font_family` is the one of the
// language in use (I18n::ui_font_family) and styles the name cells.
std::string build_css(const Palette& p, const std::string& font_family);
