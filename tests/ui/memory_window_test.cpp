// The memory tab in the real window: what the X server shows of the usage
// bars after ticks with new /proc/meminfo figures, and screenshots of the
// whole page (slot tiles, SPD cards, swap and kernel cards) in the light and
// the dark palette and in a right-to-left language.
#include <memory>

#include "app_kit.h"
#include "memory_kit.h"
#include "screen_kit.h"

namespace {

using namespace uikit;

using memory_kit::GiB_kB;

std::string meminfo(uint64_t total_kb, uint64_t available_kb, uint64_t swap_total_kb, uint64_t swap_free_kb) {
    return memory_kit::meminfo({{"MemTotal", total_kb},
                                {"MemFree", available_kb / 2},
                                {"MemAvailable", available_kb},
                                {"Buffers", 262144},
                                {"Cached", available_kb / 3},
                                {"Shmem", 131072},
                                {"SwapTotal", swap_total_kb},
                                {"SwapFree", swap_free_kb},
                                {"Active", 4194304},
                                {"Inactive", 2097152},
                                {"Slab", 524288},
                                {"SReclaimable", 393216},
                                {"Committed_AS", 8388608},
                                {"HugePages_Total", 0},
                                {"HugePages_Free", 0},
                                {"Hugepagesize", 2048}});
}

// A Kingston module's SPD with SK hynix chips.
std::string spd() {
    return memory_kit::Image().at(512, 0x01).at(513, 0x98).at(552, 0x80).at(553, 0xAD).part("KF560C36-16").bytes();
}

hw::MemoryModule module(const std::string& locator, uint64_t gib) {
    hw::MemoryModule m;
    m.locator = locator;
    m.bank = "BANK " + locator.substr(locator.size() - 1);
    m.size_bytes = gib << 30;
    m.form_factor = "DIMM";
    if (gib) {
        m.type = "DDR5";
        m.speed = "6000 MT/s";
        m.configured_speed = "5600 MT/s";
        m.manufacturer = "Kingston";
        m.part_number = "KF560C36-16";
        m.serial = "1A2B3C4D";
        m.rank = "1";
        m.data_width = "64 bit";
        m.total_width = "64 bit";
        m.voltage = "1.25 V";
    }
    return m;
}

// A machine with 32 GiB in two of four slots, two DDR5 SPD hubs and swap;
// the window opens on it, as after an elevation.
struct MemoryWindow {
    fixture::Tree tree;
    std::unique_ptr<fixture::Root> root;
    std::unique_ptr<AppTest> t;

    explicit MemoryWindow(const std::string& theme = "light", const std::string& language = "en") {
        tree.file("/proc/meminfo", meminfo(32 * GiB_kB - 600 * 1024, 24 * GiB_kB, 8 * GiB_kB, 7 * GiB_kB));
        tree.file("/proc/swaps",
                  "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n/dev/nvme0n1p3 partition\t8388604\t1048576\t-2\n");
        tree.file("/sys/kernel/mm/transparent_hugepage/enabled", "always [madvise] never\n");
        tree.file("/sys/bus/i2c/devices/0-0051/eeprom", spd());
        tree.file("/sys/bus/i2c/devices/0-0053/eeprom", spd());
        root = std::make_unique<fixture::Root>(tree.root());
        t = std::make_unique<AppTest>(theme, language);
        t->stop_tick();
        hw::RootData& rd = hw::RootData::instance();
        rd.memory = {module("DIMM_A1", 0), module("DIMM_A2", 16), module("DIMM_B1", 0), module("DIMM_B2", 16)};
        rd.max_capacity = 128ull << 30;
        rd.available = true;
        t->refresh();
        gtk_window_resize(GTK_WINDOW(t->window), 1400, 1000);
        EXPECT_TRUE(keep_pixels_off_screen(t->window));
        show("memory");
    }
    ~MemoryWindow() {
        t.reset();
        hw::RootData::instance() = hw::RootData();
    }
    void show(const char* tab) {
        gtk_button_clicked(GTK_BUTTON(t->tab_buttons[t->index_of(tab)]));
        settle();
    }
    void tick() {
        t->tick();
        settle(60);
    }
    // The usage card's drawing area on the memory page.
    GtkWidget* usage_area() const { return t->live_area("memory", probe::CardKind::Usage); }
};

TEST(MemoryWindow, TheUsageBarsRepaintAtTheTickWithNewFigures) {
    ASSERT_TRUE(gtk_ready());
    MemoryWindow w;
    GtkWidget* area = w.usage_area();
    ASSERT_NE(area, nullptr) << "the usage card is a live drawn card";
    const GdkRectangle part = visible_part(area);
    ASSERT_GT(part.height, 40);

    w.tick();
    w.tick();
    Picture first(on_screen(area, part));

    // Memory almost full, swap half used: both bars move.
    w.tree.file("/proc/meminfo", meminfo(32 * GiB_kB - 600 * 1024, 2 * GiB_kB, 8 * GiB_kB, 4 * GiB_kB));
    w.tick();
    w.tick();
    Picture second(on_screen(area, part));
    EXPECT_GT(difference(first.s, second.s, 48, false).far, 100) << "the new figures show on screen";
    Picture fresh(painted_now(area, part));
    EXPECT_LE(difference(second.s, fresh.s, 48, false).far, 4) << "and they are the current ones";
    if (!artifacts_dir().empty()) {
        cairo_surface_write_to_png(first.s, (artifacts_dir() + "/memory_usage_before.png").c_str());
        cairo_surface_write_to_png(second.s, (artifacts_dir() + "/memory_usage_after.png").c_str());
    }

    // A meminfo that went away leaves the bars as they were.
    w.tree.remove("/proc/meminfo");
    w.tick();
    Picture third(on_screen(area, part));
    EXPECT_EQ(difference(second.s, third.s, 0, false).far, 0);
}

TEST(MemoryWindow, Screenshots) {
    ASSERT_TRUE(gtk_ready());
    struct Case {
        const char* theme;
        const char* language;
        const char* name;
    } cases[] = {{"light", "en", "memory_light"}, {"dark", "en", "memory_dark"}, {"light", "ar", "memory_rtl"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryWindow w(c.theme, c.language);
        EXPECT_EQ(w.t->shown(), "memory");
        EXPECT_EQ(gtk_widget_get_direction(w.t->window) == GTK_TEXT_DIR_RTL, std::string(c.language) == "ar");
        GtkWidget* page = w.t->page_widget("memory");
        EXPECT_EQ(with_class(page, "slot").size(), 2u);
        EXPECT_EQ(with_class(page, "slot-empty").size(), 2u);
        EXPECT_NE(w.usage_area(), nullptr);
        w.tick();
        // further down: the SPD, swap, kernel memory and huge pages cards
        screenshots_to_end(w.t->window, page, c.name);
    }
}

}  // namespace
