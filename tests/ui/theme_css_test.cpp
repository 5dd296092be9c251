// The generated style sheet as GTK reads it: no parsing error in any variant,
// and every style class the renderer and the shell attach gets its colours.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "theme.h"

namespace {

// Starts GTK once per process: the function-local static runs gtk_init_check on the first call,
// and later calls return the stored result. gtk_init_check reports a missing display by returning
// false, where gtk_init would end the process. Every test here asserts it first, since styles,
// screens and widgets all need an initialised GTK.
bool gtk_ready() {
    static bool ok = gtk_init_check(nullptr, nullptr);
    return ok;
}

// Everything GTK says while a sheet is read: the provider's parsing errors
// and any warning logged on the way.
struct Complaints {
    // One buffer for both callbacks, one line per complaint in the order they arrive. An empty
    // string is the only sign of success, so anything appended here fails a check that expects
    // silence.
    std::string text;
    static void on_parsing_error(GtkCssProvider*, GtkCssSection* section, GError* error, gpointer data) {
        auto* c = static_cast<Complaints*>(data);
        c->text += "line " + std::to_string(gtk_css_section_get_start_line(section) + 1) + ": " + error->message + "\n";
    }
    // Collects problems that GTK logs instead of reporting as parsing errors. The domain may be
    // null, and building a std::string from a null pointer is undefined, hence the fallback to an
    // empty prefix.
    static void on_log(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer data) {
        static_cast<Complaints*>(data)->text += std::string(domain ? domain : "") + ": " + message + "\n";
    }
};

// What GTK reports when it reads `css`; empty when it reads it cleanly.
std::string complaints_about(const std::string& css) {
    // The signal and both log handlers keep a pointer to this local. They have to be gone before
    // the function returns, which is why the handlers are removed and the provider is released
    // below.
    Complaints c;
    GtkCssProvider* provider = gtk_css_provider_new();
    g_signal_connect(provider, "parsing-error", G_CALLBACK(Complaints::on_parsing_error), &c);
    // GLib calls a handler only for the levels in its mask, so messages count as complaints here
    // as much as warnings and criticals do.
    const GLogLevelFlags levels = GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_MESSAGE);
    // A log handler covers one domain, so GTK and its object system need one each. Both must be in
    // place before the load, and the returned ids are needed to take them out again.
    guint gtk_log = g_log_set_handler("Gtk", levels, Complaints::on_log, &c);
    guint gobject_log = g_log_set_handler("GLib-GObject", levels, Complaints::on_log, &c);
    GError* error = nullptr;
    // The provider is not attached to any screen, so the sheet is read without styling anything.
    // The length -1 tells GTK that the text ends at its null byte. A failed load adds a line of
    // its own, so the result is not empty even if no callback ran.
    if (!gtk_css_provider_load_from_data(provider, css.c_str(), -1, &error)) {
        c.text += std::string("load failed: ") + (error ? error->message : "?") + "\n";
        g_clear_error(&error);
    }
    g_log_remove_handler("Gtk", gtk_log);
    g_log_remove_handler("GLib-GObject", gobject_log);
    g_object_unref(provider);
    return c.text;
}

// Guards the test below, which passes on an empty string and would also pass if the collector
// caught nothing. One valid rule must give silence; a colour without its #, an unknown property
// and an unknown pseudo-class must each give some text. The wording is left open, as it belongs to
// GTK.
TEST(ThemeCss, TheCheckSeesBrokenSheets) {
    ASSERT_TRUE(gtk_ready());
    EXPECT_EQ(complaints_about(".a { color: #123456; }"), "");
    EXPECT_NE(complaints_about(".a { color: 123456; }"), "");
    EXPECT_NE(complaints_about(".a { colour: red; }"), "");
    EXPECT_NE(complaints_about("*:frobnicate { outline-color: red; }"), "");
}

