// The topology page: processor lists, the snapshot of packages, cores and
// nodes, the tree of the diagram card, the page and its live refresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "fake_cpus.h"
#include "fixture_kit.h"
#include "i18n.h"
#include "probe.h"
#include "probe_topology.h"
#include "util.h"

namespace {

using probe::Card;
using probe::CardKind;
using probe::Page;
using probe::TopoNode;
using Kind = probe::TopoNode::Kind;
using Ints = std::vector<int32_t>;
namespace topo = probe::topo;

// Expected texts go through the same translation table as the page, so the comparisons hold
// whatever language is loaded.
std::string trf(const char* key, int n) { return I18n::instance().trf(key, n); }

// Needs title and kind to match and returns the first such card, or nullptr. The pointer leads
// into p.cards, so it is valid only while the page lives and its card list is not changed. Callers
// that can't rely on the card being there assert on the result first.
const Card* card(const Page& p, const char* title_key, CardKind kind) {
    for (const Card& c : p.cards)
        if (c.title == tr(title_key) && c.kind == kind) return &c;
    return nullptr;
}
const Card* rows_card(const Page& p, const char* title_key) { return card(p, title_key, CardKind::Rows); }
const Card* diagram(const Page& p) { return card(p, "sec.topology", CardKind::Diagram); }
const Card* cores(const Page& p) { return card(p, "tree.cores", CardKind::Cores); }

// The stat of `key`, or "-" when the page has none.
std::string stat(const Page& p, const char* key) {
    for (const auto& s : p.stats)
        if (s.label == tr(key)) return s.value;
    return "-";
}

// Calls f on a node before its children, so results come in the order the tree is drawn. The
// references handed to f are the tree's own nodes, not copies, which lets callers keep their
// addresses.
void walk(const TopoNode& n, const std::function<void(const TopoNode&)>& f) {
    f(n);
    for (const TopoNode& c : n.children) walk(c, f);
}

// Returns processors in tree order, with duplicates kept. Sorting is left to the caller, and
// expect_consistent needs the duplicates to notice a processor placed twice.
Ints threads_under(const TopoNode& n) {
    Ints v;
    walk(n, [&v](const TopoNode& x) {
        if (x.kind == Kind::Thread) v.push_back(x.cpu);
    });
    return v;
}

// The pointers lead into root, which must outlive them and stay unchanged. The root itself is
// included when it has the wanted kind.
std::vector<const TopoNode*> nodes_of(const TopoNode& root, Kind k) {
    std::vector<const TopoNode*> v;
    walk(root, [&](const TopoNode& x) {
        if (x.kind == k) v.push_back(&x);
    });
    return v;
}

// The processor sets of the nodes of one kind, as sorted lists.
std::multiset<Ints> groups_of(const TopoNode& root, Kind k) {
    // A multiset, so two nodes holding the same processors count as two. The lists are sorted
    // because set_intersection in split and the comparisons with recorded groups depend on one
    // fixed order.
    std::multiset<Ints> out;
    for (const TopoNode* n : nodes_of(root, k)) {
        Ints v = threads_under(*n);
        std::sort(v.begin(), v.end());
        out.insert(v);
    }
    return out;
}

// The parts of each group inside each of the cells: the tree puts NUMA nodes
// above packages and packages above caches, so an L3 that spans two nodes (or
// packages) shows once in each.
std::multiset<Ints> split(const std::multiset<Ints>& groups, const std::multiset<Ints>& cells) {
    // For example, the group {0,1,2,3} with the cells {0,1} and {2,3} gives {0,1} and {2,3}; with
    // the single cell {0,1,2,3} it comes back whole. Groups and cells must be sorted. A processor
    // that is in none of the cells drops out of the result, and empty intersections are not kept.
    std::multiset<Ints> out;
    for (const Ints& g : groups) {
        for (const Ints& c : cells) {
            Ints both;
            std::set_intersection(g.begin(), g.end(), c.begin(), c.end(), std::back_inserter(both));
            if (!both.empty()) out.insert(both);
        }
    }
    return out;
}

// What must hold on any machine: every processor of the page once in the
// tree and once among the core tiles, the core count of the tree and of the
// stat line the same, a thread only inside the package its core belongs to.
void expect_consistent(const Page& p, const std::string& where) {
    SCOPED_TRACE(where);
    const Card* d = diagram(p);
    const Card* c = cores(p);
    // A failed ASSERT returns from this helper only. The calling test carries on, so a test that
    // goes on to use the diagram or core card depends on them being there.
    ASSERT_NE(d, nullptr);
    ASSERT_NE(c, nullptr);
    Ints in_tree = threads_under(d->diagram);
    std::sort(in_tree.begin(), in_tree.end());
    Ints tiles;
    for (const auto& core : c->cores) tiles.push_back(core.index);
    std::sort(tiles.begin(), tiles.end());
    EXPECT_EQ(in_tree, tiles);
    // The comparison above would pass if a processor appeared twice in both the tree and the
    // tiles. In a sorted list duplicates are neighbours, so adjacent_find exposes them.
    EXPECT_TRUE(std::adjacent_find(in_tree.begin(), in_tree.end()) == in_tree.end());
    EXPECT_EQ(util::fmt_int(in_tree.size()), stat(p, "f.threads_logical"));
    // The set folds equal groups into one while groups_of keeps them apart. A smaller set
    // therefore means that two Core nodes hold the same processors.
    std::set<Ints> cores_seen;
    for (const Ints& g : groups_of(d->diagram, Kind::Core)) cores_seen.insert(g);
    EXPECT_EQ(cores_seen.size(), groups_of(d->diagram, Kind::Core).size()) << "a core split over two places";
    std::string cores_stat = stat(p, "f.cores_physical");
    // With no Core node in the tree the stat has to be missing or read "-", because stat() returns
    // "-" for a missing entry too. A "0" would fail here.
    EXPECT_EQ(cores_stat, cores_seen.empty() ? "-" : util::fmt_int(cores_seen.size()));
}

// ---- processor lists ----------------------------------------------------------

TEST(TopologyLists, ParseCpuList) {
    // The results keep the order of the text and its duplicates: "0-3,2" gives 2 twice, so code
    // that counts processors has to remove repeats itself. A reversed range and one with no end
    // give nothing, while a word without digits reads as processor 0. A range that runs past the
    // largest int32_t is clipped there, so the last case keeps two numbers out of five.
    struct Case {
        const char* text;
        Ints want;
    } cases[] = {
        {"0-3,8", {0, 1, 2, 3, 8}},
        {"", {}},
        {" 1 , 3 \n", {1, 3}},
        {"5-2", {}},
        {"0-3,2", {0, 1, 2, 3, 2}},
        {"4-", {}},
        {"x", {0}},
        {",,7,", {7}},
        {"2147483647", {2147483647}},
        {"2147483648,4294967296", {}},  // beyond any processor number
        {"2147483646-2147483650", {2147483646, 2147483647}},
    };
    for (const Case& c : cases) EXPECT_EQ(topo::parse_cpu_list(c.text), c.want) << '"' << c.text << '"';

    // The range names 100,000 processors and is cut to its first 8192, which makes 8191 the last
    // one. In the next check the second range has 10,001 numbers and is cut in the same way, so
    // the two ranges give 8192 + 8192 = 16384 entries.
    Ints big = topo::parse_cpu_list("0-99999");
    ASSERT_EQ(big.size(), 8192u);
    EXPECT_EQ(big.back(), 8191);
    // the cap is per range, and the whole list has a cap of its own
    EXPECT_EQ(topo::parse_cpu_list("0-8191,10000-20000").size(), 16384u);
    // Twenty full ranges would make 163,840 entries, more than the cap, so the result has to stop
    // at exactly LIST_CAP.
    std::string many;
    for (int i = 0; i < 20; ++i) many += "0-8191,";
    EXPECT_EQ(topo::parse_cpu_list(many).size(), topo::LIST_CAP);
    // a damaged file is read no further than a full list could reach: parts
    // past the cap, even empty ones, are not looked at
    std::string commas(8u << 20, ',');
    // The 5 comes after more than eight million empty parts, far past the point where reading
    // stops.
    EXPECT_EQ(topo::parse_cpu_list(commas + "5"), Ints{});
    // LIST_CAP - 1 commas make that many empty parts, so "5" is part number LIST_CAP, the last one
    // looked at, and "6" is one too many. This pins the limit to the exact part.
    EXPECT_EQ(topo::parse_cpu_list(std::string(topo::LIST_CAP - 1, ',') + "5,6"), Ints{5});
}

// The words of a mask run from the highest to the lowest, 32 bits in each. In "80000001,00000100"
// the last word has bit 8 set, and the first has bits 0 and 31, which stand for 32 and 63. The
// result is in rising order. Text that is not a hex mask gives an empty list, which lets a caller
// tell it from a usable one.
TEST(TopologyLists, ParseCpuMask) {
    EXPECT_EQ(topo::parse_cpu_mask("00000000,0000000f\n"), (Ints{0, 1, 2, 3}));
    EXPECT_EQ(topo::parse_cpu_mask("80000001,00000100"), (Ints{8, 32, 63}));
    EXPECT_EQ(topo::parse_cpu_mask("00000000"), Ints{});
    EXPECT_EQ(topo::parse_cpu_mask("0-3"), Ints{});  // a list, not a mask
    EXPECT_EQ(topo::parse_cpu_mask(""), Ints{});
    std::string huge(100000, 'f');  // 400,000 bits: cut, not expanded
    EXPECT_EQ(topo::parse_cpu_mask(huge).size(), topo::LIST_CAP);
}

// Numbers are sorted and duplicates dropped before runs are joined. A dash needs a run of at least
// three: {0,1} stays "0, 1", while {1,2,3} becomes a range. The page's rows are compared with
// these exact strings further down, so a change of separator or dash shows in many tests.
TEST(TopologyLists, ToRanges) {
    EXPECT_EQ(topo::to_ranges({0, 1, 2, 3, 8, 9, 11}), "0\u20133, 8, 9, 11");
    EXPECT_EQ(topo::to_ranges({3, 1, 2}), "1\u20133");
    EXPECT_EQ(topo::to_ranges({0, 1}), "0, 1");
    EXPECT_EQ(topo::to_ranges({0, 2, 3, 4, 6, 7}), "0, 2\u20134, 6, 7");
    EXPECT_EQ(topo::to_ranges({5, 5}), "5");
    EXPECT_EQ(topo::to_ranges({}), "");
    // Deliberately unsorted: if the function sorted the caller's vector instead of a copy, the
    // order would change here.
    Ints v{104, 16, 17, 18};
    topo::to_ranges(v);
    EXPECT_EQ(v, (Ints{104, 16, 17, 18})) << "the caller's list is left alone";
}

TEST(TopologyLists, CacheSizesAndSharingLists) {
    // The entries are chosen so that the size and the sharing list of one level come from
    // different caches. Level 3 has an instruction cache at index1 and a unified one at index10:
    // the size is taken from the first, the list from the second. Level 2 has a list and a mask
    // that disagree, which shows the one that wins.
    fixture::Tree t(R"(
        /sys/devices/system/cpu/cpu0/cache/index0/level = 1\n
        /sys/devices/system/cpu/cpu0/cache/index0/type = Instruction\n
        /sys/devices/system/cpu/cpu0/cache/index0/size = 32K\n
        /sys/devices/system/cpu/cpu0/cache/index0/shared_cpu_list = 0\n
        /sys/devices/system/cpu/cpu0/cache/index1/level = 3\n
        /sys/devices/system/cpu/cpu0/cache/index1/type = Instruction\n
        /sys/devices/system/cpu/cpu0/cache/index1/size = 8M\n
        /sys/devices/system/cpu/cpu0/cache/index1/shared_cpu_list = 0-1\n
        /sys/devices/system/cpu/cpu0/cache/index10/level = 3\n
        /sys/devices/system/cpu/cpu0/cache/index10/type = Unified\n
        /sys/devices/system/cpu/cpu0/cache/index10/size = 1024\n
        /sys/devices/system/cpu/cpu0/cache/index10/shared_cpu_list = 0-7,16-23\n
        /sys/devices/system/cpu/cpu0/cache/index2/level = 2\n
        /sys/devices/system/cpu/cpu0/cache/index2/type = Unified\n
        /sys/devices/system/cpu/cpu0/cache/index2/size = 0K\n
        /sys/devices/system/cpu/cpu0/cache/index2/shared_cpu_list = 0\n
        /sys/devices/system/cpu/cpu0/cache/index2/shared_cpu_map = 00000000,00000003\n
        /sys/devices/system/cpu/cpu1/cache/index0/level = 2\n
    )");
    fixture::Root root(t.root());
    const std::vector<topo::CacheIndex> cpu0 = topo::read_caches(0);
    EXPECT_EQ(topo::cache_size_of(cpu0, 1), util::fmt_bytes(32 * 1024));
    EXPECT_EQ(topo::cache_size_of(cpu0, 3), util::fmt_bytes(8 << 20)) << "first entry of the level decides";
    // A size that comes to zero is shown as the file has it instead of being formatted.
    EXPECT_EQ(topo::cache_size_of(cpu0, 2), "0K");
    EXPECT_EQ(topo::cache_size_of(cpu0, 4), "");
    EXPECT_EQ(topo::cache_size_of(topo::read_caches(1), 2), "") << "no size file";
    EXPECT_EQ(topo::cache_size_of(topo::read_caches(9), 1), "") << "no cache directory";
    EXPECT_EQ(topo::shared_list_of(cpu0, 3), "0-7,16-23") << "instruction cache passed over, index10 after index2";
    EXPECT_EQ(topo::shared_list_of(cpu0, 1), "");
    // The list file says "0" but the mask has bits 0 and 1 set, so "0-1" can only come from the
    // mask.
    EXPECT_EQ(topo::shared_list_of(cpu0, 2), "0-1") << "the mask where there is one";
    // A number without a suffix counts bytes, and the suffix may be in lower case. A number too
    // large for 64 bits is returned as written, so a wrapped value is not displayed.
    EXPECT_EQ(topo::size_text("1024"), util::fmt_bytes(1024));
    EXPECT_EQ(topo::size_text("2g"), util::fmt_bytes(2ull << 30));
    EXPECT_EQ(topo::size_text("99999999999999999999G"), "99999999999999999999G");
}

// Every processor's caches, with each cache instance read once: the sharers
// an instance names get its record without their own files being opened.
TEST(TopologyLists, AllCachesReadOncePerInstance) {
    // In this layout cpu N and cpu N + 4 are the two threads of one core, so cpu0 and cpu4 share
    // their L1 and L2 caches, and all eight processors share the L3.
    fake::Cpus f;  // 4 cores of 2 threads: L1d, L1i and L2 per core, one L3
    fixture::Tree t;
    fake::add(t, f);
    // the L3 of cpu0 as a mask only; cpu5 alone has an L4, listed as its own
    t.remove("/sys/devices/system/cpu/cpu0/cache/index3/shared_cpu_list");
    t.file("/sys/devices/system/cpu/cpu0/cache/index3/shared_cpu_map", "00000000,000000ff\n");
    // A level that one processor alone has makes the results differ in length: cpu5 ends with five
    // entries, and its extra cache must not spread to its core sibling cpu1.
    const std::string l4 = "/sys/devices/system/cpu/cpu5/cache/index4/";
    t.file(l4 + "level", "4\n");
    t.file(l4 + "type", "Unified\n");
    t.file(l4 + "size", "128M\n");
    t.file(l4 + "shared_cpu_list", "5\n");
    fixture::Root root(t.root());
    const Ints cpus = {0, 1, 2, 3, 4, 5, 6, 7};
    // The log has to be evaluated before the read_caches calls further down, since those open the
    // same files again and would add to the counts.
    fixture::OpenLog log;
    const std::map<int32_t, std::vector<topo::CacheIndex>> all = topo::read_all_caches(cpus);
    std::map<std::string, int> reads;  // index name -> instances read
    // Sums the opens of each level file over all processors. With four cores, index0 to index2 are
    // read four times among eight processors. The shared L3 is read once, and so is the L4 of
    // cpu5.
    for (int32_t cpu : cpus)
        for (int i = 0; i <= 4; ++i) {
            std::string index = "index" + std::to_string(i);
            reads[index] += log.files(topo::cpu_path(cpu, "cache/" + index + "/level"));
        }
    EXPECT_EQ(reads, (std::map<std::string, int>{{"index0", 4}, {"index1", 4}, {"index2", 4}, {"index3", 1}, {"index4", 1}}));
    EXPECT_EQ(log.repeated_files("/"), "");
    // Joins the fields that must equal those of a direct read. The instance is left out here and
    // checked separately below.
    auto fields = [](const topo::CacheIndex& c) {
        return std::to_string(c.level) + "|" + c.type + "|" + c.shared + "|" + c.size + "|" + c.ways + "|" + c.line_size;
    };
    ASSERT_EQ(all.size(), cpus.size());
    for (int32_t cpu : cpus) {
        SCOPED_TRACE(cpu);
        // The direct read of the processor's own files is the reference. For cpu1 to cpu7 it takes
        // the L3 sharers from a list file, while read_all_caches has them from the mask of cpu0,
        // so both forms must end in the same text.
        std::vector<topo::CacheIndex> own = topo::read_caches(cpu);
        ASSERT_EQ(all.at(cpu).size(), own.size());
        for (size_t i = 0; i < own.size(); ++i) EXPECT_EQ(fields(all.at(cpu)[i]), fields(own[i]));
    }
    EXPECT_EQ(all.at(7)[3].shared, "0-7") << "from the mask of cpu0";
    EXPECT_EQ(all.at(7)[3].instance, all.at(0)[3].instance) << "one instance";
    EXPECT_NE(all.at(7)[2].instance, all.at(0)[2].instance) << "private L2s";
    EXPECT_EQ(all.at(5).size(), 5u);
    EXPECT_EQ(topo::read_all_caches({}).size(), 0u);
}

// ---- the snapshot -------------------------------------------------------------

TEST(TopologySnapshot, CoresAndPackagesFromIdsAndSiblingLists) {
    // Two packages of four cores with two threads make 16 processors. First threads are numbered
    // through all packages before second threads: package 0 has 0-3 and 8-11, package 1 has 4-7
    // and 12-15. That is why cpu13, the second thread of cpu5, is expected on node 1.
    fake::Cpus f;
    f.packages = 2;
    f.cores = 4;
    fixture::Tree t;
    fake::add(t, f);
    fixture::Root root(t.root());
    topo::Topo s = topo::read_topology();
    ASSERT_EQ(s.present.size(), 16u);
    EXPECT_EQ(s.by_package.size(), 2u);
    EXPECT_EQ(s.by_package[1], (Ints{4, 5, 6, 7, 12, 13, 14, 15}));
    EXPECT_EQ(topo::count_cores(s, s.present), 8u) << "core ids repeat in each package";
    EXPECT_EQ(topo::count_cores(s, s.by_package[0]), 4u);
    EXPECT_EQ(topo::count_cores(s, {}), 0u);
    EXPECT_EQ(s.by_node.size(), 2u);
    EXPECT_EQ(s.node_of[13], 1);
}

TEST(TopologySnapshot, UnknownOrSharedPackageIdsFallBackToTheSiblingGroups) {
    // POWER writes -1; this IA-64 board one id for two single-core sockets.
    fixture::Tree t(R"(
        /sys/devices/system/cpu/present = 0-5\n
        /sys/devices/system/cpu/online = 0-5\n
        /sys/devices/system/cpu/cpu0/topology/physical_package_id = -1\n
        /sys/devices/system/cpu/cpu0/topology/core_siblings_list = 0-1\n
        /sys/devices/system/cpu/cpu0/topology/core_id = 0\n
        /sys/devices/system/cpu/cpu1/topology/physical_package_id = -1\n
        /sys/devices/system/cpu/cpu1/topology/core_siblings_list = 0-1\n
        /sys/devices/system/cpu/cpu1/topology/core_id = 0\n
        /sys/devices/system/cpu/cpu2/topology/physical_package_id = 0\n
        /sys/devices/system/cpu/cpu2/topology/core_siblings = 00000004\n
        /sys/devices/system/cpu/cpu2/topology/core_id = 0\n
        /sys/devices/system/cpu/cpu3/topology/physical_package_id = 0\n
        /sys/devices/system/cpu/cpu3/topology/core_siblings = 00000008\n
        /sys/devices/system/cpu/cpu3/topology/core_id = 0\n
        /sys/devices/system/cpu/cpu4/topology/physical_package_id = 7\n
        /sys/devices/system/cpu/cpu4/topology/core_id = 3\n
        /sys/devices/system/cpu/cpu5/topology/physical_package_id = garbage\n
    )");
    fixture::Root root(t.root());
    topo::Topo s = topo::read_topology();
    // four packages: {0,1} by list, {2} and {3} by mask, {4} by id; cpu5 is not placed
    ASSERT_EQ(s.by_package.size(), 4u);
    // Compares the groups by content, apart from the numbers the packages were given. Those
    // numbers are checked on their own below.
    std::multiset<Ints> groups;
    for (const auto& p : s.by_package) groups.insert(p.second);
    EXPECT_EQ(groups, (std::multiset<Ints>{{0, 1}, {2}, {3}, {4}}));
    // the ids name no package unambiguously: numbered by lowest processor
    EXPECT_EQ(s.package[0], 0);
    // cpu4 reports id 7 but gets 3: by lowest processor {0,1} is package 0, {2} is 1, {3} is 2 and
    // {4} is 3.
    EXPECT_EQ(s.package[4], 3);
    // Uses count() because operator[] would insert the missing processor and hide the very thing
    // being checked.
    EXPECT_EQ(s.package.count(5), 0u);
    // cpu0 and cpu1 have no core sibling list; their core id (0) joins them
    EXPECT_EQ(topo::count_cores(s, s.present), 4u);
}

// With no present or online file, the processors come from the cpuN directories: the names must
// end in a number, so cpufreq and cpuidle don't count. A processor without an online file of its
// own counts as online, as cpu0 does here, while cpu1 is switched off by its "0".
TEST(TopologySnapshot, KernelsWithoutPresentOrOnlineList) {
    fixture::Tree t(R"(
        /sys/devices/system/cpu/cpu0/topology/physical_package_id = 0\n
        /sys/devices/system/cpu/cpu0/topology/core_id = 0\n
        /sys/devices/system/cpu/cpu1/online = 0\n
        /sys/devices/system/cpu/cpu10/online = 1\n
        /sys/devices/system/cpu/cpufreq/
        /sys/devices/system/cpu/cpuidle/
        /sys/devices/system/node/node0/cpumap = 00000000,00000403\n
        /sys/devices/system/node/node1/cpulist = \n
        /sys/devices/system/node/nodeX/cpulist = 1\n
    )");
    fixture::Root root(t.root());
    topo::Topo s = topo::read_topology();
    EXPECT_EQ(s.present, (Ints{0, 1, 10}));
    EXPECT_EQ(s.online, (Ints{0, 10}));
    ASSERT_EQ(s.by_node.size(), 2u) << "nodeX is no node";
    // The mask 403 in hex has bits 0, 1 and 10 set. The result includes cpu1 although it is
    // offline.
    EXPECT_EQ(s.by_node[0], (Ints{0, 1, 10}));
    // An empty list still makes a node, one with memory and no processors being a normal case. The
    // node is kept with an empty list.
    EXPECT_EQ(s.by_node[1], Ints{});
}

// ---- the tree -----------------------------------------------------------------

// The tree of all processors of the snapshot, with their caches read.
TopoNode tree_of(const topo::Topo& s) {
    // Each present processor gets an entry, even one without cache files.
    std::map<int32_t, std::vector<topo::CacheIndex>> caches;
    for (int32_t cpu : s.present) caches[cpu] = topo::read_caches(cpu);
    return topo::build_tree(s, s.present, caches);
}

// Walks the whole depth of the tree: computer, NUMA node, package, L3, core, thread. With NUMA
// information off, the node level stays in place with an empty label and detail, so code that goes
// down the tree finds the same levels on such a machine.
TEST(TopologyTree, OnePackageWithSmt) {
    fake::Cpus f;  // one package, 4 cores, 2 threads, one L3
    f.numa = false;
    fixture::Tree t;
    fake::add(t, f);
    fixture::Root root(t.root());
    topo::Topo s = topo::read_topology();
    TopoNode r = tree_of(s);
    EXPECT_EQ(r.label, tr("tree.computer"));
    ASSERT_EQ(r.children.size(), 1u);
    const TopoNode& numa = r.children[0];
    EXPECT_EQ(numa.kind, Kind::Numa);
    EXPECT_EQ(numa.label, "");
    EXPECT_EQ(numa.detail, "");
    ASSERT_EQ(numa.children.size(), 1u);
    const TopoNode& pkg = numa.children[0];
    EXPECT_EQ(pkg.label, trf("tree.socket_n", 0));
    EXPECT_EQ(pkg.detail, trf("summary.n_cores", 4));
    ASSERT_EQ(pkg.children.size(), 1u);
    const TopoNode& l3 = pkg.children[0];
    EXPECT_EQ(l3.kind, Kind::Cache);
    EXPECT_EQ(l3.label, "L3");
    EXPECT_EQ(l3.detail, util::fmt_bytes(32 << 20));
    ASSERT_EQ(l3.children.size(), 4u);
    for (int c = 0; c < 4; ++c) {
        const TopoNode& core = l3.children[c];
        EXPECT_EQ(core.label, std::to_string(c));
        // A core's detail is the size of its L2, which gets no node of its own; of the caches, the
        // L3 alone appears as a tree level here.
        EXPECT_EQ(core.detail, util::fmt_bytes(2 << 20));
        ASSERT_EQ(core.children.size(), 2u);
        // Threads of a core are in rising processor order, and the second thread of core c is c +
        // 4 because four cores are numbered first.
        EXPECT_EQ(core.children[0].cpu, c);
        EXPECT_EQ(core.children[1].cpu, c + 4);
        EXPECT_EQ(core.children[1].label, std::to_string(c + 4));
        EXPECT_TRUE(core.children[1].online);
    }
}

TEST(TopologyTree, NumaNodesAndNumericL3Order) {
    // two nodes; package 0 has three L3 groups whose lists sort differently
    // as text and as numbers; one processor of no node
    fixture::Tree t(R"(
        /sys/devices/system/cpu/present = 0-4\n
        /sys/devices/system/cpu/online = 0-3\n
        /sys/devices/system/node/node0/cpulist = 0-2\n
        /sys/devices/system/node/node0/meminfo = Node 0 MemTotal 12 kB\nNode 0 MemTotal:   8388608 kB\n
        /sys/devices/system/node/node1/cpulist = 3\n
    )");
    // As text these sort 104, 16, 8, but as numbers 8, 16, 104. Processor c gets entry c, so the
    // right order of the groups is cpu2, cpu1, cpu0. None of the lists names the processor it
    // belongs to, so a processor joins a group by the list it reports and not by being a member of
    // it.
    const char* l3[] = {"104-111", "16-23", "8-15"};
    for (int c = 0; c < 4; ++c) {
        std::string d = "/sys/devices/system/cpu/cpu" + std::to_string(c);
        // cpu0 to cpu2 form package 0 on node 0 and cpu3 is package 1 on node 1. cpu4 gets no
        // files at all: it is present, offline and in no node.
        t.file(d + "/topology/physical_package_id", c < 3 ? "0" : "1");
        t.file(d + "/topology/core_id", std::to_string(c));
        if (c < 3) {
            t.file(d + "/cache/index0/level", "3");
            t.file(d + "/cache/index0/type", "Unified");
            t.file(d + "/cache/index0/shared_cpu_list", l3[c]);
        }
    }
    fixture::Root root(t.root());
    topo::Topo s = topo::read_topology();
    TopoNode r = tree_of(s);
    ASSERT_EQ(r.children.size(), 3u) << "node 0, node 1, then the processor of no node";
    EXPECT_EQ(r.children[0].label, "NUMA 0");
    // 8388608 kB are 8 GiB. The first line of that meminfo has "MemTotal" without a colon and must
    // not be taken for the value of 12 kB.
    EXPECT_EQ(r.children[0].detail, util::fmt_bytes(8ull << 30));
    EXPECT_EQ(r.children[1].label, "NUMA 1");
    EXPECT_EQ(r.children[1].detail, "") << "no meminfo";
    EXPECT_EQ(r.children[2].label, "");
    EXPECT_EQ(threads_under(r.children[2]), Ints{4});
    EXPECT_EQ(r.children[2].children[0].kind, Kind::Thread) << "no package invented for it";
    EXPECT_FALSE(r.children[2].children[0].online);

    const TopoNode& pkg0 = r.children[0].children.at(0);
    ASSERT_EQ(pkg0.children.size(), 3u);
    EXPECT_EQ(threads_under(pkg0.children[0]), Ints{2}) << "8-15 first";
    EXPECT_EQ(threads_under(pkg0.children[1]), Ints{1}) << "then 16-23";
    EXPECT_EQ(threads_under(pkg0.children[2]), Ints{0}) << "then 104-111";
    // package 1 has no L3: its core hangs under the package
    const TopoNode& pkg1 = r.children[1].children.at(0);
    EXPECT_EQ(pkg1.children.at(0).kind, Kind::Core);
}

// ---- offline processors ---------------------------------------------------------

TEST(TopologyPage, SmtSwitchedOffKeepsThePhysicalCores) {
    fake::Cpus f;
    f.packages = 2;
    f.cores = 4;
    // First threads are 0-7 and second threads 8-15, so this leaves one running thread on each of
    // the eight cores, as when SMT is switched off.
    for (int c = 8; c < 16; ++c) f.offline.insert(c);  // every second thread
    fixture::Tree t;
    fake::add(t, f);
    fixture::Root root(t.root());
    Page p = probe::collect_topology(-1);
    EXPECT_EQ(stat(p, "f.sockets"), "2");
    EXPECT_EQ(stat(p, "f.cores_physical"), "8");
    EXPECT_EQ(stat(p, "f.threads_logical"), "16");
    // Counts running threads per core: eight online processors on eight cores give 1, even though
    // the page lists 16 logical processors.
    EXPECT_EQ(stat(p, "f.threads_per_core"), "1");
    expect_consistent(p, "smt off");

    // offline processors sit in their NUMA node but in no package
    const TopoNode& tree = diagram(p)->diagram;
    for (const TopoNode* pkg : nodes_of(tree, Kind::Package))
        for (int32_t cpu : threads_under(*pkg)) EXPECT_LT(cpu, 8);
    // A thread directly under a node has no package above it. Four of them are expected in each
    // node, since the eight offline processors are spread evenly over the two nodes.
    for (const TopoNode& numa : tree.children) {
        Ints loose;
        for (const TopoNode& c : numa.children)
            if (c.kind == Kind::Thread) loose.push_back(c.cpu);
        std::sort(loose.begin(), loose.end());
        EXPECT_EQ(loose.size(), 4u);
        for (int32_t cpu : loose) EXPECT_TRUE(cpu >= 8);
    }
    for (const auto& c : cores(p)->cores) {
        // Running processors are skipped. An offline one has no topology to read, so package and
        // core id must be -1 and not 0, which would be a real package and core.
        if (c.index < 8) continue;
        EXPECT_FALSE(c.online);
        EXPECT_EQ(c.package, -1) << c.index;
        EXPECT_EQ(c.core_id, -1);
        EXPECT_TRUE(c.first_thread) << "not marked as a sibling of anything";
        EXPECT_EQ(c.cur_khz, 0u);
    }
    // a package's page never takes the offline processors of another
    Page one = probe::collect_topology(0);
    // Package 0 has eight threads by design, but its four offline ones can't be assigned to it, so
    // its page shows four.
    EXPECT_EQ(stat(one, "f.threads_logical"), "4");
    EXPECT_EQ(stat(one, "f.cores_physical"), "4");
    EXPECT_EQ(threads_under(diagram(one)->diagram), (Ints{0, 1, 2, 3}));
    const Card* numa = rows_card(one, "tree.numa");
    ASSERT_NE(numa, nullptr);
    // An ASSERT because the next check relies on row 0 being the one node with processors of this
    // package, which makes row 1 the first distance row.
    ASSERT_EQ(numa->rows.at(0).cols.at(0), "0\u20133");
    EXPECT_EQ(numa->rows.at(1).name, std::string(tr("f.distance")) + " node0") << "node1 has none of package 0";
}

TEST(TopologyPage, OfflineProcessorsAreCountedOnlyAsThreads) {
    // cores 2 and 3 of package 1 fully offline
    fake::Cpus f;
    f.packages = 2;
    f.cores = 4;
    f.threads = 2;
    // With this numbering these are cpu 6, 7, 14 and 15. Both threads of a core are off, so the
    // core itself is no longer counted: 8 - 2 = 6 cores, while the 16 threads remain.
    f.offline = {f.cpu(1, 2, 0), f.cpu(1, 3, 0), f.cpu(1, 2, 1), f.cpu(1, 3, 1)};
    fixture::Tree t;
    fake::add(t, f);
    fixture::Root root(t.root());
    Page p = probe::collect_topology(-1);
    EXPECT_EQ(stat(p, "f.cores_physical"), "6");
    EXPECT_EQ(stat(p, "f.threads_logical"), "16");
    // Twelve running threads on six cores give 2; dividing the 16 present ones by six cores would
    // not.
    EXPECT_EQ(stat(p, "f.threads_per_core"), "2");
    expect_consistent(p, "two cores off");
    Page p1 = probe::collect_topology(1);
    EXPECT_EQ(stat(p1, "f.threads_logical"), "4");
    EXPECT_EQ(stat(p1, "f.cores_physical"), "2");
    const Card* sockets = rows_card(p, "f.sockets");
    ASSERT_NE(sockets, nullptr);
    ASSERT_EQ(sockets->rows.size(), 2u);
    // The third column lists the processors of package 1 that are still online. Runs of two are
    // written out, so there is no dash.
    EXPECT_EQ(sockets->rows[1].cols.at(2), "4, 5, 12, 13");
}

// ---- the page -----------------------------------------------------------------

TEST(TopologyPage, WithoutProcessorsThePageIsEmpty) {
    // An online list alone does not make a processor. They are taken from the present list or from
    // the cpuN directories, and this tree has neither.
    fixture::Tree t("/sys/devices/system/cpu/online = 0-3\n");
    fixture::Root root(t.root());
    Page p = probe::collect_topology(-1);
    EXPECT_TRUE(p.headline.empty());
    EXPECT_TRUE(p.cards.empty());
    EXPECT_TRUE(p.stats.empty());
    EXPECT_TRUE(p.selector.options.empty());
}

TEST(TopologyPage, OnePackage) {
    fake::Cpus f;  // 1 package, 4 cores, 8 threads, one node
    fixture::Tree t;
    fake::add(t, f);
    fixture::Root root(t.root());
    // -1 asks for the whole machine, 0 for the one package, and 5 for a package that does not
    // exist, which must give the same page as -1.
    for (int sel : {-1, 0, 5}) {
        SCOPED_TRACE(sel);
        Page p = probe::collect_topology(sel);
        // With a single package there is nothing to choose, so the selector has no options even
        // though selecting package 0 works.
        EXPECT_TRUE(p.selector.options.empty());
        bool all = sel != 0;
        EXPECT_EQ(p.headline, all ? std::string(tr("sec.topology")) : trf("tree.socket_n", 0));
        std::string tail = trf("summary.n_cores", 4) + "   ·   " + trf("summary.n_threads", 8);
        EXPECT_EQ(p.subline, all ? trf("summary.n_sockets", 1) + "   ·   " + tail : tail);
        std::vector<std::string> labels, values;
        for (const auto& s : p.stats) {
            labels.push_back(s.label);
            values.push_back(s.value);
            EXPECT_TRUE(s.unit.empty() && s.live.empty());
        }
        std::vector<std::string> want{tr("f.sockets"), tr("f.numa_nodes"), tr("f.cores_physical"),
                                      tr("f.threads_logical"), tr("f.threads_per_core")};
        // The page of one package drops the socket count, which is the first label. The other four
        // stay in the same order.
        if (!all) want.erase(want.begin());
        EXPECT_EQ(labels, want);
        EXPECT_EQ(values.back(), "2");
        // Stops the test before the first card is indexed if the list came out short.
        ASSERT_GE(p.cards.size(), 6u);
        EXPECT_EQ(p.cards[0].kind, CardKind::Diagram) << "the diagram comes first";
        EXPECT_TRUE(p.cards[0].wide);
        EXPECT_EQ(p.cards[0].subtitle, tr("msg.topo_legend"));
        std::vector<std::string> titles;
        for (const Card& c : p.cards) titles.push_back(c.title);
        EXPECT_EQ(titles, (std::vector<std::string>{tr("sec.topology"), tr("f.sockets"), tr("tree.numa"),
                                                    tr("sec.cache"), tr("tree.cores"), tr("sec.identification")}));
        expect_consistent(p, "one package");
    }
}

TEST(TopologyPage, TwoPackagesAndTheSelection) {
    fake::Cpus f;
    // Two packages of eight cores with two threads give 32 processors. Package 1 holds the first
    // threads 8-15 and their second threads 24-31, which are 16 higher. With four cores to an L3,
    // each L3 is shared by eight processors.
    f.packages = 2;
    f.cores = 8;
    f.l3_cores = 4;  // two L3 caches per package
    fixture::Tree t;
    fake::add(t, f);
    fixture::Root root(t.root());

    // An unknown package number falls back to the page of the whole machine, and the selector
    // shows its first entry, "all".
    Page all = probe::collect_topology(7);  // no such package
    EXPECT_EQ(all.selector.label, tr("f.sockets"));
    EXPECT_EQ(all.selector.values, (std::vector<int32_t>{-1, 0, 1}));
    EXPECT_EQ(all.selector.options.at(0), tr("value.all"));
    EXPECT_EQ(all.selector.selected, 0);
    EXPECT_EQ(all.headline, tr("sec.topology"));
    EXPECT_EQ(stat(all, "f.sockets"), "2");
    EXPECT_EQ(stat(all, "f.cores_physical"), "16");

    Page p = probe::collect_topology(1);
    // selected is a position in the options, not a package number. Package 1 is the third entry
    // after "all" and package 0, hence 2.
    EXPECT_EQ(p.selector.selected, 2);
    EXPECT_EQ(p.headline, trf("tree.socket_n", 1));
    // On the page of one package this stat is left out, so stat() answers with its "-".
    EXPECT_EQ(stat(p, "f.sockets"), "-");
    EXPECT_EQ(stat(p, "f.cores_physical"), "8");
    EXPECT_EQ(stat(p, "f.threads_logical"), "16");
    expect_consistent(p, "package 1");

    const Card* sockets = rows_card(p, "f.sockets");
    ASSERT_NE(sockets, nullptr);
    ASSERT_EQ(sockets->rows.size(), 1u);
    const probe::Row& row = sockets->rows[0];
    EXPECT_EQ(row.name, trf("tree.socket_n", 1));
    EXPECT_EQ(row.note, "physical_package_id");
    EXPECT_EQ(row.cols, (std::vector<std::string>{trf("summary.n_cores", 8), trf("summary.n_threads", 16),
                                                  "8\u201315, 24\u201331"}));

    const Card* numa = rows_card(p, "tree.numa");
    ASSERT_NE(numa, nullptr);
    ASSERT_EQ(numa->rows.size(), 3u) << "node1, and the distance rows of both nodes";
    EXPECT_EQ(numa->rows[0].name, "node1");
    EXPECT_EQ(numa->rows[0].cols, (std::vector<std::string>{"8\u201315, 24\u201331", util::fmt_bytes(16ull << 30)}));
    // The distance rows cover both nodes even though node0 has no processor in this package. The
    // text is the kernel's own row: 10 for the node itself, 21 for the other one.
    EXPECT_EQ(numa->rows[1].value, "10 21");
    EXPECT_EQ(numa->rows[2].value, "21 10");
    EXPECT_EQ(numa->rows[2].note, "distance");

    const Card* cache = rows_card(p, "sec.cache");
    ASSERT_NE(cache, nullptr);
    std::vector<std::string> names, values;
    for (const auto& r : cache->rows) {
        names.push_back(r.name);
        values.push_back(r.value);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"L1d", "L1i", "L2", "L3"}));
    // The value is the size, a dash, then the number of instances and their sharers. Eight cores
    // in groups of four give two L3 caches with 4 × 2 = 8 threads each, while each of the eight
    // cores has an L1d of its own shared by its two threads.
    EXPECT_EQ(values[3], util::fmt_bytes(32 << 20) + "  \u2014  2 × " + trf("cache.shared_by", 8));
    EXPECT_EQ(values[0], util::fmt_bytes(48 << 10) + "  \u2014  8 × " + trf("cache.shared_by", 2));

    const TopoNode& tree = diagram(p)->diagram;
    // The first L3 covers cores 8-11 and their second threads 24-27, the second 12-15 and 28-31.
    // The L1 and L2 caches do not appear as Cache nodes.
    EXPECT_EQ(groups_of(tree, Kind::Cache), (std::multiset<Ints>{{8, 9, 10, 11, 24, 25, 26, 27}, {12, 13, 14, 15, 28, 29, 30, 31}}));
    ASSERT_EQ(tree.children.size(), 1u);
    EXPECT_EQ(tree.children[0].label, "NUMA 1");

    const Card* c = cores(p);
    // Tiles are in processor order, so tile 0 is cpu8 and tile 8 is cpu24. Core ids start again in
    // each package, which is why cpu8 has core id 0.
    ASSERT_EQ(c->cores.size(), 16u);
    EXPECT_EQ(c->cores[0].index, 8);
    EXPECT_EQ(c->cores[0].package, 1);
    EXPECT_EQ(c->cores[0].core_id, 0);
    EXPECT_TRUE(c->cores[0].first_thread);
    EXPECT_FALSE(c->cores[8].first_thread) << "cpu24 is the second thread of core 0";
    // The fake machine gives processor N a frequency of 2000000 + N × 1000 kHz, so cpu8 has
    // 2008000. This shows that the tile is filled from its own processor and not by its position.
    EXPECT_EQ(c->cores[0].cur_khz, 2008000u);
}

