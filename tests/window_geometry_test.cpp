// The window's size and place as planned from the monitors before it is
// shown, the language menu's rows, and the start view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window_geometry.h"

namespace {

using geometry::Monitor;
using geometry::Plan;
using geometry::Rect;
using geometry::Stored;

// The first rectangle is the whole monitor, the second its work area. A panel at the top moves the
// work area down and shortens it by the same amount, so the bottom edges stay level: height 755
// with a panel of 27 leaves 728 px from y = 27.
Monitor monitor(int x, int y, int w, int h, int panel_top = 0) {
    return {{x, y, w, h}, {x, y + panel_top, w, h - panel_top}};
}

// Leaves x and y at the defaults of Stored, which plan must read as a size without a place: such
// rows expect neither a move nor centring.
Stored size(int w, int h) {
    Stored s;
    s.width = w;
    s.height = h;
    return s;
}

Stored at(int x, int y, int w, int h) {
    Stored s = size(w, h);
    s.x = x;
    s.y = y;
    return s;
}

// The rows fill this by position, so the order of the fields matters. An empty Stored stands for a
// first run.
struct Case {
    const char* what;
    std::vector<Monitor> monitors;
    // Index into monitors, or -1 when there are none.
    int primary;
    Stored stored;
    bool wayland;
    // expected
    int min_w, min_h, w, h;
    // When false, the x and y of the row are placeholders and are not compared.
    bool move;
    int x, y;
    bool centre;
};

TEST(WindowGeometry, PlansOfTheWorkAreas) {
    const Monitor full_hd = monitor(0, 0, 1920, 1080);
    const Monitor laptop = monitor(0, 0, 1366, 755, 27);  // work area 1366 × 728 at (0, 27)
    const Monitor small = monitor(0, 0, 800, 600);
    const Monitor right = monitor(1920, 0, 2560, 1440);   // a second monitor right of full_hd
    const Monitor left = monitor(-1280, 0, 1280, 1024);   // one left of it
    // A first run is centred across the work area but starts at its top: (1920 − 1000) / 2 = 460,
    // y = 0. The minimum size itself shrinks on a smaller monitor, as 800 × 600 shows. A stored
    // place is kept only if more than 120 px remain visible: x = -1079 with width 1200 leaves 121,
    // x = -1080 leaves 120 and is dropped. In the row near the ends of int, x + width exceeds the
    // int maximum, so the edge sums must not be done in plain int.
    const Case cases[] = {
        {"first run on 1920 × 1080", {full_hd}, 0, {}, false, 1000, 720, 1000, 860, true, 460, 0, true},
        {"first run, 728 px high: the minimum height wins", {laptop}, 0, {}, false, 1000, 720, 1000, 720, true, 183, 27, true},
        {"first run on 800 × 600: the corner", {small}, 0, {}, false, 800, 600, 800, 600, true, 0, 0, true},
        {"first run on Wayland: never placed", {full_hd}, 0, {}, true, 1000, 720, 1000, 860, false, 0, 0, true},
        {"first run on the primary of two", {right, full_hd}, 1, {}, false, 1000, 720, 1000, 860, true, 460, 0, true},
        {"no monitor", {}, -1, {}, false, 1000, 720, 1000, 860, false, 0, 0, true},
        {"stored 800 × 600 grows to the minimum", {full_hd}, 0, size(800, 600), false, 1000, 720, 1000, 720, false, 0, 0, false},
        {"stored 3000 × 2000 fits 1920 × 1050",
         {{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}}}, 0, size(3000, 2000), false, 1000, 720, 1920, 1050, false, 0, 0, false},
        {"stored size without a monitor", {}, -1, size(1200, 900), false, 1000, 720, 1200, 900, false, 0, 0, false},
        {"stored place kept", {full_hd}, 0, at(300, 100, 1200, 900), false, 1000, 720, 1200, 900, true, 300, 100, false},
        {"x = right edge − 120: too little shows, centred", {full_hd}, 0, at(1800, 100, 1200, 900), false,
         1000, 720, 1200, 900, false, 0, 0, true},
        {"x one pixel smaller: kept", {full_hd}, 0, at(1799, 100, 1200, 900), false, 1000, 720, 1200, 900, true, 1799, 100, false},
        {"left edge: 121 px show", {full_hd}, 0, at(-1079, 100, 1200, 900), false, 1000, 720, 1200, 900, true, -1079, 100, false},
        {"left edge: 120 px show, centred", {full_hd}, 0, at(-1080, 100, 1200, 900), false, 1000, 720, 1200, 900, false, 0, 0, true},
        {"bottom edge − 120, centred", {full_hd}, 0, at(100, 960, 1200, 900), false, 1000, 720, 1200, 900, false, 0, 0, true},
        {"on the second monitor: kept there, at the size it allows", {full_hd, right}, 0, at(2200, 200, 2400, 1200),
         false, 1000, 720, 2400, 1200, true, 2200, 200, false},
        {"on a monitor left of the primary (negative x)", {full_hd, left}, 0, at(-1200, 50, 1100, 900), false,
         1000, 720, 1100, 900, true, -1200, 50, false},
        {"the second monitor is gone: dropped, centred and fitted to the primary", {full_hd}, 0,
         at(2200, 200, 2400, 1200), false, 1000, 720, 1920, 1080, false, 0, 0, true},
        {"far off every monitor", {full_hd, right}, 0, at(90000, -90000, 1200, 900), false, 1000, 720, 1200, 900,
         false, 0, 0, true},
        {"place near the ends of int", {full_hd}, 0, at(2147483000, 2147483000, 1200, 900), false, 1000, 720, 1200,
         900, false, 0, 0, true},
        {"stored place on Wayland: ignored", {full_hd}, 0, at(300, 100, 1200, 900), true, 1000, 720, 1200, 900,
         false, 0, 0, false},
        {"stored place without any monitor: counts as visible", {}, -1, at(5000, 5000, 1200, 900), false, 1000, 720,
         1200, 900, true, 5000, 5000, false},
        {"only x stored (-1 y): no place", {full_hd}, 0, at(300, -1, 1200, 900), false, 1000, 720, 1200, 900, false,
         0, 0, false},
    };
    for (const Case& c : cases) {
        // Adds the row's description to each failure below, which would otherwise not tell which
        // row it came from.
        SCOPED_TRACE(c.what);
        Plan p = geometry::plan(c.monitors, c.primary, c.stored, c.wayland);
        EXPECT_EQ(p.min_width, c.min_w);
        EXPECT_EQ(p.min_height, c.min_h);
        EXPECT_EQ(p.width, c.w);
        EXPECT_EQ(p.height, c.h);
        EXPECT_EQ(p.move, c.move);
        // The position counts only when a move is planned. Testing p.move as well keeps a wrong
        // move flag from adding two more failures about coordinates.
        if (c.move && p.move) {
            EXPECT_EQ(p.x, c.x);
            EXPECT_EQ(p.y, c.y);
        }
        // Checked in every row because it does not follow from move: a first run without Wayland
        // expects both, a stored place on Wayland neither.
        EXPECT_EQ(p.centre, c.centre);
    }
}

