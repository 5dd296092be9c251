// The banner: its animation steps (history, smoothed load, scroll), its
// caches, the board tile, the logo, and what a frame paints at several
// widths, in a real window.
#include <cmath>
#include <cstring>
#include <memory>

#include "fixture_kit.h"
#include "header_kit.h"
#include "icon_data.h"
#include "load.h"
#include "load_kit.h"
#include "screen_kit.h"
#include "ui_kit.h"

namespace {

using namespace uikit;
using A = HeaderAccess;

TEST(Banner, BuildMakesAnAnimatedAreaOfFixedHeight) {
    ASSERT_TRUE(gtk_ready());
    Header h;
    h.set_palette(Palette::dark_());  // before build: nothing to redraw yet
    h.set_cpu_count(0);
    EXPECT_EQ(A::cpus(h), 1);
    h.set_cpu_count(64);
    EXPECT_EQ(A::cpus(h), 64);
    GtkWidget* area = h.build(Palette::light(), nullptr);
    g_object_ref_sink(area);
    int w = 0, ht = 0;
    gtk_widget_get_size_request(area, &w, &ht);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(ht, 78);
    EXPECT_TRUE(gtk_widget_get_hexpand(area));
    EXPECT_NE(A::timer(h), 0u);
    // Without a load source no sample enters, and the glow stays at rest.
    A::step(h, 30);
    EXPECT_TRUE(A::history(h).empty());
    EXPECT_EQ(A::glow(h), 0);
    // The area can go first: the animation stops with it.
    gtk_widget_destroy(area);
    g_object_unref(area);
    EXPECT_EQ(A::timer(h), 0u);
    A::step(h);  // no widget to redraw, no crash
}

// The other way round: a banner gone before its widget leaves nothing
// behind that the widget could still call.
TEST(Banner, TheWidgetMayOutliveTheBanner) {
    ASSERT_TRUE(gtk_ready());
    auto h = std::make_unique<Header>();
    GtkWidget* area = h->build(Palette::light(), nullptr);
    Window win(area, 700, 78);
    h.reset();
    gtk_widget_queue_draw(area);
    settle(60);
    cairo_surface_destroy(render(area));
    win.resize(800, 78);
}

TEST(Banner, HistoryTakesEverySampleOnce) {
    ASSERT_TRUE(gtk_ready());
    FakeLoad fake;
    Header h;
    GtkWidget* area = h.build(Palette::light(), &fake.load);
    g_object_ref_sink(area);
    A::step(h, 5);
    EXPECT_TRUE(A::history(h).empty()) << "nothing measured yet";

    fake.sample(0.5);
    A::step(h);
    ASSERT_EQ(A::history(h).size(), 1u);
    EXPECT_DOUBLE_EQ(A::history(h).back(), 0.5);
    A::step(h, 24);  // the rest of the second: the same sample
    EXPECT_EQ(A::history(h).size(), 1u);

    // A steady load: every new sample is an entry, the graph moves on.
    for (int i = 0; i < 3; ++i) {
        fake.sample(0.5);
        A::step(h, 25);
    }
    EXPECT_EQ(A::history(h).size(), 4u);

    // The 91st sample pushes out the oldest.
    for (int i = 0; i < 87; ++i) {
        fake.sample(i % 2 ? 0.25 : 0.75);
        A::step(h);
    }
    ASSERT_EQ(A::history(h).size(), 90u) << "91 samples, the first one gone";
    EXPECT_DOUBLE_EQ(A::history(h)[2], 0.5);
    EXPECT_DOUBLE_EQ(A::history(h)[3], 0.75);
    fake.sample(1.0);
    A::step(h);
    ASSERT_EQ(A::history(h).size(), 90u);
    EXPECT_DOUBLE_EQ(A::history(h).back(), 1.0);
    EXPECT_DOUBLE_EQ(A::history(h)[1], 0.5);
    EXPECT_DOUBLE_EQ(A::history(h)[2], 0.75);
    gtk_widget_destroy(area);
    g_object_unref(area);
}

TEST(Banner, GlowFollowsTheTotalAndDecaysWhenUnknown) {
    ASSERT_TRUE(gtk_ready());
    FakeLoad fake;
    Header h;
    GtkWidget* area = h.build(Palette::light(), &fake.load);
    g_object_ref_sink(area);
    fake.sample(1.0);
    A::step(h);
    EXPECT_NEAR(A::glow(h), 0.08, 1e-12);
    A::step(h);
    EXPECT_NEAR(A::glow(h), 0.08 + 0.92 * 0.08, 1e-12);
    A::step(h, 200);
    EXPECT_NEAR(A::glow(h), 1.0, 1e-6);
    // No time elapsed between two samples: the total is unknown, no entry,
    // and the glow falls by 8 % a frame.
    const size_t entries = A::history(h).size();
    fake.load.sample();
    ASSERT_EQ(fake.load.total(), -1);
    double before = A::glow(h);
    A::step(h);
    EXPECT_NEAR(A::glow(h), before * 0.92, 1e-12);
    EXPECT_EQ(A::history(h).size(), entries);
    gtk_widget_destroy(area);
    g_object_unref(area);
}

TEST(Banner, BoardScrollsAndWraps) {
    ASSERT_TRUE(gtk_ready());
    Header h;
    A::step(h, 1523);
    EXPECT_NEAR(A::scroll(h), 1523 * 0.42, 1e-6);
    A::step(h);
    EXPECT_NEAR(A::scroll(h), 1524 * 0.42 - 640, 1e-6) << "wrapped once after about 61 s";
}

// Alpha of pixel (x, y) of an ARGB32 surface.
int alpha_at(cairo_surface_t* s, int x, int y) { return pixel_at(s, x, y) >> 24; }

bool same_pixels(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    int h = cairo_image_surface_get_height(a);
    if (h != cairo_image_surface_get_height(b) || cairo_image_surface_get_stride(a) != cairo_image_surface_get_stride(b))
        return false;
    return std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b),
                       static_cast<size_t>(h * cairo_image_surface_get_stride(a))) == 0;
}

