// The drawn cards that follow the tick, in the real window on a made-up
// machine: what the X server shows of the cores card, the topology diagram
// and the banner's graph after ticks with new loads, with the same loads
// again, on a hidden tab and while the page is scrolled.
#include <cmath>
#include <memory>

#include "app_kit.h"
#include "fake_cpus.h"
#include "load_kit.h"
#include "screen_kit.h"

namespace {

using namespace uikit;

// The machine: one package of 8 cores with 2 threads each, and its load
// counters; the window opens on it.
struct LiveWindow {
    fixture::Tree tree;
    std::unique_ptr<fixture::Root> root;
    std::unique_ptr<StatFile> stat;
    std::unique_ptr<AppTest> t;
    static constexpr int CPUS = 16;

    LiveWindow() {
        fake::Cpus f;
        f.cores = 8;
        f.threads = 2;
        fake::add(tree, f);
        stat = std::make_unique<StatFile>(tree, CPUS);
        root = std::make_unique<fixture::Root>(tree.root());
        t = std::make_unique<AppTest>();
        t->stop_tick();
        gtk_window_resize(GTK_WINDOW(t->window), 1200, 900);
        EXPECT_TRUE(keep_pixels_off_screen(t->window));
        settle();
    }

    // A tick after the counters moved by these shares (processor i at
    // loads[i], the machine at their mean).
    void tick(const std::vector<double>& loads) {
        double sum = 0;
        for (double l : loads) sum += l;
        stat->next(loads, sum / static_cast<double>(loads.size()));
        t->tick();
        settle(60);
    }
    void show(const char* tab) {
        gtk_button_clicked(GTK_BUTTON(t->tab_buttons[t->index_of(tab)]));
        settle();
    }
    GtkScrolledWindow* scrolled(const char* tab) const { return GTK_SCROLLED_WINDOW(t->page_widget(tab)); }
    GtkWidget* live_area(const char* tab, probe::CardKind kind) const { return t->live_area(tab, kind); }
};

std::vector<double> loads(double base) {
    std::vector<double> v;
    for (int i = 0; i < LiveWindow::CPUS; ++i) v.push_back(std::fmod(base + 0.29 * i, 0.95));
    return v;
}

// Counts the draws of a widget.
struct Draws {
    GtkWidget* w;
    gulong id;
    int n = 0;
    explicit Draws(GtkWidget* widget) : w(widget) {
        id = g_signal_connect(w, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer d) {
                                  ++*static_cast<int*>(d);
                                  return FALSE;
                              }),
                              &n);
    }
    ~Draws() { g_signal_handler_disconnect(w, id); }
};

// Screen and a fresh paint of the visible part of `area`, compared.
Difference screen_against_fresh(GtkWidget* area, const char* name = nullptr) {
    GdkRectangle part = visible_part(area);
    if (part.width <= 0 || part.height <= 0) return {};
    cairo_surface_t* seen = on_screen(area, part);
    cairo_surface_t* fresh = painted_now(area, part);
    Difference d = difference(seen, fresh, 48, false);
    if (name && !artifacts_dir().empty()) {
        cairo_surface_write_to_png(seen, (artifacts_dir() + "/" + name + "_screen.png").c_str());
        cairo_surface_write_to_png(fresh, (artifacts_dir() + "/" + name + "_fresh.png").c_str());
    }
    cairo_surface_destroy(seen);
    cairo_surface_destroy(fresh);
    return d;
}

// The screen shows what a full paint of the current values gives: no
// stale tiles and no tile made of strips of different moments.
void expect_current(GtkWidget* area, const char* name = nullptr) {
    Difference d = screen_against_fresh(area, name);
    EXPECT_LE(d.far, 4) << "pixels apart from a fresh paint (mean " << d.mean << ")";
}