TEST(WindowGeometry, TheMonitorAWindowFallsOn) {
    const std::vector<Monitor> two = {monitor(0, 0, 1920, 1080), monitor(1920, 0, 2560, 1440)};
    EXPECT_EQ(geometry::monitor_of(two, 100, 100, 800, 600), 0);
    // The window's top left corner is on the first monitor, but only 120 of its 800 px are,
    // against 680 on the second. The larger share decides, not the corner.
    EXPECT_EQ(geometry::monitor_of(two, 1800, 100, 800, 600), 1) << "most of it on the second";
    // Here 420 px lie on the first monitor and 380 on the second.
    EXPECT_EQ(geometry::monitor_of(two, 1500, 100, 800, 600), 0);
    // The second monitor ends at 1920 + 2560 = 4480, so this window touches neither.
    EXPECT_EQ(geometry::monitor_of(two, 5000, 100, 800, 600), -1);
    EXPECT_EQ(geometry::monitor_of({}, 0, 0, 800, 600), -1);
}

// The expected rows fit (height − 90) / 30 rounded down and held between 8 and 16: 360 gives 9,
// 450 gives 12, and 329 would give 7 but is raised to 8. The pairs 329/330, 359/360 and 599/600
// sit on either side of a step, and a negative height still yields the lower limit.
TEST(WindowGeometry, LanguageMenuRowsByWorkAreaHeight) {
    const int table[][2] = {{0, 8}, {329, 8}, {330, 8}, {359, 8}, {360, 9}, {450, 12},
                            {599, 16}, {600, 16}, {900, 16}, {2160, 16}, {-50, 8}};
    for (const auto& row : table) EXPECT_EQ(geometry::menu_rows(row[0]), row[1]) << row[0];
    EXPECT_EQ(geometry::menu_rows(geometry::DEFAULT_MENU_HEIGHT), 16);
}

// Names and numbers map both ways for three views. Everything else tested falls back to the first
// one: other names, the empty text, a null pointer, and numbers just outside 0 to 2.
TEST(WindowGeometry, StartViews) {
    EXPECT_EQ(geometry::start_view_of("cpu"), 0);
    EXPECT_EQ(geometry::start_view_of("board"), 1);
    EXPECT_EQ(geometry::start_view_of("memory"), 2);
    for (const char* other : {"topo", "gpu", "disk", "pci", "usb", "net", ""})
        EXPECT_EQ(geometry::start_view_of(other), 0) << other;
    EXPECT_EQ(geometry::start_view_of(nullptr), 0);
    // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare the pointers.
    EXPECT_STREQ(geometry::start_view_name(0), "cpu");
    EXPECT_STREQ(geometry::start_view_name(1), "board");
    EXPECT_STREQ(geometry::start_view_name(2), "memory");
    EXPECT_STREQ(geometry::start_view_name(3), "cpu");
    EXPECT_STREQ(geometry::start_view_name(-1), "cpu");
}

}  // namespace