TEST(Banner, BoardTileIsFixedAndHasLanesOnlyWhenTallEnough) {
    ASSERT_TRUE(gtk_ready());
    Header h;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* cr = cairo_create(target);
    cairo_surface_t* a = A::tile(h, cr, 78);
    cairo_surface_t* b = A::tile(h, cr, 78);
    EXPECT_EQ(cairo_image_surface_get_width(a), 640);
    EXPECT_EQ(cairo_image_surface_get_height(a), 78);
    EXPECT_TRUE(same_pixels(a, b)) << "the same board for the same height";
    // Left of the first chip and the pads, the first lane runs straight at y 6
    // for at least 40 px; it ends where it began, so repetitions join.
    EXPECT_GT(alpha_at(a, 20, 6), 100);
    EXPECT_GT(alpha_at(a, 1, 6), 100);
    EXPECT_GT(alpha_at(a, 638, 6), 100);
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);

    cairo_surface_t* low = A::tile(h, cr, 10);
    EXPECT_EQ(alpha_at(low, 20, 6), 0) << "10 px: no lanes";
    cairo_surface_destroy(low);
    cairo_surface_t* eleven = A::tile(h, cr, 11);
    EXPECT_GT(alpha_at(eleven, 20, 6), 100) << "11 px: one lane";
    cairo_surface_destroy(eleven);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
}

TEST(Banner, LogoIsTheProgramsOwnPicture) {
    ASSERT_TRUE(gtk_ready());
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, icon_data::PNG, icon_data::PNG_SIZE, nullptr));
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader);
    ASSERT_TRUE(p);
    EXPECT_EQ(gdk_pixbuf_get_width(p), 128);
    EXPECT_EQ(gdk_pixbuf_get_height(p), 128);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(p));
    const guchar* px = gdk_pixbuf_get_pixels(p);
    EXPECT_EQ(px[3], 0) << "transparent corner";
    const guchar* mid = px + 64 * gdk_pixbuf_get_rowstride(p) + 64 * 4;
    EXPECT_EQ(mid[3], 255) << "opaque middle";
    g_object_unref(loader);
}

