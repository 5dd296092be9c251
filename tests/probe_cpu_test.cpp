// The CPU page: the cpuinfo reader, the frame (selection, headline, figures),
// the thirteen cards on made-up and recorded machines, bad input, and the
// live refresh.
#include <gtest/gtest.h>

#include <libdrm/amdgpu_drm.h>
#include <libdrm/i915_drm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>

#include "drm_replay.h"
#include "fake_cpus.h"
#include "fixture_kit.h"
#include "gpu.h"
#include "hw/ids.h"
#include "i18n.h"
#include "probe.h"
#include "probe_cpu.h"
#include "probe_cpu_power.h"
#include "probe_topology.h"
#include "report.h"
#include "tabs.h"
#include "util.h"
#include "x86id.h"

namespace {

using probe::Card;
using probe::CardKind;
using probe::Page;
using probe::Row;
namespace cpu = probe::cpu;

// Tests read and write below this path through the active Root; only the test of the real machine
// uses it without one.
const std::string SYS = "/sys/devices/system/cpu";

// The translated text of a key with a number in it, so that expectations follow the language files
// instead of repeating them.
std::string trf(const char* key, int n) { return I18n::instance().trf(key, n); }

// The card of `title_key`, or null.
const Card* card(const Page& p, const char* title_key) {
    // Cards are told apart by their translated title, so the language must be the one the page was
    // collected in. The first match wins.
    for (const Card& c : p.cards)
        if (c.title == tr(title_key)) return &c;
    // The pointer leads into p.cards. Keep the page in a variable for as long as the card is used;
    // a card taken from a temporary page would dangle.
    return nullptr;
}
// The value of the row `key` in the card, or "-" when there is none.
std::string row(const Card* c, const char* key) {
    // A missing card reads like a missing row, so tests can chain card() and row() without a check
    // in between.
    if (!c) return "-";
    for (const Row& r : c->rows)
        if (r.name == tr(key)) return r.value;
    // "-" means that no row has this name. A row whose own value is "-" would look the same.
    return "-";
}
// For tests that need more than the value, such as the note, the extra text or the live key. The
// pointer is good for as long as the card is.
const Row* row_of(const Card* c, const char* key) {
    if (!c) return nullptr;
    for (const Row& r : c->rows)
        if (r.name == tr(key)) return &r;
    return nullptr;
}
// Looks up card and row in one step; the result is a copy, so it may be used on a temporary page.
std::string row(const Page& p, const char* card_key, const char* key) { return row(card(p, card_key), key); }
// The value of a tile in the head of the page, with "-" both for a tile that is not there and for
// one that shows no figure.
std::string stat(const Page& p, const char* key) {
    for (const auto& s : p.stats)
        if (s.label == tr(key)) return s.value;
    return "-";
}
// The labels in page order. A null card gives an empty list, so "no card" and "no chips" compare
// equal here.
std::vector<std::string> chips(const Card* c) {
    std::vector<std::string> v;
    if (c)
        for (const auto& ch : c->chips) v.push_back(ch.label);
    return v;
}
// The titles in page order, already translated.
std::vector<std::string> titles(const Page& p) {
    std::vector<std::string> v;
    for (const Card& c : p.cards) v.push_back(c.title);
    return v;
}

// cpuinfo blocks for processors 0 .. n-1 with the given extra lines.
std::string cpuinfo(int n, const std::string& extra) {
    std::string s;
    // The extra lines must end with a newline of their own. The one added here then makes the
    // blank line that closes the block.
    for (int i = 0; i < n; ++i) s += "processor\t: " + std::to_string(i) + "\n" + extra + "\n";
    return s;
}
// The flags contain "ht" although some test machines have one thread per core, so the SMT chip
// cannot be taken from the flag alone. AVX-512 VNNI stands there in both spellings and must give
// one chip.
const char X86_LINES[] =
    "vendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 183\nmodel name\t: Test CPU 9000\n"
    "stepping\t: 1\nmicrocode\t: 0x129\ncpu MHz\t\t: 2400.000\ncache size\t: 36864 KB\n"
    "flags\t\t: fpu tsc ht lm avx2 aes avx512_vnni avx512vnni constant_tsc\nbogomips\t: 4800.00\n"
    "address sizes\t: 46 bits physical, 57 bits virtual\n";

// Stands in for the machine name of the running kernel; with an empty name the architecture row is
// left out.
std::string no_machine() { return std::string(); }
int64_t g_now = 0;
// Read by the package power code instead of the real clock, so the tests decide how much time lies
// between two samples.
int64_t test_clock() { return g_now; }

// Every test: English, no CPUID, no architecture, not root, a fresh package
// power state on a clock of the test's own.
class CpuPage : public ::testing::Test {
protected:
    void SetUp() override {
        // Titles, row names and several expected texts are compared in English, and the language
        // is global to the process.
        tabs::apply_language("en");
        // Keeps the processor that runs the tests out of the pages. Without this, brand, clocks
        // and TLBs of the real machine would mix with the made-up files.
        cpuid::set_source(cpuid::no_cpuid, nullptr);
        cpu::set_machine_source(no_machine);
        // 0 forces "not root" and 1 forces "root". Hints depend on it, so the outcome must not
        // change with the user who runs the tests.
        hw::set_running_as_root(0);
        // The package zone is searched once and then kept, so a zone from an earlier tree has to
        // be forgotten first.
        probe::reset_rapl();
        probe::set_rapl_clock(test_clock);
        g_now = 10000;
    }
    // These settings are global. The test of the real machine at the end has no such fixture and
    // relies on CPUID, machine name and clock being given back here.
    void TearDown() override {
        cpuid::set_source(nullptr, nullptr);
        cpu::set_machine_source(nullptr);
        hw::set_running_as_root(-1);
        probe::reset_rapl();
        probe::set_rapl_clock(nullptr);
    }
};

// A made-up machine of the fake kit with cpuinfo for every processor.
struct Machine {
    // Only fills the tree. The test still has to put a Root over m.t.root() before it collects a
    // page.
    explicit Machine(const fake::Cpus& f, const std::string& lines = X86_LINES) {
        fake::add(t, f);
        // One block per processor, offline ones included: count() is packages times cores times
        // threads, 8 for the default machine.
        t.file("/proc/cpuinfo", cpuinfo(f.count(), lines));
        // 100 seconds of uptime are the base against which the idle states work out their share.
        t.file("/proc/uptime", "100.00 150.00\n");
    }
    // Open to the tests, which add, change or remove files even while a Root is in force.
    fixture::Tree t;
};

// ---- cpuinfo and small rules -------------------------------------------------

TEST(CpuInfo, BlocksKeysAndValues) {
    // One text with the awkward cases together: two spaces inside a value, a carriage return, a
    // line without colon, several blank lines of which one holds spaces, and a value that itself
    // has a colon.
    std::vector<cpu::CpuInfoBlock> b = cpu::parse_cpuinfo(
        "processor\t: 0\nflags\t\t: fpu  vme\r\nno colon here\n\n\n   \n"
        "processor : 1\nmodel name\t: A: B\nempty\t:\n\n");
    ASSERT_EQ(b.size(), 2u) << "blank lines in a row make no empty block";
    // The inner spaces are kept, while the carriage return at the end is gone.
    EXPECT_EQ(b[0].get("flags"), "fpu  vme");
    EXPECT_EQ(b[0].fields.size(), 2u) << "a line without ':' is skipped";
    EXPECT_EQ(b[1].get("model name"), "A: B") << "split at the first colon";
    // get() gives an empty string for an empty value and for a missing key alike.
    EXPECT_EQ(b[1].get("empty"), "");
    EXPECT_EQ(b[1].get("Model Name"), "") << "keys are case-sensitive";
    // A key that is missing is passed over and the next one is tried.
    EXPECT_EQ(b[1].first_of({"nothing", "model name"}), "A: B");
    EXPECT_TRUE(cpu::parse_cpuinfo("").empty());
    EXPECT_EQ(cpu::parse_cpuinfo("a: 1").size(), 1u) << "the last block without a blank line";
    EXPECT_EQ(cpu::parse_cpuinfo("a: 1\n:\n").at(0).fields.size(), 2u) << "an empty key";
}

TEST(CpuInfo, CacheSizesAndVulnerabilityTexts) {
    struct {
        const char* text;
        // The expected size, 0 for text that is no size.
        uint64_t bytes;
    } sizes[] = {{"32K", 32768},        {"1024K", 1 << 20}, {"32M", 32u << 20},     {"2G", 2ull << 30},
                 {"512", 512},          {"48k", 49152},     {"", 0},                {"K", 0},
                 {"junk", 0},           {"-5K", 0},         {"99999999999999G", 0}, {" 64K\n", 65536}};
    // The suffix counts in steps of 1024 and may be lower case: 48k is 48 * 1024 = 49152.
    // 99999999999999G would need more than 64 bits, and the result is 0 rather than some wrapped
    // number.
    for (const auto& c : sizes) EXPECT_EQ(probe::topo::size_bytes(c.text), c.bytes) << c.text;

    tabs::apply_language("en");
    struct {
        const char* raw;
        // Only a leading "Mitigation:" is reworded. Where the word comes later, as in the KVM
        // line, or the text is unknown, the kernel's words stay.
        std::string shown;
    } vulns[] = {
        {"Not affected", "Not affected"},
        {"not affected\n", "Not affected"},
        {"Vulnerable", "Vulnerable"},
        {"Vulnerable: Clear CPU buffers attempted, no microcode", "Vulnerable: Clear CPU buffers attempted, no microcode"},
        {"Mitigation: PTI", "Mitigated: PTI"},
        {"Mitigation:", "Mitigated: "},
        {"Dependent on hypervisor status", "Dependent on hypervisor status"},
        {"KVM: Mitigation: Split huge pages", "KVM: Mitigation: Split huge pages"},
    };
    for (const auto& v : vulns) EXPECT_EQ(cpu::vuln_text(v.raw), v.shown) << v.raw;
    // The word before the colon is translated while the kernel's detail "PTI" stays as it is.
    tabs::apply_language("de");
    EXPECT_EQ(cpu::vuln_text("Mitigation: PTI"), std::string(tr("vuln.mitigated")) + ": PTI");
    // Back to English, as the language would otherwise carry over to the tests that follow.
    tabs::apply_language("en");
}

// ---- the frame ----------------------------------------------------------------

TEST_F(CpuPage, OnePackage) {
    fake::Cpus f;  // 4 cores, 2 threads
    Machine m(f);
    fixture::Root root(m.t.root());
    // No choice, a package that exists and one that does not: with a single package all three must
    // give the same page.
    for (int arg : {-1, 0, 3}) {
        Page p = probe::collect_cpu(arg);
        SCOPED_TRACE(arg);
        EXPECT_TRUE(p.selector.options.empty()) << "one package: no choice";
        EXPECT_EQ(p.headline, "Test CPU 9000");
        EXPECT_EQ(p.subline, "") << "no CPUID";
        EXPECT_EQ(stat(p, "f.sockets"), "1");
        EXPECT_EQ(stat(p, "f.cores_physical"), "4");
        EXPECT_EQ(stat(p, "f.threads_logical"), "8");
        // In the fake machine CPU n runs at 2000000 + n * 1000 kHz, so CPU 7 is the fastest of the
        // eight with 2007000.
        EXPECT_EQ(stat(p, "f.freq_current"), util::fmt_khz(2007000)) << "the highest of the online processors";
        // The load needs two readings, so a freshly collected page shows the ellipsis as a
        // placeholder.
        EXPECT_EQ(stat(p, "monitor.cpu"), "\u2026");
        // The load tile is the last one, and its live key lets the tick find it.
        EXPECT_EQ(p.stats.back().live, "stat.load");
    }
    Page p = probe::collect_cpu(-1);
    // Cards without a source are missing from the list: this tree has no cpuidle states, sensors,
    // power zone, graphics adapter or vulnerability files, and CPUID is switched off.
    std::vector<std::string> want = {tr("sec.identification"), tr("sec.topology"), tr("sec.clock"),
                                     tr("sec.cache"),          tr("tree.cores"),   tr("sec.features"),
                                     tr("sec.all_flags")};
    EXPECT_EQ(titles(p), want) << "cards in page order, only those with a source";
}

TEST_F(CpuPage, TwoPackagesAndTheSelection) {
    // 2 packages of 8 cores with 2 threads each: 32 processors, 16 of them in each package.
    fake::Cpus f;
    f.packages = 2;
    f.cores = 8;
    Machine m(f);
    fixture::Root root(m.t.root());

    Page all = probe::collect_cpu(-1);
    // One entry for all packages, then one for each package.
    ASSERT_EQ(all.selector.options.size(), 3u);
    EXPECT_EQ(all.selector.label, tr("f.sockets"));
    EXPECT_EQ(all.selector.options[0], tr("value.all"));
    // Package numbers start at 0, so option 2 is package 1. The options and the values run in
    // step.
    EXPECT_EQ(all.selector.options[2], trf("tree.socket_n", 1));
    EXPECT_EQ(all.selector.values, (std::vector<int32_t>{-1, 0, 1}));
    // An index into the options, not a package number: 0 is the "all" entry, and package 1 below
    // is selected as 2.
    EXPECT_EQ(all.selector.selected, 0);
    EXPECT_EQ(row(all, "sec.topology", "f.sockets"), "2");
    EXPECT_EQ(row(all, "sec.topology", "f.cores_physical"), "16");
    EXPECT_EQ(row(all, "sec.topology", "f.threads_logical"), "32");
    EXPECT_EQ(row(all, "sec.topology", "f.cores_per_socket"), "8");
    EXPECT_EQ(row(all, "sec.topology", "f.threads_per_core"), "2");
    // A tile for each of the 32 logical processors, not for each core.
    EXPECT_EQ(card(all, "tree.cores")->cores.size(), 32u);

    Page one = probe::collect_cpu(1);
    EXPECT_EQ(one.selector.selected, 2);
    // With one package selected the tiles count that package alone.
    EXPECT_EQ(stat(one, "f.sockets"), "1");
    EXPECT_EQ(stat(one, "f.cores_physical"), "8");
    EXPECT_EQ(stat(one, "f.threads_logical"), "16");
    EXPECT_EQ(row(one, "sec.topology", "f.cores_per_socket"), "8");
    EXPECT_EQ(row(one, "sec.topology", "f.threads_per_core"), "2");
    EXPECT_EQ(row(one, "sec.topology", "f.cpus_online"), "32") << "the whole machine";
    const Card* cores = card(one, "tree.cores");
    ASSERT_EQ(cores->cores.size(), 16u);
    // A single tile from the other package would show that the filter leaks.
    for (const auto& c : cores->cores) EXPECT_EQ(c.package, 1) << c.index;
    // The fake machine numbers the first threads of all cores first, 0 to 15, then their siblings,
    // 16 to 31. Package 1 therefore holds 8 to 15 and 24 to 31.
    EXPECT_EQ(cores->cores[0].index, 8);
    EXPECT_TRUE(cores->cores[0].first_thread);
    EXPECT_EQ(cores->cores[8].index, 24) << "the second thread of core 0 of package 1";
    EXPECT_FALSE(cores->cores[8].first_thread);

    Page other = probe::collect_cpu(7);
    EXPECT_EQ(other.selector.selected, 0) << "no such package: all";
    EXPECT_EQ(stat(other, "f.threads_logical"), "32");
}

TEST_F(CpuPage, ArmClustersAsPackagesCountNoSockets) {
    // Arm kernels before 6.0 give each cluster of a device tree its own
    // physical_package_id and no cluster_id: a phone's three clusters are no
    // three sockets. A kernel that publishes cluster ids, or a processor that
    // is no Arm one, keeps the packages it names.
    const char ARM_LINES[] = "BogoMIPS\t: 38.40\nCPU implementer\t: 0x41\nCPU part\t: 0xd46\n";
    struct Case {
        const char* what;
        const char* lines;
        // Which files are added to the tree: a device tree node for each processor, and a cluster
        // id.
        bool of_node, cluster_id;
        // The expected count, or "-" where the page must not claim any number of sockets.
        const char* sockets;
    } cases[] = {
        {"Arm device tree without cluster ids", ARM_LINES, true, false, "-"},
        {"Arm device tree with cluster ids", ARM_LINES, true, true, "3"},
        {"Arm without a device tree", ARM_LINES, false, false, "3"},
        {"device tree of another processor", X86_LINES, true, false, "3"},
    };
    // The fake machine is the same in the four cases; what differs is the processor in cpuinfo and
    // the two kinds of file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::Cpus f;
        f.packages = 3;
        f.cores = 2;
        f.threads = 1;
        Machine m(f, c.lines);
        // Inside this loop the variable hides the namespace alias of the same name.
        for (int cpu = 0; cpu < f.count(); ++cpu) {
            std::string d = SYS + "/cpu" + std::to_string(cpu);
            if (c.of_node) m.t.dir(d + "/of_node");
            // With one thread per core the division gives the cluster: processors 0-1 are 0, 2-3
            // are 1 and 4-5 are 2.
            if (c.cluster_id) m.t.file(d + "/topology/cluster_id", std::to_string(cpu / f.cores) + "\n");
        }
        fixture::Root root(m.t.root());
        // Both pages are collected from the same tree because each shows the socket count and they
        // must not contradict each other.
        Page cp = probe::collect_cpu(-1), tp = probe::collect_topology(-1);
        EXPECT_EQ(stat(cp, "f.sockets"), c.sockets);
        EXPECT_EQ(stat(tp, "f.sockets"), c.sockets);
        EXPECT_EQ(row(cp, "sec.topology", "f.sockets"), c.sockets);
        // The phrase with the three sockets may stand in the topology subline only when the count
        // itself is shown.
        EXPECT_EQ(tp.subline.find(trf("summary.n_sockets", 3)) != std::string::npos, std::string(c.sockets) == "3");
        EXPECT_EQ(stat(cp, "f.cores_physical"), "6") << "the cores stay those of every cluster";
        EXPECT_EQ(stat(tp, "f.cores_physical"), "6");
        // 6 cores over 3 sockets are 2. Without a socket count there is nothing to divide by, so
        // the row is left out.
        EXPECT_EQ(row(cp, "sec.topology", "f.cores_per_socket"), std::string(c.sockets) == "3" ? "2" : "-");
    }
}

