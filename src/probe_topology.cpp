// The topology page: packages, NUMA nodes, shared caches, cores and threads of
// the machine or of one package, drawn as a tree and listed in cards.
#include "probe_topology.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "i18n.h"
#include "probe_cpu.h"
#include "util.h"

namespace probe {
namespace topo {

namespace {

const std::string CPU_DIR = "/sys/devices/system/cpu";
const std::string NODE_DIR = "/sys/devices/system/node";

// Callers depend on the ascending order without duplicates: Topo::is_online does a binary search,
// and to_ranges finds runs by comparing neighbours. The argument is taken by value, so a caller
// that moves its list in pays for no copy.
std::vector<int32_t> sorted_unique(std::vector<int32_t> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// The processors that have a cpuN directory, for kernels without a present file.
std::vector<int32_t> cpu_dirs() {
    std::vector<int32_t> out;
    for (const std::string& name : util::list_dir(CPU_DIR, "cpu")) {
        // The prefix given to list_dir makes substr(3) valid. It leaves "12" of "cpu12" but "freq"
        // of "cpufreq", which the digit test then drops.
        std::string num = name.substr(3);
        if (!util::all_digits(num)) continue;
        int64_t v = util::to_i64(num, -1);
        if (v >= 0 && v <= INT32_MAX) out.push_back(static_cast<int32_t>(v));
        if (out.size() >= LIST_CAP) break;
    }
    return sorted_unique(std::move(out));
}

// A topology id: a number of 0 or more, else -1 (missing, "-1", no number).
int64_t read_id(const std::string& path) {
    int64_t v = util::to_i64(util::read_file(path), -1);
    // The upper bound lets read_topology narrow die, cluster and core ids to int32_t without loss.
    return v >= 0 && v <= INT32_MAX ? v : -1;
}

// The first of the attributes in `dir` that holds text, prefixed with a letter
// for its name, so that a list and a mask never compare equal; empty when none
// does.
std::string first_text(const std::string& dir, std::initializer_list<const char*> names) {
    char tag = 'a';
    for (const char* n : names) {
        std::string s = util::read_file(dir + "/" + n);
        if (!s.empty()) return std::string(1, tag) + s;
        // The letter moves on past a missing attribute too, so it tells the position in `names`:
        // when only the third one holds text the key starts with 'c', and sibling_key takes that
        // as a mask.
        ++tag;
    }
    return std::string();
}

// The sibling groups (packages or cores) met so far: the key of each, and
// the group each processor its list names belongs to.
struct Siblings {
    // A key's position in `keys` is the group number that group_of stores, so keys may only be
    // appended.
    std::vector<std::string> keys;
    std::unordered_map<int32_t, size_t> group_of;
};

// The first_text key of `cpu`'s sibling list: read in its own directory, or,
// when a list read before names it, that list's key, unread (the kernel shows
// one group alike in each member's directory). The processors a list read
// here names are remembered.
std::string sibling_key(const std::string& dir, int32_t cpu, std::initializer_list<const char*> names,
                        Siblings& known) {
    auto it = known.group_of.find(cpu);
    if (it != known.group_of.end()) return known.keys[it->second];
    std::string key = first_text(dir, names);
    // An empty key is not remembered, so a processor without sibling files leaves no trace here
    // and the next one is read on its own.
    if (key.size() > 1) {
        // tags a and b are list attributes, c and d masks
        std::string text = key.substr(1);
        std::vector<int32_t> members = key[0] <= 'b' ? parse_cpu_list(text) : parse_cpu_mask(text);
        // keys.size() is the index the key gets in the push_back below, so this loop has to come
        // first. With "0-3" read for processor 0, processors 1 to 3 are answered from here.
        // emplace keeps the earlier group when two lists name the same processor.
        for (int32_t c : members) known.group_of.emplace(c, known.keys.size());
        known.keys.push_back(key);
    }
    return key;
}

// Returns a reference into the map, or to one shared empty list for a processor without an entry,
// so callers can loop over the result without a test. It is valid as long as the map is.
const std::vector<CacheIndex>& caches_of(const std::map<int32_t, std::vector<CacheIndex>>& caches, int32_t cpu) {
    static const std::vector<CacheIndex> NONE;
    auto it = caches.find(cpu);
    return it == caches.end() ? NONE : it->second;
}

// Ascending numbers in the kernel's list form ("0-3,8").
std::string kernel_list(const std::vector<int32_t>& cpus) {
    // Needs ascending numbers without duplicates, as parse_cpu_mask delivers them. Unlike
    // to_ranges it joins a run of two as well: 4, 5, 8 gives "4-5,8". The text can be read back
    // with parse_cpu_list, which cache_card does to count the sharers.
    std::string out;
    for (size_t i = 0; i < cpus.size();) {
        size_t j = i;
        while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
        if (!out.empty()) out += ',';
        out += std::to_string(cpus[i]);
        if (j > i) out += "-" + std::to_string(cpus[j]);
        i = j + 1;
    }
    return out;
}

}  // namespace

// Works only while `online` is ascending. read_topology ensures it in both branches: the parsed
// list is sorted, and the fallback walks `present`, which is sorted already.
bool Topo::is_online(int32_t cpu) const { return std::binary_search(online.begin(), online.end(), cpu); }

// Numbers come out in the order of the text, duplicates included, so callers that need a set sort
// the result themselves. A part that is empty or a range that runs backwards is skipped and the
// rest still counts: "0-2,,9-7,8" gives 0, 1, 2, 8.
std::vector<int32_t> parse_cpu_list(const std::string& list) {
    std::vector<int32_t> out;
    // One part at a time, and no more parts than the list may hold numbers:
    // a damaged file of nothing but commas costs no more than a full list.
    size_t start = 0;
    // After the last part `start` is size() + 1, which ends the loop. A `start` equal to size() is
    // the empty part behind a trailing comma, or an empty text, and is skipped below.
    for (size_t parts = 0; start <= list.size() && parts < LIST_CAP && out.size() < LIST_CAP; ++parts) {
        size_t comma = std::min(list.find(',', start), list.size());
        std::string part = util::trim(list.substr(start, comma - start));
        start = comma + 1;
        if (part.empty()) continue;
        size_t dash = part.find('-');
        if (dash == std::string::npos) {
            int64_t v = util::to_i64(part, 0);
            if (v >= 0 && v <= INT32_MAX) out.push_back(static_cast<int32_t>(v));
            continue;
        }
        int64_t a = util::to_i64(part.substr(0, dash), 0);
        int64_t b = util::to_i64(part.substr(dash + 1), 0);
        if (b < a || a < 0 || a > INT32_MAX) continue;
        // Cuts the range to RANGE_CAP numbers and to what int32_t holds, so a damaged
        // "0-99999999999" cannot fill memory. The arithmetic and the loop counter are 64 bits
        // wide, so neither the sum nor the step past INT32_MAX overflows.
        b = std::min<int64_t>({b, INT32_MAX, a + static_cast<int64_t>(RANGE_CAP) - 1});
        for (int64_t v = a; v <= b && out.size() < LIST_CAP; ++v) out.push_back(static_cast<int32_t>(v));
    }
    return out;
}

// Walks from the last digit, which holds processors 0 to 3, to the first, so the result is
// ascending and without duplicates. In "00000000,00000105" the 5 gives 0 and 2, the next 0 moves
// `bit` to 8, the 1 gives 8, and the left word is skipped whole: 0, 2, 8.
std::vector<int32_t> parse_cpu_mask(const std::string& mask) {
    const std::string t = util::trim(mask);
    std::vector<int32_t> out;
    size_t bit = 0;
    for (size_t i = t.size(); i-- > 0 && bit < LIST_CAP;) {
        // A sharing mask of a large machine is a thousand digits, nearly all
        // of them 0, read once per cache instance: a word of zeros at a time.
        if (i >= 7 && std::memcmp(t.data() + i - 7, "00000000", 8) == 0) {
            // Eight digits stand for 32 processors. `i` goes back by seven here and by one more in
            // the loop head; the test i >= 7 keeps it from wrapping. A window with a comma in it
            // fails the comparison and is taken digit by digit.
            bit += 32;
            i -= 7;
            continue;
        }
        char c = t[i];
        if (c == '0') {
            bit += 4;
            continue;
        }
        if (c == ',') continue;
        int v = util::hex_digit(c);
        // One bad character voids the whole mask, including the numbers found so far. read_sharers
        // then sees an empty result and turns to the list attribute.
        if (v < 0) return {};
        for (int k = 0; k < 4; ++k)
            if ((v >> k) & 1) out.push_back(static_cast<int32_t>(bit + k));
        bit += 4;
    }
    return out;
}

// The form for the reader: only runs of three or more are joined, so 9, 5, 0, 1, 2, 8 becomes
// "0–2, 5, 8, 9". The input may be in any order, as the copy is sorted first.
std::string to_ranges(std::vector<int32_t> cpus) {
    cpus = sorted_unique(std::move(cpus));
    std::vector<std::string> items;
    for (size_t i = 0; i < cpus.size();) {
        size_t j = i;
        while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
        if (j - i >= 2) {
            items.push_back(std::to_string(cpus[i]) + "\u2013" + std::to_string(cpus[j]));
        } else {
            for (size_t k = i; k <= j; ++k) items.push_back(std::to_string(cpus[k]));
        }
        i = j + 1;
    }
    return util::join(items, ", ");
}

std::string cpu_path(int32_t cpu, const std::string& tail) {
    std::string p = CPU_DIR + "/cpu" + std::to_string(cpu);
    if (!tail.empty()) p += "/" + tail;
    return p;
}

uint64_t cur_khz(int32_t cpu) { return util::to_u64(util::read_file(cpu_path(cpu, "cpufreq/scaling_cur_freq")), 0); }

// The first call for a processor reads its frequency, and later calls return that same value, a 0
// for "not readable" included. One object therefore stands for one moment; new readings need a new
// object.
uint64_t CurFreqs::of(int32_t cpu) {
    auto it = m_khz.find(cpu);
    if (it == m_khz.end()) it = m_khz.emplace(cpu, cur_khz(cpu)).first;
    return it->second;
}

Freq read_freq(int32_t cpu) {
    std::string d = cpu_path(cpu, "cpufreq");
    Freq f;
    f.cur_khz = cur_khz(cpu);
    // The cpuinfo_* limits are the range of the hardware; the scaling_* limits, which the current
    // policy may narrow, are not read. A figure that cannot be read is 0.
    f.min_khz = util::to_u64(util::read_file(d + "/cpuinfo_min_freq"), 0);
    f.max_khz = util::to_u64(util::read_file(d + "/cpuinfo_max_freq"), 0);
    f.governor = util::read_file(d + "/scaling_governor");
    return f;
}

// 0 stands for a level that is missing or out of range, and cache_card leaves such caches out.
int32_t cache_level(const std::string& text) {
    int64_t level = util::to_i64(text, 0);
    return level >= 1 && level <= MAX_CACHE_LEVEL ? static_cast<int32_t>(level) : 0;
}

namespace {

// The sharers of one index directory in list form, and as numbers in
// `cpus`: from shared_cpu_map, else shared_cpu_list.
std::string read_sharers(const std::string& index_dir, std::vector<int32_t>& cpus) {
    // A mask that is missing, malformed or all zeros yields no processors and leads to the list.
    // Either way the text has the kernel's list form, so the sharers of two caches can be compared
    // as text. `cpus` is overwritten in both cases, which lets callers reuse one vector.
    cpus = parse_cpu_mask(util::read_file(index_dir + "/shared_cpu_map"));
    if (!cpus.empty()) return kernel_list(cpus);
    std::string list = util::read_file(index_dir + "/shared_cpu_list");
    cpus = parse_cpu_list(list);
    return list;
}

// Leaves `instance` at its default; read_all_caches numbers the caches it reads.
CacheIndex read_index(const std::string& dir, std::vector<int32_t>& sharers) {
    CacheIndex c;
    c.level = cache_level(util::read_file(dir + "/level"));
    c.type = util::read_file(dir + "/type");
    c.shared = read_sharers(dir, sharers);
    c.size = util::read_file(dir + "/size");
    c.ways = util::read_file(dir + "/ways_of_associativity");
    c.line_size = util::read_file(dir + "/coherency_line_size");
    return c;
}

}  // namespace

std::string shared_cpus(const std::string& index_dir) {
    std::vector<int32_t> cpus;
    return read_sharers(index_dir, cpus);
}

std::vector<CacheIndex> read_caches(int32_t cpu) {
    std::vector<CacheIndex> out;
    std::string base = cpu_path(cpu, "cache");
    std::vector<int32_t> sharers;
    // Reads each index directory of this one processor and drops the sharers' numbers.
    // read_all_caches is the way to read many processors, as it opens the files of a shared cache
    // only once.
    for (const std::string& entry : util::list_dir(base, "index")) out.push_back(read_index(base + "/" + entry, sharers));
    return out;
}

std::map<int32_t, std::vector<CacheIndex>> read_all_caches(const std::vector<int32_t>& cpus) {
    std::map<int32_t, std::vector<CacheIndex>> out;
    // A deque keeps its elements in place when it grows at the end. `covered` holds pointers to
    // them, which a vector would leave dangling at its next reallocation.
    std::deque<CacheIndex> instances;
    // index directory name -> processor -> the instance that lists it
    std::map<std::string, std::unordered_map<int32_t, const CacheIndex*>> covered;
    std::vector<int32_t> sharers;
    for (int32_t cpu : cpus) {
        std::string base = cpu_path(cpu, "cache");
        std::vector<CacheIndex> own;
        for (const std::string& entry : util::list_dir(base, "index")) {
            // Each directory name has its own table, because the same processors share several
            // caches, such as the L1 data and instruction cache of a core. When index3 of
            // processor 0 names 0-7, processors 1 to 7 get copies of that record without opening a
            // file.
            auto& by_cpu = covered[entry];
            auto it = by_cpu.find(cpu);
            if (it != by_cpu.end()) {
                own.push_back(*it->second);
                continue;
            }
            instances.push_back(read_index(base + "/" + entry, sharers));
            // The number is the position in `instances`. It is set before the record is copied, so
            // each sharer's copy carries the same number and met_before can tell that they are one
            // cache.
            instances.back().instance = static_cast<int32_t>(instances.size() - 1);
            const CacheIndex* inst = &instances.back();
            // emplace keeps the first record when a later directory names a processor again. With
            // an unreadable sharer list nothing is entered here, and the record goes to this
            // processor alone.
            for (int32_t c : sharers) by_cpu.emplace(c, inst);
            own.push_back(*inst);
        }
        // A processor without cache directories gets no entry; caches_of then gives the empty
        // list.
        if (!own.empty()) out.emplace(cpu, std::move(own));
    }
    return out;
}

// "12288K" gives 12288 × 1024 = 12582912. The suffix is still on the text that to_u64 gets, so
// this depends on to_u64 accepting trailing letters. 0 covers empty, unreadable and too large
// alike.
uint64_t size_bytes(const std::string& raw) {
    std::string t = util::trim(raw);
    if (t.empty()) return 0;
    uint64_t v = util::to_u64(t, 0);
    uint64_t mult = 1;
    switch (t.back()) {
        case 'K': case 'k': mult = 1ull << 10; break;
        case 'M': case 'm': mult = 1ull << 20; break;
        case 'G': case 'g': mult = 1ull << 30; break;
        default: break;
    }
    // a number too large for its suffix is no size
    return v <= UINT64_MAX / mult ? v * mult : 0;
}

// Text that gives no byte count is shown as the kernel wrote it rather than dropped.
std::string size_text(const std::string& raw) {
    uint64_t v = size_bytes(raw);
    return v != 0 ? util::fmt_bytes(v) : raw;
}

std::string cache_size_of(const std::vector<CacheIndex>& caches, int32_t level) {
    for (const CacheIndex& c : caches)
        if (c.level == level) return size_text(c.size);
    return std::string();
}

// Instruction caches are passed over, so at a split level the answer is the data cache's sharers.
// Empty means no such cache or no sharers known, and build_tree treats both as "not grouped".
std::string shared_list_of(const std::vector<CacheIndex>& caches, int32_t level) {
    for (const CacheIndex& c : caches)
        if (c.level == level && c.type != "Instruction") return c.shared;
    return std::string();
}

// Works in passes, since a package's number can be chosen only when all groups are known. The
// first loop sorts each processor into a package group and gives it a core key; then the groups
// get their ids; then the package and core maps are filled. The NUMA nodes come last and do not
// depend on the packages.
Topo read_topology() {
    Topo t;
    t.present_list = util::read_file(CPU_DIR + "/present");
    // The raw text stays in present_list for the identification card, while `present` is what the
    // rest of the code walks.
    t.present = sorted_unique(parse_cpu_list(t.present_list));
    if (t.present.empty()) t.present = cpu_dirs();
    t.online_list = util::read_file(CPU_DIR + "/online");
    const std::string& online = t.online_list;
    if (!online.empty()) {
        t.online = sorted_unique(parse_cpu_list(online));
    } else {
        // Without the list, each processor's own switch; the boot processor
        // usually has none and is online.
        for (int32_t cpu : t.present)
            if (util::read_file(cpu_path(cpu, "online")) != "0") t.online.push_back(cpu);
    }

    // Packages and cores are the kernel's sibling groups, split further by
    // the ids (a Bulldozer module lists its two cores as siblings).
    struct Group {
        int64_t kernel_id = -1;  // its physical_package_id, -1 unknown
        int32_t id = 0;
    };
    std::vector<Group> groups;
    std::map<std::string, size_t> group_of;
    struct Placed {
        int32_t cpu;
        size_t group;
        std::string core;  // core group key within the package
    };
    std::vector<Placed> placed;
    // Two separate memories, because the same processor is named by a package list and by a
    // shorter core list.
    Siblings packages, cores;
    for (int32_t cpu : t.present) {
        std::string dir = cpu_path(cpu, "topology");
        int64_t pkg = read_id(dir + "/physical_package_id");
        int64_t die = read_id(dir + "/die_id");
        int64_t cluster = read_id(dir + "/cluster_id");
        int64_t core = read_id(dir + "/core_id");
        if (die >= 0) t.die[cpu] = static_cast<int32_t>(die);
        if (cluster >= 0) t.cluster[cpu] = static_cast<int32_t>(cluster);
        if (core >= 0) t.core[cpu] = static_cast<int32_t>(core);

        // Processors share a package (a core) when they show the same sibling
        // list and the same id: whichever of the two tells them apart wins.
        std::string key =
            sibling_key(dir, cpu, {"package_cpus_list", "core_siblings_list", "package_cpus", "core_siblings"}, packages);
        // Such a processor gets no package and no core_key, so count_cores and count_placed pass
        // over it and build_tree hangs its thread directly on the node. The die, cluster and core
        // ids stored above stay.
        if (key.empty() && pkg < 0) continue;  // no package known: not placed
        // With the list "0-7" and id 0 the key is "a0-7|0"; without a list and with id 1 it is
        // "|1". Equal lists with different ids therefore make two groups, and so do different
        // lists with equal ids.
        key += "|" + std::to_string(pkg);
        // groups.size() is the index of the group appended on the next line, and emplace uses it
        // only for a new key. Both lines have to stay together for group_of to point at the right
        // group.
        auto ins = group_of.emplace(key, groups.size());
        if (ins.second) groups.push_back({pkg, 0});

        std::string ckey =
            sibling_key(dir, cpu, {"core_cpus_list", "thread_siblings_list", "core_cpus", "thread_siblings"}, cores);
        // Needed only when neither list nor core id is known; otherwise all such processors would
        // share the key "|-1" and count as one core.
        if (ckey.empty() && core < 0) ckey = "cpu" + std::to_string(cpu);  // a core of its own
        // A module that lists "0-1" as siblings with core ids 0 and 1 gives "a0-1|0" and "a0-1|1",
        // which are two cores. Two threads with the same list and the same core id get one key.
        ckey += "|" + std::to_string(core);
        placed.push_back({cpu, ins.first->second, ckey});
    }

    // The kernel's ids name the packages when every group has one and no two
    // groups share it; otherwise the groups are numbered in order.
    bool ids_ok = true;
    std::set<int64_t> used;
    // One group without an id, or with an id already used, makes all groups be numbered by
    // position, since mixing both kinds could give two packages the same number. Ids 0 and 3 are
    // kept; 0 and 0 become 0 and 1.
    for (const Group& g : groups)
        if (g.kernel_id < 0 || !used.insert(g.kernel_id).second) ids_ok = false;
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i].id = static_cast<int32_t>(ids_ok ? groups[i].kernel_id : static_cast<int64_t>(i));