TEST(TopologyPage, IdentificationCard) {
    fake::Cpus f;
    f.packages = 2;
    f.cores = 2;
    f.threads = 1;
    fixture::Tree t;
    fake::add(t, f);
    // Adds or replaces one topology file. The tree can be changed between calls because
    // collect_topology reads it afresh each time.
    auto id = [&t](int cpu, const char* attr, int v) {
        t.file("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/" + attr, std::to_string(v) + "\n");
    };
    fixture::Root root(t.root());
    // Indexes the rows by their note, which holds the sysfs name and doesn't depend on the
    // language. The strings are copied, so the result outlives the temporary page passed in. It
    // assumes that the card exists.
    auto rows = [](const Page& p) {
        std::map<std::string, std::string> m;
        for (const auto& r : rows_card(p, "sec.identification")->rows) m[r.note] = r.value;
        return m;
    };
    auto m = rows(probe::collect_topology(-1));
    EXPECT_EQ(m["present"], "0-3");
    EXPECT_EQ(m["online"], "0-3");
    EXPECT_EQ(m.count("offline"), 0u) << "empty list, no row";
    EXPECT_EQ(m["smt/control"], "notsupported");
    EXPECT_EQ(m.count("die_id"), 0u) << "one die in each of the two packages";
    // two dies in each package (ids 0 and 1 in both): four dies
    id(1, "die_id", 1);
    id(3, "die_id", 1);
    id(0, "cluster_id", 0);
    id(1, "cluster_id", 5);
    // Die ids are counted per package: (0,0), (0,1), (1,0) and (1,1) make four although just two
    // different ids occur. Cluster ids were written for cpu0 and cpu1 only, which are both in
    // package 0, so package 1 shows two dies and no cluster row.
    m = rows(probe::collect_topology(-1));
    EXPECT_EQ(m["die_id"], "4");
    EXPECT_EQ(m["cluster_id"], "2");
    m = rows(probe::collect_topology(1));
    EXPECT_EQ(m["die_id"], "2");
    EXPECT_EQ(m.count("cluster_id"), 0u);
}

