// The menu bar of the window: File, View and Help. Every entry calls an App
// operation; the items carry the mnemonics of their translated texts and no
// accelerators (the window's own keys are F5 and Control+q).
#include <cstdlib>
#include <string>

#include "app.h"
#include "i18n.h"
#include "settings.h"
#include "window_geometry.h"

namespace {

using Handler = void (*)(GtkMenuItem*, gpointer);

// The data of one theme radio item's "toggled" handler, freed with the item.
struct ThemeChoice {
    App* app;
    const char* value;  // "auto", "light" or "dark"
};

// The same for a language radio item: "auto" or a language code.
struct LangChoice {
    App* app;
    std::string code;
};

struct ThemeOption {
    const char* key;
    const char* value;
};
constexpr ThemeOption THEMES[] = {{"theme.auto", "auto"}, {"theme.light", "light"}, {"theme.dark", "dark"}};

// An item with the mnemonic of its translated text, "activate" going to
// `handler` with the App as data.
GtkWidget* menu_item(const char* key, Handler handler, App* app) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(tr(key));
    g_signal_connect(item, "activate", G_CALLBACK(handler), app);
    return item;
}

// A top-level item or one that opens a submenu; returns the submenu.
GtkWidget* submenu_item(GtkWidget* shell, const char* key) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(tr(key));
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
    return menu;
}

void separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

void free_theme_choice(gpointer data, GClosure*) { delete static_cast<ThemeChoice*>(data); }
void free_lang_choice(gpointer data, GClosure*) { delete static_cast<LangChoice*>(data); }

}  // namespace

GtkWidget* App::build_menubar() {
    GtkWidget* bar = gtk_menu_bar_new();
    const Settings& s = SettingsStore::instance().get();

    GtkWidget* file = submenu_item(bar, "menu.file");
    auto append = [](GtkWidget* menu, GtkWidget* item) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), item); };
    append(file, menu_item("menu.refresh", [](GtkMenuItem*, gpointer a) { static_cast<App*>(a)->refresh(); }, this));
    append(file, menu_item("menu.elevate", [](GtkMenuItem*, gpointer a) { static_cast<App*>(a)->action_elevate(); }, this));
    separator(file);
    append(file, menu_item("menu.save_report",
                           [](GtkMenuItem*, gpointer a) { static_cast<App*>(a)->action_save_report(); }, this));
    separator(file);
    append(file, menu_item("menu.quit", [](GtkMenuItem*, gpointer a) { static_cast<App*>(a)->quit(); }, this));

    GtkWidget* view = submenu_item(bar, "menu.view");
    GtkWidget* themes = submenu_item(view, "menu.theme");
    GSList* group = nullptr;
    for (const ThemeOption& t : THEMES) {
        GtkWidget* item = gtk_radio_menu_item_new_with_label(group, tr(t.key));
        group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(item));
        // Set before the handler is connected: building the menu changes nothing.
        if (s.theme == t.value) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
        g_signal_connect_data(item, "toggled", G_CALLBACK(+[](GtkCheckMenuItem* item, gpointer data) {
                                  // A radio switch also toggles the item turned off.
                                  if (!gtk_check_menu_item_get_active(item)) return;
                                  auto* c = static_cast<ThemeChoice*>(data);
                                  c->app->change_theme(c->value);
                              }),
                              new ThemeChoice{this, t.value}, free_theme_choice, GConnectFlags(0));
        append(themes, item);
    }
    build_language_menu(submenu_item(view, "menu.language"));
    separator(view);
    GtkWidget* sources = gtk_check_menu_item_new_with_mnemonic(tr("menu.show_sources"));
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(sources), s.show_sources);
    g_signal_connect(sources, "toggled", G_CALLBACK(+[](GtkCheckMenuItem* item, gpointer a) {
                         static_cast<App*>(a)->change_sources(gtk_check_menu_item_get_active(item));
                     }),
                     this);
    append(view, sources);
    separator(view);
    append(view, menu_item("menu.colors", [](GtkMenuItem*, gpointer a) { static_cast<App*>(a)->action_colors(); }, this));
    append(view,
           menu_item("menu.settings", [](GtkMenuItem*, gpointer a) { static_cast<App*>(a)->action_settings(); }, this));

    GtkWidget* help = submenu_item(bar, "menu.help");
    const char* snap = std::getenv("SNAP_NAME");
    if (snap && *snap) {
        append(help, menu_item("menu.permissions",
                               [](GtkMenuItem*, gpointer a) { static_cast<App*>(a)->show_permission_notice(false); },
                               this));
        separator(help);
    }
    append(help, menu_item("dialog.licenses",
                           [](GtkMenuItem*, gpointer a) {
                               App* app = static_cast<App*>(a);
                               app->action_licenses(GTK_WINDOW(app->m_window));
                           },
                           this));
    separator(help);
    append(help, menu_item("menu.about", [](GtkMenuItem*, gpointer a) { static_cast<App*>(a)->action_about(); }, this));
    return bar;
}