    // Core numbers run through the whole machine. The package group is part of the key because
    // core keys need not differ between packages: "|0" in group 0 and "|0" in group 1 become cores
    // 0 and 1.
    std::map<std::pair<size_t, std::string>, int32_t> core_no;
    for (const Placed& p : placed) {
        int32_t id = groups[p.group].id;
        t.package[p.cpu] = id;
        t.by_package[id].push_back(p.cpu);
        auto ins = core_no.emplace(std::make_pair(p.group, p.core), static_cast<int32_t>(core_no.size()));
        t.core_key[p.cpu] = ins.first->second;
    }
    // Processors that the device tree describes (of_node) on an Arm kernel
    // that knows no clusters: the packages are its clusters.
    if (t.by_package.size() > 1 && t.cluster.empty() && !t.present.empty() &&
        util::path_exists(cpu_path(t.present.front(), "of_node"))) {
        // "CPU implementer" is a field of /proc/cpuinfo on Arm. The file is read only after the
        // cheaper tests above have passed.
        for (const cpu::CpuInfoBlock& b : cpu::read_cpuinfo())
            if (!b.get("CPU implementer").empty()) t.cluster_packages = true;
    }

    std::vector<std::string> nodes = util::list_dir(NODE_DIR, "node");
    // Counts the directory entries before the checks below, so it can be larger than by_node.
    t.node_entries = nodes.size();
    for (const std::string& name : nodes) {
        std::string num = name.substr(4);
        if (!util::all_digits(num)) continue;
        int64_t id = util::to_i64(num, -1);
        if (id < 0 || id > INT32_MAX) continue;
        std::string dir = NODE_DIR + "/" + name;
        std::string list = util::read_file(dir + "/cpulist");
        // A node with memory but no processors has an empty list and an empty map. It still enters
        // by_node, with no processors, and so counts as a node.
        std::vector<int32_t> cpus = !list.empty() ? parse_cpu_list(list) : parse_cpu_mask(util::read_file(dir + "/cpumap"));
        t.by_node[static_cast<int32_t>(id)] = sorted_unique(std::move(cpus));
    }
    // Each node's total memory: the first MemTotal line; a number too large
    // is no size.
    for (const auto& n : t.by_node) {
        for (const std::string& line : util::read_lines(NODE_DIR + "/node" + std::to_string(n.first) + "/meminfo")) {
            size_t colon = line.find(':');
            if (line.find("MemTotal") == std::string::npos || colon == std::string::npos) continue;
            // A figure that cannot be read becomes UINT64_MAX, fails the range test and leaves the
            // node without an entry. 16384 kB gives 16384 × 1024 = 16777216 bytes.
            uint64_t kib = util::to_u64(util::trim(line.substr(colon + 1)), UINT64_MAX);
            if (kib <= UINT64_MAX / 1024) t.node_bytes[n.first] = kib * 1024;
            break;
        }
    }
    for (const auto& n : t.by_node)
        for (int32_t cpu : n.second) t.node_of[cpu] = n.first;
    if (!t.by_node.empty()) {
        // A processor that no node lists (the kernel drops offline ones from
        // the lists on some architectures) may still carry its node link.
        for (int32_t cpu : t.present) {
            if (t.node_of.count(cpu)) continue;
            for (const std::string& name : util::list_dir(cpu_path(cpu, ""), "node")) {
                std::string num = name.substr(4);
                int64_t id = util::all_digits(num) ? util::to_i64(num, -1) : -1;
                // Only a node already in by_node is accepted. by_node itself is not extended, so
                // build_tree puts the processor under its node while numa_card's list does not
                // name it.
                if (id >= 0 && id <= INT32_MAX && t.by_node.count(static_cast<int32_t>(id))) {
                    t.node_of[cpu] = static_cast<int32_t>(id);
                    break;
                }
            }
        }
    }
    return t;
}

// The qualifier is needed: inside the class, plain caches_of would find this member and not the
// free function with the same name.
const std::vector<CacheIndex>& Snapshot::caches_of(int32_t cpu) const { return topo::caches_of(caches, cpu); }

const Freq& Snapshot::freq_of(int32_t cpu) const {
    static const Freq NONE;
    auto it = freq.find(cpu);
    return it == freq.end() ? NONE : it->second;
}

// Gathers what the page needs in one go, topology first, because its lists say which processors to
// read caches and frequencies for. collect_topology then builds the page from this; only the node
// distances are read later, by numa_card.
Snapshot read_snapshot() {
    Snapshot s;
    s.topo = read_topology();
    s.offline_list = util::read_file(CPU_DIR + "/offline");
    s.smt_active = util::read_file(CPU_DIR + "/smt/active");
    s.smt_control = util::read_file(CPU_DIR + "/smt/control");
    std::vector<int32_t> cpus = s.topo.present;
    // The online list may name processors that `present` lacks, so both are merged, and the
    // duplicates removed, before any file is read.
    cpus.insert(cpus.end(), s.topo.online.begin(), s.topo.online.end());
    cpus = sorted_unique(std::move(cpus));
    s.caches = read_all_caches(cpus);
    for (int32_t cpu : cpus) s.freq.emplace(cpu, read_freq(cpu));
    return s;
}

// 0 means "no socket count to show" when the packages are really clusters; collect_topology then
// leaves the figure out. by_package keeps its entries, so the selector and the cards still offer
// them.
size_t socket_count(const Topo& t) { return t.cluster_packages ? 0 : t.by_package.size(); }

// Threads of one core share a core_key and count once. Processors without a known core are not
// counted, so the result can be 0 for a scope that is not empty.
unsigned count_cores(const Topo& t, const std::vector<int32_t>& cpus) {
    std::set<int32_t> cores;
    for (int32_t cpu : cpus) {
        auto it = t.core_key.find(cpu);
        if (it != t.core_key.end()) cores.insert(it->second);
    }
    return static_cast<unsigned>(cores.size());
}

unsigned count_placed(const Topo& t, const std::vector<int32_t>& cpus) {
    unsigned n = 0;
    for (int32_t cpu : cpus) n += t.core_key.count(cpu) ? 1 : 0;
    return n;
}

// `options` and `values` run in parallel, with -1 for the entry that stands for all packages. With
// fewer than two packages there is nothing to choose and the selector stays empty.
Selector package_selector(const Topo& t, int package) {
    Selector s;
    if (t.by_package.size() < 2) return s;
    s.label = tr("f.sockets");
    s.options.push_back(tr("value.all"));
    s.values.push_back(-1);
    for (const auto& p : t.by_package) {
        // values.size() is the index of the entry about to be added, so this test must come before
        // the two push_backs. An unknown package leaves `selected` at its default.
        if (p.first == package) s.selected = static_cast<int32_t>(s.values.size());
        s.options.push_back(I18n::instance().trf("tree.socket_n", p.first));
        s.values.push_back(p.first);
    }
    return s;
}

std::vector<Core> core_tiles(const Topo& t, const std::vector<int32_t>& scope) {
    std::vector<Core> tiles;
    tiles.reserve(scope.size());
    std::set<int32_t> seen_core;
    for (int32_t cpu : scope) {
        Core c;
        c.index = cpu;
        auto p = t.package.find(cpu);
        c.package = p != t.package.end() ? p->second : -1;
        auto id = t.core.find(cpu);
        c.core_id = id != t.core.end() ? id->second : -1;
        c.online = t.is_online(cpu);
        auto k = t.core_key.find(cpu);
        // True for the first processor of each core within the scope, and for each one whose core
        // is unknown. With threads 0 and 4 on one core, 0 is marked and 4 is not. The || keeps the
        // iterator from being used when it is end().
        c.first_thread = k == t.core_key.end() || seen_core.insert(k->second).second;
        tiles.push_back(std::move(c));
    }
    return tiles;
}

void read_cur_khz(std::vector<Core>& tiles, CurFreqs& freqs) {
    for (Core& c : tiles) c.cur_khz = freqs.of(c.index);
}

namespace {

// Order of CPU-list texts: numbers by value ("16-23" before "104-111"), "-"
// (no list) first; texts that only differ in leading zeros by their bytes.
struct ListOrder {
    bool operator()(const std::string& a, const std::string& b) const {
        // Two "-" must compare as equal, hence the second half; a map needs an order in which
        // nothing is less than itself.
        if (a == "-" || b == "-") return a == "-" && b != "-";
        if (util::natural_less(a, b)) return true;
        if (util::natural_less(b, a)) return false;
        return a < b;
    }
};

// Total memory of a NUMA node; empty when not known.
std::string node_memory(const Topo& t, int32_t node) {
    auto it = t.node_bytes.find(node);
    return it != t.node_bytes.end() ? util::fmt_bytes(it->second) : std::string();
}

TopoNode make_node(TopoNode::Kind kind, std::string label, std::string detail) {
    TopoNode n;
    n.kind = kind;
    n.label = std::move(label);
    n.detail = std::move(detail);
    return n;
}

TopoNode thread_node(const Topo& t, int32_t cpu) {
    TopoNode n = make_node(TopoNode::Kind::Thread, std::to_string(cpu), "");
    n.cpu = cpu;
    n.online = t.is_online(cpu);
    return n;
}

}  // namespace

// Builds the levels machine, NUMA node, package, L3 cache, core and thread from the top down. On a
// machine with one node or none the NUMA level is a single untitled node; where no L3 is known the
// cores hang directly on the package. Ordered maps at each level fix the drawing order.
TopoNode build_tree(const Topo& t, const std::vector<int32_t>& scope,
                    const std::map<int32_t, std::vector<CacheIndex>>& caches) {
    TopoNode root = make_node(TopoNode::Kind::Machine, tr("tree.computer"), "");
    bool has_numa = t.by_node.size() > 1;
    // Processors that no node lists go into an untitled group after the nodes.
    const int64_t NO_NODE = INT64_MAX;
    // The keys are 64 bits wide so that NO_NODE lies above any int32_t node id and its group comes
    // last.
    std::map<int64_t, std::vector<int32_t>> level1;
    for (int32_t cpu : scope) {
        int64_t key = 0;
        if (has_numa) {
            auto it = t.node_of.find(cpu);
            key = it != t.node_of.end() ? it->second : NO_NODE;
        }
        level1[key].push_back(cpu);
    }
    for (const auto& group : level1) {
        TopoNode numa = make_node(TopoNode::Kind::Numa, "", "");
        if (has_numa && group.first != NO_NODE) {
            int32_t id = static_cast<int32_t>(group.first);
            numa.label = "NUMA " + std::to_string(id);
            numa.detail = node_memory(t, id);
        }
        std::map<int32_t, std::vector<int32_t>> by_pkg;
        std::vector<int32_t> loose;  // no package known
        for (int32_t cpu : group.second) {
            auto it = t.package.find(cpu);
            if (it != t.package.end())
                by_pkg[it->second].push_back(cpu);
            else
                loose.push_back(cpu);
        }
        for (const auto& pkg : by_pkg) {
            // The cores are counted over this node's part of the package only. A package that
            // spans two nodes appears under both, each time with the cores found there.
            TopoNode p = make_node(TopoNode::Kind::Package, I18n::instance().trf("tree.socket_n", pkg.first),
                                   I18n::instance().trf("summary.n_cores", static_cast<int>(count_cores(t, pkg.second))));
            std::map<std::string, std::vector<int32_t>, ListOrder> by_l3;
            for (int32_t cpu : pkg.second) {
                std::string key = shared_list_of(caches_of(caches, cpu), 3);
                // Without an L3 the key is "-", which ListOrder puts first, so such cores are
                // drawn ahead of the package's cache groups.
                by_l3[key.empty() ? "-" : key].push_back(cpu);
            }
            for (const auto& l3 : by_l3) {
                bool grouped = l3.first != "-";
                TopoNode cache;
                if (grouped)
                    cache = make_node(TopoNode::Kind::Cache, "L3", cache_size_of(caches_of(caches, l3.second.front()), 3));
                // The cores are added through this reference, and `cache` is moved into the
                // package only after the loop. Moved earlier, it would no longer be the object
                // that the cores go into.
                TopoNode& parent = grouped ? cache : p;
                // cores by core id (the processor number without one), then by core
                std::map<std::pair<int64_t, int32_t>, std::vector<int32_t>> by_core;
                for (int32_t cpu : l3.second) {
                    auto c = t.core.find(cpu);
                    int64_t label = c != t.core.end() ? c->second : cpu;
                    auto k = t.core_key.find(cpu);
                    // Core ids may repeat within a package, so the core_key is the second part of
                    // the key and keeps such cores apart. A processor without one gets -1 - cpu,
                    // such as -6 for 5, which is negative and cannot meet a real core_key.
                    by_core[{label, k != t.core_key.end() ? k->second : -1 - cpu}].push_back(cpu);
                }
                for (const auto& core : by_core) {
                    TopoNode c = make_node(TopoNode::Kind::Core, std::to_string(core.first.first),
                                           cache_size_of(caches_of(caches, core.second.front()), 2));
                    for (int32_t cpu : core.second) c.children.push_back(thread_node(t, cpu));
                    parent.children.push_back(std::move(c));
                }
                if (grouped) p.children.push_back(std::move(cache));
            }
            numa.children.push_back(std::move(p));
        }
        // Threads without a package come after the packages, with no core or cache level between.
        for (int32_t cpu : loose) numa.children.push_back(thread_node(t, cpu));
        root.children.push_back(std::move(numa));
    }
    return root;
}

std::string cache_label(const CacheIndex& c) {
    std::string label = "L" + std::to_string(c.level);
    if (c.type == "Data") label += "d";
    if (c.type == "Instruction") label += "i";
    return label;
}

// Marks the cache in `met` and tells whether it was marked before; `met` grows on demand. A record
// without an instance number is never "met", so callers that must not count it twice need a check
// of their own.
bool met_before(const CacheIndex& c, std::vector<bool>& met) {
    if (c.instance < 0) return false;
    size_t i = static_cast<size_t>(c.instance);
    if (i >= met.size()) met.resize(i + 1, false);
    if (met[i]) return true;
    met[i] = true;
    return false;
}

// ---- The page ----------------------------------------------------------------

namespace {

using CacheMap = std::map<int32_t, std::vector<CacheIndex>>;

Row table_row(std::string name, std::string note, std::vector<std::string> cols) {
    Row r(std::move(name), "", std::move(note), false, "", "");
    r.cols = std::move(cols);
    return r;
}

Card rows_card(const char* title_key) {
    Card c;
    c.title = tr(title_key);
    return c;
}

// The translated texts take an int; a larger count is clamped instead of wrapping to a negative
// number.
int as_int(size_t n) { return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

Card sockets_card(const Topo& t, int package) {
    Card card = rows_card("f.sockets");
    I18n& i18n = I18n::instance();
    for (const auto& p : t.by_package) {
        if (package >= 0 && p.first != package) continue;
        card.rows.push_back(table_row(i18n.trf("tree.socket_n", p.first), "physical_package_id",
                                      {i18n.trf("summary.n_cores", as_int(count_cores(t, p.second))),
                                       i18n.trf("summary.n_threads", as_int(p.second.size())), to_ranges(p.second)}));
    }
    return card;
}

Card numa_card(const Topo& t, int package) {
    Card card = rows_card("tree.numa");
    for (const auto& n : t.by_node) {
        std::vector<int32_t> shown;
        for (int32_t cpu : n.second) {
            auto it = t.package.find(cpu);
            if (package < 0 || (it != t.package.end() && it->second == package)) shown.push_back(cpu);
        }
        // A node without processors is dropped only when one package is shown. In the view of the
        // whole machine it stays, so memory-only nodes are listed.
        if (package >= 0 && shown.empty()) continue;
        card.rows.push_back(
            table_row("node" + std::to_string(n.first), "cpulist", {to_ranges(shown), node_memory(t, n.first)}));
    }
    // These rows do not depend on the chosen package: each file holds one distance per node, so a
    // row refers to all nodes anyway.
    for (const auto& n : t.by_node) {
        std::string d = util::read_file(NODE_DIR + "/node" + std::to_string(n.first) + "/distance");
        if (d.empty()) continue;
        card.rows.emplace_back(std::string(tr("f.distance")) + " node" + std::to_string(n.first), d, "distance", false,
                               "", "");
    }
    return card;
}

Card cache_card(const std::vector<int32_t>& scope, const CacheMap& caches) {
    Card card = rows_card("sec.cache");
    std::set<std::pair<std::string, std::string>> seen;
    // label -> (share width, size, size text) -> instances; a hybrid
    // processor's clusters have caches of their own sizes
    std::map<std::string, std::map<std::tuple<size_t, uint64_t, std::string>, uint64_t>> groups;
    std::vector<bool> met;  // instances met through an earlier sharer
    for (int32_t cpu : scope) {
        for (const CacheIndex& c : caches_of(caches, cpu)) {
            // Comes first because it is a mere index lookup, and for a large shared cache nearly
            // all sharers end here without building a label or parsing a list.
            if (met_before(c, met)) continue;
            if (c.level == 0 || c.shared.empty()) continue;
            std::string label = cache_label(c);
            // Catches what instance numbers cannot: records read separately that have the same
            // label and the same sharers count as one cache.
            if (!seen.emplace(label, c.shared).second) continue;
            // Two L3 caches of 12288K, each shared by 8 threads, both add to the key with width 8
            // and 12582912 bytes, giving a count of 2. The number before the text makes sizes sort
            // by value; the text keeps sizes apart that have no byte count.
            ++groups[label][{parse_cpu_list(c.shared).size(), size_bytes(c.size), size_text(c.size)}];
        }
    }
    I18n& i18n = I18n::instance();
    for (const auto& g : groups) {
        std::set<std::string> sizes;
        for (const auto& w : g.second) sizes.insert(std::get<2>(w.first));
        // One size for all: "12.0 MiB  —  2 × shared by 8 threads"; several:
        // "1 × 4.00 MiB shared by 2 threads, 2 × 12.0 MiB shared by 3 threads".
        bool one_size = sizes.size() == 1;
        std::vector<std::string> parts;
        for (const auto& w : g.second) {
            std::string part = util::fmt_int(w.second) + " × ";
            const std::string& size = std::get<2>(w.first);
            if (!one_size && !size.empty()) part += size + " ";
            parts.push_back(part + i18n.trf("cache.shared_by", as_int(std::get<0>(w.first))));
        }
        std::string summary = util::join(parts, ", ");
        // A group exists only once an instance was counted, so `sizes` is never empty here. When
        // the one size is the empty text, the row shows the summary alone.
        const std::string& size = *sizes.begin();
        card.rows.emplace_back(g.first, !one_size || size.empty() ? summary : size + "  \u2014  " + summary,
                               "shared_cpu_list", false, "", "");
    }
    return card;
}

Card cores_card(const Snapshot& s, const std::vector<int32_t>& scope) {
    Card card;
    card.title = tr("tree.cores");
    card.kind = CardKind::Cores;
    card.wide = true;
    card.cores = core_tiles(s.topo, scope);
    // The first figures come from the snapshot; refresh_live_topology later overwrites them in the
    // finished card.
    for (Core& c : card.cores) c.cur_khz = s.freq_of(c.index).cur_khz;
    return card;
}

// Distinct (package, id) pairs of the scope when packages hold more than one
// id, else 0.
size_t ids_per_package(const Topo& t, const std::vector<int32_t>& scope, const std::map<int32_t, int32_t>& ids) {
    // One package with dies 0 and 1 gives 2 pairs for 1 package, so the result is 2. Two packages
    // with only die 0 give 2 pairs for 2 packages, so the result is 0 and the card shows no row.
    // Processors without a package count together as package -1.
    std::set<std::pair<int32_t, int32_t>> pairs;
    std::set<int32_t> packages;
    for (int32_t cpu : scope) {
        auto it = ids.find(cpu);
        if (it == ids.end()) continue;
        auto p = t.package.find(cpu);
        int32_t pkg = p != t.package.end() ? p->second : -1;
        pairs.emplace(pkg, it->second);
        packages.insert(pkg);
    }
    return pairs.size() > packages.size() ? pairs.size() : 0;
}

Card identification_card(const Snapshot& s, const std::vector<int32_t>& scope) {
    const Topo& t = s.topo;
    Card card = rows_card("sec.identification");
    auto add = [&card](const char* key, const std::string& value, const char* note) {
        if (!value.empty()) card.rows.emplace_back(tr(key), value, note, false, "", "");
    };
    add("f.cpu_list_present", t.present_list, "present");
    add("f.cpu_list_online", t.online_list, "online");
    add("f.cpu_list_offline", s.offline_list, "offline");
    add("f.smt_control", s.smt_control, "smt/control");
    if (size_t dies = ids_per_package(t, scope, t.die)) add("f.die_id", util::fmt_int(dies), "die_id");
    if (size_t clusters = ids_per_package(t, scope, t.cluster))
        add("f.cluster_id", util::fmt_int(clusters), "cluster_id");
    return card;
}

}  // namespace

}  // namespace topo

Page collect_topology(int package) { return collect_topology(package, topo::read_snapshot()); }

Page collect_topology(int package, const topo::Snapshot& snapshot) {
    using namespace topo;
    Page page;
    const Topo& t = snapshot.topo;
    // Without any processor the page stays empty, so the code below can rely on a scope with at
    // least one thread.
    if (t.present.empty()) return page;
    I18n& i18n = I18n::instance();

    page.selector = package_selector(t, package);

    bool one = package >= 0 && t.by_package.count(package);
    // A package that does not exist means the whole machine. The reset matters, since the cards
    // below filter by this value and would otherwise come out empty.
    if (!one) package = -1;
    // Both choices are lists inside the snapshot, so nothing is copied. The whole-machine scope
    // includes processors without a package; the scope of one package never does.
    const std::vector<int32_t>& scope = one ? t.by_package.at(package) : t.present;
    unsigned n_cores = count_cores(t, scope);
    size_t n_threads = scope.size();
    size_t n_sockets = socket_count(t);

    page.headline = one ? i18n.trf("tree.socket_n", package) : std::string(tr("sec.topology"));
    std::vector<std::string> parts;
    if (!one && n_sockets) parts.push_back(i18n.trf("summary.n_sockets", as_int(n_sockets)));
    if (n_cores) parts.push_back(i18n.trf("summary.n_cores", as_int(n_cores)));
    parts.push_back(i18n.trf("summary.n_threads", as_int(n_threads)));
    page.subline = util::join(parts, "   ·   ");

    auto stat = [&page](const char* key, uint64_t v) { page.stats.push_back({tr(key), util::fmt_int(v), "", ""}); };
    if (!one && n_sockets) stat("f.sockets", n_sockets);
    if (!t.by_node.empty()) stat("f.numa_nodes", t.by_node.size());
    if (n_cores) stat("f.cores_physical", n_cores);
    stat("f.threads_logical", n_threads);
    // Threads per core over the processors whose core is known: offline ones
    // (SMT switched off) do not make a core look like it had more threads.
    unsigned placed = count_placed(t, scope);
    // 8 placed threads on 4 cores show 2. A hybrid processor with 12 threads on 8 cores has no
    // single figure, as 12 % 8 is 4, and gets no row. Testing n_cores first also avoids a division
    // by zero.
    if (n_cores && placed % n_cores == 0) stat("f.threads_per_core", placed / n_cores);

    const CacheMap& caches = snapshot.caches;

    auto append = [&page](Card c) {
        // Card builders return a card without rows when they have nothing to show, and it is
        // dropped here.
        if (!c.empty()) page.cards.push_back(std::move(c));
    };
    append(sockets_card(t, package));
    append(numa_card(t, package));
    append(cache_card(scope, caches));
    Card diagram;
    diagram.title = tr("sec.topology");
    diagram.subtitle = tr("msg.topo_legend");
    diagram.kind = CardKind::Diagram;
    diagram.wide = true;
    diagram.diagram = build_tree(t, scope, caches);
    // Goes in front of the cards appended so far, so the diagram comes first whichever of them
    // were dropped.
    if (!diagram.diagram.children.empty()) page.cards.insert(page.cards.begin(), std::move(diagram));
    append(cores_card(snapshot, scope));
    append(identification_card(snapshot, scope));
    return page;
}

void refresh_live_topology(Page& page) {
    // A new CurFreqs for each call makes the figures current. The other overload takes one from
    // the caller, so several cards or pages can share the readings of one refresh.
    topo::CurFreqs freqs;
    refresh_live_topology(page, freqs);
}

void refresh_live_topology(Page& page, topo::CurFreqs& freqs) {
    // Only the frequencies in the core tiles change, in place. Online states, the diagram and the
    // other cards stay as they were when the page was built.
    for (Card& card : page.cards)
        if (card.kind == CardKind::Cores) topo::read_cur_khz(card.cores, freqs);
}

}  // namespace probe
