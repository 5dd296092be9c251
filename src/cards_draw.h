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
#include <unordered_map>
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
// text_size with a memory, for layouts that show the same texts many times:
// each font and text is measured once, and a number once per length (digits
// are one width in the fonts of the cards).
class TextMeasure {
public:
    explicit TextMeasure(PangoLayout* layout) : m_layout(layout) {}
    TextSize operator()(const std::string& font, const std::string& text);
    double width(const std::string& font, const std::string& text) { return (*this)(font, text).w; }
    double line(const std::string& font) { return (*this)(font, "Ag").h; }
    PangoLayout* layout() const { return m_layout; }

private:
    PangoLayout* m_layout;
    std::unordered_map<std::string, TextSize> m_seen;
};
// Draws the text with its top-left corner at (x, y); max_w > 0 limits the
// width and ellipsizes at the end, max_w <= 0 draws it whole (whatever width
// was set on the layout before). Returns the drawn pixel width.
double draw_text(cairo_t* cr, PangoLayout* layout, const std::string& font, const std::string& text, double x,
                 double y, const Rgb& color, double alpha, double max_w);
// ---- Right-to-left text ------------------------------------------------------------

// True when the layout's context lays text out right to left, as a layout
// made for a widget of a right-to-left language is.
bool is_rtl(PangoLayout* layout);
// The text with each number range ("0–14": digits, an en dash, digits) as
// a left-to-right isolate, so that a right-to-left line shows it "0–14",
// not "14–0". Text without such a range comes back unchanged.
std::string isolate_ranges(const std::string& text);
// What a label on a right-to-left page shows of `text` (valid UTF-8): its
// number ranges isolated; leading blanks (the indentation of a tree row)
// at the start of a right-to-left line, that is at its right; and a text
// with right-to-left letters as a right-to-left line (also when a word of
// left-to-right letters comes first), in which each word of left-to-right
// letters that begins with a digit or a sign ("2-way", "[8086:7ae0]") is
// an isolate of its own, so that it reads whole, and so is a number with
// the left-to-right unit after it ("48,0 KiB"). A text without
// right-to-left letters keeps the direction of its first letter.
std::string rtl_label_text(const std::string& text);
// The text without direction marks and isolates (U+200E, U+200F, U+2066 to
// U+2069), the characters rtl_label_text and isolate_ranges add: what a
// copy of a label's text gives.
std::string without_marks(const std::string& text);
// The items joined by `separator`; for a right-to-left page (`rtl`) the
// line is marked right to left and each item is an isolate of its own
// direction, so that the items stand from right to left in their order and
// each reads as it is written.
std::string isolated_join(const std::vector<std::string>& items, const std::string& separator, bool rtl);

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
    bool cut = false;   // Text: wider than max_w, drawn shortened with "…" (w is max_w)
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
    // The same for a text already measured (`size` from text_size).
    double text(const TextSize& size, const std::string& font, const std::string& text, double x, double y,
                const Rgb& color, double max_w = 0);
    // Lowest bottom edge of all shapes (texts by their measured height).
    double bottom() const;
};

// Paints every shape in order.
void paint(cairo_t* cr, PangoLayout* layout, const Drawing& d);
// The drawing seen from the other side: every shape keeps its size and
// moves to the mirror place across an area `width` px wide (texts stay as
// they read). Right-to-left pages draw their cards so: tiles, pills and
// bars start at the right, as the widgets around them do.
void mirror(Drawing& d, double width);
// The shortened text (Shape::cut) under the point (x, y), or null.
const Shape* cut_text_at(const Drawing& d, double x, double y);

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
    TextSize label;  // the chip's label as measured
};
// The pills of the card's chips for `width`, flowing left to right and
// wrapping; a pill wider than the width gets a line of its own and is cut
// to the width (its label shortened with "…"). Sets
// *total_height (when not null) to the height of all lines.
std::vector<ChipBox> layout_chips(const probe::Card& card, PangoLayout* layout, double width, double* total_height);
// 0 not affected, 1 other (mitigated ...), 2 vulnerable.
int vuln_state(const std::string& value);

// ---- Cores ----------------------------------------------------------------------

