// Column packing: the estimate, the count, the packing order and the
// re-pack rules as computations, and column groups following a real
// window's width, including a scrollbar that comes and goes.
#include "cards_draw.h"
#include "cards_parts.h"
#include "ui_kit.h"

namespace {

using namespace uikit;

TEST(ColumnPacking, EstimatedHeight) {
    probe::Card c;
    EXPECT_EQ(ui::estimate_height(c), 34);
    c.rows.resize(3);
    c.caches.resize(2);
    c.chips.resize(5);
    c.slots.resize(1);
    c.usage = {{"RAM", 1, 2, ""}, {"none", 0, 0, ""}};
    c.cores.resize(64);
    c.hint = "hint";
    EXPECT_EQ(ui::estimate_height(c), 34 + 66 + 68 + 50 + 40 + 42 + 40);
}

TEST(ColumnPacking, TallestFirstIntoTheShortestColumn) {
    using Cols = std::vector<std::vector<int>>;
    EXPECT_EQ(ui::pack_columns({100, 300, 200}, 2), (Cols{{1}, {2, 0}}));
    EXPECT_EQ(ui::pack_columns({150, 150}, 2), (Cols{{0}, {1}})) << "equal heights keep page order";
    EXPECT_EQ(ui::pack_columns({100, 300, 200}, 1), (Cols{{1, 2, 0}})) << "one column: by height";
    EXPECT_EQ(ui::pack_columns({50, 50, 50, 50, 50}, 3), (Cols{{0, 3}, {1, 4}, {2}}));
    EXPECT_EQ(ui::pack_columns({}, 2), (Cols{{}, {}}));
}

TEST(ColumnPacking, HowManyColumnsFit) {
    // n columns fit when they and their gaps fit into the page minus its padding.
    EXPECT_EQ(ui::fit_columns(800, 260, 5), 2);
    EXPECT_EQ(ui::fit_columns(2 * 260 + 10 + 34, 260, 5), 2);
    EXPECT_EQ(ui::fit_columns(3 * 260 + 20 + 34, 260, 5), 3);
    EXPECT_EQ(ui::fit_columns(3 * 260 + 20 + 33, 260, 5), 2);
    EXPECT_EQ(ui::fit_columns(4000, 260, 3), 3) << "no more columns than cards";
    EXPECT_EQ(ui::fit_columns(100, 260, 3), 1) << "at least one";
    EXPECT_EQ(ui::fit_columns(0, 0, 0), 1);
    // Several columns keep the cards' natural width; one may shrink to their minimum.
    EXPECT_EQ(ui::column_min_width(300, 120, 2), 300);
    EXPECT_EQ(ui::column_min_width(200, 120, 3), 260);
    EXPECT_EQ(ui::column_min_width(900, 320, 1), 320);
}

TEST(ColumnPacking, MoreColumnsOnlyWithRoomForAScrollbar) {
    const int colw = 300, cards = 6, bar = 15;
    const int three = 3 * colw + 20 + 34;  // page width at which three just fit
    EXPECT_EQ(ui::wanted_columns(three, colw, cards, 0, bar), 3) << "the first count is what fits";
    EXPECT_EQ(ui::wanted_columns(three, colw, cards, 2, bar), 2) << "grows only with a scrollbar's room";
    EXPECT_EQ(ui::wanted_columns(three + bar, colw, cards, 2, bar), 3);
    EXPECT_EQ(ui::wanted_columns(three - 1, colw, cards, 3, bar), 2) << "drops at once";
    EXPECT_EQ(ui::wanted_columns(three - bar, colw, cards, 3, bar), 2);
    EXPECT_EQ(ui::wanted_columns(three + 5 * colw, colw, cards, 1, bar), 6);
}

TEST(ColumnPacking, RepacksSettleAfterTwoRemeasures) {
    ui::PackState st;
    st.current = 1;  // filled with one column while the page was built
    EXPECT_EQ(ui::on_allocation(st, 1000, 300, 4, 0), 3);
    st.current = 3;  // the re-pack ran
    EXPECT_EQ(ui::on_allocation(st, 1000, 300, 4, 0), 3) << "first re-measure";
    EXPECT_EQ(st.current, -1);
    st.current = 3;
    EXPECT_EQ(ui::on_allocation(st, 1010, 300, 4, 0), 3) << "second re-measure";
    st.current = 3;
    for (int w : {1000, 1020, 990, 1000}) EXPECT_EQ(ui::on_allocation(st, w, 300, 4, 0), 0) << w;
    EXPECT_EQ(ui::on_allocation(st, 700, 300, 4, 0), 2) << "a new count still re-packs";
}

// A page whose vertical scrollbar comes and goes with the column count it
// is packed to, so each count changes the width it gets next: with fewer
// columns (a taller page), or with more (cards that wrap in narrower
// columns). The count must settle, not flip between two and three for ever.
TEST(ColumnPacking, NoFlipFlopAtAScrollbarThreshold) {
    const int colw = 300, cards = 6, bar = 15;
    const int three = 3 * colw + 20 + 34;
    for (bool taller_with_more : {false, true})
        for (int window = three - 2 * bar; window <= three + 2 * bar; ++window) {
            ui::PackState st;
            st.current = 1;
            int repacks = 0;
            for (int round = 0; round < 40; ++round) {
                bool scrollbar = taller_with_more ? st.current >= 3 : st.current < 3;
                int n = ui::on_allocation(st, scrollbar ? window - bar : window, colw, cards, bar);
                if (n > 0) {
                    ++repacks;
                    st.current = n;
                }
            }
            EXPECT_LE(repacks, 4) << "window " << window << (taller_with_more ? ", taller with more columns" : "");
        }
}

// ---- Groups in a window --------------------------------------------------------

probe::Page narrow_cards(int n, int rows_each) {
    probe::Page p;
    p.headline = "Columns";
    for (int i = 0; i < n; ++i) {
        probe::Card c = card("Card " + std::to_string(i));
        for (int r = 0; r < rows_each + i % 3; ++r) c.rows.push_back(row("Row " + std::to_string(r), "value"));
        p.cards.push_back(c);
    }
    return p;
}

GtkWidget* first_group(GtkWidget* top) {
    for (GtkWidget* k : children(page_box_of(top)))
        if (GTK_IS_BOX(k) && gtk_orientable_get_orientation(GTK_ORIENTABLE(k)) == GTK_ORIENTATION_HORIZONTAL) return k;
    return nullptr;
}

// Heights of the columns' contents, px.
std::vector<int> column_heights(GtkWidget* group) {
    std::vector<int> out;
    for (GtkWidget* col : children(group)) {
        int h = 0;
        for (GtkWidget* card : children(col)) h += gtk_widget_get_allocated_height(card);
        out.push_back(h);
    }
    return out;
}

TEST(ColumnGroups, FollowTheWindowWidth) {
    ASSERT_TRUE(gtk_ready());
    Sheet sheet(Palette::light());
    probe::Page p = narrow_cards(7, 3);
    ui::Context ctx;
    GtkWidget* top = ui::build_page(p, ctx, nullptr, nullptr, nullptr, nullptr);
    Window win(top, 1300, 900);
    GtkWidget* group = first_group(top);
    ASSERT_TRUE(group);
    int wide = ui::columns_count(group);
    EXPECT_GE(wide, 3);
    GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(top));
    EXPECT_LE(gtk_adjustment_get_upper(h), gtk_adjustment_get_page_size(h)) << "no horizontal scrolling";
    std::vector<int> heights = column_heights(group);
    int lo = *std::min_element(heights.begin(), heights.end()), hi = *std::max_element(heights.begin(), heights.end());
    EXPECT_LT(hi - lo, 200) << "balanced";
    // The columns share the page: the group fills it, less the padding.
    EXPECT_GE(gtk_widget_get_allocated_width(group), 1300 - 40);

