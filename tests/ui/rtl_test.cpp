// Right-to-left pages (Arabic, Persian, Hebrew, Urdu): drawn cards mirror
// like the widgets around them, every drawn text stands where it was
// measured and keeps its reading order, titles keep their gaps, number
// ranges read "0–14", the banner's graph label stays at its side, and texts
// shortened with "…" show whole in a tooltip; screenshots of the window in
// Arabic.
#include <algorithm>
#include <memory>

#include "app_kit.h"
#include "cards_draw.h"
#include "cards_parts.h"
#include "drawing_kit.h"
#include "fake_cpus.h"
#include "load_kit.h"

namespace {

using namespace uikit;
using drawkit::text_shape;
using ui::Drawing;
using ui::Shape;
using Kind = ui::HeightRule::Kind;

// A Pango layout whose context lays text out right to left, as the one of
// a widget on a right-to-left page does.
struct RtlLayout : TextLayout {
    RtlLayout() {
        pango_context_set_base_dir(context, PANGO_DIRECTION_RTL);
        pango_layout_context_changed(layout);
    }
};

// The topology page of a made-up machine (two packages), in the current language.
probe::Page topology_page() {
    fixture::Tree t;
    fake::Cpus f;
    f.packages = 2;
    f.cores = 4;
    f.threads = 2;
    fake::add(t, f);
    fixture::Root root(t.root());
    return probe::collect_topology(-1);
}

// Cards of every drawn kind, with right-to-left and mixed texts.
struct Samples {
    probe::Page cpu = cpu_page();
    probe::Page memory = memory_page();
    probe::Page topo;
    std::vector<std::pair<const probe::Card*, Kind>> cards;
    Samples() {
        {
            Language ar("ar");
            topo = topology_page();
        }
        for (probe::Card& c : cpu.cards) {
            if (c.kind == probe::CardKind::Caches)
                for (probe::CacheBar& b : c.caches) b.shared_with = "مشتركة (مؤشرات الترابط: 2)";
            if (c.kind == probe::CardKind::Vulns) {
                c.rows[0].name = "ميلتداون";
                c.rows[0].value = "غير متأثر";
                c.rows[1].value = "مخفف: Enhanced / Automatic IBRS; IBPB: conditional; STIBP: always-on";
            }
        }
        for (const probe::Page* p : {&cpu, &memory, &topo})
            for (const probe::Card& c : p->cards) {
                switch (c.kind) {
                    case probe::CardKind::Cores: cards.emplace_back(&c, Kind::Cores); break;
                    case probe::CardKind::Caches: cards.emplace_back(&c, Kind::Caches); break;
                    case probe::CardKind::Usage: cards.emplace_back(&c, Kind::Usage); break;
                    case probe::CardKind::Vulns: cards.emplace_back(&c, Kind::Vulns); break;
                    case probe::CardKind::Chips: cards.emplace_back(&c, Kind::Chips); break;
                    case probe::CardKind::Diagram: cards.emplace_back(&c, Kind::Diagram); break;
                    default: break;
                }
            }
    }
    const probe::Card* of(Kind k) const {
        for (const auto& c : cards)
            if (c.second == k) return c.first;
        return nullptr;
    }
};

Drawing drawing(const probe::Card& card, Kind kind, PangoLayout* layout, double width, const ui::Context& ctx = {}) {
    return ui::card_drawing(ui::CardDraw{&card, &ctx, ui::layout_of(kind)}, layout, width);
}

const Shape* first_of(const Drawing& d, Shape::Kind kind) {
    for (const Shape& s : d.shapes)
        if (s.kind == kind) return &s;
    return nullptr;
}

// Columns [from, to) of the ink of `d`'s shape `i` painted alone; from = to
// when it paints nothing.
struct Ink {
    int from = 0, to = 0;
};
Ink ink_of(const Drawing& d, size_t i, PangoLayout* layout, int width) {
    Drawing one;
    one.shapes.push_back(d.shapes[i]);
    one.height = d.height;
    cairo_surface_t* s = drawkit::painted(one, layout, width, 4);
    Ink ink{width, 0};
    const int h = cairo_image_surface_get_height(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < width; ++x)
            if (pixel_at(s, x, y) >> 24) ink.from = std::min(ink.from, x), ink.to = std::max(ink.to, x + 1);
    cairo_surface_destroy(s);
    if (ink.to == 0) ink.from = 0;
    return ink;
}

// ---- Drawn cards mirror -----------------------------------------------------------

TEST(RightToLeft, DrawnCardsStartAtTheRight) {
    ASSERT_TRUE(gtk_ready());
    Samples s;
    RtlLayout rtl;
    TextLayout ltr;
    const double W = 900;
    FakeLoad fake(16);
    fake.sample(0.5);
    ui::Context ctx;
    ctx.cpu_load = &fake.load;

    // The first tile in the top right corner, its number at its right.
    const probe::Card* cores = s.of(Kind::Cores);
    ASSERT_NE(cores, nullptr);
    Drawing d = drawing(*cores, Kind::Cores, rtl.layout, W, ctx);
    const Shape* tile = first_of(d, Shape::Kind::Box);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->x + tile->w, W);
    EXPECT_EQ(tile->y, 0);
    const Shape* number = text_shape(d, "0");
    ASSERT_NE(number, nullptr);
    EXPECT_GT(number->x, tile->x + tile->w / 2) << "the number at the tile's right";
    // The load bar grows from the right end of its track.
    std::vector<const Shape*> bars;
    for (const Shape& b : d.shapes)
        if (b.kind == Shape::Kind::Box && b.y > tile->y && b.y + b.h < tile->y + tile->h && b.x >= tile->x &&
            b.x + b.w <= tile->x + tile->w)
            bars.push_back(&b);
    ASSERT_EQ(bars.size(), 2u) << "track and bar";
    EXPECT_EQ(bars[0]->x + bars[0]->w, bars[1]->x + bars[1]->w);
    EXPECT_LT(bars[1]->w, bars[0]->w);