// Reads 2 palettes x 2 settings x 2 fonts = 8 sheets and expects silence from each. Parsing alone
// does not show that a rule reaches a widget; EveryStyleClassGetsItsColours checks that.
TEST(ThemeCss, EveryVariantParsesWithoutAWord) {
    ASSERT_TRUE(gtk_ready());
    Settings overrides;
    // `field` is a pointer to a member of Settings, so the loop overrides each listed colour
    // without naming it. The mixed-case value also sends both letter cases through the palette and
    // into the sheet.
    for (const ColorField& c : COLOR_FIELDS) overrides.*c.field = "#0a0B0c";
    // Has to follow the loop, which could otherwise overwrite it. The value has no #, the form
    // that GTK is expected to reject in the test above.
    overrides.accent_light = "abcdef";  // normalised on the way in
    for (bool dark : {false, true})
        for (const Settings& s : {Settings(), overrides})
            for (const char* font : {"monospace", "sans-serif"}) {
                // Names the variant in a failure message, for example "dark monospace"; the
                // assertion alone would not tell which of the nested loops' sheets failed.
                SCOPED_TRACE(std::string(dark ? "dark " : "light ") + font);
                EXPECT_EQ(complaints_about(build_css(Palette::from_settings(s, dark), font)), "");
            }
}

// ---- Styles as widgets get them ----------------------------------------------

std::string hex_of(const GdkRGBA& c) { return rgb_to_hex({c.red, c.green, c.blue}); }

// Reads the colour for the widget's current state, so a pressed toggle gives its checked colour.
// `property` must name a colour, because GTK writes a GdkRGBA pointer through the variable
// arguments and the compiler can't check that. Alpha 0 gives "transparent", an alpha of 0.2 gives
// "translucent", and a full alpha gives the hex form, so a tint is tested for being one and not
// for its exact blend.
std::string colour_of(GtkWidget* w, const char* property) {
    GtkStyleContext* ctx = gtk_widget_get_style_context(w);
    GdkRGBA* c = nullptr;
    gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), property, &c, nullptr);
    if (!c) return "(none)";
    std::string out = c->alpha == 0 ? "transparent" : c->alpha < 1 ? "translucent" : hex_of(*c);
    // gtk_style_context_get hands out a copy of a boxed value, which the caller must free.
    gdk_rgba_free(c);
    return out;
}

// The font's family, or "bold" / "normal" for its weight.
std::string font_of(GtkWidget* w, const std::string& what) {
    GtkStyleContext* ctx = gtk_widget_get_style_context(w);
    PangoFontDescription* f = nullptr;
    // "font" gathers the separate CSS font properties into one newly allocated Pango description.
    gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), "font", &f, nullptr);
    if (!f) return "(none)";
    std::string out;
    // Any `what` other than "family" is answered with the weight. Bold starts at
    // PANGO_WEIGHT_BOLD, which is 700, so a semi-bold 600 counts as "normal".
    if (what == "family")
        out = pango_font_description_get_family(f) ? pango_font_description_get_family(f) : "";
    else
        out = pango_font_description_get_weight(f) >= PANGO_WEIGHT_BOLD ? "bold" : "normal";
    // The family name points into the description, so it has to be copied into `out` before this
    // call.
    pango_font_description_free(f);
    return out;
}

// Looks at the top edge only and takes it for the whole border. A border style of none comes back
// as "other". The value is a plain enum, so there is nothing to free.
std::string border_style_of(GtkWidget* w) {
    GtkStyleContext* ctx = gtk_widget_get_style_context(w);
    GtkBorderStyle style = GTK_BORDER_STYLE_NONE;
    gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), "border-top-style", &style, nullptr);
    return style == GTK_BORDER_STYLE_DASHED ? "dashed" : style == GTK_BORDER_STYLE_SOLID ? "solid" : "other";
}

// Puts the sides in CSS order, top right bottom left, whatever the order of the fields in
// GtkBorder. The page's expected "12 14 16 14" therefore means 12 above, 14 on each side and 16
// below.
std::string padding_of(GtkWidget* w) {
    GtkStyleContext* ctx = gtk_widget_get_style_context(w);
    GtkBorder b{};
    gtk_style_context_get_padding(ctx, gtk_style_context_get_state(ctx), &b);
    return std::to_string(b.top) + " " + std::to_string(b.right) + " " + std::to_string(b.bottom) + " " +
           std::to_string(b.left);
}

// The widget type matters because GTK gives each its own CSS node and theme rules: the same class
// can end up looking different on a box, a label or a button.
enum class Kind { Label, Box, Button, Toggle };