    win.resize(620, 900);
    EXPECT_LT(ui::columns_count(group), wide);
    EXPECT_LE(gtk_adjustment_get_upper(h), gtk_adjustment_get_page_size(h));
    win.resize(1300, 900);
    EXPECT_EQ(ui::columns_count(group), wide) << "and back";
    EXPECT_EQ(with_class(group, "card").size(), 7u) << "cards move, they are never lost";
}

// Classic scrollbars that take room: a page that needs its vertical
// scrollbar with two columns but not with three, at window widths around
// the point where three columns fit. Every width must settle.
TEST(ColumnGroups, SettleAtTheScrollbarThreshold) {
    if (!gdk_display_get_default()) g_setenv("GTK_OVERLAY_SCROLLING", "0", TRUE);
    ASSERT_TRUE(gtk_ready());
    Sheet sheet(Palette::light());
    probe::Page p;
    for (int i = 0; i < 6; ++i) {
        probe::Card c = card("Card " + std::to_string(i));
        for (int r = 0; r < 8; ++r) c.rows.push_back(row("Row " + std::to_string(r), "value " + std::to_string(r)));
        p.cards.push_back(c);
    }
    ui::Context ctx;
    GtkWidget* top = ui::build_page(p, ctx, nullptr, nullptr, nullptr, nullptr);
    Window win(top, 1200, 700);
    GtkWidget* group = first_group(top);
    GtkWidget* any_card = with_class(group, "card")[0];
    int nat = 0;
    gtk_widget_get_preferred_width(any_card, nullptr, &nat);
    const int colw = std::max(nat, ui::MIN_COLUMN);
    const int three = 3 * colw + 2 * ui::COLUMN_GAP + ui::PAGE_INSET;
    // Tall enough for a scrollbar with two columns, short enough for none with three.
    int card_h = gtk_widget_get_allocated_height(any_card);
    win.resize(three + 40, 2 * card_h + 3 * ui::COLUMN_GAP + 140);
    int fills = 0;
    g_signal_connect(group, "add", G_CALLBACK(+[](GtkContainer*, GtkWidget*, gpointer d) { ++*static_cast<int*>(d); }),
                     &fills);
    for (int w = three - 24; w <= three + 24; w += 4) {
        SCOPED_TRACE("window " + std::to_string(w));
        win.resize(w, 2 * card_h + 3 * ui::COLUMN_GAP + 140);
        int n = ui::columns_count(group);
        fills = 0;
        settle(400);
        EXPECT_EQ(fills, 0) << "still re-packing";
        EXPECT_EQ(ui::columns_count(group), n);
    }
}

