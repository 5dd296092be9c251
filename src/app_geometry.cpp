// Window geometry: the monitors the window can open on, its minimum and
// default size and its place decided before it is shown, and storing size,
// place, maximized state and start view when the run ends.
#include <cstdlib>

#include "app.h"
#include "settings.h"

namespace {

geometry::Rect rect_of(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

GdkDisplay* display_of(GtkWidget* window) {
    return window ? gtk_widget_get_display(window) : gdk_display_get_default();
}

// The monitor that shows the window, else the primary one, else the first.
GdkMonitor* monitor_for(GtkWidget* window) {
    GdkDisplay* display = display_of(window);
    if (!display) return nullptr;
    GdkMonitor* m = nullptr;
    if (window)
        if (GdkWindow* gw = gtk_widget_get_window(window)) m = gdk_display_get_monitor_at_window(display, gw);
    if (!m) m = gdk_display_get_primary_monitor(display);
    if (!m) m = gdk_display_get_monitor(display, 0);
    return m;
}

}  // namespace

std::vector<geometry::Monitor> screen_monitors(GtkWidget* window, int& primary) {
    std::vector<geometry::Monitor> out;
    primary = -1;
    GdkDisplay* display = display_of(window);
    if (!display) return out;
    GdkMonitor* main = gdk_display_get_primary_monitor(display);
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        if (!m) continue;
        GdkRectangle area, work;
        gdk_monitor_get_geometry(m, &area);
        gdk_monitor_get_workarea(m, &work);
        if (m == main) primary = static_cast<int>(out.size());
        out.push_back({rect_of(area), rect_of(work)});
    }
    return out;
}

bool screen_workarea(GtkWidget* window, cairo_rectangle_int_t& out) {
    GdkMonitor* m = monitor_for(window);
    if (!m) return false;
    gdk_monitor_get_workarea(m, &out);
    return out.width >= 1 && out.height >= 1;
}

int menu_rows_for_screen(GtkWidget* window) {
    cairo_rectangle_int_t area = {0, 0, 0, 0};
    GdkMonitor* m = monitor_for(window);
    if (m) gdk_monitor_get_workarea(m, &area);
    return geometry::menu_rows(m ? area.height : geometry::DEFAULT_MENU_HEIGHT);
}

bool App::running_on_wayland() const {
    GdkDisplay* display = gdk_display_get_default();
    return display && g_str_has_prefix(G_OBJECT_TYPE_NAME(display), "GdkWayland");
}

void App::apply_geometry() {
    const Settings& s = SettingsStore::instance().get();
    int primary = -1;
    std::vector<geometry::Monitor> monitors = screen_monitors(m_window, primary);
    geometry::Stored stored;
    stored.x = s.window_x;
    stored.y = s.window_y;
    stored.width = s.window_width;
    stored.height = s.window_height;
    geometry::Plan plan = geometry::plan(monitors, primary, stored, running_on_wayland());

    if (std::getenv("CRVL_GEOM_DEBUG")) {
        geometry::Monitor m;
        int at = primary >= 0 ? primary : 0;
        if (at < static_cast<int>(monitors.size())) m = monitors[at];
        const geometry::Rect& w = plan.monitor >= 0 ? monitors[plan.monitor].workarea : geometry::Rect();
        g_printerr("GEOM: monitor=%dx%d+%d+%d  workarea=%dx%d+%d+%d (have=%d)\n", m.area.width, m.area.height,
                   m.area.x, m.area.y, w.width, w.height, w.x, w.y, plan.monitor >= 0 ? 1 : 0);
    }

    GdkGeometry hints = {};
    hints.min_width = plan.min_width;
    hints.min_height = plan.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(m_window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_default_size(GTK_WINDOW(m_window), plan.width, plan.height);
    // All before the window is shown: the window manager places a window
    // once, when it first maps it.
    if (plan.centre) gtk_window_set_position(GTK_WINDOW(m_window), GTK_WIN_POS_CENTER);
    if (plan.move) gtk_window_move(GTK_WINDOW(m_window), plan.x, plan.y);
}

void App::remember_geometry() {
    SettingsStore& store = SettingsStore::instance();
    Settings& s = store.mutable_get();
    s.window_maximized = m_maximized;
    // A start view chosen in the settings dialog stays; otherwise the view
    // shown now is the next start's.
    if (!s.start_tab_chosen) {
        bool shown = m_page_index >= 0 && m_page_index < static_cast<int>(m_tabs.size());
        s.start_tab = geometry::start_view_of(shown ? m_tabs[m_page_index].name : nullptr);
    }
    // A maximized window keeps the size and place it will come back to.
    if (m_window && !m_maximized) {
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(m_window), &w, &h);
        if (w > 0 && h > 0) {
            s.window_width = w;
            s.window_height = h;
        }
        if (!running_on_wayland()) {
            int x = 0, y = 0;
            gtk_window_get_position(GTK_WINDOW(m_window), &x, &y);
            s.window_x = x;
            s.window_y = y;
        }
    }
    store.save();
}
