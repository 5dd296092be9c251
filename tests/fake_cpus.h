// A fake processor tree as Linux publishes it, for the topology tests and
// benchmarks: packages × cores × threads, numbered the way x86 kernels number
// them (all first threads, then all second threads), with private L1d, L1i
// and L2 caches per core, L3 caches shared by groups of cores, a NUMA node per
// package and a current frequency per processor. Offline processors keep only
// their cpuN directory with "online" 0, as the kernel leaves them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "fixture_kit.h"

namespace fake {

struct Cpus {
    int packages = 1;
    int cores = 4;    // per package
    int threads = 2;  // per core
    int l3_cores = 0;  // cores per L3 cache; 0 = one L3 per package
    bool numa = true;  // one NUMA node per package
    std::set<int> offline;

    int count() const { return packages * cores * threads; }
    int cpu(int pkg, int core, int thread) const { return thread * packages * cores + pkg * cores + core; }
};

// The benchmarks' machine of `threads` logical processors: two threads per
// core, an L3 cache per 8 cores, four packages from 256 processors on.
inline Cpus bench_machine(int threads) {
    Cpus f;
    f.packages = threads >= 256 ? 4 : 1;
    f.threads = 2;
    f.cores = threads / f.packages / f.threads;
    f.l3_cores = 8;
    return f;
}

// Ascending numbers in the kernel's list form ("0-3,8").
inline std::string list(const std::vector<int>& v) {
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

inline void add(fixture::Tree& t, const Cpus& f) {
    const std::string sys = "/sys/devices/system/cpu";
    auto online = [&f](int c) { return f.offline.count(c) == 0; };
    auto cpus_of = [&](int pkg, int core_from, int core_to) {
        std::vector<int> v;
        for (int th = 0; th < f.threads; ++th)
            for (int c = core_from; c < core_to; ++c)
                if (online(f.cpu(pkg, c, th))) v.push_back(f.cpu(pkg, c, th));
        std::set<int> s(v.begin(), v.end());
        return std::vector<int>(s.begin(), s.end());
    };
    std::vector<int> on, off;
    for (int c = 0; c < f.count(); ++c) (online(c) ? on : off).push_back(c);
    t.file(sys + "/present", "0-" + std::to_string(f.count() - 1) + "\n");
    t.file(sys + "/possible", "0-" + std::to_string(f.count() - 1) + "\n");
    t.file(sys + "/online", list(on) + "\n");
    t.file(sys + "/offline", list(off) + "\n");
    t.file(sys + "/smt/control", f.threads > 1 ? (off.empty() ? "on\n" : "off\n") : "notsupported\n");
    int l3 = f.l3_cores > 0 ? f.l3_cores : f.cores;
    for (int p = 0; p < f.packages; ++p) {
        std::string pkg_list = list(cpus_of(p, 0, f.cores));
        for (int core = 0; core < f.cores; ++core) {
            std::string core_list = list(cpus_of(p, core, core + 1));
            int g = core / l3 * l3;
            std::string l3_list = list(cpus_of(p, g, std::min(g + l3, f.cores)));
            for (int th = 0; th < f.threads; ++th) {
                int c = f.cpu(p, core, th);
                std::string d = sys + "/cpu" + std::to_string(c);
                t.file(d + "/online", online(c) ? "1\n" : "0\n");
                if (!online(c)) continue;
                t.file(d + "/topology/physical_package_id", std::to_string(p) + "\n");
                t.file(d + "/topology/die_id", "0\n");
                t.file(d + "/topology/core_id", std::to_string(core) + "\n");
                t.file(d + "/topology/package_cpus_list", pkg_list + "\n");
                t.file(d + "/topology/core_siblings_list", pkg_list + "\n");
                t.file(d + "/topology/core_cpus_list", core_list + "\n");
                t.file(d + "/topology/thread_siblings_list", core_list + "\n");
                t.file(d + "/cpufreq/scaling_cur_freq", std::to_string(2000000 + c * 1000) + "\n");
                const char* types[] = {"Data", "Instruction", "Unified", "Unified"};
                const char* sizes[] = {"48K", "32K", "2048K", "32768K"};
                for (int i = 0; i < 4; ++i) {
                    std::string x = d + "/cache/index" + std::to_string(i);
                    t.file(x + "/level", std::to_string(i < 2 ? 1 : i) + "\n");
                    t.file(x + "/type", std::string(types[i]) + "\n");
                    t.file(x + "/size", std::string(sizes[i]) + "\n");
                    t.file(x + "/shared_cpu_list", (i < 3 ? core_list : l3_list) + "\n");
                }
            }
        }
        if (!f.numa) continue;
        std::string n = "/sys/devices/system/node/node" + std::to_string(p);
        std::vector<int> all;
        for (int th = 0; th < f.threads; ++th)
            for (int core = 0; core < f.cores; ++core) all.push_back(f.cpu(p, core, th));
        std::set<int> s(all.begin(), all.end());
        t.file(n + "/cpulist", list(std::vector<int>(s.begin(), s.end())) + "\n");
        t.file(n + "/meminfo", "Node " + std::to_string(p) + " MemTotal:       16777216 kB\nNode " +
                                   std::to_string(p) + " MemFree:        1024 kB\n");
        std::string dist;
        for (int q = 0; q < f.packages; ++q) dist += (q ? " " : "") + std::string(q == p ? "10" : "21");
        t.file(n + "/distance", dist + "\n");
    }
}

}  // namespace fake
