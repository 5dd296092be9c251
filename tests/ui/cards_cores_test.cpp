// The cores card without a window: grouping, order, tile sizes and heights;
// what each tile shows by load and state; and at every tile size and two
// text scales, that no text leaves its tile or meets another text or the bar.
#include <cmath>

#include "cards_draw.h"
#include "drawing_kit.h"
#include "load_kit.h"
#include "ui_kit.h"

namespace {

using namespace uikit;
using namespace drawkit;
using ui::Drawing;
using ui::Shape;

// Builds one logical processor. The defaults make it a first thread running at 2600000 kHz without
// a kind, so a test names only what it varies. The online flag is not set here: tests that need an
// offline processor clear it on the returned value.
probe::Core core(int index, int package, int core_id, bool first = true, uint64_t khz = 2600000,
                 const std::string& kind = "") {
    probe::Core c;
    c.index = index;
    c.package = package;
    c.core_id = core_id;
    c.first_thread = first;
    c.cur_khz = khz;
    c.kind = kind;
    return c;
}

// `n` processors of one package, two threads per core.
probe::Card cores_card(int n, int packages = 1) {
    probe::Card c = card("Cores", probe::CardKind::Cores, true);
    for (int i = 0; i < n; ++i) {
        // Processors per package; `n` must be a multiple of `packages`, or the remainder lands in
        // an extra package. With 16 processors in 2 packages, `per` is 8 and processor 9 becomes
        // package 1, core (9 % 8) / 2 = 0, second thread. Neighbours such as 8 and 9 share a core
        // only while `per` is even, because the core id counts within the package and the thread
        // flag over the whole card.
        int per = n / packages;
        c.cores.push_back(core(i, i / per, (i % per) / 2, i % 2 == 0));
    }
    return c;
}

// Turns one group of the layout into processor indices, so a test can compare the drawing order
// with a plain list. The layout stores pointers to processors, so call this only while the
// processors they point to still exist.
std::vector<int> order_of(const ui::CoresLayout& l, size_t group) {
    std::vector<int> out;
    for (const probe::Core* c : l.by_package[group]) out.push_back(c->index);
    return out;
}

// The result points into `d.shapes`, in the order the shapes were added, so the drawing must
// outlive it and stay unchanged.
std::vector<const Shape*> texts_of(const Drawing& d) { return shapes_of(d, Shape::Kind::Text); }

// A tile is recognised by its outline: the track, bar and offline overlay are boxes too, but are
// not stroked. The result keeps drawing order, so entry i is the i-th processor in the layout's
// order, not the processor with index i. It points into `d`, which must outlive it.
std::vector<const Shape*> tiles_of(const Drawing& d) {
    std::vector<const Shape*> out;
    for (const Shape& s : d.shapes)
        if (s.kind == Shape::Kind::Box && s.stroked) out.push_back(&s);
    return out;
}

TEST(CoresLayout, GroupsOrderAndHeights) {
    // Packages 1 and 0, listed 1 first: drawn 0 first.
    probe::Card c = card("Cores", probe::CardKind::Cores);
    // Processors 0 and 4 are the two threads of core 0, and 1 and 5 those of core 1, so sorting by
    // index alone would give a different order from the one expected below.
    c.cores = {core(8, 1, 0), core(9, 1, 0, false), core(0, 0, 0), core(4, 0, 0, false), core(1, 0, 1),
               core(5, 0, 1, false)};
    ui::CoresLayout l = ui::compute_cores_layout(c, 800);
    EXPECT_EQ(l.packages, (std::vector<int>{0, 1}));
    // Core id comes before index, which keeps the threads of a core side by side: 0, 4, 1, 5 and
    // not 0, 1, 4, 5.
    EXPECT_EQ(order_of(l, 0), (std::vector<int>{0, 4, 1, 5}));
    EXPECT_EQ(order_of(l, 1), (std::vector<int>{8, 9}));

    // An unknown package forms the first group.
    c.cores.push_back(core(12, -1, -1));
    EXPECT_EQ(ui::compute_cores_layout(c, 800).packages, (std::vector<int>{-1, 0, 1}));

    // The card passed here is a temporary, so from here on only the layout's numbers are read, not
    // its processor pointers.
    l = ui::compute_cores_layout(cores_card(16), 800);
    EXPECT_EQ(l.tile_w, 96);
    EXPECT_EQ(l.tile_h, 50);
    // Eight bare tiles would take 768 px, so it is the space around them that holds the count at 7
    // in a width of 800.
    EXPECT_EQ(l.columns, 7);
    // Sixteen tiles in 7 columns make 3 rows of 50 px plus a 5 px gap, and 6 px close the group: 3
    // * 55 + 6 = 171.
    EXPECT_EQ(l.height, 171) << "3 rows, no heading";
    // Each group has 8 tiles, hence 2 rows, and now an 18 px heading: 18 + 2 * 55 + 6 = 134, twice
    // that is 268.
    EXPECT_EQ(ui::compute_cores_layout(cores_card(16, 2), 800).height, 268) << "two headed groups";
    // A width of 0 must still give one column; a count of 0 would leave no rows to compute. All 16
    // tiles then stand in one stack.
    l = ui::compute_cores_layout(cores_card(16), 0);
    EXPECT_EQ(l.columns, 1);
    EXPECT_EQ(l.height, 16 * 55 + 6);
    l = ui::compute_cores_layout(card("Cores", probe::CardKind::Cores), 800);
    EXPECT_EQ(l.height, 0);
    EXPECT_EQ(l.columns, 7) << "from the 96 px default";
}

// The cases sit on both sides of the two limits: up to 32 processors in the largest group give the
// large tile, up to 96 the middle one, and more the small one.
TEST(CoresLayout, TileSizeFollowsTheLargestGroup) {
    struct Case {
        int largest;
        double w, h;
    } cases[] = {{32, 96, 50}, {33, 52, 38}, {96, 52, 38}, {97, 30, 28}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.largest);
        probe::Card c = card("Cores", probe::CardKind::Cores);
        for (int i = 0; i < k.largest; ++i) c.cores.push_back(core(i, 0, i));
        // This extra processor also tells the largest group from the total: with 32 in the first
        // package the card holds 33, which would already mean the middle size if the whole card
        // were counted.
        c.cores.push_back(core(500, 1, 0));  // a small second group shares the size
        ui::CoresLayout l = ui::compute_cores_layout(c, 1000);
        EXPECT_EQ(l.tile_w, k.w);
        EXPECT_EQ(l.tile_h, k.h);
    }
}

