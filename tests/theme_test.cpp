// Colours, palettes with overrides, and the text of the style sheet (GTK's
// own reading of the sheet is tested in the window tests).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "theme.h"

namespace {

TEST(Colours, HexTextIsReadStrictly) {
    Rgb a, b;
    ASSERT_TRUE(hex_to_rgb("#1A5FB4", a));
    ASSERT_TRUE(hex_to_rgb("1a5fb4", b));
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, b.g);
    EXPECT_EQ(a.b, b.b);
    EXPECT_DOUBLE_EQ(a.r, 0x1A / 255.0);
    EXPECT_DOUBLE_EQ(a.g, 0x5F / 255.0);
    EXPECT_DOUBLE_EQ(a.b, 0xB4 / 255.0);
    for (const char* bad : {"", "#", "#FFF", "#12345", "#1234567", "1234567", "##12345", " #123456",
                            "#12345 ", "#12G456", "#-12345", "0x1234"}) {
        SCOPED_TRACE(bad);
        Rgb out{0.25, 0.5, 0.75};
        EXPECT_FALSE(hex_to_rgb(bad, out));
        EXPECT_EQ(out.r, 0.25);
        EXPECT_EQ(out.g, 0.5);
        EXPECT_EQ(out.b, 0.75);
        EXPECT_EQ(normalize_hex(bad), "");
    }
    EXPECT_EQ(normalize_hex("1a5fb4"), "#1A5FB4");
    EXPECT_EQ(normalize_hex("#aBcDeF"), "#ABCDEF");
}

TEST(Colours, HexTextRoundTripsAndClamps) {
    for (int v = 0; v < 256; ++v) {
        char text[8];
        std::snprintf(text, sizeof text, "#%02X%02X%02X", v, 255 - v, (v * 7) & 255);
        Rgb c;
        ASSERT_TRUE(hex_to_rgb(text, c));
        EXPECT_EQ(rgb_to_hex(c), text);
    }
    EXPECT_EQ(rgb_to_hex({1, 1, 1}), "#FFFFFF");
    EXPECT_EQ(rgb_to_hex({0.5, 0.5, 0.5}), "#808080");
    EXPECT_EQ(rgb_to_hex({-1, 2, NAN}), "#00FF00");
    EXPECT_EQ(rgb_to_hex({-INFINITY, INFINITY, 1e300}), "#00FFFF");
}

TEST(Colours, MixedTextOrTheForegroundUnchanged) {
    EXPECT_EQ(mix_hex("#FFFFFF", "#000000", 0.5), "#808080");
    EXPECT_EQ(mix_hex("#FFFFFF", "#000000", 1), "#FFFFFF");
    EXPECT_EQ(mix_hex("#FFFFFF", "#000000", 0), "#000000");
    EXPECT_EQ(mix_hex("ff0000", "#0000FF", 0.25), "#4000BF");
    EXPECT_EQ(mix_hex("nonsense", "#000000", 0.5), "nonsense");
    EXPECT_EQ(mix_hex("#FFFFFF", "#00", 0.5), "#FFFFFF");
}

TEST(Palettes, OverridesOfTheVariantApply) {
    Settings s;
    s.accent_dark = "#112233";
    s.load_high = "#445566";
    s.bg_light = "abcdef";     // without "#": normalised
    s.panel_light = "#12345";  // no colour: the built-in one stays
    s.hit_light = "#FEDCBA";
    Palette light = Palette::from_settings(s, false);
    Palette dark = Palette::from_settings(s, true);
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(dark.dark);
    EXPECT_EQ(light.accent, Palette::light().accent);
    EXPECT_EQ(dark.accent, "#112233");
    EXPECT_EQ(light.load_high, "#445566");
    EXPECT_EQ(dark.load_high, "#445566");
    EXPECT_EQ(light.background, "#ABCDEF");
    EXPECT_EQ(dark.background, Palette::dark_().background);
    EXPECT_EQ(light.panel, Palette::light().panel);
    EXPECT_EQ(light.search_hit, "#FEDCBA");
    EXPECT_EQ(dark.search_hit, Palette::dark_().search_hit);
    // Without overrides: the built-in palettes themselves.
    Palette plain = Palette::from_settings(Settings(), true);
    EXPECT_EQ(build_css(plain, "monospace"), build_css(Palette::dark_(), "monospace"));
    EXPECT_EQ(Palette::dark_().background, "#17171A");
    EXPECT_EQ(Palette().text, "#2E3436");
}

// Selectors of the sheet in order (the text before each "{").
std::vector<std::string> selectors(const std::string& css) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (true) {
        size_t open = css.find('{', pos);
        if (open == std::string::npos) break;
        std::string sel = css.substr(pos, open - pos);
        size_t comment;
        while ((comment = sel.find("/*")) != std::string::npos) sel.erase(comment, sel.find("*/", comment) + 2 - comment);
        std::string clean;
        for (char c : sel) {
            if (c == '\n' || c == '\t') c = ' ';
            if (c == ' ' && (clean.empty() || clean.back() == ' ')) continue;
            clean += c;
        }
        while (!clean.empty() && clean.back() == ' ') clean.pop_back();
        out.push_back(clean);
        pos = css.find('}', open);
        if (pos == std::string::npos) break;
        ++pos;
    }
    return out;
}

