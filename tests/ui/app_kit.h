// The main window as the program opens it, driven in the test's process,
// with reach into the App's private parts; and main-loop helpers of the
// window tests.
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "app.h"
#include "fixture_kit.h"
#include "header_kit.h"
#include "hw/root_data.h"
#include "i18n.h"
#include "settings.h"
#include "ui_kit.h"
#include "util.h"

// The window as the program opens it, with reach into its private parts.
struct AppTest {
    fixture::TempDir config;
    fixture::Env xdg{"XDG_CONFIG_HOME", config.path().c_str()};
    fixture::Env snap{"SNAP_NAME", nullptr};
    fixture::Env flatpak{"FLATPAK_ID", nullptr};
    // No session bus unless the test brings one (portal_kit.h): the desktop
    // portal of the machine must not decide the theme.
    fixture::Env bus{"DBUS_SESSION_BUS_ADDRESS", bus_address().c_str()};
    App app;
    // The private parts the tests look at.
    GtkWidget*& window = app.m_window;
    GtkWidget*& box = app.m_box;
    GtkWidget*& tabbar = app.m_tabbar;
    GtkWidget*& stack = app.m_stack;
    GtkWidget*& status_label = app.m_status;
    std::vector<GtkWidget*>& tab_buttons = app.m_tab_buttons;
    int& page_index = app.m_page_index;
    guint& timer = app.m_timer;
    probe::Page& cpu = app.m_cpu;
    probe::Page& topo = app.m_topo;
    probe::Page& gpu = app.m_gpu;
    probe::Page& board = app.m_board;
    probe::Page& ram = app.m_ram;
    probe::Page& disk = app.m_disk;
    probe::Page& net = app.m_net;
    int& sel_cpu = app.m_sel_cpu;
    int& sel_topo = app.m_sel_topo;
    ui::Context& ctx = app.m_ctx;
    load::CpuLoad& load = app.m_load;
    bool& dark = app.m_dark;
    bool& elevating = app.m_elevating;
    // The dialogs, each run modally until it closes.
    void about() { app.action_about(); }
    void licenses(GtkWindow* parent) { app.action_licenses(parent); }
    void settings() { app.action_settings(); }
    void colors() { app.action_colors(); }
    void permission_notice(bool only_if_missing) { app.show_permission_notice(only_if_missing); }
    void select_tab(int i) { app.select_tab(i); }
    void tick() { app.tick(); }
    void rebuild_pages() { app.rebuild_pages(); }
    void refresh() { app.refresh(); }
    void save_report() { app.action_save_report(); }
    void elevate() { app.action_elevate(); }
    void remember_geometry() { app.remember_geometry(); }
    void rebuild_menubar() { app.rebuild_menubar(); }
    void change_language(const std::string& code) { app.change_language(code); }
    void choose_start_view(int view) { app.choose_start_view(view); }
    bool& maximized = app.m_maximized;
    GtkWidget*& menubar = app.m_menubar;
    GtkCssProvider*& css = app.m_css;
    std::string report_text() const { return app.report_text(); }
    Header& header = app.m_header;
    static GdkPixbuf* app_icon(int size) { return Header::logo(size); }
    void set_status(const std::string& s) { app.set_status(s); }
    // Without the tick, status messages stay until the test reads them.
    void stop_tick() {
        if (timer) g_source_remove(timer);
        timer = 0;
    }

    // The session bus the window connects to: the test's own
    // (CORVELLA_TEST_BUS, set by portal_kit.h), else a socket where nothing
    // listens.
    static std::string bus_address() {
        const char* own = std::getenv("CORVELLA_TEST_BUS");
        return own && *own ? own : "unix:path=/nonexistent/corvella-test-bus";
    }
    // A start as from a fresh process on the settings file of the folder
    // `config_home` (XDG_CONFIG_HOME), which the test keeps across runs.
    struct Start {
        std::string config_home;
    };
    explicit AppTest(const Start& start) {
        g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
        g_setenv("XDG_CONFIG_HOME", start.config_home.c_str(), TRUE);
        hw::set_running_as_root(0);
        hw::RootData::instance() = hw::RootData();
        SettingsStore::instance().mutable_get() = Settings();
        open();
    }

