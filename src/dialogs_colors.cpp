// The colours dialog: the user's colour overrides of the palette in use and
// of the load colours, each stored, saved and applied as it is picked.
#include "app.h"
#include "cards_parts.h"
#include "dialogs.h"
#include "i18n.h"
#include "settings.h"
#include "theme.h"

namespace {

// One row: its label, the override it edits and the palette colour it
// stands for while the override is empty.
struct ColorRow {
    const char* label_key;
    std::string Settings::*member;
    std::string Palette::*role;
};

const ColorRow LIGHT_ROWS[] = {
    {"color.background", &Settings::bg_light, &Palette::background},
    {"color.panel", &Settings::panel_light, &Palette::panel},
    {"color.text", &Settings::text_light, &Palette::text},
    {"color.accent", &Settings::accent_light, &Palette::accent},
    {"color.dim", &Settings::dim_light, &Palette::dim},
};
const ColorRow DARK_ROWS[] = {
    {"color.background", &Settings::bg_dark, &Palette::background},
    {"color.panel", &Settings::panel_dark, &Palette::panel},
    {"color.text", &Settings::text_dark, &Palette::text},
    {"color.accent", &Settings::accent_dark, &Palette::accent},
    {"color.dim", &Settings::dim_dark, &Palette::dim},
};
const ColorRow LOAD_ROWS[] = {
    {"color.load_low", &Settings::load_low, &Palette::load_low},
    {"color.load_mid", &Settings::load_mid, &Palette::load_mid},
    {"color.load_high", &Settings::load_high, &Palette::load_high},
};

// The data of one colour button's "color-set" handler, freed with it.
struct ColorCtx {
    App* app;
    std::string Settings::*member;
};

void free_color_ctx(gpointer data, GClosure*) { delete static_cast<ColorCtx*>(data); }

// The picked colour, without its alpha, as "#RRGGBB" into the settings; the
// window takes it at once.
void on_color_set(GtkColorButton* button, gpointer data) {
    const ColorCtx* c = static_cast<const ColorCtx*>(data);
    GdkRGBA rgba{};
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button), &rgba);
    SettingsStore& store = SettingsStore::instance();
    store.mutable_get().*(c->member) = rgb_to_hex(Rgb{rgba.red, rgba.green, rgba.blue});
    store.save();
    c->app->apply_theme();
}

GtkWidget* section_label(const char* text) {
    GtkWidget* label = gtk_label_new(text);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    ui::add_class(label, "section-title");
    return label;
}

GtkWidget* color_grid() {
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 14);
    return grid;
}

template <size_t N>
void fill_rows(GtkWidget* grid, const ColorRow (&rows)[N], App* app, const Palette& in_use) {
    const Settings& s = SettingsStore::instance().get();
    for (size_t i = 0; i < N; ++i) {
        // The colour the window shows: the override when it is one, else the
        // palette's (an override that is no colour is not applied either).
        std::string shown = normalize_hex(s.*(rows[i].member));
        if (shown.empty()) shown = in_use.*(rows[i].role);
        GdkRGBA rgba{};
        gdk_rgba_parse(&rgba, shown.c_str());
        GtkWidget* button = gtk_color_button_new_with_rgba(&rgba);
        ui::add_class(button, "color-swatch");
        gtk_widget_set_halign(button, GTK_ALIGN_START);
        g_signal_connect_data(button, "color-set", G_CALLBACK(on_color_set), new ColorCtx{app, rows[i].member},
                              free_color_ctx, GConnectFlags(0));
        GtkWidget* label = gtk_label_new(tr(rows[i].label_key));
        gtk_widget_set_halign(label, GTK_ALIGN_START);
        gtk_grid_attach(GTK_GRID(grid), label, 0, static_cast<int>(i), 1, 1);
        gtk_grid_attach(GTK_GRID(grid), button, 1, static_cast<int>(i), 1, 1);
    }
}

}  // namespace

void App::action_colors() {
    // Reset empties every override and opens the dialog anew on the
    // built-in colours.
    for (;;) {
        GtkWidget* dialog = dialogs::new_dialog(tr("dialog.colors"), GTK_WINDOW(m_window));
        gtk_dialog_add_button(GTK_DIALOG(dialog), tr("dialog.reset"), GTK_RESPONSE_REJECT);
        gtk_dialog_add_button(GTK_DIALOG(dialog), tr("dialog.close"), GTK_RESPONSE_CLOSE);
        gtk_window_set_default_size(GTK_WINDOW(dialog), 460, -1);
        GtkWidget* box = dialogs::dialog_box(dialog);
        const Palette in_use = palette();

        GtkWidget* variant = color_grid();
        gtk_box_pack_start(GTK_BOX(box), section_label(tr(m_dark ? "color.head_dark" : "color.head_light")), FALSE,
                           FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), variant, FALSE, FALSE, 0);
        if (m_dark)
            fill_rows(variant, DARK_ROWS, this, in_use);
        else
            fill_rows(variant, LIGHT_ROWS, this, in_use);

        GtkWidget* load = color_grid();
        gtk_box_pack_start(GTK_BOX(box), section_label(tr("color.head_load")), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), load, FALSE, FALSE, 0);
        fill_rows(load, LOAD_ROWS, this, in_use);

        if (dialogs::run_once(dialog) != GTK_RESPONSE_REJECT) return;
        SettingsStore& store = SettingsStore::instance();
        store.mutable_get().reset_colors();
        store.save();
        apply_theme();
    }
}