TEST(TopologyPage, RefreshRewritesOnlyTheCoreFrequenciesInPlace) {
    fake::Cpus f;
    f.packages = 2;
    fixture::Tree t;
    fake::add(t, f);
    fixture::Root root(t.root());
    Page p = probe::collect_topology(-1);
    // Collects the page's texts along with the core numbers and thread marks, but leaves out
    // cur_khz, the field a refresh may change. Any other difference in these texts after the
    // refresh is a failure.
    auto text_of = [](const Page& pg) {
        std::string s = pg.headline + "|" + pg.subline;
        for (const auto& st : pg.stats) s += "|" + st.label + st.value + st.unit + st.live;
        for (const Card& c : pg.cards) {
            s += "|" + c.title + c.subtitle + c.hint;
            for (const auto& r : c.rows) s += "|" + r.name + r.value + r.note + r.extra + util::join(r.cols, "/");
            for (const auto& core : c.cores) s += "|" + std::to_string(core.index) + std::to_string(core.first_thread);
            walk(c.diagram, [&s](const TopoNode& n) { s += "|" + n.label + n.detail; });
        }
        return s;
    };
    std::string before = text_of(p);
    // Records the addresses of the stats, cards, rows, tiles and tree nodes. A refresh that
    // rebuilt a vector or replaced a node could leave the same text at other addresses, and
    // whoever still held a pointer or reference into the page would be left with a dead one.
    std::vector<const void*> ptrs;
    for (const auto& st : p.stats) ptrs.push_back(&st);
    for (const Card& c : p.cards) {
        ptrs.push_back(&c);
        for (const auto& r : c.rows) ptrs.push_back(&r);
        for (const auto& core : c.cores) ptrs.push_back(&core);
        walk(c.diagram, [&ptrs](const TopoNode& n) { ptrs.push_back(&n); });
    }

    // The three cases of a refresh: cpu3 has a new value, cpu4 has lost its file, and cpu5 is
    // unchanged. For cpu4 the old frequency must not linger, so it goes to 0.
    t.file("/sys/devices/system/cpu/cpu3/cpufreq/scaling_cur_freq", "3456789\n");
    t.remove("/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq");
    probe::refresh_live_topology(p);

    // Must visit the page in the same order as the first collection, because the two lists are
    // compared entry by entry.
    std::vector<const void*> after;
    for (const auto& st : p.stats) after.push_back(&st);
    for (const Card& c : p.cards) {
        after.push_back(&c);
        for (const auto& r : c.rows) after.push_back(&r);
        for (const auto& core : c.cores) after.push_back(&core);
        walk(c.diagram, [&after](const TopoNode& n) { after.push_back(&n); });
    }
    EXPECT_EQ(ptrs, after);
    EXPECT_EQ(text_of(p), before);
    const Card* c = cores(p);
    EXPECT_EQ(c->cores[3].cur_khz, 3456789u);
    EXPECT_EQ(c->cores[4].cur_khz, 0u) << "unreadable";
    EXPECT_EQ(c->cores[5].cur_khz, 2005000u);

    // A page with one default card has no core tiles, so a refresh must cope with finding nothing
    // to update.
    Page none;
    none.cards.push_back(Card());
    probe::refresh_live_topology(none);  // nothing to do, nothing touched
    EXPECT_EQ(none.cards.size(), 1u);
}

