// The memory page: the meminfo reader, the firmware-map verdict, the page
// built from meminfo and the privileged data (usage, modules, slots, the
// bank selector, the elevation hints), the swap, kernel memory and huge
// pages cards, the live refresh, the DDR5 SPD decoder and its EEPROM
// location, the recorded SMBIOS tables against dmidecode, and this machine
// against /proc/meminfo, free, /proc/swaps and /sys/kernel/mm/hugepages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>

#include "fixture_kit.h"
#include "golden_kit.h"
#include "hw/root_data.h"
#include "i18n.h"
#include "memory_kit.h"
#include "probe.h"
#include "probe_ram.h"
#include "smbios_kit.h"
#include "spawn_kit.h"
#include "tabs.h"
#include "util.h"

namespace {

using probe::Card;
using probe::CardKind;
using probe::Page;
using probe::Row;
namespace ram = probe::ram;

// ---- Helpers -------------------------------------------------------------------

// The privileged record and the root answer of a test, put back afterwards.
class MemoryPage : public ::testing::Test {
protected:
    // The literal texts expected below are English, so the language is set before anything builds
    // a page. The blank record and the root answer of 0 together give the starting point of an
    // ordinary user who has not elevated; tests that want more fill the record through
    // give_modules or set the answer themselves.
    void SetUp() override {
        tabs::apply_language("en");
        // The copy has to come before the next line blanks the shared record, or TearDown would
        // put back an empty one.
        saved_ = hw::RootData::instance();
        hw::RootData::instance() = hw::RootData();
        hw::set_running_as_root(0);
    }
    // Runs after a failed ASSERT as well, so a test that returns early in German or as root does
    // not leak that state into the next one.
    void TearDown() override {
        hw::RootData::instance() = saved_;
        hw::set_running_as_root(-1);
        tabs::apply_language("en");
    }
    // A copy by value: instance() hands out a reference and the tests overwrite the record behind
    // it in place.
    hw::RootData saved_;
};

// The result points into p.cards, so it holds as long as the page lives and its card list is left
// alone. Titles are compared with the translation at the time of the call, so the language must
// still be the one the page was built in.
std::vector<const Card*> cards_titled(const Page& p, const char* key) {
    std::vector<const Card*> out;
    for (const Card& c : p.cards)
        if (c.title == tr(key)) out.push_back(&c);
    return out;
}
// Several cards may share a title (the slots card and the SPD cards do); this gives the first in
// page order, or null. Calling it on a temporary page works only within that one statement,
// because the page dies at its end.
const Card* card(const Page& p, const char* key) {
    std::vector<const Card*> all = cards_titled(p, key);
    return all.empty() ? nullptr : all.front();
}
// A null card is accepted and gives null, so a lookup can be chained onto card() without a check
// between. The name is the finished label and is not translated here.
const Row* row_named(const Card* c, const std::string& name) {
    if (!c) return nullptr;
    for (const Row& r : c->rows)
        if (r.name == name) return &r;
    return nullptr;
}
// The value of row `key` (a translation key, or a fixed label) of the card, "-" when absent.
std::string row(const Card* c, const char* key) {
    const Row* r = row_named(c, tr(key));
    return r ? r->value : "-";
}
// Joins value and unit with a blank, as in "5600 MT/s", and leaves the blank out when the unit is
// empty. An absent stat gives "-", the same mark row() uses, so a comparison fails with a readable
// text instead of a crash.
std::string stat(const Page& p, const char* key) {
    for (const auto& s : p.stats)
        if (s.label == tr(key)) return s.value + (s.unit.empty() ? "" : " " + s.unit);
    return "-";
}
std::vector<std::string> stat_labels(const Page& p) {
    std::vector<std::string> v;
    for (const auto& s : p.stats) v.push_back(s.label);
    return v;
}
// A null card gives an empty list, so a missing card shows up as a mismatch of names.
std::vector<std::string> row_names(const Card* c) {
    std::vector<std::string> v;
    if (c)
        for (const Row& r : c->rows) v.push_back(r.name);
    return v;
}
std::vector<std::string> titles(const Page& p) {
    std::vector<std::string> v;
    for (const Card& c : p.cards) v.push_back(c.title);
    return v;
}
// Null means either no usage card or no such bar on it; tests that read a figure through the
// pointer rely on the bar being there.
const probe::UsageBar* bar(const Page& p, const char* key) {
    const Card* c = card(p, "sec.usage");
    if (!c) return nullptr;
    for (const probe::UsageBar& b : c->usage)
        if (b.label == tr(key)) return &b;
    return nullptr;
}

using memory_kit::GiB_kB;
using memory_kit::Image;
using memory_kit::meminfo;
using memory_kit::memmap;


// Builds one slot. A size of 0 GiB stands for an empty slot and leaves all but the locator and the
// bank unset. The rated speed (6000) differs from the default configured one (5600) on purpose of
// the checks: the expected text then tells which of the two the page took.
hw::MemoryModule module(const std::string& locator, const std::string& bank, uint64_t gib, const std::string& type = "DDR5",
                        const std::string& configured = "5600 MT/s") {
    hw::MemoryModule m;
    m.locator = locator;
    m.bank = bank;
    // Whole GiB only; a test that needs an odd size writes size_bytes in the shared record
    // afterwards.
    m.size_bytes = gib << 30;
    if (gib) {
        m.type = type;
        m.form_factor = "DIMM";
        m.speed = "6000 MT/s";
        m.configured_speed = configured;
        m.manufacturer = "Kingston";
        m.part_number = "KF560C36-16";
    }
    return m;
}

// Replaces the module list and the capacity and marks the record as available; other fields keep
// what they had. A page already built is not changed by it, so collect_memory has to be called
// again.
void give_modules(const std::vector<hw::MemoryModule>& mods, uint64_t max_capacity = 0) {
    hw::RootData& rd = hw::RootData::instance();
    rd.memory = mods;
    rd.max_capacity = max_capacity;
    rd.available = true;
}

// ---- meminfo -------------------------------------------------------------------

TEST_F(MemoryPage, MeminfoLinesIntoFigures) {
    // The tree holds the files and fixture::Root makes the probe read them in place of the real
    // system. Each test follows this pair, with the Root living as long as the reads that need it.
    fixture::Tree t;
    // One line for each oddity: a count without a unit, a line without a colon, a name with
    // nothing after it, a repeated name, blanks around a name, a word where a number belongs and a
    // number too long for 64 bits.
    t.file("/proc/meminfo",
           "MemTotal:       512 kB\nHugePages_Total:       0\nno colon here\nName:\nTwice:  1 kB\nTwice:  2 kB\n"
           " Spaced :  7 kB\nWords: none\nHuge:  99999999999999999999 kB\n");
    fixture::Root root(t.root());
    ram::Meminfo m = ram::read_meminfo_kb();
    EXPECT_EQ(m.at("MemTotal"), 512u);
    EXPECT_EQ(ram::kb(m.at("MemTotal")), 524288u);
    // Presence and value are checked apart, because the huge pages card shows a row for a count of
    // 0 but none for a missing field.
    ASSERT_EQ(m.count("HugePages_Total"), 1u) << "a field of 0 is present";
    EXPECT_EQ(m.at("HugePages_Total"), 0u);
    EXPECT_EQ(m.count("no colon here"), 0u);
    // A name with a colon and no figure is still entered, with 0; only the line without a colon is
    // dropped.
    EXPECT_EQ(m.at("Name"), 0u);
    EXPECT_EQ(m.at("Twice"), 2u) << "the later line wins";
    EXPECT_EQ(m.at("Spaced"), 7u);
    EXPECT_EQ(m.at("Words"), 0u);
    // Seven names: MemTotal, HugePages_Total, Name, Twice (once, though it is there two times),
    // Spaced, Words and Huge.
    EXPECT_EQ(m.size(), 7u);
    // UINT64_MAX / 1024 + 1 is 2^54, the first figure whose product with 1024 no longer fits:
    // plain multiplication would give 0.
    EXPECT_EQ(ram::kb(UINT64_MAX / 1024 + 1), UINT64_MAX) << "a damaged figure saturates instead of wrapping";
    // used_part is total minus the rest, held at 0: 10 and 4 give 6, while 4 and 10 would wrap to
    // a huge number without the limit.
    EXPECT_EQ(ram::used_part(10, 4), 6u);
    EXPECT_EQ(ram::used_part(4, 10), 0u);
    EXPECT_EQ(ram::used_part(4, 4), 0u);

    fixture::Tree none;
    // The second Root takes over while the first is still in scope, so this read sees a tree
    // without /proc/meminfo and gives an empty map.
    fixture::Root empty(none.root());
    EXPECT_TRUE(ram::read_meminfo_kb().empty());
}

// ---- the firmware memory map -----------------------------------------------------

TEST_F(MemoryPage, FirmwareReservesMemoryOnlyBeyondTheKernelsOwnShare) {
    // The ends of the map's ranges are inclusive, hence the "- 1" in the entries below: 0 to 16 *
    // G - 1 is exactly 16 GiB.
    const uint64_t G = 1ull << 30, M = 1ull << 20;
    using Map = std::vector<std::tuple<uint64_t, uint64_t, std::string>>;
    // This machine's map (a 24 GiB guest): the PCIe configuration window
    // below 4 GiB is reserved, and the kernel keeps 476 MiB of RAM at boot.
    const Map here = {{0x0, 0x9fbff, "System RAM"},
                      {0x9fc00, 0xfffff, "Reserved"},
                      {0x100000, 0xbfffffff, "System RAM"},
                      {0xeec00000, 0xfebfffff, "Reserved"},
                      {0x100000000, 0x63fffffff, "System RAM"}};
    // The map's three RAM ranges come to just under 24 GiB and this MemTotal is 476 MiB less. The
    // allowance for that much RAM is about 384 MiB (a 64th) plus 256 MiB, so 640 MiB, and the gap
    // stays inside it.
    const uint64_t here_total = 24678068ull * 1024;
    // 16 GiB of RAM in one range; the allowance is 256 MiB of page records + 256 MiB.
    const uint64_t ram16 = 16 * G, allowance16 = ram16 / 64 + 256 * M;
    // An empty crash string means that no kexec_crash_size file is written. With 16 GiB the
    // allowance is 512 MiB, and a crash area of 536870912 bytes raises it to 1 GiB. In the
    // reserved-ranges case RAM is 4 GiB and the allowance 320 MiB, so a gap of 200 MiB passes;
    // counting the reserved GiB as RAM would turn the verdict. The last case has a length of 2^64,
    // which would wrap to 0 if computed as end - start + 1.
    struct Case {
        const char* what;
        Map map;
        std::string crash;  // /sys/kernel/kexec_crash_size
        uint64_t memtotal;
        bool want;
    } cases[] = {
        {"this machine: nothing is reserved", here, "0", here_total, false},
        {"the kernel's share exactly", {{0, ram16 - 1, "System RAM"}}, "", ram16 - allowance16, false},
        {"one byte beyond it", {{0, ram16 - 1, "System RAM"}}, "", ram16 - allowance16 - 1, true},
        {"a crash-kernel area is the kernel's too", {{0, ram16 - 1, "System RAM"}}, "536870912",
         ram16 - allowance16 - 512 * M, false},
        {"2 GiB held back", {{0, ram16 - 1, "System RAM"}}, "0", 14 * G, true},
        {"reserved ranges are no memory",
         {{0, 2 * G - 1, "System RAM"}, {2 * G, 3 * G - 1, "Reserved"}, {3 * G, 4 * G - 1, "ACPI Tables"},
          {4 * G, 6 * G - 1, "System RAM"}},
         "", 4 * G - 200 * M, false},
        {"no System RAM at all", {{0, 64 * G, "Reserved"}}, "", 1 * G, false},
        {"an empty end or an end below the start is skipped",
         {{0, 4 * G - 1, "System RAM"}, {4 * G, 0, "System RAM"}, {8 * G, 1, "System RAM"}}, "", 4 * G - 200 * M,
         false},
        {"a range over the whole address space", {{0, UINT64_MAX, "System RAM"}}, "", 16 * G, true},
    };
    for (const Case& c : cases) {
        // A new tree for each case, since the maps differ in length and entries left from a longer
        // one would be counted in the next.
        fixture::Tree t;
        memmap(t, c.map);
        if (!c.crash.empty()) t.file("/sys/kernel/kexec_crash_size", c.crash + "\n");
        fixture::Root root(t.root());
        EXPECT_EQ(ram::firmware_reserves_memory(c.memtotal), c.want) << c.what;
    }
    {
        fixture::Tree t;
        memmap(t, {{0, 4 * G - 1, "System RAM"}, {4 * G, 0, "System RAM"}});
        // Overwrites the end file memmap wrote for the second range, so this entry has an end that
        // is empty rather than 0.
        t.file("/sys/firmware/memmap/1/end", "");
        t.file("/sys/firmware/memmap/2/start", "0x200000000\n");  // no end file at all
        t.file("/sys/firmware/memmap/2/type", "System RAM\n");
        fixture::Root root(t.root());
        // Both damaged entries drop out and 4 GiB remain: the gap of 200 MiB is below the
        // allowance of 64 + 256 MiB. If either were taken as a long range, the answer would be
        // true.
        EXPECT_FALSE(ram::firmware_reserves_memory(4 * G - 200 * M));
    }
    fixture::Tree none;
    fixture::Root root(none.root());
    // Even a MemTotal of one byte gives no verdict when there is no RAM range to compare it with.
    EXPECT_FALSE(ram::firmware_reserves_memory(1)) << "no map";
}

// ---- the page frame --------------------------------------------------------------

TEST_F(MemoryPage, WithoutPrivilegedDataTheUsageCardAndTheElevationHints) {
    fixture::Tree t;
    // Total 15.5 GiB less 12 GiB available makes 3.5 GiB used, which is 22.6 % and is shown as 23
    // %. MemFree is 8 GiB, so a page that subtracted it instead would show 48 %.
    t.file("/proc/meminfo", meminfo({{"MemTotal", 15 * GiB_kB + GiB_kB / 2},
                                     {"MemFree", 8 * GiB_kB},
                                     {"MemAvailable", 12 * GiB_kB},
                                     {"Buffers", 512 * 1024},
                                     {"Cached", 3 * GiB_kB},
                                     {"Shmem", 256 * 1024},
                                     {"SwapTotal", 8 * GiB_kB},
                                     {"SwapFree", 6 * GiB_kB}}));
    // the firmware map lists 17 GiB of RAM, of which the kernel does not get 1.5 GiB: more than its own share
    memmap(t, {{0, (17ull << 30) - 1, "System RAM"}});
    fixture::Root root(t.root());
    Page p = probe::collect_memory(-1);
    // Without modules the headline falls back to MemTotal, and the subline, which is made from
    // module data, stays empty.
    EXPECT_EQ(p.headline, "15.5 GiB");
    EXPECT_EQ(p.subline, "");
    EXPECT_EQ(stat_labels(p), (std::vector<std::string>{"Used", "Swap"}));
    EXPECT_EQ(stat(p, "f.used"), "23 %");
    // The live key marks the stat that refresh_live_memory rewrites later.
    EXPECT_EQ(p.stats[0].live, "stat.usage");
    EXPECT_EQ(stat(p, "sec.swap"), "8.00 GiB");
    EXPECT_TRUE(p.selector.options.empty());
    // The modules card is there even with nothing to list, because it carries the hint that offers
    // elevation.
    EXPECT_EQ(titles(p), (std::vector<std::string>{"Usage", "Memory modules", "Swap"}));

    const Card* usage = card(p, "sec.usage");
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->kind, CardKind::Usage);
    EXPECT_TRUE(usage->wide);
    ASSERT_EQ(usage->usage.size(), 2u);
    EXPECT_EQ(usage->usage[0].label, "Memory");
    EXPECT_EQ(usage->usage[0].used, (3ull << 30) + (512ull << 20));
    EXPECT_EQ(usage->usage[0].total, (15ull << 30) + (512ull << 20));
    EXPECT_EQ(usage->usage[0].note, "MemTotal - MemAvailable");
    EXPECT_EQ(usage->usage[1].label, "Swap");
    EXPECT_EQ(usage->usage[1].used, 2ull << 30);
    EXPECT_EQ(row_names(usage),
              (std::vector<std::string>{"Total", "Available", "Free", "Buffers", "Cached", "Shared"}));
    // Each row's live key is the meminfo field it is refreshed from, in the order of the rows
    // above. Total has none, so the refresh leaves it alone.
    const char* live[] = {"", "MemAvailable", "MemFree", "Buffers", "Cached", "Shmem"};
    for (size_t i = 0; i < usage->rows.size(); ++i) EXPECT_EQ(usage->rows[i].live, live[i]) << i;
    EXPECT_EQ(row(usage, "f.buffers"), "512 MiB");
    // The usage hint depends on the firmware map: 17 GiB of RAM allow the kernel 272 + 256 MiB,
    // and the gap of 1.5 GiB is more. ElevatedWithoutMemoryDevicesOffersNoElevation checks the
    // other side, where the same kind of gap gives no hint.
    EXPECT_EQ(usage->hint, tr("msg.installed_needs_root"));
    EXPECT_TRUE(usage->hint_elevates);