// Returns a new widget with a floating reference, which the container it is added to takes over.
GtkWidget* make(Kind k) {
    switch (k) {
        case Kind::Label: return gtk_label_new("8,00 GiB");
        case Kind::Box: return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        case Kind::Button: return gtk_button_new_with_label("Refresh");
        case Kind::Toggle: return gtk_toggle_button_new_with_label("CPU");
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return nullptr;
}

// The sheet of `p` on the default screen, as the shell installs it.
struct Installed {
    // Holds this object's own reference, kept until the destructor so that the same provider can
    // be taken off the screen again.
    GtkCssProvider* provider = gtk_css_provider_new();
    Installed(const Palette& p, const char* font) {
        gtk_css_provider_load_from_data(provider, build_css(p, font).c_str(), -1, nullptr);
        // Applies to every widget on the default screen, not just to one window. The priority 600
        // equals GTK_STYLE_PROVIDER_PRIORITY_APPLICATION, which ranks above the theme and below
        // the user's own style sheet.
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider), 600);
    }
    // Taking the sheet off the screen at the end of the scope keeps one palette from styling the
    // widgets of the next loop pass or the next test.
    ~Installed() {
        gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider));
        g_object_unref(provider);
    }
};

// For each palette, installs the real sheet, gives one fresh widget per table entry its class, and
// compares the style GTK resolves with the expected value. This catches rules that parse but lose
// to the theme or do not match the widget.
TEST(ThemeCss, EveryStyleClassGetsItsColours) {
    ASSERT_TRUE(gtk_ready());
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const Palette p = dark ? Palette::dark_() : Palette::light();
        // The expected blends come from mix_hex and the palette itself, so a changed palette
        // colour carries over to them. A changed mixing ratio in the sheet has to be repeated
        // here.
        const std::string line = mix_hex(p.text, p.panel, 0.16);
        const std::string raised = mix_hex(p.panel, p.background, 0.55);
        const std::string swatch = dark ? "#8A8A8E" : "#909090";
        // The font passed in differs from the monospace that classes such as stat-value must keep,
        // so the table tells the two apart: name-cell expects "sans-serif", chip expects
        // "monospace".
        Installed sheet(p, "sans-serif");
        struct Check {
            const char* style_class;
            Kind kind;
            const char* what;  // a colour property, "family", "weight", "border-style" or "padding"
            std::string want;
            bool checked = false;  // a toggle button pressed in
        };
        // A class may appear several times, once per property, widget type or state. For instance,
        // tab-button expects the dim colour at rest and the accent colour when `checked` is true.
        // A new style class needs an entry here to be covered.
        const Check checks[] = {
            {"page", Kind::Box, "background-color", p.background},
            {"page", Kind::Box, "padding", "12 14 16 14"},
            {"headline", Kind::Label, "color", p.text},
            {"headline", Kind::Label, "weight", "bold"},
            {"subline", Kind::Label, "color", p.dim},
            {"stat", Kind::Box, "background-color", p.panel},
            {"stat", Kind::Box, "border-top-color", line},
            {"stat-value", Kind::Label, "color", p.accent},
            {"stat-value", Kind::Label, "family", "monospace"},
            {"stat-value", Kind::Label, "weight", "bold"},
            {"stat-unit", Kind::Label, "color", p.dim},
            {"stat-label", Kind::Label, "color", p.dim},
            {"card", Kind::Box, "background-color", p.panel},
            {"card", Kind::Box, "border-top-color", line},
            {"card-title", Kind::Label, "color", p.accent},
            {"row-name", Kind::Label, "color", p.dim},
            {"row-value", Kind::Label, "color", p.text},
            {"row-value-num", Kind::Label, "color", p.text},
            {"row-value-num", Kind::Label, "family", "monospace"},
            {"dim-text", Kind::Label, "color", p.dim},
            {"tree-summary", Kind::Label, "color", p.dim},
            {"link-button", Kind::Button, "padding", "1 8 1 8"},
            {"slot", Kind::Box, "background-color", p.panel},
            {"slot-empty", Kind::Box, "background-color", "transparent"},
            {"slot-empty", Kind::Box, "border-style", "dashed"},
            {"slot-size", Kind::Label, "color", p.accent},
            {"slot-size", Kind::Label, "family", "monospace"},
            {"slot-size", Kind::Label, "weight", "bold"},
            {"tabbar", Kind::Box, "background-color", p.background},
            {"tabbar", Kind::Box, "border-bottom-color", line},
            {"tab-button", Kind::Toggle, "color", p.dim},
            {"tab-button", Kind::Toggle, "background-color", "transparent"},
            {"tab-button", Kind::Toggle, "color", p.accent, true},
            {"tab-button", Kind::Toggle, "border-bottom-color", p.accent, true},
            {"statusbar", Kind::Box, "background-color", raised},
            {"statusbar", Kind::Label, "color", p.dim},
            {"statusbar", Kind::Box, "border-top-color", line},
            {"section-title", Kind::Label, "color", p.accent},
            {"color-swatch", Kind::Button, "border-top-color", swatch},
            {"chip", Kind::Label, "background-color", "translucent"},
            {"chip", Kind::Label, "color", p.text},
            {"chip", Kind::Label, "family", "monospace"},
            {"search-hit", Kind::Label, "background-color", p.search_hit},
            {"cmd-block", Kind::Box, "border-top-color", p.accent},
            {"cmd-block", Kind::Box, "background-color", "translucent"},
            {"name-cell", Kind::Label, "family", "sans-serif"},
            {"section-title", Kind::Label, "weight", "bold"},
            {"tab-button", Kind::Toggle, "weight", "normal"},
            {"tab-button", Kind::Toggle, "weight", "bold", true},
        };
        // The window is never shown; it only gives the widgets a parent tree to be styled in.
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(window), box);
        for (const Check& c : checks) {
            SCOPED_TRACE(std::string(c.style_class) + " " + c.what + (c.checked ? " checked" : ""));
            GtkWidget* w = make(c.kind);
            gtk_container_add(GTK_CONTAINER(box), w);
            gtk_style_context_add_class(gtk_widget_get_style_context(w), c.style_class);
            // Activating the toggle sets its checked state flag. The readers pass the current
            // state to GTK, so this must come before they run.
            if (c.checked) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
            // A std::string, so that the comparisons below look at the text and not at pointer
            // values.
            std::string what = c.what;
            std::string got = what == "family" || what == "weight" ? font_of(w, what)
                              : what == "border-style"            ? border_style_of(w)
                              : what == "padding"                 ? padding_of(w)
                                                                  : colour_of(w, c.what);
            EXPECT_EQ(got, c.want);
        }
        // Destroys the box and all the test widgets with it, while the sheet is still installed.
        gtk_widget_destroy(window);
    }
}