// Offline processors have no readable topology, which is where two pages could start to count
// differently. Each machine is checked as a whole and package by package.
TEST_F(CpuPage, CountsAgreeWithTheTopologyPage) {
    struct Case {
        const char* what;
        fake::Cpus f;
    };
    // 8 cores with 2 threads; processors 8 to 15 are the second threads, so taking them offline is
    // what switching SMT off looks like.
    fake::Cpus smt_off;
    smt_off.cores = 8;
    for (int c = 8; c < 16; ++c) smt_off.offline.insert(c);
    // Processor 3 is a first thread, 9 and 12 are second threads. Each of the cores concerned
    // keeps one thread online, so no core disappears completely.
    fake::Cpus some_off;
    some_off.packages = 2;
    some_off.offline = {3, 9, 12};
    fake::Cpus no_smt;
    no_smt.threads = 1;
    for (const Case& c : {Case{"SMT switched off", smt_off}, Case{"a few processors offline", some_off},
                          Case{"no SMT", no_smt}}) {
        SCOPED_TRACE(c.what);
        Machine m(c.f);
        fixture::Root root(m.t.root());
        Page all = probe::collect_cpu(-1);
        // Starts with the whole machine, then adds the package numbers from the selector. Its own
        // -1 is skipped, as it is already in the list.
        std::vector<int32_t> sel = {-1};
        for (int32_t v : all.selector.values)
            if (v >= 0) sel.push_back(v);
        // Guards the loop below: with an empty selector it would check the whole machine only and
        // still pass.
        EXPECT_EQ(sel.size(), c.f.packages > 1 ? 1u + c.f.packages : 1u);
        for (int32_t s : sel) {
            // The same selection goes to both builders.
            Page cp = probe::collect_cpu(s), tp = probe::collect_topology(s);
            for (const char* k : {"f.cores_physical", "f.threads_logical"}) EXPECT_EQ(stat(cp, k), stat(tp, k)) << k << s;
            // Sockets are compared only for the whole machine; with a package selected the loop
            // leaves that tile out.
            if (s < 0) {
                EXPECT_EQ(stat(cp, "f.sockets"), stat(tp, "f.sockets"));
            }
            EXPECT_EQ(row(cp, "sec.topology", "f.threads_per_core"), stat(tp, "f.threads_per_core")) << s;
        }
    }
    Machine m(smt_off);
    fixture::Root root(m.t.root());
    // Written while the Root is in force; files are read at each collection, so the next page sees
    // it.
    m.t.file(SYS + "/smt/active", "0\n");
    Page p = probe::collect_cpu(-1);
    EXPECT_EQ(stat(p, "f.cores_physical"), "8") << "SMT off keeps the physical cores";
    EXPECT_EQ(stat(p, "f.threads_logical"), "16");
    // Counted over the threads that are online: 8 running processors on 8 cores give 1, although
    // 16 are present.
    EXPECT_EQ(row(p, "sec.topology", "f.threads_per_core"), "1");
    EXPECT_EQ(row(p, "sec.topology", "f.smt"), tr("common.no"));
    EXPECT_EQ(row(p, "sec.topology", "f.cpu_list_offline"), "8-15");
    EXPECT_EQ(row(p, "sec.topology", "f.cpus_online"), "8");
    const Card* cores = card(p, "tree.cores");
    // Offline processors keep their tile, otherwise the card would show 8.
    ASSERT_EQ(cores->cores.size(), 16u);
    EXPECT_FALSE(cores->cores[12].online);
    EXPECT_EQ(cores->cores[12].package, -1) << "an offline processor's package is not invented";
    EXPECT_EQ(cores->cores[12].core_id, -1);
    std::vector<std::string> feats = chips(card(p, "sec.features"));
    // The flags still contain "ht", so the chip has to follow the state of SMT and not the flag.
    EXPECT_EQ(std::count(feats.begin(), feats.end(), "Hyper-Threading / SMT"), 0) << "SMT is off";
}

// The shell collects both processor pages from one snapshot and refreshes
// them with one reading of the frequencies per tick: the pages are those
// each builder makes alone, and no file is opened twice.
TEST_F(CpuPage, BothProcessorPagesFromOneReading) {
    fake::Cpus f;
    f.packages = 2;
    // Processor 11 belongs to package 0, so the run over all packages has an offline tile and the
    // run over package 1 has none.
    f.offline = {11};
    Machine m(f);
    // Zone, temperature, CPPC and SMT files are added so that the search for repeated reads covers
    // those sources too.
    const std::string zone = "/sys/class/powercap/intel-rapl:0/";
    m.t.file(zone + "name", "package-0\n");
    m.t.file(zone + "energy_uj", "1000000\n");
    m.t.file("/sys/class/hwmon/hwmon0/name", "coretemp\n");
    m.t.file("/sys/class/hwmon/hwmon0/temp1_input", "50000\n");
    m.t.file(SYS + "/cpu0/acpi_cppc/nominal_freq", "2400\n");
    m.t.file(SYS + "/smt/active", "1\n");
    fixture::Root root(m.t.root());
    // Both pages are rendered to report text, so one comparison covers whatever the report writes
    // about them.
    auto text = [](const Page& cp, const Page& tp) {
        return report::render({{"cpu", &cp}, {"topo", &tp}}, "machine");
    };
    for (int sel : {-1, 1}) {
        SCOPED_TRACE(sel);
        // Both ways of building must start from the same power state. Without the reset the second
        // one would begin with the zone already found.
        probe::reset_rapl();
        const std::string alone = text(probe::collect_cpu(sel), probe::collect_topology(sel));
        probe::reset_rapl();
        // Started after the separate build, which reads files twice by its nature and must not be
        // counted.
        fixture::OpenLog log;
        // The snapshot and the adapter list are read here once and handed to the builders, in
        // place of each page reading its own.
        const probe::topo::Snapshot snap = probe::topo::read_snapshot();
        Page cp = probe::collect_cpu(sel, snap, gpu::collect()), tp = probe::collect_topology(sel, snap);
        // Names the files opened more than once; the empty text means that there was none.
        EXPECT_EQ(log.repeated_files("/"), "");
        EXPECT_EQ(text(cp, tp), alone);

        // a tick, through the shell's refresh of all pages
        for (int c = 0; c < f.count(); ++c)
            if (!f.offline.count(c))
                m.t.file(SYS + "/cpu" + std::to_string(c) + "/cpufreq/scaling_cur_freq", std::to_string(3000000 + c) + "\n");
        // The shell's refresh takes pointers to the pages of all tabs. The two under test are
        // filled in, the others stay empty pages.
        std::array<Page, tabs::COUNT> store;
        store[static_cast<int>(tabs::Id::Cpu)] = cp;
        store[static_cast<int>(tabs::Id::Topo)] = tp;
        tabs::Pages pages;
        for (int i = 0; i < tabs::COUNT; ++i) pages[i] = &store[i];
        // Drops what the collection opened, so that the checks below see the tick alone.
        log.clear();
        tabs::refresh_live(pages);
        EXPECT_EQ(log.repeated_files("/"), "");
        // All 16 processors, or the 8 of package 1.
        const size_t tiles = sel < 0 ? 16 : 8;
        // One opening per tile although two pages show the frequency: reading once for each page
        // would give twice the number.
        EXPECT_EQ(log.count_files(SYS, "/scaling_cur_freq"), static_cast<int>(tiles));
        for (tabs::Id id : {tabs::Id::Cpu, tabs::Id::Topo}) {
            const Card* cores = card(store[static_cast<int>(id)], "tree.cores");
            ASSERT_NE(cores, nullptr);
            ASSERT_EQ(cores->cores.size(), tiles);
            // Each processor was given its own value, 3000000 plus its index, so a tile that got
            // its neighbour's figure would be noticed. An offline one shows 0.
            for (const probe::Core& c : cores->cores)
                EXPECT_EQ(c.cur_khz, c.online ? 3000000u + c.index : 0u) << "CPU " << c.index;
        }
    }
}