    const Card* mods = card(p, "sec.modules");
    ASSERT_TRUE(mods);
    EXPECT_EQ(mods->kind, CardKind::Slots);
    // Neither tiles nor rows: a slot count or a capacity of 0 would claim something the
    // unprivileged page does not know.
    EXPECT_TRUE(mods->slots.empty());
    EXPECT_TRUE(mods->rows.empty());
    EXPECT_EQ(mods->hint, "Per-slot details require root (SMBIOS type 17)");
    EXPECT_TRUE(mods->hint_elevates);
    EXPECT_EQ(mods->subtitle, "");
}

// Elevated (or root) and the privileged data hold no memory device: say so,
// and offer no elevation that would bring the same answer again.
TEST_F(MemoryPage, ElevatedWithoutMemoryDevicesOffersNoElevation) {
    fixture::Tree t;
    t.file("/proc/meminfo", meminfo({{"MemTotal", 14 * GiB_kB}, {"MemAvailable", 7 * GiB_kB}}));
    memmap(t, {{0, (16ull << 30) - 1, "System RAM"}});  // 2 GiB the kernel does not get
    fixture::Root root(t.root());
    // Guards the cases below: if the map gave no reason for a hint, its absence would prove
    // nothing about elevation. Here the gap is 2 GiB against an allowance of 512 MiB.
    EXPECT_TRUE(ram::firmware_reserves_memory(14ull << 30)) << "the map alone would offer elevation";
    // Three ways to have asked with privileges and got no memory device. Either an available
    // record or a root process is enough to withdraw the offer, and the third case has only the
    // latter.
    struct Case {
        const char* what;
        bool available;
        std::string error;
        bool as_root;
    } cases[] = {
        {"the child read a table without type 17", true, "", false},
        {"the child could read no table but serials", true, "SMBIOS table not readable", false},
        {"running as root, no table", false, "SMBIOS table not readable", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hw::RootData& rd = hw::RootData::instance();
        // Assigning through the reference empties the shared record itself, so the error or the
        // serial of one case does not carry over into the next.
        rd = hw::RootData();
        rd.available = c.available;
        rd.error = c.error;
        // A serial without modules makes the record one that did bring data, just none about
        // memory.
        rd.product_serial = c.available ? "PF1ABCDE" : "";
        hw::set_running_as_root(c.as_root ? 1 : 0);
        Page p = probe::collect_memory(-1);
        const Card* mods = card(p, "sec.modules");
        ASSERT_TRUE(mods);
        EXPECT_EQ(mods->hint, "Per-slot details are not available on this machine (no SMBIOS type 17)");
        EXPECT_FALSE(mods->hint_elevates);
        // The reason moves into the subtitle and the hint text stays the same; in the first case
        // there was no error, so the subtitle is empty.
        EXPECT_EQ(mods->subtitle, c.error);
        EXPECT_TRUE(mods->slots.empty());
        const Card* usage = card(p, "sec.usage");
        ASSERT_TRUE(usage);
        EXPECT_EQ(usage->hint, "") << "the hint promises what elevation already did not show";
        EXPECT_FALSE(usage->hint_elevates);
        EXPECT_EQ(p.subline, "");
    }
}

TEST_F(MemoryPage, ModulesGiveHeadlineSublineStatsAndTheReservedShare) {
    fixture::Tree t;
    // MemTotal is 15.2 GiB against 16 GiB of modules, which leaves 0.8 GiB for the reserved row.
    // Buffers, Cached and Shmem are absent, so their rows are absent too.
    t.file("/proc/meminfo", meminfo({{"MemTotal", 15 * GiB_kB + GiB_kB / 5}, {"MemFree", GiB_kB}, {"MemAvailable", 9 * GiB_kB}}));
    fixture::Root root(t.root());
    // The empty slots come first and third, which shows that tile numbers, type and speed do not
    // depend on the first slot being filled.
    give_modules({module("DIMM_A1", "BANK 0", 0), module("DIMM_A2", "BANK 1", 8), module("DIMM_B1", "BANK 2", 0),
                  module("DIMM_B2", "BANK 3", 8)},
                 64ull << 30);
    Page p = probe::collect_memory(-1);
    // With modules the headline is their sum, 8 + 8 GiB, and no longer the smaller MemTotal.
    EXPECT_EQ(p.headline, "16.0 GiB");
    EXPECT_EQ(p.subline, "DDR5   ·   5600 MT/s   ·   2 / 4 Slots");
    EXPECT_EQ(stat_labels(p), (std::vector<std::string>{"Type", "Configured speed", "Slots in use", "Used"}));
    EXPECT_EQ(stat(p, "f.type"), "DDR5");
    EXPECT_EQ(stat(p, "f.speed_configured"), "5600 MT/s");
    // The figure and its unit are separate fields of the stat; the helper stat() joins them, so
    // they are checked apart here.
    EXPECT_EQ(p.stats[1].value, "5600");
    EXPECT_EQ(p.stats[1].unit, "MT/s");
    EXPECT_EQ(stat(p, "f.slots_used"), "2 / 4");
    const Card* usage = card(p, "sec.usage");
    ASSERT_TRUE(usage);
    EXPECT_EQ(row_names(usage),
              (std::vector<std::string>{"Installed", "Total", "Available", "Free", "Reserved for firmware/graphics"}));
    EXPECT_EQ(row(usage, "f.installed"), "16.0 GiB");
    EXPECT_EQ(row_named(usage, "Installed")->note, "SMBIOS 17");
    const Row* reserved = row_named(usage, "Reserved for firmware/graphics");
    ASSERT_TRUE(reserved);
    // 16 - 15.2 GiB is 819.2 MiB, and 0.8 of 16 is the 5.0 % below: the share is taken of the
    // installed size, not of MemTotal.
    EXPECT_EQ(reserved->value, "819 MiB") << "without the firmware map: installed - MemTotal";
    EXPECT_EQ(reserved->extra, "5.0 %");
    // No note, because the figure is a difference of two others and not read from a source. Once
    // the firmware map is used, the note names it.
    EXPECT_EQ(reserved->note, "");
    EXPECT_EQ(usage->hint, "");

    // With the firmware map, what the firmware holds back is what it does not
    // hand over as RAM; the rest of the gap is the kernel's own. Reserved
    // ranges (a graphics area, a PCIe window) are no part of the RAM.
    const uint64_t G = 1ull << 30, M = 1ull << 20;
    // The RAM ranges add up to 0xa0000 + (2 GiB - 300 MiB - 0x100000) + 14 GiB, which is 16 GiB
    // less 300 MiB and 0x60000 bytes. What the modules hold beyond that is the reserved share,
    // about 300.4 MiB or 1.8 % of 16 GiB.
    memmap(t, {{0, 0x9ffff, "System RAM"}, {0x100000, 2 * G - 300 * M - 1, "System RAM"},
               {2 * G - 300 * M, 2 * G - 1, "Reserved"}, {3 * G, 4 * G - 1, "Reserved"}, {4 * G, 18 * G - 1, "System RAM"}});
    Page mapped = probe::collect_memory(-1);
    reserved = row_named(card(mapped, "sec.usage"), "Reserved for firmware/graphics");
    ASSERT_TRUE(reserved);
    EXPECT_EQ(reserved->value, util::fmt_bytes(300 * M + 0x60000));
    EXPECT_EQ(reserved->extra, "1.8 %");
    EXPECT_EQ(reserved->note, "/sys/firmware/memmap");
    // Checks the sum on its own, so that a wrong reserved row can be told from a wrong reading of
    // the map.
    EXPECT_EQ(ram::system_ram_bytes(), 16 * G - 300 * M - 0x60000);
    // a firmware that hands over all the modules hold reserves nothing
    memmap(t, {{0, 16 * G - 1, "System RAM"}});
    // memmap has rewritten entry 0 only; the leftover entries 1 to 4 include RAM ranges that would
    // still be added to the sum.
    t.remove("/sys/firmware/memmap/1");
    t.remove("/sys/firmware/memmap/2");
    t.remove("/sys/firmware/memmap/3");
    t.remove("/sys/firmware/memmap/4");
    Page all = probe::collect_memory(-1);
    EXPECT_EQ(row(card(all, "sec.usage"), "f.installed"), "16.0 GiB");
    // The Installed row stays, as 16 GiB still differs from MemTotal, but a reserved share of 0
    // gets no row: the rest of the gap is the kernel's own.
    EXPECT_EQ(row_named(card(all, "sec.usage"), "Reserved for firmware/graphics"), nullptr);

    const Card* mods = card(p, "sec.modules");
    ASSERT_TRUE(mods);
    EXPECT_TRUE(mods->wide);
    ASSERT_EQ(mods->slots.size(), 4u);
    // Tiles are numbered from 1 in the order of the record, empty slots included, so a number
    // names the same slot under each bank selection.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mods->slots[i].number, i + 1);
    EXPECT_EQ(mods->slots[1].mod.locator, "DIMM_A2");
    EXPECT_EQ(mods->slots[2].mod.size_bytes, 0u) << "empty slots are tiles too";
    EXPECT_EQ(row(mods, "f.max_capacity"), "64.0 GiB");
    EXPECT_EQ(row(mods, "f.slots_used"), "2 / 4");
    EXPECT_EQ(mods->hint, "");
    EXPECT_FALSE(mods->hint_elevates);

    // exactly MemTotal installed: neither row, and no hint once elevated
    give_modules({module("A", "", 0), module("B", "", 15, "DDR5")});
    // module() takes whole GiB, so the size is put in afterwards. It equals MemTotal to the byte,
    // the one value for which Installed would only repeat Total.
    hw::RootData::instance().memory[1].size_bytes = ram::kb(15 * GiB_kB + GiB_kB / 5);
    Page same = probe::collect_memory(-1);
    EXPECT_EQ(row(card(same, "sec.usage"), "f.installed"), "-");
    EXPECT_EQ(row_named(card(same, "sec.usage"), "Reserved for firmware/graphics"), nullptr);
    EXPECT_EQ(card(same, "sec.usage")->hint, "");
}

// The tree is empty, so there is no meminfo at all and the subline can come from the modules
// alone.
TEST_F(MemoryPage, TypeAndSpeedComeFromThePopulatedSlots) {
    fixture::Tree t;
    fixture::Root root(t.root());
    // Type and speed are looked for separately, each in the first populated slot that has one. In
    // the last case slot A has no type, so DDR5 comes from B; but A does have a rated speed, and
    // its 6000 MT/s wins over the configured 4800 MT/s of B. A slot's configured speed goes before
    // its own rated speed, as the other lines show.
    struct Case {
        const char* what;
        std::vector<hw::MemoryModule> mods;
        std::string subline;
    } cases[] = {
        {"rated speed without a configured one", {module("A", "", 8, "DDR4", "")}, "DDR4   ·   6000 MT/s   ·   1 / 1 Slots"},
        {"Other is translated", {module("A", "", 8, "Other")}, "Other   ·   5600 MT/s   ·   1 / 1 Slots"},
        {"Proprietary Card is translated", {module("A", "", 8, "Proprietary Card")},
         "Proprietary card   ·   5600 MT/s   ·   1 / 1 Slots"},
        {"an empty slot says nothing", {module("A", "", 0), module("B", "", 4, "LPDDR5", "6400 MT/s")},
         "LPDDR5   ·   6400 MT/s   ·   1 / 2 Slots"},
        {"type and speed from different slots", {module("A", "", 8, "", ""), module("B", "", 8, "DDR5", "4800 MT/s")},
         "DDR5   ·   6000 MT/s   ·   2 / 2 Slots"},
    };
    for (const Case& c : cases) {
        give_modules(c.mods);
        Page p = probe::collect_memory(-1);
        EXPECT_EQ(p.subline, c.subline) << c.what;
    }
    // German: the slot count in its words, the translated Other
    tabs::apply_language("de");
    // The expected text is put together from the translations themselves, so the check is about
    // the order and the separators and survives a change of wording.
    give_modules({module("A", "", 8, "Other"), module("B", "", 0)});
    Page de = probe::collect_memory(-1);
    EXPECT_EQ(de.subline, std::string(tr("common.other")) + "   ·   5600 MT/s   ·   " +
                              I18n::instance().trf("summary.n_of_m_slots", 1, 2));
    // The decimal comma shows that number formatting follows the language as well as the words.
    EXPECT_EQ(de.headline, "8,00 GiB");
}

// Nine or more slots with at least two bank labels get a selector.
TEST_F(MemoryPage, BankSelector) {
    fixture::Tree t;
    t.file("/proc/meminfo", meminfo({{"MemTotal", 64 * GiB_kB}, {"MemAvailable", 60 * GiB_kB}}));
    fixture::Root root(t.root());
    // Slots 1, 4 and 7, counted from 0, are empty: 9 slots have 6 modules and 8 slots have 5. The
    // counts are therefore uneven across the banks, and a count of the visible tiles would be
    // noticed.
    auto slots = [](int n, const std::function<std::string(int)>& bank) {
        std::vector<hw::MemoryModule> v;
        for (int i = 0; i < n; ++i) v.push_back(module("DIMM" + std::to_string(i), bank(i), i % 3 == 1 ? 0 : 8));
        return v;
    };
    // The index starts at 0 and the tile numbers at 1, so BANK 0 holds the odd numbers and BANK 1
    // the even ones.
    auto two = [](int i) { return std::string("BANK ") + std::to_string(i % 2); };
    // `bank` is the value passed in, `selected` a position in the options. "All" takes position 0
    // with the value -1, so bank 1 is position 2. A value that no option has, such as 5, falls
    // back to All with every tile shown, and with 8 slots or a single label the value is ignored.
    struct Case {
        const char* what;
        std::vector<hw::MemoryModule> mods;
        int bank;
        std::vector<std::string> options;
        int selected;
        std::vector<int> numbers;  // slot tiles shown
    } cases[] = {
        {"8 entries are not enough", slots(8, two), 1, {}, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"9 entries, all", slots(9, two), -1, {"All", "BANK 0", "BANK 1"}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"9 entries, BANK 1", slots(9, two), 1, {"All", "BANK 0", "BANK 1"}, 2, {2, 4, 6, 8}},
        {"9 entries, BANK 0", slots(9, two), 0, {"All", "BANK 0", "BANK 1"}, 1, {1, 3, 5, 7, 9}},
        {"a value no option has", slots(9, two), 5, {"All", "BANK 0", "BANK 1"}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"one label", slots(9, [](int) { return std::string("BANK"); }), 0, {}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"the locator stands in for an empty bank", slots(10, [](int i) { return i < 5 ? std::string() : std::string("B"); }),
         -1, {"All", "DIMM0", "DIMM1", "DIMM2", "DIMM3", "DIMM4", "B"}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        give_modules(c.mods);
        Page p = probe::collect_memory(c.bank);
        EXPECT_EQ(p.selector.options, c.options);
        if (!c.options.empty()) {
            EXPECT_EQ(p.selector.label, "Bank");
            std::vector<int32_t> values;
            // Value i - 1 for option i: "All" is -1 and the labels count up from 0, which is what
            // collect_memory takes as its argument.
            for (size_t i = 0; i < c.options.size(); ++i) values.push_back(static_cast<int32_t>(i) - 1);
            EXPECT_EQ(p.selector.values, values);
        }
        EXPECT_EQ(p.selector.selected, c.selected);
        const Card* mods = card(p, "sec.modules");
        ASSERT_TRUE(mods);
        std::vector<int> numbers;
        // Filtered tiles keep the number they have in the full list, so BANK 1 gives 2, 4, 6, 8
        // and not 1 to 4.
        for (const probe::Slot& s : mods->slots) numbers.push_back(s.number);
        EXPECT_EQ(numbers, c.numbers);
        size_t used = 0;
        // Counted from the whole record and not from the tiles on the card, which may be only one
        // bank's.
        for (const hw::MemoryModule& m : c.mods) used += m.size_bytes != 0;
        EXPECT_EQ(row(mods, "f.slots_used"), std::to_string(used) + " / " + std::to_string(c.mods.size()))
            << "the count is of all slots, whatever the selection";
    }
    // slots with neither bank nor locator: shown under All, never under a label
    std::vector<hw::MemoryModule> mixed = slots(9, two);
    // With bank and locator gone the first slot yields no label. The second one, in BANK 1, is
    // then the first to be seen, so the options change their order.
    mixed[0].bank.clear();
    mixed[0].locator.clear();
    give_modules(mixed);
    EXPECT_EQ(card(probe::collect_memory(-1), "sec.modules")->slots.size(), 9u);
    // Value 1 now means BANK 0. Labels are numbered as they turn up and not by the digits in their
    // names, so the same value can name another bank once the slots change.
    Page bank0 = probe::collect_memory(1);  // labels in first-seen order: BANK 1, BANK 0
    EXPECT_EQ(bank0.selector.options, (std::vector<std::string>{"All", "BANK 1", "BANK 0"}));
    std::vector<int> numbers;
    for (const probe::Slot& s : card(bank0, "sec.modules")->slots) numbers.push_back(s.number);
    // Slot 1 would belong to BANK 0 by its place, but without a label it is left out here.
    EXPECT_EQ(numbers, (std::vector<int>{3, 5, 7, 9}));
}

// MemAvailable above MemTotal (containers do that), SwapFree above SwapTotal:
// nothing wraps below zero.
TEST_F(MemoryPage, UsedNeverWrapsBelowZero) {
    fixture::Tree t;
    // Both differences would be negative: 4 - 5 GiB of memory and 1 - 2 GiB of swap.
    t.file("/proc/meminfo", meminfo({{"MemTotal", 4 * GiB_kB}, {"MemAvailable", 5 * GiB_kB}, {"MemFree", 5 * GiB_kB},
                                     {"SwapTotal", GiB_kB}, {"SwapFree", 2 * GiB_kB}}));
    fixture::Root root(t.root());
    Page p = probe::collect_memory(-1);
    EXPECT_EQ(stat(p, "f.used"), "0 %");
    ASSERT_TRUE(bar(p, "tree.memory"));
    EXPECT_EQ(bar(p, "tree.memory")->used, 0u);
    EXPECT_EQ(bar(p, "sec.swap")->used, 0u);
    EXPECT_EQ(row(card(p, "sec.swap"), "f.used"), "0 B");

    // The file is unchanged, but the refresh works the figures out anew, so its subtraction needs
    // the same limit as the one that builds the page.
    probe::refresh_live_memory(p);
    EXPECT_EQ(bar(p, "tree.memory")->used, 0u);
    EXPECT_EQ(bar(p, "sec.swap")->used, 0u);
    EXPECT_EQ(stat(p, "f.used"), "0 %");

    // module sizes of a damaged privileged answer: their sum saturates
    give_modules({module("A", "", 8), module("B", "", 8)});
    // UINT64_MAX - 1 plus the 8 GiB of the other module does not fit in 64 bits. A wrapped sum
    // would show just under 8 GiB, a size that looks believable.
    hw::RootData::instance().memory[0].size_bytes = UINT64_MAX - 1;
    Page big = probe::collect_memory(-1);
    EXPECT_EQ(big.headline, util::fmt_bytes(UINT64_MAX));
    EXPECT_EQ(row(card(big, "sec.usage"), "f.installed"), util::fmt_bytes(UINT64_MAX));
}

TEST_F(MemoryPage, MissingFiguresShrinkThePage) {
    {
        fixture::Tree t;
        // A SwapTotal that is present and 0 differs from an absent one: it gives a swap card that
        // says 0 B, while the empty tree further down gives no swap card.
        t.file("/proc/meminfo", meminfo({{"MemTotal", 8 * GiB_kB}, {"MemFree", 2 * GiB_kB}, {"SwapTotal", 0}}));
        fixture::Root root(t.root());
        Page p = probe::collect_memory(-1);
        EXPECT_EQ(stat_labels(p), std::vector<std::string>{}) << "no Used without MemAvailable, no Swap of 0";
        const Card* usage = card(p, "sec.usage");
        ASSERT_TRUE(usage);
        // The usage bar needs both MemTotal and MemAvailable. MemFree does not stand in for the
        // latter, although it is there.
        EXPECT_TRUE(usage->usage.empty());
        EXPECT_EQ(row_names(usage), (std::vector<std::string>{"Total", "Free"}));
        const Card* swap = card(p, "sec.swap");
        ASSERT_TRUE(swap) << "no swap is still said";
        // Used and Free are left out when there is no swap to divide.
        EXPECT_EQ(row_names(swap), std::vector<std::string>{"Total"});
        EXPECT_EQ(row(swap, "f.total"), "0 B");
        EXPECT_EQ(swap->rows[0].note, "SwapTotal");
    }
    // An unreadable meminfo tells no size: no headline and no swap total
    // rather than a "0 B" that no machine has.
    fixture::Tree empty;
    fixture::Root root(empty.root());
    Page p = probe::collect_memory(-1);
    EXPECT_EQ(p.headline, "");
    EXPECT_TRUE(p.stats.empty());
    // The usage and swap cards go together with their figures. The modules card remains, as it
    // does not depend on meminfo.
    EXPECT_EQ(titles(p), (std::vector<std::string>{"Memory modules"}));
    give_modules({module("A", "", 8)});
    EXPECT_EQ(probe::collect_memory(-1).headline, "8.00 GiB") << "the modules still tell";
}

// ---- Swap, kernel memory and huge pages ---------------------------------------------

TEST_F(MemoryPage, SwapCardListsEveryArea) {
    fixture::Tree t;
    // SwapFree equals the size of the first area, so 2 * 1048576 + 4096 kB are in use, which
    // rounds to 2.00 GiB. Total and used come from meminfo and need not match the areas listed
    // below.
    t.file("/proc/meminfo", meminfo({{"MemTotal", 8 * GiB_kB}, {"SwapTotal", 8388604 + 2 * 1048576 + 4096}, {"SwapFree", 8388604}}));
    // The doubled backslashes put the kernel's octal escapes into the file as they are: \040 is a
    // blank, \011 a tab and \134 a backslash. The "odd" line has an unknown type, kept as written,
    // and a size that is no number, shown as 0 B. The last line has too few fields and is skipped.
    t.file("/proc/swaps",
           "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
           "/dev/sda2                               partition\t8388604\t\t0\t\t-2\n"
           "/swap\\040file\\011two\\134x              file\t\t1048576\t\t1024\t\t-3\n"
           "/dev/zram0                              partition\t1048576\t\t0\t\t100\n"
           "/dev/odd                                lvm\t\tabc\t\t0\t\t5\n"
           "/dev/short partition 4096\n");
    fixture::Root root(t.root());
    Page p = probe::collect_memory(-1);
    const Card* swap = card(p, "sec.swap");
    ASSERT_TRUE(swap);
    EXPECT_EQ(swap->kind, CardKind::Rows);
    EXPECT_EQ(row_names(swap), (std::vector<std::string>{"Total", "Used", "Free", "/dev/sda2", "/swap file\ttwo\\x",
                                                          "/dev/zram0", "/dev/odd"}));
    EXPECT_EQ(row(swap, "f.used"), "2.00 GiB");
    // 8388604 kB is 4 kB short of 8 GiB and rounds to 8.00.
    EXPECT_EQ(row_named(swap, "/dev/sda2")->value, "Partition, 8.00 GiB, priority -2");
    EXPECT_EQ(row_named(swap, "/dev/sda2")->note, "/proc/swaps");
    EXPECT_EQ(row_named(swap, "/swap file\ttwo\\x")->value, "File, 1.00 GiB, priority -3");
    EXPECT_EQ(row_named(swap, "/dev/zram0")->value, "Partition, 1.00 GiB, priority 100");
    EXPECT_EQ(row_named(swap, "/dev/odd")->value, "lvm, 0 B, priority 5");
    // No live keys here, so the refresh leaves this card as it was built, even while the swap bar
    // on the usage card moves.
    for (const Row& r : swap->rows) EXPECT_EQ(r.live, "") << r.name;

    // The decoder takes a backslash and exactly three octal digits of at most 255; what does not
    // fit that form stays in the text as it is.
    EXPECT_EQ(ram::swaps_path("/a\\040b"), "/a b");
    // Two escapes in a row give two backslashes: the result of one is not taken as the start of
    // another.
    EXPECT_EQ(ram::swaps_path("\\134\\134"), "\\\\");
    EXPECT_EQ(ram::swaps_path("/x\\04"), "/x\\04") << "an escape cut short stays as written";
    // 8 and 9 are no octal digits, so this is not an escape although it has three digits.
    EXPECT_EQ(ram::swaps_path("/x\\089"), "/x\\089");
    // Octal 777 is 511, more than a byte holds; cutting it down to 8 bits would put a wrong
    // character into the path.
    EXPECT_EQ(ram::swaps_path("/x\\777y"), "/x\\777y") << "no byte has that value";
    EXPECT_EQ(ram::swaps_path("\\"), "\\");

    // swap figures without areas: the three rows only
    t.file("/proc/swaps", "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n");
    EXPECT_EQ(row_names(card(probe::collect_memory(-1), "sec.swap")), (std::vector<std::string>{"Total", "Used", "Free"}));
}

TEST_F(MemoryPage, KernelMemoryAndHugePages) {
    fixture::Tree t;
    // Two rules meet in this input. Dirty is 0 and gets no row on the kernel card, while the
    // HugePages counts of 0 do get theirs. AnonHugePages follows the first rule: it has no row
    // here and gets one below, where it is 4096.
    t.file("/proc/meminfo", meminfo({{"MemTotal", 8 * GiB_kB}, {"Active", 1024}, {"Inactive", 2048}, {"Dirty", 0},
                                     {"Slab", 4096}, {"Committed_AS", 3 * GiB_kB}, {"Percpu", 512},
                                     {"HugePages_Total", 0}, {"HugePages_Free", 0}, {"HugePages_Rsvd", 0},
                                     {"HugePages_Surp", 0}, {"Hugepagesize", 2048}, {"AnonHugePages", 0}}));
    t.file("/sys/kernel/mm/transparent_hugepage/enabled", "always [madvise] never\n");
    fixture::Root root(t.root());
    Page p = probe::collect_memory(-1);
    const Card* kernel = card(p, "sec.kernel_memory");
    ASSERT_TRUE(kernel);
    EXPECT_EQ(row_names(kernel), (std::vector<std::string>{"Active", "Inactive", "Kernel cache", "Committed", "Per CPU"}))
        << "fields of 0 are left out, table order kept";
    EXPECT_EQ(row(kernel, "mem.committed"), "3.00 GiB");
    EXPECT_EQ(kernel->rows[0].note, "/proc/meminfo");
    const Card* huge = card(p, "sec.hugepages");
    ASSERT_TRUE(huge);
    EXPECT_EQ(row_names(huge), (std::vector<std::string>{"Huge pages total", "Huge pages free", "Huge pages reserved",
                                                          "Huge pages surplus", "Huge page size", "Transparent huge pages"}));
    EXPECT_EQ(row(huge, "mem.hp_total"), "0") << "presence decides, not the value";
    // Hugepagesize is in kB and is shown as a size; the four HugePages fields are plain counts,
    // which the 1,200 further down shows.
    EXPECT_EQ(row(huge, "mem.hp_size"), "2.00 MiB");
    // The file's line is shown as it stands, brackets included, since they mark the setting in
    // force; just the line end is gone.
    EXPECT_EQ(row(huge, "f.transparent_hugepages"), "always [madvise] never");
    EXPECT_EQ(row_named(huge, "Transparent huge pages")->note, "transparent_hugepage/enabled");
    EXPECT_EQ(titles(p).back(), "Huge pages");

    t.file("/proc/meminfo", meminfo({{"MemTotal", 8 * GiB_kB}, {"Dirty", 0}, {"HugePages_Total", 1200}, {"AnonHugePages", 4096}}));
    // With the directory gone the row goes as well, and the card lives on the meminfo fields
    // alone.
    t.remove("/sys/kernel/mm/transparent_hugepage");
    Page q = probe::collect_memory(-1);
    EXPECT_EQ(card(q, "sec.kernel_memory"), nullptr) << "a card of only zeros is not shown";
    EXPECT_EQ(row_names(card(q, "sec.hugepages")), (std::vector<std::string>{"Huge pages total", "Anonymous huge pages"}));
    EXPECT_EQ(row(card(q, "sec.hugepages"), "mem.hp_total"), "1,200");
    t.file("/proc/meminfo", meminfo({{"MemTotal", 8 * GiB_kB}}));
    // Neither a HugePages field nor the transparent setting is left, so there is nothing to build
    // the card from.
    EXPECT_EQ(card(probe::collect_memory(-1), "sec.hugepages"), nullptr);
}

// ---- the live refresh --------------------------------------------------------------

TEST_F(MemoryPage, RefreshRewritesBarsLiveRowsAndTheUsedStat) {
    fixture::Tree t;
    t.file("/proc/meminfo", meminfo({{"MemTotal", 16 * GiB_kB}, {"MemAvailable", 8 * GiB_kB}, {"MemFree", 6 * GiB_kB},
                                     {"Buffers", 1024}, {"Cached", 2 * GiB_kB}, {"Shmem", 1024},
                                     {"SwapTotal", 4 * GiB_kB}, {"SwapFree", 4 * GiB_kB}, {"Active", 4096}}));
    fixture::Root root(t.root());
    give_modules({module("A", "", 8), module("B", "", 8)});
    // 9 + 8 GiB differ from the MemTotal of 16 GiB, which is what makes the Installed row appear.
    // The test needs that row as an example of one the refresh must not touch.
    hw::RootData::instance().memory[0].size_bytes = 9ull << 30;  // 17 GiB installed: an Installed row
    Page p = probe::collect_memory(-1);
    // A full copy, because the refresh changes p in place and the shape is compared with this one
    // afterwards.
    const Page before = p;

    // Memory used becomes 16 - 4 = 12 GiB, or 75 %, and swap used 4 - 3 = 1 GiB. Each figure the
    // page could refresh has changed, Active included, so a value that stays was left alone and
    // did not just happen to match.
    t.file("/proc/meminfo", meminfo({{"MemTotal", 16 * GiB_kB}, {"MemAvailable", 4 * GiB_kB}, {"MemFree", 3 * GiB_kB},
                                     {"Buffers", 2048}, {"Cached", 3 * GiB_kB}, {"Shmem", 4096},
                                     {"SwapTotal", 4 * GiB_kB}, {"SwapFree", 3 * GiB_kB}, {"Active", 8192}}));
    probe::refresh_live_memory(p);
    EXPECT_EQ(bar(p, "tree.memory")->used, 12ull << 30);
    EXPECT_EQ(bar(p, "tree.memory")->total, 16ull << 30);
    EXPECT_EQ(bar(p, "sec.swap")->used, 1ull << 30);
    EXPECT_EQ(stat(p, "f.used"), "75 %");
    // This pointer is used again after two more refreshes. That works because a refresh rewrites
    // texts and figures and neither adds nor removes cards.
    const Card* usage = card(p, "sec.usage");
    EXPECT_EQ(row(usage, "f.available"), "4.00 GiB");
    EXPECT_EQ(row(usage, "f.free"), "3.00 GiB");
    EXPECT_EQ(row(usage, "f.buffers"), "2.00 MiB");
    EXPECT_EQ(row(usage, "f.cached"), "3.00 GiB");
    EXPECT_EQ(row(usage, "f.shared"), "4.00 MiB");
    // rows without a live key are never touched
    EXPECT_EQ(row(usage, "f.total"), row(card(before, "sec.usage"), "f.total"));
    EXPECT_EQ(row(usage, "f.installed"), "17.0 GiB");
    // Active has doubled to 8 MiB in the file, yet the row keeps 4.00 MiB: the kernel memory card
    // is not part of the refresh.
    EXPECT_EQ(row(card(p, "sec.kernel_memory"), "mem.active"), "4.00 MiB");
    // The swap card still has the 0 B of the first reading, although the swap bar on the usage
    // card already shows 1 GiB.
    EXPECT_EQ(row(card(p, "sec.swap"), "f.used"), "0 B");
    // the shape stays
    EXPECT_EQ(titles(p), titles(before));
    // The refresh must keep the number of rows and bars on each card, not just the titles compared
    // above.
    for (size_t i = 0; i < p.cards.size(); ++i) {
        EXPECT_EQ(p.cards[i].rows.size(), before.cards[i].rows.size());
        EXPECT_EQ(p.cards[i].usage.size(), before.cards[i].usage.size());
    }
    EXPECT_EQ(p.stats.size(), before.stats.size());

    // A field that disappears keeps the row's last text, never "0 B";
    // without MemAvailable the bar and the stat keep theirs.
    t.file("/proc/meminfo", meminfo({{"MemTotal", 16 * GiB_kB}, {"MemFree", 0}, {"SwapTotal", 4 * GiB_kB}}));
    // This meminfo lacks SwapFree as well as MemAvailable. Taking a missing field for 0 would show
    // the swap as full, 4 GiB, and the memory as 100 % used.
    probe::refresh_live_memory(p);
    EXPECT_EQ(row(usage, "f.available"), "4.00 GiB");
    EXPECT_EQ(row(usage, "f.cached"), "3.00 GiB");
    // The counterpart of the two rows above: here the field is present, so its 0 is a real figure
    // and replaces the old text.
    EXPECT_EQ(row(usage, "f.free"), "0 B") << "a field that is there and 0 is shown as 0";
    EXPECT_EQ(bar(p, "tree.memory")->used, 12ull << 30);
    EXPECT_EQ(bar(p, "sec.swap")->used, 1ull << 30);
    EXPECT_EQ(stat(p, "f.used"), "75 %");

    // an unreadable meminfo changes nothing at all
    t.remove("/proc/meminfo");
    // Taken from the page as the last refresh left it, to compare the figures before and after the
    // reading that fails.
    Page kept = p;
    probe::refresh_live_memory(p);
    EXPECT_EQ(row(usage, "f.available"), "4.00 GiB");
    EXPECT_EQ(bar(p, "tree.memory")->used, bar(kept, "tree.memory")->used);
    EXPECT_EQ(stat(p, "f.used"), "75 %");
}

TEST_F(MemoryPage, RefreshFindsItsBarsAfterALanguageChange) {
    fixture::Tree t;
    t.file("/proc/meminfo", meminfo({{"MemTotal", 16 * GiB_kB}, {"MemAvailable", 8 * GiB_kB},
                                     {"SwapTotal", 4 * GiB_kB}, {"SwapFree", 4 * GiB_kB}}));
    fixture::Root root(t.root());
    // The page is built in French, so its bars carry French labels. A refresh that looked for
    // fixed English ones would find no bar and leave the old figures in place.
    tabs::apply_language("fr");
    Page p = probe::collect_memory(-1);
    ASSERT_TRUE(bar(p, "tree.memory"));
    EXPECT_EQ(bar(p, "tree.memory")->label, tr("tree.memory"));
    t.file("/proc/meminfo", meminfo({{"MemTotal", 16 * GiB_kB}, {"MemAvailable", 2 * GiB_kB},
                                     {"SwapTotal", 4 * GiB_kB}, {"SwapFree", 1 * GiB_kB}}));
    probe::refresh_live_memory(p);
    // 16 - 2 GiB. Before the refresh the bar stood at 8 GiB, so 14 can come only from the second
    // reading; the same goes for the 3 GiB of swap.
    EXPECT_EQ(bar(p, "tree.memory")->used, 14ull << 30);
    EXPECT_EQ(bar(p, "sec.swap")->used, 3ull << 30);
}

// ---- DDR5 SPD --------------------------------------------------------------------


ram::Spd decoded(const Image& i) { return ram::decode_spd(i.bytes(), "/sys/bus/i2c/devices/0-0050/eeprom"); }

// Joins value and extra as "DDR5  (UDIMM)", with two blanks before the bracket. The expected texts
// of the SPD tests are written in this form.
std::string card_row(const Card& c, const std::string& name) {
    const Row* r = row_named(&c, name);
    return r ? r->value + (r->extra.empty() ? "" : "  (" + r->extra + ")") : "-";
}

// The fields are checked first, in picoseconds and as decoded, then the card made from them. A
// failure in the first half points at decode_spd, one in the second half at spd_card.
TEST_F(MemoryPage, SpdDecodesTheBaseBlock) {
    ram::Spd s = decoded(Image());
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.path, "/sys/bus/i2c/devices/0-0050/eeprom");
    // The two halves of this byte are the version: 0x10 appears on the card as "SPD 1.0", and 0x11
    // in SpdFieldRules as "SPD 1.1".
    EXPECT_EQ(s.revision, 0x10);
    EXPECT_EQ(s.type, 0x12);
    EXPECT_EQ(s.module_type, 2);
    EXPECT_EQ(s.manufacturer, "Micron");
    EXPECT_EQ(s.dram_manufacturer, "Samsung");
    EXPECT_EQ(s.part_number, "MTC8C1084S1SC48BA1");
    // The serial is the four stored bytes as hex digits, leading zero kept; it is no decimal
    // number.
    EXPECT_EQ(s.serial, "01AB00FF");
    EXPECT_EQ(s.year, 2023);
    EXPECT_EQ(s.week, 7);
    EXPECT_EQ(s.tck_min_ps, 416);
    EXPECT_EQ(s.tck_max_ps, 1000);
    // 16640 ps at 416 ps a cycle is exactly 40 cycles, the first figure of the timings below.
    EXPECT_EQ(s.taa_ps, 16640);
    EXPECT_EQ(s.trc_ps, 48640);
    EXPECT_EQ(s.twr_ps, 30000);

    Card c = ram::spd_card(s, 1, 2);
    EXPECT_EQ(c.title, "Memory modules");
    // The second and third arguments of spd_card are the module's position and the number of
    // modules. They make the subtitle, which also tells this card from the slots card of the same
    // title.
    EXPECT_EQ(c.subtitle, "1 / 2");
    EXPECT_EQ(c.kind, CardKind::Rows);
    EXPECT_EQ(row_names(&c), (std::vector<std::string>{"Type", "Manufacturer", "Part number", "Serial number", "Date",
                                                        "Chip", "Rated speed", "Timings", "tRC", "tWR", "Version"}));
    EXPECT_EQ(card_row(c, "Type"), "DDR5  (UDIMM)");
    EXPECT_EQ(card_row(c, "Date"), "2023  (week 7)");
    // Two transfers in each cycle of 416 ps come to about 4808 million a second, which the card
    // brings to the nominal 4,800. In the same way the 312 ps of SpdFieldRules come to about 6410
    // and are shown as 6,400.
    EXPECT_EQ(card_row(c, "Rated speed"), "4,800 MT/s  (0.416 ns)");
    EXPECT_EQ(card_row(c, "Timings"), "40-40-40-77  (CL-tRCD-tRP-tRAS)");
    EXPECT_EQ(card_row(c, "tRC"), "48.6 ns");
    EXPECT_EQ(card_row(c, "tWR"), "30.0 ns");
    EXPECT_EQ(card_row(c, "Version"), "SPD 1.0");
    EXPECT_EQ(row_named(&c, "Version")->note, s.path);
    EXPECT_EQ(row_named(&c, "Chip")->note, "SPD");
}

TEST_F(MemoryPage, SpdFieldRules) {
    // Each case changes a few bytes of a good image and looks at one row. BCD is a digit for each
    // half byte without a check: 0x1F is 10 + 15 = 25 and 0xA0 is 10 * 10 = 100. 15900 ps at 416
    // ps is 38.2 cycles: tRCD becomes 39, while CL goes on to the next even number, 40. The
    // literal "AB\x05" "CD" is split because a hex escape would swallow the C and D as further
    // digits.
    struct Case {
        const char* what;
        Image image;
        const char* row;
        const char* want;  // "-" for no such row
    } cases[] = {
        {"parity bits are ignored", Image().at(512, 0x00).at(513, 0xAC), "Manufacturer", "Micron"},
        {"an unknown maker: bank byte first, in hex", Image().at(512, 0x8A).at(513, 0x12),
         "Manufacturer", "8a12"},
        {"an unknown DRAM maker: no row", Image().at(552, 0x8A).at(553, 0x12), "Chip", "-"},
        {"no week", Image().at(516, 0), "Date", "2023"},
        {"no year: no date", Image().at(515, 0), "Date", "-"},
        {"nonsense BCD is decoded as it stands", Image().at(515, 0x1F).at(516, 0xA0), "Date", "2025  (week 100)"},
        {"part number padded with NULs", Image().text(521, std::string("ABCDEFGHIJKLMNOPQRST") + std::string(10, '\0')),
         "Part number", "ABCDEFGHIJKLMNOPQRST"},
        {"a byte 0xFF ends the part number", Image().text(521, "ABCDEF\xff" "GHI"), "Part number", "ABCDEF"},
        {"a control byte ends it too", Image().text(521, "AB\x05" "CD"), "Part number", "AB"},
        {"no part number: no row", Image().part(""), "Part number", "-"},
        {"tAA of 39.06 cycles", Image().le16(30, 16250), "Timings", "40-40-40-77  (CL-tRCD-tRP-tRAS)"},
        {"tAA of 38.2 cycles: even CAS", Image().le16(30, 15900).le16(32, 15900), "Timings",
         "40-39-40-77  (CL-tRCD-tRP-tRAS)"},
        {"no cycle time: no speed", Image().le16(20, 0), "Rated speed", "-"},
        {"no cycle time: no timings", Image().le16(20, 0), "Timings", "-"},
        {"no cycle time: no tRC", Image().le16(20, 0), "tRC", "-"},
        {"no tAA: the speed stays", Image().le16(30, 0), "Rated speed", "4,800 MT/s  (0.416 ns)"},
        {"no tAA: no timings", Image().le16(30, 0), "Timings", "-"},
        {"no tAA: no tWR", Image().le16(30, 0), "tWR", "-"},
        {"no tWR: only that row goes", Image().le16(40, 0), "tWR", "-"},
        {"no tWR, tRC stays", Image().le16(40, 0), "tRC", "48.6 ns"},
        {"6400 MT/s", Image().le16(20, 312), "Rated speed", "6,400 MT/s  (0.312 ns)"},
        {"CUDIMM", Image().at(3, 0x05), "Type", "DDR5  (CUDIMM)"},
        {"RDIMM from the low nibble", Image().at(3, 0x91), "Type", "DDR5  (RDIMM)"},
        {"module type 6 has no name", Image().at(3, 0x06), "Type", "DDR5"},
        {"module type 0 has no name", Image().at(3, 0x00), "Type", "DDR5"},
        {"SPD 1.1", Image().at(1, 0x11), "Version", "SPD 1.1"},
    };
    for (const Case& c : cases) {
        ram::Spd s = decoded(c.image);
        // Holds even for the cases without a cycle time or without tAA: an image with a missing
        // figure is still accepted, and it is the card that drops the rows which depend on it. A
        // cycle time of 0 must not become a divisor.
        ASSERT_TRUE(s.ok) << c.what;
        // An absent row comes back as "-", which is how the cases state that no row is wanted.
        EXPECT_EQ(card_row(ram::spd_card(s, 1, 1), c.row), c.want) << c.what;
    }
}

TEST_F(MemoryPage, OnlyDdr5SpdImagesAreAccepted) {
    // Tests that change bytes through Image still decode, even in the base block, so the image
    // comes out with a matching CRC. The damage below is therefore done to the finished string.
    std::string good = Image().bytes();
    // Its first 1024 bytes are a complete, valid image, so nothing but the length of 4096 gives it
    // away.
    std::string big = good + std::string(3072, '\0');  // a 4 KiB general EEPROM: byte 2 happens to be 0x12
    std::string after_base = good;
    after_base[600] ^= 1;  // outside the block the CRC covers
    std::string bad_base = good;
    // Same size and same type byte as the good image, so of the three conditions just the CRC can
    // turn it down.
    bad_base[100] ^= 1;
    // Made through Image, so that the type byte is what fails and not the checksum.
    std::string lpddr5 = Image().at(2, 0x13).bytes();
    std::string ddr4 = Image().at(2, 0x0C).bytes().substr(0, 512);
    // To be accepted, an image needs exactly 1024 bytes, 0x12 in its third byte and a CRC that
    // fits the base block. The garbage case is filled with 0x12, so it passes the first two and
    // shows that they are not enough.
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"DDR5", good, true},
        {"a damage after the base block", after_base, true},
        {"a damage in the base block", bad_base, false},
        {"one byte short", good.substr(0, 1023), false},
        {"one byte more", good + '\0', false},
        {"a large EEPROM with 0x12 in its third byte", big, false},
        {"LPDDR5", lpddr5, false},
        {"DDR4", ddr4, false},
        {"DDR4 type in a 1024-byte image", Image().at(2, 0x0C).bytes(), false},
        {"empty", "", false},
        {"garbage", std::string(1024, '\x12'), false},
    };
    for (const Case& c : cases) {
        ram::Spd s = ram::decode_spd(c.bytes, "/x");
        EXPECT_EQ(s.ok, c.ok) << c.what;
        // A refused image leaves its fields blank, the path included, so no half-decoded module
        // can reach a card.
        if (!c.ok) {
            EXPECT_EQ(s.manufacturer, "") << c.what;
            EXPECT_EQ(s.path, "") << c.what;
        }
    }
}

