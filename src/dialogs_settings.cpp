// The settings dialog: language, theme, start view, the sources switch and
// the way into the colours dialog. Every change is stored, saved and applied
// at once; the dialog's own texts stay in the language it was built in.
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "cards_parts.h"
#include "dialogs.h"
#include "i18n.h"
#include "settings.h"
#include "util.h"

namespace {

// A combo box of texts with ids, the entry whose id is `active` chosen (the
// first when none is).
GtkWidget* choice(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& active) {
    GtkWidget* combo = gtk_combo_box_text_new();
    for (const auto& e : entries)
        gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(combo), e.first.c_str(), ui::valid_utf8(e.second).c_str());
    // GTK returns FALSE when no entry has the id, for example for a stored language that is not in
    // the list; the combo then shows its first entry. The stored setting stays as it is, because
    // no handler is connected yet.
    if (!gtk_combo_box_set_active_id(GTK_COMBO_BOX(combo), active.c_str()))
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    // The controls' column takes the width the labels leave, so the combos line up at equal width.
    gtk_widget_set_hexpand(combo, TRUE);
    return combo;
}

// The caller numbers the rows. Rows 0 to 2 come from here; the check box and the colours button
// are attached directly in rows 3 and 4, across both columns.
void add_row(GtkWidget* grid, int row, const char* label_key, GtkWidget* control) {
    GtkWidget* label = gtk_label_new(tr(label_key));
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), control, 1, row, 1, 1);
}

// The id of the combo's active entry; empty when none is active.
std::string active_id(GtkComboBox* combo) {
    // GTK gives null when no entry is active, and a std::string must not be built from null.
    const char* id = gtk_combo_box_get_active_id(combo);
    return id ? id : "";
}

}  // namespace

// Each control starts from the stored setting and passes a change to the matching App operation,
// so Close has nothing left to store and the response is ignored.
void App::action_settings() {
    // Used for the initial states only. The handlers are lambdas without captures, as a C callback
    // requires, and get the App through their data pointer.
    const Settings& s = SettingsStore::instance().get();
    GtkWidget* dialog = dialogs::new_dialog(tr("dialog.settings"), GTK_WINDOW(m_window));
    gtk_dialog_add_button(GTK_DIALOG(dialog), tr("dialog.close"), GTK_RESPONSE_CLOSE);
    // A height of -1 leaves it to the content.
    gtk_window_set_default_size(GTK_WINDOW(dialog), 440, -1);
    GtkWidget* box = dialogs::dialog_box(dialog);

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 10);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 14);
    gtk_box_pack_start(GTK_BOX(box), grid, FALSE, FALSE, 0);

    // The "auto" entry stands first, which also makes it the one shown for an unknown language
    // code.
    std::vector<std::pair<std::string, std::string>> languages = {{"auto", tr("language.auto")}};
    for (const LanguageInfo& l : I18n::available()) languages.push_back({l.code, l.native_name});
    GtkWidget* language = choice(languages, s.language);
    add_row(grid, 0, "settings.language", language);
    // The ids are the values that are compared with the setting and handed to change_theme; the
    // translated texts are for display only.
    GtkWidget* theme = choice({{"auto", tr("theme.auto")}, {"light", tr("theme.light")}, {"dark", tr("theme.dark")}},
                              s.theme);
    add_row(grid, 1, "settings.theme", theme);
    // The ids are start_tab written as text: a stored 1 selects the mainboard, and choosing memory
    // gives "2", which the handler turns back into 2. A stored 5 would match no id and show the
    // processor entry.
    GtkWidget* start = choice({{"0", tr("tree.cpu")}, {"1", tr("sec.mainboard")}, {"2", tr("tree.memory")}},
                              std::to_string(s.start_tab));
    add_row(grid, 2, "settings.start_view", start);
    GtkWidget* sources = gtk_check_button_new_with_mnemonic(tr("menu.show_sources"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(sources), s.show_sources);
    gtk_grid_attach(GTK_GRID(grid), sources, 0, 3, 2, 1);
    GtkWidget* colors = gtk_button_new_with_label(tr("settings.colors_button"));
    gtk_widget_set_halign(colors, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), colors, 0, 4, 2, 1);

    GtkWidget* hint = gtk_label_new(tr("settings.hint"));
    gtk_label_set_xalign(GTK_LABEL(hint), 0);
    gtk_label_set_line_wrap(GTK_LABEL(hint), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(hint), 52);
    ui::add_class(hint, "dim-text");
    gtk_box_pack_start(GTK_BOX(box), hint, FALSE, FALSE, 0);

    // Connected after the initial states are set: building changes nothing.
    g_signal_connect(language, "changed", G_CALLBACK(+[](GtkComboBox* c, gpointer app) {
                         std::string id = active_id(c);
                         // No active entry means no choice, so the language is left alone.
                         if (!id.empty()) static_cast<App*>(app)->change_language(id);
                     }),
                     this);
    g_signal_connect(theme, "changed", G_CALLBACK(+[](GtkComboBox* c, gpointer data) {
                         std::string id = active_id(c);
                         if (id.empty()) return;
                         App* app = static_cast<App*>(data);
                         // The theme must change before the menu bar is rebuilt, or the menu would
                         // be built from the previous choice.
                         app->change_theme(id);
                         app->rebuild_menubar();  // View → Theme shows the choice
                     }),
                     this);
    g_signal_connect(start, "changed", G_CALLBACK(+[](GtkComboBox* c, gpointer app) {
                         std::string id = active_id(c);
                         if (!id.empty()) static_cast<App*>(app)->choose_start_view(static_cast<int>(util::to_i64(id, 0)));
                     }),
                     this);
    g_signal_connect(sources, "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer data) {
                         bool show = gtk_toggle_button_get_active(b);
                         // Nothing to do when the box already agrees with the setting. The store
                         // is asked at the time of the click, since the value may have changed
                         // after the dialog was built.
                         if (show == SettingsStore::instance().get().show_sources) return;
                         App* app = static_cast<App*>(data);
                         app->change_sources(show);
                         app->rebuild_menubar();  // View → Show sources shows the same state
                     }),
                     this);
    // The colours dialog runs its own nested loop inside this handler, so the settings dialog's
    // loop goes on only after it has closed.
    g_signal_connect(colors, "clicked", G_CALLBACK(+[](GtkButton*, gpointer app) { static_cast<App*>(app)->action_colors(); }),
                     this);

    // Blocks until the dialog is destroyed, and the handlers go with its widgets, so none of them
    // outlives this call.
    dialogs::run_once(dialog);
}