TEST_F(CpuPage, SmtChipFollowsTheTopologyCard) {
    struct Case {
        const char* what;
        // Threads per core of the made-up machine, which decide when the kernel gives no SMT file.
        int threads;
        const char* active;  // smt/active, null for none
        // Whether the chip is expected, and with an SMT file also what the topology card has to
        // say.
        bool chip;
    } cases[] = {
        {"SMT running", 2, "1", true},
        {"SMT switched off by the kernel", 2, "0", false},
        {"no SMT file, two threads per core", 2, nullptr, true},
        {"no SMT file, one thread per core", 1, nullptr, false},
        {"the kernel says no SMT on a one-thread machine", 1, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::Cpus f;
        f.threads = c.threads;
        Machine m(f);
        // The control file of the made-up tree goes away, which leaves smt/active and the thread
        // count to decide.
        m.t.remove(SYS + "/smt/control");
        if (c.active) m.t.file(SYS + "/smt/active", c.active);
        fixture::Root root(m.t.root());
        Page p = probe::collect_cpu(-1);
        std::vector<std::string> feats = chips(card(p, "sec.features"));
        bool chip = std::find(feats.begin(), feats.end(), "Hyper-Threading / SMT") != feats.end();
        EXPECT_EQ(chip, c.chip);
        // The row is compared only where the kernel file exists; the cases without it check the
        // chip alone.
        if (c.active) {
            EXPECT_EQ(row(p, "sec.topology", "f.smt"), tr(c.chip ? "common.yes" : "common.no"));
        }
    }
}

TEST_F(CpuPage, CpuinfoPackagesWithoutTopologyOfferNoChoice) {
    // The processor directories are there but empty, so no topology can be read and packages are
    // known from cpuinfo only.
    fixture::Tree t;
    t.file(SYS + "/present", "0-3\n");
    t.file(SYS + "/online", "0-3\n");
    for (int c = 0; c < 4; ++c) t.dir(SYS + "/cpu" + std::to_string(c) + "/");
    // Two blocks with physical id 0 and two with 1: two different ids, hence two sockets.
    t.file("/proc/cpuinfo", cpuinfo(2, "physical id\t: 0\n") + cpuinfo(2, "physical id\t: 1\n"));
    fixture::Root root(t.root());
    // Package 1 is asked for as well. It must not be taken up, because no processor could be
    // assigned to it and the page would be empty.
    for (int arg : {-1, 1}) {
        Page p = probe::collect_cpu(arg);
        EXPECT_TRUE(p.selector.options.empty()) << "a choice would select no processor";
        EXPECT_EQ(stat(p, "f.sockets"), "2");
        EXPECT_EQ(stat(p, "f.cores_physical"), "-") << "cores are not counted from cpuinfo";
        // The number comes from the list of present processors, which needs no topology.
        EXPECT_EQ(stat(p, "f.threads_logical"), "4");
        EXPECT_EQ(row(p, "sec.topology", "f.threads_per_core"), "-");
    }
}

TEST_F(CpuPage, HeadlineAndSubline) {
    struct Case {
        // The texts show the order in which sources are asked: "model name" wins over "Hardware",
        // and further keys and the device tree follow when it is missing.
        const char* cpuinfo;
        // Content of the device tree model file, null for no file.
        const char* dt_model;
        // Expected both as headline and as model row, so the two places cannot disagree.
        const char* want;
    } cases[] = {
        {"processor : 0\nmodel name : X\nHardware : Board\n", nullptr, "X"},
        {"processor : 0\nModel : Raspberry Pi 4\n", nullptr, "Raspberry Pi 4"},
        {"processor : 0\nBogoMIPS : 1.0\n\nHardware : SAMSUNG EXYNOS5\n", nullptr, "SAMSUNG EXYNOS5"},
        {"processor : 0\ncpu : POWER9 (raw), altivec supported\n", nullptr, "POWER9 (raw), altivec supported"},
        {"processor : 0\nuarch : sifive,u74-mc\n", nullptr, "sifive,u74-mc"},
        {"processor : 0\n", "Pine64 Board", "Pine64 Board"},
        {"", nullptr, "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        fixture::Tree t;
        t.file("/proc/cpuinfo", c.cpuinfo);
        if (c.dt_model) t.file("/proc/device-tree/model", c.dt_model);
        fixture::Root root(t.root());
        Page p = probe::collect_cpu(-1);
        EXPECT_EQ(p.headline, c.want);
        EXPECT_EQ(row(p, "sec.identification", "f.model"), c.want);
        // The load tile does not depend on any source, so even the machine with an empty cpuinfo
        // has it.
        EXPECT_EQ(stat(p, "monitor.cpu"), "\u2026") << "always there";
    }
}

// A small CPUID recording: vendor, family/model, brand, TLBs.
const char RECORDING[] =
    "1 0 0 0 0 => 16 756e6547 6c65746e 49656e69\n"          // max leaf 16h, GenuineIntel
    "1 1 0 0 0 => 000b06a2 00100800 7ffafbff bfebfbff\n"    // family 6, model 0xba, clflush 64
    "1 16 0 0 0 => 0000076c 000012c0 00000064 0\n"          // 1900 / 4800 / 100 MHz
    "1 80000000 0 0 0 => 80000008 0 0 0\n"
    "1 80000002 0 0 0 => 20555043 74736554 00000000 00000000\n"  // "CPU Test"
    "1 80000003 0 0 0 => 0 0 0 0\n"
    "1 80000004 0 0 0 => 0 0 0 0\n"
    "1 80000005 0 0 0 => ff40ff20 ff40ff40 0 0\n"
    "1 80000006 0 0 0 => 0 44000064 0 0\n"
    "1 80000007 0 0 0 => 0 0 0 100\n";

TEST_F(CpuPage, IdentificationFromCpuidAndTheModelTable) {
    // The replay source is given the address of the recording. Each recording is therefore a local
    // variable that lives to the end of the test, and TearDown takes the source away again.
    cpuid::Recording rec = cpuid::parse_recording(RECORDING);
    cpuid::set_source(cpuid::replay, &rec);
    cpu::set_machine_source([] { return std::string("x86_64"); });
    fixture::Tree t;
    // The tree is empty, so what the page shows here can only come from CPUID, the machine name or
    // the model table.
    fixture::Root root(t.root());
    Page p = probe::collect_cpu(-1);
    const cpuid::Info& id = cpuid::info();
    ASSERT_TRUE(id.valid);
    // The expected names are looked up instead of written out, so a reworded table entry does not
    // break the test. That the entry exists is asserted, as the comparisons would otherwise be
    // made with empty texts.
    cpudb::Model db = cpudb::lookup(id.vendor, id.family, id.model, id.stepping);
    ASSERT_TRUE(db.found) << "family 6 model 0xba is in the table";
    EXPECT_EQ(p.headline, "CPU Test") << "no cpuinfo: the brand string";
    EXPECT_EQ(p.subline, db.uarch + "   \u00b7   " + db.codename + "   \u00b7   " + db.process);
    const Card* ident = card(p, "sec.identification");
    EXPECT_EQ(row(ident, "f.vendor"), "GenuineIntel");
    EXPECT_EQ(row(ident, "f.codename"), db.codename);
    // A codename is not something the processor reports, so the row has to say that it came from
    // the table.
    EXPECT_EQ(row_of(ident, "f.codename")->note, tr("value.from_table"));
    EXPECT_EQ(row(ident, "f.family"), "6");
    // From the signature 000b06a2: the extended model b goes before the model a, 0xba = 186. The
    // last digit is the stepping 2.
    EXPECT_EQ(row(ident, "f.model_id"), "186");
    EXPECT_EQ(row(ident, "f.stepping"), "2");
    EXPECT_EQ(row(ident, "f.architecture"), "x86_64");
    // The second byte of the register 00100800 is 8, counted in units of 8 bytes: 64.
    EXPECT_EQ(row(ident, "f.cache_line"), "64 B");
    EXPECT_EQ(row(ident, "f.invariant_tsc"), tr("common.yes"));
    // The hypervisor bit is the top bit of 7ffafbff, and it is clear.
    EXPECT_EQ(row(ident, "f.hypervisor"), "-") << "bare hardware";
    EXPECT_EQ(row(ident, "f.cpu_part"), "-");

    const Card* clock = card(p, "sec.clock");
    // The three values of leaf 16h in MHz: 0x76c is 1900, 0x12c0 is 4800 and 0x64 is 100. They are
    // used because the tree has no cpufreq files.
    EXPECT_EQ(row(clock, "f.freq_base"), util::fmt_mhz(1900));
    EXPECT_EQ(row(clock, "f.turbo_max"), util::fmt_mhz(4800));
    EXPECT_EQ(row(clock, "f.bus_clock"), util::fmt_mhz(100));

    const Card* tlb = card(p, "sec.tlb");
    ASSERT_NE(tlb, nullptr);
    // Collected by name, so the order of the rows does not matter to the checks.
    std::map<std::string, std::string> tlbs;
    for (const Row& r : tlb->rows) tlbs[r.name] = r.value;
    std::string e = std::string(" ") + tr("f.entries");
    // In ff40ff40 the byte 0x40 gives 64 entries and ff stands for fully associative.
    EXPECT_EQ(tlbs["L1 dTLB 4K"], "64" + e + ", " + tr("value.fully_assoc"));
    // In 44000064 the upper half gives 4 ways and 0x400 = 1024 entries, the lower half 0 ways and
    // 0x064 = 100 entries.
    EXPECT_EQ(tlbs["L2 dTLB 4K"], "1,024" + e + ", 4-way");
    EXPECT_EQ(tlbs["L2 iTLB 4K"], "100" + e) << "ways 0 adds nothing";
    EXPECT_EQ(tlb->rows.front().note, "CPUID 8000000[56]h");

    // a model-table miss gives the vendor alone
    std::string miss = std::string(RECORDING) + "";
    // Replaces the signature with one of the same length, so the rest of the line stays in place.
    // 00000fa2 has family f = 15, model a = 10 and stepping 2.
    miss.replace(miss.find("000b06a2"), 8, "00000fa2");  // family 15 model 10
    cpuid::Recording rec2 = cpuid::parse_recording(miss);
    cpuid::set_source(cpuid::replay, &rec2);
    Page p2 = probe::collect_cpu(-1);
    // Checked only while the table really lacks this processor; an entry added later turns the
    // check off instead of failing it.
    if (!cpudb::lookup("GenuineIntel", 15, 10, 2).found) {
        EXPECT_EQ(p2.subline, "GenuineIntel");
    }

    // family 7 (Zhaoxin, Centaur) takes the extended model as the kernel
    // does: extended model 5, model Bh is 91, from CPUID and from cpuinfo
    std::string zx = std::string(RECORDING);
    // 26 characters are three words of eight digits and the two spaces between them.
    zx.replace(zx.find("756e6547 6c65746e 49656e69"), 26, "746e6543 736c7561 48727561");  // CentaurHauls
    // 000507b0 holds family 7, extended model 5, model b and stepping 0: 0x5b = 91. Leaving the
    // extended part out would give 11.
    zx.replace(zx.find("000b06a2"), 8, "000507b0");
    cpuid::Recording rec3 = cpuid::parse_recording(zx);
    cpuid::set_source(cpuid::replay, &rec3);
    Page p3 = probe::collect_cpu(-1);
    EXPECT_EQ(row(p3, "sec.identification", "f.vendor"), "CentaurHauls");
    EXPECT_EQ(row(p3, "sec.identification", "f.family"), "7");
    EXPECT_EQ(row(p3, "sec.identification", "f.model_id"), "91");
    EXPECT_EQ(row_of(card(p3, "sec.identification"), "f.model_id")->note, "CPUID 1h");
    // From here on cpuinfo exists too. The model must be 91 by either way, or the row would change
    // with the source.
    t.file("/proc/cpuinfo", cpuinfo(1, "vendor_id : CentaurHauls\ncpu family : 7\nmodel : 91\nstepping : 0\n"));
    Page p4 = probe::collect_cpu(-1);
    EXPECT_EQ(row(p4, "sec.identification", "f.model_id"), "91");
    // Compares the number decoded from CPUID with the row directly, so the two are tied together
    // and not just to the same literal.
    EXPECT_EQ(std::to_string(cpuid::info().model), row(p4, "sec.identification", "f.model_id"));
}

TEST_F(CpuPage, IdentificationOfOtherArchitectures) {
    struct Case {
        const char* what;
        const char* cpuinfo;
        // Row keys that must have a value, and keys that must not appear because they belong to
        // another architecture.
        std::vector<const char*> present, absent;
    } cases[] = {
        {"x86", X86_LINES, {"f.vendor", "f.family", "f.model_id", "f.stepping", "f.microcode", "f.bogomips",
                            "f.address_sizes"},
         {"f.cpu_implementer", "f.isa", "f.mmu", "f.hypervisor"}},
        {"Arm", "BogoMIPS : 38.40\nCPU implementer : 0x41\nCPU architecture: 8\nCPU variant : 0x1\n"
                "CPU part : 0xd46\nCPU revision : 1\n",
         {"f.cpu_implementer", "f.cpu_architecture", "f.cpu_variant", "f.cpu_part", "f.cpu_revision", "f.bogomips"},
         {"f.vendor", "f.family", "f.isa"}},
        {"RISC-V", "hart : 1\nisa : rv64imafdc\nmmu : sv39\nuarch : sifive,u74-mc\n",
         {"f.isa", "f.mmu"},
         {"f.cpu_part", "f.vendor", "f.bogomips"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Tree t;
        // One processor block is enough, as the identification describes the processor and not
        // each thread.
        t.file("/proc/cpuinfo", cpuinfo(1, c.cpuinfo));
        fixture::Root root(t.root());
        Page p = probe::collect_cpu(-1);
        const Card* ident = card(p, "sec.identification");
        for (const char* k : c.present) EXPECT_NE(row(ident, k), "-") << k;
        for (const char* k : c.absent) EXPECT_EQ(row(ident, k), "-") << k;
        // SetUp installed a machine source that returns an empty name.
        EXPECT_EQ(row(ident, "f.architecture"), "-") << "uname gave nothing";
    }
}

// ---- clock, power management, idle states ----------------------------------------

TEST_F(CpuPage, ClockCard) {
    fake::Cpus f;
    f.threads = 1;
    Machine m(f);
    // Writes one cpufreq file of one processor; used again after the first page to change single
    // values.
    auto freq = [&m](int c, const char* file, const char* v) {
        m.t.file(SYS + "/cpu" + std::to_string(c) + "/cpufreq/" + file, v);
    };
    for (int c = 0; c < 4; ++c) {
        // CPU 0 claims a minimum of 0, which must not win as the lowest value of the four.
        freq(c, "cpuinfo_min_freq", c == 0 ? "0\n" : "800000\n");
        // CPU 3 alone is faster, so the card has to look at every processor to find the 4500000.
        freq(c, "cpuinfo_max_freq", c == 3 ? "4500000\n" : "4200000\n");
        freq(c, "base_frequency", "3000000\n");
        freq(c, "scaling_governor", c == 1 ? "performance\n" : "powersave\n");
        freq(c, "scaling_driver", "intel_pstate\n");
    }
    // CPU 0 reads 0 and is left out. The range then runs from CPU 1 with 800000 to CPU 3, which
    // keeps the 2003000 of the made-up machine.
    freq(0, "scaling_cur_freq", "0\n");
    freq(1, "scaling_cur_freq", "800000\n");
    freq(0, "cpuinfo_transition_latency", "20000\n");
    freq(0, "energy_performance_preference", "balance_power\n");
    m.t.file(SYS + "/intel_pstate/no_turbo", "1\n");
    m.t.file(SYS + "/intel_pstate/status", "active\n");
    m.t.file(SYS + "/cpufreq/boost", "1\n");
    m.t.file("/sys/devices/system/clocksource/clocksource0/current_clocksource", "tsc\n");
    m.t.file("/sys/devices/system/clocksource/clocksource0/available_clocksource", "tsc  hpet acpi_pm \n");
    fixture::Root root(m.t.root());
    Page p = probe::collect_cpu(-1);
    const Card* c = card(p, "sec.clock");
    EXPECT_EQ(row(c, "f.freq_current"), util::fmt_khz(800000) + " \u2013 " + util::fmt_khz(2003000));
    EXPECT_EQ(row_of(c, "f.freq_current")->live, "cpu.freq");
    EXPECT_EQ(row(c, "f.freq_base"), util::fmt_khz(3000000));
    // The note names the file, because a base clock can also come from CPPC or CPUID.
    EXPECT_EQ(row_of(c, "f.freq_base")->note, "base_frequency");
    EXPECT_EQ(row(c, "f.turbo_max"), util::fmt_khz(4500000));
    EXPECT_EQ(row(c, "f.freq_hw_min"), util::fmt_khz(800000)) << "a minimum of 0 is unknown";
    // Different governors are listed once each: three processors use powersave, yet it appears a
    // single time.
    EXPECT_EQ(row(c, "f.governor"), "performance, powersave");
    EXPECT_EQ(row(c, "f.freq_driver"), "intel_pstate");
    // The file says no_turbo = 1, so the answer is turned round: turbo is off. The boost file
    // beside it has the plain sense.
    EXPECT_EQ(row(c, "f.turbo"), tr("common.no"));
    EXPECT_EQ(row(c, "f.boost"), tr("common.yes"));
    EXPECT_EQ(row(c, "f.pstate_status"), "active");
    // The file counts nanoseconds: 20000 are 20 µs.
    EXPECT_EQ(row(c, "f.transition_latency"), "20 \u00b5s");
    EXPECT_EQ(row(c, "f.energy_pref"), "balance_power");
    const Row* timer = row_of(c, "f.timer");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->value, "tsc");
    // The available sources without the one in use, and with the surplus spaces gone.
    EXPECT_EQ(timer->extra, "hpet acpi_pm");
    EXPECT_TRUE(c->hint.empty());

    // the kernel's "latency unknown" is no latency; 999 ns is 0 whole µs
    freq(0, "cpuinfo_transition_latency", "4294967295\n");
    EXPECT_EQ(row(probe::collect_cpu(-1), "sec.clock", "f.transition_latency"), "-");
    freq(0, "cpuinfo_transition_latency", "999\n");
    EXPECT_EQ(row(probe::collect_cpu(-1), "sec.clock", "f.transition_latency"), "0 \u00b5s");
    // all at one frequency: one value
    for (int k = 0; k < 4; ++k) freq(k, "scaling_cur_freq", "800000\n");
    EXPECT_EQ(row(probe::collect_cpu(-1), "sec.clock", "f.freq_current"), util::fmt_khz(800000));
}

TEST_F(CpuPage, ClockWithoutCpufreq) {
    struct Case {
        const char* mhz;  // cpuinfo "cpu MHz", null for none
        // The expected current frequency, "-" where none may be shown.
        std::string row;
        // The hint belongs to a machine that names no frequency at all; a cpuinfo with 0.000 gets
        // neither value nor hint.
        bool hint;
    } cases[] = {{"2400.000", util::fmt_mhz(2400), false}, {"0.000", "-", false}, {nullptr, "-", true}};
    for (const Case& c : cases) {
        fixture::Tree t;
        t.file(SYS + "/present", "0\n");
        t.file(SYS + "/online", "0\n");
        // The filler line "x : y" keeps the block from being a bare processor number.
        t.file("/proc/cpuinfo", cpuinfo(1, c.mhz ? std::string("cpu MHz : ") + c.mhz + "\n" : "x : y\n"));
        fixture::Root root(t.root());
        Page p = probe::collect_cpu(-1);
        const Card* clock = card(p, "sec.clock");
        // The card is there for a frequency or for the hint. With "0.000" there is neither, so
        // there must be no card.
        ASSERT_EQ(clock != nullptr, c.hint || c.row != "-");
        EXPECT_EQ(row(clock, "f.freq_current"), c.row);
        if (clock) {
            EXPECT_EQ(clock->hint, c.hint ? tr("msg.no_cpufreq") : "");
        }
        if (clock && c.row != "-") {
            // The tick reads cpufreq files, which this machine does not have, so the row must not
            // carry a live key.
            EXPECT_EQ(row_of(clock, "f.freq_current")->live, "") << "not live";
        }
        // The tile in the head is fed by cpufreq alone, so it stays without a figure even where
        // the card shows the MHz of cpuinfo.
        EXPECT_EQ(stat(p, "f.freq_current"), "-");
    }
}

TEST_F(CpuPage, PowerManagementCard) {
    fake::Cpus f;
    f.threads = 1;
    Machine m(f);
    // CPU 1 and CPU 2 share the highest rank, which settles what happens on a tie.
    const char* rank[] = {"166\n", "236\n", "236\n", "196\n"};
    for (int c = 0; c < 4; ++c)
        m.t.file(SYS + "/cpu" + std::to_string(c) + "/cpufreq/amd_pstate_prefcore_ranking", rank[c]);
    std::string cppc = SYS + "/cpu0/acpi_cppc/";
    m.t.file(cppc + "highest_perf", "166\n");
    m.t.file(cppc + "nominal_perf", "120\n");
    m.t.file(cppc + "lowest_perf", "0\n");
    // CPPC gives MHz where cpufreq gives kHz: 3800 here is 3.8 GHz.
    m.t.file(cppc + "nominal_freq", "3800\n");
    m.t.file(cppc + "lowest_freq", "400\n");
    fixture::Root root(m.t.root());
    const Card* c = nullptr;
    Page p = probe::collect_cpu(-1);
    c = card(p, "sec.power");
    EXPECT_EQ(row(c, "f.pstate_max_perf"), "166");
    EXPECT_EQ(row(c, "f.perf_level"), "120");
    EXPECT_EQ(row(c, "f.pstate_min_perf"), "-") << "0 is no level";
    EXPECT_EQ(row(c, "f.freq_base"), util::fmt_mhz(3800));
    EXPECT_EQ(row(c, "f.freq_hw_min"), util::fmt_mhz(400));
    const Row* pref = row_of(c, "f.priority");
    ASSERT_NE(pref, nullptr);
    EXPECT_EQ(pref->value, "CPU 1") << "the first of the highest";
    EXPECT_EQ(pref->extra, "236");
    // There is no base_frequency file in this tree, so the clock card falls back to the CPPC
    // value.
    EXPECT_EQ(row(p, "sec.clock", "f.freq_base"), util::fmt_mhz(3800)) << "CPPC's nominal frequency of CPU 0";

    // A single rank of 0 is enough to drop the row, even though the other three processors still
    // have theirs.
    m.t.file(SYS + "/cpu0/cpufreq/amd_pstate_prefcore_ranking", "0\n");
    EXPECT_EQ(row(probe::collect_cpu(-1), "sec.power", "f.priority"), "-");
}

TEST_F(CpuPage, IdleStatesCard) {
    fake::Cpus f;
    f.cores = 2;
    f.threads = 1;
    Machine m(f);  // uptime 100 s
    // Both processors get POLL, C1 and C10. State 10 is there because a plain text sort would put
    // it before state 2.
    for (int c = 0; c < 2; ++c) {
        std::string d = SYS + "/cpu" + std::to_string(c) + "/cpuidle/";
        m.t.file(d + "state0/name", "POLL\n");
        m.t.file(d + "state0/latency", "0\n");
        m.t.file(d + "state0/time", "0\n");
        m.t.file(d + "state1/name", "C1\n");
        m.t.file(d + "state1/desc", "MWAIT 0x00\n");
        // The latencies differ on purpose, so the note shows which processor it was taken from.
        m.t.file(d + "state1/latency", c == 0 ? "2\n" : "99\n");
        // Microseconds: 25 s in each processor, which against 100 s of uptime is the 25.0 %
        // checked below.
        m.t.file(d + "state1/time", "25000000\n");
        m.t.file(d + "state10/name", "C10\n");
        m.t.file(d + "state10/time", "1000000\n");
    }
    m.t.file(SYS + "/cpu1/cpuidle/state11/name", "C11\n");  // of CPU 1 only
    m.t.file(SYS + "/cpu1/cpuidle/state11/time", "5000000\n");
    m.t.file(SYS + "/cpuidle/current_driver", "intel_idle\n");
    m.t.file(SYS + "/cpuidle/current_governor", "menu\n");
    fixture::Root root(m.t.root());
    const Card* c = nullptr;
    Page p = probe::collect_cpu(-1);
    c = card(p, "sec.cstates");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->subtitle, tr("msg.cstates_legend"));
    std::vector<std::string> names, values, notes;
    for (const Row& r : c->rows) {
        names.push_back(r.name);
        values.push_back(r.value);
        notes.push_back(r.note);
    }
    // in natural order (state10 after state1); a state of one processor only
    // comes last
    EXPECT_EQ(names, (std::vector<std::string>{"POLL", "C1", "C10", "C11", tr("f.driver"), tr("f.governor")}));
    // 5 s on CPU 1 and nothing on CPU 0 make 2.5 s on average, 2.5 % of the 100 s. The average
    // runs over all processors, not just over those that have the state.
    EXPECT_EQ(values[3], "2.5 %");
    EXPECT_EQ(values[1], "25.0 %");
    // Description first, then the latency.
    EXPECT_EQ(notes[1], "MWAIT 0x00  \u00b7  2 \u00b5s") << "latency of the first processor";
    // POLL has no description file, so the note holds the latency alone, and a latency of 0 is
    // shown.
    EXPECT_EQ(notes[0], "0 \u00b5s");
    EXPECT_EQ(values[4], "intel_idle");

    m.t.remove("/proc/uptime");
    // Without an uptime there is no share to work out, but the states are still worth a card, so
    // the number of cards stays.
    EXPECT_EQ(probe::collect_cpu(-1).cards.size(), p.cards.size());
    // Removes the names of every state while the times stay, since a state is listed by its name.
    for (int k = 0; k < 2; ++k)
        for (const char* s : {"state0", "state1", "state10", "state11"})
            m.t.remove(SYS + "/cpu" + std::to_string(k) + "/cpuidle/" + s + "/name");
    EXPECT_EQ(card(probe::collect_cpu(-1), "sec.cstates"), nullptr) << "no named state: no card";
}

// ---- power draw and integrated graphics ---------------------------------------------

TEST_F(CpuPage, PowerDrawCardAndItsHint) {
    const std::string zone = "/sys/class/powercap/intel-rapl:0/";
    struct Case {
        const char* what;
        // Which sources exist, and whether the page is built as root.
        bool zone, readable, temp, root;
        // The rows in the order of the card; the comparison is exact, so an extra row fails too.
        std::vector<const char*> rows;
        // Expected only when there is a counter that cannot be read and the user is not root. For
        // root the advice would be pointless, and without a zone it would be false.
        bool root_hint;
        bool card;
    } cases[] = {
        {"no source at all", false, false, false, false, {}, false, false},
        {"no source at all, as root", false, false, false, true, {}, false, false},
        {"temperature only", false, false, true, false, {"f.temperature"}, false, true},
        {"unreadable counter", true, false, true, false, {"f.temperature", "f.power_limit_long", "f.power_limit_short"}, true, true},
        {"unreadable counter, no temperature", true, false, false, false, {"f.power_limit_long", "f.power_limit_short"}, true, true},
        {"unreadable counter as root", true, false, true, true, {"f.temperature", "f.power_limit_long", "f.power_limit_short"}, false, true},
        {"readable counter", true, true, false, false, {"f.power_now", "f.power_limit_long", "f.power_limit_short"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own tree, and the zone is looked for only once after a reset.
        probe::reset_rapl();
        hw::set_running_as_root(c.root ? 1 : 0);
        fixture::Tree t;
        if (c.zone) {
            t.file(zone + "name", "package-0\n");
            // An empty file takes the place of a counter that cannot be read, because file
            // permissions would not stop a test that runs as root.
            t.file(zone + "energy_uj", c.readable ? "1000000\n" : "");
            // Microwatts: 28000000 is 28.0 W. The limits stay visible when the energy counter is
            // unreadable.
            t.file(zone + "constraint_0_power_limit_uw", "28000000\n");
            t.file(zone + "constraint_1_power_limit_uw", "64000000\n");
        }
        if (c.temp) {
            t.file("/sys/class/hwmon/hwmon0/name", "coretemp\n");
            t.file("/sys/class/hwmon/hwmon0/temp1_input", "45500\n");
            t.file("/sys/class/hwmon/hwmon0/temp1_label", "Package id 0\n");
        }
        fixture::Root root(t.root());
        Page p = probe::collect_cpu(-1);
        const Card* d = card(p, "sec.power_draw");
        ASSERT_EQ(d != nullptr, c.card);
        if (!d) continue;
        std::vector<std::string> names, want;
        for (const Row& r : d->rows) names.push_back(r.name);
        for (const char* k : c.rows) want.push_back(tr(k));
        // The limits are listed without the current power when the counter cannot be read; no row
        // with an empty figure may take its place.
        EXPECT_EQ(names, want);
        EXPECT_EQ(d->hint, c.root_hint ? tr("msg.power_needs_root") : "");
        EXPECT_FALSE(d->hint_elevates);
        if (c.temp) {
            EXPECT_EQ(row(d, "f.temperature"), "45.5 \u00b0C");
            EXPECT_EQ(row_of(d, "f.temperature")->note, "Package id 0");
            // The tile shows whole degrees, so 45.5 is rounded up, while the row keeps the
            // decimal.
            EXPECT_EQ(stat(p, "f.temperature"), "46");
        }
        if (c.zone) {
            EXPECT_EQ(row(d, "f.power_limit_long"), "28.0 W");
        }
        if (c.readable) {
            EXPECT_EQ(row(d, "f.power_now"), "\u2026") << "one sample measures nothing";
        }
    }
}

TEST_F(CpuPage, IntegratedGraphicsCard) {
    fixture::DrmReplay replay;
    fixture::Tree t;
    // The text after " w/ " in the model name is what the card uses as the name of the graphics
    // part.
    t.file("/proc/cpuinfo", cpuinfo(1, "model name : AMD Ryzen 7 7840U w/ Radeon 780M Graphics\n"));
    // Builds an adapter with its PCI slot, driver and ids, along with the files its driver would
    // offer.
    fixture::DrmCard(t, "card0", "0000:c4:00.0", "amdgpu", 0x1002, 0x15bf)
        .file("mem_info_vram_total", "536870912\n")
        .file("mem_info_gtt_total", "17179869184\n")
        .file("gpu_busy_percent", "0\n")
        .file("pp_dpm_sclk", "0: 800Mhz\n1: 2700Mhz *\n")
        .file("hwmon/hwmon5/power1_average", "14500000\n");
    fixture::Root root(t.root());
    // Has to come after the Root, so that the database is looked for in this tree and not on the
    // machine that runs the tests.
    hw::Ids::reload();  // this tree has no ID database: the name comes from the model name
    Page p = probe::collect_cpu(-1);
    const Card* g = card(p, "sec.igpu");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(row(g, "f.model"), "Radeon 780M Graphics");
    EXPECT_EQ(row_of(g, "f.model")->note, "model name");
    // The asterisk marks the level in use: 2700 MHz, not the 800 of the first line.
    EXPECT_EQ(row(g, "f.gpu_freq_cur"), util::fmt_khz(2700000));
    EXPECT_EQ(row_of(g, "f.gpu_freq_cur")->live, "gpu.freq");
    EXPECT_EQ(row(g, "f.gpu_load"), "0 %") << "0 % is a reading";
    const Card* d = card(p, "sec.power_draw");
    // The adapter's power1_average of 14500000 microwatts is shown on the power card of the
    // processor.
    EXPECT_EQ(row(d, "f.power_package"), "14.5 W");
    EXPECT_EQ(row_of(d, "f.power_package")->live, "soc.power");

    // without " w/ " in the model name: the PCI ids
    t.file("/proc/cpuinfo", cpuinfo(1, "model name : AMD Ryzen 7 7840U\n"));
    Page q = probe::collect_cpu(-1);
    // With no marker and no database what is left is vendor and device id in hex, and the note
    // changes to the PCI slot.
    EXPECT_EQ(row(q, "sec.igpu", "f.model"), "1002:15bf");
    EXPECT_EQ(row_of(card(q, "sec.igpu"), "f.model")->note, "0000:c4:00.0");
}

// Intel graphics count execution units; their subslices are no compute
// units (an adapter with 96 execution units in 6 subslices read
// "Compute units 6", one without a subslice count showed no count at all).
TEST_F(CpuPage, IntegratedGraphicsUnits) {
    const struct {
        // The totals the driver reports. 0 means that the driver does not answer the question, not
        // that it answers 0.
        int32_t eu, subslices;
        const char* row;  // "label=value", or "" for no count row
    } cases[] = {{96, 6, "Execution Units=96"}, {96, 0, "Execution Units=96"}, {0, 6, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.eu) + " / " + std::to_string(c.subslices));
        fixture::DrmReplay replay;
        fixture::Tree t;
        t.file("/proc/cpuinfo", cpuinfo(1, "model name : 11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n"));
        fixture::DrmRecording rec;
        // Only numbers other than 0 are recorded, so a question about a missing one finds no
        // answer in the replay.
        if (c.eu) rec.i915(I915_PARAM_EU_TOTAL, c.eu);
        if (c.subslices) rec.i915(I915_PARAM_SUBSLICE_TOTAL, c.subslices);
        fixture::DrmCard(t, "card0", "0000:00:02.0", "i915", 0x8086, 0x9a49).render_node("renderD128", rec);
        fixture::Root root(t.root());
        Page p = probe::collect_cpu(-1);
        const Card* g = card(p, "sec.igpu");
        ASSERT_NE(g, nullptr);
        // Everything but the model row is joined into one text, so a wrong second count next to
        // the right one would show up.
        std::string counts;
        for (const Row& r : g->rows)
            if (r.name != tr("f.model")) counts += r.name + "=" + r.value;
        EXPECT_EQ(counts, c.row);
    }
}

// ---- caches and cores ----------------------------------------------------------

TEST_F(CpuPage, CacheCard) {
    fake::Cpus f;
    f.cores = 8;
    // Four cores with two threads share one L3, so each instance serves 8 processors and the 8
    // cores need two.
    f.l3_cores = 4;  // two L3 instances
    Machine m(f);
    fixture::Root root(m.t.root());
    Page p = probe::collect_cpu(-1);
    const Card* c = card(p, "sec.cache");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, CardKind::Caches);
    ASSERT_EQ(c->caches.size(), 4u);
    std::vector<std::string> labels;
    for (const auto& b : c->caches) labels.push_back(b.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"L1d", "L1i", "L2", "L3"}));
    // One block for each instance: 8 cores, each with its own 48 KiB, and not 16 for the
    // processors.
    EXPECT_EQ(c->caches[0].blocks, std::vector<uint64_t>(8, 48u << 10));
    // 8 times 48 KiB is 384 KiB; every instance is counted once, however many processors list it.
    EXPECT_EQ(c->caches[0].total, 8u * (48u << 10));
    EXPECT_EQ(c->caches[0].shared_with, trf("cache.shared_by", 2));
    EXPECT_EQ(c->caches[0].type, "Data");
    EXPECT_EQ(c->caches[3].blocks.size(), 2u);
    EXPECT_EQ(c->caches[3].total, 2u * (32u << 20));
    EXPECT_EQ(c->caches[3].shared_with, trf("cache.shared_by", 8));

    // per thread, mask-only kernels, ways and line size; sizes unknown: left out
    fixture::Tree t(R"(
        /sys/devices/system/cpu/online = 0-1\n
        /sys/devices/system/cpu/present = 0-1\n
        /sys/devices/system/cpu/cpu0/cache/index0/level = 1\n
        /sys/devices/system/cpu/cpu0/cache/index0/type = Data\n
        /sys/devices/system/cpu/cpu0/cache/index0/size = 32K\n
        /sys/devices/system/cpu/cpu0/cache/index0/ways_of_associativity = 8\n
        /sys/devices/system/cpu/cpu0/cache/index0/coherency_line_size = 64\n
        /sys/devices/system/cpu/cpu0/cache/index0/shared_cpu_map = 00000001\n
        /sys/devices/system/cpu/cpu0/cache/index1/level = 2\n
        /sys/devices/system/cpu/cpu0/cache/index1/type = Unified\n
        /sys/devices/system/cpu/cpu0/cache/index1/shared_cpu_list = 0-1\n
        /sys/devices/system/cpu/cpu1/cache/index0/level = 1\n
        /sys/devices/system/cpu/cpu1/cache/index0/type = Data\n
        /sys/devices/system/cpu/cpu1/cache/index0/size = 32K\n
        /sys/devices/system/cpu/cpu1/cache/index0/shared_cpu_map = 00000002\n
    )");
    // Put over the earlier Root, so the pages that follow read the second tree.
    fixture::Root r2(t.root());
    Page q = probe::collect_cpu(-1);
    const Card* k = card(q, "sec.cache");
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->caches.size(), 1u) << "an L2 without size is no bar of 0 bytes";
    // The two L1 entries have no shared_cpu_list. The masks 00000001 and 00000002 name CPU 0 and
    // CPU 1, hence two caches.
    EXPECT_EQ(k->caches[0].blocks.size(), 2u) << "two instances told apart by their masks";
    EXPECT_EQ(k->caches[0].shared_with, tr("cache.per_thread"));
    // Ways and line size are given for CPU 0 only; the missing files of CPU 1 do not stop them
    // from being shown.
    EXPECT_EQ(k->caches[0].ways, "8");
    EXPECT_EQ(k->caches[0].line_size, "64");

    // list and mask disagree (older kernels on Bulldozer wrote each
    // processor alone into the list of its shared L1i): the mask counts, as
    // on the topology page and in lscpu and lstopo
    fixture::Tree bd;
    bd.file(SYS + "/online", "0-1\n");
    bd.file(SYS + "/present", "0-1\n");
    for (int c = 0; c < 2; ++c) {
        std::string x = SYS + "/cpu" + std::to_string(c) + "/cache/index0";
        bd.file(x + "/level", "1\n");
        bd.file(x + "/type", "Instruction\n");
        bd.file(x + "/size", "64K\n");
        // Each processor names itself alone, which taken at face value would make two caches of 64
        // KiB.
        bd.file(x + "/shared_cpu_list", std::to_string(c) + "\n");
        // Two groups of 32 bits with the highest first; the last one, 3, has the bits of CPU 0 and
        // CPU 1.
        bd.file(x + "/shared_cpu_map", "00000000,00000003\n");
    }
    fixture::Root rb(bd.root());
    Page bp = probe::collect_cpu(-1);
    const Card* bc = card(bp, "sec.cache");
    ASSERT_NE(bc, nullptr);
    ASSERT_EQ(bc->caches.size(), 1u);
    EXPECT_EQ(bc->caches[0].blocks, std::vector<uint64_t>{64u << 10}) << "one instance serves both";
    EXPECT_EQ(bc->caches[0].shared_with, trf("cache.shared_by", 2));
    // Both pages have to come to one instance, otherwise they would show different totals for the
    // same machine.
    EXPECT_EQ(row(probe::collect_topology(-1), "sec.cache", "L1i"), "64.0 KiB  \u2014  1 \u00d7 " + trf("cache.shared_by", 2));

    // no cache directories: the cpuinfo size
    fixture::Tree u;
    u.file("/proc/cpuinfo", cpuinfo(1, "cache size : 1024 KB\n"));
    fixture::Root r3(u.root());
    Page w = probe::collect_cpu(-1);
    // A single size from cpuinfo says nothing about levels or instances, so it is shown as a plain
    // row and not as bars.
    EXPECT_EQ(card(w, "sec.cache")->kind, CardKind::Rows);
    EXPECT_EQ(row(w, "sec.cache", "f.cache_size"), "1024 KB");
}