// What the tiles of one cores card show and in which fonts. Chosen once per
// card, so that the widest text of each kind fits every tile and no two
// texts meet: a text that does not fit is shrunk, and dropped when even the
// smallest size does not fit (the corner mark before the number, the
// percentage before the frequency). Empty fonts are texts not shown.
struct TileLook {
    double margin = 5;         // px between the texts and the tile's sides
    double bar_h = 5;          // load bar height
    double line2_y = 19;       // top of the second line (frequency, percentage)
    std::string number_font;   // the processor number
    std::string ht_font;       // "HT" of a second thread
    std::string kind_font;     // "P" / "E" of hybrid processors
    std::string freq_font;     // current frequency
    std::string pct_font;      // load percentage, right-aligned
    std::string offline_font;  // the offline text of a tile without frequency
    double ht_x = 76;          // left edge of the corner marks in the tile
    double kind_x = 82;
};

// The grouping, order, tile size, column count and height of a cores card.
struct CoresLayout {
    double tile_w = 96;  // px
    double tile_h = 50;
    double gap = 5;      // between tiles, across and down
    double head_h = 18;  // one package heading
    int columns = 1;     // tiles per row
    double height = 0;   // px of all groups
    std::vector<int> packages;  // distinct package ids, ascending (-1 first)
    // Parallel to packages: each package's cores by core id, then index.
    // Points into the card, which must outlive the layout.
    std::vector<std::vector<const probe::Core*>> by_package;
    TileLook look;
};
// Tiles of 96 × 50 px up to 32 cores in the largest package group, 52 × 38
// up to 96, 30 × 28 beyond. With a Pango layout the texts are fitted into
// the tiles (`look`), and tiles and headings grow when the text is taller
// than they were made for; without one the sizes are the plain ones.
CoresLayout compute_cores_layout(const probe::Card& card, int width, PangoLayout* layout = nullptr);

// ---- Topology diagram -------------------------------------------------------------

// The tree of a Diagram card as nested boxes: every box with a label has a
// title line and lays its children out left to right, wrapping into rows.
namespace topo {

// The sizes of one diagram, px (font in points).
struct Metrics {
    double thread_w;  // a thread box
    double thread_h;
    double gap;       // between sibling boxes, across and down
    double pad;       // inner margin of a box on every side
    double title;     // title line of a box with a label
    int font;         // of every diagram text
};

struct Box {
    double w = 0, h = 0;
};

// One node measured: its box, and each child's box and position relative
// to the node's content origin (x + pad, y + head + pad; head is the title
// height when the node has a label, else 0).
struct Layout {
    Box box;
    std::vector<Box> child_box;
    std::vector<double> child_x;
    std::vector<double> child_y;
};

// 1 for a thread, else the threads below (0 for any other leaf).
unsigned count_threads(const probe::TopoNode& n);
// Four size sets, smaller from 65, 257 and 769 threads on.
Metrics metrics_for(unsigned threads);
// metrics_for(threads), with the title line as tall as the title font's
// text needs (larger text scales); without a layout, metrics_for.
Metrics fitted_metrics(unsigned threads, PangoLayout* layout);
// n's box when it may be at most `avail` px wide, and its children's
// places. Titles are measured with `layout`; without one they count 0 wide.
Layout measure(const probe::TopoNode& n, const Metrics& m, double avail, PangoLayout* layout);

// measure() of a whole tree, every node once: each node's Layout with the
// measured forms of its children, as painting needs them.
struct Measured {
    Layout layout;
    std::vector<Measured> kids;
    double label_w = 0;   // the label in its title font; 0 without a layout
    double detail_w = 0;  // the gap of two blanks and the detail; 0 without detail
};
Measured measure_tree(const probe::TopoNode& n, const Metrics& m, double avail, PangoLayout* layout);

// The fill of a box of that level of the tree.
Rgb level_fill(const Palette& p, probe::TopoNode::Kind kind);

}  // namespace topo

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
// The draw data of a drawing area: the card, the context and the layout
// function of the card's kind (layout_of).
struct CardDraw {
    const probe::Card* card = nullptr;
    const Context* ctx = nullptr;
    CardLayout layout = nullptr;
};

// The layout function of a kind; a kind outside the list lays out nothing.
CardLayout layout_of(HeightRule::Kind kind);
// What a drawing area shows at `width` px: the card laid out with `layout`,
// mirrored when the layout is right to left (is_rtl).
Drawing card_drawing(const CardDraw& d, PangoLayout* layout, double width);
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

// "draw" handler of a drawing area, data: its CardDraw. Lays the card out
// at the allocated width and paints it; returns FALSE.
gboolean on_draw_card(GtkWidget* w, cairo_t* cr, gpointer data);
// The whole text of what is shown shortened with "…" at (x, y) of a drawing
// area made by drawing_card; empty where nothing is. Its tooltip shows it.
std::string cut_text_of(GtkWidget* area, int x, int y);

}  // namespace ui