TEST(LiveWindow, TheCoresCardAndTheDiagramRepaintWithNewLoadsOnly) {
    ASSERT_TRUE(gtk_ready());
    LiveWindow w;
    struct Case {
        const char* tab;
        probe::CardKind kind;
    } cases[] = {{"cpu", probe::CardKind::Cores}, {"topo", probe::CardKind::Diagram}, {"topo", probe::CardKind::Cores}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tab) + (c.kind == probe::CardKind::Cores ? " cores" : " diagram"));
        w.show(c.tab);
        GtkWidget* area = w.live_area(c.tab, c.kind);
        ASSERT_NE(area, nullptr);
        // Into view: the part that shows is what is compared.
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(area, page_box_of(GTK_WIDGET(w.scrolled(c.tab))), 0, 0, &x, &y);
        gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(w.scrolled(c.tab)), std::max(0, y - 40));
        settle();
        const GdkRectangle part = visible_part(area);
        ASSERT_GT(part.height, 40);

        // The same shares twice: the first picture is of settled values.
        w.tick(loads(0.1));
        w.tick(loads(0.1));
        Picture first(on_screen(area, part));
        expect_current(area);

        w.tick(loads(0.6));
        Picture second(on_screen(area, part));
        EXPECT_GT(difference(first.s, second.s, 48, false).far, 100) << "new loads show";
        expect_current(area, c.kind == probe::CardKind::Cores ? "live_cores" : "live_diagram");

        Draws draws(area);
        w.tick(loads(0.6));
        Picture third(on_screen(area, part));
        EXPECT_EQ(difference(second.s, third.s, 0, false).far, 0) << "the same loads change nothing";
        EXPECT_EQ(draws.n, 0) << "nor are they painted again";
    }
}

// Scrolling repaints only the strip that comes into view: after ticks
// between the scroll steps, the card on screen is still one picture of the
// current loads.
TEST(LiveWindow, AScrolledCoresCardIsNeverMadeOfStripsOfTwoMoments) {
    ASSERT_TRUE(gtk_ready());
    LiveWindow w;
    GtkWidget* area = w.live_area("cpu", probe::CardKind::Cores);
    ASSERT_NE(area, nullptr);
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(w.scrolled("cpu"));
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(area, page_box_of(GTK_WIDGET(w.scrolled("cpu"))), 0, 0, &x, &y);
    const int h = gtk_widget_get_allocated_height(area);
    ASSERT_GT(h, 60);
    // The card's upper half above the view, then back down in steps.
    gtk_adjustment_set_value(adj, y + h / 2);
    settle();
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        w.tick(loads(0.1 + 0.15 * step));
        expect_current(area);
        gtk_adjustment_set_value(adj, gtk_adjustment_get_value(adj) - h / 8.0);
        settle(60);
        expect_current(area, step == 5 ? "live_scrolled" : nullptr);
    }
}

// The tick paints nothing of a hidden tab; shown again, it has the values
// of the last tick.
TEST(LiveWindow, AHiddenTabIsPaintedWhenShown) {
    ASSERT_TRUE(gtk_ready());
    LiveWindow w;
    w.show("topo");
    GtkWidget* diagram = w.live_area("topo", probe::CardKind::Diagram);
    ASSERT_NE(diagram, nullptr);
    w.show("cpu");
    {
        Draws draws(diagram);
        w.tick(loads(0.2));
        w.tick(loads(0.7));
        EXPECT_EQ(draws.n, 0);
    }
    w.show("topo");
    expect_current(diagram);
}

// The banner's load graph takes the new samples.
TEST(LiveWindow, TheBannerGraphFollowsTheLoad) {
    ASSERT_TRUE(gtk_ready());
    LiveWindow w;
    GtkWidget* banner = w.t->box_children()[1];
    const int bw = gtk_widget_get_allocated_width(banner);
    // The graph panel at the right end.
    const GdkRectangle graph{bw - 316, 10, 300, Header::HEIGHT - 22};
    auto run = [&](double load) {
        for (int s = 0; s < 5; ++s) {
            w.tick(std::vector<double>(LiveWindow::CPUS, load));
            HeaderAccess::step(w.t->header, 25);
        }
        settle(60);
    };
    run(0.05);
    Picture low(on_screen(banner, graph));
    run(0.95);
    Picture high(on_screen(banner, graph));
    EXPECT_GT(difference(low.s, high.s, 48, false).far, 500);
}

}  // namespace
