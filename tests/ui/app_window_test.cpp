// The main window, driven in this process: start-up, the tab bar and page
// stack, the keys, the tick, a selector change, saving the report, and
// elevation through fake pkexec and sudo programs; screenshots of the CPU
// and topology tabs in both palettes.
#include <gdk/gdkkeysyms.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app_kit.h"
#include "bus_trees.h"
#include "disk_fixtures.h"
#include "hw/ids.h"
#include "probe_disk.h"
#include "util.h"

namespace {

using namespace uikit;
using Strings = std::vector<std::string>;

// Reads the file as bytes with their length, so zero bytes survive. A file that cannot be read
// gives an empty string, the same as an empty file, and g_free takes the null pointer left in that
// case. FakeHelpers::calls relies on this: before a fake tool has run there is no log, and so no
// calls.
std::string read_all(const std::string& path) {
    gchar* data = nullptr;
    gsize n = 0;
    std::string out;
    if (g_file_get_contents(path.c_str(), &data, &n, nullptr)) out.assign(data, n);
    g_free(data);
    return out;
}

// ---- Window, tabs and keys ----------------------------------------------------

TEST(AppWindow, BannerTabBarPageStackAndStatusLine) {
    // Checked before the kit is made, because the AppTest constructor opens a real window at once.
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    std::vector<GtkWidget*> box = t.box_children();
    // An ASSERT, because the lines below index the children by position: menu bar, banner, tab
    // bar, page stack, status line.
    ASSERT_EQ(box.size(), 5u);
    EXPECT_EQ(box[0], t.menubar);
    EXPECT_TRUE(GTK_IS_MENU_BAR(box[0]));
    EXPECT_EQ(box[2], t.tabbar);
    EXPECT_TRUE(has_class(box[2], "tabbar"));
    EXPECT_EQ(box[3], t.stack);
    EXPECT_EQ(box[4], t.status_label);
    EXPECT_TRUE(has_class(box[4], "statusbar"));
    EXPECT_TRUE(GTK_IS_DRAWING_AREA(box[1])) << "the banner";
    EXPECT_EQ(gtk_widget_get_allocated_height(box[1]), 78);
    EXPECT_EQ(HeaderAccess::cpus(t.header), static_cast<int>(g_get_num_processors()));
    EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(t.window)), std::string("Corvella"));
    // gtk_window_get_icon lends the window's own reference, so it is not released here, unlike the
    // pixbuf that app_icon hands out in the logo test.
    GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(t.window));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 128);

    // The fixed tabs, then the storage, PCI, USB and network tabs where this
    // machine has that hardware (no graphics page yet).
    Strings titles = {"Processor", "Topology", "Mainboard", "Memory"};
    // The titles are compared as a whole list, so these optional ones must be appended in the
    // order in which the bar shows them.
    if (probe::has_disks()) titles.push_back("Storage");
    if (probe::has_pci()) titles.push_back("PCI devices");
    if (probe::has_usb()) titles.push_back("USB devices");
    if (probe::has_net()) titles.push_back("Network");
    EXPECT_EQ(t.tab_titles(), titles);
    for (GtkWidget* b : t.tab_buttons) EXPECT_TRUE(has_class(b, "tab-button"));
    for (const char* name : {"cpu", "topo", "board", "memory"}) EXPECT_NE(t.page_widget(name), nullptr) << name;
    EXPECT_EQ(t.page_widget("pci") != nullptr, probe::has_pci());
    EXPECT_EQ(t.page_widget("usb") != nullptr, probe::has_usb());
    EXPECT_EQ(t.page_widget("net") != nullptr, probe::has_net());
    EXPECT_EQ(t.active_tabs(), t.only(0));
    EXPECT_EQ(t.shown(), "cpu");
    // The bare machine line: the CPU load joins it at a tick that has a load to show.
    EXPECT_EQ(t.status(), probe::machine_line());

    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(t.window), &w, &h);
    EXPECT_GE(w, 1000);
    EXPECT_GE(h, 720);
}

TEST(AppWindow, TabButtonsSwitchThePageStack) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    // Goes through the button's own "clicked" signal and so through the App's handler; select_tab
    // is called directly further down.
    gtk_button_clicked(GTK_BUTTON(t.tab_buttons[1]));
    EXPECT_EQ(t.shown(), "topo");
    EXPECT_EQ(t.page_index, 1);
    EXPECT_EQ(t.active_tabs(), t.only(1));

    // A toggle button flips at every click, so a second click on the active tab would by itself
    // leave no tab pressed. The tab has to stay down and its page has to stay shown.
    gtk_button_clicked(GTK_BUTTON(t.tab_buttons[1]));  // the active one again
    EXPECT_EQ(t.shown(), "topo");
    EXPECT_EQ(t.active_tabs(), t.only(1));

    // Just below the range, just past its end, and far outside. Such an index has to be ignored
    // rather than clamped: clamping would turn -1 into tab 0 and 99 into the last tab, while the
    // test wants tab 1 to stay.
    for (int bad : {-1, static_cast<int>(t.tab_buttons.size()), 99}) {
        t.select_tab(bad);
        EXPECT_EQ(t.shown(), "topo") << bad;
        EXPECT_EQ(t.page_index, 1) << bad;
        EXPECT_EQ(t.active_tabs(), t.only(1)) << bad;
    }
    // Index 3 is the memory tab on any machine, because the four fixed tabs come before the
    // optional ones.
    gtk_button_clicked(GTK_BUTTON(t.tab_buttons[3]));
    EXPECT_EQ(t.shown(), "memory");
}