// The standard text scale keeps the plain sizes, so the height rule and the
// plain layout agree.
TEST(CoresLayout, FittedTextKeepsThePlainSizesAtTheStandardScale) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    // Split over two packages these give groups of 8, 32 and 100 processors. 32 is the last count
    // with 96 px tiles, and 100 is past the change to 30 px ones.
    for (int n : {16, 64, 200}) {
        SCOPED_TRACE(n);
        probe::Card c = cores_card(n, 2);
        // The call without a text layout uses the plain sizes; the one with it fits the tile to
        // the measured text. Heights from both must match at this scale, or a height computed one
        // way would not suit a drawing made the other way.
        ui::CoresLayout plain = ui::compute_cores_layout(c, 900), fitted = ui::compute_cores_layout(c, 900, t.layout);
        EXPECT_EQ(fitted.tile_h, plain.tile_h);
        EXPECT_EQ(fitted.head_h, plain.head_h);
        EXPECT_EQ(fitted.height, plain.height);
        ui::Context ctx;
        EXPECT_EQ(ui::layout_cores(c, ctx, t.layout, 900).height, plain.height);
    }
}

TEST(CoresCard, TileContentByLoadAndState) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    FakeLoad fake(6);
    // The list is read by processor index. Processors 4 and 5 get a load of 0.5 although they are
    // offline, so their missing bars and percentages below come from their state and not from a
    // lack of data.
    fake.sample({0, 0.01, 1.0, 0.5, 0.5, 0.5}, 0.4);
    probe::Card c = card("Cores", probe::CardKind::Cores);
    // Two offline processors, one without a clock and one that still reports 1400000 kHz: the
    // first shows the word, the second its frequency.
    probe::Core off = core(4, 0, 4, true, 0);
    off.online = false;
    probe::Core off_khz = core(5, 0, 5, true, 1400000);
    off_khz.online = false;
    // Core ids rise with the index here, so `tiles[i]` below is processor i. Processor 3 shares
    // core 2 with processor 2 and is its second thread; it also carries a kind, to see which of
    // the two marks wins.
    c.cores = {core(0, 0, 0), core(1, 0, 1), core(2, 0, 2), core(3, 0, 2, false, 2600000, "P"), off, off_khz};
    ui::Context ctx;
    // The context holds only a pointer to the sampler, so `fake` must live for as long as the
    // context is used for layouts.
    ctx.cpu_load = &fake.load;
    Drawing d = ui::layout_cores(c, ctx, t.layout, 700);

    std::vector<const Shape*> tiles = tiles_of(d);
    ASSERT_EQ(tiles.size(), 6u);
    // The unoutlined boxes inside a tile: its track, bar and overlay.
    auto boxes_in = [&](size_t tile) {
        std::vector<const Shape*> out;
        const Shape& t = *tiles[tile];
        for (const Shape& s : d.shapes)
            if (s.kind == Shape::Kind::Box && !s.stroked && s.x >= t.x && s.x < t.x + t.w && s.y >= t.y &&
                s.y < t.y + t.h)
                out.push_back(&s);
        return out;
    };
    // Load 0: the track only, and "0 %".
    ASSERT_EQ(boxes_in(0).size(), 1u);
    // The track leaves 4 px on either side of a 96 px tile.
    EXPECT_EQ(boxes_in(0)[0]->w, 96 - 8);
    // One package has no heading, so the first tile starts at the top and the absolute position
    // equals the one inside the tile: a 5 px bar, 2 px above the lower edge, starts at 43.
    EXPECT_EQ(boxes_in(0)[0]->y, 50 - 5 - 2);
    // Load 0.01: a bar as wide as it is high.
    ASSERT_EQ(boxes_in(1).size(), 2u);
    // One per cent of the 88 px track would be under 1 px, so the width is raised to the bar's
    // height of 5 px.
    EXPECT_EQ(boxes_in(1)[1]->w, 5);
    // Full load: the bar fills the track in the high colour.
    ASSERT_EQ(boxes_in(2).size(), 2u);
    EXPECT_EQ(boxes_in(2)[1]->w, 88);
    EXPECT_NEAR(boxes_in(2)[1]->fill.r, ui::load_color(ctx.palette, 1).r, 1e-9);
    // Offline: no bar, a dim overlay.
    ASSERT_EQ(boxes_in(4).size(), 1u);
    // A lone unoutlined box could also be a track, as in tile 0; the alpha of 0.3 shows that this
    // one is the overlay.
    EXPECT_EQ(boxes_in(4)[0]->alpha, 0.3);
    ASSERT_EQ(boxes_in(5).size(), 1u);

    EXPECT_TRUE(text_shape(d, "0 %"));
    EXPECT_TRUE(text_shape(d, "1 %"));
    EXPECT_TRUE(text_shape(d, "100 %"));
    const Shape* ht = text_shape(d, "HT");
    ASSERT_TRUE(ht) << "a second thread shows HT, not its kind";
    EXPECT_FALSE(text_shape(d, "P"));
    EXPECT_EQ(ht->y, tiles[3]->y + 4);
    const Shape* offline = text_shape(d, "Offline");
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->x, tiles[4]->x + 5);
    EXPECT_TRUE(text_shape(d, util::fmt_khz(1400000))) << "an offline processor with a clock shows it";
    int percentages = 0;
    for (const Shape* s : texts_of(d)) percentages += s->text.find('%') != std::string::npos;
    // Processors 0 to 3 are online and show 0, 1, 100 and 50 per cent.
    EXPECT_EQ(percentages, 4) << "none for offline processors";
    const Shape* number = text_shape(d, "4");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->x, tiles[4]->x + 5);
    EXPECT_EQ(number->y, tiles[4]->y + 3);

    // No sampler: no bars, no percentages.
    ctx.cpu_load = nullptr;
    // The same card without a sampler loses its tracks as well, not just the bars, so the overlays
    // are the only unoutlined boxes left to count.
    Drawing plain = ui::layout_cores(c, ctx, t.layout, 700);
    int boxes = 0;
    for (const Shape& s : plain.shapes) boxes += s.kind == Shape::Kind::Box && !s.stroked;
    EXPECT_EQ(boxes, 2) << "the two offline overlays";
    EXPECT_FALSE(text_shape(plain, "0 %"));
}