// Each maker's JEP106 bytes as an SPD stores them, parity included.
TEST_F(MemoryPage, MakerTableCarriesTheJep106Codes) {
    // The first byte picks the bank and the second the maker within it. Both have odd parity in
    // their top bit: 0x2C has three bits set and stays, while the bank byte 0x00 is stored as
    // 0x80.
    struct Case {
        uint8_t bank, code;
        const char* name;
    } cases[] = {
        {0x80, 0x2C, "Micron"},  {0x80, 0xCE, "Samsung"},   {0x80, 0xAD, "SK hynix"}, {0x01, 0x98, "Kingston"},
        {0x01, 0x4F, "Transcend"}, {0x01, 0xBA, "PNY"},     {0x02, 0xFE, "Elpida"},   {0x02, 0x9E, "Corsair"},
        {0x83, 0x0B, "Nanya"},   {0x85, 0x51, "Qimonda"},   {0x04, 0x43, "Ramaxel"},  {0x04, 0xCB, "ADATA"},
        {0x85, 0x9B, "Crucial"}, {0x04, 0xCD, "G.Skill"},   {0x85, 0x02, "Patriot"},  {0x04, 0xEF, "Team Group"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ram::jedec_vendor(c.bank, c.code), c.name);
        // Turning the top bit over in both bytes gives a pair with wrong parity, which must find
        // the same maker.
        EXPECT_EQ(ram::jedec_vendor(c.bank ^ 0x80, c.code ^ 0x80), c.name) << "parity is not compared";
    }
    // The code alone does not name a maker: 0x98 without its parity bit is 0x18, and it means
    // Kingston in bank 1 only.
    EXPECT_EQ(ram::jedec_vendor(0x00, 0x18), "") << "Kingston's code in the first bank is someone else";
    EXPECT_EQ(ram::jedec_vendor(0x04, 0x1B), "") << "Crucial's code one bank off";
    EXPECT_EQ(ram::jedec_vendor(0x7F, 0x7F), "");
}