    // The first pill at the right end of the first line.
    d = drawing(*s.of(Kind::Chips), Kind::Chips, rtl.layout, W);
    const Shape* pill = first_of(d, Shape::Kind::Box);
    EXPECT_EQ(pill->x + pill->w, W);

    // Cache bars: label at the right, the bar from the track's right end.
    d = drawing(*s.of(Kind::Caches), Kind::Caches, rtl.layout, W);
    const Shape* label = text_shape(d, "L1d");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->x + label->w, W);
    const Shape* track = first_of(d, Shape::Kind::Box);
    const Shape* bar = track + 1;
    ASSERT_EQ(bar->kind, Shape::Kind::Box);
    EXPECT_EQ(bar->x + bar->w, track->x + track->w);
    EXPECT_LT(bar->w, track->w);

    // Usage bars fill from the right.
    d = drawing(*s.of(Kind::Usage), Kind::Usage, rtl.layout, W);
    track = first_of(d, Shape::Kind::Box);
    bar = track + 1;
    EXPECT_EQ(track->x + track->w, W);
    EXPECT_EQ(bar->x + bar->w, W);
    EXPECT_LT(bar->w, track->w);

    // Vulnerabilities: the dot at the right, the name to its left.
    d = drawing(*s.of(Kind::Vulns), Kind::Vulns, rtl.layout, W);
    const Shape* dot = first_of(d, Shape::Kind::Dot);
    EXPECT_EQ(dot->x, W - 5.5);
    const Shape* name = first_of(d, Shape::Kind::Text);
    EXPECT_LT(name->x + name->w, dot->x - dot->r);

    // The diagram: the machine's box at the right, its first child's first
    // thread right of the second.
    const probe::Card* diagram = s.of(Kind::Diagram);
    ASSERT_NE(diagram, nullptr);
    d = drawing(*diagram, Kind::Diagram, rtl.layout, W);
    Drawing plain = drawing(*diagram, Kind::Diagram, ltr.layout, W);
    EXPECT_EQ(d.shapes[0].x + d.shapes[0].w, W);
    std::vector<double> thread_x, plain_x;
    for (const Shape& b : d.shapes)
        if (b.kind == Shape::Kind::Box && b.r == 3) thread_x.push_back(b.x);
    for (const Shape& b : plain.shapes)
        if (b.kind == Shape::Kind::Box && b.r == 3) plain_x.push_back(b.x);
    ASSERT_GE(thread_x.size(), 2u);
    EXPECT_GT(thread_x[0], thread_x[1]);
    EXPECT_LT(plain_x[0], plain_x[1]) << "and left to right on other pages";
}