TEST(CoresCard, HeadingsKindsAndTinyTiles) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    probe::Card c = card("Cores", probe::CardKind::Cores);
    // Package 1 is listed first but must be drawn second; its processor has kind E, the one in
    // package 0 kind P.
    c.cores = {core(0, 1, 0, true, 2600000, "E"), core(1, 0, 0, true, 2600000, "P")};
    ui::Context ctx;
    Drawing d = ui::layout_cores(c, ctx, t.layout, 600);
    const Shape* s0 = text_shape(d, "Socket 0");
    const Shape* s1 = text_shape(d, "Socket 1");
    ASSERT_TRUE(s0 && s1);
    EXPECT_EQ(s0->y, 0);
    // The first group takes an 18 px heading, one row of 55 px and 6 px at its end, so the second
    // heading starts at 79.
    EXPECT_EQ(s1->y, 18 + 55 + 6);
    const Shape* p = text_shape(d, "P");
    ASSERT_TRUE(p);
    // The kind mark stands in the right corner: package 0 has a single tile at x 0, so the mark
    // starts 14 px before its right edge, at 82.
    EXPECT_EQ(p->x, 96 - 14);
    EXPECT_TRUE(text_shape(d, "E"));

    // 30 px tiles: body, bar and number only, the bar 3 px high.
    FakeLoad fake(200);
    fake.sample(0.5);
    ctx.cpu_load = &fake.load;
    Drawing tiny = ui::layout_cores(cores_card(200), ctx, t.layout, 600);
    // Converting a text to a number and back returns it unchanged only if it is a bare number: "50
    // %" would come back as "50" and fail.
    for (const Shape* s : texts_of(tiny)) EXPECT_EQ(s->text, std::to_string(std::atoi(s->text.c_str())));
    // One text per processor also rules out a heading, as the card has a single package.
    EXPECT_EQ(texts_of(tiny).size(), 200u);
    EXPECT_EQ(texts_of(tiny)[0]->font, ui::num_font(7, true));
    for (const Shape& s : tiny.shapes) {
        if (s.kind == Shape::Kind::Box && !s.stroked) {
            EXPECT_EQ(s.h, 3);
        }
    }
}

