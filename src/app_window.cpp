// The window of App: start-up, the box of menu bar, banner, tab bar, page
// stack and status line, the tab buttons, the window's keys, the
// once-a-second tick and saving the report.
#include <fcntl.h>
#include <unistd.h>

#include <clocale>

#include "app.h"
#include "hw/root_data.h"
#include "i18n.h"
#include "settings.h"
#include "util.h"

namespace {

// The data of one tab button's "clicked" handler, freed with the button.
struct TabClick {
    App* app;
    int index;
};

void free_tab_click(gpointer data, GClosure*) { delete static_cast<TabClick*>(data); }

// Control+q, matched so that it works whatever the keyboard does to the key
// value: Caps Lock turns it into Q (Shift, which also does, makes another
// shortcut and does not count), and a layout of another script (Cyrillic,
// Greek, Hebrew ...) puts its own letter on the key. Then the key is matched
// by its position: the hardware key that gives q in some group of the keymap.
bool is_quit_key(GtkWidget* widget, const GdkEventKey* ev) {
    if (!(ev->state & GDK_CONTROL_MASK) || (ev->state & GDK_SHIFT_MASK)) return false;
    guint key = gdk_keyval_to_lower(ev->keyval);
    if (key == GDK_KEY_q) return true;
    if (key < 0x100) return false;  // a Latin key that is not q
    GdkKeymap* map = gdk_keymap_get_for_display(gtk_widget_get_display(widget));
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    bool hit = false;
    if (map && gdk_keymap_get_entries_for_keyval(map, GDK_KEY_q, &keys, &n)) {
        for (gint i = 0; i < n; ++i) hit = hit || keys[i].keycode == ev->hardware_keycode;
        g_free(keys);
    }
    return hit;
}

// Keeps a tab label as wide as its text is in bold, at whatever font the
// style gives it, so that the tabs keep their widths and places when the
// active one turns bold. The "style-updated" handler of the label.
void reserve_bold_width(GtkWidget* label, gpointer) {
    GtkStyleContext* sc = gtk_widget_get_style_context(label);
    PangoFontDescription* font = nullptr;
    gtk_style_context_get(sc, gtk_style_context_get_state(sc), "font", &font, nullptr);
    if (!font) return;
    pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    PangoLayout* layout = gtk_widget_create_pango_layout(label, gtk_label_get_text(GTK_LABEL(label)));
    pango_layout_set_font_description(layout, font);
    int bold_w = 0;
    pango_layout_get_pixel_size(layout, &bold_w, nullptr);
    g_object_unref(layout);
    pango_font_description_free(font);
    int now = 0;
    gtk_widget_get_size_request(label, &now, nullptr);
    if (now != bold_w) gtk_widget_set_size_request(label, bold_w, -1);
}

}  // namespace

// ---- Start-up ----------------------------------------------------------------

void App::open_window(int argc, char** argv) {
    gtk_init(&argc, &argv);
    std::setlocale(LC_NUMERIC, "C");
    SettingsStore& store = SettingsStore::instance();
    store.load();
    apply_language(store.get().language);
    probe_system_theme_hint();
    apply_theme();
    watch_system_theme();
    if (hw::running_as_root()) hw::RootData::instance().collect_as_root();
    build_window();
    refresh();
    apply_geometry();
    gtk_widget_show_all(m_window);
    if (store.get().window_maximized) gtk_window_maximize(GTK_WINDOW(m_window));
    m_load.sample();  // so that the first tick already has a load
    m_timer = g_timeout_add(1000, &App::on_tick, this);
    g_idle_add(
        [](gpointer data) {
            static_cast<App*>(data)->show_permission_notice(true);
            return G_SOURCE_REMOVE;
        },
        this);
}

// ---- Window and tab bar -------------------------------------------------------

void App::build_window() {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), "Corvella");
    gtk_window_set_icon_name(GTK_WINDOW(m_window), "corvella");
    if (GdkPixbuf* icon = Header::logo(0)) {
        gtk_window_set_icon(GTK_WINDOW(m_window), icon);
        g_object_unref(icon);
    }
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&App::on_delete), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(&App::on_window_state), this);
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(&App::on_key_press), this);

    m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(m_window), m_box);

    m_menubar = build_menubar();
    gtk_box_pack_start(GTK_BOX(m_box), m_menubar, FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(m_box), m_header.build(palette(), &m_load), FALSE, FALSE, 0);

    m_tabbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(m_box), m_tabbar, FALSE, FALSE, 0);

    m_stack = gtk_stack_new();
    gtk_stack_set_transition_type(GTK_STACK(m_stack), GTK_STACK_TRANSITION_TYPE_NONE);
    gtk_box_pack_start(GTK_BOX(m_box), m_stack, TRUE, TRUE, 0);

    m_status = gtk_label_new("");
    gtk_widget_set_halign(m_status, GTK_ALIGN_FILL);
    gtk_label_set_xalign(GTK_LABEL(m_status), 0);
    // One line, shortened at the end: a long message must neither widen
    // the window nor push the pages up.
    gtk_label_set_single_line_mode(GTK_LABEL(m_status), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(m_status), PANGO_ELLIPSIZE_END);
    gtk_style_context_add_class(gtk_widget_get_style_context(m_status), "statusbar");
    gtk_box_pack_start(GTK_BOX(m_box), m_status, FALSE, FALSE, 0);
}