// Feeds broken values to almost every file the page reads and expects the readable parts to
// survive. A damaged field may cost its own entry but not the rest of the page.
TEST(TopologyPage, BadInputGivesAPageFromWhatCanBeRead) {
    fixture::Tree t(R"(
        /sys/devices/system/cpu/present = 0-3,zz,7-1,,0-3\n
        /sys/devices/system/cpu/online = garbage\n
        /sys/devices/system/cpu/cpu0/topology/physical_package_id = 0\n
        /sys/devices/system/cpu/cpu0/topology/core_id = 0\n
        /sys/devices/system/cpu/cpu0/topology/core_cpus_list = \xff\xfe\n
        /sys/devices/system/cpu/cpu0/cache/index0/level = x\n
        /sys/devices/system/cpu/cpu0/cache/index0/shared_cpu_list = 0\n
        /sys/devices/system/cpu/cpu0/cache/index1/level = 2\n
        /sys/devices/system/cpu/cpu0/cache/index1/shared_cpu_list = \n
        /sys/devices/system/cpu/cpu0/cache/index2/level = 3\n
        /sys/devices/system/cpu/cpu0/cache/index2/shared_cpu_map = zz\n
        /sys/devices/system/cpu/cpu0/cache/index2/shared_cpu_list = 0-99999\n
        /sys/devices/system/cpu/cpu0/cache/index2/size = -5K\n
        /sys/devices/system/cpu/cpu1/topology/physical_package_id = 0\n
        /sys/devices/system/cpu/cpu1/topology/core_id = 99999999999\n
        /sys/devices/system/cpu/cpu2/cache/
        /sys/devices/system/node/node0/cpulist = 0-1,9-\n
        /sys/devices/system/node/node0/meminfo = MemTotal\n
        /sys/devices/system/node/node0/distance = 10 20 30 40 50\n
        /sys/devices/system/node/node3/cpumap = 0000000c\n
        /sys/devices/system/node/node3/meminfo = Node 3 MemTotal: 99999999999999999999 kB\n
        /sys/devices/system/node/node3/distance = 10\n
    )");
    fixture::Root root(t.root());
    Page p = probe::collect_topology(-1);
    // The present list holds 0-3 twice, a word that reads as 0 and a reversed range that gives
    // nothing, so four different processors remain.
    EXPECT_EQ(stat(p, "f.threads_logical"), "4") << "duplicates and junk do not add processors";
    EXPECT_EQ(stat(p, "f.sockets"), "1");
    // cpu0 and cpu1 count as cores, the latter in spite of a core id too large for 32 bits. cpu2
    // and cpu3 have no topology files and add none.
    EXPECT_EQ(stat(p, "f.cores_physical"), "2");
    expect_consistent(p, "bad input");
    const Card* numa = rows_card(p, "tree.numa");
    ASSERT_NE(numa, nullptr);
    // Two node rows come first, then the two distance rows. The list "0-1,9-" gives 0 and 1, since
    // a range without an end adds nothing, and the mask c in hex gives 2 and 3. Neither meminfo
    // has a usable total, so the memory column stays empty.
    ASSERT_EQ(numa->rows.size(), 4u);
    EXPECT_EQ(numa->rows[0].cols, (std::vector<std::string>{"0, 1", ""}));
    EXPECT_EQ(numa->rows[1].cols, (std::vector<std::string>{"2, 3", ""}));
    EXPECT_EQ(numa->rows[2].value, "10 20 30 40 50") << "shown as the kernel wrote it";
    const Card* cache = rows_card(p, "sec.cache");
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->rows.size(), 1u) << "level x and an empty list are passed over";
    EXPECT_EQ(cache->rows[0].name, "L3");
    // The mask "zz" can't be used, so the list stands in for it, and its range 0-99999 is cut to
    // 8192 sharers. The negative size is shown as written.
    EXPECT_EQ(cache->rows[0].value, "-5K  \u2014  1 × " + trf("cache.shared_by", 8192));

    // a present list beyond any machine is cut, not followed
    t.file("/sys/devices/system/cpu/present", "0-4294967295\n");
    // The list names over four billion processors. The cap on one range keeps 8192 of them, so the
    // page can still be built in reasonable time and memory.
    Page big = probe::collect_topology(-1);
    EXPECT_EQ(stat(big, "f.threads_logical"), util::fmt_int(8192));
}

