// The drawn-card frame and its layouts, without a window: fonts, colours,
// paths and text helpers, the chips, vulnerabilities, cache and usage
// layouts at two text scales, and painting into image surfaces.
#include <cmath>

#include "cards_draw.h"
#include "drawing_kit.h"
#include "ui_kit.h"

namespace {

using namespace uikit;
using drawkit::shapes_of;
using drawkit::text_shape;
using ui::Drawing;
using ui::Shape;

const Palette LIGHT = Palette::light();

ui::Context context(const Palette& p = LIGHT) {
    ui::Context c;
    c.palette = p;
    return c;
}

// For colours that were computed and never stored in a pixel; the tolerance absorbs floating-point
// rounding only. Painted colours need `near_colour`.
bool same_colour(const Rgb& a, const Rgb& b) {
    return std::fabs(a.r - b.r) < 1e-9 && std::fabs(a.g - b.g) < 1e-9 && std::fabs(a.b - b.b) < 1e-9;
}

// Pixel (x, y) of an ARGB32 surface as a colour (opaque pixels only).
Rgb pixel(cairo_surface_t* s, int x, int y) {
    // The format stores colour multiplied by alpha, so the channels equal the painted colour only
    // where the alpha is full.
    uint32_t v = pixel_at(s, x, y);
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

// For colours read back from a surface: one step of an 8-bit channel is about 0.004, so rounding
// fits well within 0.02.
bool near_colour(const Rgb& a, const Rgb& b) {
    return std::fabs(a.r - b.r) < 0.02 && std::fabs(a.g - b.g) < 0.02 && std::fabs(a.b - b.b) < 0.02;
}

// Paints `d` over the panel colour on a surface `w` wide and `h` tall.
cairo_surface_t* paint_on_panel(const Drawing& d, PangoLayout* layout, const Palette& p, int w, int h) {
    // The caller owns the returned surface and must destroy it.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    // Filling the whole surface first makes it opaque, which `pixel` relies on.
    ui::set_color(cr, ui::col(p.panel), 1);
    cairo_paint(cr);
    ui::paint(cr, layout, d);
    cairo_destroy(cr);
    // Cairo may still hold back drawing; the flush completes it before the pixels are read
    // directly.
    cairo_surface_flush(s);
    return s;
}

// ---- Helpers ------------------------------------------------------------------------

TEST(DrawnFrame, FontsFollowTheLanguage) {
    ASSERT_TRUE(gtk_ready());
    EXPECT_EQ(ui::num_font(10, true), "Monospace Bold 10");
    EXPECT_EQ(ui::num_font(9, false), "Monospace 9");
    // In English the interface font uses the family the language table names, so the expectation
    // is built from it and not written out.
    EXPECT_EQ(ui::ui_font(9, false), std::string(I18n::instance().ui_font_family()) + " 9");
    // The font family is looked up at each call, so a change of language shows at once. The
    // language is global and is set back at the end for the tests that follow.
    I18n::instance().set_language("ja");
    EXPECT_EQ(ui::ui_font(9, false), "sans-serif 9");
    EXPECT_EQ(ui::ui_font(8, true), "sans-serif Bold 8");
    I18n::instance().set_language("en");
}

TEST(DrawnFrame, LoadRampAndColourTexts) {
    Palette p;
    Rgb low = ui::col(p.load_low), mid = ui::col(p.load_mid), high = ui::col(p.load_high);
    // Loads outside 0 to 1 take the colour of the nearer end.
    EXPECT_TRUE(same_colour(ui::load_color(p, -1), low));
    EXPECT_TRUE(same_colour(ui::load_color(p, 0), low));
    // The ramp has two halves that meet at 0.5, so 0.25 is midway between the low and the middle
    // colour, and 0.75 midway between the middle and the high one.
    EXPECT_TRUE(same_colour(ui::load_color(p, 0.25), mix(mid, low, 0.5)));
    EXPECT_TRUE(same_colour(ui::load_color(p, 0.5), mid));
    EXPECT_TRUE(same_colour(ui::load_color(p, 0.75), mix(high, mid, 0.5)));
    EXPECT_TRUE(same_colour(ui::load_color(p, 2), high));
    // Comparisons with NaN are false, so plain clamping can let it through; it must end up as the
    // low colour.
    EXPECT_TRUE(same_colour(ui::load_color(p, std::nan("")), low));
    // A palette text that cannot be read gives mid grey instead of an error, here through the ramp
    // and below for a missing, named, non-hexadecimal or overlong value.
    p.load_high = "#12345";  // five digits
    EXPECT_TRUE(same_colour(ui::load_color(p, 1), Rgb{0.5, 0.5, 0.5}));
    for (const char* bad : {"", "red", "#GGGGGG", "#1234567"}) EXPECT_TRUE(same_colour(ui::col(bad), Rgb{0.5, 0.5, 0.5})) << bad;
    EXPECT_TRUE(same_colour(ui::col("#FF0000"), Rgb{1, 0, 0}));
}

TEST(DrawnFrame, RoundedRectangles) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 20);
    cairo_t* cr = cairo_create(s);
    // Zero width and negative height must both add nothing, or the next fill would pick up a stray
    // path. The current point shows whether a path was begun.
    ui::rounded_rect(cr, 10, 5, 0, 10, 3);
    ui::rounded_rect(cr, 10, 5, 10, -1, 3);
    EXPECT_FALSE(cairo_has_current_point(cr)) << "no path for an empty box";
    // A radius beyond half the height gives a pill: round ends, a full middle.
    ui::rounded_rect(cr, 10, 5, 40, 10, 100);
    // The radius is limited to half the height, 5 px, and the path must still span exactly the box
    // that was asked for: 10 to 50 across, 5 to 15 down.
    double x1, y1, x2, y2;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    EXPECT_DOUBLE_EQ(x1, 10);
    EXPECT_DOUBLE_EQ(y1, 5);
    EXPECT_DOUBLE_EQ(x2, 50);
    EXPECT_DOUBLE_EQ(y2, 15);
    EXPECT_TRUE(cairo_in_fill(cr, 30, 10));
    // The left end is a half circle of radius 5 around (15, 10). This point is 4.5 px from that
    // centre and inside; (11, 6) is about 5.7 px away and outside.
    EXPECT_TRUE(cairo_in_fill(cr, 10.5, 10)) << "the end reaches the edge at mid-height";
    EXPECT_FALSE(cairo_in_fill(cr, 11, 6)) << "but not at the corner";
    EXPECT_TRUE(cairo_in_fill(cr, 15, 5.5)) << "the straight top starts at the radius";
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

TEST(DrawnFrame, TextIsMeasuredAndDrawnWholeOrEllipsized) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 40);
    cairo_t* cr = cairo_create(s);
    const std::string font = ui::num_font(9, false), text = "Spectre v2 mitigation";
    double whole = ui::text_width(t.layout, font, text);
    EXPECT_GT(whole, 50);
    // The text layout is shared between calls, so a width or ellipsis set earlier stays on it
    // until someone resets it. The helpers must not depend on what they find there.
    pango_layout_set_width(t.layout, 20 * PANGO_SCALE);  // left over from someone else
    pango_layout_set_ellipsize(t.layout, PANGO_ELLIPSIZE_END);
    // A limit of 0 means no limit: the text is drawn whole despite the 20 px left on the layout,
    // and the returned width equals the measured one.
    EXPECT_DOUBLE_EQ(ui::draw_text(cr, t.layout, font, text, 0, 0, Rgb{}, 1, 0), whole);
    // With a limit the drawn width is returned, not the limit. More than 20 px shows that letters
    // remain and not just the ellipsis.
    double cut = ui::draw_text(cr, t.layout, font, text, 0, 0, Rgb{}, 1, 60);
    EXPECT_LE(cut, 60);
    EXPECT_GT(cut, 20);
    // The call before left a 60 px limit on the layout; measuring has to clear it, or the text
    // would seem narrower than it is.
    EXPECT_DOUBLE_EQ(ui::text_width(t.layout, font, text), whole) << "measuring resets the width";
    // Broken UTF-8 is measured and drawn as repaired text, without a warning.
    EXPECT_DOUBLE_EQ(ui::text_width(t.layout, font, "ab\xff"), ui::text_width(t.layout, font, "ab\xEF\xBF\xBD"));
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// ---- Chips ---------------------------------------------------------------------------

