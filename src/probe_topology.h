// The processor topology behind the topology page: one snapshot of what the
// kernel publishes under /sys/devices/system/cpu and /sys/devices/system/node,
// its reader, and the small helpers of the page (processor lists, cache sizes
// and sharing lists, core counts, the tree of the diagram card).
//
// Packages and cores are the kernel's own groupings: processors belong to one
// package when they show the same package sibling list, and to one core when
// they show the same core sibling list (the ids are used where the lists are
// missing). A processor whose topology is not published (an offline one: the
// kernel removes its attributes) belongs to no package and no core; it is
// counted as a logical processor only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "probe.h"

namespace probe {
namespace topo {

// Most numbers a processor list or mask expands to; a single range stops
// after RANGE_CAP numbers.
constexpr std::size_t RANGE_CAP = 8192;
constexpr std::size_t LIST_CAP = 65536;

// One snapshot; read afresh for every collection of the page.
struct Topo {
    std::vector<int32_t> present;  // present processors, ascending, no duplicates
    std::vector<int32_t> online;   // online processors, ascending, no duplicates
    // processor -> package id, only for processors whose package is known. The
    // kernel's physical_package_id when it names every package once; otherwise
    // (-1 or one id on several packages) the packages numbered 0, 1, ... by
    // their lowest processor.
    std::map<int32_t, int32_t> package;
    std::map<int32_t, int32_t> die;      // processor -> die_id (0 or more)
    std::map<int32_t, int32_t> cluster;  // processor -> cluster_id (0 or more)
    std::map<int32_t, int32_t> core;     // processor -> core_id (0 or more), the label
    // processor -> number of its physical core, distinct for every core of the
    // machine; only processors with a known package have one.
    std::map<int32_t, int32_t> core_key;
    std::map<int32_t, std::vector<int32_t>> by_package;  // package -> its processors
    // The packages are the clusters of an Arm device tree, not sockets: Arm
    // kernels before 6.0 numbered each cluster of the tree's cpu-map as a
    // package and published no cluster_id. How many sockets they lie on is
    // not known then (lscpu shows no socket count for them either).
    bool cluster_packages = false;
    std::map<int32_t, std::vector<int32_t>> by_node;     // NUMA node -> its processors
    std::map<int32_t, uint64_t> node_bytes;  // NUMA node -> MemTotal of its meminfo, when it has one
    // processor -> NUMA node: the highest node that lists it, else the node its
    // cpuN/nodeM link names; processors of no node have no entry.
    std::map<int32_t, int32_t> node_of;
    std::string present_list;   // the kernel's present and online lists as written
    std::string online_list;
    size_t node_entries = 0;    // entries named node* in /sys/devices/system/node