// The colour (red, green, blue 0..255) of an ARGB32 pixel.
struct Colour {
    // Ints rather than bytes, so that sums up to 765 and negative differences fit.
    int r, g, b;
};
// Cairo keeps an ARGB32 pixel as one native 32-bit number with red in bits 16 to 23, so shifting
// works whatever the byte order. 0xff3366cc gives 51, 102, 204. The alpha byte is dropped; as
// cairo's colours are premultiplied, the result is the true colour for opaque pixels.
Colour colour_at(cairo_surface_t* s, int x, int y) {
    uint32_t p = pixel_at(s, x, y);
    return {static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255), static_cast<int>(p & 255)};
}
// The largest difference in any one channel, not a sum. The palette's channels run from 0 to 1 and
// are scaled to 255 first. Example: 51, 102, 204 against #3060c8, which is 48, 96, 200, differs by
// 3, 6 and 4, so the distance is 6.
int distance(const Colour& a, const std::string& hex) {
    Rgb c{};
    hex_to_rgb(hex, c);
    return std::max({std::abs(a.r - static_cast<int>(std::lround(c.r * 255))),
                     std::abs(a.g - static_cast<int>(std::lround(c.g * 255))),
                     std::abs(a.b - static_cast<int>(std::lround(c.b * 255)))});
}

// Makes each tab active in turn, in both palettes, draws the bar into an image and judges the
// pixels. This catches style rules that are present but overridden, which a check of the style
// classes would miss.
TEST(AppWindow, TabsAsTheStyleSheetDrawsThem) {
    ASSERT_TRUE(gtk_ready());
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        AppTest t(theme);
        t.stop_tick();
        const Palette& p = t.ctx.palette;
        const size_t n = t.tab_buttons.size();
        ASSERT_GE(n, 2u);
        // Filled during the first round, with tab 0 active, and compared against in the later
        // rounds, so the order of the rounds matters.
        std::vector<GdkRectangle> places;
        for (size_t active = 0; active < n; ++active) {
            SCOPED_TRACE(active);
            gtk_button_clicked(GTK_BUTTON(t.tab_buttons[active]));
            // The main loop has to run between the click and the measuring, or sizes and colours
            // would still be those of the previous tab.
            settle(60);
            // Widths and places as with the first tab active: a label that
            // turns bold does not push its neighbours.
            for (size_t i = 0; i < n; ++i) {
                GdkRectangle a;
                gtk_widget_get_allocation(t.tab_buttons[i], &a);
                // The first round records the places. Later rounds compare x and width, the two
                // values that a wider bold label would change.
                if (active == 0)
                    places.push_back(a);
                else
                    EXPECT_TRUE(a.x == places[i].x && a.width == places[i].width) << "tab " << i;
            }
            // One image of the whole bar serves all tabs of this round, so widget positions below
            // have to be translated into the bar's coordinates. The caller owns the surface and
            // destroys it at the end of the round.
            cairo_surface_t* bar = render(t.tabbar);
            for (size_t i = 0; i < n; ++i) {
                GtkWidget* b = t.tab_buttons[i];
                GtkWidget* label = gtk_bin_get_child(GTK_BIN(b));
                int bx = 0, by = 0, lx = 0, ly = 0;
                gtk_widget_translate_coordinates(b, t.tabbar, 0, 0, &bx, &by);
                gtk_widget_translate_coordinates(label, t.tabbar, 0, 0, &lx, &ly);
                const int lw = gtk_widget_get_allocated_width(label), lh = gtk_widget_get_allocated_height(label);
                // The label's text: its darkest (light palette) or lightest
                // (dark palette) pixel is the colour of fully covered glyph pixels.
                Colour ink{0, 0, 0};
                // -1 stands for "no pixel seen yet"; real values lie between 0 and 765.
                int best = -1;
                for (int y = ly; y < ly + lh; ++y)
                    for (int x = lx; x < lx + lw; ++x) {
                        Colour c = colour_at(bar, x, y);
                        int v = c.r + c.g + c.b;
                        // 765 is 3 * 255, the sum for white. Turning the sum round lets the same
                        // search for the smallest value find the lightest pixel. In the dark
                        // palette text of 200, 200, 200 becomes 165 and a background of 30, 30, 30
                        // becomes 675, so the text wins.
                        if (t.dark) v = 765 - v;
                        if (best < 0 || v < best) best = v, ink = c;
                    }
                const bool on = i == active;
                // The tolerance of 24 per channel leaves room for thin strokes that cover no pixel
                // completely.
                EXPECT_LE(distance(ink, on ? p.accent : p.dim), 24) << "label of tab " << i;
                // The active tab may have a background of its own, so the check for a bare
                // background is left to the others.
                if (on) continue;
                // No box behind an inactive tab: around its label only the
                // tab bar's background.
                int off = 0;
                // Walks the button's whole allocation, edges included, so a border or a shadow
                // drawn there counts as well as a fill.
                for (int y = by; y < by + gtk_widget_get_allocated_height(b); ++y)
                    for (int x = bx; x < bx + gtk_widget_get_allocated_width(b); ++x) {
                        // The label's rectangle is widened by 2 pixels on each side, so that
                        // smoothed glyph edges reaching over it are not counted. With lx 20 and lw
                        // 50, columns 18 to 71 are left out.
                        const bool in_label = x >= lx - 2 && x < lx + lw + 2 && y >= ly - 2 && y < ly + lh + 2;
                        if (!in_label && distance(colour_at(bar, x, y), p.background) > 3) ++off;
                    }
                EXPECT_EQ(off, 0) << "pixels of tab " << i << " that are not the bar's background";
            }
            // Taken in the first round, which gives one picture for each palette: tabs_light.png
            // and tabs_dark.png.
            if (active == 0) screenshot(t.tabbar, std::string("tabs_") + theme + ".png");
            cairo_surface_destroy(bar);
        }
    }
}