// A hybrid processor: one performance cluster of two threads with a 4 MiB L2,
// two efficiency clusters of three with 12 MiB each (and their own L1d
// sizes); then the damaged trees: a level beyond any cache, sizes whose sum
// overflows 64 bits.
TEST_F(CpuPage, CachesOfDifferentSizesAndWidths) {
    fixture::Tree t;
    t.file(SYS + "/online", "0-7\n");
    t.file(SYS + "/present", "0-7\n");
    // Writes one cache directory. The level is a text, so a caller is free to pass anything a file
    // could hold.
    auto index = [&t](int cpu, int i, const std::string& level, const char* type, const std::string& size,
                      const std::string& shared, const char* ways) {
        std::string d = SYS + "/cpu" + std::to_string(cpu) + "/cache/index" + std::to_string(i);
        t.file(d + "/level", level + "\n");
        t.file(d + "/type", std::string(type) + "\n");
        t.file(d + "/size", size + "\n");
        t.file(d + "/shared_cpu_list", shared + "\n");
        t.file(d + "/ways_of_associativity", std::string(ways) + "\n");
        t.file(d + "/coherency_line_size", "64\n");
    };
    for (int cpu = 0; cpu < 8; ++cpu) {
        bool p_core = cpu < 2;
        // Processors 0-1, 2-4 and 5-7 each share one L2.
        std::string cluster = p_core ? "0-1" : cpu < 5 ? "2-4" : "5-7";
        // The two performance threads share 48 KiB, the other six have 32 KiB each for themselves.
        // That makes seven L1d instances in two sizes.
        index(cpu, 0, "1", "Data", p_core ? "48K" : "32K", p_core ? "0-1" : std::to_string(cpu), p_core ? "12" : "8");
        index(cpu, 1, "2", "Unified", p_core ? "4096K" : "12M", cluster, p_core ? "16" : "12");
    }
    fixture::Root root(t.root());
    Page p = probe::collect_cpu(-1);
    const Card* c = card(p, "sec.cache");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->caches.size(), 2u);
    // One block of 48 KiB and six of 32 KiB; the sizes stay with their instances instead of being
    // averaged.
    EXPECT_EQ(c->caches[0].blocks, (std::vector<uint64_t>{48u << 10, 32u << 10, 32u << 10, 32u << 10, 32u << 10,
                                                          32u << 10, 32u << 10}));
    EXPECT_EQ(c->caches[0].shared_with, tr("cache.per_thread") + std::string(" / ") + trf("cache.shared_by", 2))
        << "no single width claimed for all";
    EXPECT_EQ(c->caches[1].blocks, (std::vector<uint64_t>{4u << 20, 12u << 20, 12u << 20}));
    // 4 + 12 + 12 MiB.
    EXPECT_EQ(c->caches[1].total, 28u << 20);
    EXPECT_EQ(c->caches[1].shared_with, trf("cache.shared_by", 2) + " / " + trf("cache.shared_by", 3));
    EXPECT_EQ(c->caches[0].ways, "12/8") << "nor one associativity";
    EXPECT_EQ(c->caches[1].ways, "16/12");
    EXPECT_EQ(c->caches[1].line_size, "64");
    Page topo = probe::collect_topology(-1);
    // The topology page groups instances of equal size and width, with the narrower sharing first.
    EXPECT_EQ(row(topo, "sec.cache", "L2"), "1 × " + util::fmt_bytes(4u << 20) + " " + trf("cache.shared_by", 2) +
                                                ", 2 × " + util::fmt_bytes(12u << 20) + " " +
                                                trf("cache.shared_by", 3))
        << "each group with its own size";
    EXPECT_EQ(row(topo, "sec.cache", "L1d"), "6 × " + util::fmt_bytes(32u << 10) + " " + trf("cache.shared_by", 1) +
                                                 ", 1 × " + util::fmt_bytes(48u << 10) + " " +
                                                 trf("cache.shared_by", 2));

    // levels out of all reason are no caches (4294967296 is 0 in 32 bits);
    // sizes that add up beyond 64 bits saturate
    fixture::Tree bad;
    bad.file(SYS + "/online", "0-3\n");
    bad.file(SYS + "/present", "0-3\n");
    for (int cpu = 0; cpu < 4; ++cpu) {
        std::string d = SYS + "/cpu" + std::to_string(cpu) + "/cache/";
        std::string me = std::to_string(cpu);
        // Two to the power of 32: cut down to 32 bits this would be 0, so the range has to be
        // checked on the full number.
        bad.file(d + "index0/level", "4294967296\n");
        bad.file(d + "index0/size", "32K\n");
        bad.file(d + "index0/shared_cpu_list", me + "\n");
        bad.file(d + "index1/level", "9\n");
        bad.file(d + "index1/size", "32K\n");
        bad.file(d + "index1/shared_cpu_list", me + "\n");
        bad.file(d + "index2/level", "2\n");
        // (2^33 - 1) * 2^30 is just below 2^63, so one size still fits into 64 bits. Two of them
        // also do, and the third takes the sum over the edge.
        bad.file(d + "index2/size", "8589934591G\n");
        bad.file(d + "index2/shared_cpu_list", me + "\n");
    }
    fixture::Root r2(bad.root());
    Page q = probe::collect_cpu(-1);
    const Card* k = card(q, "sec.cache");
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->caches.size(), 1u) << "no L0 and no L9 bar";
    EXPECT_EQ(k->caches[0].label, "L2");
    EXPECT_EQ(k->caches[0].blocks.size(), 4u);
    // The sum stops at the highest number. A wrapped total would look like a small, believable
    // cache.
    EXPECT_EQ(k->caches[0].total, UINT64_MAX);
    // The topology page reads the same damaged files and has to drop the same levels.
    Page tq = probe::collect_topology(-1);
    const Card* tk = card(tq, "sec.cache");
    ASSERT_NE(tk, nullptr);
    ASSERT_EQ(tk->rows.size(), 1u);
    EXPECT_EQ(tk->rows[0].name, "L2");
}