probe::Card chips_card(std::vector<std::string> labels) {
    probe::Card c = card("Features", probe::CardKind::Chips);
    for (auto& l : labels) c.chips.push_back({l, "note"});
    return c;
}

TEST(ChipsCard, PillsFlowAndWrap) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    probe::Card c = chips_card({"abcdef", "abcdef", "abcdef"});
    // A pill is its label plus 9 px on each side. The width is measured and not written out, as it
    // depends on the installed font.
    double w = ui::text_width(t.layout, ui::num_font(9, false), "abcdef") + 18;
    double total = 0;
    // Room for two pills and a bit.
    std::vector<ui::ChipBox> b = ui::layout_chips(c, t.layout, 2 * w + 5 + w / 2, &total);
    // Two pills and their gap take 2w + 5 of the 2.5w + 5 available; a third would need 3w + 10,
    // so it starts a new line.
    ASSERT_EQ(b.size(), 3u);
    const double h = b[0].h;
    EXPECT_EQ(h, 22) << "pill height at the standard text scale";
    EXPECT_EQ(b[0].x, 0);
    EXPECT_EQ(b[1].x, w + 5);
    EXPECT_EQ(b[1].y, 0);
    EXPECT_EQ(b[2].x, 0);
    EXPECT_EQ(b[2].y, h + 5);
    EXPECT_EQ(b[2].w, w);
    // The total covers two lines and the one gap between them, with no gap after the last line.
    EXPECT_EQ(total, 2 * h + 5);

    // A pill wider than the card keeps its line, and the first pill never
    // wraps; it is cut to the card's width, its label shortened.
    probe::Card wide = chips_card({"a_very_long_feature_name"});
    // The label alone is wider than 40 px. Moving it to a new line would not help and would leave
    // an empty first line, so it stays at the top and is narrowed.
    b = ui::layout_chips(wide, t.layout, 40, &total);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].x, 0);
    EXPECT_EQ(b[0].y, 0);
    EXPECT_EQ(b[0].w, 40);
    EXPECT_EQ(total, h);
    Drawing cut = ui::layout_chips_card(wide, context(), t.layout, 40);
    const Shape* label = drawkit::text_shape(cut, "a_very_long_feature_name");
    ASSERT_NE(label, nullptr);
    // The shape keeps the full label, which is why it can be found by it; the flag and the width
    // say that it is drawn shortened. 9 px of padding remain on the right, so it ends at 31.
    EXPECT_TRUE(label->cut);
    EXPECT_EQ(label->x + label->w, 40 - 9) << "inside the pill";

    // No chips: nothing painted, yet one line of height.
    Drawing none = ui::layout_chips_card(chips_card({}), context(), t.layout, 300);
    EXPECT_TRUE(none.shapes.empty());
    EXPECT_EQ(none.height, 22);
}

