// The drawn-card frame: cards painted with cairo instead of built from
// labels (chips, vulnerabilities, caches, usage bars, cores, the topology
// diagram), and the helpers every painter shares.
//
// Each kind has a layout function: a pure computation that turns the card,
// the context and the allotted width into a Drawing (boxes, dots and texts
// at their places, and the height they need). The drawing area's height rule
// and its painter both call it with the same Pango layout (made from the
// widget's own Pango context, so resolution, text scale and font options are
// the widget's), which makes the requested height the painted height at
// every width, font and text scale. Tests call the layout functions with a
// layout of their own, without any window.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "cards.h"

namespace ui {

// ---- Fonts, text and colours -------------------------------------------------

// "<family of the language> [Bold ]<size>": the user-interface family of the
// current language (I18n::ui_font_family). Built anew on every call.
std::string ui_font(int size, bool bold);
// The same with the fixed family "Monospace".
std::string num_font(int size, bool bold);

// Pixel size of one line of text (no wrapping, no ellipsis).
struct TextSize {
    double w = 0;
    double h = 0;
};
// Sets font and text on the layout (width -1, no ellipsis; the layout keeps
// them) and returns the pixel size.
TextSize text_size(PangoLayout* layout, const std::string& font, const std::string& text);
// text_size(...).w
double text_width(PangoLayout* layout, const std::string& font, const std::string& text);
// Height of one line in `font` (measured on a sample with ascenders and
// descenders); texts taller than that (fallback fonts) are measured themselves.
double line_height(PangoLayout* layout, const std::string& font);
// Draws the text with its top-left corner at (x, y); max_w > 0 limits the
// width and ellipsizes at the end, max_w <= 0 draws it whole (whatever width
// was set on the layout before). Returns the drawn pixel width.
double draw_text(cairo_t* cr, PangoLayout* layout, const std::string& font, const std::string& text, double x,
                 double y, const Rgb& color, double alpha, double max_w);
// Adds a closed rounded-rectangle sub-path; nothing when w or h is not
// positive; the radius is at most half the shorter side (a pill then).
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);
// The colour of a "#RRGGBB" palette text; mid-grey (0.5) when it is none.
Rgb col(const std::string& hex);
void set_color(cairo_t* cr, const Rgb& c, double alpha);
// The load ramp: below 0 (unknown) the low colour, 0 low, 0.5 mid, 1 and
// above high, linear in between.
Rgb load_color(const Palette& p, double v);

// ---- Drawings ----------------------------------------------------------------

// One thing to paint, in card coordinates (px from the area's top-left corner).
struct Shape {
    enum class Kind { Box, Dot, Text };
    Kind kind = Kind::Box;
    double x = 0, y = 0;  // Box, Text: top-left corner; Dot: centre
    double w = 0, h = 0;  // Box: size; Text: measured size (after ellipsis)
    double r = 0;         // Box: corner radius; Dot: radius
    Rgb fill;             // Box, Dot: fill colour; Text: text colour
    double alpha = 1;     // of the fill or text colour
    bool stroked = false;  // Box: outlined too, the line inside the box
    Rgb stroke;
    double line_width = 1;
    std::string font;   // Text
    std::string text;   // Text
    double max_w = 0;   // Text: > 0 ellipsizes at that width
};

struct Drawing {
    std::vector<Shape> shapes;  // in painting order
    double height = 0;          // px the content needs; the area requests it truncated

    void box(double x, double y, double w, double h, double r, const Rgb& fill, double alpha);
    void outlined_box(double x, double y, double w, double h, double r, const Rgb& fill, const Rgb& stroke,
                      double line_width);
    void dot(double cx, double cy, double r, const Rgb& fill);
    // Measures the text with `layout` and adds it; returns the drawn width
    // (at most max_w when max_w > 0).
    double text(PangoLayout* layout, const std::string& font, const std::string& text, double x, double y,
                const Rgb& color, double max_w = 0);
    // Lowest bottom edge of all shapes (texts by their measured height).
    double bottom() const;
};

// Paints every shape in order.
void paint(cairo_t* cr, PangoLayout* layout, const Drawing& d);