// Every text of a tile lies inside it, away from the other texts and above
// the bar (lines may overlap by the blank below their glyphs).
void expect_tiles_clean(const Drawing& d, double tile_w, double tile_h) {
    // Blank pixels tolerated below the glyphs of a line. It applies to vertical checks only;
    // horizontally a text gets no allowance.
    const double slack = 3;
    std::vector<const Shape*> tiles = tiles_of(d);
    std::vector<std::vector<const Shape*>> texts(tiles.size());
    // A tile without a bar keeps this huge value, so the check against the bar passes there
    // without a special case.
    std::vector<double> bar_top(tiles.size(), 1e9);
    for (const Shape& s : d.shapes) {
        for (size_t i = 0; i < tiles.size(); ++i) {
            const Shape& t = *tiles[i];
            // A shape belongs to the tile that holds its top left corner. The far edges are
            // excluded, so a shape that starts on the border is not counted twice. Headings start
            // outside the tiles and are not checked here.
            if (s.x < t.x || s.x >= t.x + t.w || s.y < t.y || s.y >= t.y + t.h) continue;
            if (s.kind == Shape::Kind::Text) texts[i].push_back(&s);
            // Full alpha leaves out the offline overlay, which would otherwise be taken for a bar.
            // Track and bar both count, and the higher one sets the limit.
            if (s.kind == Shape::Kind::Box && !s.stroked && s.alpha == 1) bar_top[i] = std::min(bar_top[i], s.y);
        }
    }
    for (size_t i = 0; i < tiles.size(); ++i) {
        const Shape& t = *tiles[i];
        EXPECT_EQ(t.w, tile_w);
        EXPECT_EQ(t.h, tile_h);
        for (size_t a = 0; a < texts[i].size(); ++a) {
            const Shape& s = *texts[i][a];
            EXPECT_GE(s.x, t.x + 2) << s.text;
            EXPECT_LE(s.x + s.w, t.x + t.w - 2) << s.text << " runs past its tile";
            EXPECT_LE(s.y + s.h - slack, bar_top[i]) << s.text << " reaches into the bar";
            EXPECT_LE(s.y + s.h - slack, t.y + t.h) << s.text;
            for (size_t b = a + 1; b < texts[i].size(); ++b) {
                const Shape& o = *texts[i][b];
                // Two boxes meet when they overlap on both axes. With the slack, a line from 3 to
                // 18 and one starting at 16 do not meet, as 16 + 3 is past 18; one starting at 14
                // does.
                bool meet = s.x < o.x + o.w && o.x < s.x + s.w && s.y + slack < o.y + o.h && o.y + slack < s.y + s.h;
                EXPECT_FALSE(meet) << s.text << " / " << o.text;
            }
        }
    }
}

