// Collection and live refresh of the topology page on fake machines of 16,
// 256 and 1024 logical processors (two threads per core, L3 per 8 cores, one
// NUMA node per package).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "fake_cpus.h"
#include "fixture_kit.h"
#include "probe.h"

namespace {

// Keeps one tree per processor count for the whole run, so benchmarks of the same size share it
// and only the first pays for writing it, outside its timed loop.
const fixture::Tree& machine(int threads) {
    static std::map<int, std::unique_ptr<fixture::Tree>> trees;
    // Indexing inserts a null pointer for a new count, which the test below takes as the sign to
    // build.
    auto& t = trees[threads];
    if (!t) {
        t = std::make_unique<fixture::Tree>();
        fake::add(*t, fake::bench_machine(threads));
    }
    return *t;
}

void BM_CollectTopology(benchmark::State& state) {
    fixture::Root root(machine(static_cast<int>(state.range(0))).root());
    for (auto _ : state) {
        probe::Page p = probe::collect_topology(-1);
        benchmark::DoNotOptimize(p);
    }
    // Counting processors as items turns the rate into processors per second, which can be
    // compared across machine sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollectTopology)->Arg(16)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_CollectOnePackage(benchmark::State& state) {
    fixture::Root root(machine(static_cast<int>(state.range(0))).root());
    for (auto _ : state) {
        // Passes 1 where the other benchmarks here pass -1.
        probe::Page p = probe::collect_topology(1);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CollectOnePackage)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_RefreshTopology(benchmark::State& state) {
    fixture::Root root(machine(static_cast<int>(state.range(0))).root());
    // Collected once, untimed; the iterations then refresh this same page.
    probe::Page p = probe::collect_topology(-1);
    for (auto _ : state) probe::refresh_live_topology(p);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RefreshTopology)->Arg(16)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