    bool is_online(int32_t cpu) const;
};

// Kernel processor list ("0-3,8"): numbers in text order, duplicates kept; a
// reversed range gives nothing, a part that is no number gives 0; numbers
// outside 0 ... 2^31-1 are dropped. At most RANGE_CAP numbers per range and
// LIST_CAP in all; parts after the LIST_CAP-th are not read.
std::vector<int32_t> parse_cpu_list(const std::string& list);
// Kernel processor mask ("00000000,0000000f", most significant word first):
// the set bits, ascending; empty for a text that is not a mask. Bits from
// LIST_CAP on are ignored.
std::vector<int32_t> parse_cpu_mask(const std::string& mask);
// Compact display form: sorted, runs of three or more as "0–3" (EN DASH),
// items joined with ", ".
std::string to_ranges(std::vector<int32_t> cpus);
// "/sys/devices/system/cpu/cpuN" and "/" + tail when tail is not empty.
std::string cpu_path(int32_t cpu, const std::string& tail);
// The processor's current frequency in kHz (cpufreq/scaling_cur_freq); 0
// when it is not known (offline, no cpufreq).
uint64_t cur_khz(int32_t cpu);

// Cache levels a reader accepts. A level file outside 1 ... MAX_CACHE_LEVEL
// (a damaged tree) counts as no level.
constexpr int32_t MAX_CACHE_LEVEL = 8;
// The level in a cache index directory's "level" text; 0 when there is none
// or it lies outside 1 ... MAX_CACHE_LEVEL.
int32_t cache_level(const std::string& text);

// The current frequencies of one live refresh: each processor's
// scaling_cur_freq is read on the first question and remembered, so the
// refreshers of both processor pages read it once per tick between them.
class CurFreqs {
public:
    uint64_t of(int32_t cpu);

private:
    std::map<int32_t, uint64_t> m_khz;
};

// The cpufreq values of one processor; 0 or empty when absent.
struct Freq {
    uint64_t cur_khz = 0;  // scaling_cur_freq
    uint64_t min_khz = 0;  // cpuinfo_min_freq
    uint64_t max_khz = 0;  // cpuinfo_max_freq
    std::string governor;  // scaling_governor
};
Freq read_freq(int32_t cpu);

// One cache index directory of one processor.
struct CacheIndex {
    int32_t level = 0;   // 1 ... MAX_CACHE_LEVEL; 0 unknown
    std::string type;    // "Data", "Instruction", "Unified"
    std::string shared;  // sharing processors in list form ("0-7,16-23"), from
                         // shared_cpu_map, else shared_cpu_list as read
    std::string size;    // size as read, trimmed ("32K")
    std::string ways;       // ways_of_associativity as read
    std::string line_size;  // coherency_line_size as read
    // read_all_caches: the instance's number, the same in every sharer's
    // copy (0, 1, ... in reading order); -1 from read_caches
    int32_t instance = -1;
};
// The processors sharing the cache of one index directory, in list form:
// from shared_cpu_map where there is one (old kernels write no list, and
// where the two disagree the trusted tools follow the mask), else
// shared_cpu_list as read; empty without either.
std::string shared_cpus(const std::string& index_dir);
// The index directories of a processor in natural order; empty without any.
std::vector<CacheIndex> read_caches(int32_t cpu);
// The index directories of every processor of `cpus` (processors without
// any have no entry). An index directory is read once per cache instance: a
// processor that an instance read before lists among its sharers (under the
// same index name) is given that instance, none of its own files read; the
// kernel describes one cache the same way in every sharer's directory.
std::map<int32_t, std::vector<CacheIndex>> read_all_caches(const std::vector<int32_t>& cpus);
// Whether `c` is a copy of an instance met before (through another sharer)
// in `met`, which it is entered into; false for a record of read_caches.
// Lets a walk over many processors' caches treat each instance once.
bool met_before(const CacheIndex& c, std::vector<bool>& met);
// The cache's short name: "L" and its level, "d" or "i" added for a data or
// an instruction cache ("L1d", "L2").
std::string cache_label(const CacheIndex& c);
// A cache size attribute in bytes: "32K" 32768, "2M", "1G", "512" 512; K, M
// and G in either case; 0 for an empty text, no number or one too large.
uint64_t size_bytes(const std::string& raw);
// Display text of a size attribute ("32K" -> 32 KiB); the raw text when it
// reads as 0 or not at all.
std::string size_text(const std::string& raw);
// Size of the first cache of `level` (whatever its type); empty when none.
std::string cache_size_of(const std::vector<CacheIndex>& caches, int32_t level);
// Sharing list of the first cache of `level` that is not an instruction
// cache; empty when none.
std::string shared_list_of(const std::vector<CacheIndex>& caches, int32_t level);

Topo read_topology();

// What both processor pages read of the processors, read once for a
// collection of the two: the topology, the kernel's offline list and SMT
// switch, and the cache directories and cpufreq values of every present or
// online processor.
struct Snapshot {
    Topo topo;
    std::string offline_list;  // as written
    std::string smt_active;    // smt/active and smt/control as written
    std::string smt_control;
    std::map<int32_t, std::vector<CacheIndex>> caches;  // read_all_caches
    std::map<int32_t, Freq> freq;

    // The processor's entries; empty ones when it has none.
    const std::vector<CacheIndex>& caches_of(int32_t cpu) const;
    const Freq& freq_of(int32_t cpu) const;
};
Snapshot read_snapshot();
// Sockets of the machine as the package count tells them; 0 when it cannot
// (cluster_packages).
size_t socket_count(const Topo& t);
// Distinct physical cores among `cpus`; processors of no known core add none.
unsigned count_cores(const Topo& t, const std::vector<int32_t>& cpus);
// Processors of `cpus` that belong to a known core.
unsigned count_placed(const Topo& t, const std::vector<int32_t>& cpus);
// The package choice of the CPU and topology pages: "all", then every package
// in ascending id, with `package` selected when it is one of them (else all).
// No options with fewer than two packages.
Selector package_selector(const Topo& t, int package);
// One Cores-card tile per processor of `scope`, in scope order: package and
// core id from the snapshot (-1 when unknown), online state, and first_thread
// for the first processor of each known core; a processor of no known core is
// nobody's second thread. The frequencies are left 0 for the page to fill
// (read_cur_khz, or values it has read already).
std::vector<Core> core_tiles(const Topo& t, const std::vector<int32_t>& scope);
// Sets every tile's cur_khz from its processor's scaling_cur_freq.
void read_cur_khz(std::vector<Core>& tiles, CurFreqs& freqs);

// The diagram's tree of the processors `scope` (in that order). `caches`
// holds the cache directories of the scope's processors (read_caches); a
// processor missing from it has no caches.
TopoNode build_tree(const Topo& t, const std::vector<int32_t>& scope,
                    const std::map<int32_t, std::vector<CacheIndex>>& caches);

}  // namespace topo
}  // namespace probe