// ---- recorded machines ---------------------------------------------------------

// One object of lstopo's console tree.
struct LsObj {
    std::string type;  // "Package", "NUMANode", "L2Cache", "Core", "PU", ...
    // Stays -1 for objects whose line has no "(P#".
    int os = -1;       // P#
    std::string attrs;
    // An index into the parsed vector, or -1 for a top object. An index stays valid while the
    // vector grows; a pointer would not.
    int parent = -1;
    // Filled for the objects above a PU. A PU's own list stays empty, so its number must be taken
    // from os.
    Ints pus;  // P# of the PUs inside
};

std::vector<LsObj> parse_console(const std::string& path) {
    std::vector<LsObj> objs;
    // Holds the chain of open objects from the outermost to the latest, with rising indents. An
    // object at the same or a deeper indent than the new line can't contain it and is popped; what
    // is left on top is the parent. After indents 0, 2 and 4, a line at indent 2 removes the last
    // two and hangs under the first.
    std::vector<std::pair<size_t, int>> stack;  // indent, object
    for (const std::string& line : util::read_lines(path)) {
        // The tree ends at the first blank line or at the summary of depths that follows it.
        // Reading on would turn summary lines into objects.
        if (line.empty() || line.compare(0, 5, "depth") == 0 || line.compare(0, 6, " depth") == 0) break;
        size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        LsObj o;
        size_t sp = line.find(' ', indent);
        // The type is the first word of the line, without the logical number that may follow it.
        o.type = line.substr(indent, sp == std::string::npos ? std::string::npos : sp - indent);
        size_t pn = line.find("(P#");
        // atoi stops at the first character that is no digit, so "(P#12 local=..." gives 12.
        if (pn != std::string::npos) o.os = std::atoi(line.c_str() + pn + 3);
        size_t lp = line.find('(');
        if (lp != std::string::npos) o.attrs = line.substr(lp);
        while (!stack.empty() && stack.back().first >= indent) stack.pop_back();
        o.parent = stack.empty() ? -1 : stack.back().second;
        objs.push_back(o);
        int me = static_cast<int>(objs.size()) - 1;
        // The ancestors were printed earlier and are already stored, so climbing the parent links
        // reaches them all. Each gets the processor number.
        if (o.type == "PU")
            for (int a = o.parent; a >= 0; a = objs[a].parent) objs[a].pus.push_back(o.os);
        stack.emplace_back(indent, me);
    }
    return objs;
}