// A banner `w` px wide in a real window, one frame painted into an image.
struct Shown {
    Header header;
    GtkWidget* area;
    Window win;
    Shown(int w, load::CpuLoad* load, const std::string& subtitle, const Palette& p = Palette::light())
        : area(stopped(header.build(p, load))), win(area, w, 78) {
        header.set_subtitle(subtitle);
        settle(60);
    }
    cairo_surface_t* frame() { return render(area); }
    GtkWidget* stopped(GtkWidget* a) {
        A::stop(header);
        return a;
    }
};

// The part of the banner a frame has asked to draw again (empty: none),
// taken from its window.
GdkRectangle asked_to_draw(GtkWidget* area) {
    GdkRectangle r{0, 0, 0, 0};
    if (cairo_region_t* region = gdk_window_get_update_area(gtk_widget_get_window(area))) {
        cairo_region_get_extents(region, &r);
        cairo_region_destroy(region);
    }
    return r;
}

// What X tells the banner's window of how much of it others cover.
void visibility(GtkWidget* area, GdkVisibilityState state) {
    GdkEvent* ev = gdk_event_new(GDK_VISIBILITY_NOTIFY);
    ev->visibility.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
    ev->visibility.state = state;
    gtk_widget_event(area, ev);
    gdk_event_free(ev);
}

// A frame asks to draw again only what it changed: the whole banner when the
// board has moved on by a pixel, the graph when it looks otherwise, nothing
// else; and the timer wakes up only for the frames that move the board.
TEST(Banner, FramesDrawOnlyWhatMoved) {
    ASSERT_TRUE(gtk_ready());
    FakeLoad fake;
    Shown s(1200, &fake.load, "AMD EPYC");
    cairo_surface_destroy(s.frame());
    settle(60);
    ASSERT_TRUE(A::graph(s.header));
    asked_to_draw(s.area);
    A::set_scroll(s.header, 10.0);
    A::step(s.header);  // 10.42: the same pixel, the same graph
    EXPECT_EQ(asked_to_draw(s.area).width, 0);
    A::set_scroll(s.header, 10.7);
    A::step(s.header);  // 11.12
    GdkRectangle all = asked_to_draw(s.area);
    EXPECT_EQ(all.width, 1200);
    EXPECT_EQ(all.height, 78);
    settle(60);
    fake.sample(0.9);  // a new sample: the curve and the glow move
    A::set_scroll(s.header, 20.0);
    A::step(s.header);
    GdkRectangle graph = asked_to_draw(s.area);
    EXPECT_GT(graph.width, 0);
    EXPECT_LE(graph.width, 302);
    EXPECT_GE(graph.x, 1200 - 300 - 16 - 1);
    settle(60);

    // Each wake runs the frames up to the next pixel of the board (seen:
    // windows of other tests may cover this one).
    visibility(s.area, GDK_VISIBILITY_UNOBSCURED);
    A::set_scroll(s.header, 0);
    A::fire(s.header);  // one frame, then set for the next pixel
    int frames = 1;
    for (int wake = 1; wake <= 40; ++wake) {
        frames += A::frames_due(s.header);
        A::fire(s.header);
        EXPECT_EQ(A::board_offset(s.header), wake) << "one pixel a wake";
        EXPECT_GE(A::frames_due(s.header), 2);
        EXPECT_LE(A::frames_due(s.header), 3);
    }
    EXPECT_NEAR(A::scroll(s.header), frames * 0.42, 1e-9) << "0.42 px a frame, as before";
    EXPECT_LE(frames, 40 * 3);
    A::stop(s.header);
}

