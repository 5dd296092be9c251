// The parts build_page assembles a page from: the rows grid, the memory-slot
// tiles, the column groups of narrow cards, and the pure computations behind
// them (numeric test, height estimate, column count and packing order),
// which tests call without any window.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "cards.h"

namespace ui {

// ---- Widget helpers ------------------------------------------------------------

// A label showing `text` (as set_label_text shows it), start-aligned (x
// alignment 0), with the style class when it is not null.
GtkWidget* text_label(const std::string& text, const char* style_class);
// Makes a label selectable with the mouse (it takes no keyboard focus);
// copies of its text (Ctrl+C, the context menu, the primary selection)
// leave out the marks a right-to-left page adds to it.
void make_selectable(GtkWidget* label);
// The widget's tooltip: `text` as a label of the widget's direction shows it.
void set_tooltip(GtkWidget* w, const std::string& text);
void add_class(GtkWidget* w, const char* style_class);
// A container for the inside of a card or tile: a GtkGrid laid out in
// `orientation` with `spacing` px between children (children are appended
// with gtk_container_add). A grid, not a GtkBox, because the style sheet
// paints every box in the window colour, which would show as a patch on a
// card's panel.
GtkWidget* inner_box(GtkOrientation orientation, int spacing);

// A child of a flow box holding `content`: takes no focus and adds no
// padding of its own (the theme's would widen the flow box's spacing).
GtkWidget* flow_child(GtkWidget* content);
// A flow box of equal tiles, at most `per_line` a line, 8 px apart across
// and down, that selects nothing; tiles go in through flow_child.
GtkWidget* tile_flow(guint per_line);

// ---- Rows grid --------------------------------------------------------------------

// At least half of the bytes are ASCII digits ("4800 MHz" yes, "2.4 GHz" no).
bool looks_numeric(const std::string& text);
// The rows of `c` as a label grid: name, value (or unlock button, or up to
// five table columns), side text, source column with ctx.show_sources.
// Registers the live labels in ctx.live_rows. `on_elevate` may be null.
GtkWidget* rows_grid(const probe::Card& c, Context& ctx, ClickedHandler on_elevate, gpointer elevate_data);

// ---- Memory-slot tiles -------------------------------------------------------------

// A flow box of one tile per slot (up to six a line); `c.slots` is not empty.
GtkWidget* slots_flow(const probe::Card& c);
GtkWidget* slot_tile(const probe::Slot& s);

// ---- Column packing (pure) -----------------------------------------------------------

// Space between columns and around a group's cards, px.
constexpr int COLUMN_GAP = 10;
// Width of the page's padding and a little room, px: n columns fit into a
// page w px wide when they and their gaps fit into w − 34.
constexpr int PAGE_INSET = 34;
// Narrowest column, px.
constexpr int MIN_COLUMN = 260;

// Estimated height of a card before GTK can tell, px.
int estimate_height(const probe::Card& card);
// Columns of width `colw` that fit into a page `width` px wide, limited to
// 1 .. `cards` (at least 1).
int fit_columns(int width, int colw, int cards);
// Smallest width of each of n columns, px: the cards' widest natural width
// (at least MIN_COLUMN) when there are several, so that the count stays
// right; a single column may shrink to the cards' widest minimum width.
// Columns share any width beyond that equally.
int column_min_width(int natural, int minimum, int n);
// The column count a group showing `current` columns (below 1: none yet)
// wants at page width `width`. It drops to what fits at once, but grows only
// when the larger count would still fit with `margin` px less (the room of a
// vertical scrollbar), so a scrollbar that comes and goes with a re-pack
// cannot flip the count back and forth.
int wanted_columns(int width, int colw, int cards, int current, int margin);
// Column of each card (heights in page order) for n columns: tallest card
// first (equal heights in page order), each into the shortest column
// (lowest index among equals). Returns the card indexes of each column in
// the order they are appended.
std::vector<std::vector<int>> pack_columns(const std::vector<int>& heights, int n);

// What a group's allocation handler does at one allocation.
struct PackState {
    int current = 0;     // column count of the last fill; -1: a forced re-pack is pending
    int remeasured = 0;  // re-packs done at an unchanged count (at most 2)
};
// The count to re-pack to after an allocation (0: none), updating the state
// as the group does: a new count re-packs; the same count re-packs (to pick
// up measured heights) at most twice over the group's life.
int on_allocation(PackState& st, int width, int colw, int cards, int margin);

// ---- Column groups (widgets) -----------------------------------------------------

struct Columns;
// A new group: the record and its box (horizontal, columns of equal width
// that share the page width).
Columns* columns_new(GtkWidget** box_out);
// Appends a narrow card; the group holds a reference to it.
void columns_add(Columns* st, GtkWidget* card_frame, int estimate);
// Fills the group with one column and follows its allocations from now on;
// the record lives as long as the box.
void columns_close(GtkWidget* box, Columns* st);
// The group's column boxes, for tests.
int columns_count(GtkWidget* box);

}  // namespace ui