// The processors of a NUMA node: those of the object it is attached to
// (through a memory-side cache when there is one).
Ints node_cpus(const std::vector<LsObj>& ls, const LsObj& node) {
    int p = node.parent;
    while (p >= 0 && ls[p].type == "MemCache") p = ls[p].parent;
    // A node without a parent gives an empty list. The node's own pus can't be used, since lstopo
    // prints the node beside the processors it serves and not above them.
    Ints v = p >= 0 ? ls[p].pus : Ints{};
    std::sort(v.begin(), v.end());
    return v;
}

std::multiset<Ints> numa_sets(const std::vector<LsObj>& ls) {
    std::multiset<Ints> s;
    // Nodes with memory but no processors are left out: as cells for split they could not match
    // anything.
    for (const LsObj& o : ls)
        if (o.type == "NUMANode" && !node_cpus(ls, o).empty()) s.insert(node_cpus(ls, o));
    return s;
}

// lstopo's distance matrix rows, in the order printed.
std::vector<std::string> console_distances(const std::string& path) {
    std::vector<std::string> rows;
    bool in = false;
    for (const std::string& line : util::read_lines(path)) {
        // Reading starts at the first matrix. When a later header is met with rows already
        // collected, this turns it off, so matrices are not mixed.
        if (line.find("latency matrix") != std::string::npos) {
            in = rows.empty();
            continue;
        }
        if (!in) continue;
        std::vector<std::string> w;
        for (const std::string& x : util::split(util::trim(line), ' '))
            if (!x.empty()) w.push_back(x);
        // Skips blank lines and the line of column numbers.
        if (w.empty() || w[0] == "index") continue;
        // The first word of a matrix row is the node number. A line that starts otherwise ends the
        // table.
        if (!std::all_of(w[0].begin(), w[0].end(), ::isdigit)) break;
        // Drops the row's own number: "0 10 20" becomes "10 20", the form in which the kernel
        // writes a distance row.
        rows.push_back(util::join(std::vector<std::string>(w.begin() + 1, w.end()), " "));
    }
    return rows;
}