// The shared folder's real images against the values written beside them.
TEST_F(MemoryPage, RealSpdImages) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    // In the second image the part number speaks of 6000, but the rated speed comes from the
    // minimum cycle time of the base block, 416 ps, and is therefore 4,800 MT/s.
    struct Case {
        const char* file;
        std::vector<std::pair<std::string, std::string>> rows;
    } cases[] = {
        {"spd/illumos-MTC40F2046S1RC48BA1.bin",
         {{"Type", "DDR5  (RDIMM)"},
          {"Manufacturer", "Micron"},
          {"Part number", "MTC40F2046S1RC48BA1"},
          {"Serial number", "3BF239F8"},
          {"Date", "2022  (week 43)"},
          {"Chip", "Micron"},
          {"Rated speed", "4,800 MT/s  (0.416 ns)"},
          {"Timings", "40-39-39-77  (CL-tRCD-tRP-tRAS)"},
          {"tRC", "48.0 ns"},
          {"tWR", "30.0 ns"},
          {"Version", "SPD 1.0"}}},
        {"spd/ubihazard-teamgroup/t-create-expert_6000_38-38-38-78_1.25_1x8_16x2_[ctced532g6000hc38adc01]/"
         "ud5-6000_0104eef6.spd",
         {{"Type", "DDR5  (UDIMM)"},
          {"Manufacturer", "Team Group"},
          {"Part number", "UD5-6000"},
          {"Serial number", "0104EEF6"},
          {"Date", "2023  (week 37)"},
          {"Chip", "SK hynix"},
          {"Rated speed", "4,800 MT/s  (0.416 ns)"},
          {"Timings", "40-40-40-77  (CL-tRCD-tRP-tRAS)"},
          {"tRC", "48.6 ns"},
          {"tWR", "30.0 ns"},
          {"Version", "SPD 1.0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = fixture::shared(c.file);
        ASSERT_FALSE(path.empty());
        std::string bytes = smbios_kit::read_binary(path);
        ram::Spd s = ram::decode_spd(bytes, "/eeprom");
        ASSERT_TRUE(s.ok);
        Card card = ram::spd_card(s, 1, 1);
        // The loop below would not notice a row too many, so the count is compared as well.
        EXPECT_EQ(card.rows.size(), c.rows.size());
        for (const auto& r : c.rows) EXPECT_EQ(card_row(card, r.first), r.second) << r.first;
        // the same bytes cut short, one byte longer or not DDR5 give nothing
        EXPECT_FALSE(ram::decode_spd(bytes.substr(0, 1023), "/eeprom").ok);
        EXPECT_FALSE(ram::decode_spd(bytes + '\0', "/eeprom").ok);
        std::string ddr4 = bytes;
        // The type byte is changed without a new CRC, so this image is wrong in two ways;
        // OnlyDdr5SpdImagesAreAccepted tests the type by itself.
        ddr4[2] = 0x0C;
        EXPECT_FALSE(ram::decode_spd(ddr4, "/eeprom").ok);
    }
}

// Where the kernel's SPD hub driver puts the EEPROM: several modules, a
// general EEPROM on the same bus, a device without one.
std::string spd_tree(fixture::Tree& t) {
    // Two images that differ in maker and part number, so that the order of the modules found can
    // be checked.
    std::string a = Image().bytes(), b = Image().at(512, 0x04).at(513, 0xEF).part("UD5-6000").bytes();
    t.file("/sys/bus/i2c/devices/0-0050/name", "spd5118\n");
    t.file("/sys/bus/i2c/devices/0-0050/eeprom", a);
    t.file("/sys/bus/i2c/devices/0-0052/name", "spd5118\n");
    t.file("/sys/bus/i2c/devices/0-0052/eeprom", b);
    t.file("/sys/bus/i2c/devices/0-0051/name", "spd5118\n");  // its driver not bound: no eeprom
    t.file("/sys/bus/i2c/devices/1-0057/name", "24c32\n");
    // 1024 + 3072 bytes, beginning with a valid DDR5 image: the search has to refuse it by its
    // size.
    t.file("/sys/bus/i2c/devices/1-0057/eeprom", a + std::string(3072, '\xff'));
    t.file("/sys/bus/i2c/devices/10-0050/name", "ee1004\n");
    // A DDR4 module's EEPROM has another type byte and half the length, 512 bytes.
    t.file("/sys/bus/i2c/devices/10-0050/eeprom", Image().at(2, 0x0C).bytes().substr(0, 512));
    t.file("/sys/bus/i2c/devices/i2c-0/name", "SMBus I801 adapter at efa0\n");
    return a;
}

TEST_F(MemoryPage, SpdEepromsOfTheI2cDevicesReadOncePerRun) {
    fixture::Tree t;
    t.file("/proc/meminfo", meminfo({{"MemTotal", 32 * GiB_kB}, {"MemAvailable", 30 * GiB_kB}}));
    spd_tree(t);
    fixture::Root root(t.root());
    std::vector<ram::Spd> found = ram::collect_spd();
    // Of the four devices that have an EEPROM only the two with a DDR5 image count; the list comes
    // in the order of their addresses.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, "/sys/bus/i2c/devices/0-0050/eeprom");
    EXPECT_EQ(found[1].path, "/sys/bus/i2c/devices/0-0052/eeprom");
    EXPECT_EQ(found[1].manufacturer, "Team Group");

    Page p = probe::collect_memory(-1);
    std::vector<const Card*> spd;
    // The slots card and the SPD cards share one title. In this test the record holds no error, so
    // the slots card has no subtitle, and the "1 / 2" tells the SPD cards apart.
    for (const Card* c : cards_titled(p, "sec.modules"))
        if (!c->subtitle.empty()) spd.push_back(c);
    ASSERT_EQ(spd.size(), 2u);
    EXPECT_EQ(spd[0]->subtitle, "1 / 2");
    EXPECT_EQ(spd[1]->subtitle, "2 / 2");
    // The first of the three is the slots card with its hint, then one card for each EEPROM. There
    // is no swap card, since this meminfo has no SwapTotal.
    EXPECT_EQ(titles(p), (std::vector<std::string>{"Usage", "Memory modules", "Memory modules", "Memory modules"}));

    // The EEPROMs are not read again: a changed file shows no change in this
    // run, and a module whose file went stays as read. A device that
    // appears later is read when it is first seen.
    t.file("/sys/bus/i2c/devices/0-0050/eeprom", Image().at(512, 0x80).at(513, 0xCE).bytes());
    t.file("/sys/bus/i2c/devices/0-0052/eeprom", "");
    // This device has no name file and is still found, so a name is not required.
    t.file("/sys/bus/i2c/devices/2-0050/eeprom", Image().at(512, 0x01).at(513, 0x98).bytes());
    std::vector<ram::Spd> again = ram::collect_spd();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].manufacturer, "Micron");
    EXPECT_EQ(again[1].manufacturer, "Team Group");
    EXPECT_EQ(again[2].manufacturer, "Kingston");
    // The reading is kept, but each call checks anew which devices exist: with the directory gone
    // the kept image is no longer listed.
    t.remove("/sys/bus/i2c/devices/0-0052");
    EXPECT_EQ(ram::collect_spd().size(), 2u) << "a device that is gone is not listed";

    fixture::Tree none;
    fixture::Root empty(none.root());
    EXPECT_TRUE(ram::collect_spd().empty());
}