// "Follow system", then every language by its own name: one list when the
// languages are fewer than the rows the screen has room for, else a grid
// filled column by column.
void App::build_language_menu(GtkWidget* menu) {
    const std::vector<LanguageInfo> languages = I18n::available();
    const std::string& stored = SettingsStore::instance().get().language;
    const int rows = menu_rows_for_screen(m_window);
    const bool grid = static_cast<int>(languages.size()) >= rows;

    GSList* group = nullptr;
    int cell = 0;
    auto add = [&](const char* label, const std::string& code) {
        GtkWidget* item = gtk_radio_menu_item_new_with_label(group, label);
        group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(item));
        if (stored == code) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
        g_signal_connect_data(item, "toggled", G_CALLBACK(+[](GtkCheckMenuItem* item, gpointer data) {
                                  if (!gtk_check_menu_item_get_active(item)) return;
                                  auto* c = static_cast<LangChoice*>(data);
                                  // The menu bar holding this item is replaced
                                  // here; GTK keeps the item until the
                                  // emission ends, and the code with a copy.
                                  std::string code = c->code;
                                  c->app->change_language(code);
                              }),
                              new LangChoice{this, code}, free_lang_choice, GConnectFlags(0));
        if (grid) {
            int column = cell / rows, row = cell % rows;
            gtk_menu_attach(GTK_MENU(menu), item, column, column + 1, row, row + 1);
        } else {
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        }
        ++cell;
    };
    add(tr("language.auto"), "auto");
    if (!grid) separator(menu);
    for (const LanguageInfo& l : languages) add(l.native_name.c_str(), l.code);
}

void App::rebuild_menubar() {
    if (!m_menubar || !m_box) return;
    gtk_widget_destroy(m_menubar);
    m_menubar = build_menubar();
    gtk_box_pack_start(GTK_BOX(m_box), m_menubar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(m_box), m_menubar, 0);
    gtk_widget_show_all(m_menubar);
}

void App::quit() {
    remember_geometry();
    gtk_main_quit();
}

// ---- The choices the menus and the settings dialog make -----------------------

void App::change_theme(const std::string& value) {
    SettingsStore& store = SettingsStore::instance();
    store.mutable_get().theme = value;
    store.save();
    apply_theme();
}

void App::change_language(const std::string& code) {
    SettingsStore& store = SettingsStore::instance();
    store.mutable_get().language = code;
    store.save();
    apply_language(code);
    // The style sheet names the language's font family: labels and drawn
    // cards keep one family.
    apply_theme();
    refresh();
    rebuild_menubar();
}

void App::change_sources(bool show) {
    SettingsStore& store = SettingsStore::instance();
    if (show == store.get().show_sources) return;
    store.mutable_get().show_sources = show;
    store.save();
    m_ctx.show_sources = show;
    rebuild_pages();
}

void App::choose_start_view(int view) {
    SettingsStore& store = SettingsStore::instance();
    store.mutable_get().start_tab = view >= 0 && view <= 2 ? view : 0;
    store.mutable_get().start_tab_chosen = true;
    store.save();
}