// Every text of every drawn card paints inside the place it was measured
// for, on right-to-left and on left-to-right pages, and no two texts meet.
TEST(RightToLeft, EveryDrawnTextStandsWhereItWasMeasured) {
    ASSERT_TRUE(gtk_ready());
    Samples s;
    RtlLayout rtl;
    TextLayout ltr;
    for (PangoLayout* layout : {rtl.layout, ltr.layout})
        for (const auto& card : s.cards)
            for (int width : {380, 900}) {
                SCOPED_TRACE(std::string(layout == rtl.layout ? "rtl " : "ltr ") + card.first->title + " at " +
                             std::to_string(width));
                Drawing d = drawing(*card.first, card.second, layout, width);
                std::vector<const Shape*> texts;
                for (size_t i = 0; i < d.shapes.size(); ++i) {
                    const Shape& t = d.shapes[i];
                    if (t.kind != Shape::Kind::Text) continue;
                    texts.push_back(&t);
                    // Only a few of the many thread numbers and tiles: they repeat.
                    if (texts.size() > 60) continue;
                    Ink ink = ink_of(d, i, layout, width);
                    if (ink.to == ink.from) continue;
                    EXPECT_GE(ink.from, std::floor(t.x) - 1) << t.text;
                    EXPECT_LE(ink.to, std::ceil(t.x + t.w) + 1) << t.text;
                }
                for (size_t i = 0; i < texts.size(); ++i)
                    for (size_t j = i + 1; j < texts.size(); ++j) {
                        const Shape& a = *texts[i];
                        const Shape& b = *texts[j];
                        const bool meet = a.x < b.x + b.w && b.x < a.x + a.w && a.y + 2 < b.y + b.h && b.y + 2 < a.y + a.h;
                        EXPECT_FALSE(meet) << a.text << " meets " << b.text;
                    }
            }
}

// A box's title: its label, then its detail after a gap, in the reading
// direction of the page (the detail's blanks used to be drawn at its far
// end on a right-to-left page, so label and detail touched).
TEST(RightToLeft, DiagramTitlesKeepTheirGap) {
    ASSERT_TRUE(gtk_ready());
    RtlLayout rtl;
    TextLayout ltr;
    struct Title {
        probe::TopoNode::Kind kind;
        const char* label;
        const char* detail;
    } titles[] = {{probe::TopoNode::Kind::Numa, "NUMA 0", "16.0 GiB"},
                  {probe::TopoNode::Kind::Package, "المقبس 0", "الأنوية: 8"},
                  {probe::TopoNode::Kind::Cache, "L3", "32.0 MiB"},
                  {probe::TopoNode::Kind::Core, "0", "2.00 MiB"}};
    for (const Title& t : titles)
        for (PangoLayout* layout : {rtl.layout, ltr.layout}) {
            const bool right_to_left = layout == rtl.layout;
            SCOPED_TRACE(std::string(t.label) + (right_to_left ? " rtl" : " ltr"));
            probe::Card c;
            c.kind = probe::CardKind::Diagram;
            c.diagram.kind = t.kind;
            c.diagram.label = t.label;
            c.diagram.detail = t.detail;
            Drawing d = drawing(c, Kind::Diagram, layout, 400);
            const Shape* label = text_shape(d, t.label);
            const Shape* detail = text_shape(d, t.detail);
            ASSERT_TRUE(label && detail);
            Ink l = ink_of(d, static_cast<size_t>(label - d.shapes.data()), layout, 400);
            Ink r = ink_of(d, static_cast<size_t>(detail - d.shapes.data()), layout, 400);
            const int gap = right_to_left ? l.from - r.to : r.from - l.to;
            EXPECT_GE(gap, 4) << "px between label and detail";
        }
}

// ---- Reading order -----------------------------------------------------------------

// x of the character at byte `index` of `text` laid out in `layout`.
double x_at(PangoLayout* layout, const std::string& font, const std::string& text, size_t index) {
    PangoFontDescription* f = pango_font_description_from_string(font.c_str());
    pango_layout_set_font_description(layout, f);
    pango_font_description_free(f);
    pango_layout_set_text(layout, text.c_str(), -1);
    PangoRectangle pos;
    pango_layout_index_to_pos(layout, static_cast<int>(index), &pos);
    // The left edge of the character, whichever way it runs.
    return std::min(pos.x, pos.x + pos.width) / static_cast<double>(PANGO_SCALE);
}

