// A generated machine of N logical processors as a Linux x86 kernel shows it
// in /proc and /sys, for the benchmarks that time this program's report and
// tick against lscpu on the same files: two threads per core (numbered all
// first threads, then all second threads), four packages from 256
// processors on (one otherwise), each package its NUMA node, private L1d,
// L1i and L2 caches per core and an L3 per 8 cores, with every attribute
// both programs read (sharing masks and lists, sibling masks and lists,
// cpufreq, cpuidle, vulnerabilities) and /proc/cpuinfo and /proc/stat with a
// block and a line per processor.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace bench_tree {

// Only cpus is stored and the rest follows from it: 16 gives one package of 8 cores, 256 gives
// four packages of 32. The numbering covers 0 to cpus - 1 exactly once when these divisions leave
// no remainder.
struct Shape {
    int cpus = 16;
    int packages() const { return cpus >= 256 ? 4 : 1; }
    int cores() const { return cpus / packages() / 2; }  // per package
    // With 256 processors, package 1, core 3, thread 1 is 1 * 4 * 32 + 1 * 32 + 3 = 163, and its
    // sibling thread 0 is 35. The loop over /proc/cpuinfo in write() inverts this formula, so the
    // two must change together.
    int cpu(int pkg, int core, int thread) const { return thread * packages() * cores() + pkg * cores() + core; }
};

