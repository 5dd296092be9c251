// ui: the renderer. Turns a finished probe::Page into the GTK widgets of one
// tab: headline, subline, selector, stat tiles, and the cards (label grids,
// memory-slot tiles and cairo-drawn cards) packed into balanced columns.
//
// The renderer never changes a page. It keeps pointers into it (live labels,
// drawn cards, the selector), so the page must stay where it is and keep its
// lists of stats, cards, rows, cores and bars until its widgets are gone.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "probe.h"
#include "theme.h"

namespace load {
class CpuLoad;
}

namespace ui {

// What every build reads and the labels it leaves for the shell's tick.
// Owned by the shell for the whole run.
struct Context {
    Palette palette = Palette::light();  // colours of the drawn cards, read at every draw
    bool show_sources = false;           // rows show their note in a column of its own
    load::CpuLoad* cpu_load = nullptr;   // loads of core tiles and topology threads; may be null
    // Filled by build_page, emptied by the owner before the next build. The
    // widget is the GtkLabel that shows the row's value (a table row: its
    // last column) or the stat's value.
    std::vector<std::pair<const probe::Row*, GtkWidget*>> live_rows;
    std::vector<std::pair<const probe::Stat*, GtkWidget*>> live_stats;
    // The drawn cards whose picture the tick changes (cores, topology
    // diagram, usage bars), filled by build_page like the labels above.
    struct LiveArea {
        const probe::Card* card = nullptr;
        GtkWidget* area = nullptr;  // the card's GtkDrawingArea
        std::vector<double> shown;  // live_values at the last redraw_live_areas; empty before
    };
    std::vector<LiveArea> live_areas;

    // Forgets every registered label and drawn card: call it before their
    // widgets go.
    void clear_live();
};

// The page's selector: the caller's data and the value of the entry picked.
using SelectorChanged = void (*)(gpointer data, int value);
// A GTK "clicked" handler: the button and the caller's data.
using ClickedHandler = void (*)(GtkWidget* button, gpointer data);

// The widgets of one page: a GtkScrolledWindow holding the page box.
// `on_elevate` (may be null: no elevate buttons, inert unlock buttons) is
// connected to every unlock button and card elevate button. `on_select`
// (may be null: no selector) is called with the value of a newly picked
// entry, from an idle callback after the combo box's own handler returned,
// so it may destroy this page and build it anew; it may run after the page
// is gone, and gets no widget.
GtkWidget* build_page(probe::Page& page, Context& ctx, ClickedHandler on_elevate, gpointer elevate_data,
                      SelectorChanged on_select, gpointer select_data);

// Where a page's scrolled window stands: the values of its horizontal and
// vertical adjustments, px.
struct ScrollPlace {
    double x = 0;
    double y = 0;
};
// The place of a page that build_page made (0, 0 for anything else).
ScrollPlace scroll_place(GtkWidget* page);
// Takes a newly built page to `place` as soon as it is laid out far enough
// (while it is hidden, when it is shown), following its content as it grows
// during the first layouts, and gives up once the reader scrolls it.
void keep_scroll_place(GtkWidget* page, const ScrollPlace& place);

// What the tick changes in a drawn card: each core's current clock and
// its processor's load (cores), each thread's load (diagram), used and
// total bytes of each usage bar; empty for the other kinds. An unknown load
// counts as -1. `load` may be null (no loads).
std::vector<double> live_values(const probe::Card& card, const load::CpuLoad* load);
// The tick's redraw, after the refreshers and the load sample: queues a
// redraw of every registered drawn card that is on screen (on the tab
// shown, realized and mapped) and whose live values changed, and remembers
// the values of all of them. A card off screen is painted afresh anyway
// when it is shown again, so it costs nothing until then.
void redraw_live_areas(Context& ctx);

// Outside text (device names, firmware strings) made safe for GTK and
// Pango: invalid UTF-8 sequences and NUL bytes become U+FFFD. Valid text
// comes back unchanged.
std::string valid_utf8(const std::string& text);
// Sets a label's text through valid_utf8, and only when it differs from
// what the label shows (no re-layout for an unchanged value). In a
// right-to-left label number ranges are isolated, so they read "0–14".
void set_label_text(GtkWidget* label, const std::string& text);

}  // namespace ui