// The button has no label or image, so its size must come from styling.
TEST(ThemeCss, ColourSwatchesKeepTheirSize) {
    ASSERT_TRUE(gtk_ready());
    Installed sheet(Palette::dark_(), "monospace");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* button = gtk_button_new();
    gtk_container_add(GTK_CONTAINER(window), button);
    gtk_style_context_add_class(gtk_widget_get_style_context(button), "color-swatch");
    gtk_widget_show_all(window);
    int min_w = 0, min_h = 0;
    gtk_widget_get_preferred_width(button, &min_w, nullptr);
    gtk_widget_get_preferred_height(button, &min_h, nullptr);
    // Lower bounds, because padding and borders may add to the size. The minimum is tested rather
    // than the natural size, as it is the least a layout may give the button.
    EXPECT_GE(min_w, 44);
    EXPECT_GE(min_h, 22);
    gtk_widget_destroy(window);
}

// ---- A look at it -------------------------------------------------------------

GtkWidget* label(const char* text, const char* style_class) {
    GtkWidget* l = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(l), 0);
    // A null class leaves the label with its plain style.
    if (style_class) gtk_style_context_add_class(gtk_widget_get_style_context(l), style_class);
    return l;
}

// Returns the widget it was given, so creation, styling and packing fit in one expression.
GtkWidget* styled(GtkWidget* w, const char* style_class) {
    gtk_style_context_add_class(gtk_widget_get_style_context(w), style_class);
    return w;
}