// A banner that cannot be seen draws nothing and only takes the samples,
// once a second; shown or uncovered again it animates at once.
TEST(Banner, RestsWhileItCannotBeSeen) {
    ASSERT_TRUE(gtk_ready());
    FakeLoad fake;
    Shown s(800, &fake.load, "");
    // pixels of its own, so that windows of other tests cannot hide it
    EXPECT_TRUE(keep_pixels_off_screen(s.win.window));
    visibility(s.area, GDK_VISIBILITY_UNOBSCURED);
    int draws = 0;
    g_signal_connect(s.area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) {
                         ++*static_cast<int*>(n);
                         return FALSE;
                     }),
                     &draws);
    // The main loop for `ms` (the banner's own timer runs meanwhile).
    auto pump = [](int ms) {
        gint64 end = g_get_monotonic_time() + ms * 1000;
        while (g_get_monotonic_time() < end)
            if (!gtk_main_iteration_do(FALSE)) g_usleep(1000);
    };
    A::fire(s.header);
    EXPECT_FALSE(A::resting(s.header));
    EXPECT_NE(A::timer(s.header), 0u);

    gtk_widget_hide(s.win.window);
    pump(100);
    draws = 0;
    A::fire(s.header);
    EXPECT_TRUE(A::resting(s.header)) << "hidden";
    EXPECT_EQ(A::frames_due(s.header), 1);
    const size_t before = A::history(s.header).size();
    fake.sample(0.7);
    A::fire(s.header);
    EXPECT_EQ(A::history(s.header).size(), before + 1) << "the samples go on";
    pump(300);
    EXPECT_EQ(draws, 0) << "nothing drawn while hidden";
    gtk_widget_show(s.win.window);
    pump(300);
    EXPECT_GT(draws, 0);
    EXPECT_FALSE(A::resting(s.header)) << "drawn, so seen";

    // Fully covered, as X tells it, and uncovered.
    visibility(s.area, GDK_VISIBILITY_FULLY_OBSCURED);
    A::fire(s.header);
    EXPECT_TRUE(A::resting(s.header)) << "covered";
    visibility(s.area, GDK_VISIBILITY_PARTIAL);
    EXPECT_FALSE(A::resting(s.header)) << "partly seen";
    A::stop(s.header);
}

// The graph panel's dark green, with the board's light green around it.
bool is_panel(cairo_surface_t* s, int x, int y) {
    uint32_t v = pixel_at(s, x, y);
    int r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
    return r < 40 && g < 60 && b < 40;
}