GtkWidget* App::build_tabs() {
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_style_context_add_class(gtk_widget_get_style_context(bar), "tabbar");
    m_tab_buttons.clear();
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        GtkWidget* b = gtk_toggle_button_new_with_label(m_tabs[i].title.c_str());
        gtk_style_context_add_class(gtk_widget_get_style_context(b), "tab-button");
        g_signal_connect(gtk_bin_get_child(GTK_BIN(b)), "style-updated", G_CALLBACK(reserve_bold_width), nullptr);
        gtk_widget_set_can_focus(b, TRUE);
        g_signal_connect_data(b, "clicked", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                  auto* c = static_cast<TabClick*>(data);
                                  c->app->select_tab(c->index);
                              }),
                              new TabClick{this, static_cast<int>(i)}, free_tab_click, GConnectFlags(0));
        gtk_box_pack_start(GTK_BOX(bar), b, FALSE, FALSE, 0);
        m_tab_buttons.push_back(b);
    }
    return bar;
}

void App::select_tab(int index) {
    if (m_switching) return;
    if (!m_stack || index < 0 || index >= static_cast<int>(m_tab_buttons.size()) ||
        index >= static_cast<int>(m_tabs.size()))
        return;
    // Setting a button's state emits its "clicked", which lands in step one.
    m_switching = true;
    for (size_t i = 0; i < m_tab_buttons.size(); ++i)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_tab_buttons[i]), static_cast<int>(i) == index);
    m_page_index = index;
    m_switching = false;
    gtk_stack_set_visible_child_name(GTK_STACK(m_stack), m_tabs[index].name);
}

gboolean App::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    App* app = static_cast<App*>(data);
    app->remember_geometry();
    if (app->m_timer) {
        g_source_remove(app->m_timer);
        app->m_timer = 0;
    }
    gtk_main_quit();
    return FALSE;
}

gboolean App::on_window_state(GtkWidget*, GdkEventWindowState* ev, gpointer data) {
    static_cast<App*>(data)->m_maximized = (ev->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
}

gboolean App::on_key_press(GtkWidget* widget, GdkEventKey* ev, gpointer data) {
    App* app = static_cast<App*>(data);
    if (ev->keyval == GDK_KEY_F5) {
        app->refresh();
        return TRUE;
    }
    if (is_quit_key(widget, ev)) {
        app->quit();
        return TRUE;
    }
    return FALSE;
}

// ---- Live tick and status line --------------------------------------------------

void App::tick() {
    m_load.sample();
    tabs::refresh_live(pages());

    for (const auto& entry : m_ctx.live_rows) {
        if (!entry.second || !GTK_IS_LABEL(entry.second)) continue;
        const probe::Row& r = *entry.first;
        ui::set_label_text(entry.second, r.cols.empty() ? r.value : r.cols.back());
    }
    double t = m_load.total();
    std::string load = t >= 0 ? util::fmt_percent(100 * t, 0) : std::string("…");
    for (const auto& entry : m_ctx.live_stats) {
        if (!entry.second || !GTK_IS_LABEL(entry.second)) continue;
        const probe::Stat& s = *entry.first;
        ui::set_label_text(entry.second, s.live == "stat.load" ? load : s.value);
    }
    std::string status = m_machine;
    if (t >= 0) status += std::string("   ·   ") + tr("monitor.cpu") + " " + load;
    set_status(status);
    ui::redraw_live_areas(m_ctx);
}

gboolean App::on_tick(gpointer data) {
    static_cast<App*>(data)->tick();
    return G_SOURCE_CONTINUE;
}

void App::set_status(const std::string& text) {
    if (m_status) ui::set_label_text(m_status, text);
}

// ---- Saving the report -------------------------------------------------------------

void App::action_save_report() {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(tr("dialog.save_report"), GTK_WINDOW(m_window),
                                                    GTK_FILE_CHOOSER_ACTION_SAVE, tr("dialog.cancel"),
                                                    GTK_RESPONSE_CANCEL, tr("dialog.save"), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, "cpu-info.txt");
    char* file = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(chooser)
                                                                            : nullptr;
    if (!file) {
        gtk_widget_destroy(dialog);
        return;
    }
    // A path in the file-name encoding of the system; shown as UTF-8.
    char* shown = g_filename_display_name(file);
    bool ok = false;
    int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ok = util::write_all(fd, report_text());
        ok = ::close(fd) == 0 && ok;
    }
    set_status(I18n::instance().trf(ok ? "status.saved" : "status.save_failed", shown));
    g_free(shown);
    g_free(file);
    gtk_widget_destroy(dialog);
}