// "16 × 48.0 KiB, shared by 2 threads, 12-way, 64 B": on a right-to-left
// page the items stand from right to left, each as it is written.
TEST(RightToLeft, CacheDetailsKeepTheirOrder) {
    ASSERT_TRUE(gtk_ready());
    RtlLayout rtl;
    probe::Card c;
    c.kind = probe::CardKind::Caches;
    c.caches = {cache("L1d", 48 << 10, 16, "مشتركة (مؤشرات الترابط: 2)", "12", "64")};
    Drawing d = drawing(c, Kind::Caches, rtl.layout, 600);
    const Shape* detail = nullptr;
    for (const Shape& s : d.shapes)
        if (s.kind == Shape::Kind::Text && s.text.find("KiB") != std::string::npos) detail = &s;
    ASSERT_NE(detail, nullptr);
    const std::string& t = detail->text;
    const std::vector<std::string> items = {"16 × 48.0 KiB", "مشتركة", "12-way", "64 B"};
    std::vector<double> xs;
    for (const std::string& item : items) {
        size_t at = t.find(item);
        ASSERT_NE(at, std::string::npos) << item;
        xs.push_back(x_at(rtl.layout, detail->font, t, at + item.size() - 1));
    }
    for (size_t i = 1; i < xs.size(); ++i) EXPECT_LT(xs[i], xs[i - 1]) << items[i] << " left of " << items[i - 1];
    // Inside an item: "16" left of "KiB".
    EXPECT_LT(x_at(rtl.layout, detail->font, t, t.find("16")), x_at(rtl.layout, detail->font, t, t.find("KiB")));
}

// A number range reads "0–14" on a right-to-left page, in drawn cards and
// in labels; a list of them runs from right to left.
TEST(RightToLeft, NumberRangesReadLeftToRight) {
    ASSERT_TRUE(gtk_ready());
    EXPECT_EQ(ui::isolate_ranges("0–14, 16–23"), "\u20660–14\u2069, \u206616–23\u2069");
    EXPECT_EQ(ui::isolate_ranges("L3 8–15 and 7-9 and 3– and –4"), "L3 \u20668–15\u2069 and 7-9 and 3– and –4");
    EXPECT_EQ(ui::isolate_ranges("2.00 GHz"), "2.00 GHz");

    // Drawn: the same picture as on a left-to-right page.
    RtlLayout rtl;
    TextLayout ltr;
    Drawing d;
    d.text(rtl.layout, ui::ui_font(9, false), "0–14", 2, 2, Rgb{0, 0, 0});
    d.height = 24;
    cairo_surface_t* a = drawkit::painted(d, rtl.layout, 80, 0);
    cairo_surface_t* b = drawkit::painted(d, ltr.layout, 80, 0);
    EXPECT_EQ(difference(a, b, 0, true).far, 0);
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);

    // A label.
    Language ar("ar");
    GtkWidget* label = ui::text_label("0–7, 16–23", nullptr);
    g_object_ref_sink(label);
    PangoLayout* l = gtk_label_get_layout(GTK_LABEL(label));
    const std::string t = pango_layout_get_text(l);
    auto x = [&](const char* part) {
        PangoRectangle pos;
        pango_layout_index_to_pos(l, static_cast<int>(t.find(part)), &pos);
        return std::min(pos.x, pos.x + pos.width);
    };
    EXPECT_LT(x("0"), x("7"));
    EXPECT_LT(x("16"), x("23"));
    EXPECT_LT(x("23"), x("0")) << "the second range left of the first";
    ui::set_label_text(label, "8–15");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "\u20668–15\u2069");
    g_object_unref(label);
}

// The graph's label stays at the left of the panel, away from the
// percentage, whichever way the language writes.
TEST(RightToLeft, TheBannerGraphLabelStaysAtItsSide) {
    ASSERT_TRUE(gtk_ready());
    const int W = 1000, H = Header::HEIGHT;
    auto banner = [&](const char* code) {
        Language lang(code);
        Header h;
        h.set_subtitle("AMD EPYC");
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
        cairo_t* cr = cairo_create(s);
        HeaderAccess::paint_plainly(h, cr, W, H);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        return s;
    };
    cairo_surface_t* en = banner("en");
    cairo_surface_t* ar = banner("ar");
    // Where the two differ is where the labels are.
    const double g = std::min(0.3 * W, 300.0), panel_x = W - g - 16;
    int from = W, to = 0;
    for (int y = 0; y < H; ++y)
        for (int x = static_cast<int>(panel_x); x < W; ++x)
            if (pixel_at(en, x, y) != pixel_at(ar, x, y)) from = std::min(from, x), to = std::max(to, x + 1);
    ASSERT_LT(from, to);
    EXPECT_LE(from, panel_x + 10) << "the label starts at the panel's left";
    EXPECT_LT(to, panel_x + g / 2) << "and keeps away from the percentage";
    cairo_surface_destroy(en);
    cairo_surface_destroy(ar);
}

// ---- Shortened texts --------------------------------------------------------------

