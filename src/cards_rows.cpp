// The rows grid: the label grid of a card's rows.
#include "cards_parts.h"
#include "i18n.h"

namespace ui {

// Turns a card's rows into a grid of labels. rows_grid puts each name in column 0, then hands the
// row to table_line when it has columns of its own and to value_line otherwise. Both store the
// row's address beside its label in ctx.live_rows, so the card's rows must stay where they are for
// as long as those entries are used.
bool looks_numeric(const std::string& text) {
    // Without this test an empty text would count as numeric, since 0 >= 0.
    if (text.empty()) return false;
    size_t digits = 0;
    for (char c : text)
        if (c >= '0' && c <= '9') ++digits;
    // Bytes are compared, not characters: "45°C" has 2 digits in 5 bytes, and 4 >= 5 fails, though
    // it has only 4 characters.
    return 2 * digits >= text.size();
}

namespace {

GtkWidget* value_label(const std::string& text, int max_chars) {
    GtkWidget* l = text_label(text, looks_numeric(text) ? "row-value-num" : "row-value");
    make_selectable(l);
    gtk_label_set_ellipsize(GTK_LABEL(l), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(l), max_chars);
    gtk_widget_set_valign(l, GTK_ALIGN_BASELINE);
    return l;
}

GtkWidget* dim_label(const std::string& text, PangoEllipsizeMode ellipsize) {
    GtkWidget* l = text_label(text, "dim-text");
    gtk_label_set_ellipsize(GTK_LABEL(l), ellipsize);
    gtk_label_set_max_width_chars(GTK_LABEL(l), 22);
    gtk_widget_set_valign(l, GTK_ALIGN_BASELINE);
    return l;
}

// Columns 1 to 5 of a table row; registers the last column when it is shown.
void table_line(GtkGrid* grid, const probe::Row& row, int line, Context& ctx) {
    const size_t shown = std::min<size_t>(row.cols.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
        GtkWidget* l = value_label(row.cols[i], 28);
        if (i == 0) {
            gtk_widget_set_halign(l, GTK_ALIGN_END);
            gtk_label_set_xalign(GTK_LABEL(l), 1.0f);
            // The first value column takes the spare width and ends at its right edge, so the
            // later columns stand directly after it.
            gtk_widget_set_hexpand(l, TRUE);
        } else {
            gtk_widget_set_halign(l, GTK_ALIGN_START);
            gtk_label_set_xalign(GTK_LABEL(l), 0.0f);
        }
        if (!row.note.empty()) set_tooltip(l, row.note);
        gtk_grid_attach(grid, l, static_cast<int>(i) + 1, line, 1, 1);
        // With three columns the label at i = 2 is registered; with six the loop ends at i = 4,
        // and 5 != 6 registers none.
        if (!row.live.empty() && i + 1 == row.cols.size()) ctx.live_rows.emplace_back(&row, l);
    }
}

void value_line(GtkGrid* grid, const probe::Row& row, int line, Context& ctx, ClickedHandler on_elevate,
                gpointer elevate_data) {
    GtkWidget* value;
    // A locked row shows a button in place of its value and is not entered in live_rows, even when
    // row.live is set.
    if (row.locked) {
        value = gtk_button_new_with_label(tr("dialog.unlock"));
        gtk_widget_set_halign(value, GTK_ALIGN_END);
        gtk_widget_set_valign(value, GTK_ALIGN_BASELINE);
        add_class(value, "link-button");
        set_tooltip(value, tr("msg.click_to_unlock"));
        // With a null handler the button is still shown, but a click calls nothing.
        if (on_elevate) g_signal_connect(value, "clicked", G_CALLBACK(on_elevate), elevate_data);
    } else {
        value = value_label(row.value, 46);
        gtk_widget_set_halign(value, GTK_ALIGN_END);
        gtk_label_set_xalign(GTK_LABEL(value), 1.0f);
        // A value over 20 bytes repeats itself in the tooltip, as its label may be cut; a row with
        // a note gets the note instead.
        if (row.note.empty() && row.value.size() > 20) set_tooltip(value, row.value);
        if (!row.live.empty()) ctx.live_rows.emplace_back(&row, value);
    }
    gtk_widget_set_hexpand(value, TRUE);
    gtk_grid_attach(grid, value, 1, line, 1, 1);
    if (!row.extra.empty()) gtk_grid_attach(grid, dim_label(row.extra, PANGO_ELLIPSIZE_END), 2, line, 1, 1);
    if (!row.note.empty()) {
        // Set after both branches, so on a locked row the note is the last tooltip given to the
        // button.
        set_tooltip(value, row.note);
        if (ctx.show_sources) gtk_grid_attach(grid, dim_label(row.note, PANGO_ELLIPSIZE_MIDDLE), 3, line, 1, 1);
    }
}

}  // namespace

GtkWidget* rows_grid(const probe::Card& c, Context& ctx, ClickedHandler on_elevate, gpointer elevate_data) {
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 3);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 14);
    if (c.wide) {
        gtk_widget_set_halign(grid, GTK_ALIGN_START);
        // A wide card's grid keeps to the left at 460 px or more, instead of stretching over the
        // card; -1 leaves the height to its content.
        gtk_widget_set_size_request(grid, 460, -1);
    }
    int line = 0;
    for (const probe::Row& row : c.rows) {
        GtkWidget* name = text_label(row.name, "row-name");
        gtk_widget_set_halign(name, GTK_ALIGN_START);
        // On the value's baseline: names are set smaller than values, and
        // top-aligned they would stand higher than their values.
        gtk_widget_set_valign(name, GTK_ALIGN_BASELINE);
        gtk_grid_attach(GTK_GRID(grid), name, 0, line, 1, 1);
        if (row.cols.empty())
            value_line(GTK_GRID(grid), row, line, ctx, on_elevate, elevate_data);
        else
            table_line(GTK_GRID(grid), row, line, ctx);
        ++line;
    }
    return grid;
}

}  // namespace ui