// Worst cases at every tile size: four-digit numbers, the widest
// frequencies, full load, second threads and hybrid kinds, offline ones.
probe::Card worst_card(int per_package) {
    probe::Card c = card("Cores", probe::CardKind::Cores, true);
    for (int pkg = 0; pkg < 2; ++pkg)
        for (int i = 0; i < per_package; ++i) {
            // Starting at 1000 gives four digits throughout. With the largest group used here,
            // 150, the last index is 1299, which the samplers made for 1400 processors still
            // cover.
            int index = 1000 + pkg * per_package + i;
            // Threads pair up as i / 2, and the kind changes every two processors, so both threads
            // of a core share it.
            probe::Core k = core(index, pkg, i / 2, i % 2 == 0, i % 3 ? 2600000 : 800000, i % 4 < 2 ? "P" : "E");
            // One in seven is offline. Odd ones have no clock and show the word, even ones keep
            // 1200000 kHz: i = 13 gives the first case, i = 6 the second. The comma keeps both
            // assignments under the condition.
            if (i % 7 == 6) k.online = false, k.cur_khz = i % 2 ? 0 : 1200000;
            c.cores.push_back(k);
        }
    return c;
}

TEST(CoresCard, NoTextMeetsAnotherAtAnySizeOrScale) {
    ASSERT_TRUE(gtk_ready());
    FakeLoad fake(1400);
    fake.sample(1.0);  // every percentage "100 %"
    for (const char* lang : {"en", "fr"}) {
        // The language is shared by the whole process, so it is set back to English after the
        // loops; later tests compare English texts.
        I18n::instance().set_language(lang);
        for (double dpi : {96.0, 144.0}) {
            TextLayout t(dpi);
            for (int per : {16, 64, 150}) {
                probe::Card c = worst_card(per);
                for (int width : {0, 150, 430, 1000}) {
                    SCOPED_TRACE(std::string(lang) + ", " + std::to_string(per) + " per package, " +
                                 std::to_string(width) + " px, " + std::to_string(int(dpi)) + " dpi");
                    ui::Context ctx;
                    ctx.cpu_load = &fake.load;
                    Drawing d = ui::layout_cores(c, ctx, t.layout, width);
                    // The layout is computed again with the same text layout, because the drawing
                    // does not carry the tile size. Both must agree on the height.
                    ui::CoresLayout l = ui::compute_cores_layout(c, width, t.layout);
                    EXPECT_EQ(d.height, l.height);
                    EXPECT_LE(d.bottom(), d.height);
                    // Below the last tiles there is the 5 px row gap and the 6 px group end, 11 px
                    // at the standard scale; more than 12 would be an empty band.
                    EXPECT_GE(d.bottom(), d.height - 12);
                    expect_tiles_clean(d, l.tile_w, l.tile_h);
                    // Headings stay above their group's tiles.
                    for (const Shape* s : texts_of(d))
                        if (s->text.rfind("Socket", 0) == 0 || s->text.rfind("Sockel", 0) == 0) {
                            // Only the vertical ranges are compared, since tiles start at the left
                            // edge as headings do. The heading is checked against the tiles of
                            // both groups, not just its own.
                            for (const Shape* tile : tiles_of(d))
                                EXPECT_FALSE(tile->y < s->y + s->h - 3 && s->y < tile->y + tile->h);
                        }
                }
            }
        }
    }
    I18n::instance().set_language("en");
}