TEST(ChipsCard, PillFillDependsOnThePalette) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    probe::Card c = chips_card({"avx512f"});
    for (const Palette& p : {Palette::light(), Palette::dark_()}) {
        SCOPED_TRACE(p.dark ? "dark" : "light");
        Drawing d = ui::layout_chips_card(c, context(p), t.layout, 300);
        // One pill and then its label: shapes are painted in order, so the label has to come
        // second to lie on top.
        ASSERT_EQ(d.shapes.size(), 2u);
        Rgb text = ui::col(p.text), panel = ui::col(p.panel);
        // The fill is the text colour mixed faintly into the panel colour, a little stronger on
        // dark palettes; the outline uses one strength for both.
        EXPECT_TRUE(same_colour(d.shapes[0].fill, mix(text, panel, p.dark ? 0.10 : 0.06)));
        EXPECT_TRUE(same_colour(d.shapes[0].stroke, mix(text, panel, 0.16)));
        // Half the pill's height of 22 px.
        EXPECT_EQ(d.shapes[0].r, 11) << "round ends";
        EXPECT_EQ(d.shapes[1].x, 9);
        EXPECT_EQ(d.shapes[1].y, 3);
        // The surface is 30 px high for a 22 px pill, which leaves rows below it to check.
        cairo_surface_t* s = paint_on_panel(d, t.layout, p, 300, 30);
        // Inside the pill, left of its text.
        EXPECT_TRUE(near_colour(pixel(s, 5, 11), mix(text, panel, p.dark ? 0.10 : 0.06)));
        // Row 26 is under the pill, so the panel colour must show there unchanged.
        EXPECT_TRUE(near_colour(pixel(s, 5, 26), panel)) << "nothing under the pill";
        cairo_surface_destroy(s);
    }
}

