// The graphics page: selector, headline, figures and the cards of each
// adapter over fixture DRM trees (tests/gpu_machines.h) and made-up adapter
// records; the live refresh; the tab and the report on this machine; the
// golden reports of the graphics machines.
#include <gtest/gtest.h>

#include <memory>

#include "drm_replay.h"
#include "edid_kit.h"
#include "fixture_kit.h"
#include "golden_kit.h"
#include "gpu.h"
#include "gpu_machines.h"
#include "hw/ids.h"
#include "i18n.h"
#include "probe.h"
#include "probe_gpu.h"
#include "spawn_kit.h"
#include "tabs.h"
#include "util.h"

namespace {

using probe::Card;
using probe::CardKind;
using probe::Page;
using probe::Row;
using Strings = std::vector<std::string>;
namespace m = gpumachines;

// Cards come out in page order with the subtitle in brackets, as in "Ports [1 / 4]", so one
// comparison checks the presence, order and subtitle of the cards together.
Strings titles(const Page& p) {
    Strings v;
    for (const Card& c : p.cards) v.push_back(c.title + (c.subtitle.empty() ? "" : " [" + c.subtitle + "]"));
    return v;
}
// "label=value" of every row, with " (extra)" when there is one.
Strings rows(const Card& c) {
    Strings v;
    // Note and live key are left out of the text, so tests that care about them go through
    // row_of() or live_keys().
    for (const Row& r : c.rows) v.push_back(r.name + "=" + r.value + (r.extra.empty() ? "" : " (" + r.extra + ")"));
    return v;
}
Strings stats(const Page& p) {
    Strings v;
    // The unit is joined with a space, so a figure without one, such as "Compute Units=12", ends
    // at its value.
    for (const auto& s : p.stats) v.push_back(s.label + "=" + s.value + (s.unit.empty() ? "" : " " + s.unit));
    return v;
}
// Every live key of the page: stats, rows and bars.
Strings live_keys(const Page& p) {
    Strings v;
    // The order is the stats first, then for each card its bars before its rows. Expected lists
    // must follow it, which is why gpu.vram and gpu.gtt stand before gpu.busy.
    for (const auto& s : p.stats)
        if (!s.live.empty()) v.push_back(s.live);
    for (const Card& c : p.cards) {
        for (const auto& b : c.usage)
            if (!b.live.empty()) v.push_back(b.live);
        for (const Row& r : c.rows)
            if (!r.live.empty()) v.push_back(r.live);
    }
    return v;
}
// Matches the bare title, not the subtitle, and nth counts from 0 among cards of that title. The
// count only goes down on a title match, because && stops before nth-- otherwise. The pointer
// leads into p.cards, so it is valid only while the page lives and its card list is not
// reallocated.
const Card* card(const Page& p, const std::string& title, int nth = 0) {
    for (const Card& c : p.cards)
        if (c.title == title && nth-- == 0) return &c;
    return nullptr;
}
// A missing card and a missing row both give "-", so a test can expect "-" for an absent row.
// Where a label occurs twice, as "Maximum GPU clock" does on the clock card, the first row wins.
std::string value(const Card* c, const std::string& label) {
    if (!c) return "-";
    for (const Row& r : c->rows)
        if (r.name == label) return r.value;
    return "-";
}
// For the fields that value() does not return, such as note and extra. It gives nullptr for a
// missing card too, so the result of card() can be passed straight in.
const Row* row_of(const Card* c, const std::string& label) {
    if (!c) return nullptr;
    for (const Row& r : c->rows)
        if (r.name == label) return &r;
    return nullptr;
}

// Gives each test a fixture tree that the readers see in place of the real system, and a replay
// that logs the requests sent to the render nodes. A test fills the tree, calls use_tree(), then
// collects. Files written to the tree later are seen by the next collection or refresh.
class GpuPage : public ::testing::Test {
protected:
    // The expected labels are English text, so the language is fixed before each test.
    void SetUp() override { tabs::apply_language("en"); }
    // the fixture tree of `build` with its own ID database
    void load(void (*build)(fixture::Tree&)) {
        tree = std::make_unique<fixture::Tree>();
        build(*tree);
        use_tree();
        // Comes after use_tree(), so that the reload happens with the new tree in place and model
        // names come from the fixture's database.
        hw::Ids::reload();
    }
    // an empty tree, so that made-up adapters read nothing of this machine
    void empty_tree() {
        tree = std::make_unique<fixture::Tree>();
        tree->dir("/sys/");
        use_tree();
    }
    // the readers below `tree` (the old root given back first)
    void use_tree() {
        // Without this reset the new Root would be built while the old one is still alive, and the
        // old one would be destroyed after it, because make_unique runs before the assignment
        // frees the old object.
        root.reset();
        root = std::make_unique<fixture::Root>(tree->root());
    }
    void TearDown() override {
        // The root goes before the ID database is reloaded, so that the names of the fixture do
        // not stay behind for later tests.
        root.reset();
        hw::Ids::reload();
    }
    // Declared before root, so it is destroyed after it: members go in reverse order, and root is
    // built on the path of this tree.
    std::unique_ptr<fixture::Tree> tree;
    std::unique_ptr<fixture::Root> root;
    fixture::DrmReplay replay;
};

// ---- The page of each machine ----------------------------------------------------------

TEST_F(GpuPage, HybridLaptopAllAdapters) {
    load(m::amd_hybrid);
    std::vector<gpu::Device> adapters = gpu::collect();
    ASSERT_EQ(adapters.size(), 2u);
    // The argument is an index into the adapter list, and -1 asks for all of them.
    Page p = probe::collect_gpu(adapters, -1);

    EXPECT_EQ(p.selector.label, "Graphics");
    EXPECT_EQ(p.selector.options, (Strings{"All", "Phoenix1", "Navi 33 [Radeon RX 7700S/7600/7600S/7600M XT/PRO W7600]"}));
    EXPECT_EQ(p.selector.values, (std::vector<int32_t>{-1, 0, 1}));
    // This is the position in options, not an adapter index. "All" takes position 0, so adapter 0
    // is at 1 and adapter 1 at 2.
    EXPECT_EQ(p.selector.selected, 0);
    EXPECT_EQ(p.headline, "Phoenix1");
    EXPECT_EQ(p.subline, "Integrated   \u00b7   amdgpu   \u00b7   2 graphics units");
    // With all adapters shown, the figures are those of the first one. Shader cores are units
    // times 64, here 12 × 64 = 768, and the temperature has no decimals, unlike the row on the
    // status card.
    EXPECT_EQ(stats(p), (Strings{"Compute Units=12", "Shader cores=768", "GPU clock=800 MHz", "GPU load=4 %",
                                 "Temperature=46 \u00b0C", "Video memory=512 MiB"}));
    // Cards of the second adapter get " (2)" after the title, except the video card, whose title
    // is the same for both. A lookup of that title therefore needs nth or a position.
    EXPECT_EQ(titles(p), (Strings{"Integrated graphics", "Clock", "GPU status", "Video acceleration [\u25bc decode, \u25b2 encode]",
                                  "Chip", "Firmware", "Ports [1 / 4]", "Monitor [eDP-1]",
                                  "Graphics card (2)", "Clock (2)", "GPU status (2)",
                                  "Video acceleration [\u25bc decode, \u25b2 encode]", "Chip (2)", "Firmware (2)",
                                  "Ports (2) [0 / 1]"}));
    // The number after the colon is the adapter's index in the collected list, and
    // refresh_live_gpu() uses it to find the readings. Only the first adapter has stat keys, since
    // the figures show just that one.
    EXPECT_EQ(live_keys(p), (Strings{"stat.gpu_freq:0", "stat.gpu_load:0", "stat.gpu_temp:0", "gpu.freq:0", "gpu.mclk:0",
                                     "gpu.vram:0", "gpu.gtt:0", "gpu.busy:0", "gpu.temp:0", "gpu.power:0", "gpu.volt:0",
                                     "gpu.freq:1", "gpu.mclk:1", "gpu.vram:1", "gpu.gtt:1", "gpu.busy:1", "gpu.temp:1",
                                     "gpu.power:1", "gpu.volt:1"}));

    // the discrete adapter's cards
    const Card* dgpu = card(p, "Graphics card (2)");
    ASSERT_NE(dgpu, nullptr);
    EXPECT_EQ(rows(*dgpu), (Strings{"Model=Navi 33 [Radeon RX 7700S/7600/7600S/7600M XT/PRO W7600]",
                                    "Vendor=Advanced Micro Devices, Inc. [AMD/ATI]", "Driver=amdgpu", "Kernel module=amdgpu",
                                    "PCI address=0000:03:00.0", "Firmware=113-D7090100-100",
                                    "PCIe link=PCIe 1.0 \u00d78 (max PCIe 4.0 \u00d78)", "Compute Units=28",
                                    "Shader cores=1,792", "Shader engines=2"}));
    EXPECT_EQ(row_of(dgpu, "Model")->note, "0000:03:00.0");
    EXPECT_EQ(row_of(dgpu, "Shader cores")->note, "DRM (28 \u00d7 64)");
    // Two labels occur twice here, so the whole list is compared. The memory clock rows are the
    // current 96 MHz, which is in brackets among the levels, and the highest level, 1.12 GHz.
    // Values from 1000 MHz up are printed in GHz.
    EXPECT_EQ(rows(*card(p, "Clock (2)")),
              (Strings{"GPU clock=1.10 GHz", "Maximum GPU clock=2.20 GHz", "Maximum GPU clock=2.20 GHz", "Memory clock=96 MHz",
                       "Memory clock=1.12 GHz", "GPU clock levels=500 MHz  [1.10 GHz]  2.20 GHz",
                       "Memory clock levels=[96 MHz]  456 MHz  772 MHz  1.12 GHz", "Power profile=performance",
                       "Performance level=auto"}));
    const Card* status = card(p, "GPU status (2)");
    ASSERT_EQ(status->kind, CardKind::Usage);
    ASSERT_EQ(status->usage.size(), 2u);
    EXPECT_EQ(status->usage[0].label, "Video memory");
    // 8 GiB less 16 MiB, which the figure of this adapter rounds to 7.98 GiB.
    EXPECT_EQ(status->usage[0].total, 8573157376u) << "the sysfs total";
    EXPECT_EQ(status->usage[0].used, 512 * m::MiB);
    EXPECT_EQ(status->usage[1].label, "GTT memory");
    // The CPU-visible row is there because 256 MiB is less than the total. The integrated adapter,
    // where the two are equal, has no such row.
    EXPECT_EQ(rows(*status), (Strings{"GPU load=0 %", "Temperature=38.0 \u00b0C", "Current power=8.0 W", "Voltage=0.712 V",
                                      "CPU-visible video memory=256 MiB", "Memory bus=128 Bit", "Memory type=GDDR6"}));
    EXPECT_EQ(rows(*card(p, "Firmware (2)")),
              (Strings{"GFX ME=0x000005c4 (feat 35)", "SMC=0x004f4200", "SDMA=0x0000001b"}));
    EXPECT_EQ(rows(*card(p, "Chip (2)")), (Strings{"GC=11.0.2", "VCN=4.0.4", "MP1=13.0.7", "DMU=3.2.1", "SDMA=6.0.2"}));
    EXPECT_EQ(rows(*card(p, "Ports (2)")), (Strings{"Not connected=1"}));

    // the integrated one: no link, the visible VRAM is all of it
    const Card* igpu = card(p, "Integrated graphics");
    EXPECT_EQ(row_of(igpu, "PCIe link"), nullptr);
    EXPECT_EQ(row_of(card(p, "GPU status"), "CPU-visible video memory"), nullptr);
    EXPECT_EQ(value(card(p, "Clock"), "Fabric"), "400 MHz  [1.60 GHz]");
    EXPECT_EQ(rows(*card(p, "Ports")), (Strings{"eDP-1=2560x1600", "Not connected=3"}));
    // The diagonal is worked out from the two sides: √(344² + 215²) is about 405.7 mm, and divided
    // by 25.4 that gives 16.0 inches.
    EXPECT_EQ(rows(*card(p, "Monitor")),
              (Strings{"Manufacturer=BOE", "Product ID=0bc9", "Date=2023 (week 1)", "Screen size=2560 \u00d7 1600 (60 Hz)",
                       "Physical size=16.0\" (344 \u00d7 215 mm)", "EDID version=1.4", "EDID size=128 B"}));
    // Position 3 is the first adapter's video card, after the adapter, clock and status cards.
    const Card& v = p.cards[3];
    ASSERT_EQ(v.kind, CardKind::Chips);
    EXPECT_FALSE(v.wide);
    Strings chips, notes;
    for (const auto& c : v.chips) {
        chips.push_back(c.label);
        notes.push_back(c.note);
    }
    EXPECT_EQ(chips, (Strings{"H.264  \u25bc\u25b2", "HEVC  \u25bc\u25b2", "JPEG  \u25bc", "VP9  \u25bc", "AV1  \u25bc\u25b2"}));
    EXPECT_EQ(notes[0], "decode + encode  4096\u00d72304");
    EXPECT_EQ(notes[2], "decode  16384\u00d716384") << "never grouped";
}

TEST_F(GpuPage, OneAdapterSelected) {
    load(m::amd_hybrid);
    std::vector<gpu::Device> adapters = gpu::collect();
    Page p = probe::collect_gpu(adapters, 1);
    EXPECT_EQ(p.selector.selected, 2);
    EXPECT_EQ(p.headline, "Navi 33 [Radeon RX 7700S/7600/7600S/7600M XT/PRO W7600]");
    EXPECT_EQ(p.subline, "Discrete   \u00b7   amdgpu   \u00b7   2 graphics units");
    EXPECT_EQ(stats(p), (Strings{"Compute Units=28", "Shader cores=1,792", "GPU clock=1.10 GHz", "GPU load=0 %",
                                 "Temperature=38 \u00b0C", "Video memory=7.98 GiB"}));
    // Alone on the page, the second adapter loses the " (2)" in its titles.
    EXPECT_EQ(titles(p), (Strings{"Graphics card", "Clock", "GPU status", "Video acceleration [\u25bc decode, \u25b2 encode]",
                                  "Chip", "Firmware", "Ports [0 / 1]"}));
    // The keys keep index 1 although this is the only adapter shown. Renumbering them to 0 would
    // make a refresh fill the page with the readings of the other adapter.
    for (const std::string& k : live_keys(p)) EXPECT_TRUE(util::ends_with(k, ":1")) << k;

    // out of range, or negative: all of them, the first one's headline
    for (int sel : {5, 2, -7}) {
        // With two adapters the valid indexes are 0 and 1, so 2 is the first one past the end. The
        // 15 cards are the 8 of the first adapter and the 7 of the second.
        SCOPED_TRACE(sel);
        Page q = probe::collect_gpu(adapters, sel);
        EXPECT_EQ(q.selector.selected, 0);
        EXPECT_EQ(q.headline, "Phoenix1");
        EXPECT_EQ(q.cards.size(), 15u);
    }
}

TEST_F(GpuPage, IntelI915TwoMonitors) {
    load(m::intel_i915);
    // This overload takes no list and collects the adapters itself.
    Page p = probe::collect_gpu(-1);
    EXPECT_TRUE(p.selector.options.empty()) << "one adapter: no choice";
    EXPECT_EQ(p.headline, "TigerLake-LP GT2 [Iris Xe Graphics]");
    // The count of graphics units appears only when there is more than one.
    EXPECT_EQ(p.subline, "Integrated   \u00b7   i915");
    // 96 execution units in 6 subslices: the count of execution units, not of subslices
    EXPECT_EQ(stats(p), (Strings{"Execution Units=96", "GPU clock=400 MHz"}));
    // There is no status card, since nothing on this machine gives a load, temperature or memory
    // reading. The monitor cards follow the order of the ports.
    EXPECT_EQ(titles(p), (Strings{"Integrated graphics", "Clock", "Ports [2 / 4]", "Monitor [HDMI-A-1]", "Monitor [eDP-1]"}));
    EXPECT_EQ(rows(*card(p, "Integrated graphics")),
              (Strings{"Model=TigerLake-LP GT2 [Iris Xe Graphics]", "Vendor=Intel Corporation", "Driver=i915",
                       "Kernel module=i915", "PCI address=0000:00:02.0", "Execution Units=96"}));
    EXPECT_EQ(rows(*card(p, "Clock")), (Strings{"GPU clock=400 MHz", "Maximum GPU clock=1.30 GHz"}));
    EXPECT_EQ(row_of(card(p, "Clock"), "Maximum GPU clock")->note, "sysfs");
    EXPECT_EQ(rows(*card(p, "Ports")), (Strings{"HDMI-A-1=1920x1080", "eDP-1=1920x1080", "Not connected=2"}));
    // 256 bytes are the base block and one extension block of 128 bytes, which the part in
    // brackets counts. The size comes from √(527² + 296²) ≈ 604.4 mm, or 23.8 inches.
    EXPECT_EQ(rows(*card(p, "Monitor", 0)),
              (Strings{"Model=DELL P2419H", "Manufacturer=DEL", "Product ID=41f3", "Serial number=CFV9N99T0ALB",
                       "Date=2019 (week 12)", "Screen size=1920 \u00d7 1080 (60 Hz)", "Physical size=23.8\" (527 \u00d7 296 mm)",
                       "EDID version=1.3", "EDID size=256 B (1 \u00d7 128 B)"}));
    // a model year: the year without a week; a panel with no serial has no serial row
    EXPECT_EQ(rows(*card(p, "Monitor", 1)),
              (Strings{"Manufacturer=LGD", "Product ID=05f5", "Date=2020", "Screen size=1920 \u00d7 1080 (60 Hz)",
                       "Physical size=14.0\" (309 \u00d7 174 mm)", "EDID version=1.4", "EDID size=128 B"}));
    // The maximum clock has no live key, so a refresh leaves it alone.
    EXPECT_EQ(live_keys(p), (Strings{"stat.gpu_freq:0", "gpu.freq:0"}));
}

TEST_F(GpuPage, IntelXeInterlacedTelevisionAndNoEdid) {
    load(m::intel_xe);
    Page p = probe::collect_gpu(-1);
    EXPECT_EQ(p.headline, "Lunar Lake [Intel Arc Graphics 130V / 140V]");
    EXPECT_TRUE(p.stats.empty()) << "xe is not asked for counts";
    EXPECT_EQ(titles(p), (Strings{"Integrated graphics", "Ports [3 / 4]", "Monitor [DP-1]", "Monitor [HDMI-A-1]",
                                  "Monitor [eDP-1]"}));
    // A connected port without a mode shows the word "Connected" where the others show their mode.
    EXPECT_EQ(rows(*card(p, "Ports")),
              (Strings{"DP-1=Connected", "HDMI-A-1=1920x1080i", "eDP-1=2880x1800", "Not connected=1"}));
    const Card* kvm = card(p, "Monitor", 0);
    // The card is kept without rows and carries a hint, so a display with no EDID is still visible
    // on the page.
    EXPECT_TRUE(kvm->rows.empty());
    EXPECT_EQ(kvm->hint, "connected, but reports no EDID");
    // the frame height of an interlaced mode; a name byte that is not printable left out
    EXPECT_EQ(rows(*card(p, "Monitor", 1)),
              (Strings{"Model=SAMSUNGTV", "Manufacturer=SAM", "Product ID=0516", "Date=2008 (week 50)",
                       "Screen size=1920 \u00d7 1080i (60 Hz)", "Physical size=72.3\" (1600 \u00d7 900 mm)",
                       "EDID version=1.3", "EDID size=256 B (1 \u00d7 128 B)"}));
    // The refresh rate is in the row's extra field, so value() returns the size without it.
    EXPECT_EQ(value(card(p, "Monitor", 2), "Screen size"), "2880 \u00d7 1800");
    EXPECT_EQ(row_of(card(p, "Monitor", 2), "Screen size")->extra, "120 Hz");
    EXPECT_TRUE(replay.log().empty()) << "xe gets no i915 request";
}

// ---- Rules on made-up adapters ------------------------------------------------------------

gpu::Device adapter(const std::string& card, const std::string& driver) {
    // Only the names and IDs are set, and the rest keeps its defaults for the test to fill in. The
    // IDs are the same whatever the driver, so differences between the cases come from the driver
    // name and the fields a test sets.
    gpu::Device d;
    d.card = card;
    d.driver = driver;
    d.vendor_id = 0x1002;
    d.device_id = 0x73bf;
    return d;
}

TEST_F(GpuPage, UnitCounts) {
    empty_tree();
    struct Case {
        const char* what;
        const char* driver;
        // These go into compute_units and shader_cores. For i915 they hold subslices and execution
        // units, so a pair of 6 and 96 must show 96, and 6 alone must show nothing.
        uint32_t cu, cores;
        // The shader_label of the device. It heads the count for amdgpu and i915, while the radeon
        // case leaves it empty and gets "Compute units" with a small u.
        const char* label;
        Strings rows, stats;
    } cases[] = {
        {"amdgpu", "amdgpu", 60, 3840, "Compute Units", {"Compute Units=60", "Shader cores=3,840"},
         {"Compute Units=60", "Shader cores=3,840"}},
        {"i915: execution units, not subslices", "i915", 6, 96, "Execution Units", {"Execution Units=96"},
         {"Execution Units=96"}},
        {"i915 without execution units", "i915", 6, 0, "", {}, {}},
        {"xe subslices", "xe", 8, 0, "", {}, {}},
        {"another driver's count", "radeon", 20, 0, "", {"Compute units=20"}, {"Compute units=20"}},
        {"nothing known", "nouveau", 0, 0, "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gpu::Device d = adapter("card0", c.driver);
        d.compute_units = c.cu;
        d.shader_cores = c.cores;
        d.shader_label = c.label;
        Page p = probe::collect_gpu({d}, -1);
        Strings counts;
        // Everything but the model and driver rows is kept, so a count that should not be there
        // fails the comparison as well as a missing one.
        for (const std::string& r : rows(p.cards[0]))
            if (!util::starts_with(r, "Model=") && !util::starts_with(r, "Driver=")) counts.push_back(r);
        EXPECT_EQ(counts, c.rows);
        EXPECT_EQ(stats(p), c.stats);
    }
    gpu::Device d = adapter("card0", "amdgpu");
    d.compute_units = 60;
    d.shader_cores = 3840;
    d.shader_label = "Compute Units";
    Page p = probe::collect_gpu({d}, -1);
    // The note shows the factors: 3840 cores over 60 units make 64 for each.
    EXPECT_EQ(row_of(&p.cards[0], "Shader cores")->note, "DRM (60 \u00d7 64)");
}

TEST_F(GpuPage, PcieLinkRow) {
    struct Case {
        const char* what;
        // A nullptr means that the file is not written at all, which is not the same as a file
        // that says "Unknown" or "0".
        const char *cur_speed, *cur_width, *max_speed, *max_width;
        // The maximum is added only if it is not below the link in speed or width and is better in
        // at least one. At 8.0 GT/s ×16 a maximum of 16.0 GT/s ×8 is faster but narrower, so it is
        // left out.
        const char* row;  // "-" for none
    } cases[] = {
        {"below the maximum width", "16.0 GT/s PCIe", "8", "16.0 GT/s PCIe", "16", "PCIe 4.0 \u00d78 (max PCIe 4.0 \u00d716)"},
        {"at the maximum", "16.0 GT/s PCIe", "16", "16.0 GT/s PCIe", "16", "PCIe 4.0 \u00d716"},
        {"no maximum", "8.0 GT/s PCIe", "16", nullptr, nullptr, "PCIe 3.0 \u00d716"},
        {"a maximum slower than the link", "16.0 GT/s PCIe", "16", "8.0 GT/s PCIe", "16", "PCIe 4.0 \u00d716"},
        {"a maximum narrower than the link", "8.0 GT/s PCIe", "16", "16.0 GT/s PCIe", "8", "PCIe 3.0 \u00d716"},
        {"link down", "Unknown", "0", "16.0 GT/s PCIe", "16", "-"},
        {"no width", "16.0 GT/s PCIe", nullptr, "16.0 GT/s PCIe", "16", "-"},
        {"a rate below any generation", "2.0 GT/s PCIe", "1", nullptr, nullptr, "2.0 GT/s \u00d71"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree = std::make_unique<fixture::Tree>();
        // This local hides the card() helper inside the loop, so the page's card is reached by
        // position below.
        fixture::DrmCard card(*tree, "card0", "0000:03:00.0", "nouveau", 0x10de, 0x1d10);
        if (c.cur_speed) card.file("current_link_speed", std::string(c.cur_speed) + "\n");
        if (c.cur_width) card.file("current_link_width", std::string(c.cur_width) + "\n");
        if (c.max_speed) card.file("max_link_speed", std::string(c.max_speed) + "\n");
        if (c.max_width) card.file("max_link_width", std::string(c.max_width) + "\n");
        use_tree();
        Page p = probe::collect_gpu(-1);
        ASSERT_FALSE(p.cards.empty());
        const Row* link = row_of(&p.cards[0], "PCIe link");
        // The same form as rows() gives, with "-" when there is no row, so the cases without a
        // link compare as text too.
        std::string got = link ? link->value + (link->extra.empty() ? "" : " (" + link->extra + ")") : "-";
        EXPECT_EQ(got, c.row);
        if (link) {
            EXPECT_EQ(link->note, "current_link_speed");
        }
    }
}

TEST_F(GpuPage, ClockStatusVideoAndFirmwareRules) {
    empty_tree();
    gpu::Device d = adapter("card0", "amdgpu");
    // Each entry is a name, its levels and the current clock in MHz. The level equal to the
    // current clock gets the brackets: 800 does for sclk, while 0 for mclk matches none and leaves
    // the list unmarked.
    d.clocks = {{"sclk", {500, 800, 2100}, 800}, {"mclk", {96, 1000}, 0}, {"fclk", {400}, 400}};
    d.vram_total = 4 * m::GiB;  // GTT unknown: one bar
    // Equal to the total, so the CPU-visible row must not appear.
    d.vram_visible = 4 * m::GiB;
    d.power_w = 0;
    d.voltage_v = 0;
    // Name, version and feature number. The version is printed as eight hex digits, so 27 and 0x1b
    // read the same, and a feature number of 0 is not shown.
    d.firmwares = {{"SMC", 27, 0}, {"VCN", 0x1b, 5}};
    // Even numbers decode and multiples of three encode, so the first four cover all combinations:
    // C0 does both, C1 neither, C2 decodes and C3 encodes. The two zeros are an unknown maximum
    // size, so the notes hold no dimensions.
    for (int i = 0; i < 13; ++i) d.codecs.push_back({"C" + std::to_string(i), i % 2 == 0, i % 3 == 0, 0, 0});
    Page p = probe::collect_gpu({d}, -1);
    EXPECT_EQ(rows(*card(p, "Clock")), (Strings{"GPU clock levels=500 MHz  [800 MHz]  2.10 GHz",
                                                "Memory clock levels=96 MHz  1.00 GHz", "Fabric=[400 MHz]"}));
    const Card* status = card(p, "GPU status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->usage.size(), 1u);
    EXPECT_EQ(rows(*status), (Strings{"Current power=0.0 W"})) << "0 W is a reading, 0 V is none; all VRAM visible";
    EXPECT_EQ(rows(*card(p, "Firmware")), (Strings{"SMC=0x0000001b", "VCN=0x0000001b (feat 5)"}));
    const Card& video = p.cards[3];
    EXPECT_EQ(video.title, "Video acceleration");
    EXPECT_TRUE(video.wide) << "13 codecs";
    EXPECT_EQ(video.chips[0].label, "C0  \u25bc\u25b2");
    EXPECT_EQ(video.chips[1].label, "C1");
    EXPECT_EQ(video.chips[1].note, "");
    EXPECT_EQ(video.chips[2].label, "C2  \u25bc");
    EXPECT_EQ(video.chips[3].label, "C3  \u25b2");
    EXPECT_EQ(video.chips[3].note, "encode");
    // One codec fewer gives 12, the largest number that still fits the narrow card.
    d.codecs.pop_back();
    EXPECT_FALSE(probe::collect_gpu({d}, -1).cards[3].wide) << "12 codecs";

    // nothing known beyond the name: the adapter card alone
    gpu::Device bare = adapter("card0", "");
    Page q = probe::collect_gpu({bare}, -1);
    EXPECT_EQ(titles(q), (Strings{"Graphics card"}));
    // With no driver name the subline is the kind alone, without a separator left over.
    EXPECT_EQ(q.subline, "Discrete");
    EXPECT_TRUE(q.stats.empty());
}

TEST_F(GpuPage, PortsAndMonitors) {
    tree = std::make_unique<fixture::Tree>();
    edidkit::Block bad;
    // An EDID starts with 00, six bytes of FF and another 00. Byte 7 is that last 00, so the block
    // keeps its full length and fails on the header alone.
    bad.set(7, 1);  // a header that is not one
    // Three of the five ports are connected, each with a different EDID: one byte too short, with
    // a broken header, and good. HDMI-A-2 has a good EDID but is disconnected, which shows that
    // the status decides and not the file.
    fixture::DrmCard(*tree, "card0", "0000:03:00.0", "nouveau", 0x10de, 0x1d10)
        .connector("DP-1", "disconnected\n", "")
        .connector("DP-2", "connected\n", "")
        .card_file("card0-DP-2/edid", m::dell_p2419h().substr(0, 127))
        .connector("DP-3", "connected\n", "3840x2160\n")
        .card_file("card0-DP-3/edid", bad.bytes())
        .connector("HDMI-A-1", "connected\n", "1920x1080\n")
        .card_file("card0-HDMI-A-1/edid", m::dell_p2419h())
        .connector("HDMI-A-2", "disconnected\n", "")
        .card_file("card0-HDMI-A-2/edid", m::dell_p2419h());
    use_tree();
    Page p = probe::collect_gpu(-1);
    EXPECT_EQ(titles(p), (Strings{"Graphics card", "Ports [3 / 5]", "Monitor [DP-2]", "Monitor [DP-3]",
                                  "Monitor [HDMI-A-1]"})) << "a port not connected has no monitor card";
    EXPECT_EQ(rows(*card(p, "Ports")),
              (Strings{"DP-2=Connected", "DP-3=3840x2160", "HDMI-A-1=1920x1080", "Not connected=2"}));
    // DP-2 has no mode, so its text comes from the status file and the note names that source.
    EXPECT_EQ(card(p, "Ports")->rows[0].note, "status");
    EXPECT_EQ(card(p, "Monitor", 0)->hint, "connected, but reports no EDID") << "127 bytes";
    EXPECT_EQ(card(p, "Monitor", 1)->hint, "connected, but reports no EDID") << "no header";
    for (const Row& r : card(p, "Monitor", 2)->rows) EXPECT_EQ(r.note, r.name == "Manufacturer" ? "EDID (PnP)" : "EDID");

    // a comma as decimal separator and a dot for groups
    fixture::Separators german(",", ".");
    // The separators object stays in scope to the end of the test, so the pages below are
    // collected under it too. Grouping would turn the screen size into 1.920 × 1.080.
    Page q = probe::collect_gpu(-1);
    EXPECT_EQ(value(card(q, "Monitor", 2), "Physical size"), "23,8\"");
    EXPECT_EQ(value(card(q, "Monitor", 2), "Screen size"), "1920 \u00d7 1080") << "no grouping";

    // every port connected: no count of the others
    tree->file("/sys/devices/pci0000:00/0000:03:00.0/drm/card0/card0-DP-1/status", "connected\n");
    tree->file("/sys/devices/pci0000:00/0000:03:00.0/drm/card0/card0-HDMI-A-2/status", "connected\n");
    Page all = probe::collect_gpu(-1);
    EXPECT_EQ(card(all, "Ports")->subtitle, "5 / 5");
    // Here "-" means that the row is gone, not that it reads 0.
    EXPECT_EQ(value(card(all, "Ports"), "Not connected"), "-");
}

TEST_F(GpuPage, MonitorRowsOfOddEdids) {
    empty_tree();
    struct Case {
        const char* what;
        std::string edid;
        Strings rows;
    } cases[] = {
        {"nothing but the header", edidkit::Block().bytes(), {"Product ID=0000", "EDID version=0.0", "EDID size=128 B"}},
        {"serial number only, never grouped, week 0",
         edidkit::Block().set(12, 0x01).set(13, 0x01).set(14, 0x01).set(15, 0x01).set(17, 20).bytes(),
         {"Product ID=0000", "Serial number=16843009", "Date=2010", "EDID version=0.0", "EDID size=128 B"}},
        {"a week but no year", edidkit::Block().set(16, 10).bytes(), {"Product ID=0000", "EDID version=0.0", "EDID size=128 B"}},
        {"invalid maker, refresh 0",
         edidkit::Block().set(8, 0x6f).set(9, 0x5a).timing(0, 0, 0, 0, 0, 0, 0, 0).timing(1, 1, 640, 0, 480, 0, 0, 0).bytes(),
         {"Product ID=0000", "Screen size=640 \u00d7 480 (0 Hz)", "EDID version=0.0", "EDID size=128 B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree = std::make_unique<fixture::Tree>();
        // The port lists no modes, so a screen size row can only come from the EDID.
        fixture::DrmCard(*tree, "card0", "0000:03:00.0", "", 0x1234, 0x5678)
            .connector("DP-1", "connected\n", "")
            .card_file("card0-DP-1/edid", c.edid);
        use_tree();
        Page p = probe::collect_gpu(-1);
        ASSERT_NE(card(p, "Monitor"), nullptr);
        EXPECT_EQ(rows(*card(p, "Monitor")), c.rows);
    }
}

// ---- Live refresh ------------------------------------------------------------------

TEST_F(GpuPage, RefreshFollowsEachAdapter) {
    load(m::amd_hybrid);
    Page p = probe::collect_gpu(-1);
    const Card* status1 = card(p, "GPU status (2)");
    const Card* status0 = card(p, "GPU status");
    // Collects the addresses of the figures, cards, rows and bars. A refresh has to change texts
    // in place: if it rebuilt a list, addresses held elsewhere, like status0 and status1 here,
    // would dangle.
    auto pointers = [](const Page& pg) {
        std::vector<const void*> v;
        for (const auto& s : pg.stats) v.push_back(&s);
        for (const Card& c : pg.cards) {
            v.push_back(&c);
            for (const auto& r : c.rows) v.push_back(&r);
            for (const auto& b : c.usage) v.push_back(&b);
        }
        return v;
    };
    std::vector<const void*> before = pointers(p);
    Strings shape = titles(p);

    // new readings of both adapters
    m::AmdSensors i = m::phoenix_sensors(), d = m::navi33_sensors();
    i.load = 55;
    // In thousandths of a degree: 51400 becomes 51 °C in the figures and 51.4 °C in the row.
    i.temp_mc = 51400;
    i.vram_used = 300 * m::MiB;
    d.load = 37;
    d.power_w = 0;  // none reported: hwmon has no power
    d.vddgfx_mv = 0;
    d.sclk_mhz = 2100;
    d.vram_used = 6 * m::GiB;
    d.gtt_used = 1 * m::GiB;
    // The node files hold the recorded answers, so rewriting them changes what the next request
    // gets. renderD128 belongs to the first adapter and renderD129 to the second.
    tree->file("/dev/dri/renderD128", m::phoenix_recording(i).text());
    tree->file("/dev/dri/renderD129", m::navi33_recording(d).text());
    tree->file("/sys/devices/pci0000:00/0000:03:00.0/hwmon/hwmon3/temp1_input", "61000\n");
    // The log also holds the requests of the collection, so the checks below start from this
    // position.
    size_t asked = replay.log().size();
    probe::refresh_live_gpu(p);

    EXPECT_EQ(pointers(p), before);
    EXPECT_EQ(titles(p), shape);
    // Only the load and temperature differ from the collected page. Video memory shows the total
    // and has no live key, so the 300 MiB now in use appears in the bar alone.
    EXPECT_EQ(stats(p), (Strings{"Compute Units=12", "Shader cores=768", "GPU clock=800 MHz", "GPU load=55 %",
                                 "Temperature=51 \u00b0C", "Video memory=512 MiB"}));
    EXPECT_EQ(value(status0, "Temperature"), "51.4 \u00b0C");
    EXPECT_EQ(status0->usage[0].used, 300 * m::MiB);
    EXPECT_EQ(value(status1, "GPU load"), "37 %");
    EXPECT_EQ(value(status1, "Temperature"), "61.0 \u00b0C");
    EXPECT_EQ(value(status1, "Current power"), "8.0 W") << "unknown now: the last text stays";
    EXPECT_EQ(value(status1, "Voltage"), "0.712 V");
    EXPECT_EQ(value(card(p, "Clock (2)"), "GPU clock"), "2.10 GHz");
    EXPECT_EQ(status1->usage[0].used, 6 * m::GiB);
    EXPECT_EQ(status1->usage[0].total, 8573157376u) << "the collection's total";
    EXPECT_EQ(status1->usage[1].used, 1 * m::GiB);
    for (size_t k = asked; k < replay.log().size(); ++k) {
        const std::string& l = replay.log()[k];
        EXPECT_TRUE(l.find(" amdgpu 1d ") != std::string::npos || l.find(" amdgpu 19 ") != std::string::npos)
            << "only live values are asked for: " << l;
    }
    // Seven requests for each of the two adapters. A refresh that asked again for each live key or
    // card would log more.
    EXPECT_EQ(replay.log().size() - asked, 2 * 7u) << "each adapter once";

    // the discrete adapter asleep: not asked, its values keep their texts
    tree->file("/sys/devices/pci0000:00/0000:03:00.0/power/runtime_status", "suspended\n");
    d.load = 99;
    tree->file("/dev/dri/renderD129", m::navi33_recording(d).text());
    asked = replay.log().size();
    probe::refresh_live_gpu(p);
    for (size_t k = asked; k < replay.log().size(); ++k) EXPECT_EQ(replay.log()[k].rfind("renderD128 ", 0), 0u);
    EXPECT_EQ(value(status1, "GPU load"), "37 %");
    EXPECT_EQ(status1->usage[0].used, 6 * m::GiB);

    // the page of one adapter asks only that one
    Page one = probe::collect_gpu(0);
    asked = replay.log().size();
    probe::refresh_live_gpu(one);
    for (size_t k = asked; k < replay.log().size(); ++k) EXPECT_EQ(replay.log()[k].rfind("renderD128 ", 0), 0u);
}

TEST_F(GpuPage, RefreshOfBarsInCardsWithoutLiveRows) {
    empty_tree();
    // two adapters whose status cards hold bars only
    tree = std::make_unique<fixture::Tree>();
    // These adapters offer only memory totals and use, which gives a status card with bars and no
    // rows. The adapter index then has to come from the key of the bar itself.
    fixture::DrmCard(*tree, "card0", "0000:03:00.0", "nouveau", 0x10de, 0x1d10)
        .file("mem_info_vram_total", "1073741824\n")
        .file("mem_info_vram_used", "1000\n");
    fixture::DrmCard(*tree, "card1", "0000:04:00.0", "nouveau", 0x10de, 0x1d10)
        .file("mem_info_vram_total", "2147483648\n")
        .file("mem_info_vram_used", "2000\n");
    use_tree();
    Page p = probe::collect_gpu(-1);
    const Card* second = card(p, "GPU status (2)");
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->rows.empty());
    tree->file("/sys/devices/pci0000:00/0000:03:00.0/mem_info_vram_used", "1111\n");
    tree->file("/sys/devices/pci0000:00/0000:04:00.0/mem_info_vram_used", "2222\n");
    probe::refresh_live_gpu(p);
    // A second run over the same readings must leave the same result.
    probe::refresh_live_gpu(p);
    EXPECT_EQ(card(p, "GPU status")->usage[0].used, 1111u);
    EXPECT_EQ(second->usage[0].used, 2222u) << "its own adapter, not the first";
    EXPECT_EQ(second->usage[0].total, 2147483648u);

    // the adapters gone: values stay
    tree->remove("/sys/class/drm/card1");
    // With both the class entry and the reading gone, nothing answers for index 1, so the bar
    // keeps the 2222 of the last refresh.
    tree->remove("/sys/devices/pci0000:00/0000:04:00.0/mem_info_vram_used");
    probe::refresh_live_gpu(p);
    EXPECT_EQ(second->usage[0].used, 2222u);

    // keys of adapters the last collection did not find, and keys without an index
    Page made;
    // A hand-made page can hold keys that a collection would not give: there is no adapter 7 or 12
    // in this tree, so the texts under those indexes must stay "old".
    made.stats = {{"a", "old", "", "stat.gpu_load:7"}, {"b", "old", "", "stat.gpu_freq"}};
    made.cards.emplace_back();
    made.cards[0].rows.emplace_back("r", "old", "", false, "gpu.busy:x", "");
    made.cards[0].rows.emplace_back("s", "old", "", false, "gpu.freq:12", "");
    tree->file("/sys/devices/pci0000:00/0000:03:00.0/gpu_busy_percent", "42\n");
    probe::refresh_live_gpu(made);
    EXPECT_EQ(made.stats[0].value, "old");
    EXPECT_EQ(made.cards[0].rows[0].value, "42 %") << "an index that is no number is 0";
    EXPECT_EQ(made.cards[0].rows[1].value, "old");
}

// ---- The tab ------------------------------------------------------------------------

TEST_F(GpuPage, TheTabExistsWithAnAdapter) {
    load(m::intel_i915);
    std::array<Page, tabs::COUNT> store;
    tabs::Pages pages;
    // The pages are written through these pointers, so store has to outlive the calls to
    // collect_all().
    for (int i = 0; i < tabs::COUNT; ++i) pages[i] = &store[i];
    tabs::Present present = tabs::collect_all(pages, tabs::ALL);
    EXPECT_TRUE(present[static_cast<int>(tabs::Id::Gpu)]);
    EXPECT_EQ(store[static_cast<int>(tabs::Id::Gpu)].headline, "TigerLake-LP GT2 [Iris Xe Graphics]");
    std::vector<tabs::Id> shown = tabs::shown(present);
    // Stops the test before shown[2] could read past the end.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[2], tabs::Id::Gpu) << "after the topology tab";
    // one enumeration: the render node was asked once for each parameter
    EXPECT_EQ(replay.sent_to("renderD128"), (Strings{"i915 " + std::to_string(I915_PARAM_EU_TOTAL),
                                                     "i915 " + std::to_string(I915_PARAM_SUBSLICE_TOTAL)}));
    EXPECT_TRUE(probe::has_gpu());

    tree = std::make_unique<fixture::Tree>();
    tree->dir("/sys/class/drm/");
    use_tree();
    // Assigning to the array clears the pages where they are, so the pointers in pages stay valid
    // for the second collection.
    store = {};
    present = tabs::collect_all(pages, tabs::ALL);
    EXPECT_FALSE(present[static_cast<int>(tabs::Id::Gpu)]);
    EXPECT_FALSE(probe::has_gpu());
    EXPECT_TRUE(probe::collect_gpu(-1).headline.empty());
    EXPECT_TRUE(probe::collect_gpu(-1).cards.empty());
}

// This machine as lspci sees it: a display controller means a graphics tab;
// without any (this build machine) the report has no graphics section.
TEST(GpuThisMachine, TabAgreesWithLspci) {
    // A plain TEST without the fixture, so no root is set and the adapters of the real system are
    // read.
    tabs::apply_language("en");
    std::vector<gpu::Device> adapters = gpu::collect();
    spawn_kit::Result lspci = spawn_kit::run("/usr/bin/lspci", {"-mm", "-n"}, {{"PATH=/usr/bin:/bin"}, "", false});
    if (!lspci.started || lspci.status != 0) GTEST_SKIP() << "no lspci";
    Strings displays;  // addresses of class 03xx functions
    for (const std::string& line : util::split(lspci.out, '\n')) {
        Strings f = util::split(line, ' ');
        // With -mm -n a line starts with the address and the numeric class in quotes, as in
        // 00:02.0 "0300". The opening quote is part of the field, so the prefix to match is a
        // quote and 03, the PCI class of display controllers.
        if (f.size() > 1 && util::starts_with(f[1], "\"03")) displays.push_back(f[0]);
    }
    // LANG=C gives the report in English, which the search for the "Graphics" heading relies on.
    spawn_kit::Result r = spawn_kit::run(CORVELLA_BIN, {"--report"}, {{"LANG=C", "PATH=/usr/bin:/bin"}, "", false});
    ASSERT_EQ(r.status, 0) << r.err;
    bool section = r.out.find("\u2550\u2550 Graphics \u2550") != std::string::npos;
    if (adapters.empty()) {
        EXPECT_FALSE(probe::has_gpu());
        EXPECT_FALSE(section) << "no adapter, no graphics tab";
        // A controller that no DRM driver has taken is no contradiction, so the test is skipped
        // here. The two checks above have run by then and still count.
        if (!displays.empty()) GTEST_SKIP() << "display controllers without a DRM driver";
        return;
    }
    EXPECT_TRUE(section);
    for (const gpu::Device& d : adapters) {
        // An adapter that is no PCI device has no address to look up in the list.
        if (d.pci.empty()) continue;
        // Cuts up to the first colon, so 0000:03:00.0 becomes 03:00.0. The full address is tried
        // as well, because lspci prints the domain when it is not 0000.
        std::string short_address = d.pci.substr(d.pci.find(':') + 1);  // lspci leaves domain 0000 out
        EXPECT_TRUE(std::find(displays.begin(), displays.end(), short_address) != displays.end() ||
                    std::find(displays.begin(), displays.end(), d.pci) != displays.end())
            << d.pci << " is no display controller for lspci";
    }
}

// ---- Golden reports ------------------------------------------------------------------

const golden::Case CASES[] = {
    {"gpu-amd-hybrid", nullptr, "", false, &m::amd_hybrid},
    {"gpu-intel-i915", nullptr, "", false, &m::intel_i915},
    {"gpu-intel-xe", nullptr, "", false, &m::intel_xe},
};
// Each case ties a report name to one of the machine builders used above, so a change to a machine
// in gpu_machines.h touches both its page tests and its golden report.
GOLDEN_REPORTS(Graphics, CASES);

}  // namespace