TEST(ColumnGroups, SingleColumnShrinksWithLargeCards) {
    ASSERT_TRUE(gtk_ready());
    Sheet sheet(Palette::light());
    probe::Page p = narrow_cards(2, 2);
    for (int i = 0; i < 12; ++i) p.cards[0].hint += "a hint that wraps into several lines ";
    p.cards[0].rows[0].value = "a value that is long enough to make the card wide on its own, really";
    ui::Context ctx;
    GtkWidget* top = ui::build_page(p, ctx, nullptr, nullptr, nullptr, nullptr);
    Window win(top, 1400, 700);
    win.resize(560, 700);
    GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(top));
    EXPECT_EQ(ui::columns_count(first_group(top)), 1);
    EXPECT_LE(gtk_adjustment_get_upper(h), gtk_adjustment_get_page_size(h)) << "no horizontal scrolling";
}

TEST(ColumnGroups, DestroyedWithARepackPending) {
    ASSERT_TRUE(gtk_ready());
    probe::Page p = narrow_cards(5, 2);
    ui::Context ctx;
    GtkWidget* top = ui::build_page(p, ctx, nullptr, nullptr, nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 800);
    gtk_container_add(GTK_CONTAINER(window), top);
    gtk_widget_show_all(window);
    // Allocate once (which schedules the re-pack), then destroy before it runs.
    GtkAllocation a{0, 0, 1400, 800};
    gtk_widget_size_allocate(window, &a);
    gtk_widget_destroy(window);
    settle(50);  // a re-pack on the freed group would be caught by the sanitizer
    SUCCEED();
}

// ---- Drawing areas in a window ------------------------------------------------------

TEST(DrawnCards, RequestTheirLayoutHeight) {
    ASSERT_TRUE(gtk_ready());
    Sheet sheet(Palette::light());
    probe::Page p;
    probe::Card caches = card("Caches", probe::CardKind::Caches);
    caches.caches = {cache("L1d", 32 << 10, 8, "", "", ""), cache("L2", 1 << 20, 8, "", "", ""),
                     cache("L3", 16 << 20, 1, "", "", "")};
    probe::Card vulns = card("Vulnerabilities", probe::CardKind::Vulns);
    for (int i = 0; i < 10; ++i) vulns.rows.push_back(row("Meltdown", "Not affected"));
    probe::Card usage = card("Usage", probe::CardKind::Usage);
    usage.usage = {{"Huge pages", 0, 0, ""}};
    usage.rows = {row("Total", "0")};
    p.cards = {caches, vulns, usage};
    ui::Context ctx;
    GtkWidget* top = ui::build_page(p, ctx, nullptr, nullptr, nullptr, nullptr);
    Window win(top, 1000, 800);
    std::vector<int> heights;
    for (GtkWidget* a : find_all(top, [](GtkWidget* w) { return GTK_IS_DRAWING_AREA(w); })) {
        int h = 0;
        gtk_widget_get_size_request(a, nullptr, &h);
        heights.push_back(h);
    }
    std::sort(heights.begin(), heights.end());
    EXPECT_EQ(heights, (std::vector<int>{1, 102, 210})) << "GTK's least request, 1 px, for nothing to draw";
}

TEST(DrawnCards, SameWidthSetsTheRequestOnce) {
    ASSERT_TRUE(gtk_ready());
    probe::Card c = card("Vulnerabilities", probe::CardKind::Vulns);
    c.rows = {row("Meltdown", "Not affected"), row("Spectre", "Vulnerable")};
    ui::Context ctx;
    GtkWidget* area = g_object_ref_sink(ui::drawing_card(c, ctx, ui::HeightRule::Kind::Vulns));
    gtk_widget_show(area);
    int changes = 0;
    g_signal_connect(area, "notify::height-request", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer d) {
                         ++*static_cast<int*>(d);
                     }),
                     &changes);
    GtkAllocation a{0, 0, 300, 1};
    g_signal_emit_by_name(area, "size-allocate", &a);
    g_signal_emit_by_name(area, "size-allocate", &a);
    settle(20);
    EXPECT_EQ(changes, 1);
    int h = 0;
    gtk_widget_get_size_request(area, nullptr, &h);
    EXPECT_EQ(h, 42);
    a.height = 42;
    g_signal_emit_by_name(area, "size-allocate", &a);
    settle(20);
    EXPECT_EQ(changes, 1) << "an unchanged height sets nothing";
    // Destroyed with a new height pending: the pending call goes with it.
    c.rows.push_back(row("Retbleed", "Vulnerable"));
    g_signal_emit_by_name(area, "size-allocate", &a);
    gtk_widget_destroy(area);
    g_object_unref(area);
    settle(20);
}

}  // namespace