// ---- Vulnerabilities -------------------------------------------------------------

TEST(VulnsCard, StateOfAValue) {
    ASSERT_TRUE(gtk_ready());
    struct Case {
        const char* lang;
        std::string value;
        // The expected result: 0 for not affected, 2 for vulnerable and 1 for what remains, which
        // takes in mitigated, empty and unrecognised texts. The word for vulnerable decides even
        // inside a mitigation's details, so a partial mitigation counts as 2.
        int state;
    } cases[] = {
        {"en", "Not affected", 0},
        {"en", "not affected", 0},
        {"en", "Vulnerable", 2},
        {"en", "Vulnerable: Clear CPU buffers attempted, no microcode", 2},
        {"en", "Mitigated: Enhanced IBRS", 1},
        {"en", "Mitigated: Clear CPU buffers; SMT vulnerable", 2},
        {"en", "Mitigation: PTI", 1},  // the kernel's own text
        {"en", "Processor vulnerable", 2},
        {"en", "", 1},
        {"de", std::string(tr("vuln.not_affected")), 0},
    };
    for (const Case& c : cases) {
        I18n::instance().set_language(c.lang);
        std::string v = c.value;
        // The table was filled before the loop changed the language, so its German entry holds the
        // text of the language set at that time. It is looked up again here, after the switch.
        if (std::string(c.lang) == "de") v = tr("vuln.not_affected");
        EXPECT_EQ(ui::vuln_state(v), c.state) << c.lang << ": " << v;
    }
    I18n::instance().set_language("de");
    // The states are recognised by their translated words, with details after them.
    EXPECT_EQ(ui::vuln_state(std::string(tr("vuln.vulnerable")) + ": SMT"), 2);
    EXPECT_EQ(ui::vuln_state(std::string(tr("vuln.mitigated")) + ": IBRS"), 1);
    EXPECT_EQ(ui::vuln_state("Not affected"), 1) << "the English word is not the German state";
    // Details can stay in English after a translated state, so the English word for vulnerable
    // still raises the result to 2 in a German text.
    EXPECT_EQ(ui::vuln_state(std::string(tr("vuln.mitigated")) + ": SMT vulnerable"), 2);
    I18n::instance().set_language("en");
}

TEST(VulnsCard, RowsDotsAndValues) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    probe::Card c = card("Vulnerabilities", probe::CardKind::Vulns);
    // Even rows are vulnerable and odd ones not affected, so the first two dots show both colours.
    for (int i = 0; i < 10; ++i) c.rows.push_back(row("Meltdown", i % 2 ? "Not affected" : "Vulnerable"));
    Drawing d = ui::layout_vulns(c, context(), t.layout, 400);
    // Ten rows at 21 px each.
    EXPECT_EQ(d.height, 210);
    std::vector<const Shape*> dots = shapes_of(d, Shape::Kind::Dot);
    ASSERT_EQ(dots.size(), 10u);
    EXPECT_EQ(dots[0]->x, 5.5);
    // Dots are placed by their centre: half of a 21 px row is 10.5, and the next one lies 21 px
    // lower.
    EXPECT_EQ(dots[0]->y, 10.5);
    EXPECT_EQ(dots[1]->y, 31.5);
    EXPECT_TRUE(same_colour(dots[0]->fill, ui::col(LIGHT.load_high)));
    EXPECT_TRUE(same_colour(dots[1]->fill, ui::col(LIGHT.load_low)));
    const Shape* name = text_shape(d, "Meltdown");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->x, 16);
    // Ten rows share this name; a position of 2 shows that the shape found is the one in the first
    // row.
    EXPECT_EQ(name->y, 2);
    const Shape* value = text_shape(d, "Vulnerable");
    ASSERT_TRUE(value);
    // The name starts at 16 and 12 px separate it from the value, hence its width plus 28.
    EXPECT_EQ(value->x, name->w + 28);
    EXPECT_EQ(value->max_w, 400 - value->x) << "a long value is cut at the card's edge";

    // A name that leaves no room for the value: only dot and name.
    probe::Card tight = card("Vulnerabilities", probe::CardKind::Vulns);
    tight.rows.push_back(row("Speculative store bypass", "Mitigated"));
    // The name is measured in the font the layout uses, so the two widths below lie exactly on
    // either side of the limit: 40 px left for the value is too little, 41 is enough.
    double nw = ui::text_width(t.layout, ui::ui_font(9, false), "Speculative store bypass");
    Drawing cut = ui::layout_vulns(tight, context(), t.layout, nw + 28 + 40);
    EXPECT_EQ(shapes_of(cut, Shape::Kind::Text).size(), 1u);
    Drawing room = ui::layout_vulns(tight, context(), t.layout, nw + 28 + 41);
    EXPECT_EQ(shapes_of(room, Shape::Kind::Text).size(), 2u);
}