// At the standard scale the large tiles keep frequency and percentage side
// by side, the middle ones the frequency, the small ones the number.
TEST(CoresCard, WhatEachTileSizeShows) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    struct Case {
        int per;
        bool freq, pct, mark;
    } cases[] = {{16, true, true, true}, {64, true, false, true}, {150, false, false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.per);
        probe::Card c = worst_card(k.per);
        ui::CoresLayout l = ui::compute_cores_layout(c, 900, t.layout);
        // An empty font in the look means that this text is left out at that tile size. The number
        // must be there in every case.
        EXPECT_FALSE(l.look.number_font.empty());
        EXPECT_EQ(!l.look.freq_font.empty(), k.freq);
        EXPECT_EQ(!l.look.pct_font.empty(), k.pct);
        EXPECT_EQ(!l.look.ht_font.empty(), k.mark);
        EXPECT_EQ(!l.look.kind_font.empty(), k.mark);
    }
    ui::CoresLayout big = ui::compute_cores_layout(worst_card(16), 900, t.layout);
    EXPECT_EQ(big.look.number_font, ui::num_font(9, true)) << "the plain number size";
}

// Painting stays inside the height and the tiles' colours show.
TEST(CoresCard, PaintsInsideItsHeight) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    FakeLoad fake(64);
    fake.sample(0.75);
    ui::Context ctx;
    ctx.cpu_load = &fake.load;
    probe::Card c = cores_card(64, 2);
    Drawing d = ui::layout_cores(c, ctx, t.layout, 500);
    int h = static_cast<int>(d.height);
    cairo_surface_t* s = drawkit::painted(d, t.layout, 500, 40);
    EXPECT_LT(lowest_painted_row(s), h);
    EXPECT_GE(lowest_painted_row(s), h - 12);
    // Inside the first tile's bar: the load colour at 0.75.
    const Shape* tile = tiles_of(d)[0];
    // This point is 2.5 px above the bar's lower edge, the middle of its 5 px. The bar starts 4 px
    // into the tile and is 0.75 * 88 = 66 px wide, so 10 px in is past its round end and well
    // inside the fill.
    int bx = static_cast<int>(tile->x + 10), by = static_cast<int>(tile->y + tile->h - 2 - 2.5);
    uint32_t v = pixel_at(s, bx, by);
    Rgb want = ui::load_color(ctx.palette, 0.75);
    // Red is in bits 16 to 23 and green in bits 8 to 15. A tolerance of 0.02 is about five of the
    // 255 steps.
    EXPECT_NEAR(((v >> 16) & 255) / 255.0, want.r, 0.02);
    EXPECT_NEAR(((v >> 8) & 255) / 255.0, want.g, 0.02);
    cairo_surface_destroy(s);
}

// The three tile sizes with worst-case texts, at both text scales, as
// pictures for review.
TEST(CoresCard, Screenshots) {
    ASSERT_TRUE(gtk_ready());
    if (artifacts_dir().empty()) GTEST_SKIP() << "no artifacts folder";
    FakeLoad fake(1400);
    std::vector<double> loads;
    // A fixed pattern, so that the pictures are the same in every run: each fifth processor is at
    // full load, the others spread out, such as 0.37 for index 1 and 0.74 for index 2.
    for (int i = 0; i < 1400; ++i) loads.push_back(i % 5 == 0 ? 1.0 : (i * 37 % 100) / 100.0);
    fake.sample(loads, 0.5);
    for (double dpi : {96.0, 144.0}) {
        TextLayout t(dpi);
        for (int per : {16, 64, 150}) {
            probe::Card c = worst_card(per);
            // Keeps the first package whole, which keeps the tile size, and cuts the second to at
            // most 40 processors for a shorter picture. The minimum stops the resize from adding
            // blank processors: 16 per package stay at 32, 150 become 190.
            c.cores.resize(std::min<size_t>(c.cores.size(), per + 40));
            ui::Context ctx;
            ctx.cpu_load = &fake.load;
            Drawing d = ui::layout_cores(c, ctx, t.layout, 640);
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, int(d.height));
            cairo_t* cr = cairo_create(s);
            // A new surface is transparent, so the panel colour is painted first to show the card
            // on its usual background.
            ui::set_color(cr, ui::col(ctx.palette.panel), 1);
            cairo_paint(cr);
            ui::paint(cr, t.layout, d);
            cairo_destroy(cr);
            std::string name = artifacts_dir() + "/cores_" + std::to_string(per) + "_" + std::to_string(int(dpi)) + "dpi.png";
            cairo_surface_write_to_png(s, name.c_str());
            cairo_surface_destroy(s);
        }
    }
}

}  // namespace
