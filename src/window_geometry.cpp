#include "window_geometry.h"

#include <algorithm>
#include <cstring>

namespace geometry {

namespace {

// The length two ranges [a, a + an) and [b, b + bn) share.
long long overlap(int a, int an, int b, int bn) {
    long long lo = std::max<long long>(a, b);
    long long hi = std::min<long long>(static_cast<long long>(a) + an, static_cast<long long>(b) + bn);
    return hi > lo ? hi - lo : 0;
}

// The monitor whose work area the plan fits: the primary one, else the first.
int fallback_monitor(const std::vector<Monitor>& monitors, int primary) {
    if (primary >= 0 && primary < static_cast<int>(monitors.size())) return primary;
    return monitors.empty() ? -1 : 0;
}

}  // namespace

bool usable(const Rect& r) { return r.width >= 1 && r.height >= 1; }

bool shows_enough(const Rect& area, int x, int y, int w, int h) {
    // In 64 bits: a stored place near the ends of the int range must not wrap.
    long long ax = area.x, ay = area.y, aw = area.width, ah = area.height;
    return ax + VISIBLE_MARGIN < static_cast<long long>(x) + w && x < ax + aw - VISIBLE_MARGIN &&
           ay + VISIBLE_MARGIN < static_cast<long long>(y) + h && y < ay + ah - VISIBLE_MARGIN;
}

int monitor_of(const std::vector<Monitor>& monitors, int x, int y, int w, int h) {
    int best = -1;
    long long most = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const Rect& a = monitors[i].area;
        long long shared = overlap(a.x, a.width, x, w) * overlap(a.y, a.height, y, h);
        if (shared > most) {
            most = shared;
            best = static_cast<int>(i);
        }
    }
    return best;
}

namespace {

// Minimum and default size on monitor `m` (-1 or an unusable work area:
// the fixed sizes): the stored size fitted to the work area, or on the first
// run 1000 px wide and at most 860 px high.
Plan sized(const std::vector<Monitor>& monitors, int m, const Stored& stored) {
    Plan p;
    const bool have = m >= 0 && usable(monitors[m].workarea);
    const Rect area = have ? monitors[m].workarea : Rect();
    p.monitor = have ? m : -1;
    if (have) {
        p.min_width = std::min(area.width, MIN_WIDTH);
        p.min_height = std::min(area.height, MIN_HEIGHT);
    }
    if (stored.width > 0 && stored.height > 0) {
        if (have) {
            p.width = std::max(p.min_width, std::min(stored.width, area.width));
            p.height = std::max(p.min_height, std::min(stored.height, area.height));
        } else {
            p.width = std::max(stored.width, p.min_width);
            p.height = std::max(stored.height, p.min_height);
        }
    } else if (have) {
        p.width = std::min(area.width, MIN_WIDTH);
        p.height = std::max(p.min_height, std::min(area.height - DECORATION_H, FIRST_RUN_HEIGHT));
    }
    return p;
}

}  // namespace

Plan plan(const std::vector<Monitor>& monitors, int primary, const Stored& stored, bool wayland) {
    const bool has_size = stored.width > 0 && stored.height > 0;
    const bool has_place = !wayland && stored.x != -1 && stored.y != -1;
    const int main_monitor = fallback_monitor(monitors, primary);

    if (has_place) {
        // Judged on the monitor the stored place falls on, at the size the
        // window will have there; never moved onto another one.
        int on = monitor_of(monitors, stored.x, stored.y, has_size ? stored.width : MIN_WIDTH,
                            has_size ? stored.height : FIRST_RUN_HEIGHT);
        if (on >= 0 && usable(monitors[on].workarea)) {
            Plan p = sized(monitors, on, stored);
            if (shows_enough(monitors[on].workarea, stored.x, stored.y, p.width, p.height)) {
                p.move = true;
                p.x = stored.x;
                p.y = stored.y;
                return p;
            }
        } else if (main_monitor < 0 || !usable(monitors[main_monitor].workarea)) {
            // Nothing to judge by: the stored place counts as visible.
            Plan p = sized(monitors, -1, stored);
            p.move = true;
            p.x = stored.x;
            p.y = stored.y;
            return p;
        }
        // Dropped: centred on the primary monitor, fitted to it.
        Plan p = sized(monitors, main_monitor, stored);
        p.centre = true;
        return p;
    }
    Plan p = sized(monitors, main_monitor, stored);
    if (has_size) return p;  // the window manager places it
    // The first run: centred at the top of the work area.
    p.centre = true;
    if (p.monitor >= 0 && !wayland) {
        const Rect& area = monitors[p.monitor].workarea;
        int spare = area.width - p.width;
        p.move = true;
        p.x = spare > 1 ? area.x + spare / 2 : area.x;
        p.y = area.y;
    }
    return p;
}

int menu_rows(int workarea_height) { return std::clamp((workarea_height - 90) / 30, 8, 16); }

int start_view_of(const char* stack_name) {
    if (!stack_name) return 0;
    if (std::strcmp(stack_name, "board") == 0) return 1;
    if (std::strcmp(stack_name, "memory") == 0) return 2;
    return 0;
}

const char* start_view_name(int view) {
    static const char* const NAMES[] = {"cpu", "board", "memory"};
    return NAMES[view >= 0 && view <= 2 ? view : 0];
}

}  // namespace geometry
