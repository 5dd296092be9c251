// The CPU page's parts: the reader of /proc/cpuinfo, the values every card of
// one build is made from, and the builders of the thirteen cards. Internal to
// the CPU page's sources (probe_cpu*.cpp) and their tests; the page itself is
// probe::collect_cpu and probe::refresh_live_cpu in probe.h.
//
// Counting follows the topology page exactly (probe_topology.h): the same
// snapshot gives the present and online processors, the packages and the
// physical cores, so the two pages never disagree. A processor whose
// topology the kernel does not publish (an offline one) belongs to no package
// and no core; it is counted as a logical processor only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cpudb.h"
#include "probe.h"
#include "probe_topology.h"
#include "x86id.h"

namespace gpu {
struct Device;
}

namespace probe {
namespace cpu {

inline const std::string CPU_DIR = "/sys/devices/system/cpu";

// One processor block of /proc/cpuinfo.
struct CpuInfoBlock {
    std::vector<std::pair<std::string, std::string>> fields;  // (key, value) in file order
    // Value of the first field whose key is exactly `key`; empty when none.
    const std::string& get(const std::string& key) const;
    // The first non-empty of the keys' values; empty when none has one.
    const std::string& first_of(std::initializer_list<const char*> keys) const;
};
// The blocks of /proc/cpuinfo: blank lines end a block, a line is split at
// its first ":" (key and value trimmed), a line without ":" is skipped, and
// blocks without any field are dropped.
std::vector<CpuInfoBlock> read_cpuinfo();
std::vector<CpuInfoBlock> parse_cpuinfo(const std::string& text);

using topo::Freq;

// Everything the cards of one build share; filled by collect_cpu.
struct Build {
    explicit Build(const topo::Snapshot& s) : snap(s), topo(s.topo) {}
    // the processors as the snapshot read them (shared with the topology
    // page): topology, caches, cpufreq values, offline list, SMT switch
    const topo::Snapshot& snap;
    const topo::Topo& topo;          // the machine's processors, packages and cores
    int32_t package = -1;            // the selected package, -1 all
    std::vector<int32_t> scope;      // logical processors of the selection, ascending
    int32_t first_cpu = 0;           // first online processor; 0 when none is listed
    const CpuInfoBlock* block = nullptr;  // the selection's cpuinfo block, never null
    std::string model;               // the page headline
    std::string machine;             // uname machine; empty when uname failed
    cpuid::Info cid;                 // the processor's CPUID record
    cpudb::Model db;                 // its model-table entry (found false when none)
    unsigned n_sockets = 0;          // packages of the selection
    unsigned n_cores = 0;            // physical cores of the selection
    unsigned n_threads = 0;          // logical processors of the selection
    unsigned n_placed = 0;           // of those, the ones whose core is known
    double temperature_c = -300;     // the processor's sensor; -300 none
    std::string temperature_label;   // that sensor's channel label or name
    uint64_t nominal_cpu0 = 0;       // acpi_cppc/nominal_freq of processor 0, MHz
    // The processor's cpufreq values (an empty record when it has none).
    const Freq& freq_of(int32_t cpu) const { return snap.freq_of(cpu); }
};

// ---- Cards, in page order (each may come back empty) ----
Card identification_card(const Build& b);
Card topology_card(const Build& b);
Card clock_card(const Build& b);
Card power_card(const Build& b);
Card idle_card(const Build& b);
// `igpu` is the first integrated graphics adapter, or null.
Card power_draw_card(const Build& b, const gpu::Device* igpu);
Card igpu_card(const Build& b, const gpu::Device& igpu);
Card cache_card(const Build& b);
Card cores_card(const Build& b);
// The processor's flags from the block ("flags", else "Features"),
// trimmed, empty items dropped, in text order.
std::vector<std::string> cpu_flags(const CpuInfoBlock& block);
// The SMT chip is shown only when `smt_active` (see smt_active below).
Card features_card(const std::vector<std::string>& flags, bool smt_active);
Card tlb_card();
Card vulnerabilities_card();
Card flags_card(std::vector<std::string> flags);

// ---- Helpers of the card builders ----

// Appends a row labelled tr(key) when `value` is not empty.
void add_row(Card& card, const char* key, const std::string& value, const std::string& note,
             const std::string& live = std::string(), const std::string& extra = std::string());
// The number in a sysfs file; 0 when it is missing or holds no number.
uint64_t number_in(const std::string& path);

// ---- Small rules shared with the tests ----

// Whether simultaneous multithreading is in use: the kernel's smt/active
// when it says, else whether some known core runs more than one thread.
bool smt_active(const Build& b);
// The kernel's vulnerability text with its verdict translated.
std::string vuln_text(const std::string& raw);
// The cores card's processor limit: more selected processors get no tiles.
constexpr std::size_t MANY_CPUS = 1024;
// A processor is an efficiency core when its peak speed is below this share
// of the fastest one's. Favoured cores of one core type (Turbo Boost Max,
// preferred cores, the two dies of an X3D part) differ by a few percent;
// the core types of hybrid processors by a fifth or more.
constexpr double EFFICIENCY_SHARE = 0.85;
// The kernel's "transition latency unknown" (CPUFREQ_ETERNAL).
constexpr uint64_t LATENCY_UNKNOWN_NS = 4294967295u;

// The machine field of uname; empty when the call fails.
std::string uname_machine();
using MachineSource = std::string (*)();
// nullptr: the system call. The fixture report shows no architecture, as
// the dumps do not record theirs.
void set_machine_source(MachineSource source);


}  // namespace cpu
}  // namespace probe