TEST(AppWindow, F5CollectsAgainOnTheSameTabWithANewTabBar) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    gtk_button_clicked(GTK_BUTTON(t.tab_buttons[1]));
    // F5 has to act the same alone, with Control and with Shift.
    for (guint mods : {0u, unsigned(GDK_CONTROL_MASK), unsigned(GDK_SHIFT_MASK)}) {
        SCOPED_TRACE(mods);
        // Weak pointers notice the destruction itself. Comparing addresses before and after would
        // not do, since a new widget can be given the address of the old one.
        Gone page(t.page_widget("cpu"));
        Gone bar(t.tabbar);
        // Planted in the model: it can disappear only if the processor page is collected anew, not
        // if merely its widgets are rebuilt.
        t.cpu.headline = "stale";
        // The checks follow without running the main loop, so collecting and rebuilding must be
        // finished when the key handler returns.
        EXPECT_TRUE(t.press(GDK_KEY_F5, mods));
        EXPECT_TRUE(page.gone()) << "pages built anew";
        EXPECT_TRUE(bar.gone()) << "tab bar built anew";
        EXPECT_NE(t.cpu.headline, "stale") << "collected again";
        std::vector<GtkWidget*> box = t.box_children();
        ASSERT_EQ(box.size(), 5u);
        // t.tabbar is a reference to the App's member and therefore already names the new bar.
        EXPECT_EQ(box[2], t.tabbar) << "the new bar stands where the old one stood";
        EXPECT_EQ(t.shown(), "topo");
        EXPECT_EQ(t.active_tabs(), t.only(1));
        settle(30);
    }
    // The counter-check: press gives false for a key that the window does not handle, so the true
    // results above mean something.
    EXPECT_FALSE(t.press(GDK_KEY_F4, 0));
}

// F5 (like every other rebuild of the pages) builds each page anew at the
// place where the reader left it, a hidden one when it is shown again.
TEST(AppWindow, F5KeepsEachPagesScrollPlace) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    t.stop_tick();
    // Looks the adjustment up afresh at each call. F5 destroys the pages, and an adjustment kept
    // from before would belong to the old one.
    auto vadj = [&](const char* tab) {
        return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(t.page_widget(tab)));
    };
    // The largest value the scroll position can take. With a content height of 1800 and a visible
    // height of 700 it is 1100.
    auto room = [](GtkAdjustment* a) { return gtk_adjustment_get_upper(a) - gtk_adjustment_get_page_size(a); };
    auto show = [&](const char* tab) {
        gtk_button_clicked(GTK_BUTTON(t.tab_buttons[t.index_of(tab)]));
        settle();
    };
    // The topology page at its end, the processor page a third of the way down.
    show("topo");
    // Read after the tab has been shown and settled, because the range is known only once the page
    // has been laid out.
    const double topo_end = room(vadj("topo"));
    gtk_adjustment_set_value(vadj("topo"), topo_end);
    show("cpu");
    // Without enough room to scroll the position would stay near 0, and the comparison after F5
    // would prove nothing.
    ASSERT_GT(room(vadj("cpu")), 300) << "the processor page scrolls";
    // Rounded down to a whole pixel so that the comparison after the rebuild can be exact: a room
    // of 1000 gives 333.
    const double cpu_at = std::floor(room(vadj("cpu")) / 3);
    gtk_adjustment_set_value(vadj("cpu"), cpu_at);
    settle(60);

    Gone page(t.page_widget("cpu"));
    EXPECT_TRUE(t.press(GDK_KEY_F5, 0));
    settle();
    ASSERT_TRUE(page.gone());
    EXPECT_EQ(gtk_adjustment_get_value(vadj("cpu")), cpu_at);
    // This page was hidden during the rebuild, so its place has to be kept until it is shown
    // again.
    show("topo");
    EXPECT_EQ(gtk_adjustment_get_value(vadj("topo")), topo_end);
}

TEST(AppWindow, ControlQQuitsWhateverTheLayoutOrCapsLock) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    // The hardware key that gives q in the current keymap. It must not be 0, because key() takes 0
    // as "look the key up by its keyval", and the Cyrillic cases would then no longer press the q
    // key.
    guint16 q = AppTest::keycode_of(GDK_KEY_q);
    ASSERT_NE(q, 0);
    const guint ctrl = GDK_CONTROL_MASK;
    // A keycode of 0 lets key() find the key from the keyval. The Cyrillic cases give the physical
    // key separately, so that the letter typed and the key pressed differ. Bit 13 of the state is
    // part of the field in which X11 carries the keyboard group, so it marks the second layout.
    // Shift must prevent quitting, while Alt and Caps Lock must not.
    struct Case {
        const char* what;
        guint keyval, state;
        guint16 keycode;
        bool quits;
    } cases[] = {
        {"Control+q", GDK_KEY_q, ctrl, 0, true},
        {"Control+q with Alt", GDK_KEY_q, ctrl | GDK_MOD1_MASK, 0, true},
        {"Control+q with Caps Lock", GDK_KEY_Q, ctrl | GDK_LOCK_MASK, q, true},
        {"Control+q on a Russian layout", GDK_KEY_Cyrillic_shorti, ctrl | (1u << 13), q, true},
        {"Control+Shift+Q", GDK_KEY_Q, ctrl | GDK_SHIFT_MASK, q, false},
        {"q alone", GDK_KEY_q, 0, 0, false},
        {"a Cyrillic letter alone", GDK_KEY_Cyrillic_shorti, 0, q, false},
        {"a Cyrillic letter on another key", GDK_KEY_Cyrillic_tse, ctrl, AppTest::keycode_of(GDK_KEY_w), false},
        {"Control+w", GDK_KEY_w, ctrl, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each call runs a main loop of its own on the same window, so quitting must leave the
        // window usable for the next case.
        EXPECT_EQ(t.quits(c.keyval, c.state, c.keycode), c.quits);
    }
    EXPECT_NE(t.timer, 0u) << "Control+q leaves the tick to the end of the run";
}

