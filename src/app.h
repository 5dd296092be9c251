// App: the application object. Exactly one exists, on the stack of the window
// module's entry (main_window.cpp), for the whole run. App::run reads the
// command line and becomes the privileged child, prints the version or usage
// text or the text report (as the executable does without the module,
// cmdline::run), or opens the window.
//
// The tab list and the rendering context point into the page members, so an
// App never moves or copies.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "cards.h"
#include "cmdline.h"
#include "elevate.h"
#include "header.h"
#include "load.h"
#include "portal.h"
#include "probe.h"
#include "tabs.h"
#include "window_geometry.h"

class App {
public:
    App() = default;  // member defaults only: no I/O, no GTK
    ~App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs the mode the arguments select; returns the exit status.
    int run(int argc, char** argv);
    // Installs the style sheet of the current palette and hands the palette
    // to the drawn cards and the banner.
    void apply_theme();

private:
    // The window tests drive the private operations of a real window.
    friend struct AppTest;

    // One tab: the page shown, its title, its page-stack name and the
    // function that collects its page again for a new selector value.
    struct TabDef {
        probe::Page* page = nullptr;          // an App page member; not owning
        std::string title;                    // translated when the list is built
        const char* name = nullptr;           // stack child name, static text
        void (*recollect)(App&, int) = nullptr;  // null: mainboard
        tabs::Id id = tabs::Id::Cpu;
    };

    int run_window(int argc, char** argv);
    // The window start-up up to the main loop: GTK, locale, settings,
    // language, theme and its portal watch, window, pages, geometry, tick,
    // the snap permission notice.
    void open_window(int argc, char** argv);

