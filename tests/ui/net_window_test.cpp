// The network tab in the real window, on the fixture laptop
// (tests/net_machines.h): the counter and rate labels follow the tick, the
// interface selector collects the chosen interface, and screenshots in the
// light and dark palettes and in a right-to-left language.
#include <memory>

#include "app_kit.h"
#include "net_machines.h"
#include "probe_net.h"

namespace {

using namespace uikit;

double g_now = 1000.0;
double fake_clock() { return g_now; }

// The window opened on the fixture laptop, on the network tab; the test ticks.
struct NetWindow {
    fixture::Tree tree;
    std::unique_ptr<fixture::Root> root;
    std::unique_ptr<AppTest> app;
    explicit NetWindow(const std::string& theme = "light", const std::string& language = "en") {
        netmachines::laptop(tree);
        root = std::make_unique<fixture::Root>(tree.root());
        probe::net::set_address_source(fixture::addresses_from_file);
        probe::net::set_clock(fake_clock);
        g_now = 1000.0;
        app = std::make_unique<AppTest>(theme, language);
        app->stop_tick();
        gtk_window_resize(GTK_WINDOW(app->window), 1800, 1000);
        int net = app->index_of("net");
        if (net >= 0) app->select_tab(net);
        settle();
    }
    ~NetWindow() {
        app.reset();
        root.reset();
        probe::net::set_address_source(nullptr);
        probe::net::set_clock(nullptr);
        probe::net::last_stats().clear();
    }
    // The label the tick writes the row of that live key into; null when none.
    GtkWidget* live_label(const std::string& key) const {
        for (const auto& e : app->ctx.live_rows)
            if (e.first->live == key) return e.second;
        return nullptr;
    }
    void counters(uint64_t rx, uint64_t tx) {
        tree.file("/sys/class/net/wlp2s0/statistics/rx_bytes", std::to_string(rx) + "\n");
        tree.file("/sys/class/net/wlp2s0/statistics/tx_bytes", std::to_string(tx) + "\n");
    }
};

TEST(NetWindow, CounterAndRateLabelsFollowTheTick) {
    ASSERT_TRUE(gtk_ready());
    NetWindow w;
    ASSERT_EQ(w.app->shown(), "net");
    GtkWidget* received = w.live_label("net.rx:wlp2s0");
    GtkWidget* rate = w.live_label("net.rrate:wlp2s0");
    GtkWidget* sent_rate = w.live_label("net.wrate:wlp2s0");
    GtkWidget* packets = w.live_label("net.rxp:wlp2s0");
    GtkWidget* quality = w.live_label("net.wq:wlp2s0");
    ASSERT_TRUE(received && rate && sent_rate && packets && quality);
    for (GtkWidget* l : {received, rate, packets}) EXPECT_TRUE(gtk_widget_get_mapped(l));
    EXPECT_EQ(label_text(received), "1.72 GiB");
    EXPECT_EQ(label_text(rate), "\u2014") << "before the second sample";

    // the same counters: no rate
    g_now = 1001.0;
    w.app->tick();
    settle();
    EXPECT_EQ(label_text(rate), "\u2014");

    // 2 MiB received and 300 KiB sent in the next second, a new Wi-Fi figure
    g_now = 1002.0;
    w.counters(1843200000ull + (2u << 20), 73400320ull + 300 * 1024);
    w.tree.file("/sys/class/net/wlp2s0/statistics/rx_packets", "1524000\n");
    w.tree.file("/proc/net/wireless", "wlp2s0: 0000   66.  -47.  -256  0 0 0 0 17 0\n");
    w.app->tick();
    settle();
    EXPECT_EQ(label_text(rate), "2.00 MiB/s");
    EXPECT_EQ(label_text(sent_rate), "300 KiB/s");
    EXPECT_EQ(label_text(received), "1.72 GiB");
    EXPECT_EQ(label_text(packets), "1,524,000");
    EXPECT_EQ(label_text(quality), "66");
    screenshot(w.app->window, "window_net_after_ticks.png");

    // the counter file goes: the labels keep their counts, the rate is none
    w.tree.remove("/sys/class/net/wlp2s0/statistics/rx_bytes");
    g_now = 1003.0;
    w.app->tick();
    settle();
    EXPECT_EQ(label_text(received), "1.72 GiB");
    EXPECT_EQ(label_text(rate), "\u2014");
}

TEST(NetWindow, TheSelectorCollectsTheChosenInterface) {
    ASSERT_TRUE(gtk_ready());
    NetWindow w;
    auto combo_of = [&]() -> GtkWidget* {
        auto all = find_all(w.app->page_widget("net"), [](GtkWidget* x) { return GTK_IS_COMBO_BOX(x); });
        return all.size() == 1 ? all[0] : nullptr;
    };
    GtkWidget* combo = combo_of();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(combo)), 0);
    EXPECT_NE(w.live_label("net.rx:docker0"), nullptr) << "All: every interface that is up";
    Gone old(combo);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 5);  // veth3f1c2a9
    ASSERT_TRUE(wait_until([&] { return old.gone(); }));
    settle();
    GtkWidget* now = combo_of();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(now)), 5);
    EXPECT_EQ(w.app->shown(), "net");
    EXPECT_NE(w.live_label("net.rx:veth3f1c2a9"), nullptr);
    EXPECT_EQ(w.live_label("net.rx:wlp2s0"), nullptr) << "only the chosen interface in detail";
    std::vector<std::string> card_titles = texts_of(w.app->page_widget("net"), "card-title");
    EXPECT_EQ(std::count(card_titles.begin(), card_titles.end(), "veth3f1c2a9"), 1);
}

TEST(NetWindow, Screenshots) {
    ASSERT_TRUE(gtk_ready());
    screenshot_looks(
        "net",
        {{"light", "en", false, "window_net_light.png"},
         {"dark", "en", false, "window_net_dark.png"},
         {"light", "he", true, "window_net_rtl.png"}},
        [](const char* theme, const char* language) { return std::make_unique<NetWindow>(theme, language); },
        [](GtkWidget* page) { EXPECT_EQ(with_class(page, "card").size(), 10u); });
}

}  // namespace