TEST(Banner, GraphWidthFollowsTheBanner) {
    ASSERT_TRUE(gtk_ready());
    struct Case {
        int width;
        int graph;  // 0: none
    } cases[] = {{533, 0}, {600, 180}, {1000, 300}, {1920, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Shown s(c.width, nullptr, "AMD EPYC");
        ASSERT_EQ(gtk_widget_get_allocated_width(s.area), c.width);
        cairo_surface_t* f = s.frame();
        const int right = c.width - 16;  // the panel's right edge
        if (c.graph == 0) {
            int panel = 0;
            for (int x = c.width / 2; x < c.width; ++x) panel += is_panel(f, x, 45);
            EXPECT_EQ(panel, 0);
        } else {
            EXPECT_TRUE(is_panel(f, right - 4, 45));
            EXPECT_TRUE(is_panel(f, right - c.graph + 4, 45));
            EXPECT_FALSE(is_panel(f, right + 4, 45));
            EXPECT_FALSE(is_panel(f, right - c.graph - 4, 30));
        }
        cairo_surface_destroy(f);
    }
}

TEST(Banner, CachesAreKeptAcrossFramesAndDroppedOnChange) {
    ASSERT_TRUE(gtk_ready());
    Shown s(1200, nullptr, "AMD EPYC");
    cairo_surface_t* f = s.frame();
    cairo_surface_destroy(f);
    cairo_surface_t* cache = A::cache(s.header);
    cairo_surface_t* pcb = A::pcb(s.header);
    ASSERT_TRUE(cache && pcb);
    ASSERT_TRUE(A::logo(s.header));
    EXPECT_EQ(A::logo_px(s.header), 54 * gtk_widget_get_scale_factor(s.area));
    A::step(s.header, 3);
    cairo_surface_destroy(s.frame());
    EXPECT_EQ(A::cache(s.header), cache) << "frames reuse the background";
    EXPECT_EQ(A::pcb(s.header), pcb);
    s.header.set_subtitle("AMD EPYC");
    EXPECT_EQ(A::cache(s.header), cache) << "the same subtitle changes nothing";
    s.header.set_subtitle("Another processor");
    EXPECT_EQ(A::cache(s.header), nullptr);
    EXPECT_EQ(A::pcb(s.header), nullptr);
    cairo_surface_t* logo = A::logo(s.header);
    EXPECT_TRUE(logo) << "the logo stays";
    cairo_surface_destroy(s.frame());
    ASSERT_TRUE(A::cache(s.header));
    s.header.set_palette(Palette::dark_());
    EXPECT_EQ(A::cache(s.header), nullptr);
    cairo_surface_destroy(s.frame());
    EXPECT_EQ(A::logo(s.header), logo);
    s.win.resize(900, 78);
    cairo_surface_destroy(s.frame());
    ASSERT_TRUE(A::cache(s.header));
    EXPECT_EQ(A::cache_w(s.header), 900) << "made again at the new size";
}

// A frame composited from the cached layers looks like the same frame with
// every layer painted afresh: fresh caches, caches kept over frames while
// the board moves and the glow settles, and the graph after new samples.
TEST(Banner, CachedFramesLookLikeFramesPaintedAfresh) {
    ASSERT_TRUE(gtk_ready());
    struct Case {
        int width;
        const char* subtitle;
        bool dark;
    } cases[] = {{533, "AMD EPYC 7763 64-Core Processor", false},
                 {777, "", true},
                 {1280, "AMD Ryzen Threadripper PRO 7995WX 96-Cores with a long subtitle that is cut", false},
                 {1920, "Intel(R) Core(TM) i9-14900K", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        FakeLoad fake;
        const Palette p = c.dark ? Palette::dark_() : Palette::light();
        Shown s(c.width, &fake.load, c.subtitle, p);
        for (int i = 0; i < 40; ++i) {
            fake.sample(i < 28 ? 0.5 + 0.45 * std::sin(i / 5.0) : 0.6);  // then steady: the glow settles
            A::step(s.header, 25);
        }
        // The caches made afresh on an image, like the reference.
        s.header.set_palette(p);
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            if (round == 2) fake.sample(0.6);   // the same load again: only the history moves on
            if (round == 3) fake.sample(0.95);  // the glow and its colour move
            A::step(s.header, round == 0 ? 0 : 3);
            cairo_surface_t* quick = s.frame();
            cairo_surface_t* plain = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.width, 78);
            cairo_t* cr = cairo_create(plain);
            A::paint_plainly(s.header, cr, c.width, 78);
            cairo_destroy(cr);
            const Difference d = difference(quick, plain, 8, true);
            EXPECT_LT(d.mean, 0.1);
            EXPECT_LE(d.most, 3);
            EXPECT_EQ(d.far, 0);
            EXPECT_EQ(A::graph(s.header) != nullptr, c.width >= 534) << "a graph from 534 px on";
            cairo_surface_destroy(quick);
            cairo_surface_destroy(plain);
        }
    }
}

TEST(Banner, ALogoThatFailedIsNotDecodedAgain) {
    ASSERT_TRUE(gtk_ready());
    Header h;
    // A size whose decoding failed before: every later frame skips it.
    A::fail_logo_at(h, 54);
    GtkWidget* area = h.build(Palette::light(), nullptr);
    A::stop(h);
    ASSERT_EQ(gtk_widget_get_scale_factor(area), 1);
    Window win(area, 800, 78);
    for (int i = 0; i < 3; ++i) cairo_surface_destroy(render(area));
    EXPECT_EQ(A::logo(h), nullptr);
}

// Both palettes with a history of changing load, a long subtitle cut at
// its width, and an empty one.
TEST(Banner, Screenshots) {
    ASSERT_TRUE(gtk_ready());
    for (bool dark : {false, true}) {
        FakeLoad fake;
        Shown s(1280, &fake.load, "AMD Ryzen Threadripper PRO 7995WX 96-Cores with a long subtitle that is cut",
                dark ? Palette::dark_() : Palette::light());
        for (int i = 0; i < 60; ++i) {
            fake.sample(0.45 + 0.4 * std::sin(i / 6.0) * std::cos(i / 17.0));
            A::step(s.header, 25);
        }
        gtk_widget_queue_draw(s.area);
        settle(60);
        screenshot(s.win.window, dark ? "banner_dark.png" : "banner_light.png");
    }
    Shown plain(700, nullptr, "");
    screenshot(plain.win.window, "banner_no_subtitle.png");
}

}  // namespace
