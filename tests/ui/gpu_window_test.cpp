// The graphics tab in the real window, on a fixture laptop with integrated
// and discrete Radeon graphics (tests/gpu_machines.h): a status card's video
// memory bar repaints after ticks that bring new readings, and screenshots in
// the light and dark palettes and in a right-to-left language.
#include <memory>

#include "app_kit.h"
#include "drm_replay.h"
#include "gpu_machines.h"
#include "hw/ids.h"
#include "screen_kit.h"

namespace {

using namespace uikit;
namespace m = gpumachines;

// The window opened on the fixture laptop, on the graphics tab.
struct GpuWindow {
    fixture::Tree tree;
    fixture::DrmReplay replay;
    std::unique_ptr<fixture::Root> root;
    std::unique_ptr<AppTest> app;
    explicit GpuWindow(const std::string& theme = "light", const std::string& language = "en") {
        m::amd_hybrid(tree);
        root = std::make_unique<fixture::Root>(tree.root());
        hw::Ids::reload();
        app = std::make_unique<AppTest>(theme, language);
        app->stop_tick();  // the test ticks
        gtk_window_resize(GTK_WINDOW(app->window), 1800, 1000);
        EXPECT_TRUE(keep_pixels_off_screen(app->window));
        int gpu = app->index_of("gpu");
        if (gpu >= 0) app->select_tab(gpu);
        settle();
    }
    ~GpuWindow() {
        app.reset();
        root.reset();
        hw::Ids::reload();
    }
};

// The card frame whose title reads `title`, or null.
GtkWidget* card_titled(GtkWidget* root, const std::string& title) {
    for (GtkWidget* frame : with_class(root, "card"))
        for (const std::string& t : texts_of(frame, "card-title"))
            if (t == title) return frame;
    return nullptr;
}

// The visible part of `area` as the X server shows it.
cairo_surface_t* seen(GtkWidget* area) { return on_screen(area, visible_part(area)); }

TEST(GpuWindow, StatusBarsRepaintWithTheTick) {
    ASSERT_TRUE(gtk_ready());
    GpuWindow w;
    ASSERT_EQ(w.app->shown(), "gpu");
    GtkWidget* page = w.app->page_widget("gpu");
    GtkWidget* status = card_titled(page, "GPU status (2)");
    ASSERT_NE(status, nullptr);
    std::vector<GtkWidget*> areas = find_all(status, [](GtkWidget* x) { return GTK_IS_DRAWING_AREA(x); });
    ASSERT_EQ(areas.size(), 1u);
    GtkWidget* bars = areas[0];
    // scrolled into view, so that the window system has its pixels
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(page));
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(bars, page_box_of(page), 0, 0, &x, &y);
    gtk_adjustment_set_value(v, std::max(0, y - 40));
    settle();
    ASSERT_GT(gtk_widget_get_allocated_height(bars), 20);

    w.app->tick();
    settle();
    cairo_surface_t* before = seen(bars);

    // the same readings: nothing changes
    w.app->tick();
    settle();
    cairo_surface_t* same = seen(bars);
    EXPECT_EQ(difference(before, same, 0, false).far, 0);

    // the discrete adapter now uses 6 of its 8 GiB and 3 GiB of GTT
    m::AmdSensors s = m::navi33_sensors();
    s.vram_used = 6 * m::GiB;
    s.gtt_used = 3 * m::GiB;
    w.tree.file("/dev/dri/renderD129", m::navi33_recording(s).text());
    w.app->tick();
    w.app->tick();
    settle();
    cairo_surface_t* after = seen(bars);
    EXPECT_GT(difference(before, after, 60, false).far, 200) << "the bars grew on the screen";
    cairo_surface_t* fresh = painted_now(bars, visible_part(bars));
    EXPECT_EQ(difference(after, fresh, 48, false).far, 0) << "the screen shows the values of now";
    cairo_surface_destroy(fresh);
    const probe::Card* card = nullptr;
    for (const probe::Card& c : w.app->gpu.cards)
        if (c.title == "GPU status (2)") card = &c;
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->usage[0].used, 6 * m::GiB);
    // the integrated adapter's bars stayed with their own adapter
    for (const probe::Card& c : w.app->gpu.cards)
        if (c.title == "GPU status") {
            EXPECT_EQ(c.usage[0].used, 180 * m::MiB);
        }
    screenshot(w.app->window, "window_gpu_after_ticks.png");
    cairo_surface_destroy(before);
    cairo_surface_destroy(same);
    cairo_surface_destroy(after);
}

TEST(GpuWindow, Screenshots) {
    ASSERT_TRUE(gtk_ready());
    screenshot_looks(
        "gpu",
        {{"light", "en", false, "window_gpu_light.png"},
         {"dark", "en", false, "window_gpu_dark.png"},
         {"light", "ar", true, "window_gpu_rtl.png"}},
        [](const char* theme, const char* language) { return std::make_unique<GpuWindow>(theme, language); },
        [](GtkWidget* page) { EXPECT_GE(with_class(page, "card").size(), 15u); });
}

}  // namespace