// A page made of every styled part, as the renderer and the shell build it.
GtkWidget* sample_page() {
    // The whole tree hangs from this box and is returned unowned; the caller must put it in a
    // container, which then destroys it along with itself.
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* tabs = styled(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2), "tabbar");
    const char* names[] = {"CPU", "Topology", "Mainboard", "Memory"};
    for (int i = 0; i < 4; ++i) {
        GtkWidget* t = styled(gtk_toggle_button_new_with_label(names[i]), "tab-button");
        // Pressing only the first tab puts both the checked and the resting look in the picture.
        if (i == 0) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(t), TRUE);
        gtk_box_pack_start(GTK_BOX(tabs), t, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(outer), tabs, FALSE, FALSE, 0);

    GtkWidget* page = styled(gtk_box_new(GTK_ORIENTATION_VERTICAL, 8), "page");
    gtk_box_pack_start(GTK_BOX(page), label("AMD Ryzen 7 7840U", "headline"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), label("Zen 4   ·   8 cores   ·   16 threads", "subline"), FALSE, FALSE, 0);
    GtkWidget* stats = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    for (const char* v : {"3,30", "47"}) {
        GtkWidget* tile = styled(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "stat");
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        gtk_box_pack_start(GTK_BOX(row), label(v, "stat-value"), FALSE, FALSE, 0);
        // The second character picks the unit and, below, the caption: "3,30" has a comma there
        // and becomes GHz and Clock, while "47" has a 7 and becomes °C and Temperature. A new
        // sample value has to fit this test.
        gtk_box_pack_start(GTK_BOX(row), label(v[1] == ',' ? "GHz" : "°C", "stat-unit"), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(tile), row, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(tile), label(v[1] == ',' ? "Clock" : "Temperature", "stat-label"), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(stats), tile, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(page), stats, FALSE, FALSE, 0);

    GtkWidget* cards = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* card = styled(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4), "card");
    gtk_box_pack_start(GTK_BOX(card), label("Identification", "card-title"), FALSE, FALSE, 0);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    gtk_grid_attach(GTK_GRID(grid), label("Vendor", "row-name"), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), label("AuthenticAMD", "row-value"), 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), label("L2 cache", "row-name"), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), label("8,00 MiB", "row-value-num"), 1, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), label("Serial", "row-name"), 0, 2, 1, 1);
    // A button in the value column, to show that link-button sits in a row among plain text
    // values.
    gtk_grid_attach(GTK_GRID(grid), styled(gtk_button_new_with_label("Unlock"), "link-button"), 1, 2, 1, 1);
    gtk_box_pack_start(GTK_BOX(card), grid, FALSE, FALSE, 0);
    GtkWidget* chips = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    for (const char* c : {"avx512f", "sse4_2", "aes"}) gtk_box_pack_start(GTK_BOX(chips), label(c, "chip"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(card), chips, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(card), label("Source: CPUID", "dim-text"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(cards), card, FALSE, FALSE, 0);

    GtkWidget* slots = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* slot = styled(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "slot");
    gtk_box_pack_start(GTK_BOX(slot), label("16 GiB", "slot-size"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(slot), label("DIMM A1", "dim-text"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(slots), slot, FALSE, FALSE, 0);
    GtkWidget* empty = styled(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "slot-empty");
    gtk_box_pack_start(GTK_BOX(empty), label("empty", "dim-text"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(slots), empty, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(slots), label("Settings", "section-title"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(slots), styled(gtk_button_new(), "color-swatch"), FALSE, FALSE, 0);
    GtkWidget* cmd = styled(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "cmd-block");
    gtk_box_pack_start(GTK_BOX(cmd), label("sudo snap connect corvella:hardware-observe", "row-value-num"), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(slots), cmd, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(cards), slots, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), cards, FALSE, FALSE, 0);
    // Only the page expands and fills; the tab bar above and the status bar below keep their
    // natural height.
    gtk_box_pack_start(GTK_BOX(outer), page, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(outer), label("LENOVO 21K5   ·   CPU load 12 %", "statusbar"), FALSE, FALSE, 0);
    return outer;
}

// Produces pictures for a person to look at. It checks that they can be rendered and saved, and
// compares no pixels.
TEST(ThemeCss, SampleScreenshots) {
    ASSERT_TRUE(gtk_ready());
    const char* dir = std::getenv("CORVELLA_ARTIFACTS");
    // An empty variable counts as unset. Without this, the file names would start at the root
    // folder.
    if (!dir || !*dir) GTEST_SKIP() << "no artifacts folder";
    g_mkdir_with_parents(dir, 0755);
    for (bool dark : {false, true}) {
        // Installed before the page is built and removed at the end of each pass, so each picture
        // shows one palette.
        Installed sheet(dark ? Palette::dark_() : Palette::light(), "monospace");
        // An offscreen window draws into memory, so nothing appears on the display. The pending
        // events must be worked off after showing it, or there may be no finished drawing to
        // fetch.
        GtkWidget* window = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(window), sample_page());
        gtk_widget_show_all(window);
        while (gtk_events_pending()) gtk_main_iteration();
        // The pixbuf is a new reference owned by this test, released separately from the window.
        GdkPixbuf* shot = gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(window));
        ASSERT_NE(shot, nullptr);
        std::string file = std::string(dir) + (dark ? "/theme_dark.png" : "/theme_light.png");
        EXPECT_TRUE(gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr));
        g_object_unref(shot);
        gtk_widget_destroy(window);
    }
}

}  // namespace