// ---- Caches ------------------------------------------------------------------------

TEST(CachesCard, BarsGrowWithTheSquareRootOfTheSize) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    probe::Card c = card("Caches", probe::CardKind::Caches);
    // The largest cache sets the scale. L2 has 1/16 of its size, and the root of that is 0.25; L1d
    // has 1/683, which gives 0.038. The 64 byte entry would come to about 0.4 px and tests the
    // smallest width.
    c.caches = {cache("L1d", 48 << 10, 1, "", "", ""), cache("L2", 2 << 20, 1, "", "", ""),
                cache("L3", 32 << 20, 1, "", "", ""), cache("L0", 64, 1, "", "", "")};
    const double W = 400;
    Drawing d = ui::layout_caches(c, context(), t.layout, W);
    // Rows are 34 px high, whether or not they have a detail line.
    EXPECT_EQ(d.height, 4 * 34);
    std::vector<const Shape*> boxes = shapes_of(d, Shape::Kind::Box);
    // Track and bar alternate, so the even entries are tracks and the odd ones bars: entry 5 is
    // the bar of the third cache, L3.
    ASSERT_EQ(boxes.size(), 8u);  // track and bar for each
    // The track gets what the name on the left (34 px), the size on the right (78 px) and an 8 px
    // gap leave: 280 of 400.
    const double tw = W - 34 - 78 - 8;
    EXPECT_EQ(boxes[0]->x, 34);
    EXPECT_EQ(boxes[0]->w, tw);
    EXPECT_EQ(boxes[0]->y, 3);
    EXPECT_EQ(boxes[0]->h, 13);
    EXPECT_NEAR(boxes[1]->w / tw, 0.038, 0.001) << "L1d";
    EXPECT_EQ(boxes[7]->w, 4) << "never under 4 px";
    EXPECT_DOUBLE_EQ(boxes[3]->w, tw * 0.25) << "L2";
    EXPECT_DOUBLE_EQ(boxes[5]->w, tw) << "L3";
    // The third row starts at 2 * 34 = 68, and its bar 3 px below that.
    EXPECT_EQ(boxes[5]->y, 68 + 3);
    EXPECT_EQ(boxes[5]->alpha, 0.85);
    const Shape* size = text_shape(d, "32.0 MiB");
    ASSERT_TRUE(size);
    EXPECT_DOUBLE_EQ(size->x + size->w, W) << "sizes end at the right edge";
    // A name and a size for each of the four caches.
    EXPECT_EQ(shapes_of(d, Shape::Kind::Text).size(), 8u) << "no detail lines without details";
}

TEST(CachesCard, DetailLine) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    probe::Card c = card("Caches", probe::CardKind::Caches);
    c.caches.push_back(cache("L2", 2 << 20, 8, "shared by 2 threads", "16", "64"));
    probe::CacheBar uneven = cache("L3", 0, 0, "", "12", "");
    // Instances of different sizes are given as blocks, and the detail then lists them one by one
    // in place of a count times a size.
    uneven.blocks = {1 << 20, 2 << 20};
    uneven.total = 3 << 20;
    c.caches.push_back(uneven);
    c.caches.push_back(cache("L1d", 32 << 10, 1, "", "", "64"));
    Drawing d = ui::layout_caches(c, context(), t.layout, 600);
    // The detail joins instances, sharing, ways and line size in this order. Empty parts drop out
    // together with their comma, as the next two lines show.
    EXPECT_TRUE(text_shape(d, "8 × 2.00 MiB, shared by 2 threads, 16-way, 64 B"));
    EXPECT_TRUE(text_shape(d, "1.00 MiB + 2.00 MiB, 12-way"));
    const Shape* single = text_shape(d, "64 B");
    ASSERT_TRUE(single) << "one instance gives no instance detail";
    EXPECT_EQ(single->x, 34);
    // The detail lies 18 px below the top of its row, here the third.
    EXPECT_EQ(single->y, 68 + 18);
    EXPECT_EQ(single->max_w, 600 - 34);
    EXPECT_EQ(d.height, 102);

    probe::Card zero = card("Caches", probe::CardKind::Caches);
    // A cache of size 0 is skipped. With no other cache there is no largest size to scale by, and
    // the card must have no height at all.
    zero.caches.push_back(cache("L1d", 0, 1, "", "", ""));
    Drawing nothing = ui::layout_caches(zero, context(), t.layout, 600);
    EXPECT_TRUE(nothing.shapes.empty());
    EXPECT_EQ(nothing.height, 0) << "nothing painted, no empty band";
}