TEST_F(CpuPage, CoresCardFieldsAndLimit) {
    fake::Cpus f;
    f.threads = 2;
    Machine m(f);
    // Only CPU 0 gets limits and a governor; the other processors check that missing files are no
    // trouble.
    m.t.file(SYS + "/cpu0/cpufreq/cpuinfo_min_freq", "400000\n");
    m.t.file(SYS + "/cpu0/cpufreq/cpuinfo_max_freq", "4700000\n");
    m.t.file(SYS + "/cpu0/cpufreq/scaling_governor", "powersave\n");
    fixture::Root root(m.t.root());
    Page p = probe::collect_cpu(-1);
    const Card* c = card(p, "tree.cores");
    ASSERT_EQ(c->kind, CardKind::Cores);
    EXPECT_TRUE(c->wide);
    const probe::Core& c0 = c->cores[0];
    // CPU 0 of the made-up machine runs at exactly 2000000 kHz.
    EXPECT_EQ(c0.cur_khz, 2000000u);
    EXPECT_EQ(c0.min_khz, 400000u);
    EXPECT_EQ(c0.max_khz, 4700000u);
    EXPECT_EQ(c0.governor, "powersave");
    EXPECT_EQ(c0.kind, "") << "one processor with a maximum, the others unknown: no second speed";
    EXPECT_TRUE(c->subtitle.empty());

    // The last count that still gets a tile per processor, and the first that does not.
    for (int n : {1024, 1025}) {
        SCOPED_TRACE(n);
        fixture::Tree t;
        t.file(SYS + "/present", "0-" + std::to_string(n - 1) + "\n");
        t.file(SYS + "/online", "0-" + std::to_string(n - 1) + "\n");
        fixture::Root r(t.root());
        Page big = probe::collect_cpu(-1);
        const Card* k = card(big, "tree.cores");
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->cores.size(), n == 1024 ? 1024u : 0u);
        // Above the limit the card stays but turns into a plain one that carries the hint.
        EXPECT_EQ(k->kind, n == 1024 ? CardKind::Cores : CardKind::Rows);
        EXPECT_EQ(k->wide, n == 1024);
        EXPECT_EQ(k->hint, n == 1024 ? "" : tr("msg.many_cpus"));
        // The number is not affected by the limit on tiles, and fmt_int groups the digits, so 1025
        // appears as 1,025.
        EXPECT_EQ(stat(big, "f.threads_logical"), util::fmt_int(static_cast<uint64_t>(n)));
    }
}

