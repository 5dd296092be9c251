// The text report's layout, from hand-built pages: frames, the stat line and
// every part of a card in its fixed order.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "bus_trees.h"
#include "disk_fixtures.h"
#include "fixture_kit.h"
#include "hw/ids.h"
#include "i18n.h"
#include "net_machines.h"
#include "probe.h"
#include "probe_disk.h"
#include "probe_net.h"
#include "report.h"
#include "tabs.h"
#include "util.h"

namespace {

// Each mark takes three bytes in UTF-8, so the rule is built by appending a string 38 times; the
// fill constructor of std::string repeats only a single char. The length is the same behind "CPU"
// and "Processor": a longer title does not shorten the rule.
const std::string RULE38 = [] {
    std::string s;
    for (int i = 0; i < 38; ++i) s += "\u2550";
    return s;
}();

// Returns std::string so that expected texts can be joined with +, and looks words up by key so
// that the layout tests hold whatever the language's wording is.
std::string T(const char* key) { return tr(key); }

// English number separators for the length of a test.
class ReportRender : public ::testing::Test {
    // The decimal mark comes first, the thousands mark second. GoogleTest builds a new fixture
    // object for each test, so the pair is in place before a body formats its first number.
    fixture::Separators m_english{".", ","};
};

// The path is the same dummy for all rows. Tests that compare the whole report would fail if it
// were ever printed.
probe::Row row(const std::string& name, const std::string& value, bool locked = false,
               const std::string& extra = "") {
    return probe::Row(name, value, "/sys/some/attribute", locked, "", extra);
}

TEST_F(ReportRender, EmptyPageGivesOnlyItsFrame) {
    probe::Page empty;
    // A section brings its own blank line and title rule, and one more line feed closes the
    // report. An empty page therefore leaves its title standing rather than vanishing.
    EXPECT_EQ(report::render({{"Processor", &empty}}, "ACME Box 9"),
              "Corvella 1.0 (Build 35) \u2014 ACME Box 9\n"
              "\n"
              "\u2550\u2550 Processor " + RULE38 + "\n"
              "\n");
    // Without sections only the closing line feed follows the header line.
    EXPECT_EQ(report::render({}, "host"), "Corvella 1.0 (Build 35) \u2014 host\n\n");
}

TEST_F(ReportRender, HeadlineSublineAndStatLine) {
    probe::Page p;
    p.headline = "AMD Ryzen 7 7840U";
    p.subline = "Zen 4   \u00b7   Phoenix";
    // A unit is set off by a space only where there is one: "Cores: 8" but "Clock: 5.1 GHz". The
    // fourth text, "stat.load", stays out of the line.
    p.stats = {{"Cores", "8", "", ""}, {"Load", "\u2026", "", "stat.load"}, {"Clock", "5.1", "GHz", ""}};
    probe::Page second;
    // No headline and no stats: the missing parts must leave no blank line around the subline.
    second.subline = "only a subline";
    EXPECT_EQ(report::render({{"CPU", &p}, {"Next", &second}}, "m"),
              "Corvella 1.0 (Build 35) \u2014 m\n"
              "\n\u2550\u2550 CPU " + RULE38 + "\n"
              "AMD Ryzen 7 7840U\n"
              "Zen 4   \u00b7   Phoenix\n"
              "Cores: 8   \u00b7   Load: \u2026   \u00b7   Clock: 5.1 GHz\n"
              "\n\u2550\u2550 Next " + RULE38 + "\n"
              "only a subline\n"
              "\n");
}

TEST_F(ReportRender, RowsLockedColumnsAndExtra) {
    probe::Card c;
    c.title = "Firmware";
    c.subtitle = "UEFI";
    c.rows.push_back(row("Vendor", "Insyde"));
    c.rows.push_back(row("Date", "2024-01-02", false, "1 year"));
    // The value is filled although the row is locked, so the test can tell a hidden value from one
    // that was never there.
    probe::Row locked = row("Serial", "ABC123", true);
    locked.cols = {"x", "y"};  // locked wins over columns
    c.rows.push_back(locked);
    probe::Row table = row("eth0", "ignored");
    // Columns take the place of the value, which is why "ignored" must not turn up in the text.
    table.cols = {"up", "1 Gbit/s", "12 MiB"};
    c.rows.push_back(table);
    // a NUMA node without memory, one without processors: no separator that
    // nothing follows, but an empty first column keeps its place
    probe::Row node = row("node1", "");
    // Trailing empty columns are dropped together with their separators: three columns print as
    // "4–7" alone.
    node.cols = {"4\u20137", "", ""};
    c.rows.push_back(node);
    probe::Row memory_only = row("node2", "");
    // The separator is kept here because something follows it. The space after the colon plus the
    // three before the dot give the four spaces in the expected line.
    memory_only.cols = {"", "16.0 GiB"};
    c.rows.push_back(memory_only);
    // A row with no value still prints its name, the colon and one space.
    c.rows.push_back(row("Empty", ""));
    probe::Page p;
    p.cards = {c};
    std::string text = report::render({{"Board", &p}}, "m");
    // The block is matched from the blank line before its title to the one after its last row, so
    // an extra or missing row inside it breaks the match.
    EXPECT_NE(text.find("\n"
                        "\n\u2500\u2500 Firmware  (UEFI)\n"
                        "    Vendor: Insyde\n"
                        "    Date: 2024-01-02  (1 year)\n"
                        "    Serial: " + T("msg.needs_root") + "\n"
                        "    eth0: up   \u00b7   1 Gbit/s   \u00b7   12 MiB\n"
                        "    node1: 4\u20137\n"
                        "    node2:    \u00b7   16.0 GiB\n"
                        "    Empty: \n"
                        "\n"),
              std::string::npos)
        << text;
    // Finding the block does not rule out a second print elsewhere, so the hidden texts are
    // searched for in the whole report.
    EXPECT_EQ(text.find("ABC123"), std::string::npos);
    EXPECT_EQ(text.find("ignored"), std::string::npos);
}

TEST_F(ReportRender, CachesCountEqualInstancesAndListUnequalOnes) {
    probe::Card c;
    c.title = "Caches";
    // The cards print in list order, not by level: L1i is level 1 and still comes last. Eight
    // equal instances of 49152 bytes fold into "8 × 48.0 KiB" beside the total of 393216 bytes,
    // 384 KiB. Unequal ones are added up, 2.00 + 1.00 MiB. A single instance or an empty list gets
    // no parentheses, as it would only repeat the total.
    c.caches = {
        {1, "L1d", "Data", 49152 * 8, std::vector<uint64_t>(8, 49152), "12", "64", "per core"},
        {2, "L2", "Unified", 3 * 1048576, {2 * 1048576, 1048576}, "", "", ""},
        {3, "L3", "Unified", 16 * 1048576, {16 * 1048576}, "16", "64", "shared by 16"},
        {1, "L1i", "Instruction", 32768, {}, "", "", ""},
    };
    probe::Page p;
    p.cards = {c};
    std::string text = report::render({{"CPU", &p}}, "m");
    EXPECT_NE(text.find("\u2500\u2500 Caches\n"
                        "    L1d: 384 KiB  (8 \u00d7 48.0 KiB)  per core\n"
                        "    L2: 3.00 MiB  (2.00 MiB + 1.00 MiB)\n"
                        "    L3: 16.0 MiB  shared by 16\n"
                        "    L1i: 32.0 KiB\n"),
              std::string::npos)
        << text;
}

TEST_F(ReportRender, ChipsCoresSlotsUsageAndHintInFixedOrder) {
    probe::Card c;
    c.title = "Everything";
    // filled in reverse of the printing order: the order is the report's own
    c.hint = "Connect hardware-observe";
    // A bar whose total is zero prints no line, so Swap is missing from the expected text while
    // RAM stays.
    c.usage = {{"RAM", 4ull << 30, 16ull << 30, ""}, {"Swap", 0, 0, ""}};
    hw::MemoryModule full;
    full.locator = "DIMM_A1";
    full.size_bytes = 16ull << 30;
    full.type = "DDR5";
    full.configured_speed = "5600 MT/s";
    // Differs from the configured speed on purpose: the module line shows 5600 MT/s, the speed it
    // is set to.
    full.speed = "6000 MT/s";
    full.manufacturer = "Kingston";
    full.part_number = "KF556C40-16";
    // Must not reach the report; the comparison of the whole text below would show it.
    full.serial = "SECRET";
    // Has a size but no locator, so the line falls back to the number stored with the slot and
    // prints "Slot 2".
    hw::MemoryModule bare;
    bare.size_bytes = 8ull << 30;
    hw::MemoryModule empty_named;
    // Size zero is what marks a slot as empty; the name, if there is one, is still used.
    empty_named.locator = "DIMM_B1";
    hw::MemoryModule empty_unnamed;
    c.slots = {{full, 1}, {bare, 2}, {empty_named, 3}, {empty_unnamed, 4}};
    probe::Core busy;
    busy.index = 12;
    busy.package = 1;
    busy.core_id = 6;
    // Clocks are in kHz: 3600000 prints as 3.60 GHz, and the 800000 further down as 800 MHz. The
    // limits set next to it are left out of the line.
    busy.cur_khz = 3600000;
    busy.min_khz = 400000;
    busy.max_khz = 5100000;
    busy.governor = "powersave";
    busy.kind = "P";
    probe::Core sparse;
    // Only the index is set. Package, core id and clock must then be absent, not printed as zero.
    sparse.index = 3;
    probe::Core off;
    off.index = 7;
    // Zero is a real package and core id and has to be printed, unlike the unset ones of the core
    // before.
    off.package = 0;
    off.core_id = 0;
    off.cur_khz = 800000;
    off.online = false;
    c.cores = {busy, sparse, off};
    // Chips share one line, joined by commas, and the detail "CPUID 7" is dropped.
    c.chips = {{"AVX2", "CPUID 7"}, {"AES", ""}, {"SHA", ""}};
    c.caches = {{2, "L2", "Unified", 1048576, {1048576}, "", "", ""}};
    c.rows = {row("Name", "value")};
    probe::Page p;
    p.cards = {c};
    // The whole text is compared, so this pins both the order of the parts and everything that is
    // left out.
    EXPECT_EQ(report::render({{"X", &p}}, "m"),
              "Corvella 1.0 (Build 35) \u2014 m\n"
              "\n\u2550\u2550 X " + RULE38 + "\n"
              "\n\u2500\u2500 Everything\n"
              "    Name: value\n"
              "    L2: 1.00 MiB\n"
              "    AVX2, AES, SHA\n"
              "    CPU 12  " + T("f.package_id") + " 1  " + T("f.core_id") + " 6  3.60 GHz  powersave  [P]\n"
              "    CPU 3\n"
              "    CPU 7  " + T("f.package_id") + " 0  " + T("f.core_id") + " 0  800 MHz  " + T("value.offline") + "\n"
              "    DIMM_A1: 16.0 GiB DDR5 @ 5600 MT/s  Kingston KF556C40-16\n"
              "    Slot 2: 8.00 GiB\n"
              "    DIMM_B1: " + T("value.slot_empty") + "\n"
              "    Slot 4: " + T("value.slot_empty") + "\n"
              "    RAM: 4.00 / 16.00 GiB\n"
              "    (Connect hardware-observe)\n"
              "\n");
}

TEST_F(ReportRender, EmptyCardsAreSkippedDiagramAndZeroBarsGiveATitle) {
    probe::Card none;
    none.title = "Nothing";
    // The kind alone gives a card no content; with nothing to print, its title goes too.
    none.kind = probe::CardKind::Usage;
    probe::Card diagram;
    diagram.title = "Topology";
    diagram.kind = probe::CardKind::Diagram;
    // One node is enough to make the card count as filled. The text shows only the title, since
    // the drawing itself is not written out.
    diagram.diagram.children.push_back(probe::TopoNode());
    probe::Card zero_bar;
    zero_bar.title = "Swap";
    // The bar is not printed, yet its entry keeps the card from being skipped.
    zero_bar.usage = {{"Swap", 0, 0, ""}};
    probe::Card hint_only;
    hint_only.title = "Modules";
    hint_only.hint = "needs root";
    // Makes no difference to the text: the hint prints in parentheses as any other.
    hint_only.hint_elevates = true;
    probe::Page p;
    p.cards = {none, diagram, zero_bar, hint_only};
    EXPECT_EQ(report::render({{"T", &p}}, "m"),
              "Corvella 1.0 (Build 35) \u2014 m\n"
              "\n\u2550\u2550 T " + RULE38 + "\n"
              "\n\u2500\u2500 Topology\n"
              "\n\u2500\u2500 Swap\n"
              "\n\u2500\u2500 Modules\n"
              "    (needs root)\n"
              "\n");
}

TEST_F(ReportRender, NumbersCarryTheLanguageSeparators) {
    // Replaces the English pair the fixture has just set, before anything is formatted.
    util::set_number_format(",", ".");
    probe::Card c;
    c.title = "C";
    // The total is taken from its own field, not summed: 1536 MiB gives 1,50 GiB, while 1200 ×
    // 1,25 MiB would be 1500 MiB. The count of 1200 is large enough to need the thousands mark.
    c.caches = {{3, "L3", "Unified", 1536ull << 20, std::vector<uint64_t>(1200, 1280 * 1024), "", "", ""}};
    // 3 << 29 bytes is one and a half GiB, so the decimal mark shows in the used part as well.
    c.usage = {{"RAM", 3ull << 29, 2ull << 30, ""}};
    probe::Page p;
    p.cards = {c};
    std::string text = report::render({{"T", &p}}, "m");
    EXPECT_NE(text.find("    L3: 1,50 GiB  (1.200 \u00d7 1,25 MiB)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    RAM: 1,50 / 2,00 GiB\n"), std::string::npos) << text;
}

// ---- Tabs and their collection --------------------------------------------

TEST(Tabs, TableOrderNamesAndTitleKeys) {
    const char* names[] = {"cpu", "topo", "gpu", "board", "memory", "disk", "pci", "usb", "net"};
    const char* keys[] = {"tree.cpu",    "sec.topology", "tree.graphics", "sec.mainboard", "tree.memory",
                          "tree.storage", "tree.pci",     "tree.usb",      "tree.network"};
    const bool optional[] = {false, false, true, false, false, true, true, true, true};
    // The three arrays need one entry for each tab, in table order, because the loop runs to
    // tabs::COUNT.
    for (int i = 0; i < tabs::COUNT; ++i) {
        // Id and table position must agree: an Id cast to int is used as an index into Present and
        // Pages.
        EXPECT_EQ(static_cast<int>(tabs::INFO[i].id), i);
        EXPECT_STREQ(tabs::INFO[i].name, names[i]);
        EXPECT_STREQ(tabs::INFO[i].title_key, keys[i]);
        EXPECT_EQ(tabs::INFO[i].optional, optional[i]) << names[i];
    }
}

TEST(Tabs, ShownKeepsDisplayOrderWithOptionalTabs) {
    using tabs::Id;
    tabs::Present all;
    all.fill(true);
    EXPECT_EQ(tabs::shown(all), (std::vector<Id>{Id::Cpu, Id::Topo, Id::Gpu, Id::Board, Id::Memory, Id::Disk,
                                                  Id::Pci, Id::Usb, Id::Net}));
    // The braces set all flags to false, so only the tabs named in the loop are shown.
    tabs::Present some{};
    for (Id id : {Id::Cpu, Id::Topo, Id::Board, Id::Memory, Id::Pci, Id::Disk})
        some[static_cast<int>(id)] = true;
    // storage stands before PCI although PCI is collected first
    EXPECT_EQ(tabs::shown(some), (std::vector<Id>{Id::Cpu, Id::Topo, Id::Board, Id::Memory, Id::Disk, Id::Pci}));
}

TEST(Tabs, CollectAllReplacesFixedPagesAndLeavesAbsentOnes) {
    fixture::Tree empty;  // a machine without any hardware source
    fixture::Root root(empty.root());
    std::array<probe::Page, tabs::COUNT> store;
    tabs::Pages pages;
    for (int i = 0; i < tabs::COUNT; ++i) {
        // A marker to tell replaced pages from untouched ones afterwards.
        store[i].headline = "old";
        // Pages holds pointers only; the store must outlive it and the sections made from it.
        pages[i] = &store[i];
    }
    tabs::Present present = tabs::collect_all(pages, tabs::ALL);
    for (int i = 0; i < tabs::COUNT; ++i) {
        SCOPED_TRACE(tabs::INFO[i].name);
        EXPECT_EQ(present[i], !tabs::INFO[i].optional);
        // a fixed page is replaced whole; an absent optional page keeps what it had
        EXPECT_EQ(store[i].headline == "old", tabs::INFO[i].optional);
    }
    std::vector<report::Section> secs = report::sections(pages, present);
    // Stops the test here on a wrong count, as the checks below index into the list. The four are
    // the tabs that are not optional, so the board comes third once graphics is left out.
    ASSERT_EQ(secs.size(), 4u);
    EXPECT_EQ(secs[0].title, T("tree.cpu"));
    EXPECT_EQ(secs[2].title, T("sec.mainboard"));
    // The section points at the caller's page and does not hold a copy.
    EXPECT_EQ(secs[3].page, &store[static_cast<int>(tabs::Id::Memory)]);
}

// A report saved from the window (report::window_report) prints the All
// views of the PCI, storage and network pages as --report does, keeping the
// texts the last tick wrote into their live rows; a chosen drive or
// interface prints as shown.
TEST(Tabs, SavedReportPrintsTheReportsAllViews) {
    fixture::Tree tree(bustrees::workstation() + diskfix::many_drives(3, 3));
    netmachines::laptop(tree);
    fixture::Root root(tree.root());
    fixture::Separators english(".", ",");
    fixture::Env snap("SNAP_NAME", nullptr);
    I18n::instance().set_language("en");
    hw::Ids::reload();
    // Both sources stay set for the whole process until the resets at the end. Use EXPECT rather
    // than ASSERT in this test: an ASSERT that fails returns early and would leave them set for
    // later tests.
    probe::disk::set_fs_usage_source(fixture::fs_usage_from_file);
    probe::net::set_address_source(fixture::addresses_from_file);
    std::array<probe::Page, tabs::COUNT> shown_store, report_store;
    tabs::Pages shown, full;
    // Two separate stores: one is collected as the window shows it, the other for the report
    // audience, so that both texts can be compared.
    for (int i = 0; i < tabs::COUNT; ++i) {
        shown[i] = &shown_store[i];
        full[i] = &report_store[i];
    }
    const tabs::Present present = tabs::collect_all(shown, tabs::ALL);
    EXPECT_EQ(tabs::collect_all(full, tabs::ALL, probe::Audience::Report), present);
    // Makes sure the three pages in question are really there; otherwise equal texts would prove
    // little.
    for (tabs::Id id : {tabs::Id::Pci, tabs::Id::Disk, tabs::Id::Net}) EXPECT_TRUE(present[static_cast<int>(id)]);
    EXPECT_EQ(report::window_report(report::sections(shown, present), "m"),
              report::render(report::sections(full, present), "m"));

    // what a tick wrote; a drive and an interface chosen
    auto page = [](const tabs::Pages& pages, tabs::Id id) -> probe::Page& { return *pages[static_cast<int>(id)]; };
    // The same value goes into both stores. The window's text must carry it over into the All view
    // instead of printing what a new collection finds.
    for (const tabs::Pages* pages : {&shown, &full})
        for (probe::Card& c : page(*pages, tabs::Id::Pci).cards)
            for (probe::Row& r : c.rows)
                if (r.live == "pci.link:0000:01:00.0") r.value = "PCIe 4.0 \u00d716";
    // Assignment runs from right to left, so both stores receive the same page for the chosen
    // drive and differ only in the PCI page.
    page(shown, tabs::Id::Disk) = page(full, tabs::Id::Disk) = tabs::collect(tabs::Id::Disk, 1);
    page(shown, tabs::Id::Net) = page(full, tabs::Id::Net) = tabs::collect(tabs::Id::Net, 2);
    const std::string saved = report::window_report(report::sections(shown, present), "m");
    EXPECT_EQ(saved, report::render(report::sections(full, present), "m"));
    // Equality would also hold if both texts lacked the live value, so it is looked for by itself.
    EXPECT_NE(saved.find("AD102 [GeForce RTX 4090]: PCIe 4.0 \u00d716"), std::string::npos);
    probe::disk::set_fs_usage_source(nullptr);
    probe::net::set_address_source(nullptr);
}

}  // namespace