// ---- Usage ----------------------------------------------------------------------------

probe::Card usage_card(std::vector<probe::UsageBar> bars) {
    probe::Card c = card("Usage", probe::CardKind::Usage);
    c.usage = std::move(bars);
    return c;
}

TEST(UsageCard, BarsAndTheirColours) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    // The middle bar has a total of 0 and is left out, so no share is computed from it. The suffix
    // on the numbers matters: 8 << 30 does not fit into a 32-bit int.
    probe::Card c = usage_card({{"RAM", 0, 8ull << 30, ""}, {"Hidden", 5, 0, ""}, {"Swap", 9ull << 30, 8ull << 30, ""}});
    const double W = 500;
    Drawing d = ui::layout_usage(c, context(), t.layout, W);
    EXPECT_EQ(d.height, 84) << "two one-line bars; the bar with total 0 takes no room";
    std::vector<const Shape*> boxes = shapes_of(d, Shape::Kind::Box);
    // A track and a fill for each of the two visible bars.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0]->y, 18);
    EXPECT_EQ(boxes[0]->w, W);
    EXPECT_EQ(boxes[1]->w, 3) << "an empty bar is a stub";
    EXPECT_TRUE(same_colour(boxes[1]->fill, ui::col(LIGHT.load_low)));
    // Swap is third in the list but second on the card, so its row starts at 42, right after RAM.
    EXPECT_EQ(boxes[3]->y, 42 + 18);
    EXPECT_EQ(boxes[3]->w, W) << "more used than total: full";
    EXPECT_TRUE(same_colour(boxes[3]->fill, ui::col(LIGHT.load_high)));
    EXPECT_EQ(boxes[3]->alpha, 0.9);
    // The figures stay as given, 9 of 8 GiB, while the percentage stops at 100 like the bar.
    const Shape* v = text_shape(d, util::fmt_bytes_pair(9ull << 30, 8ull << 30) + "   100.0 %");
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ(v->x + v->w, W);

    Drawing none = ui::layout_usage(usage_card({{"RAM", 1, 0, ""}}), context(), t.layout, W);
    EXPECT_TRUE(none.shapes.empty());
    EXPECT_EQ(none.height, 0);
}

TEST(UsageCard, NarrowCardsPutTheFiguresOnTwoLines) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    probe::Card c = usage_card({{"RAM", 3ull << 30, 16ull << 30, ""}});
    std::string pair = util::fmt_bytes_pair(3ull << 30, 16ull << 30);
    // The least width for one line: label, a 12 px gap, and the figures with their percentage. 3
    // of 16 GiB is 18.75 %, shown as 18.8.
    double need = 12 + ui::text_width(t.layout, ui::ui_font(9, false), "RAM") +
                  ui::text_width(t.layout, ui::num_font(9, false), pair + "   18.8 %");
    EXPECT_EQ(ui::layout_usage(c, context(), t.layout, need).height, 42);
    // One pixel less moves the pair of sizes to a second line at 16. That pushes the bar from 18
    // to 34 and raises the height from 42 to 58.
    Drawing narrow = ui::layout_usage(c, context(), t.layout, need - 1);
    EXPECT_EQ(narrow.height, 58);
    const Shape* pct = text_shape(narrow, "18.8 %");
    ASSERT_TRUE(pct);
    EXPECT_EQ(pct->y, 0);
    // The percentage stays on the label's line, against the right edge.
    EXPECT_DOUBLE_EQ(pct->x + pct->w, need - 1);
    const Shape* second = text_shape(narrow, pair);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->x, 0);
    EXPECT_EQ(second->y, 16);
    EXPECT_EQ(shapes_of(narrow, Shape::Kind::Box)[0]->y, 34);
}