// ---- the recorded SMBIOS tables after an elevation ------------------------------------

TEST_F(MemoryPage, SlotsOfRecordedTablesAgreeWithDmidecode) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    // The page's sizes and those of the expected texts are both formatted here, so the separators
    // are pinned and do not depend on the environment.
    fixture::Separators english(".", ",");
    std::vector<std::string> dumps = smbios_kit::dump_bases();
    ASSERT_FALSE(dumps.empty());
    for (const std::string& base : dumps) {
        SCOPED_TRACE(base);
        fixture::Tree t;
        smbios_kit::place_dump(t, smbios_kit::read_binary(base + ".bin"));
        // A small MemTotal that does not belong to the recorded machine; it takes the headline
        // only where the modules add up to less than 3 GiB.
        t.file("/proc/meminfo", meminfo({{"MemTotal", 3 * GiB_kB}, {"MemAvailable", 2 * GiB_kB}}));
        fixture::Root root(t.root());
        // as after an elevation: the child's record through the transfer text
        hw::RootData child;
        // The child reads the tables and its record goes through serialize and parse into the
        // shared one. A field lost or altered on that way shows up as a difference from dmidecode
        // below.
        child.collect_as_root();
        ASSERT_TRUE(hw::RootData::instance().parse(child.serialize()));
        Page p = probe::collect_memory(-1);

        std::vector<smbios_kit::Block> devices;
        uint64_t max_capacity = 0;
        for (const smbios_kit::Block& b : smbios_kit::dmidecode_blocks(base + ".dmidecode.txt")) {
            if (b.type == 17) devices.push_back(b);
            // If a table describes more than one memory array, the last one's capacity is what
            // counts here.
            if (b.type == 16) max_capacity = smbios_kit::dmidecode_size(b.get("Maximum Capacity"));
        }
        const Card* mods = card(p, "sec.modules");
        ASSERT_TRUE(mods);
        // An ASSERT, because the loop below uses the same index for both lists. It relies on
        // dmidecode and the page keeping the table's order.
        ASSERT_EQ(mods->slots.size(), devices.size());
        uint64_t installed = 0, used = 0;
        std::string first_type;
        for (size_t i = 0; i < devices.size(); ++i) {
            SCOPED_TRACE(i);
            const smbios_kit::Block& d = devices[i];
            const hw::MemoryModule& m = mods->slots[i].mod;
            EXPECT_EQ(mods->slots[i].number, static_cast<int>(i + 1));
            // dmidecode_clean brings dmidecode's text to the form the page uses before the two are
            // compared; type and form factor are compared as printed.
            EXPECT_EQ(m.locator, smbios_kit::dmidecode_clean(d.get("Locator")));
            EXPECT_EQ(m.bank, smbios_kit::dmidecode_clean(d.get("Bank Locator")));
            EXPECT_EQ(m.size_bytes, smbios_kit::dmidecode_size(d.get("Size")));
            EXPECT_EQ(m.type, d.get("Type"));
            EXPECT_EQ(m.form_factor, d.get("Form Factor"));
            installed += m.size_bytes;
            used += m.size_bytes != 0;
            // For an empty slot the size, the names and the type have been compared by now;
            // speeds, maker and part number are compared for populated slots only.
            if (m.size_bytes == 0) continue;
            // The page takes its type from a populated slot, so the type printed for an empty one
            // must not be remembered here.
            if (first_type.empty()) first_type = d.get("Type");
            EXPECT_EQ(m.speed, smbios_kit::with_unit(d.get("Speed"), " MT/s"));
            EXPECT_EQ(m.configured_speed, smbios_kit::with_unit(d.get("Configured Memory Speed"), " MT/s"));
            EXPECT_EQ(m.manufacturer, smbios_kit::dmidecode_clean(d.get("Manufacturer")));
            EXPECT_EQ(m.part_number, smbios_kit::dmidecode_clean(d.get("Part Number")));
        }
        EXPECT_EQ(row(mods, "f.slots_used"), std::to_string(used) + " / " + std::to_string(devices.size()));
        EXPECT_EQ(row(mods, "f.max_capacity"), util::fmt_bytes(max_capacity));
        // The headline is the larger of the module sum and the 3 GiB of MemTotal, so a table
        // without modules still has a size to show.
        EXPECT_EQ(p.headline, util::fmt_bytes(std::max<uint64_t>(installed, 3ull << 30)));
        EXPECT_EQ(stat(p, "f.slots_used"), std::to_string(used) + " / " + std::to_string(devices.size()));
        EXPECT_EQ(stat(p, "f.type"), first_type == "Unknown" ? tr("common.unknown") : first_type);
        EXPECT_TRUE(p.selector.options.empty()) << "fewer than 9 slots";
        EXPECT_EQ(mods->hint, "");
    }
}