TEST(AppWindow, ClosingTheWindowEndsTheRunAndTheTick) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    // Queued before gtk_main starts, so the close request arrives while the loop runs, as it would
    // from the window manager.
    g_idle_add(
        [](gpointer d) {
            GdkEvent* e = gdk_event_new(GDK_DELETE);
            // gdk_event_free releases the event's window, so the event needs a reference of its
            // own.
            e->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(static_cast<GtkWidget*>(d))));
            // Sent through gtk_main_do_event because that is where GTK destroys the window after
            // an unhandled delete event; gtk_widget_event would run just the handlers.
            gtk_main_do_event(e);
            gdk_event_free(e);
            return G_SOURCE_REMOVE;
        },
        t.window);
    bool timed_out = false;
    // Ends the loop after 3 seconds if closing the window does not, so that a failure is reported
    // instead of hanging the run.
    guint guard = g_timeout_add(
        3000,
        [](gpointer d) {
            *static_cast<bool*>(d) = true;
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        &timed_out);
    // Has to be set before the loop runs, since the window is destroyed inside it. It keeps a
    // pointer of its own, which GObject sets to null.
    Gone window(t.window);
    gtk_main();
    // A guard that has fired has already removed itself, and removing its id again would make GLib
    // complain.
    if (!timed_out) g_source_remove(guard);
    EXPECT_FALSE(timed_out) << "the main loop ended";
    EXPECT_EQ(t.timer, 0u) << "the tick removed";
    EXPECT_TRUE(window.gone()) << "GTK's default handling destroys the window";
    // Keeps the AppTest destructor from destroying the window a second time.
    if (window.gone()) t.window = nullptr;
}

TEST(AppWindow, TheLogoAsStoredAndScaled) {
    ASSERT_TRUE(gtk_ready());
    for (int size : {0, -3, 64, 16}) {
        GdkPixbuf* p = AppTest::app_icon(size);
        ASSERT_NE(p, nullptr) << size;
        // Sizes below 1 ask for the logo as stored, 128 pixels square; the others are scaled to
        // the size given.
        int want = size < 1 ? 128 : size;
        EXPECT_EQ(gdk_pixbuf_get_width(p), want);
        EXPECT_EQ(gdk_pixbuf_get_height(p), want);
        EXPECT_TRUE(gdk_pixbuf_get_has_alpha(p));
        // app_icon gives the caller a reference of its own, which has to be released for each
        // size.
        g_object_unref(p);
    }
}

// ---- The tick -----------------------------------------------------------------------

TEST(AppWindow, TickCopiesLiveValuesTheLoadAndTheStatusLine) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    // A page of our own whose live keys no refresher knows, so only the
    // tick's copying changes its labels; the other pages with live rows and
    // stats are emptied, so the lists hold only this page's.
    t.ram = probe::Page();
    t.board = probe::Page();
    t.disk = probe::Page();
    t.net = probe::Page();
    t.cpu = probe::Page();
    t.cpu.headline = "Test processor";
    // The key "stat.load" marks the tile that shows the measured load; "test.stat" is a key that
    // stands for nothing, so its label can change only by copying.
    t.cpu.stats = {{"CPU load", "…", "", "stat.load"}, {"Other", "1", "", "test.stat"}};
    probe::Card c;
    c.title = "Live";
    c.rows.push_back(row("Plain", "one", "", "test.plain"));
    c.rows.push_back(table_row("Table", {"a", "b", "c"}, "test.table"));
    // Has no live key and so gets no entry in live_rows: of the three rows two are registered.
    c.rows.push_back(row("Static", "fixed"));
    t.cpu.cards.push_back(c);
    t.rebuild_pages();
    ASSERT_EQ(t.ctx.live_stats.size(), 2u);
    ASSERT_EQ(t.ctx.live_rows.size(), 2u);
    // Kept as a pointer, since the ticks below must write into this same label and not build a new
    // one.
    GtkWidget* load_label = t.ctx.live_stats[0].second;
    EXPECT_EQ(label_text(load_label), "…");

    // Widgets registered that are no labels are passed over.
    GtkWidget* button = gtk_button_new();
    // A new widget has a floating reference and this one gets no parent, so the test takes
    // ownership and releases it at the end.
    g_object_ref_sink(button);
    t.ctx.live_rows.emplace_back(&t.cpu.cards[0].rows[2], button);
    t.ctx.live_rows.emplace_back(&t.cpu.cards[0].rows[2], nullptr);

    // Changes the model alone. The labels still read the old values until the tick copies them.
    t.cpu.cards[0].rows[0].value = "two";
    t.cpu.cards[0].rows[1].cols.back() = "z";
    t.cpu.stats[1].value = "2";
    // Throws away the samples taken since the window opened, so the next tick takes the first one.
    // A load is the difference between two samples and is still unknown then.
    t.load = load::CpuLoad();  // nothing measured yet
    t.tick();
    EXPECT_EQ(label_text(t.ctx.live_rows[0].second), "two");
    EXPECT_EQ(label_text(t.ctx.live_rows[1].second), "z") << "a table row shows its last column";
    EXPECT_EQ(label_text(t.ctx.live_stats[1].second), "2");
    EXPECT_EQ(label_text(load_label), "…") << "one sample gives no load yet";
    EXPECT_EQ(t.status(), probe::machine_line()) << "no load part while unknown";

    // Gives the processor counters time to move, so that the second sample has a difference to
    // measure.
    g_usleep(300000);
    t.tick();
    double load = t.load.total();
    ASSERT_GE(load, 0);
    // Built from the same sample the tick used, because the real load cannot be known beforehand.
    // A load of 0.25 is passed as 25, with no decimals.
    std::string percent = util::fmt_percent(100 * load, 0);
    EXPECT_EQ(label_text(load_label), percent);
    // The load goes straight to the label. The model's text stays a placeholder, unlike that of
    // the other live values, which are copied from the model.
    EXPECT_EQ(t.cpu.stats[0].value, "…") << "the model keeps the builder's value";
    EXPECT_EQ(t.status(), probe::machine_line() + "   ·   CPU load " + percent);

    // A status message lasts until the next tick.
    t.set_status("Saved to /tmp/x");
    t.tick();
    EXPECT_EQ(t.status().find("Saved"), std::string::npos);
    // Drops the two extra entries before the button is released, so the list keeps no pointer to a
    // destroyed widget.
    t.ctx.live_rows.resize(2);
    g_object_unref(button);
}