TEST_F(CpuPage, CoreKindsOnlyOnHybridProcessors) {
    struct Case {
        const char* what;
        std::vector<uint64_t> max_khz;  // per processor, 0 none
        std::vector<uint64_t> capacity; // per processor, 0 none
        // In the order of the processors. Against the fastest one, 2803200 of 3187200 kHz is 0.88
        // and still P, while 4200000 of 5400000 is 0.78 and E; 0.94 or more among favoured cores
        // makes no difference in kind at all.
        std::string kinds;              // one letter per processor, '-' for none
    } cases[] = {
        {"P and E cores", {5400000, 5400000, 4200000, 4200000}, {}, "PPEE"},
        {"favoured cores a little faster", {5300000, 5000000, 5000000, 5000000}, {}, "----"},
        {"favoured P cores and E cores", {5800000, 5500000, 4300000, 4300000}, {}, "PPEE"},
        {"all alike", {4200000, 4200000, 4200000, 4200000}, {}, "----"},
        {"three speed classes", {3187200, 2803200, 2016000, 2016000}, {}, "PPEE"},
        {"Arm capacities", {}, {1024, 1024, 446, 446}, "PPEE"},
        {"one processor without either", {5400000, 0, 4200000, 4200000}, {}, "P-EE"},
        // a capacity (about 1024) is no frequency: one Arm processor without
        // cpufreq (offline) among alike ones makes no E core
        {"Arm alike, one without cpufreq", {1500000, 1500000, 1500000, 0}, {1024, 1024, 1024, 1024}, "----"},
        {"Arm big.LITTLE, one without cpufreq", {2000000, 2000000, 1000000, 0}, {1024, 1024, 512, 512}, "PPE-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::Cpus f;
        f.threads = 1;
        Machine m(f);
        for (int k = 0; k < 4; ++k) {
            std::string d = SYS + "/cpu" + std::to_string(k);
            // An entry of 0 writes no file, which is the processor without cpufreq.
            if (!c.max_khz.empty() && c.max_khz[k])
                m.t.file(d + "/cpufreq/cpuinfo_max_freq", std::to_string(c.max_khz[k]) + "\n");
            // Written beside the frequencies where a case has both. Once some processor has a
            // frequency, the capacity does not stand in for a missing one: the last processor of
            // the big.LITTLE case stays "-" in spite of its 512.
            if (!c.capacity.empty()) m.t.file(d + "/cpu_capacity", std::to_string(c.capacity[k]) + "\n");
        }
        fixture::Root root(m.t.root());
        const Card* k = nullptr;
        Page p = probe::collect_cpu(-1);
        k = card(p, "tree.cores");
        std::string kinds;
        // Joins one character for each processor, so the whole assignment is compared at once and
        // a failure shows which one is off.
        for (const auto& core : k->cores) kinds += core.kind.empty() ? "-" : core.kind;
        EXPECT_EQ(kinds, c.kinds);
        // The explanation of the letters appears only when at least one tile has a letter.
        EXPECT_EQ(k->subtitle, c.kinds == "----" ? "" : tr("msg.hybrid_cores"));
    }
}

// ---- features, vulnerabilities, flags ----------------------------------------------

TEST_F(CpuPage, FeatureChipsAndFlags) {
    struct Case {
        const char* flags_line;
        // In the order the page gives them, not the order of the flags: SVE comes before CRC32
        // although the line has them the other way round.
        std::vector<std::string> chips;
        std::vector<std::string> notes;  // the flag behind each chip
        // Every flag in alphabetical order, including those without a chip of their own and both
        // spellings of the same feature.
        std::vector<std::string> sorted;
    } cases[] = {
        {"flags : avx2  aes lm avx512_vnni avx512vnni",
         {"64-Bit (x86-64)", "AES-NI", "AVX2", "AVX-512 VNNI"},
         {"lm", "aes", "avx2", "avx512_vnni"},
         {"aes", "avx2", "avx512_vnni", "avx512vnni", "lm"}},
        {"Features : asimd crc32 sve", {"NEON / ASIMD", "ARM SVE", "CRC32"}, {"asimd", "sve", "crc32"},
         {"asimd", "crc32", "sve"}},
        {"flags : fpu vme", {}, {}, {"fpu", "vme"}},
        {"flags : ", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags_line);
        fixture::Tree t;
        t.file("/proc/cpuinfo", cpuinfo(1, std::string(c.flags_line) + "\n"));
        fixture::Root root(t.root());
        Page p = probe::collect_cpu(-1);
        const Card* feats = card(p, "sec.features");
        // For a line without known flags the card is missing, and chips() turns that into the
        // empty list expected here.
        EXPECT_EQ(chips(feats), c.chips);
        std::vector<std::string> notes;
        if (feats) {
            EXPECT_EQ(feats->kind, CardKind::Chips);
            for (const auto& ch : feats->chips) notes.push_back(ch.note);
        }
        // The note holds the flag that gave the chip. Of avx512_vnni and avx512vnni the first is
        // named.
        EXPECT_EQ(notes, c.notes);
        const Card* all = card(p, "sec.all_flags");
        EXPECT_EQ(chips(all), c.sorted);
        if (all) {
            // Counts flags and not chips: 5 in the first case, where four chips are shown.
            EXPECT_EQ(all->subtitle, trf("summary.n_flags", static_cast<int>(c.sorted.size())));
        }
    }
}

TEST_F(CpuPage, VulnerabilitiesCard) {
    // The files are listed out of alphabetical order on purpose, and one is blank.
    fixture::Tree t(R"(
        /sys/devices/system/cpu/vulnerabilities/spectre_v2 = Mitigation: Retpolines; STIBP: disabled\n
        /sys/devices/system/cpu/vulnerabilities/meltdown = Not affected\n
        /sys/devices/system/cpu/vulnerabilities/mds = Vulnerable: Clear CPU buffers attempted, no microcode\n
        /sys/devices/system/cpu/vulnerabilities/empty = \n
    )");
    fixture::Root root(t.root());
    Page p = probe::collect_cpu(-1);
    const Card* v = card(p, "sec.vulnerabilities");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->kind, CardKind::Vulns);
    ASSERT_EQ(v->rows.size(), 3u) << "an empty file gives no row";
    // Rows are sorted by file name: mds, meltdown, spectre_v2.
    EXPECT_EQ(v->rows[0].name, "mds");
    EXPECT_EQ(v->rows[0].value, "Vulnerable: Clear CPU buffers attempted, no microcode");
    EXPECT_EQ(v->rows[0].extra, "") << "the value is the kernel's text already";
    EXPECT_EQ(v->rows[2].name, "spectre_v2");
    EXPECT_EQ(v->rows[2].value, "Mitigated: Retpolines; STIBP: disabled");
    EXPECT_EQ(v->rows[2].extra, "Mitigation: Retpolines; STIBP: disabled") << "the kernel's words beside it";
    EXPECT_EQ(v->rows[2].note, "vulnerabilities/spectre_v2");
}

// ---- bad input ---------------------------------------------------------------