// The declarations of the first rule with exactly this selector.
std::string rule(const std::string& css, const std::string& selector) {
    std::vector<std::string> sel = selectors(css);
    size_t pos = 0;
    for (const std::string& s : sel) {
        size_t open = css.find('{', pos);
        size_t close = css.find('}', open);
        if (s == selector) return css.substr(open + 1, close - open - 1);
        pos = close + 1;
    }
    return "(no rule " + selector + ")";
}

TEST(StyleSheet, TheRulesInTheirOrder) {
    const std::vector<std::string> want = {
        "window, dialog, box, paned, notebook",
        ".tabbar",
        ".tab-button",
        ".tab-button:hover",
        ".tab-button:checked",
        ".tab-button label",
        ".stat",
        ".stat-value",
        ".stat-unit",
        ".stat-label",
        "menubar",
        "menubar > menuitem",
        "menubar > menuitem:hover",
        "menu, popover, .popup",
        "menu menuitem",
        "menu menuitem:hover",
        "treeview.view, .view",
        "scrolledwindow, viewport, stack",
        "treeview.view",
        "treeview.view:selected, treeview.view:selected:focus, treeview.view:selected:hover",
        "treeview.view:hover",
        "treeview.view header button",
        "treeview.view header button:hover",
        "entry, entry.search, spinbutton",
        "entry:focus",
        "button",
        "button:hover",
        "*:focus, *:focus-visible",
        "button:active, button:checked",
        "button:disabled",
        "button.suggested-action",
        "button.destructive-action",
        "button.destructive-action:hover",
        "messagedialog, messagedialog box, messagedialog label, dialog box, dialog label, headerbar",
        "messagedialog label, dialog label",
        "label",
        ".section-title",
        ".dim-text, .tree-summary",
        ".name-cell",
        ".cmd-block",
        ".statusbar",
        ".search-hit",
        "scrollbar",
        "scrollbar slider",
        "paned > separator",
        ".color-swatch, .color-swatch colorswatch, .color-swatch button",
        ".card",
        ".card-title",
        ".headline",
        ".subline",
        ".row-name",
        ".row-value",
        ".row-value-num",
        ".chip",
        ".slot, .slot-empty",
        ".slot-empty",
        ".slot-size",
        ".link-button",
        ".page",
    };
    EXPECT_EQ(selectors(build_css(Palette::light(), "monospace")), want);
}

TEST(StyleSheet, FilledFromThePaletteAndTheVariant) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Settings s;
        s.accent_light = s.accent_dark = "#AA0011";
        Palette p = Palette::from_settings(s, dark);
        std::string css = build_css(p, "sans-serif");
        EXPECT_EQ(css.find('@'), std::string::npos);
        EXPECT_EQ(css.find("%s"), std::string::npos);
        const std::string line = mix_hex(p.text, p.panel, 0.16);
        const std::string tint = mix_hex("#AA0011", p.panel, 0.14);
        const std::string raised = mix_hex(p.panel, p.background, 0.55);
        EXPECT_NE(rule(css, ".name-cell").find("font-family: sans-serif;"), std::string::npos);
        EXPECT_NE(rule(css, ".tabbar").find("border-bottom: 1px solid " + line), std::string::npos);
        EXPECT_NE(rule(css, ".tab-button:hover").find(tint), std::string::npos);
        EXPECT_NE(rule(css, ".statusbar").find("background-color: " + raised), std::string::npos);
        EXPECT_NE(rule(css, ".card-title").find("#AA0011"), std::string::npos);
        EXPECT_NE(rule(css, ".page").find(p.background), std::string::npos);
        EXPECT_NE(rule(css, ".search-hit").find(p.search_hit), std::string::npos);
        EXPECT_NE(rule(css, ".cmd-block").find(dark ? "rgba(255,255,255,0.10)" : "rgba(0,0,0,0.07)"),
                  std::string::npos);
        EXPECT_NE(rule(css, ".color-swatch, .color-swatch colorswatch, .color-swatch button")
                      .find(dark ? "#8A8A8E" : "#909090"),
                  std::string::npos);
        EXPECT_NE(rule(css, ".chip").find(dark ? "rgba(255,255,255,0.07)" : "rgba(0,0,0,0.05)"),
                  std::string::npos);
        EXPECT_NE(rule(css, "button.destructive-action").find("#C0392B"), std::string::npos);
    }
}

TEST(StyleSheet, AColourThatIsNoneNeverReachesTheSheet) {
    Palette p = Palette::dark_();
    p.accent = "7fb3f5";      // without "#": GTK would reject it
    p.panel = "#12345";       // no colour at all
    p.dim = "red; } * { x";  // nothing but a colour may reach the text
    std::string css = build_css(p, "monospace");
    EXPECT_EQ(css, build_css(Palette::dark_(), "monospace"));
}

}  // namespace