// In a window: the tooltip of a drawn card gives the whole of a text that
// was shortened, and nothing elsewhere.
TEST(RightToLeft, ShortenedTextsShowWholeInTheirTooltip) {
    ASSERT_TRUE(gtk_ready());
    const std::string long_value =
        "Mitigation: Enhanced / Automatic IBRS; IBPB: conditional; RSB filling; PBRSB-eIBRS: SW sequence; BHI: "
        "BHI_DIS_S";
    const std::string long_chip = "avx512_vp2intersect_and_a_feature_name_that_goes_on_and_on_and_never_comes_to_an_end";
    for (const char* code : {"en", "ar"}) {
        SCOPED_TRACE(code);
        Language lang(code);
        probe::Page page;
        probe::Card v = card("Vulnerabilities", probe::CardKind::Vulns);
        v.rows = {row("Spectre v2", long_value), row("Meltdown", "Not affected")};
        probe::Card chips = card("Features", probe::CardKind::Chips);
        chips.chips = {{"sse4_2", ""}, {long_chip, ""}};
        page.cards = {v, chips};
        ui::Context ctx;
        Window w(ui::build_page(page, ctx, nullptr, nullptr, nullptr, nullptr), 420, 400);
        // The drawing area of each card, in page order.
        std::vector<GtkWidget*> areas;
        for (const char* title : {"Vulnerabilities", "Features"})
            for (GtkWidget* frame : with_class(w.window, "card"))
                if (texts_of(frame, "card-title") == std::vector<std::string>{title})
                    for (GtkWidget* a : find_all(frame, [](GtkWidget* x) { return GTK_IS_DRAWING_AREA(x); }))
                        areas.push_back(a);
        ASSERT_EQ(areas.size(), 2u);
        for (GtkWidget* a : areas) EXPECT_TRUE(gtk_widget_get_has_tooltip(a));
        const bool rtl = std::string(code) == "ar";
        // Along the first line of each card, from its start to its end.
        auto texts_along = [&](GtkWidget* a, int y) {
            std::vector<std::string> seen;
            const int aw = gtk_widget_get_allocated_width(a);
            for (int i = 0; i < aw; i += 3) {
                std::string t = ui::cut_text_of(a, rtl ? aw - 1 - i : i, y);
                if (seen.empty() || seen.back() != t) seen.push_back(t);
            }
            return seen;
        };
        // The dot and the name, then the value cut short.
        EXPECT_EQ(texts_along(areas[0], 10), (std::vector<std::string>{"", long_value}));
        EXPECT_EQ(texts_along(areas[0], 31), (std::vector<std::string>{""})) << "a value shown whole";
        // The long chip has a line of its own, the second.
        EXPECT_EQ(texts_along(areas[1], 10), (std::vector<std::string>{""}));
        std::vector<std::string> second = texts_along(areas[1], 38);
        EXPECT_NE(std::find(second.begin(), second.end(), long_chip), second.end());
    }
}

// ---- The window in Arabic ---------------------------------------------------------

TEST(RightToLeft, TheWindowInArabic) {
    ASSERT_TRUE(gtk_ready());
    fixture::Tree tree;
    fake::Cpus f;
    f.packages = 2;
    f.cores = 8;
    f.threads = 2;
    f.l3_cores = 4;
    fake::add(tree, f);
    const std::string vulns = "/sys/devices/system/cpu/vulnerabilities/";
    tree.file(vulns + "meltdown", "Not affected\n");
    tree.file(vulns + "spectre_v2",
              "Mitigation: Enhanced / Automatic IBRS; IBPB: conditional; RSB filling; PBRSB-eIBRS: SW sequence; "
              "BHI: BHI_DIS_S\n");
    tree.file(vulns + "retbleed", "Vulnerable: untrained return thunk; SMT enabled\n");
    fixture::Root root(tree.root());
    AppTest t("light", "ar");
    t.stop_tick();
    Language keep("ar");  // English again afterwards
    gtk_window_resize(GTK_WINDOW(t.window), 1400, 1000);
    settle();
    ASSERT_FALSE(t.ctx.live_areas.empty());
    for (const char* tab : {"cpu", "topo"}) {
        gtk_button_clicked(GTK_BUTTON(t.tab_buttons[t.index_of(tab)]));
        settle();
        // Every drawn card of the page lays its text out right to left, so
        // it is drawn mirrored.
        for (GtkWidget* a : find_all(t.page_widget(tab), [](GtkWidget* x) { return GTK_IS_DRAWING_AREA(x); })) {
            PangoLayout* l = ui::card_text_layout(a);
            EXPECT_TRUE(ui::is_rtl(l));
            g_object_unref(l);
        }
        screenshot(t.window, std::string("rtl_ar_") + tab + ".png");
        screenshot(page_box_of(t.page_widget(tab)), std::string("rtl_ar_") + tab + "_page.png");
    }
}

}  // namespace
