// Memory-slot tiles: one tile per slot, flowing up to six a line.
#include "cards_parts.h"
#include "i18n.h"
#include "util.h"

namespace ui {

// Builds a tile for each memory slot, and slots_flow lines the tiles up in the card's slot order.
// A module size of zero bytes marks the slot as empty: its tile ends after the title and a short
// label. A filled slot goes on with its size and type, then a grid of those module details that
// have a value.
GtkWidget* slot_tile(const probe::Slot& s) {
    const hw::MemoryModule& m = s.mod;
    const bool filled = m.size_bytes != 0;
    GtkWidget* tile = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    // Keeps a tile at its own height when a neighbour in the same line is taller.
    gtk_widget_set_valign(tile, GTK_ALIGN_START);
    add_class(tile, filled ? "slot" : "slot-empty");
    // The slot's number serves as title only when the module gives no locator.
    std::string title = m.locator.empty() ? I18n::instance().trf("tree.slot_n", static_cast<int>(s.number)) : m.locator;
    gtk_container_add(GTK_CONTAINER(tile), text_label(title, "card-title"));
    if (!filled) {
        gtk_container_add(GTK_CONTAINER(tile), text_label(tr("value.slot_empty"), "dim-text"));
        return tile;
    }
    std::string size = util::fmt_bytes(m.size_bytes);
    if (!m.type.empty()) size += "  " + m.type;
    gtk_container_add(GTK_CONTAINER(tile), text_label(size, "slot-size"));

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 2);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    gtk_widget_set_margin_top(grid, 4);
    int lines = 0;
    auto add_row = [&](const char* key, const std::string& value) {
        if (value.empty()) return;
        gtk_grid_attach(GTK_GRID(grid), text_label(tr(key), "row-name"), 0, lines, 1, 1);
        GtkWidget* v = text_label(value, "row-value");
        make_selectable(v);
        gtk_label_set_ellipsize(GTK_LABEL(v), PANGO_ELLIPSIZE_END);
        gtk_label_set_max_width_chars(GTK_LABEL(v), 22);
        gtk_grid_attach(GTK_GRID(grid), v, 1, lines, 1, 1);
        ++lines;
    };
    add_row("f.speed_configured", m.configured_speed);
    add_row("f.speed_rated", m.speed);
    add_row("f.manufacturer", m.manufacturer);
    add_row("f.part_number", m.part_number);
    add_row("f.form_factor", m.form_factor);
    add_row("f.rank", m.rank);
    add_row("f.data_width", m.data_width);
    add_row("f.total_width", m.total_width);
    add_row("f.voltage", m.voltage);
    add_row("f.bank", m.bank);
    add_row("f.serial", m.serial);
    gtk_container_add(GTK_CONTAINER(tile), grid);
    return tile;
}

GtkWidget* slots_flow(const probe::Card& c) {
    GtkWidget* flow = tile_flow(6);
    for (const probe::Slot& s : c.slots) {
        // Position -1 appends.
        gtk_flow_box_insert(GTK_FLOW_BOX(flow), flow_child(slot_tile(s)), -1);
    }
    return flow;
}

}  // namespace ui