TEST(AppWindow, TheTickRunsEverySecondWhateverTabIsShown) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    gtk_button_clicked(GTK_BUTTON(t.tab_buttons[t.index_of("memory")]));
    // Nothing but the tick replaces this text here, so its disappearance shows that the timer has
    // fired.
    t.set_status("marker");
    // 2500 ms leaves room for two ticks of a second each, so a slightly late one does not fail the
    // test.
    EXPECT_TRUE(wait_until([&] { return t.status() != "marker"; }, 2500));
    // Compares the beginning only, because a load may follow the machine line.
    EXPECT_EQ(t.status().rfind(probe::machine_line(), 0), 0u);
}

// The storage page's rate rows are labels the tick rewrites from the drives'
// stat files: a dash until something moved, then the rate; a counter that
// went back or a vanished stat file leaves the label as it was.
TEST(AppWindow, TheTickRewritesTheStorageRatesFromTheStatFiles) {
    ASSERT_TRUE(gtk_ready());
    fixture::Tree tree(diskfix::usb_virtio_machine());
    // The fake root has to stand before the AppTest is made, which collects the pages in its
    // constructor. Being declared earlier, it also outlives the window.
    fixture::Root root(tree.root());
    fixture::Separators sep(".", ",");
    AppTest t;
    t.stop_tick();
    ASSERT_NE(t.index_of("disk"), -1);
    GtkWidget* label = nullptr;
    // The label is found by the live key of its row, which names the value and the drive, not by
    // its place on the page.
    for (const auto& e : t.ctx.live_rows)
        if (e.first->live == "disk.wrate:sda") label = e.second;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label_text(label), "\u2014");
    t.tick();
    EXPECT_EQ(label_text(label), "\u2014") << "nothing written since the page was built";

    const std::string stat =
        "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sda/stat";
    // Moves the time of sda's last sample into the past, so a rate over 100 seconds can be tested
    // without waiting. It must be called right before the tick, because the tick takes a new
    // sample.
    auto since = [](double seconds) { probe::disk::last_stats().at("sda").t = probe::disk::now_seconds() - seconds; };
    // 64 MiB more over 100 s
    tree.file(stat, "300 2 24000 500 40 0 " + std::to_string(3200 + 131072) + " 900 0 1300 1400 0 0 0 0 0 0\n");
    since(100);
    t.tick();
    // The seventh number in the stat file counts written sectors of 512 bytes. It grew by 131072,
    // which is 65536 KiB; over 100 seconds that is 655.36 KiB/s, shown without decimals.
    EXPECT_EQ(label_text(label), "655 KiB/s");
    tree.file(stat, "300 2 24000 500 40 0 4 900 0 1300 1400 0 0 0 0 0 0\n");
    // Time has passed again, so it is the smaller counter, 4 after 134272, that keeps the label
    // from changing.
    since(1);
    t.tick();
    EXPECT_EQ(label_text(label), "655 KiB/s") << "a counter that went back";
    tree.remove(stat);
    since(1);
    t.tick();
    EXPECT_EQ(label_text(label), "655 KiB/s") << "a vanished stat file";
}

TEST(AppWindow, APageWhoseHardwareWentAwayIsEmptied) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    // As if an adapter had been there at the last collection.
    probe::Card gone;
    gone.title = "Adapter";
    gone.rows.push_back(row("Clock", "1.2 GHz", "", "gpu.clock:0"));
    t.gpu.cards.push_back(gone);
    t.gpu.headline = "Radeon";
    // Collects everything again. The planted card and headline must both be cleared, not just
    // hidden with the tab.
    t.refresh();
    EXPECT_TRUE(t.gpu.cards.empty());
    EXPECT_TRUE(t.gpu.headline.empty());
    EXPECT_EQ(t.index_of("gpu"), -1);
}