// ---- this machine ---------------------------------------------------------------------

// Bytes of a page's size text ("23.5 GiB", "512 B"), English separators.
double bytes_of(const std::string& text) {
    std::string t = text;
    // The comma is taken as a thousands separator and dropped, so a decimal comma would make the
    // figure far too large. Callers set English separators first.
    t.erase(std::remove(t.begin(), t.end(), ','), t.end());
    size_t blank = t.find(' ');
    if (blank == std::string::npos) return -1;
    double v = util::to_double(t.substr(0, blank), -1);
    std::string unit = t.substr(blank + 1);
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    for (int i = 0; i < 5; ++i)
        if (unit == units[i]) return v * std::pow(1024.0, i);
    return -1;
}

// The page's text of `bytes`, allowing for its three digits and for the
// figure moving by `moved` bytes between the two readings.
void expect_about(const std::string& text, double bytes, double moved, const std::string& what) {
    // Three digits are off by at most 0.005 in 1.00, which is 0.5 %; the 0.6 % leaves a little
    // room beyond that. `moved` comes on top as a fixed number of bytes.
    double got = bytes_of(text);
    // Needed besides the next check: the -1 of a missing row would pass as near a small figure
    // when 64 MiB of movement are allowed.
    EXPECT_GE(got, 0) << what << ": " << text;
    EXPECT_NEAR(got, bytes, bytes * 0.006 + moved) << what << ": " << text;
}