    explicit AppTest(const std::string& theme = "light", const std::string& language = "en") {
        // The file chooser stores its state in GSettings: in memory here.
        g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
        hw::set_running_as_root(0);
        hw::RootData::instance() = hw::RootData();
        Settings& s = SettingsStore::instance().mutable_get();
        s = Settings();
        s.language = language;
        s.theme = theme;
        open();
    }
    void open() {
        char arg0[] = "corvella";
        char* argv[] = {arg0, nullptr};
        app.open_window(1, argv);
        // A running banner never lets the main loop go quiet; tests that
        // want frames step it themselves.
        HeaderAccess::stop(app.m_header);
        uikit::settle();
    }
    ~AppTest() {
        if (app.m_timer) g_source_remove(app.m_timer);
        app.m_timer = 0;
        // The portal watch calls into this App: gone with it.
        if (app.m_bus) {
            if (app.m_portal_sub) g_dbus_connection_signal_unsubscribe(app.m_bus, app.m_portal_sub);
            g_dbus_connection_close_sync(app.m_bus, nullptr, nullptr);
            g_object_unref(app.m_bus);
        }
        if (app.m_window) gtk_widget_destroy(app.m_window);
        if (app.m_css) {
            gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(app.m_css));
            g_object_unref(app.m_css);
        }
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
        hw::set_running_as_root(-1);
    }
    AppTest(const AppTest&) = delete;
    AppTest& operator=(const AppTest&) = delete;

    std::vector<GtkWidget*> box_children() const { return uikit::children(app.m_box); }
    std::vector<std::string> tab_titles() const {
        std::vector<std::string> out;
        for (GtkWidget* b : app.m_tab_buttons) out.push_back(gtk_button_get_label(GTK_BUTTON(b)));
        return out;
    }
    // Only tab `i` is active, of as many tabs as the bar has.
    std::vector<bool> only(size_t i) const {
        std::vector<bool> out(app.m_tab_buttons.size(), false);
        if (i < out.size()) out[i] = true;
        return out;
    }
    std::vector<bool> active_tabs() const {
        std::vector<bool> out;
        for (GtkWidget* b : app.m_tab_buttons) out.push_back(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b)));
        return out;
    }
    std::string shown() const {
        const char* n = gtk_stack_get_visible_child_name(GTK_STACK(app.m_stack));
        return n ? n : "";
    }
    GtkWidget* page_widget(const char* name) const {
        return gtk_stack_get_child_by_name(GTK_STACK(app.m_stack), name);
    }
    std::string status() const { return gtk_label_get_text(GTK_LABEL(app.m_status)); }
    // The drawing area of the first live drawn card of this kind (cores,
    // diagram, usage) on the page of tab `name`, or null.
    GtkWidget* live_area(const char* name, probe::CardKind kind) const {
        GtkWidget* page = page_widget(name);
        for (const ui::Context::LiveArea& a : app.m_ctx.live_areas)
            if (page && a.card->kind == kind && gtk_widget_is_ancestor(a.area, page)) return a.area;
        return nullptr;
    }
    int index_of(const char* name) const {
        for (size_t i = 0; i < app.m_tabs.size(); ++i)
            if (std::string(app.m_tabs[i].name) == name) return static_cast<int>(i);
        return -1;
    }

    // A key press as the window system delivers it; `keycode` 0 takes the
    // key that gives `keyval` in the keymap.
    GdkEvent* key(guint keyval, guint state, guint16 keycode = 0) const {
        GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
        e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(app.m_window)));
        e->key.send_event = TRUE;
        e->key.time = GDK_CURRENT_TIME;
        e->key.keyval = keyval;
        e->key.state = state;
        e->key.hardware_keycode = keycode ? keycode : keycode_of(keyval);
        gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        return e;
    }
    static guint16 keycode_of(guint keyval) {
        GdkKeymapKey* keys = nullptr;
        gint n = 0;
        guint16 code = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                              &n) &&
            n > 0)
            code = static_cast<guint16>(keys[0].keycode);
        g_free(keys);
        return code;
    }
    bool press(guint keyval, guint state, guint16 keycode = 0) {
        GdkEvent* e = key(keyval, state, keycode);
        gboolean handled = gtk_widget_event(app.m_window, e);
        gdk_event_free(e);
        return handled;
    }

    // Whether the key ends the main loop: it is pressed from inside a real
    // gtk_main; an idle callback of lower priority, which runs only in a
    // later iteration, ends the loop when the key did not.
    bool quits(guint keyval, guint state, guint16 keycode = 0) {
        struct Run {
            AppTest* t;
            GdkEvent* ev;
            bool kept_running;
        } run{this, key(keyval, state, keycode), false};
        g_idle_add(
            [](gpointer d) {
                auto* r = static_cast<Run*>(d);
                gtk_widget_event(r->t->app.m_window, r->ev);
                return G_SOURCE_REMOVE;
            },
            &run);
        guint marker = g_idle_add_full(
            G_PRIORITY_LOW,
            [](gpointer d) {
                static_cast<Run*>(d)->kept_running = true;
                gtk_main_quit();
                return G_SOURCE_REMOVE;
            },
            &run, nullptr);
        gtk_main();
        if (!run.kept_running) g_source_remove(marker);
        gdk_event_free(run.ev);
        return !run.kept_running;
    }
};

