// App: the application object. Exactly one exists, on main's stack, for the
// whole run. App::run reads the command line and becomes the privileged
// child, prints the version or usage text, prints the text report, or opens
// the window.
//
// The tab list and the rendering context point into the page members, so an
// App never moves or copies.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "cmdline.h"
#include "probe.h"
#include "tabs.h"

class App {
public:
    App() = default;  // member defaults only: no I/O, no GTK
    ~App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs the mode the arguments select; returns the exit status.
    int run(int argc, char** argv);

private:
    // One tab: the page shown, its title, its page-stack name and the
    // function that collects its page again for a new selector value.
    struct TabDef {
        probe::Page* page = nullptr;          // an App page member; not owning
        std::string title;                    // translated when the list is built
        const char* name = nullptr;           // stack child name, static text
        void (*recollect)(App&, int) = nullptr;  // null: mainboard, and every report tab
    };

    int run_root_collect();
    int run_report(const cmdline::Command& cmd);
    int run_window(int argc, char** argv);

    // Collects every page and rebuilds the tab list and the widgets.
    void refresh();
    // Rebuilds the page widgets from the current pages; nothing without a stack.
    void rebuild_pages();
    // Translations, number separators and the default text direction.
    void apply_language(const std::string& code);
    // The whole text report of the current tabs and pages.
    std::string report_text() const;

    // ui::SelectorChanged of the shown tab: re-collects its page, then rebuilds.
    static void on_selector_changed(void* data, int value);

    tabs::Pages pages();
    probe::Page* page_of(tabs::Id id);
    int* selection_of(tabs::Id id);
    // The tabs that exist, in display order; with re-collect functions unless
    // the list is for a report.
    void fill_tabs(const tabs::Present& present, bool recollectable);
    template <tabs::Id ID>
    static void recollect(App& app, int value);

    GtkWidget* m_window = nullptr;
    GtkWidget* m_stack = nullptr;    // page stack; rebuild_pages needs it
    GtkWidget* m_tabbar = nullptr;
    GtkWidget* m_status = nullptr;   // status-line label
    GtkWidget* m_menubar = nullptr;
    GtkWidget* m_box = nullptr;      // menu bar, banner, tab bar, stack, status line
    GtkCssProvider* m_css = nullptr;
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

    int m_page_index = 0;            // index into m_tabs of the tab shown
    guint m_timer = 0;               // the 1000 ms tick
    guint m_portal_sub = 0;          // colour-scheme watch
    bool m_dark = false;
    bool m_startup_dark_hint = false;
    bool m_maximized = false;
    bool m_elevating = false;
};
