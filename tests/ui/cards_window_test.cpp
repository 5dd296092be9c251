// Whole pages in a real window: the widget tree of the topology page of this
// machine and of a recorded machine, the sample processor and memory pages,
// and screenshots of them in the light and the dark palette.
#include "cards_draw.h"
#include "fixture_kit.h"
#include "x86id.h"
#include "ui_kit.h"

namespace {

using namespace uikit;

struct Shown {
    int cards = 0;
    int drawn = 0;
};

Shown count_cards(GtkWidget* root) {
    Shown s;
    s.cards = static_cast<int>(with_class(root, "card").size());
    s.drawn = static_cast<int>(find_all(root, [](GtkWidget* w) { return GTK_IS_DRAWING_AREA(w); }).size());
    return s;
}

int expected_live(const probe::Page& page) {
    int n = 0;
    for (const probe::Stat& s : page.stats) n += !s.live.empty();
    for (const probe::Card& c : page.cards) {
        if (c.empty() || !(c.kind == probe::CardKind::Rows || c.kind == probe::CardKind::Slots ||
                           c.kind == probe::CardKind::Usage))
            continue;
        for (const probe::Row& r : c.rows)
            if (!r.live.empty() && !r.locked && (r.cols.empty() || r.cols.size() <= 5)) ++n;
    }
    return n;
}

int non_empty_cards(const probe::Page& page) {
    int n = 0;
    for (const probe::Card& c : page.cards) n += !c.empty();
    return n;
}

// Every drawing area is as tall as it asked to be, paints nothing below
// that, and leaves no empty band at its foot (a usage bar keeps 12 px under it).
void expect_drawn_heights_match(GtkWidget* root) {
    for (GtkWidget* a : find_all(root, [](GtkWidget* w) { return GTK_IS_DRAWING_AREA(w); })) {
        int req = 0;
        gtk_widget_get_size_request(a, nullptr, &req);
        EXPECT_EQ(gtk_widget_get_allocated_height(a), std::max(req, 1)) << "allocated as requested";
        int lowest = lowest_drawn_row(a, 60);
        if (req <= 1) {  // GTK requests at least 1 px
            EXPECT_EQ(lowest, -1) << "nothing painted without height";
            continue;
        }
        EXPECT_LT(lowest, req) << "painted below its height: clipped";
        EXPECT_GE(lowest, req - 13) << "an empty band under the content";
    }
}

void shoot_both(probe::Page& page, const std::string& name, int w, int h) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Sheet sheet(dark ? Palette::dark_() : Palette::light());
        ui::Context ctx;
        ctx.palette = dark ? Palette::dark_() : Palette::light();
        GtkWidget* top = ui::build_page(page, ctx, nullptr, nullptr, [](gpointer, int) {}, nullptr);
        Window win(top, w, h);
        expect_drawn_heights_match(top);
        screenshot(win.window, name + (dark ? "_dark.png" : "_light.png"));
    }
}

// The page in a real window: its headline, its cards, its selector and its
// live labels as the page says; then screenshots in both palettes.
void check_page(probe::Page& page, const std::string& name, int w, int h) {
    {
        Sheet sheet(Palette::light());
        ui::Context ctx;
        GtkWidget* top = ui::build_page(page, ctx, nullptr, nullptr, [](gpointer, int) {}, nullptr);
        Window win(top, w, h);
        EXPECT_EQ(texts_of(top, "headline"), std::vector<std::string>{page.headline});
        EXPECT_EQ(count_cards(top).cards, non_empty_cards(page));
        EXPECT_EQ(find_all(top, [](GtkWidget* x) { return GTK_IS_COMBO_BOX(x); }).size(),
                  page.selector.options.empty() ? 0u : 1u);
        EXPECT_EQ(static_cast<int>(ctx.live_rows.size() + ctx.live_stats.size()), expected_live(page));
        expect_drawn_heights_match(top);
    }
    shoot_both(page, name, w, h);
}

TEST(PageWindow, SampleProcessorPage) {
    ASSERT_TRUE(gtk_ready());
    probe::Page page = cpu_page();
    EXPECT_EQ(expected_live(page), 8) << "three stats, the current clock, three idle states, the power";
    check_page(page, "page_cpu", 1280, 1000);
}

TEST(PageWindow, SampleMemoryPage) {
    ASSERT_TRUE(gtk_ready());
    probe::Page page = memory_page();
    check_page(page, "page_memory", 1100, 800);
}

TEST(PageWindow, TopologyPageOfThisMachine) {
    ASSERT_TRUE(gtk_ready());
    probe::Page page = probe::collect_topology(-1);
    if (page.headline.empty()) GTEST_SKIP() << "no processor topology here";
    check_page(page, "page_topology", 1280, 900);
}

TEST(PageWindow, TopologyPageOfARecordedMachine) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    ASSERT_TRUE(gtk_ready());
    fixture::Archive a(fixture::shared("hwloc-linux/64amd64-4s2n4ca2co.tar.bz2"));
    ASSERT_TRUE(a.ok());
    probe::Page page;
    {
        fixture::Root root(a.root());
        page = probe::collect_topology(-1);
    }
    ASSERT_FALSE(page.selector.options.empty()) << "four sockets to choose from";
    check_page(page, "page_topology_fixture", 1280, 900);
}

TEST(PageWindow, ProcessorPageOfThisMachine) {
    ASSERT_TRUE(gtk_ready());
    probe::Page page = probe::collect_cpu(-1);
    check_page(page, "page_cpu_here", 1280, 1100);
}

TEST(PageWindow, ProcessorPageOfARecordedMachine) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    ASSERT_TRUE(gtk_ready());
    fixture::Archive a(fixture::shared("lscpu/x86_64-64cpu-linux6.2.tar.gz"));
    ASSERT_TRUE(a.ok());
    probe::Page page;
    {
        fixture::Root root(a.root());
        cpuid::set_source(cpuid::no_cpuid, nullptr);  // not this machine's processor
        page = probe::collect_cpu(-1);
        cpuid::set_source(nullptr, nullptr);
    }
    EXPECT_EQ(expected_live(page), 3) << "the clock and load stats, the current clock row";
    check_page(page, "page_cpu_fixture", 1280, 1100);
}

// Text one and a half times as large (as GDK_DPI_SCALE=1.5 gives it) and a
// large interface font: drawn cards grow with their text, exactly.
TEST(PageWindow, LargeTextScale) {
    if (!gdk_display_get_default()) g_setenv("GDK_DPI_SCALE", "1.5", TRUE);
    ASSERT_TRUE(gtk_ready());
    GtkSettings* settings = gtk_settings_get_default();
    if (gdk_screen_get_resolution(gdk_screen_get_default()) < 143)  // GTK was up already
        g_object_set(settings, "gtk-xft-dpi", 144 * 1024, nullptr);
    g_object_set(settings, "gtk-font-name", "DejaVu Sans 15", nullptr);
    ASSERT_NEAR(gdk_screen_get_resolution(gdk_screen_get_default()), 144, 1);
    for (auto make : {cpu_page, memory_page}) {
        probe::Page page = make();
        Sheet sheet(Palette::light());
        ui::Context ctx;
        GtkWidget* top = ui::build_page(page, ctx, nullptr, nullptr, nullptr, nullptr);
        Window win(top, 1400, 1200);
        expect_drawn_heights_match(top);
        win.resize(900, 1200);
        expect_drawn_heights_match(top);
        screenshot(win.window, page.headline == "Memory" ? "page_memory_large_text.png" : "page_cpu_large_text.png");
    }
}

}  // namespace