// Creates a folder and its missing parents, one prefix at a time. For "/a/b" it makes "/a" and
// then "/a/b"; starting at 1 skips the leading slash, which would give an empty prefix.
inline bool make_dirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string p = path.substr(0, i);
        // An existing folder is the normal case, since put() walks the whole path again for each
        // file. Other errors end the walk at once.
        if (::mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Writes `text` to root + path, creating the folders; false on failure.
inline bool put(const std::string& root, const std::string& path, const std::string& text) {
    std::string full = root + path;
    // Expects a path that begins with a slash, so that rfind finds one and everything before the
    // last slash is the folder.
    if (!make_dirs(full.substr(0, full.rfind('/')))) return false;
    std::ofstream f(full, std::ios::binary | std::ios::trunc);
    f << text;
    // A failed open leaves the stream in a failed state that the output keeps, so this single test
    // covers it too.
    return static_cast<bool>(f);
}

// Ascending numbers in the kernel's list form ("0-3,8").
inline std::string list(const std::vector<int>& v) {
    // Each pass takes one run of consecutive numbers from i to j. For 0, 1, 2, 3, 8 the first run
    // gives "0-3", the second ",8". Unsorted input would break the runs apart, and an empty vector
    // gives an empty string.
    std::string out;
    for (size_t i = 0; i < v.size();) {
        size_t j = i;
        while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
        if (!out.empty()) out += ",";
        out += std::to_string(v[i]);
        if (j > i) out += "-" + std::to_string(v[j]);
        i = j + 1;
    }
    return out;
}

// The kernel's mask form: 32-bit words in hex, most significant first, as
// many as the machine has processors for.
inline std::string mask(const std::vector<int>& v, int cpus) {
    // Rounds up to whole words: 16 processors need one, 40 need two. Numbers in v must lie below
    // cpus, or the index leaves the vector.
    std::vector<unsigned> words((cpus + 31) / 32, 0);
    // Processor 35 sets bit 3 of word 1, which for 64 processors prints as "00000008,00000000".
    // The order of v does not matter here, unlike in list().
    for (int c : v) words[c / 32] |= 1u << (c % 32);
    std::string out;
    char buf[16];
    // The test decrements i before the body runs, so the unsigned index goes from the last word
    // down to 0 without wrapping, and the comma is left out after word 0.
    for (size_t i = words.size(); i-- > 0;) {
        std::snprintf(buf, sizeof buf, "%08x", words[i]);
        out += buf;
        if (i) out += ",";
    }
    return out;
}

// The whole tree below `root`; false when a file cannot be written.
inline bool write(const std::string& root, const Shape& s) {
    const std::string sys = "/sys/devices/system/cpu";
    const int n = s.cpus;
    bool ok = true;
    // put() stands before the && so that it still runs after an earlier failure: the remaining
    // files are written and ok stays false.
    auto file = [&](const std::string& path, const std::string& text) { ok = put(root, path, text + "\n") && ok; };
    // Writes one set in both forms, as name and name_list. The node and cache files follow other
    // naming patterns and are written singly below.
    auto both = [&](const std::string& dir, const std::string& name, const std::vector<int>& cpus) {
        file(dir + "/" + name, mask(cpus, n));
        file(dir + "/" + name + "_list", list(cpus));
    };
    std::string all = "0-" + std::to_string(n - 1);
    for (const char* f : {"present", "possible", "online"}) file(sys + "/" + f, all);
    // An empty text leaves just the newline that file() adds, meaning that no processor is
    // offline.
    file(sys + "/offline", "");
    file(sys + "/kernel_max", "8191");
    file(sys + "/smt/control", "on");
    file(sys + "/smt/active", "1");
    for (const char* v : {"meltdown", "spectre_v1", "spectre_v2", "mds", "l1tf", "retbleed", "srbds"})
        file(sys + "/vulnerabilities/" + v, "Mitigation: PTI");
    file("/sys/devices/system/node/online", "0-" + std::to_string(s.packages() - 1));
    file("/sys/devices/system/node/possible", "0-" + std::to_string(s.packages() - 1));

    // The totals are a hundred times the counters of one processor's line, whatever n is; they are
    // not summed from the lines added later.
    std::string cpuinfo, stat = "cpu  1000000 200 300000 90000000 5000 0 2000 0 0 0\n";
    // The four arrays share the cache index: L1 data, L1 instruction, L2, L3. Size is ways times
    // sets times the 64-byte line, for example 12 * 64 * 64 = 49152 bytes = 48K, so change them
    // together.
    const char* types[] = {"Data", "Instruction", "Unified", "Unified"};
    const char* sizes[] = {"48K", "32K", "2048K", "32768K"};
    const char* ways[] = {"12", "8", "16", "16"};
    const char* sets[] = {"64", "64", "2048", "32768"};
    for (int p = 0; p < s.packages(); ++p) {
        std::vector<int> pkg;
        for (int t = 0; t < 2; ++t)
            for (int c = 0; c < s.cores(); ++c) pkg.push_back(s.cpu(p, c, t));
        // list() needs ascending numbers. Package 1 of 256 processors comes out as
        // "32-63,160-191".
        std::sort(pkg.begin(), pkg.end());
        std::string node = "/sys/devices/system/node/node" + std::to_string(p);
        file(node + "/cpumap", mask(pkg, n));
        file(node + "/cpulist", list(pkg));
        file(node + "/meminfo", "Node " + std::to_string(p) + " MemTotal:       67108864 kB\nNode " +
                                    std::to_string(p) + " MemFree:        33554432 kB");
        std::string dist;
        // Distance 10 to the node itself and 21 to the others, so node 1 of four reads "21 10 21
        // 21".
        for (int q = 0; q < s.packages(); ++q) dist += (q ? " " : "") + std::string(q == p ? "10" : "21");
        file(node + "/distance", dist);
        for (int c = 0; c < s.cores(); ++c) {
            std::vector<int> core = {s.cpu(p, c, 0), s.cpu(p, c, 1)};
            std::vector<int> l3;
            // Integer division gives the first core of the group of eight: core 13 has g = 8 and
            // shares its L3 with cores 8 to 15. The min() below cuts the last group short when the
            // core count is no multiple of 8.
            int g = c / 8 * 8;
            for (int t = 0; t < 2; ++t)
                for (int k = g; k < std::min(g + 8, s.cores()); ++k) l3.push_back(s.cpu(p, k, t));
            std::sort(l3.begin(), l3.end());
            for (int t = 0; t < 2; ++t) {
                int cpu = s.cpu(p, c, t);
                std::string d = sys + "/cpu" + std::to_string(cpu);
                // Processor 0 gets no such file, as on x86 kernels where the boot processor cannot
                // be taken offline.
                if (cpu != 0) file(d + "/online", "1");
                std::string top = d + "/topology";
                file(top + "/physical_package_id", std::to_string(p));
                file(top + "/die_id", "0");
                file(top + "/cluster_id", std::to_string(c));
                // Core numbers start again at 0 in each package, so a core is identified only
                // together with its package id.
                file(top + "/core_id", std::to_string(c));
                // The kernel has older and newer names for the same sets, thread_siblings beside
                // core_cpus and core_siblings beside package_cpus. Both get the same members, and
                // the die equals the package because die_id is 0 throughout.
                both(top, "core_cpus", core);
                both(top, "thread_siblings", core);
                both(top, "cluster_cpus", core);
                both(top, "core_siblings", pkg);
                both(top, "package_cpus", pkg);
                both(top, "die_cpus", pkg);
                for (int i = 0; i < 4; ++i) {
                    std::string x = d + "/cache/index" + std::to_string(i);
                    // Indexes 0 and 1 are both level 1; from 2 on the index is the level.
                    file(x + "/level", std::to_string(i < 2 ? 1 : i));
                    file(x + "/type", types[i]);
                    file(x + "/size", sizes[i]);
                    file(x + "/ways_of_associativity", ways[i]);
                    file(x + "/number_of_sets", sets[i]);
                    file(x + "/coherency_line_size", "64");
                    file(x + "/physical_line_partition", "1");
                    // Private caches take the core's number, the L3 its group's: cores 8 to 15
                    // have L3 id 1.
                    file(x + "/id", std::to_string(i < 3 ? c : g / 8));
                    file(x + "/shared_cpu_map", mask(i < 3 ? core : l3, n));
                    file(x + "/shared_cpu_list", list(i < 3 ? core : l3));
                }
                std::string f = d + "/cpufreq";
                // Each processor gets its own value in kHz, processor 10 for instance 2001000, so
                // a mixed-up reading shows.
                file(f + "/scaling_cur_freq", std::to_string(2000000 + cpu * 100));
                file(f + "/cpuinfo_min_freq", "800000");
                file(f + "/cpuinfo_max_freq", "4500000");
                file(f + "/scaling_min_freq", "800000");
                file(f + "/scaling_max_freq", "4500000");
                file(f + "/scaling_governor", "powersave");
                file(f + "/scaling_driver", "intel_pstate");
                // State 0 is the polling state with latency 0, followed by C1 and C2 with 10 and
                // 20.
                for (int st = 0; st < 3; ++st) {
                    std::string x = d + "/cpuidle/state" + std::to_string(st);
                    file(x + "/name", st == 0 ? "POLL" : "C" + std::to_string(st));
                    file(x + "/desc", st == 0 ? "CPUIDLE CORE POLL IDLE" : "MWAIT 0x" + std::to_string(st));
                    file(x + "/latency", std::to_string(st * 10));
                    file(x + "/time", std::to_string(1000000 + st * 7777));
                }
            }
        }
    }
    // Both /proc files list processors in ascending number, while the loops above go by package
    // and core, hence a separate pass.
    for (int cpu = 0; cpu < n; ++cpu) {
        // Undoes Shape::cpu: for 163 of 256 processors, t = 163 / 128 = 1 and rest = 35, which
        // gives package 1 and core 3.
        int t = cpu / (s.packages() * s.cores()), rest = cpu % (s.packages() * s.cores());
        int p = rest / s.cores(), c = rest % s.cores();
        (void)t;
        cpuinfo += "processor\t: " + std::to_string(cpu) +
                   "\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 143\n"
                   "model name\t: Intel(R) Xeon(R) Platinum 8480+\nstepping\t: 8\nmicrocode\t: 0x2b000461\n"
                   "cpu MHz\t\t: 2000.000\ncache size\t: 107520 KB\nphysical id\t: " +
                   std::to_string(p) + "\nsiblings\t: " + std::to_string(2 * s.cores()) +
                   "\ncore id\t\t: " + std::to_string(c) + "\ncpu cores\t: " + std::to_string(s.cores()) +
                   "\napicid\t\t: " + std::to_string(cpu) + "\ninitial apicid\t: " + std::to_string(cpu) +
                   "\nfpu\t\t: yes\nfpu_exception\t: yes\ncpuid level\t: 31\nwp\t\t: yes\n"
                   "flags\t\t: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov pat pse36 clflush dts "
                   "acpi mmx fxsr sse sse2 ss ht tm pbe syscall nx pdpe1gb rdtscp lm constant_tsc art arch_perfmon "
                   "pebs bts rep_good nopl xtopology nonstop_tsc cpuid aperfmperf tsc_known_freq pni pclmulqdq dtes64 "
                   "monitor ds_cpl vmx smx est tm2 ssse3 sdbg fma cx16 xtpr pdcm pcid dca sse4_1 sse4_2 x2apic movbe "
                   "popcnt tsc_deadline_timer aes xsave avx f16c rdrand lahf_lm abm 3dnowprefetch cpuid_fault epb cat_l3 "
                   "cat_l2 cdp_l3 invpcid_single intel_ppin cdp_l2 ssbd mba ibrs ibpb stibp ibrs_enhanced tpr_shadow "
                   "flexpriority ept vpid ept_ad fsgsbase tsc_adjust bmi1 avx2 smep bmi2 erms invpcid cqm rdt_a avx512f "
                   "avx512dq rdseed adx smap avx512ifma clflushopt clwb intel_pt avx512cd sha_ni avx512bw avx512vl "
                   "xsaveopt xsavec xgetbv1 xsaves cqm_llc cqm_occup_llc cqm_mbm_total cqm_mbm_local split_lock_detect "
                   "avx_vnni avx512_bf16 wbnoinvd dtherm ida arat pln pts hfi vnmi avx512vbmi umip pku ospke waitpkg "
                   "avx512_vbmi2 gfni vaes vpclmulqdq avx512_vnni avx512_bitalg tme avx512_vpopcntdq la57 rdpid "
                   "bus_lock_detect cldemote movdiri movdir64b enqcmd fsrm md_clear serialize tsxldtrk pconfig "
                   "arch_lbr ibt amx_bf16 avx512_fp16 amx_tile amx_int8 flush_l1d arch_capabilities\n"
                   "bugs\t\t: spectre_v1 spectre_v2 spec_store_bypass swapgs eibrs_pbrsb\nbogomips\t: 4000.00\n"
                   "clflush size\t: 64\ncache_alignment\t: 64\naddress sizes\t: 46 bits physical, 57 bits virtual\n"
                   "power management:\n\n";
        // The counters are the same for each processor and nothing here advances them, so two
        // samples of this tree show no difference.
        stat += "cpu" + std::to_string(cpu) + " 10000 2 3000 900000 50 0 20 0 0 0\n";
    }
    stat += "intr 123456789 0 0 0\nctxt 987654321\nbtime 1700000000\nprocesses 123456\nprocs_running 2\n"
            "procs_blocked 0\nsoftirq 1234567 0 0 0 0 0 0 0 0 0 0\n";
    // Uses put() directly because both texts already end in a newline, and file() would add
    // another.
    ok = put(root, "/proc/cpuinfo", cpuinfo) && ok;
    ok = put(root, "/proc/stat", stat) && ok;
    file("/proc/uptime", "100000.00 3000000.00");
    file("/proc/meminfo", "MemTotal:       268435456 kB\nMemFree:        134217728 kB\nMemAvailable:   200000000 kB");
    return ok;
}

}  // namespace bench_tree
