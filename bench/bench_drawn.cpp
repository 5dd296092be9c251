// The drawn cards and the banner: one topology diagram draw (measure and
// paint) for made-up machines of 16, 256 and 1024 threads, one cores card of
// 1024 tiles, and one banner frame 1920 px wide, all into image surfaces.
// Needs a display for GTK (run under xvfb-run); skips without one.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <map>
#include <memory>

#include "cards_draw.h"
#include "fake_cpus.h"
#include "fixture_kit.h"
#include "header.h"
#include "i18n.h"
#include "load.h"
#include "ui/header_kit.h"
#include "util.h"

namespace {

bool gtk_up() {
    static bool ok = [] {
        I18n::instance().set_language("en");
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ok;
}

// A fake machine's topology page, and a sampler with a load for each of its
// processors; made once per thread count.
struct Machine {
    probe::Page page;
    std::unique_ptr<fixture::Tree> stat_tree;
    std::unique_ptr<fixture::Root> stat_root;
    load::CpuLoad load;
};

Machine& machine(int threads) {
    static std::map<int, std::unique_ptr<Machine>> made;
    auto& m = made[threads];
    if (m) return *m;
    m = std::make_unique<Machine>();
    fake::Cpus f;
    f.packages = threads >= 256 ? 4 : 1;
    f.threads = 2;
    f.cores = threads / f.packages / f.threads;
    f.l3_cores = 8;
    {
        fixture::Tree t;
        fake::add(t, f);
        fixture::Root root(t.root());
        m->page = probe::collect_topology(-1);
    }
    // Two samples of a /proc/stat with a different load on every processor.
    m->stat_tree = std::make_unique<fixture::Tree>();
    m->stat_root = std::make_unique<fixture::Root>(m->stat_tree->root());
    for (int round = 0; round < 2; ++round) {
        std::string text = "cpu  " + std::to_string(round * 500) + " 0 0 " + std::to_string(1000 + round * 500) + " 0 0 0 0\n";
        for (int c = 0; c < threads; ++c) {
            int busy = round * (c * 37 % 100);
            text += "cpu" + std::to_string(c) + " " + std::to_string(busy) + " 0 0 " + std::to_string(1000 + round * 100 - busy) +
                    " 0 0 0 0\n";
        }
        m->stat_tree->file("/proc/stat", text);
        m->load.sample();
    }
    return *m;
}

const probe::Card* card_of(const probe::Page& p, probe::CardKind kind) {
    for (const probe::Card& c : p.cards)
        if (c.kind == kind) return &c;
    return nullptr;
}

struct Surface {
    PangoContext* pango;
    PangoLayout* layout;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    Surface() {
        pango = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_cairo_context_set_resolution(pango, 96);
        layout = pango_layout_new(pango);
    }
    void size(int w, int h) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, std::max(h, 1));
        cr = cairo_create(surface);
    }
    ~Surface() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
        g_object_unref(layout);
        g_object_unref(pango);
    }
};

// What the drawing area's draw handler does: lay the card out at the width
// and paint it; `visible_h` > 0 clips to that many rows from the top, as
// GTK does for the part of a tall card on screen. `step` picks the half
// timed: both, only laying out, or only painting a drawing laid out before.
enum class Step { Both, Layout, Paint };
void draw_card(benchmark::State& state, probe::CardKind kind, int visible_h = 0, Step step = Step::Both) {
    if (!gtk_up()) {
        state.SkipWithError("no display");
        return;
    }
    Machine& m = machine(static_cast<int>(state.range(0)));
    const probe::Card* card = card_of(m.page, kind);
    ui::Context ctx;
    ctx.cpu_load = &m.load;
    Surface s;
    const ui::CardLayout layout_fn = kind == probe::CardKind::Diagram ? ui::layout_topo : ui::layout_cores;
    const double height = layout_fn(*card, ctx, s.layout, 1920).height;
    s.size(1920, static_cast<int>(height));
    if (visible_h > 0) {
        cairo_rectangle(s.cr, 0, 0, 1920, visible_h);
        cairo_clip(s.cr);
    }
    const ui::Drawing laid_out = layout_fn(*card, ctx, s.layout, 1920);
    for (auto _ : state) {
        if (step == Step::Paint) {
            ui::paint(s.cr, s.layout, laid_out);
        } else {
            ui::Drawing d = layout_fn(*card, ctx, s.layout, 1920);
            if (step == Step::Both) ui::paint(s.cr, s.layout, d);
            benchmark::DoNotOptimize(d.shapes.data());
        }
        cairo_surface_flush(s.surface);
    }
    state.counters["height_px"] = height;
}

void BM_DiagramDraw(benchmark::State& state) { draw_card(state, probe::CardKind::Diagram); }
BENCHMARK(BM_DiagramDraw)->Arg(16)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_DiagramLayout(benchmark::State& state) { draw_card(state, probe::CardKind::Diagram, 0, Step::Layout); }
BENCHMARK(BM_DiagramLayout)->Arg(1024)->Unit(benchmark::kMillisecond);
void BM_DiagramPaint(benchmark::State& state) { draw_card(state, probe::CardKind::Diagram, 0, Step::Paint); }
BENCHMARK(BM_DiagramPaint)->Arg(1024)->Unit(benchmark::kMillisecond);