// "16GiB", "5904MiB" and our "16,0 GiB" as bytes.
double bytes_of(const std::string& s) {
    // The page may use a decimal comma, which atof does not read in the C locale, so it is turned
    // into a dot first. "16,0 GiB" becomes 16.0 × 1073741824 = 17179869184.
    std::string num;
    size_t i = 0;
    for (; i < s.size() && (isdigit(static_cast<unsigned char>(s[i])) || s[i] == ',' || s[i] == '.'); ++i)
        num += s[i] == ',' ? '.' : s[i];
    while (i < s.size() && s[i] == ' ') ++i;
    // Only three characters are taken, so a closing bracket after the unit does no harm. An
    // unknown or missing unit counts as bytes, and an empty text gives 0.
    std::string unit = s.substr(i, 3);
    double mult = unit == "KiB" ? 1024.0 : unit == "MiB" ? 1048576.0 : unit == "GiB" ? 1073741824.0 : 1.0;
    return std::atof(num.c_str()) * mult;
}

// Reads "key: value" lines and skips comments and lines without a colon. A key that occurs again
// has its values joined with nothing between them. Callers look keys up with operator[], so a
// missing key reads as an empty string.
std::map<std::string, std::string> descriptor(const std::string& path) {
    std::map<std::string, std::string> d;
    for (const std::string& line : util::read_lines(path)) {
        size_t colon = line.find(':');
        if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
        d[util::trim(line.substr(0, colon))] += util::trim(line.substr(colon + 1));
    }
    return d;
}

// Gets the number of caches back out of the displayed text. After the dash, the comma-separated
// parts start with a count, and these are added up: parts beginning with 4 and 2 give 6. A missing
// card or label gives 0, which matches a machine where lstopo shows no such cache.
unsigned instances(const Card* cache, const std::string& label) {
    if (!cache) return 0;
    for (const auto& r : cache->rows) {
        if (r.name != label) continue;
        unsigned n = 0;
        std::string v = r.value;
        size_t dash = v.find("\u2014");
        // The dash takes three bytes in UTF-8, hence the + 3. Without the cut, the digits of the
        // size would be read as the count.
        if (dash != std::string::npos) v = v.substr(dash + 3);
        for (const std::string& part : util::split(v, ',')) n += util::to_u64(part, 0);
        return n;
    }
    return 0;
}

TEST(TopologyRecorded, HwlocMachinesAgreeWithLstopo) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    std::string dir = fixture::shared("hwloc-linux");
    // Counts the recordings really compared. Without the check at the end, a filter that rejected
    // them all would let the test pass having tested nothing.
    int machines = 0;
    for (const std::string& name : fixture::shared_files("hwloc-linux", ".test")) {
        auto d = descriptor(dir + "/" + name);
        // only plain runs: options and environment settings change lstopo's view
        if (!d["options"].empty() || !d["env"].empty() || d["target"].find(".console") == std::string::npos) continue;
        SCOPED_TRACE(name);
        fixture::Archive a(dir + "/" + d["source"]);
        ASSERT_TRUE(a.ok());
        std::vector<LsObj> ls = parse_console(dir + "/" + d["target"]);
        fixture::Root root(a.root());
        Page p = probe::collect_topology(-1);
        expect_consistent(p, name);
        ++machines;

        // The pointers lead into ls, which is not changed after this. Asking for a type that
        // lstopo did not print adds an empty list, so its count is 0.
        std::map<std::string, std::vector<const LsObj*>> by_type;
        for (const LsObj& o : ls) by_type[o.type].push_back(&o);
        auto n = [&by_type](const char* t) { return util::fmt_int(by_type[t].size()); };
        EXPECT_EQ(stat(p, "f.sockets"), n("Package"));
        EXPECT_EQ(stat(p, "f.cores_physical"), n("Core"));
        EXPECT_EQ(stat(p, "f.threads_logical"), n("PU"));
        // lstopo reports one node even for a kernel without NUMA support, where the page has no
        // such stat. That single case is let through; with several nodes the stat is required.
        if (by_type["NUMANode"].size() > 1 || stat(p, "f.numa_nodes") != "-") {
            EXPECT_EQ(stat(p, "f.numa_nodes"), n("NUMANode"));
        }

        // groupings: packages, cores and L3 caches hold the same processors
        auto sets = [&by_type](const char* t) {
            std::multiset<Ints> s;
            for (const LsObj* o : by_type[t]) {
                Ints v = o->pus;
                std::sort(v.begin(), v.end());
                s.insert(v);
            }
            return s;
        };
        const TopoNode& tree = diagram(p)->diagram;
        EXPECT_EQ(groups_of(tree, Kind::Core), sets("Core"));
        // lstopo shows an L3 once even if it reaches over packages or nodes, while the page's tree
        // repeats it under each. Cutting lstopo's groups along the same borders makes the two
        // comparable.
        std::multiset<Ints> l3 = split(sets("L3Cache"), sets("Package"));
        if (by_type["NUMANode"].size() > 1) l3 = split(l3, numa_sets(ls));
        EXPECT_EQ(groups_of(tree, Kind::Cache), l3);
        // The rows hold processor lists as text, so lstopo's sets are put through the same
        // formatting. A multiset leaves the order of the packages out of the comparison.
        std::multiset<std::string> pkgs_ls, pkgs_page;
        for (const Ints& s : sets("Package")) pkgs_ls.insert(topo::to_ranges(s));
        for (const auto& r : rows_card(p, "f.sockets")->rows) pkgs_page.insert(r.cols.at(2));
        EXPECT_EQ(pkgs_page, pkgs_ls);

        const Card* cache = rows_card(p, "sec.cache");
        EXPECT_EQ(instances(cache, "L1d"), by_type["L1dCache"].size());
        EXPECT_EQ(instances(cache, "L1i"), by_type["L1iCache"].size());
        EXPECT_EQ(instances(cache, "L2"), by_type["L2Cache"].size());
        EXPECT_EQ(instances(cache, "L3"), by_type["L3Cache"].size());

        // NUMA nodes: processors (those of the node's parent), memory, distances
        const Card* numa = rows_card(p, "tree.numa");
        // A missing card is accepted if lstopo has at most one node. There is then no row to
        // compare, so the loop goes on to the next recording.
        if (!numa) {
            EXPECT_LE(by_type["NUMANode"].size(), 1u);
            continue;
        }
        std::map<std::string, const probe::Row*> rows;
        std::vector<std::string> dist;
        // Node rows have columns, distance rows a plain value, which is how the two kinds are told
        // apart within one card.
        for (const auto& r : numa->rows) {
            if (r.cols.empty())
                dist.push_back(r.value);
            else
                rows[r.name] = &r;
        }
        for (const LsObj* o : by_type["NUMANode"]) {
            std::string nm = "node" + std::to_string(o->os);
            ASSERT_TRUE(rows.count(nm)) << nm;
            Ints cpus = node_cpus(ls, *o);
            EXPECT_EQ(rows[nm]->cols.at(0), topo::to_ranges(cpus)) << nm;
            size_t l = o->attrs.find("local=");
            ASSERT_NE(l, std::string::npos);
            // Takes the text between "local=" and the next space. With no space the length is
            // larger than the rest of the string, and substr stops at its end.
            std::string want = o->attrs.substr(l + 6, o->attrs.find(' ', l) - l - 6);
            double w = bytes_of(want), got = bytes_of(rows[nm]->cols.at(1));
            // Both texts are rounded, so an exact match can't be expected. The margin is 1.1
            // percent plus 1 MiB: for 16 GiB about 181 MiB. The fixed part matters for nodes with
            // little or no memory.
            EXPECT_NEAR(got, w, w * 0.011 + 1048576) << nm << " " << want << " vs " << rows[nm]->cols.at(1);
        }
        // Compared as a list, so the order of the rows counts too. Recordings for which lstopo
        // printed no matrix are not checked.
        std::vector<std::string> want_dist = console_distances(dir + "/" + d["target"]);
        if (!want_dist.empty()) {
            EXPECT_EQ(dist, want_dist);
        }
    }
    EXPECT_GE(machines, 12);
}