namespace uikit {

// Runs the main loop until `done` holds, at most `ms`.
inline bool wait_until(const std::function<bool()>& done, int ms = 8000) {
    gint64 end = g_get_monotonic_time() + ms * 1000;
    while (!done()) {
        if (g_get_monotonic_time() > end) return false;
        if (!gtk_main_iteration_do(FALSE)) g_usleep(2000);
    }
    return true;
}

// The visible top-level windows.
inline std::vector<GtkWidget*> toplevels() {
    std::vector<GtkWidget*> out;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (gtk_widget_get_visible(GTK_WIDGET(l->data))) out.push_back(GTK_WIDGET(l->data));
    g_list_free(all);
    return out;
}

// Whether `dialog` is modal and stands above `parent` (transient for it).
inline bool modal_above(GtkWidget* dialog, GtkWidget* parent) {
    return gtk_window_get_modal(GTK_WINDOW(dialog)) &&
           gtk_window_get_transient_for(GTK_WINDOW(dialog)) == GTK_WINDOW(parent);
}

// Answers every message dialog that shows up: notes its texts, whether it
// is modal and transient for the main window, and closes it with `response`.
struct Dialogs {
    struct Seen {
        std::string text, secondary;
        bool modal_on_main;
    };
    GtkWidget* main;
    int response;
    std::vector<Seen> seen;
    guint source;
    explicit Dialogs(GtkWidget* main_window, int answer = GTK_RESPONSE_CLOSE)
        : main(main_window), response(answer), source(g_timeout_add(10, poll, this)) {}
    ~Dialogs() { g_source_remove(source); }
    static gboolean poll(gpointer data) {
        auto* d = static_cast<Dialogs*>(data);
        for (GtkWidget* w : toplevels()) {
            if (!GTK_IS_MESSAGE_DIALOG(w) || g_object_get_data(G_OBJECT(w), "answered")) continue;
            g_object_set_data(G_OBJECT(w), "answered", w);
            gchar* text = nullptr;
            gchar* secondary = nullptr;
            g_object_get(w, "text", &text, "secondary-text", &secondary, nullptr);
            d->seen.push_back({text ? text : "", secondary ? secondary : "", modal_above(w, d->main)});
            g_free(text);
            g_free(secondary);
            gtk_dialog_response(GTK_DIALOG(w), d->response);
        }
        return G_SOURCE_CONTINUE;
    }
};

// Answers the save dialog: picks `path` in it, then presses Save (or Cancel).
struct Chooser {
    std::string folder, name;
    bool accept;
    bool seen = false;
    bool chosen = false;
    guint source;
    Chooser(std::string f, std::string n, bool ok) : folder(std::move(f)), name(std::move(n)), accept(ok) {
        source = g_timeout_add(20, poll, this);
    }
    ~Chooser() { g_source_remove(source); }
    static gboolean poll(gpointer data) {
        auto* c = static_cast<Chooser*>(data);
        if (c->chosen) return G_SOURCE_CONTINUE;  // answered once; it may still show while it asks
        for (GtkWidget* w : toplevels()) {
            if (!GTK_IS_FILE_CHOOSER_DIALOG(w)) continue;
            GtkFileChooser* fc = GTK_FILE_CHOOSER(w);
            if (!c->seen) {
                c->seen = true;
                gchar* proposed = gtk_file_chooser_get_current_name(fc);
                EXPECT_STREQ(proposed, "cpu-info.txt");
                g_free(proposed);
                EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(fc));
                EXPECT_EQ(gtk_file_chooser_get_action(fc), GTK_FILE_CHOOSER_ACTION_SAVE);
                gtk_file_chooser_set_current_folder(fc, c->folder.c_str());
                gtk_file_chooser_set_current_name(fc, c->name.c_str());
                return G_SOURCE_CONTINUE;
            }
            gchar* file = gtk_file_chooser_get_filename(fc);
            bool ready = file && std::string(file) == c->folder + "/" + c->name;
            g_free(file);
            if (!ready && c->accept) continue;
            c->chosen = true;
            gtk_dialog_response(GTK_DIALOG(w), c->accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        }
        return G_SOURCE_CONTINUE;
    }
};

// Notices when a widget is destroyed.
struct Gone {
    GtkWidget* w;
    explicit Gone(GtkWidget* widget) : w(widget) { g_object_add_weak_pointer(G_OBJECT(w), reinterpret_cast<gpointer*>(&w)); }
    ~Gone() {
        if (w) g_object_remove_weak_pointer(G_OBJECT(w), reinterpret_cast<gpointer*>(&w));
    }
    bool gone() const { return w == nullptr; }
};

// One look of a page's screenshots: the palette, the language (a
// right-to-left one is marked) and the file name.
struct Look {
    const char* theme;
    const char* language;
    bool rtl;
    const char* file;
};

// For each look, opens a window (`open(theme, language)` gives a kit that
// holds the AppTest as `app` and shows the tab `tab`), hands the tab's page
// to `check`, checks its direction and saves screenshots of the window and
// of the whole page, below the fold too. The other tests' language again
// afterwards.
template <class Open>
void screenshot_looks(const char* tab, const std::vector<Look>& looks, Open open,
                      const std::function<void(GtkWidget* page)>& check) {
    for (const Look& l : looks) {
        SCOPED_TRACE(l.file);
        auto w = open(l.theme, l.language);
        ASSERT_EQ(w->app->shown(), tab);
        GtkWidget* page = w->app->page_widget(tab);
        check(page);
        if (l.rtl) {
            EXPECT_EQ(gtk_widget_get_direction(page), GTK_TEXT_DIR_RTL);
        }
        screenshot(w->app->window, l.file);
        screenshot(page_box_of(page), std::string("page_") + l.file);
    }
    gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
    I18n::instance().set_language("en");
    util::set_number_format(".", ",");
}

}  // namespace uikit