TEST_F(CpuPage, BadInput) {
    struct Case {
        // The same text is written to the present, online and offline lists, so the three
        // contradict each other as well.
        const char* present;
        // Ranges are cut off at 8192 processors: a line that claims four billion may not make the
        // page reserve room for them.
        const char* threads;  // the logical processors stat, "-" none
    } cases[] = {
        {"0-3,8-11", "8"}, {"", "-"}, {"garbage", "1"}, {"5-2", "-"},
        {"0-8191", "8,192"}, {"0-99999", "8,192"}, {"0-4294967295,-1,--,4-", "8,192"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.present);
        fixture::Tree t;
        t.file(SYS + "/present", c.present);
        t.file(SYS + "/online", c.present);
        t.file(SYS + "/offline", c.present);
        // Bytes that are no valid UTF-8, lines without a colon and a value without a key: none of
        // it may reach the headline or the flags.
        t.file("/proc/cpuinfo", "\xff\xfe garbage without keys\n:\n: value without key\nflags\n");
        fixture::Root root(t.root());
        Page p = probe::collect_cpu(-1);
        EXPECT_EQ(p.headline, tr("common.unknown"));
        EXPECT_EQ(stat(p, "f.threads_logical"), c.threads);
        EXPECT_EQ(card(p, "sec.features"), nullptr);
        EXPECT_EQ(card(p, "sec.all_flags"), nullptr);
        const Card* cores = card(p, "tree.cores");
        // With no processor there is no card. Otherwise the number of tiles stays within the
        // limit, which 8,192 processors reach by having none.
        if (std::string(c.threads) == "-")
            EXPECT_EQ(cores, nullptr);
        else
            EXPECT_LE(cores->cores.size(), cpu::MANY_CPUS);
        // The refresh gets the same damaged files, so it has to come through them as well.
        probe::refresh_live_cpu(p);
    }
}

// ---- live refresh ---------------------------------------------------------------

TEST_F(CpuPage, RefreshRewritesOnlyLiveValuesInPlace) {
    fixture::DrmReplay replay;
    fake::Cpus f;
    f.packages = 2;
    Machine m(f);
    const std::string zone = "/sys/class/powercap/intel-rapl:0/";
    // Zone, sensor and adapter are all added so that the page holds one value of every live kind.
    m.t.file(zone + "name", "package-0\n");
    m.t.file(zone + "energy_uj", "1000000\n");
    m.t.file("/sys/class/hwmon/hwmon0/name", "k10temp\n");
    m.t.file("/sys/class/hwmon/hwmon0/temp1_input", "50000\n");
    fixture::DrmCard(m.t, "card0", "0000:c4:00.0", "amdgpu", 0x1002, 0x15bf)
        .file("mem_info_vram_total", "536870912\n")
        .file("mem_info_gtt_total", "17179869184\n")
        .file("gpu_busy_percent", "10\n")
        .file("pp_dpm_sclk", "0: 800Mhz *\n1: 2700Mhz\n")
        .file("hwmon/hwmon5/power1_average", "9000000\n");
    m.t.file(SYS + "/cpufreq/boost", "1\n");
    for (int c = 0; c < f.count(); ++c) m.t.file(SYS + "/cpu" + std::to_string(c) + "/cpufreq/cpuinfo_max_freq", "4000000\n");
    fixture::Root root(m.t.root());
    Page p = probe::collect_cpu(-1);

    // A new live key has to be added here as well: the comparison is between two sets, so neither
    // a missing nor an extra key passes.
    const char* LIVE[] = {"stat.freq", "stat.temp", "stat.load", "cpu.freq", "cpu.temp",
                          "cpu.power", "soc.power", "gpu.freq", "gpu.busy"};
    std::set<std::string> keys;
    for (const auto& s : p.stats)
        if (!s.live.empty()) keys.insert(s.live);
    for (const Card& c : p.cards)
        for (const Row& r : c.rows)
            if (!r.live.empty()) keys.insert(r.live);
    EXPECT_EQ(keys, std::set<std::string>(std::begin(LIVE), std::end(LIVE))) << "every live key of the page";

    // every text but the live values
    auto fixed_text = [](const Page& pg) {
        std::string s = pg.headline + "|" + pg.subline;
        // The live key itself is part of the text, but a live value is left out. Thus a refresh
        // may change the value and nothing else about the tile.
        for (const auto& st : pg.stats) s += "|" + st.label + st.unit + st.live + (st.live.empty() ? st.value : "");
        for (const Card& c : pg.cards) {
            s += "|" + c.title + c.subtitle + c.hint + std::to_string(static_cast<int>(c.kind));
            for (const auto& r : c.rows) s += "|" + r.name + r.note + r.extra + r.live + (r.live.empty() ? r.value : "");
            for (const auto& b : c.caches) s += "|" + b.label + std::to_string(b.total);
            for (const auto& ch : c.chips) s += "|" + ch.label;
            // Limits, kind and governor of a tile are fixed. The current frequency is left out, as
            // it is what the refresh writes.
            for (const auto& core : c.cores)
                s += "|" + std::to_string(core.index) + core.kind + core.governor + std::to_string(core.max_khz);
        }
        return s;
    };
    // The addresses of tiles, cards, rows and cores. They stay equal only if the refresh writes
    // into the existing objects and does not rebuild or grow a list.
    auto pointers = [](const Page& pg) {
        std::vector<const void*> v;
        for (const auto& st : pg.stats) v.push_back(&st);
        for (const Card& c : pg.cards) {
            v.push_back(&c);
            for (const auto& r : c.rows) v.push_back(&r);
            for (const auto& core : c.cores) v.push_back(&core);
        }
        return v;
    };
    std::string before = fixed_text(p);
    std::vector<const void*> ptrs = pointers(p);
    EXPECT_EQ(row(p, "sec.power_draw", "f.power_now"), "\u2026");

    // CPU 3 gets a value above all others, so it must become the tile's figure and the upper end
    // of the range.
    m.t.file(SYS + "/cpu3/cpufreq/scaling_cur_freq", "3456789\n");
    m.t.remove(SYS + "/cpu4/cpufreq/scaling_cur_freq");
    m.t.file("/sys/class/hwmon/hwmon0/temp1_input", "61260\n");
    // Up by 25 J, which with the second added below gives 25.0 W.
    m.t.file(zone + "energy_uj", "26000000\n");
    m.t.file("/sys/devices/pci0000:00/0000:c4:00.0/gpu_busy_percent", "64\n");
    m.t.file("/sys/devices/pci0000:00/0000:c4:00.0/pp_dpm_sclk", "0: 800Mhz\n1: 2700Mhz *\n");
    m.t.file("/sys/devices/pci0000:00/0000:c4:00.0/hwmon/hwmon5/power1_average", "12300000\n");
    // The time has to move before the refresh. With no time between the two samples there would be
    // no power to work out.
    g_now += 1000;
    probe::refresh_live_cpu(p);

    EXPECT_EQ(pointers(p), ptrs);
    EXPECT_EQ(fixed_text(p), before);
    const Card* cores = card(p, "tree.cores");
    EXPECT_EQ(cores->cores[3].cur_khz, 3456789u);
    EXPECT_EQ(cores->cores[4].cur_khz, 0u) << "unreadable";
    EXPECT_EQ(stat(p, "f.freq_current"), util::fmt_khz(3456789));
    // The lower end is still CPU 0 with 2000000; CPU 4, now unreadable, must not pull it down to
    // 0.
    EXPECT_EQ(row(p, "sec.clock", "f.freq_current"), util::fmt_khz(2000000) + " \u2013 " + util::fmt_khz(3456789));
    EXPECT_EQ(stat(p, "f.temperature"), "61");
    // 61260 thousandths are 61.3 with one decimal here and 61 on the tile above.
    EXPECT_EQ(row(p, "sec.power_draw", "f.temperature"), "61.3 \u00b0C");
    EXPECT_EQ(row(p, "sec.power_draw", "f.power_now"), "25.0 W");
    EXPECT_EQ(row(p, "sec.power_draw", "f.power_package"), "12.3 W");
    EXPECT_EQ(row(p, "sec.igpu", "f.gpu_freq_cur"), util::fmt_khz(2700000));
    EXPECT_EQ(row(p, "sec.igpu", "f.gpu_load"), "64 %");
    EXPECT_EQ(stat(p, "monitor.cpu"), "\u2026") << "the tick's, not the refresher's";

    // sources gone: every value keeps its last text
    std::string values;
    // Joins the tiles as they stand after the first refresh, to compare them when the sources have
    // gone.
    for (const auto& s : p.stats) values += s.value + "|";
    for (int c = 0; c < f.count(); ++c) m.t.remove(SYS + "/cpu" + std::to_string(c) + "/cpufreq/scaling_cur_freq");
    m.t.remove("/sys/class/hwmon/hwmon0/temp1_input");
    // The adapter vanishes from the class directory, as it does when its driver is unloaded.
    m.t.remove("/sys/class/drm/card0");
    probe::refresh_live_cpu(p);
    std::string after;
    for (const auto& s : p.stats) after += s.value + "|";
    EXPECT_EQ(after, values);
    EXPECT_EQ(row(p, "sec.igpu", "f.gpu_load"), "64 %");
    // The texts keep their last figure, but a tile holds a number, and 0 there means unknown.
    EXPECT_EQ(cores->cores[3].cur_khz, 0u);

    // A page without tiles or rows must pass through the refresh without getting anything added.
    Page none;
    none.cards.push_back(Card());
    probe::refresh_live_cpu(none);
    EXPECT_EQ(none.cards.size(), 1u);
}

// The tick reads the integrated adapter's live values only: the discrete
// adapter beside it is never asked, and an adapter its driver has put to
// sleep is not woken (its rows keep their texts).
TEST_F(CpuPage, RefreshAsksOnlyTheIntegratedAdapterAndNoneAsleep) {
    fixture::DrmReplay replay;
    Machine m(fake::Cpus{});
    // Makes the recorded answers of an integrated adapter with the given load.
    auto integrated = [](uint32_t load) {
        drm_amdgpu_info_device info;
        // The struct is recorded as a whole, so the fields that are not set need a defined value.
        std::memset(&info, 0, sizeof info);
        // This flag marks a graphics part in the same chip as the processor; the page picks its
        // adapter by it.
        info.ids_flags = AMDGPU_IDS_FLAGS_FUSION;
        return fixture::DrmRecording()
            .amdgpu(AMDGPU_INFO_DEV_INFO, 0, info)
            .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GPU_LOAD, load)
            .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GFX_SCLK, uint32_t{2700});
    };
    // The discrete adapter comes first and has a load of its own, 5. If it were taken by mistake,
    // the card would show that number instead of 10.
    fixture::DrmCard(m.t, "card0", "0000:03:00.0", "amdgpu", 0x1002, 0x73bf)
        .render_node("renderD128", fixture::DrmRecording().amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GPU_LOAD, uint32_t{5}))
        .file("power/runtime_status", "suspended\n");
    fixture::DrmCard(m.t, "card1", "0000:c4:00.0", "amdgpu", 0x1002, 0x15bf)
        .render_node("renderD129", integrated(10))
        .file("power/runtime_status", "active\n");
    fixture::Root root(m.t.root());
    Page p = probe::collect_cpu(-1);
    EXPECT_EQ(row(p, "sec.igpu", "f.gpu_load"), "10 %");

    // Rewrites the answers behind the render node, so a figure of 64 proves that the refresh asked
    // again.
    m.t.file("/dev/dri/renderD129", integrated(64).text());
    // Marks the end of what the collection asked; the entries after it belong to the refresh.
    size_t asked = replay.log().size();
    probe::refresh_live_cpu(p);
    EXPECT_EQ(row(p, "sec.igpu", "f.gpu_load"), "64 %");
    // Without at least one new entry the loop below would check nothing and pass.
    ASSERT_GT(replay.log().size(), asked);
    for (size_t i = asked; i < replay.log().size(); ++i) {
        const std::string& l = replay.log()[i];
        EXPECT_TRUE(util::starts_with(l, "renderD129 amdgpu 1d ") || util::starts_with(l, "renderD129 amdgpu 19 "))
            << "only the live values of the integrated one: " << l;
    }

    m.t.file("/sys/devices/pci0000:00/0000:c4:00.0/power/runtime_status", "suspended\n");
    // The answer is changed once more, so a row that still reads 64 was not refreshed from the
    // sleeping adapter.
    m.t.file("/dev/dri/renderD129", integrated(99).text());
    asked = replay.log().size();
    probe::refresh_live_cpu(p);
    // Not one question is allowed here, since asking is what would wake the adapter.
    EXPECT_EQ(replay.log().size(), asked) << "an adapter asleep is not asked";
    EXPECT_EQ(row(p, "sec.igpu", "f.gpu_load"), "64 %");
}

TEST_F(CpuPage, RefreshWithoutCoresUsesTheOnlineList) {
    // The page below is put together by hand and has no cores card, so the refresh cannot take the
    // processor numbers from its tiles.
    fixture::Tree t;
    t.file(SYS + "/online", "0-1\n");
    t.file(SYS + "/cpu0/cpufreq/scaling_cur_freq", "1000000\n");
    t.file(SYS + "/cpu1/cpufreq/scaling_cur_freq", "3000000\n");
    fixture::Root root(t.root());
    Page p;
    // Label, value, unit and live key. The value "old" shows whether the refresh found the tile by
    // its key.
    p.stats.push_back({"f", "old", "", "stat.freq"});
    Card c;
    c.rows.emplace_back("r", "old", "", false, "cpu.freq", "");
    p.cards.push_back(c);
    probe::refresh_live_cpu(p);
    // The tile takes the higher of the two processors, the row the range over both.
    EXPECT_EQ(p.stats[0].value, util::fmt_khz(3000000));
    EXPECT_EQ(p.cards[0].rows[0].value, util::fmt_khz(1000000) + " \u2013 " + util::fmt_khz(3000000));
}

// ---- recorded machines ---------------------------------------------------------

// "192 KiB (4 instances)" -> bytes and instances
bool lscpu_cache(const std::string& text, double& bytes, int& instances) {
    double v = 0;
    char unit[8] = {0};
    // The width of 7 leaves room for the closing zero in the 8 characters of the buffer.
    if (std::sscanf(text.c_str(), "%lf %7s", &v, unit) != 2) return false;
    std::string u = unit;
    // An unknown unit gets the scale 0, which the return value reports as failure.
    double scale = u == "KiB" ? 1024.0 : u == "MiB" ? 1048576.0 : u == "GiB" ? 1073741824.0 : u == "B" ? 1 : 0;
    bytes = v * scale;
    size_t p = text.find('(');
    // Reads the number right after the bracket and stops at the space behind it. Without a bracket
    // there is one instance.
    instances = p == std::string::npos ? 1 : std::atoi(text.c_str() + p + 1);
    return scale != 0;
}