// The PCI link texts are labels the tick rewrites: a link that trains up
// between two ticks shows its new speed in the class card and in the card
// of the bridges' links, nowhere else.
TEST(AppWindow, PciLinkLabelsFollowTheLinkFiles) {
    ASSERT_TRUE(gtk_ready());
    fixture::Tree tree(bustrees::workstation());
    fixture::Root root(tree.root());
    hw::Ids::reload();
    AppTest t;
    t.stop_tick();
    ASSERT_GE(t.index_of("pci"), 0);
    gtk_button_clicked(GTK_BUTTON(t.tab_buttons[t.index_of("pci")]));
    settle();
    GtkWidget* page = t.page_widget("pci");
    // Counts the labels on the page with exactly this text, so that a change to one of them shows
    // as a difference of one.
    auto labels_reading = [&](const std::string& text) {
        return find_all(page, [&](GtkWidget* w) { return GTK_IS_LABEL(w) && label_text(w) == text; }).size();
    };
    GtkWidget* gpu = nullptr;
    GtkWidget* port = nullptr;
    for (const auto& entry : t.ctx.live_rows) {
        if (entry.first->live == "pci.link:0000:01:00.0") gpu = entry.second;
        if (entry.first->live == "pci.link:0000:00:01.0") port = entry.second;
    }
    ASSERT_NE(gpu, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(gtk_widget_is_ancestor(gpu, page));
    EXPECT_EQ(label_text(gpu), "PCIe 1.0 \u00d716");
    EXPECT_EQ(label_text(port), "PCIe 4.0 \u00d716");

    t.tick();
    EXPECT_EQ(label_text(gpu), "PCIe 1.0 \u00d716") << "nothing changed yet";
    // Counted before the files change. Later the count must be lower by exactly one, which shows
    // that the other labels with this text were left alone.
    const size_t slow = labels_reading("PCIe 1.0 \u00d716");
    // 16.0 GT/s is the speed of PCIe 4.0. The device gets a new speed and the port above it a new
    // width, so each label has to follow its own file.
    tree.file("/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/current_link_speed", "16.0 GT/s PCIe\n");
    tree.file("/sys/devices/pci0000:00/0000:00:01.0/current_link_width", "8\n");
    t.tick();
    settle(30);
    EXPECT_EQ(label_text(gpu), "PCIe 4.0 \u00d716");
    EXPECT_EQ(label_text(port), "PCIe 4.0 \u00d78");
    // the slot row and the audio function keep the speed they were built with
    EXPECT_EQ(labels_reading("PCIe 1.0 \u00d716"), slow - 1);
    // The label is still on screen, so the tick changed its text in place and did not rebuild the
    // page.
    EXPECT_TRUE(gtk_widget_get_mapped(gpu));
}

// ---- Selector -----------------------------------------------------------------------

TEST(AppWindow, ASelectorChangeCollectsThatPageAgain) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    ASSERT_TRUE(gtk_ready());
    fixture::Archive a(fixture::shared("hwloc-linux/64amd64-4s2n4ca2co.tar.bz2"));
    ASSERT_TRUE(a.ok());
    fixture::Root root(a.root());
    AppTest t;
    gtk_button_clicked(GTK_BUTTON(t.tab_buttons[t.index_of("topo")]));
    // Gives null when the page has no combo box and also when it has several, so a result means
    // that there is exactly one.
    auto combo_of = [&](const char* name) -> GtkWidget* {
        auto all = find_all(t.page_widget(name), [](GtkWidget* w) { return GTK_IS_COMBO_BOX(w); });
        return all.size() == 1 ? all[0] : nullptr;
    };
    GtkWidget* combo = combo_of("topo");
    ASSERT_NE(combo, nullptr) << "four sockets to choose from";
    const probe::Selector& sel = t.topo.selector;
    ASSERT_GE(sel.values.size(), 3u);
    // Copied, because sel refers to the App's own page, whose selector is replaced when the page
    // is collected again.
    int value = sel.values[2];
    EXPECT_EQ(combo_of("board"), nullptr) << "the mainboard page never has a selector";

    Gone old(combo);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 2);
    // The "changed" signal is still being handled when the page is collected, so the old box has
    // to be destroyed later, from the main loop. That is why the next line waits.
    EXPECT_FALSE(old.gone()) << "not destroyed inside its own handler";
    ASSERT_TRUE(wait_until([&] { return old.gone(); }));
    settle(30);
    EXPECT_EQ(t.sel_topo, value);
    // -1 is the value without a choice: the processor page must not take over the choice made on
    // the topology page.
    EXPECT_EQ(t.sel_cpu, -1) << "only the page shown";
    EXPECT_EQ(t.shown(), "topo");
    GtkWidget* now = combo_of("topo");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(now)), 2);

    // The choice survives a full collection.
    EXPECT_TRUE(t.press(GDK_KEY_F5, 0));
    // F5 collects every page again, and the chosen value must be used for it rather than reset.
    EXPECT_EQ(t.sel_topo, value);
    now = combo_of("topo");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(now)), 2);
    std::string report = t.report_text();
    EXPECT_NE(report.find(t.topo.headline), std::string::npos);
}

// ---- Saving the report ------------------------------------------------------------------

TEST(AppWindow, SavingTheReportWritesTheTabsAsTheyAre) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    t.stop_tick();  // the dialog runs a nested loop, in which the tick would rewrite the status
    fixture::TempDir dir;
    std::string path = dir.path() + "/report.txt";
    {
        // Made before save_report, which blocks in the dialog's own loop; the timer of the Chooser
        // answers from inside that loop. The inner scope removes the timer before the next dialog.
        Chooser c(dir.path(), "report.txt", true);
        t.save_report();
        EXPECT_TRUE(c.chosen);
    }
    std::string text = read_all(path);
    // The report is built a second time for the comparison. With the tick stopped nothing changes
    // the pages in between.
    EXPECT_EQ(text, t.report_text());
    EXPECT_EQ(text.rfind("Corvella 1.0 (Build 35) — ", 0), 0u);
    EXPECT_NE(text.find("══ Processor "), std::string::npos);
    EXPECT_EQ(t.status(), "Saved to " + path);

    // Cancelled: nothing written, nothing said.
    t.set_status("before");
    {
        // With false the Chooser fills in the name as before and then presses Cancel.
        Chooser c(dir.path(), "other.txt", false);
        t.save_report();
        EXPECT_TRUE(c.chosen);
    }
    EXPECT_FALSE(g_file_test((dir.path() + "/other.txt").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(t.status(), "before");
}

TEST(AppWindow, AFailedSaveIsReportedInTheStatusLine) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    t.stop_tick();  // the dialog runs a nested loop, in which the tick would rewrite the status
    // /dev/full opens, and every write to it fails. It exists, so the
    // chooser asks before replacing it: that question is answered yes.
    Dialogs replace(t.window, GTK_RESPONSE_ACCEPT);
    {
        // Two timers work together in the dialog's loop: the Chooser presses Save once, then
        // Dialogs answers the question about replacing. The Chooser's chosen flag keeps it from
        // pressing Save again while that question is open.
        Chooser c("/dev", "full", true);
        t.save_report();
        EXPECT_TRUE(c.chosen);
    }
    EXPECT_EQ(replace.seen.size(), 1u) << "asked before overwriting";
    EXPECT_EQ(t.status(), "Could not write /dev/full");
}

// ---- Elevation through fake helpers ----------------------------------------------------------

