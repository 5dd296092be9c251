// window_geometry: the window's size and place as pure computations of the
// monitors the display reports, so that they can be checked without one:
// the minimum and default size, where the window goes before it is shown,
// whether a stored place is still on a monitor, the start view, and the rows
// of the language menu for a screen height.
#pragma once

#include <vector>

namespace geometry {

// A rectangle in screen pixels.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// One monitor: its whole area, and its work area (without panels and docks).
struct Monitor {
    Rect area;
    Rect workarea;
};

constexpr int MIN_WIDTH = 1000;        // minimum and first-run width
constexpr int MIN_HEIGHT = 720;        // minimum height
constexpr int FIRST_RUN_HEIGHT = 860;  // first-run height at most
constexpr int DECORATION_H = 80;       // work-area height left for the frame on the first run
constexpr int VISIBLE_MARGIN = 120;    // a stored place must show more than this of the window

// What the settings remember; -1 where nothing was stored.
struct Stored {
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
};

// Where the window opens, decided before it is shown.
struct Plan {
    int min_width = MIN_WIDTH;
    int min_height = MIN_HEIGHT;
    int width = MIN_WIDTH;          // default size
    int height = FIRST_RUN_HEIGHT;
    bool move = false;              // place the window at (x, y) ...
    int x = 0;
    int y = 0;
    bool centre = false;            // ... or let the window manager centre it
    int monitor = -1;               // index into the monitors the plan fits, -1 none
};

// True when `r` has a width and a height of at least 1.
bool usable(const Rect& r);

// More than VISIBLE_MARGIN px of a window at (x, y), w × h, lie inside `area`
// both horizontally and vertically.
bool shows_enough(const Rect& area, int x, int y, int w, int h);

// The monitor a window at (x, y), w × h, falls on: the one whose whole area
// it overlaps most; -1 when it overlaps none.
int monitor_of(const std::vector<Monitor>& monitors, int x, int y, int w, int h);

// The plan for the window: `primary` is the index of the primary monitor, or
// -1 (then the first one counts); on Wayland the window is never placed.
//  - a stored place on a monitor is kept when the window shows enough of
//    itself on that monitor's work area, and the size fits that work area;
//  - a stored place that falls on no monitor, or shows too little, is
//    dropped: the window is centred on the primary monitor;
//  - without a stored size (the first run) the window starts 1000 px wide,
//    at most 860 px high, centred at the top of the primary work area.
// Without any usable work area: 1000 × 720 minimum, the stored size or
// 1000 × 860, centred, and every stored place counts as visible.
Plan plan(const std::vector<Monitor>& monitors, int primary, const Stored& stored, bool wayland);

// Rows of the language menu's grid for a work-area height in px:
// (h − 90) / 30, clamped to 8 to 16.
int menu_rows(int workarea_height);
// The height menu_rows takes when no monitor is known.
constexpr int DEFAULT_MENU_HEIGHT = 900;

// The start view of a tab's stack name: 0 "cpu", 1 "board", 2 "memory", 0
// for any other tab or none.
int start_view_of(const char* stack_name);
// The stack name of a start view; views outside 0 to 2 give "cpu".
const char* start_view_name(int view);

}  // namespace geometry