TEST_F(CpuPage, LscpuMachinesAgreeWithLscpu) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    std::string dir = fixture::shared("lscpu");
    // Counted and compared at the end, so a directory that lost its recordings cannot pass by
    // doing nothing.
    int machines = 0;
    for (const std::string& name : fixture::shared_files("lscpu", ".lscpu.txt")) {
        // 10 is the length of ".lscpu.txt"; the archive with the same base name holds the files of
        // that machine.
        std::string base = name.substr(0, name.size() - 10);
        SCOPED_TRACE(base);
        // A multimap, because lscpu repeats its keys for every kind of core on a mixed processor.
        std::multimap<std::string, std::string> want;
        for (const std::string& line : util::read_lines(dir + "/" + name)) {
            // The first line with a "#" ends the part that is compared.
            if (line.compare(0, 1, "#") == 0) break;
            size_t colon = line.find(':');
            // Split at the first colon, as values may have colons of their own.
            if (colon != std::string::npos) want.emplace(util::trim(line.substr(0, colon)), util::trim(line.substr(colon + 1)));
        }
        // An empty text when lscpu did not print the line, which the checks below read as "not
        // there".
        auto first = [&want](const char* k) {
            auto it = want.find(k);
            return it == want.end() ? std::string() : it->second;
        };
        fixture::Archive a(dir + "/" + base + ".tar.gz");
        ASSERT_TRUE(a.ok());
        fixture::Root root(a.root());
        Page p = probe::collect_cpu(-1);
        ++machines;
        EXPECT_EQ(stat(p, "f.threads_logical"), first("CPU(s)"));
        // With several model names the socket and core lines belong to one kind each, so they
        // cannot be compared with the totals of the page.
        bool one_kind = want.count("Model name") <= 1;
        if (one_kind && !first("Socket(s)").empty()) {
            EXPECT_EQ(stat(p, "f.sockets"), first("Socket(s)"));
            EXPECT_EQ(stat(p, "f.cores_physical"),
                      util::fmt_int(std::stoul(first("Socket(s)")) * std::stoul(first("Core(s) per socket"))));
            EXPECT_EQ(row(p, "sec.topology", "f.threads_per_core"), first("Thread(s) per core"));
        }
        // the clock range over all core kinds
        double max_mhz = 0, min_mhz = 0;
        // Goes through the lines of every core kind and keeps the highest.
        for (auto it = want.lower_bound("CPU max MHz"); it != want.upper_bound("CPU max MHz"); ++it)
            max_mhz = std::max(max_mhz, std::stod(it->second));
        // 0 stands for "nothing seen yet", so the first value is taken as it is and not compared
        // with 0.
        for (auto it = want.lower_bound("CPU min MHz"); it != want.upper_bound("CPU min MHz"); ++it)
            min_mhz = min_mhz == 0 ? std::stod(it->second) : std::min(min_mhz, std::stod(it->second));
        // lscpu prints MHz with decimals. Adding 0.5 before the cut to whole kHz rounds, so a
        // fraction lost in the conversion does not end up 1 kHz too low.
        EXPECT_EQ(row(p, "sec.clock", "f.turbo_max"), max_mhz ? util::fmt_khz(static_cast<uint64_t>(max_mhz * 1000 + 0.5)) : "-");
        EXPECT_EQ(row(p, "sec.clock", "f.freq_hw_min"), min_mhz ? util::fmt_khz(static_cast<uint64_t>(min_mhz * 1000 + 0.5)) : "-");

        const Card* cache = card(p, "sec.cache");
        for (const char* level : {"L1d", "L1i", "L2", "L2d", "L3"}) {
            // The card's label with " cache" added is lscpu's key, such as "L1d cache".
            std::string w = first((std::string(level) + " cache").c_str());
            const probe::CacheBar* bar = nullptr;
            if (cache)
                for (const auto& b : cache->caches)
                    if (b.label == level) bar = &b;
            // It has to hold in both directions: what lscpu does not list, the card must not show
            // either.
            if (w.empty()) {
                EXPECT_EQ(bar, nullptr) << level;
                continue;
            }
            double bytes = 0;
            int instances = 0;
            ASSERT_TRUE(lscpu_cache(w, bytes, instances)) << w;
            ASSERT_NE(bar, nullptr) << level;
            // lscpu prints a rounded size, so the totals may differ by one percent. The number of
            // instances has to be exact.
            EXPECT_NEAR(static_cast<double>(bar->total), bytes, bytes * 0.01) << level;
            EXPECT_EQ(bar->blocks.size(), static_cast<size_t>(instances)) << level;
        }

        // the vulnerabilities, with the kernel's own text
        std::vector<std::string> files = util::list_dir("/sys/devices/system/cpu/vulnerabilities");
        const Card* v = card(p, "sec.vulnerabilities");
        ASSERT_EQ(v != nullptr, !files.empty());
        size_t lscpu_vulns = 0;
        // 14 is the length of "Vulnerability " with its space; each matching key adds one.
        for (const auto& kv : want) lscpu_vulns += kv.first.compare(0, 14, "Vulnerability ") == 0;
        if (v) {
            EXPECT_EQ(v->rows.size(), lscpu_vulns);
        }
        // v cannot be null inside this loop: the assertion above ties the card to the list of
        // files being non-empty.
        for (const std::string& f : files) {
            std::string raw = util::read_file("/sys/devices/system/cpu/vulnerabilities/" + f);
            bool found = false;
            for (const Row& r : v->rows)
                if (r.name == f) found = r.value == raw || r.extra == raw;
            EXPECT_TRUE(found) << f;
        }
    }
    EXPECT_EQ(machines, 10);
}

// The CPU page and the topology page of every recorded machine, for all
// packages and each one, count the same; the other-architecture pages make
// sense.
TEST_F(CpuPage, RecordedMachinesAgreeWithTheTopologyPage) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    std::vector<std::string> archives;
    for (const std::string& n : fixture::shared_files("lscpu", ".tar.gz")) archives.push_back("lscpu/" + n);
    for (const std::string& n : fixture::shared_files("hwloc-linux", ".tar.bz2")) archives.push_back("hwloc-linux/" + n);
    // A floor and not an exact number, so recordings can be added freely while a missing directory
    // still fails.
    ASSERT_GE(archives.size(), 25u);
    for (const std::string& name : archives) {
        SCOPED_TRACE(name);
        fixture::Archive a(fixture::shared(name));
        ASSERT_TRUE(a.ok());
        fixture::Root root(a.root());
        Page all = probe::collect_cpu(-1);
        ASSERT_FALSE(all.headline.empty());
        // all packages, and the first and last few of them
        std::vector<int32_t> sel = {-1};
        // The first entry is the -1 for all packages, which is already in the list, so the loop
        // starts at 1.
        const std::vector<int32_t>& ids = all.selector.values;
        // With 8 packages there are 9 entries, and 1, 2, 3, 7 and 8 are taken. This keeps machines
        // with very many packages from slowing the test down.
        for (size_t i = 1; i < ids.size(); ++i)
            if (i <= 3 || i + 2 >= ids.size()) sel.push_back(ids[i]);
        // Both pages must offer the same choice, as the numbers taken from one are passed to the
        // other below.
        EXPECT_EQ(all.selector.values, probe::collect_topology(-1).selector.values);
        for (int32_t s : sel) {
            Page cp = s < 0 ? all : probe::collect_cpu(s), tp = probe::collect_topology(s);
            // A package that the selector offers has at least one processor.
            EXPECT_NE(stat(cp, "f.threads_logical"), "0");
            for (const char* k : {"f.cores_physical", "f.threads_logical"}) EXPECT_EQ(stat(cp, k), stat(tp, k)) << k << s;
            if (s < 0) {
                EXPECT_EQ(stat(cp, "f.sockets"), stat(tp, "f.sockets"));
            }
            const Card* cores = card(cp, "tree.cores");
            ASSERT_NE(cores, nullptr);
            // This holds for recordings of up to 1024 processors; above that the card has no
            // tiles.
            EXPECT_EQ(util::fmt_int(cores->cores.size()), stat(cp, "f.threads_logical")) << "a tile per processor";
        }
        // no cache of 0 bytes, no empty chip
        if (const Card* c = card(all, "sec.cache")) {
            for (const auto& b : c->caches) EXPECT_GT(b.total, 0u) << b.label;
        }
        for (const Card& c : all.cards)
            for (const auto& ch : c.chips) EXPECT_FALSE(ch.label.empty());
        // The result is not compared. The refresh just has to cope with whatever files the
        // recording holds or lacks.
        probe::refresh_live_cpu(all);
    }
}

// ---- this machine -----------------------------------------------------------------

TEST(CpuPageLive, ThisMachineAgreesWithProcAndSysfs) {
    // No fixture here: the sources are the real ones, so language and root state are set by hand.
    tabs::apply_language("en");
    hw::set_running_as_root(-1);
    Page p = probe::collect_cpu(-1);
    // Read separately from the page and used for the comparisons below.
    std::vector<cpu::CpuInfoBlock> blocks = cpu::read_cpuinfo();
    ASSERT_FALSE(blocks.empty());
    if (!blocks[0].get("model name").empty()) {
        // Some architectures have no such line, and the headline then comes from another source.
        EXPECT_EQ(p.headline, blocks[0].get("model name"));
    }
    std::string present = util::read_file(SYS + "/present");
    // The expected number is counted from the kernel's list, so it does not rest on the page's own
    // count.
    EXPECT_EQ(stat(p, "f.threads_logical"), util::fmt_int(probe::topo::parse_cpu_list(present).size()));
    Page tp = probe::collect_topology(-1);
    for (const char* k : {"f.sockets", "f.cores_physical", "f.threads_logical"}) EXPECT_EQ(stat(p, k), stat(tp, k)) << k;

    // each card exactly when its source is there
    EXPECT_NE(card(p, "sec.identification"), nullptr);
    EXPECT_NE(card(p, "sec.topology"), nullptr);
    // Looked up on CPU 0, as a stand for the whole machine.
    bool cpufreq = util::is_dir(SYS + "/cpu0/cpufreq");
    bool idle = !util::list_dir(SYS + "/cpu0/cpuidle", "state").empty();
    bool vulns = !util::list_dir(SYS + "/vulnerabilities").empty();
    bool caches = !util::list_dir(SYS + "/cpu0/cache", "index").empty();
    // Compared as two truth values, so a card without a source fails just like a source without a
    // card.
    EXPECT_EQ(card(p, "sec.cstates") != nullptr, idle);
    EXPECT_EQ(card(p, "sec.vulnerabilities") != nullptr, vulns);
    if (caches) {
        EXPECT_EQ(card(p, "sec.cache")->kind, CardKind::Caches);
    }
    if (!cpufreq) {
        EXPECT_EQ(stat(p, "f.freq_current"), "-");
    }
    EXPECT_EQ(card(p, "sec.tlb") != nullptr, !cpuid::tlbs().empty());
    // Checked only where none of the three directories exists; with one of them present it is not
    // certain whether a usable value is in it.
    if (!util::is_dir("/sys/class/powercap") && !util::is_dir("/sys/class/hwmon") && !util::is_dir("/sys/class/drm")) {
        EXPECT_EQ(card(p, "sec.power_draw"), nullptr) << "no source, no card, no false hint";
    }

    // cache totals and instances from the kernel's own lists
    if (caches) {
        // For each label the different sharing lists seen so far. One list stands for one cache.
        std::map<std::string, std::set<std::string>> inst;
        std::map<std::string, uint64_t> total;
        // Offline processors are left out, since they have no cache directories to read.
        for (int32_t c : probe::topo::parse_cpu_list(util::read_file(SYS + "/online")))
            for (const std::string& idx : util::list_dir(SYS + "/cpu" + std::to_string(c) + "/cache", "index")) {
                std::string d = SYS + "/cpu" + std::to_string(c) + "/cache/" + idx;
                std::string type = util::read_file(d + "/type");
                // Data and instruction caches get a letter, unified ones none: "L1d", "L1i", "L2".
                std::string label = "L" + util::read_file(d + "/level") + (type == "Data" ? "d" : type == "Instruction" ? "i" : "");
                // The size is added only when the list is new. If CPU 0 and CPU 1 both say "0-1"
                // for a cache of 32 KiB, the second one adds nothing and the total stays at 32
                // KiB.
                if (inst[label].insert(util::read_file(d + "/shared_cpu_list")).second)
                    total[label] += probe::topo::size_bytes(util::read_file(d + "/size"));
            }
        for (const auto& b : card(p, "sec.cache")->caches) {
            EXPECT_EQ(b.blocks.size(), inst[b.label].size()) << b.label;
            EXPECT_EQ(b.total, total[b.label]) << b.label;
        }
    }
    // every vulnerability file as the kernel wrote it
    if (vulns)
        for (const Row& r : card(p, "sec.vulnerabilities")->rows) {
            // The row bears the name of its file, so each text is compared with the very file it
            // came from.
            std::string raw = util::read_file(SYS + "/vulnerabilities/" + r.name);
            EXPECT_TRUE(r.value == raw || r.extra == raw) << r.name;
        }
    // all flags, sorted
    std::vector<std::string> flags = cpu::cpu_flags(blocks[0]);
    std::sort(flags.begin(), flags.end());
    // Without flags there is no card to compare with.
    if (!flags.empty()) {
        EXPECT_EQ(chips(card(p, "sec.all_flags")), flags);
    }
    // What the refresh writes depends on the moment, so the test asks no more than that it works
    // on real files.
    probe::refresh_live_cpu(p);
}

}  // namespace