// pkexec and sudo stand-ins in a trusted folder of the test's own: each
// notes how it was called, then does what the test wrote for it.
struct FakeHelpers {
    fixture::Tree tree;
    FakeHelpers() {
        tree.dir("/bin/");
        // Makes the test's folder the one place where helpers are looked for, so the machine's
        // real pkexec and sudo are not started.
        elevate::set_trusted_dirs({tree.real("/bin")});
    }
    ~FakeHelpers() { elevate::set_trusted_dirs({}); }
    // Writing a tool again replaces its body, but the log is appended to, so calls add up over the
    // whole test. $* joins the arguments with spaces, which gives lines such as "pkexec
    // /path/to/program --root-collect".
    void tool(const std::string& name, const std::string& body) {
        tree.file("/bin/" + name, "#!/bin/sh\nprintf '%s\\n' \"" + name + " $*\" >> '" + tree.real("/log") + "'\n" + body + "\n");
        // The file has to be executable, or it could not be started as a helper.
        tree.chmod("/bin/" + name, 0755);
    }
    // The tool prints the file `answer` (bytes as they are) and exits 0.
    void answering(const std::string& name, const std::string& answer) {
        // The answer goes through a file and cat because bytes such as 0xff, quotes or backslashes
        // would not pass unharmed through the text of a shell script.
        tree.file("/answer", answer);
        tool(name, "cat '" + tree.real("/answer") + "'\nexit 0");
    }
    Strings calls() const {
        std::string log = read_all(tree.real("/log"));
        Strings out;
        // The log ends in a newline, which leaves an empty last piece; empty lines are dropped.
        for (const std::string& l : util::split(log, '\n'))
            if (!l.empty()) out.push_back(l);
        return out;
    }
};

std::string own_exe() {
    // readlink writes no terminating zero, so the string is made from the returned length. A
    // failure gives an empty string.
    char buf[4096] = {};
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// Builds what a privileged run prints, using the program's own serializer, so the tests follow its
// format without spelling it out.
std::string privileged_text(const std::string& serial) {
    hw::RootData d;
    d.product_serial = serial;
    hw::MemoryModule m;
    m.locator = "DIMM A1";
    // 8 shifted left by 30 bits is 8 GiB; the ull suffix keeps the shift from overflowing an int.
    m.size_bytes = 8ull << 30;
    // The escape \xff ends before the s, since s is not a hexadecimal digit.
    m.manufacturer = "Sam\xffsung";  // not UTF-8, as firmware strings can be
    d.memory.push_back(m);
    return d.serialize();
}

// One request from start to end.
void elevate_and_wait(AppTest& t) {
    t.elevate();
    // elevate returns while the helper is still running, and its answer arrives through the main
    // loop. A failed ASSERT here leaves this function alone; the calling test goes on.
    ASSERT_TRUE(wait_until([&] { return !t.elevating; }));
}

TEST(AppElevation, SuccessReadsTheAnswerAndCollectsThePagesAgain) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    t.stop_tick();
    FakeHelpers fake;
    fake.answering("pkexec", privileged_text("SERIAL-1"));
    // Present and working, so that the call list below also proves that sudo is not started next
    // to pkexec.
    fake.tool("sudo", "exit 0");
    // No dialog is expected. If one did come up, this would close it, and the test would fail
    // instead of hanging.
    Dialogs dialogs(t.window);
    Gone page(t.page_widget("cpu"));

    t.elevate();
    // The flag is set before elevate returns, which is what lets the second call below be ignored.
    EXPECT_TRUE(t.elevating);
    EXPECT_EQ(t.status(), "Asking for administrator rights…");
    t.elevate();  // while it runs: nothing more
    ASSERT_TRUE(wait_until([&] { return !t.elevating; }));

    // One entry for two requests. The helper is told to start the running executable itself, which
    // in this process is the test program.
    EXPECT_EQ(fake.calls(), (Strings{"pkexec " + own_exe() + " --root-collect"}));
    EXPECT_TRUE(dialogs.seen.empty());
    EXPECT_EQ(t.status(), "Protected data read");
    EXPECT_TRUE(page.gone()) << "pages collected and built again";
    hw::RootData& data = hw::RootData::instance();
    EXPECT_TRUE(data.available);
    EXPECT_EQ(data.product_serial, "SERIAL-1");
    ASSERT_EQ(data.memory.size(), 1u);
    EXPECT_EQ(data.memory[0].manufacturer, "Sam\xffsung") << "read as bytes";
}

TEST(AppElevation, EveryFailureKeepsWhatAnEarlierAnswerDelivered) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    t.stop_tick();
    FakeHelpers fake;
    fake.answering("pkexec", privileged_text("GOOD"));
    {
        Dialogs dialogs(t.window);
        elevate_and_wait(t);
        // The state that each failure below has to leave untouched.
        ASSERT_EQ(hw::RootData::instance().product_serial, "GOOD");
    }
    // Valid text in the right format that holds just an error. It must count as a failure and not
    // replace the earlier data.
    hw::RootData nothing;
    nothing.error = "SMBIOS table not readable";
    const std::string failed = "Could not read protected data";
    // Exit code 126 is the user's own refusal and brings no dialog. 127 gets a fixed explanation
    // as its detail, with the error text in the status line. For other failures the detail is the
    // trimmed error output: "  not allowed  " becomes "not allowed". Output that cannot be used
    // fails even with exit code 0.
    struct Case {
        const char* what;
        std::string body;  // the fake pkexec after it noted the call
        std::string status;
        bool dialog;
        std::string detail;
    } cases[] = {
        {"cancelled", "echo 'Request dismissed' >&2; exit 126", "Cancelled — protected data not read", false, ""},
        {"no agent", "echo 'Error: no agent' >&2; exit 127", failed + ": Error: no agent", true,
         "This session cannot ask for the password."},
        {"empty output", "exit 0", failed, true, ""},
        {"garbage", "printf '\\377\\000\\001|||\\nM 1|2\\n\\\\x'; exit 0", failed, true, ""},
        {"another program's text", "echo 'Usage: corvella [OPTION]'; exit 0", failed, true, ""},
        {"nothing readable", "printf '%s' '" + nothing.serialize() + "'; exit 0", failed, true, ""},
        {"refused", "echo '  not allowed  ' >&2; exit 1", failed + ": not allowed", true, "not allowed"},
        {"killed", "kill -9 $$", failed, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.tool("pkexec", c.body);
        // New for each case, so that seen starts empty and its size is the number of dialogs of
        // this case.
        Dialogs dialogs(t.window);
        Gone page(t.page_widget("cpu"));
        elevate_and_wait(t);
        EXPECT_EQ(t.status(), c.status);
        // Has to stop the test on a wrong count, because seen[0] is read next.
        ASSERT_EQ(dialogs.seen.size(), c.dialog ? 1u : 0u);
        if (c.dialog) {
            EXPECT_EQ(dialogs.seen[0].text, failed);
            EXPECT_EQ(dialogs.seen[0].secondary, c.detail);
            EXPECT_TRUE(dialogs.seen[0].modal_on_main);
        }
        EXPECT_FALSE(page.gone()) << "no new collection";
        EXPECT_EQ(hw::RootData::instance().product_serial, "GOOD");
        EXPECT_EQ(hw::RootData::instance().memory.size(), 1u);
    }
}

