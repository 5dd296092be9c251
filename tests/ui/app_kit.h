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
#include "settings.h"
#include "ui_kit.h"

// The window as the program opens it, with reach into its private parts.
struct AppTest {
    fixture::TempDir config;
    fixture::Env xdg{"XDG_CONFIG_HOME", config.path().c_str()};
    fixture::Env snap{"SNAP_NAME", nullptr};
    fixture::Env flatpak{"FLATPAK_ID", nullptr};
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
    void select_tab(int i) { app.select_tab(i); }
    void tick() { app.tick(); }
    void rebuild_pages() { app.rebuild_pages(); }
    void refresh() { app.refresh(); }
    void save_report() { app.action_save_report(); }
    void elevate() { app.action_elevate(); }
    std::string report_text() const { return app.report_text(); }
    Header& header = app.m_header;
    static GdkPixbuf* app_icon(int size) { return Header::logo(size); }
    void set_status(const std::string& s) { app.set_status(s); }
    // Without the tick, status messages stay until the test reads them.
    void stop_tick() {
        if (timer) g_source_remove(timer);
        timer = 0;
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

// Notices when a widget is destroyed.
struct Gone {
    GtkWidget* w;
    explicit Gone(GtkWidget* widget) : w(widget) { g_object_add_weak_pointer(G_OBJECT(w), reinterpret_cast<gpointer*>(&w)); }
    ~Gone() {
        if (w) g_object_remove_weak_pointer(G_OBJECT(w), reinterpret_cast<gpointer*>(&w));
    }
    bool gone() const { return w == nullptr; }
};

}  // namespace uikit