TEST(TopologyRecorded, HwlocXmlTargetsAgreeOnCounts) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    std::string dir = fixture::shared("hwloc-linux");
    for (const std::string& name : fixture::shared_files("hwloc-linux", ".test")) {
        auto d = descriptor(dir + "/" + name);
        if (d["target"].find(".xml") == std::string::npos) continue;
        SCOPED_TRACE(name);
        std::string xml = util::read_file(dir + "/" + d["target"]);
        // Counts objects by searching for their opening tag, without parsing the XML. The closing
        // quote belongs to the search text, so a type whose name merely starts the same way is not
        // counted.
        auto n = [&xml](const std::string& type) {
            size_t count = 0;
            std::string tag = "<object type=\"" + type + "\"";
            for (size_t at = xml.find(tag); at != std::string::npos; at = xml.find(tag, at + 1)) ++count;
            return util::fmt_int(count);
        };
        fixture::Archive a(dir + "/" + d["source"]);
        ASSERT_TRUE(a.ok());
        fixture::Root root(a.root());
        Page p = probe::collect_topology(-1);
        EXPECT_EQ(stat(p, "f.sockets"), n("Package"));
        EXPECT_EQ(stat(p, "f.cores_physical"), n("Core"));
        EXPECT_EQ(stat(p, "f.threads_logical"), n("PU"));
        // As with the console recordings, a page without a node count is accepted, since the XML
        // can still list one node.
        if (stat(p, "f.numa_nodes") != "-") {
            EXPECT_EQ(stat(p, "f.numa_nodes"), n("NUMANode"));
        }
    }
}

TEST(TopologyRecorded, LscpuMachinesAgreeWithLscpu) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    std::string dir = fixture::shared("lscpu");
    int machines = 0;
    for (const std::string& name : fixture::shared_files("lscpu", ".lscpu.txt")) {
        // ".lscpu.txt" has ten characters; what is left names the archive as well.
        std::string base = name.substr(0, name.size() - 10);
        SCOPED_TRACE(base);
        fixture::Archive a(dir + "/" + base + ".tar.gz");
        ASSERT_TRUE(a.ok());
        // the two CSV parts: logical ids, then physical ids ("-" unknown)
        std::vector<std::vector<std::vector<std::string>>> csv(1);
        std::vector<std::string> header;
        for (const std::string& line : util::read_lines(dir + "/" + name)) {
            // The header gives the column positions, which differ between recordings. The first
            // two characters, "# ", are cut off so that the first name is plain "CPU".
            if (line.compare(0, 5, "# CPU") == 0) header = util::split(line.substr(2), ',');
            // A blank line starts a new part only if the current one has rows, so several blank
            // lines in a row don't leave empty parts between the two tables.
            if (line.empty() && !csv.back().empty()) csv.emplace_back();
            if (!line.empty() && isdigit(static_cast<unsigned char>(line[0]))) csv.back().push_back(util::split(line, ','));
        }
        ASSERT_GE(csv.size(), 2u);
        const auto& logical = csv[0];
        const auto& physical = csv[1];
        // Row i of both parts is taken to be the same processor, so the parts must have equal
        // length.
        ASSERT_EQ(logical.size(), physical.size());
        // A missing column gives header.size(), so the result has to be checked before it is used
        // as an index. This is done for the caches and the node; Socket and Core are taken as
        // given.
        auto col = [&header](const char* h) {
            return static_cast<size_t>(std::find(header.begin(), header.end(), h) - header.begin());
        };
        // groups of processors that share a value of some columns
        auto groups = [&](std::function<std::string(size_t)> key) {
            // An empty key leaves the processor out of all groups. This is how a processor without
            // a certain cache or node is expressed.
            std::map<std::string, Ints> m;
            for (size_t i = 0; i < logical.size(); ++i) {
                std::string k = key(i);
                if (!k.empty()) m[k].push_back(std::atoi(logical[i][0].c_str()));
            }
            std::multiset<Ints> s;
            for (auto& g : m) s.insert(g.second);
            return s;
        };
        auto socket = [&](size_t i) {
            // Uses the physical id when it is known and the logical one otherwise. The prefixes
            // keep the two number ranges apart, so physical 0 and logical 0 don't fall into one
            // group.
            const std::string& ph = physical[i][col("Socket")];
            return ph != "-" ? "p" + ph : "l" + logical[i][col("Socket")];
        };
        auto sockets = groups(socket);
        // Core ids can repeat in each socket, so the socket is part of the key: "p0/3" and "p1/3"
        // are different cores.
        auto core_groups = groups([&](size_t i) { return socket(i) + "/" + physical[i][col("Core")]; });

        fixture::Root root(a.root());
        Page p = probe::collect_topology(-1);
        expect_consistent(p, base);
        ++machines;
        EXPECT_EQ(stat(p, "f.threads_logical"), util::fmt_int(logical.size()));
        // the phone's kernel numbers its three clusters as packages: the
        // Sockets card lists them, but they give no socket count
        bool clusters = base == "arm-A510-A710-A715-X3";
        EXPECT_EQ(stat(p, "f.sockets"), clusters ? "-" : util::fmt_int(sockets.size()));
        EXPECT_EQ(groups_of(diagram(p)->diagram, Kind::Core), core_groups);
        std::multiset<std::string> pkgs_page, pkgs_want;
        for (const auto& r : rows_card(p, "f.sockets")->rows) pkgs_page.insert(r.cols.at(2));
        for (const Ints& s : sockets) pkgs_want.insert(topo::to_ranges(s));
        EXPECT_EQ(pkgs_page, pkgs_want);

        const Card* cache = rows_card(p, "sec.cache");
        for (const char* level : {"L1d", "L1i", "L2", "L3"}) {
            size_t c = col(level);
            // A recording without this column says nothing about the level, so there is nothing to
            // compare.
            if (c >= header.size()) continue;
            auto g = groups([&](size_t i) { return c < logical[i].size() ? logical[i][c] : std::string(); });
            // One group per cache instance, so the number of groups must be the sum of the counts
            // the page displays.
            EXPECT_EQ(instances(cache, level), g.size()) << level;
            if (std::string(level) == "L3") {
                // The tree puts packages above caches, so an L3 reported over several sockets is
                // expected once in each.
                EXPECT_EQ(groups_of(diagram(p)->diagram, Kind::Cache), split(g, sockets));
            }
        }
        size_t nc = col("Node");
        // If there is no Node column, the keys are empty and so are the groups; the page must then
        // list no nodes either, with or without a card.
        auto nodes = groups([&](size_t i) { return nc < logical[i].size() ? logical[i][nc] : std::string(); });
        const Card* numa = rows_card(p, "tree.numa");
        std::multiset<std::string> nodes_page, nodes_want;
        if (numa)
            for (const auto& r : numa->rows)
                if (!r.cols.empty()) nodes_page.insert(r.cols[0]);
        for (const Ints& s : nodes) nodes_want.insert(topo::to_ranges(s));
        EXPECT_EQ(nodes_page, nodes_want);
    }
    // An exact number, so a recording that is added or lost has to be reflected here.
    EXPECT_EQ(machines, 10);
}

// ---- this machine -------------------------------------------------------------

TEST(TopologyLive, ThisMachineIsConsistent) {
    // No fixture root is set up in this test, so the page is built from the files of the machine
    // it runs on. Fixed numbers can't be expected, only agreement within the page and with the
    // kernel's present list.
    Page p = probe::collect_topology(-1);
    ASSERT_FALSE(p.cards.empty()) << "a Linux machine has a present list";
    expect_consistent(p, "this machine");
    std::string present = util::read_file("/sys/devices/system/cpu/present");
    EXPECT_EQ(stat(p, "f.threads_logical"), util::fmt_int(topo::parse_cpu_list(present).size()));
    // The values are empty on a machine with one package, and the loop then does nothing. The
    // negative entry stands for the whole machine, which has been checked above.
    for (int32_t v : p.selector.values) {
        if (v < 0) continue;
        Page one = probe::collect_topology(v);
        expect_consistent(one, "package " + std::to_string(v));
    }
}

}  // namespace