// The layout of one drawn kind for `width` px.
using CardLayout = Drawing (*)(const probe::Card& card, const Context& ctx, PangoLayout* layout, double width);

Drawing layout_chips_card(const probe::Card& card, const Context& ctx, PangoLayout* layout, double width);
Drawing layout_vulns(const probe::Card& card, const Context& ctx, PangoLayout* layout, double width);
Drawing layout_caches(const probe::Card& card, const Context& ctx, PangoLayout* layout, double width);
Drawing layout_usage(const probe::Card& card, const Context& ctx, PangoLayout* layout, double width);
Drawing layout_cores(const probe::Card& card, const Context& ctx, PangoLayout* layout, double width);
Drawing layout_topo(const probe::Card& card, const Context& ctx, PangoLayout* layout, double width);

// ---- Chips and vulnerabilities -----------------------------------------------

// One laid-out pill.
struct ChipBox {
    double x = 0, y = 0, w = 0, h = 0;
};
// The pills of the card's chips for `width`, flowing left to right and
// wrapping; a pill wider than the width gets a line of its own. Sets
// *total_height (when not null) to the height of all lines.
std::vector<ChipBox> layout_chips(const probe::Card& card, PangoLayout* layout, double width, double* total_height);
// 0 not affected, 1 other (mitigated ...), 2 vulnerable.
int vuln_state(const std::string& value);

// ---- The frame -----------------------------------------------------------------

// What a drawing area is drawn as and how its height is found.
struct HeightRule {
    enum class Kind { Cores = 0, Caches = 1, Usage = 2, Vulns = 3, Chips = 4, Diagram = 5 };
    const probe::Card* card = nullptr;
    Kind kind = Kind::Cores;
    const Context* ctx = nullptr;
    GtkWidget* area = nullptr;  // the drawing area, once allocated
    guint pending = 0;          // idle that sets the new height request, 0 when none
    int pending_h = 0;          // the height it sets
};
// The draw data of every drawn kind: the card and the context.
struct CardDraw {
    const probe::Card* card = nullptr;
    const Context* ctx = nullptr;
};
using CoresDraw = CardDraw;
using CacheDraw = CardDraw;
using UsageDraw = CardDraw;
using VulnDraw = CardDraw;
using ChipsDraw = CardDraw;
using TopoDraw = CardDraw;

// The layout function of a kind; a kind outside the list lays out nothing.
CardLayout layout_of(HeightRule::Kind kind);
// The Pango layout the height rule and the painter measure with: a new one
// on the widget's Pango context (free it with g_object_unref).
PangoLayout* card_text_layout(GtkWidget* widget);
// The height a drawn card of `kind` requests at `width` px.
int wanted_height(const probe::Card& card, const Context& ctx, HeightRule::Kind kind, PangoLayout* layout,
                  int width);

// A drawing area that expands horizontally, requests the height of its
// content at every allocated width and paints the card with the painter of
// `kind`. Keeps pointers to the card and the context.
GtkWidget* drawing_card(const probe::Card& card, const Context& ctx, HeightRule::Kind kind);
// "size-allocate" handler of a drawing area; data: its HeightRule. When the
// wanted height differs from the size request, sets the request from an
// idle callback right after the allocation (never twice for one height).
void on_size_allocate(GtkWidget* w, GdkRectangle* alloc, gpointer data);

// "draw" handlers, data: the area's CardDraw. Each lays its card out at the
// allocated width and paints it; all return FALSE.
gboolean on_draw_chips(GtkWidget* w, cairo_t* cr, gpointer data);
gboolean on_draw_vulns(GtkWidget* w, cairo_t* cr, gpointer data);
gboolean on_draw_caches(GtkWidget* w, cairo_t* cr, gpointer data);
gboolean on_draw_usage(GtkWidget* w, cairo_t* cr, gpointer data);
gboolean on_draw_cores(GtkWidget* w, cairo_t* cr, gpointer data);
gboolean on_draw_topo(GtkWidget* w, cairo_t* cr, gpointer data);

}  // namespace ui