// The part of the 1024-thread diagram that fits a 1080-pixel screen.
void BM_DiagramDrawOnScreen(benchmark::State& state) { draw_card(state, probe::CardKind::Diagram, 900); }
BENCHMARK(BM_DiagramDrawOnScreen)->Arg(1024)->Unit(benchmark::kMillisecond);

// Measures every node again with the width its parent's measurement gave it.
void remeasure(const probe::TopoNode& n, const ui::topo::Metrics& m, double avail, PangoLayout* layout) {
    ui::topo::Layout L = ui::topo::measure(n, m, avail, layout);
    for (size_t i = 0; i < n.children.size() && i < L.child_box.size(); ++i)
        remeasure(n.children[i], m, L.child_box[i].w, layout);
}
// The diagram's height rule alone: measuring once, no painting; or, as a
// comparison, measuring every node again at its own level while painting.
void measure_diagram(benchmark::State& state, bool every_level) {
    if (!gtk_up()) {
        state.SkipWithError("no display");
        return;
    }
    Machine& m = machine(static_cast<int>(state.range(0)));
    const probe::Card* card = card_of(m.page, probe::CardKind::Diagram);
    Surface s;
    for (auto _ : state) {
        ui::topo::Metrics metrics = ui::topo::fitted_metrics(ui::topo::count_threads(card->diagram), s.layout);
        if (every_level)
            remeasure(card->diagram, metrics, 1920, s.layout);
        else
            benchmark::DoNotOptimize(ui::topo::measure(card->diagram, metrics, 1920, s.layout));
    }
}
void BM_DiagramMeasureEveryLevel(benchmark::State& state) { measure_diagram(state, true); }
BENCHMARK(BM_DiagramMeasureEveryLevel)->Arg(16)->Arg(1024)->Unit(benchmark::kMillisecond);
void BM_DiagramMeasure(benchmark::State& state) { measure_diagram(state, false); }
BENCHMARK(BM_DiagramMeasure)->Arg(16)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_CoresDraw(benchmark::State& state) { draw_card(state, probe::CardKind::Cores); }
BENCHMARK(BM_CoresDraw)->Arg(16)->Arg(1024)->Unit(benchmark::kMillisecond);

// One banner frame: an animation step and the draw handler at 1920 × 78, on
// a surface like the window's (an X pixmap under Xvfb: part of the work is
// the X server's). 25 frames a second cost 25 times this. With the second
// argument 1 the load graph changes colour every frame (a load that moves),
// so it is drawn again every frame; with 0 the load is steady.
void BM_BannerFrame(benchmark::State& state) {
    if (!gtk_up()) {
        state.SkipWithError("no display");
        return;
    }
    Machine& m = machine(16);
    const int w = static_cast<int>(state.range(0));
    auto header = std::make_unique<Header>();
    GtkWidget* win = gtk_offscreen_window_new();
    GtkWidget* area = header->build(Palette::light(), &m.load);
    header->set_subtitle("AMD Ryzen Threadripper PRO 7995WX 96-Cores");
    gtk_window_set_default_size(GTK_WINDOW(win), w, Header::HEIGHT);
    gtk_container_add(GTK_CONTAINER(win), area);
    gtk_widget_show_all(win);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    for (int i = 0; i < 100; ++i) Header::on_animate(header.get());
    cairo_surface_t* target = gdk_window_create_similar_surface(gtk_widget_get_window(area), CAIRO_CONTENT_COLOR_ALPHA,
                                                                w, Header::HEIGHT);
    cairo_t* cr = cairo_create(target);
    Header::on_draw(area, cr, header.get());  // the first frame makes the caches
    const bool moving = state.range(1) != 0;
    int frame = 0;
    for (auto _ : state) {
        if (moving) HeaderAccess::set_glow(*header, ++frame % 2 ? 0.3 : 0.7);
        Header::on_animate(header.get());
        Header::on_draw(area, cr, header.get());
        cairo_surface_flush(target);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    state.counters["allocated_w"] = gtk_widget_get_allocated_width(area);
    header.reset();  // before the widget: the timer goes first
    gtk_widget_destroy(win);
}
BENCHMARK(BM_BannerFrame)->Args({1920, 0})->Args({1920, 1})->Unit(benchmark::kMillisecond);

// The banner running in a window on the screen, from its own timer, for one
// second per iteration: the CPU time is what one second of animation costs
// this process (the X server's share not counted).
void BM_BannerSecondOnScreen(benchmark::State& state) {
    if (!gtk_up()) {
        state.SkipWithError("no display");
        return;
    }
    Machine& m = machine(16);
    auto header = std::make_unique<Header>();
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), static_cast<int>(state.range(0)), Header::HEIGHT);
    gtk_container_add(GTK_CONTAINER(win), header->build(Palette::light(), &m.load));
    header->set_subtitle("AMD Ryzen Threadripper PRO 7995WX 96-Cores");
    gtk_widget_show_all(win);
    // The main loop for `ms`, sleeping whenever nothing is due.
    auto run_for = [](guint ms) {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        g_timeout_add(ms, [](gpointer l) {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
        }, loop);
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
    };
    run_for(300);  // shown, caches made
    for (auto _ : state) run_for(1000);
    header.reset();
    gtk_widget_destroy(win);
}
BENCHMARK(BM_BannerSecondOnScreen)->Arg(1920)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