// A reader of its own, so that the probe's parser is not checked against itself. The values stay
// in kB, and the callers multiply by 1024.
std::map<std::string, uint64_t> own_meminfo() {
    std::map<std::string, uint64_t> m;
    std::ifstream in("/proc/meminfo");
    std::string name;
    uint64_t v;
    while (in >> name >> v) {
        // The name was read up to the blank and still ends in its colon, which is cut off here.
        m[name.substr(0, name.size() - 1)] = v;
        // Skips " kB" and the line end. Counts without a unit have just the line end left, and the
        // next name starts correctly in both cases.
        in.ignore(1000, '\n');
    }
    return m;
}

// No fixture::Root here, so the probe reads the real system. Totals are compared exactly, while
// figures that move between two readings get a tolerance.
TEST_F(MemoryPage, ThisMachineAgreesWithMeminfoAndFree) {
    std::map<std::string, uint64_t> mi = own_meminfo();
    if (mi.empty()) GTEST_SKIP() << "no /proc/meminfo";
    fixture::Separators english(".", ",");
    Page p = probe::collect_memory(-1);
    const double moving = 64.0 * (1 << 20);  // what may change between our reading and theirs
    const Card* usage = card(p, "sec.usage");
    ASSERT_TRUE(usage);
    EXPECT_EQ(row(usage, "f.total"), util::fmt_bytes(mi["MemTotal"] * 1024)) << "MemTotal does not move";
    EXPECT_EQ(row(card(p, "sec.swap"), "f.total"), util::fmt_bytes(mi["SwapTotal"] * 1024));
    // A limit of 0 would have no row, since the kernel memory card leaves out fields of 0.
    if (mi.count("CommitLimit") && mi["CommitLimit"] != 0) {
        EXPECT_EQ(row(card(p, "sec.kernel_memory"), "mem.commit_limit"), util::fmt_bytes(mi["CommitLimit"] * 1024));
    }
    expect_about(row(usage, "f.available"), mi["MemAvailable"] * 1024.0, moving, "MemAvailable");

    std::string free_bin;
    // If both paths can be run, the later one is taken.
    for (const char* f : {"/usr/bin/free", "/bin/free"})
        if (::access(f, X_OK) == 0) free_bin = f;
    if (free_bin.empty()) GTEST_SKIP() << "no free here";
    // LC_ALL=C keeps the "Mem:" and "Swap:" heads untranslated, which the parsing below depends
    // on, and -b gives plain bytes without rounding.
    spawn_kit::Result r = spawn_kit::run(free_bin, {"-b"}, {{"LC_ALL=C", "PATH=/usr/bin:/bin"}, "", false});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream out(r.out);
    std::string line, head;
    // -1 marks a column that was not found. A total of -1 stops the test at the ASSERT below
    // instead of comparing nonsense.
    double total = -1, used = -1, free_ = -1, shared = -1, cache = -1, available = -1, swap_total = -1, swap_used = -1;
    while (std::getline(out, line)) {
        std::istringstream l(line);
        l >> head;
        if (head == "Mem:") l >> total >> used >> free_ >> shared >> cache >> available;
        if (head == "Swap:") l >> swap_total >> swap_used;
    }
    ASSERT_GT(total, 0) << r.out;
    p = probe::collect_memory(-1);  // read again close to free's reading
    // Assigning to p replaced its cards, so the old pointer must not be used any more and is
    // looked up again.
    usage = card(p, "sec.usage");
    const probe::UsageBar* mem = bar(p, "tree.memory");
    ASSERT_TRUE(mem);
    // Byte counts of this size fit a double exactly, so plain equality holds; MemTotal does not
    // change between the readings.
    EXPECT_EQ(static_cast<double>(mem->total), total) << "total";
    EXPECT_NEAR(static_cast<double>(mem->used), used, moving) << "used (total - available)";
    EXPECT_EQ(row(usage, "f.total"), util::fmt_bytes(static_cast<uint64_t>(total)));
    expect_about(row(usage, "f.available"), available, moving, "available");
    expect_about(row(usage, "f.free"), free_, moving, "free");
    if (shared > 0) expect_about(row(usage, "f.shared"), shared, moving, "shared");
    // free's buff/cache: Buffers + Cached + SReclaimable
    double ours = bytes_of(row(usage, "f.buffers")) + bytes_of(row(usage, "f.cached")) +
                  std::max(0.0, bytes_of(row(card(p, "sec.kernel_memory"), "mem.slab_recl")));
    // Our side is a sum of up to three rounded texts, hence 2 % instead of the usual 0.6 %. A
    // missing SReclaimable row would give -1, and the max above turns that into 0.
    EXPECT_NEAR(ours, cache, cache * 0.02 + moving) << "buff/cache";
    EXPECT_EQ(row(card(p, "sec.swap"), "f.total"), util::fmt_bytes(static_cast<uint64_t>(swap_total)));
    if (swap_total > 0) {
        EXPECT_NEAR(static_cast<double>(bar(p, "sec.swap")->used), swap_used, moving);
        EXPECT_EQ(stat(p, "sec.swap"), util::fmt_bytes(static_cast<uint64_t>(swap_total)));
    } else {
        // Without swap there is no bar, not one with a total of 0.
        EXPECT_EQ(bar(p, "sec.swap"), nullptr);
    }
}

