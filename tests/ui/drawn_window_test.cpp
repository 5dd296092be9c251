// The banner above whole pages in a real window, with loads: this
// machine's CPU page (cores card), the topology page of made-up machines
// (diagram and cores card, up to 1024 threads), in both palettes, with
// screenshots.
#include <cmath>
#include <memory>

#include "cards_draw.h"
#include "fake_cpus.h"
#include "fixture_kit.h"
#include "header_kit.h"
#include "load_kit.h"
#include "ui_kit.h"

namespace {

using namespace uikit;

// The standard text size, whatever an earlier test of this process set.
void standard_text() {
    GtkSettings* s = gtk_settings_get_default();
    gtk_settings_reset_property(s, "gtk-font-name");
    g_object_set(s, "gtk-xft-dpi", 96 * 1024, nullptr);
}

// Loads that differ from processor to processor, the same every run.
std::vector<double> varied_loads(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(std::fmod(0.13 + i * 0.37 + (i % 3) * 0.21, 1.0));
    return v;
}

// A window as the shell lays it out: the banner, then the page.
struct BannerOverPage {
    Header header;
    ui::Context ctx;
    std::unique_ptr<Sheet> sheet;
    std::unique_ptr<Window> win;
    GtkWidget* banner = nullptr;
    GtkWidget* page = nullptr;

    BannerOverPage(probe::Page& p, load::CpuLoad* load, const Palette& palette, int w, int h) {
        sheet = std::make_unique<Sheet>(palette);
        ctx.palette = palette;
        ctx.cpu_load = load;
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        banner = header.build(palette, load);
        HeaderAccess::stop(header);  // the test runs the frames: the window can settle
        header.set_subtitle(p.headline);
        header.set_cpu_count(static_cast<int>(g_get_num_processors()));
        gtk_box_pack_start(GTK_BOX(box), banner, FALSE, FALSE, 0);
        page = ui::build_page(p, ctx, nullptr, nullptr, nullptr, nullptr);
        gtk_box_pack_start(GTK_BOX(box), page, TRUE, TRUE, 0);
        win = std::make_unique<Window>(box, w, h);
    }
    ~BannerOverPage() { win.reset(); }
};

// Cards of `kind` the page shows.
int drawn_cards_of(const probe::Page& page, probe::CardKind kind) {
    int want = 0;
    for (const probe::Card& c : page.cards) want += c.kind == kind && !c.empty();
    return want;
}

void expect_areas_as_tall_as_asked(GtkWidget* root) {
    for (GtkWidget* a : find_all(root, [](GtkWidget* w) { return GTK_IS_DRAWING_AREA(w); })) {
        int req = 0;
        gtk_widget_get_size_request(a, nullptr, &req);
        EXPECT_EQ(gtk_widget_get_allocated_height(a), std::max(req, 1));
        EXPECT_LT(lowest_drawn_row(a, 60), std::max(req, 1)) << "painted below its height";
    }
}

// Keeps a few seconds of history in the banner: one sample a second.
void run_banner(BannerOverPage& w, FakeLoad& fake, int seconds, int cpus) {
    for (int s = 0; s < seconds; ++s) {
        std::vector<double> loads = varied_loads(cpus);
        for (double& l : loads) l = std::fmod(l + s * 0.05, 1.0);
        fake.sample(loads, 0.35 + 0.3 * std::sin(s / 5.0));
        HeaderAccess::step(w.header, 25);
    }
    gtk_widget_queue_draw(w.win->window);
    settle(60);
}

TEST(DrawnWindow, ProcessorPageWithTheBanner) {
    ASSERT_TRUE(gtk_ready());
    standard_text();
    probe::Page page = probe::collect_cpu(-1);
    if (page.headline.empty()) GTEST_SKIP() << "no processor page here";
    int cpus = 0;
    for (const probe::Card& c : page.cards)
        for (const probe::Core& k : c.cores) cpus = std::max(cpus, k.index + 1);
    FakeLoad fake(std::max(cpus, 1));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        BannerOverPage w(page, &fake.load, dark ? Palette::dark_() : Palette::light(), 1400, 1000);
        EXPECT_EQ(gtk_widget_get_allocated_height(w.banner), 78);
        EXPECT_EQ(gtk_widget_get_allocated_width(w.banner), 1400);
        run_banner(w, fake, 40, cpus);
        EXPECT_EQ(HeaderAccess::history(w.header).size(), 40u);
        expect_areas_as_tall_as_asked(w.page);
        EXPECT_GE(drawn_cards_of(page, probe::CardKind::Cores), 1);
        screenshot(w.win->window, dark ? "window_cpu_dark.png" : "window_cpu_light.png");
    }
}

// The topology page of a made-up machine, with current clocks.
probe::Page fake_topology(const fake::Cpus& f) {
    fixture::Tree t;
    fake::add(t, f);
    fixture::Root root(t.root());
    return probe::collect_topology(-1);
}

TEST(DrawnWindow, TopologyPagesWithTheBanner) {
    ASSERT_TRUE(gtk_ready());
    standard_text();
    struct Machine {
        const char* name;
        int packages, cores, threads, l3;
        int w, h;
    } machines[] = {{"window_topology_32", 2, 8, 2, 4, 1400, 1100}, {"window_topology_1024", 4, 128, 2, 8, 1920, 1080}};
    for (const Machine& m : machines) {
        SCOPED_TRACE(m.name);
        fake::Cpus f;
        f.packages = m.packages;
        f.cores = m.cores;
        f.threads = m.threads;
        f.l3_cores = m.l3;
        f.offline = {3};
        probe::Page page = fake_topology(f);
        ASSERT_FALSE(page.cards.empty());
        ASSERT_EQ(page.cards[0].kind, probe::CardKind::Diagram);
        FakeLoad fake(f.count());
        for (bool dark : {false, true}) {
            BannerOverPage w(page, &fake.load, dark ? Palette::dark_() : Palette::light(), m.w, m.h);
            run_banner(w, fake, 30, f.count());
            expect_areas_as_tall_as_asked(w.page);
            screenshot(w.win->window, std::string(m.name) + (dark ? "_dark.png" : "_light.png"));
        }
    }
}

}  // namespace