TEST(AppElevation, SudoOnlyWithoutPkexecAndNeverAfterIt) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    t.stop_tick();
    FakeHelpers fake;
    // No pkexec exists yet, so sudo is chosen. The -n in the expected call makes sudo fail instead
    // of asking for a password on a terminal.
    fake.tool("sudo", "echo 'sudo: a password is required' >&2; exit 1");
    {
        Dialogs dialogs(t.window);
        elevate_and_wait(t);
        EXPECT_EQ(fake.calls(), (Strings{"sudo -n " + own_exe() + " --root-collect"}));
        EXPECT_EQ(t.status(), "Could not read protected data: sudo: a password is required");
        ASSERT_EQ(dialogs.seen.size(), 1u);
        EXPECT_EQ(dialogs.seen[0].secondary, "sudo: a password is required");
    }
    fake.tool("pkexec", "exit 1");
    {
        Dialogs dialogs(t.window);
        elevate_and_wait(t);
        Strings calls = fake.calls();
        // The log still holds the sudo call from the first half. A total of 2 therefore means that
        // the second request started pkexec and nothing after it.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], "pkexec " + own_exe() + " --root-collect") << "pkexec failed, and sudo was not tried";
    }
}

TEST(AppElevation, RefusedWithoutHelperAndInsideSandboxes) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    t.stop_tick();
    FakeHelpers fake;
    const std::string sandboxed = "This package edition cannot request administrator rights.";
    struct Case {
        const char* what;
        const char* var;  // set to "" for the case; nullptr: none
        bool helper;
        std::string detail;
    } cases[] = {
        {"neither pkexec nor sudo", nullptr, false, ""},
        {"snap, even with an empty name", "SNAP_NAME", true, sandboxed},
        {"flatpak", "FLATPAK_ID", true, sandboxed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sandbox cases get a working pkexec, so the refusal there comes from the variable and
        // not from a missing helper.
        if (c.helper) fake.tool("pkexec", "exit 0");
        // Setting the variable to an empty string shows that its presence decides, not its value.
        // The first case needs no variable and removes an unused name instead.
        fixture::Env env(c.var ? c.var : "CORVELLA_UNUSED", c.var ? "" : nullptr);
        Dialogs dialogs(t.window);
        // Needs no waiting: no helper is started, and the modal dialog has been answered by the
        // time the call returns.
        t.elevate();
        EXPECT_FALSE(t.elevating);
        EXPECT_EQ(t.status(), "Neither pkexec nor sudo available");
        ASSERT_EQ(dialogs.seen.size(), 1u);
        EXPECT_EQ(dialogs.seen[0].text, "Neither pkexec nor sudo available");
        EXPECT_EQ(dialogs.seen[0].secondary, c.detail);
        EXPECT_TRUE(dialogs.seen[0].modal_on_main);
    }
    EXPECT_TRUE(fake.calls().empty()) << "nothing was started";
}

TEST(AppElevation, TheUnlockButtonsOfThePagesStartIt) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    t.stop_tick();
    FakeHelpers fake;
    // Exit code 126 brings no dialog and no new collection, so the pages are not rebuilt and the
    // second button found below is still alive after the first has been clicked.
    fake.tool("pkexec", "exit 126");
    // A page with a locked row and a card whose hint offers elevation.
    t.board = probe::Page();
    t.board.headline = "Board";
    probe::Card c;
    c.title = "Identity";
    c.rows.push_back(probe::Row("Serial number", "", "", true, "", ""));
    c.hint = "Serial numbers need administrator rights.";
    c.hint_elevates = true;
    t.board.cards.push_back(c);
    t.rebuild_pages();
    // Toggle buttons are left out, so what remains is the button of the locked row and that of the
    // card's hint.
    auto buttons = find_all(t.page_widget("board"), [](GtkWidget* w) {
        return GTK_IS_BUTTON(w) && !GTK_IS_TOGGLE_BUTTON(w);
    });
    ASSERT_EQ(buttons.size(), 2u);
    for (GtkWidget* b : buttons) {
        gtk_button_clicked(GTK_BUTTON(b));
        // A request made while another one runs is ignored, so each has to end before the next
        // click.
        ASSERT_TRUE(wait_until([&] { return !t.elevating; }));
    }
    EXPECT_EQ(fake.calls().size(), 2u);
    EXPECT_EQ(t.status(), "Cancelled — protected data not read");
}

// ---- Screenshots ----------------------------------------------------------------------------

TEST(AppWindow, ScreenshotsOfTheProcessorAndTopologyTabs) {
    ASSERT_TRUE(gtk_ready());
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        AppTest t(theme);
        t.stop_tick();  // the ticks below, 200 ms apart, give the loads shown
        EXPECT_EQ(t.dark, std::string(theme) == "dark");
        EXPECT_EQ(t.ctx.palette.dark, t.dark);
        for (int i = 0; i < 3; ++i) {  // a load in the tiles, the banner's graph and the status line
            g_usleep(200000);
            t.tick();
            // The kit stops the banner's animation when it opens the window, so its frames are
            // advanced by hand here.
            HeaderAccess::step(t.header, 10);
        }
        for (const char* tab : {"cpu", "topo"}) {
            gtk_button_clicked(GTK_BUTTON(t.tab_buttons[t.index_of(tab)]));
            settle();
            EXPECT_EQ(t.shown(), tab);
            screenshot(t.window, std::string("app_") + tab + "_" + theme + ".png");
        }
    }
}

}  // namespace