TEST_F(MemoryPage, ThisMachineAgreesWithSwapsAndHugepages) {
    if (!util::readable("/proc/meminfo")) GTEST_SKIP() << "no /proc/meminfo";
    Page p = probe::collect_memory(-1);
    // every swap area of /proc/swaps, its path unescaped, its size
    std::ifstream swaps("/proc/swaps");
    std::string line;
    // Drops the header line. If the file cannot be opened, this and the loop below read nothing
    // and no area is expected.
    std::getline(swaps, line);
    const Card* swap = card(p, "sec.swap");
    ASSERT_TRUE(swap);
    int areas = 0;
    while (std::getline(swaps, line)) {
        std::istringstream l(line);
        std::string path, type;
        uint64_t size_kb = 0;
        if (!(l >> path >> type >> size_kb)) continue;
        ++areas;
        // The page shows the decoded path, so the escaped one from the file has to go through the
        // same decoder before it can be found.
        const Row* r = row_named(swap, ram::swaps_path(path));
        ASSERT_TRUE(r) << path;
        // The value also has the type and the priority around the size, so it is searched and not
        // compared whole.
        EXPECT_NE(r->value.find(util::fmt_bytes(size_kb * 1024)), std::string::npos) << r->value;
    }
    // Total, Used and Free plus a row for each area, or Total alone when there is no swap. An
    // extra or missing area row would show here.
    EXPECT_EQ(swap->rows.size(), areas ? 3u + areas : 1u);

    // the default pool of /sys/kernel/mm/hugepages against the rows
    std::map<std::string, uint64_t> mi = own_meminfo();
    if (!mi.count("Hugepagesize")) GTEST_SKIP() << "no huge pages here";
    const Card* huge = card(p, "sec.hugepages");
    ASSERT_TRUE(huge);
    // The kernel names each pool's directory by its page size in kB, for example hugepages-2048kB.
    // The size in meminfo is that of the default pool, the one whose counts meminfo lists.
    std::string pool = "/sys/kernel/mm/hugepages/hugepages-" + std::to_string(mi["Hugepagesize"]) + "kB/";
    if (!util::is_dir(pool)) GTEST_SKIP() << "no " << pool;
    const std::pair<const char*, const char*> counts[] = {{"mem.hp_total", "nr_hugepages"},
                                                          {"mem.hp_free", "free_hugepages"},
                                                          {"mem.hp_rsvd", "resv_hugepages"},
                                                          {"mem.hp_surp", "surplus_hugepages"}};
    // The counts are formatted as plain numbers with separators, as on the card, and not as sizes.
    for (const auto& c : counts)
        EXPECT_EQ(row(huge, c.first), util::fmt_int(util::to_u64(util::read_file(pool + c.second), 0))) << c.second;
    EXPECT_EQ(row(huge, "mem.hp_size"), util::fmt_bytes(mi["Hugepagesize"] * 1024));
    std::string thp = util::read_file("/sys/kernel/mm/transparent_hugepage/enabled");
    if (!thp.empty()) {
        EXPECT_EQ(row(huge, "f.transparent_hugepages"), thp);
    }
}


// ---- golden reports ---------------------------------------------------------------------

namespace golden_trees {

// Bytes as a Tree description's content: every byte as \xHH.
std::string escaped(const std::string& bytes) {
    // Escapes printable bytes too, so that a line end, a zero byte or a backslash in an image
    // cannot be mistaken for part of the description. The loop variable is unsigned, so bytes from
    // 0x80 up keep their value.
    std::string out;
    for (unsigned char c : bytes) out += "\\x" + util::to_hex(c, 2);
    return out;
}

// Two kinds of line end are in use: "\\n" stays in the text as an escape and belongs to the
// content of the described file, while a real "\n" ends the entry. The trees below put this text
// first and append their own entries.
const char MEMINFO[] =
    "/proc/meminfo = MemTotal:       32588316 kB\\nMemFree:         9873212 kB\\nMemAvailable:   21456784 kB\\n"
    "Buffers:          812344 kB\\nCached:         11023456 kB\\nSwapCached:            0 kB\\n"
    "Active:          9876543 kB\\nInactive:        8765432 kB\\nSwapTotal:      10485756 kB\\n"
    "SwapFree:        9437180 kB\\nDirty:               412 kB\\nWriteback:             0 kB\\n"
    "AnonPages:       6543210 kB\\nMapped:          1234567 kB\\nShmem:            654321 kB\\n"
    "Slab:            1048576 kB\\nSReclaimable:     786432 kB\\nSUnreclaim:       262144 kB\\n"
    "KernelStack:       24576 kB\\nPageTables:        65536 kB\\nCommitLimit:    26779912 kB\\n"
    "Committed_AS:   18874368 kB\\nVmallocTotal:   34359738367 kB\\nVmallocUsed:      131072 kB\\n"
    "Percpu:            16384 kB\\nAnonHugePages:    2097152 kB\\nHugePages_Total:      16\\n"
    "HugePages_Free:       12\\nHugePages_Rsvd:        2\\nHugePages_Surp:        0\\nHugepagesize:       2048 kB\\n\n"
    "/sys/kernel/mm/transparent_hugepage/enabled = always [madvise] never\\n\n";

// A desktop with two DDR5 modules whose SPD hubs are bound, a general
// EEPROM on the same bus, a swap partition and a swap file with a blank in
// its name, and a firmware map that lists 0.9 GiB more RAM than the kernel
// got, beyond the 0.75 GiB the kernel keeps for itself.
std::string ddr5_desktop() {
    // This module has the default image, the other one differs in maker, part number, DRAM maker,
    // date and serial, so the two SPD cards cannot be confused in the report.
    std::string a = Image().bytes();
    // Bytes 515 and 516 are the date in BCD, year 2023 and week 37; 517 to 520 are the serial,
    // shown as 0104EEF6.
    std::string b = Image().at(512, 0x04).at(513, 0xEF).part("UD5-6000").at(552, 0x80)
                        .at(553, 0xAD).at(515, 0x23).at(516, 0x37).at(517, 0x01).at(518, 0x04).at(519, 0xEE).at(520, 0xF6)
                        .bytes();
    std::string s = MEMINFO;
    // The blank in the swap file's name passes two levels: four backslashes in the source are two
    // in the description and one in the file, which gives the kernel's \040.
    s += "/proc/swaps = Filename\\t\\t\\t\\tType\\t\\tSize\\t\\tUsed\\t\\tPriority\\n"
         "/dev/nvme0n1p3                          partition\\t8388604\\t\\t1048576\\t\\t-2\\n"
         "/var/swap\\\\040file                      file\\t\\t2097152\\t\\t0\\t\\t-3\\n\n";
    // The RAM ranges add up to just under 32 GiB and MemTotal is about 31.1 GiB. The allowance for
    // the kernel is 512 + 256 MiB, so the gap goes beyond it and the report includes the hint on
    // the usage card.
    s += "/sys/firmware/memmap/0/start = 0x0\\n\n/sys/firmware/memmap/0/end = 0x9fbff\\n\n"
         "/sys/firmware/memmap/0/type = System RAM\\n\n"
         "/sys/firmware/memmap/1/start = 0x100000\\n\n/sys/firmware/memmap/1/end = 0x7fffffff\\n\n"
         "/sys/firmware/memmap/1/type = System RAM\\n\n"
         "/sys/firmware/memmap/2/start = 0xe0000000\\n\n/sys/firmware/memmap/2/end = 0xefffffff\\n\n"
         "/sys/firmware/memmap/2/type = Reserved\\n\n"
         "/sys/firmware/memmap/3/start = 0x100000000\\n\n/sys/firmware/memmap/3/end = 0x87fffffff\\n\n"
         "/sys/firmware/memmap/3/type = System RAM\\n\n";
    s += "/sys/bus/i2c/devices/0-0050/name = spd5118\\n\n/sys/bus/i2c/devices/0-0050/eeprom = " + escaped(a) + "\n";
    // A hub with a name and no eeprom file: it must not produce a card or raise the module count
    // above 2.
    s += "/sys/bus/i2c/devices/0-0051/name = spd5118\\n\n";
    s += "/sys/bus/i2c/devices/0-0052/name = spd5118\\n\n/sys/bus/i2c/devices/0-0052/eeprom = " + escaped(b) + "\n";
    // A valid image followed by filler up to 4096 bytes, so its length is what keeps it out of the
    // report.
    s += "/sys/bus/i2c/devices/3-0057/name = 24c32\\n\n/sys/bus/i2c/devices/3-0057/eeprom = " +
         escaped(a + std::string(3072, '\xff')) + "\n";
    return s;
}

// An SMBIOS table of a board with four slots, two of them populated.
std::string slots_table() {
    using smbios_kit::Built;
    // The capacity field of this structure counts KiB, so 128 << 20 is 128 GiB. The 4 is the
    // number of slots the loop below adds.
    std::string table = Built(16, 15).dword(0x07, 128u << 20).word(0x0D, 4).bytes();  // 128 GiB in KiB
    const char* locators[] = {"DIMM_A1", "DIMM_A2", "DIMM_B1", "DIMM_B2"};
    for (int i = 0; i < 4; ++i) {
        // The second and fourth slots are filled, and the empty ones get neither speeds nor maker.
        bool filled = i % 2 == 1;
        Built d(17, 40);
        // The size field counts MiB: 0x4000 is 16384, so 16 GiB a module and 32 GiB in all, a
        // little more than MemTotal. 0 marks an empty slot.
        d.word(0x08, 64).word(0x0A, 64).word(0x0C, filled ? 0x4000 : 0).byte(0x0E, 0x09);
        d.text(0x10, locators[i]).text(0x11, "BANK " + std::to_string(i)).byte(0x12, 0x22);
        if (filled) {
            // The rated speed is 6000 and the configured one 5600, so the report shows which is
            // used where. The serial ends in the slot's index and so differs between the two
            // modules.
            d.word(0x15, 6000).text(0x17, "Kingston").text(0x18, "1A2B3C4" + std::to_string(i)).text(0x19, "Not Specified");
            d.text(0x1A, "KF560C36-16").byte(0x1B, 0x01).word(0x20, 5600).word(0x26, 1250);
        }
        table += d.bytes();
    }
    return table + smbios_kit::end_of_table();
}

std::string slots_elevated() {
    return std::string(MEMINFO) + "/sys/firmware/dmi/tables/DMI = " + escaped(slots_table()) + "\n";
}

// A table read as root that describes no memory device.
std::string no_devices_elevated() {
    // A system structure with maker, model and serial but no type 17: the read succeeds and brings
    // data, just no slots.
    std::string table = smbios_kit::Built(1, 27).text(4, "Vendor").text(5, "Model").text(7, "SN123").bytes() +
                        smbios_kit::end_of_table();
    // The map lists 34 GiB of RAM, nearly 3 GiB more than MemTotal and far beyond the kernel's
    // allowance. Without the elevation the usage card would carry its hint, so the report shows
    // that it is withheld.
    return std::string(MEMINFO) + "/sys/firmware/dmi/tables/DMI = " + escaped(table) + "\n" +
           "/sys/firmware/memmap/0/start = 0x0\\n\n/sys/firmware/memmap/0/end = 0x87fffffff\\n\n"
           "/sys/firmware/memmap/0/type = System RAM\\n\n";
}

// These strings are named constants because CASES keeps only pointers to their text: a temporary
// would be gone before a test runs. They stand above CASES in the same source, so they are built
// before their c_str() is taken.
const std::string DDR5_DESKTOP = ddr5_desktop();
const std::string SLOTS_ELEVATED = slots_elevated();
const std::string NO_DEVICES_ELEVATED = no_devices_elevated();

}  // namespace golden_trees

// The last member is set for the two trees that stand for data read with privileges, and left at
// its default for the first.
const golden::Case CASES[] = {
    {"memory-ddr5-spd", nullptr, golden_trees::DDR5_DESKTOP.c_str()},
    {"memory-slots-elevated", nullptr, golden_trees::SLOTS_ELEVATED.c_str(), true},
    {"memory-no-devices-elevated", nullptr, golden_trees::NO_DEVICES_ELEVATED.c_str(), true},
};

}  // namespace

GOLDEN_REPORTS(Memory, CASES);