    // ---- Window (app_window.cpp) ----
    void build_window();
    // A new tab bar with one toggle button per tab; fills m_tab_buttons.
    GtkWidget* build_tabs();
    // Shows tab `index`; out of range, or before the stack exists, nothing.
    void select_tab(int index);
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer data);
    static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* ev, gpointer data);
    static gboolean on_key_press(GtkWidget* widget, GdkEventKey* ev, gpointer data);

    // ---- Live tick and status line ----
    // Once a second: load sample, page refreshers, live labels, status line,
    // and a repaint of the drawn cards on screen whose values changed.
    void tick();
    static gboolean on_tick(gpointer data);
    // The status-line text; nothing before the label exists.
    void set_status(const std::string& text);

    // ---- Menu bar (app_menu.cpp) ----
    // A new menu bar from the current settings and language, not yet shown.
    GtkWidget* build_menubar();
    // Replaces the menu bar whole (its texts or check marks changed).
    void rebuild_menubar();
    // "Follow system" and the 44 languages, in rows that fit the screen.
    void build_language_menu(GtkWidget* menu);
    // Stores the geometry and leaves the main loop (Quit, Control+q).
    void quit();

    // ---- What the menus and the settings dialog change ----
    // Each stores the choice, saves the settings and applies it at once.
    // The theme: "auto", "light" or "dark".
    void change_theme(const std::string& value);
    // The language ("auto" or a code): texts, numbers, text direction, the
    // style sheet's font family, the pages and the menu bar.
    void change_language(const std::string& code);
    // The sources column of every row; the pages are built again.
    void change_sources(bool show);
    // The start view chosen in the settings dialog: 0 CPU, 1 mainboard, 2
    // memory. From then on closing the window leaves it as chosen.
    void choose_start_view(int view);

    // ---- Theme and language (app_theme.cpp) ----
    void probe_system_theme_hint();
    // The desktop's preference: the portal's last answer, else the start-up
    // hint. Asks the portal (once a run, at most portal::READ_TIMEOUT_MS)
    // only while no answer has been asked for; afterwards its change signal
    // brings the new value.
    bool system_prefers_dark() const;
    bool resolve_dark() const;
    Palette palette() const;
    // The session bus of the portal, connected at the first call; null
    // when there is none.
    GDBusConnection* portal_bus() const;
    // Follows the portal's change signal for the rest of the run.
    void watch_system_theme();
    static void on_portal_setting_changed(GDBusConnection* connection, const gchar* sender,
                                          const gchar* object_path, const gchar* interface_name,
                                          const gchar* signal_name, GVariant* params, gpointer data);

    // ---- Window geometry (app_geometry.cpp) ----
    // Minimum and default size, and where the window goes, decided before
    // it is shown from the stored geometry and the monitors.
    void apply_geometry();
    // Stores maximized state, start view, size and place, and saves.
    void remember_geometry();
    bool running_on_wayland() const;

    // ---- Dialogs (dialogs*.cpp) ----
    // Each is built anew, run modally and destroyed when it closes.
    void action_about();
    // Transient for `parent` (the main window, or the about dialog).
    void action_licenses(GtkWindow* parent);
    void action_settings();
    void action_colors();
    // The snap permission notice; with `only_if_missing` only when a snap
    // interface is not connected. Outside a snap never.
    void show_permission_notice(bool only_if_missing);

    // ---- Report from the window ----
    // The save dialog; the outcome goes to the status line.
    void action_save_report();

    // ---- Elevation (app_elevate.cpp) ----
    // Starts the privileged child unless one runs or the package cannot.
    void action_elevate();
    void elevate_finished(const elevate::Finished& finished);
    void elevate_error_dialog(const std::string& text, const std::string& detail);
    static void on_elevate_clicked(GtkWidget* widget, gpointer data);
    static void on_elevate_done(void* data, const elevate::Finished& finished);

    // Collects every page and rebuilds the tab list and the widgets.
    void refresh();
    // Rebuilds the page widgets from the current pages; nothing without a stack.
    void rebuild_pages();
    // Translations, number separators and the default text direction.
    void apply_language(const std::string& code);
    // The whole text report of the current tabs and pages; the PCI, storage
    // and network pages that show their All view are collected anew in the
    // report's form (report::window_report).
    std::string report_text() const;

    // ui::SelectorChanged of the shown tab: re-collects its page, then rebuilds.
    static void on_selector_changed(void* data, int value);

    tabs::Pages pages();
    probe::Page* page_of(tabs::Id id);
    int* selection_of(tabs::Id id);
    // The tabs that exist, in display order, with their re-collect functions.
    void fill_tabs(const tabs::Present& present);
    template <tabs::Id ID>
    static void recollect(App& app, int value);

    GtkWidget* m_window = nullptr;
    GtkWidget* m_stack = nullptr;    // page stack; rebuild_pages needs it
    GtkWidget* m_tabbar = nullptr;
    GtkWidget* m_status = nullptr;   // status-line label
    GtkWidget* m_menubar = nullptr;
    GtkWidget* m_box = nullptr;      // menu bar, banner, tab bar, stack, status line
    GtkCssProvider* m_css = nullptr;
    Header m_header;                 // the banner
    std::vector<GtkWidget*> m_tab_buttons;
    bool m_switching = false;        // select_tab is changing the tab buttons

    probe::Page m_cpu;
    probe::Page m_topo;
    probe::Page m_gpu;
    probe::Page m_pci;
    probe::Page m_disk;
    probe::Page m_usb;
    probe::Page m_net;
    probe::Page m_board;
    probe::Page m_ram;

    // Stored selections handed to the builders, -1 = all (the mainboard has none).
    int m_sel_cpu = -1;
    int m_sel_topo = -1;
    int m_sel_gpu = -1;
    int m_sel_ram = -1;
    int m_sel_pci = -1;
    int m_sel_disk = -1;
    int m_sel_usb = -1;
    int m_sel_net = -1;

    std::vector<TabDef> m_tabs;      // display order
    ui::Context m_ctx;               // palette, sources switch, load, live labels
    load::CpuLoad m_load;

    std::string m_machine;           // probe::machine_line() at the last page build; starts the status line
    int m_page_index = 0;            // index into m_tabs of the tab shown
    guint m_timer = 0;               // the 1000 ms tick
    guint m_portal_sub = 0;          // colour-scheme watch
    mutable GDBusConnection* m_bus = nullptr;       // the portal's session bus; null: none
    mutable bool m_bus_tried = false;               // m_bus was looked for
    mutable bool m_portal_asked = false;            // the colour scheme was read once
    mutable portal::Scheme m_portal_scheme = portal::Scheme::None;  // its last answer
    bool m_dark = false;
    bool m_startup_dark_hint = false;
    bool m_maximized = false;
    bool m_elevating = false;
};

// ---- The screen the window is on (app_geometry.cpp) ----

// The monitors of the display of `window` (or the default display), with
// the index of the primary one in `primary` (-1 when none is marked).
std::vector<geometry::Monitor> screen_monitors(GtkWidget* window, int& primary);
// The work area of the monitor showing `window`, else of the primary
// monitor, else of the first; false when there is none or it is empty.
bool screen_workarea(GtkWidget* window, cairo_rectangle_int_t& out);
// Rows of the language menu's grid for the screen of `window`.
int menu_rows_for_screen(GtkWidget* window);
