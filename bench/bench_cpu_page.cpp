// Collection and one live refresh of the CPU page on this machine and on fake
// machines of 16, 256 and 1024 logical processors (two threads per core, L3
// per 8 cores, frequencies, idle states, vulnerabilities).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "fake_cpus.h"
#include "fixture_kit.h"
#include "probe.h"

namespace {

// Times collecting and refreshing the CPU page for several machine sizes and for the host. Fixture
// trees are kept in a map by thread count, so each size is written once and then shared by the
// collect and refresh benchmarks. A fixture benchmark holds a Root on its tree for the whole run,
// since a refresh reads the files again; the host ones make no Root.
const fixture::Tree& machine(int threads) {
    static std::map<int, std::unique_ptr<fixture::Tree>> trees;
    // A reference into the map: a new thread count inserts a null pointer, which the block below
    // fills in place.
    auto& t = trees[threads];
    if (!t) {
        t = std::make_unique<fixture::Tree>();
        fake::add(*t, fake::bench_machine(threads));
        std::string info;
        // Each processor adds a block to the cpuinfo text and 13 files of its own: four for
        // frequency and three for each of three idle states. At 1024 threads that is 13,312 files.
        for (int c = 0; c < threads; ++c) {
            info += "processor\t: " + std::to_string(c) +
                    "\nvendor_id\t: GenuineIntel\nmodel name\t: Bench CPU\ncpu MHz\t\t: 2400.000\n"
                    "flags\t\t: fpu tsc ht lm avx2 aes avx512f avx512_vnni constant_tsc\n\n";
            std::string d = "/sys/devices/system/cpu/cpu" + std::to_string(c);
            t->file(d + "/cpufreq/cpuinfo_max_freq", "4500000\n");
            t->file(d + "/cpufreq/cpuinfo_min_freq", "800000\n");
            t->file(d + "/cpufreq/scaling_governor", "powersave\n");
            t->file(d + "/cpufreq/scaling_driver", "intel_pstate\n");
            for (int s = 0; s < 3; ++s) {
                std::string st = d + "/cpuidle/state" + std::to_string(s);
                t->file(st + "/name", "C" + std::to_string(s) + "\n");
                t->file(st + "/latency", "10\n");
                t->file(st + "/time", "123456789\n");
            }
        }
        // Written after the loop because the one file holds the blocks of all processors.
        t->file("/proc/cpuinfo", info);
        t->file("/proc/uptime", "1000.00 900.00\n");
        for (const char* v : {"meltdown", "spectre_v1", "spectre_v2", "mds", "l1tf"})
            t->file(std::string("/sys/devices/system/cpu/vulnerabilities/") + v, "Mitigation: PTI\n");
    }
    return *t;
}

void BM_CollectCpu(benchmark::State& state) {
    fixture::Root root(machine(static_cast<int>(state.range(0))).root());
    for (auto _ : state) {
        probe::Page p = probe::collect_cpu(-1);
        benchmark::DoNotOptimize(p);
    }
    // Counting processors rather than pages gives a rate that can be compared between the sizes:
    // flat if the cost grows in step with the thread count.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollectCpu)->Arg(16)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_RefreshCpu(benchmark::State& state) {
    fixture::Root root(machine(static_cast<int>(state.range(0))).root());
    // The page is built once outside the loop, and each iteration refreshes that same page.
    probe::Page p = probe::collect_cpu(-1);
    for (auto _ : state) probe::refresh_live_cpu(p);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RefreshCpu)->Arg(16)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The result depends on the host's processor count and drivers, so compare it just with runs on
// the same machine.
void BM_CollectCpuThisMachine(benchmark::State& state) {
    for (auto _ : state) {
        probe::Page p = probe::collect_cpu(-1);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CollectCpuThisMachine)->Unit(benchmark::kMillisecond);

void BM_RefreshCpuThisMachine(benchmark::State& state) {
    probe::Page p = probe::collect_cpu(-1);
    for (auto _ : state) probe::refresh_live_cpu(p);
}
BENCHMARK(BM_RefreshCpuThisMachine)->Unit(benchmark::kMicrosecond);

}  // namespace