// ---- Every kind at two text scales -----------------------------------------------------

struct KindCase {
    const char* name;
    // Chooses the layout and the height rule to run on the card; it is given apart from the card's
    // own kind.
    ui::HeightRule::Kind kind;
    // A copy, because the pages the cards come from are gone once `drawn_cards` returns.
    probe::Card card;
};

std::vector<KindCase> drawn_cards() {
    probe::Page p = cpu_page(), m = memory_page();
    std::vector<KindCase> out;
    for (const probe::Card& c : p.cards) {
        if (c.kind == probe::CardKind::Chips) out.push_back({"chips", ui::HeightRule::Kind::Chips, c});
        if (c.kind == probe::CardKind::Vulns) out.push_back({"vulns", ui::HeightRule::Kind::Vulns, c});
        if (c.kind == probe::CardKind::Caches) out.push_back({"caches", ui::HeightRule::Kind::Caches, c});
    }
    // The usage card is taken by position, so the memory page must keep it as its first card.
    out.push_back({"usage", ui::HeightRule::Kind::Usage, m.cards[0]});
    return out;
}

// Text boxes overlap by more than the blank lines above and below the glyphs
// (3 px of a line's height) allow.
bool overlap(const Shape& a, const Shape& b) {
    const double slack = 3;
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y + slack < b.y + b.h && b.y + slack < a.y + a.h;
}

// At the standard and a 1.5 times text scale and widths from narrow to
// wide: nothing lies below the height, no band stays empty at the foot, no
// two texts overlap, and the painting stays inside the height.
TEST(DrawnLayouts, HeightFitsTheContentAtEveryScale) {
    ASSERT_TRUE(gtk_ready());
    for (double dpi : {96.0, 144.0}) {
        TextLayout t(dpi);
        for (const KindCase& k : drawn_cards()) {
            for (int width : {180, 260, 420, 700, 1200}) {
                SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(width) + " px, " +
                             std::to_string(int(dpi)) + " dpi");
                ui::Context ctx = context();
                Drawing d = ui::layout_of(k.kind)(k.card, ctx, t.layout, width);
                // The height rule works without the drawing at hand, so it has to give the same
                // whole number as the drawing, or the card's area would cut it off or leave a gap.
                EXPECT_EQ(ui::wanted_height(k.card, ctx, k.kind, t.layout, width), int(d.height));
                EXPECT_LE(d.bottom(), d.height);
                // At most 12 px may stay unused at the foot; this catches a height that counts a
                // line which is not drawn.
                EXPECT_GE(d.bottom(), d.height - 12);
                std::vector<const Shape*> texts = shapes_of(d, Shape::Kind::Text);
                for (size_t i = 0; i < texts.size(); ++i)
                    for (size_t j = i + 1; j < texts.size(); ++j) {
                        EXPECT_FALSE(overlap(*texts[i], *texts[j])) << texts[i]->text << " / " << texts[j]->text;
                    }
                cairo_surface_t* s = drawkit::painted(d, t.layout, width, 40);
                // Rows count from 0, so the last one allowed is the height less 1. This checks the
                // painted pixels, while the checks above rely on the sizes the shapes claim.
                EXPECT_LT(lowest_painted_row(s), int(d.height)) << "painted below the height";
                cairo_surface_destroy(s);
            }
        }
    }
}

TEST(DrawnLayouts, LargerTextGrowsThePitches) {
    ASSERT_TRUE(gtk_ready());
    // Two separate text layouts, so that a font or width left on one cannot affect the other's
    // measurements.
    TextLayout normal(96), large(144);
    for (const KindCase& k : drawn_cards()) {
        SCOPED_TRACE(k.name);
        ui::Context ctx = context();
        double a = ui::layout_of(k.kind)(k.card, ctx, normal.layout, 700).height;
        double b = ui::layout_of(k.kind)(k.card, ctx, large.layout, 700).height;
        // The text is 1.5 times as large; the height has to grow by more than a fifth, but need
        // not grow in full proportion.
        EXPECT_GT(b, a * 1.2);
    }
}

}  // namespace
