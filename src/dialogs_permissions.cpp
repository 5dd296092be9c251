// The snap permission notice: which snap interface unlocks which parts of
// the pages, which of them seem unconnected, and the command that connects
// them all, ready to copy.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "about.h"
#include "app.h"
#include "cards_parts.h"
#include "dialogs.h"
#include "i18n.h"
#include "probe.h"
#include "util.h"

namespace {

// One snap interface and the parts of the pages it unlocks.
struct Grant {
    const char* iface;
    std::vector<const char*> area_keys;
};

const Grant GRANTS[] = {
    {"hardware-observe", {"sec.mainboard", "tree.sensors", "tree.storage", "tree.usb", "sec.modules"}},
    {"system-observe", {"sec.distribution"}},
    {"network-observe", {"tree.network"}},
};

using ui::add_class;

GtkWidget* start_label(const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    return label;
}

// A paragraph of plain text, wrapped, from the start.
void paragraph(GtkWidget* box, const std::string& text, bool dim) {
    GtkWidget* label = start_label(ui::valid_utf8(text));
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 74);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    if (dim) add_class(label, "dim-text");
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
}

GtkWidget* grant_table(const std::vector<std::string>& missing) {
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 16);
    gtk_widget_set_margin_top(grid, 4);
    gtk_widget_set_margin_bottom(grid, 4);
    int row = 0;
    for (const Grant& g : GRANTS) {
        bool absent = std::find(missing.begin(), missing.end(), g.iface) != missing.end();
        GtkWidget* name = start_label("");
        gtk_label_set_markup(GTK_LABEL(name), ("<tt>" + dialogs::escaped(g.iface) + "</tt>").c_str());
        std::vector<std::string> areas;
        for (const char* key : g.area_keys) areas.push_back(tr(key));
        GtkWidget* what = start_label(util::join(areas, ", "));
        gtk_label_set_line_wrap(GTK_LABEL(what), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(what), 46);
        add_class(what, absent ? "row-value" : "dim-text");
        GtkWidget* mark = start_label(absent ? "✗" : "✓");
        gtk_grid_attach(GTK_GRID(grid), name, 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), what, 1, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), mark, 2, row, 1, 1);
        ++row;
    }
    return grid;
}

// The command of the entry on the clipboard and in the primary selection,
// all of it selected, and the icon turned into a tick.
void copy_command(GtkEntry* entry) {
    const char* command = static_cast<const char*>(g_object_get_data(G_OBJECT(entry), "command"));
    if (!command) return;
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), command, -1);
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_PRIMARY), command, -1);
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
    gtk_entry_set_icon_from_icon_name(entry, GTK_ENTRY_ICON_SECONDARY, "object-select-symbolic");
}

GtkWidget* command_field(const std::string& command) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), command.c_str());
    gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
    gtk_widget_set_can_focus(entry, TRUE);
    // A shell command reads from the left in every language.
    gtk_widget_set_direction(entry, GTK_TEXT_DIR_LTR);
    add_class(entry, "row-value-num");
    gtk_entry_set_icon_from_icon_name(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY, "edit-copy-symbolic");
    gtk_entry_set_icon_tooltip_text(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY, tr("dialog.copy"));
    gtk_entry_set_icon_activatable(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY, TRUE);
    // One copy of the command for both handlers, freed with the entry.
    g_object_set_data_full(G_OBJECT(entry), "command", g_strdup(command.c_str()), g_free);
    g_signal_connect(entry, "icon-press", G_CALLBACK(+[](GtkEntry* e, GtkEntryIconPosition, GdkEvent*, gpointer) {
                         copy_command(e);
                     }),
                     nullptr);
    // A click anywhere copies too, and does nothing else (no cursor, no drag).
    g_signal_connect(entry, "button-press-event", G_CALLBACK(+[](GtkWidget* e, GdkEventButton*, gpointer) -> gboolean {
                         gtk_widget_grab_focus(e);
                         copy_command(GTK_ENTRY(e));
                         return TRUE;
                     }),
                     nullptr);
    return entry;
}

}  // namespace

void App::show_permission_notice(bool only_if_missing) {
    const char* snap = std::getenv("SNAP_NAME");
    if (!snap || !*snap) return;
    // A name snapd would never give reaches no command: treated as no snap.
    const std::string command = about::snap_connect_command();
    if (command.empty()) return;
    const std::vector<std::string> missing = probe::missing_snap_permissions();
    if (only_if_missing && missing.empty()) return;

    GtkWidget* dialog = dialogs::new_dialog(tr("dialog.permissions"), GTK_WINDOW(m_window));
    gtk_dialog_add_button(GTK_DIALOG(dialog), tr("dialog.copy"), GTK_RESPONSE_APPLY);
    gtk_dialog_add_button(GTK_DIALOG(dialog), tr("dialog.skip"), GTK_RESPONSE_CLOSE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 640, -1);

    GtkWidget* box = dialogs::content_box(dialog, 10, 20, 14, 10);

    // The intro's first paragraph above the table, its last below; the
    // middle one gives way to the text of what the command does.
    const std::string intro = tr("msg.permissions_intro");
    const size_t first_gap = intro.find("\n\n"), last_gap = intro.rfind("\n\n");
    paragraph(box, intro.substr(0, first_gap), false);
    paragraph(box, tr("msg.permissions_what"), false);
    gtk_box_pack_start(GTK_BOX(box), grant_table(missing), FALSE, FALSE, 0);
    if (last_gap != std::string::npos) paragraph(box, intro.substr(last_gap + 2), false);
    GtkWidget* entry = command_field(command);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 4);
    paragraph(box, tr("msg.permissions_after"), true);
    paragraph(box, tr("msg.permissions_skip"), true);

    // Copy keeps the notice open; anything else ends it.
    g_object_ref(dialog);
    gtk_widget_show_all(dialog);
    while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_APPLY) {
        copy_command(GTK_ENTRY(entry));
        set_status(tr("dialog.copy"));
    }
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
}
