// One tick of the window without its labels: a load sample and the live
// refresh of every page (tabs::refresh_live), or of the two processor pages
// alone (BM_ProcessorTick*), on the generated machines of
// cpu_tree.h (16 to 4096 processors, read through the tests' fixture root,
// which resolves every path part by part) and on this machine. The
// processor time per tick is the figure to read (Google Benchmark's CPU
// column). bench/sysroot.sh also runs the *ThisMachine ones with each
// generated machine mounted over the real paths, without the fixture root.
#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <memory>

#include "cpu_tree.h"
#include "fixture_kit.h"
#include "load.h"
#include "probe.h"
#include "probe_topology.h"
#include "tabs.h"

namespace {

const fixture::TempDir& machine(int cpus) {
    static std::map<int, std::unique_ptr<fixture::TempDir>> trees;
    auto& t = trees[cpus];
    if (!t) {
        t = std::make_unique<fixture::TempDir>();
        bench_tree::Shape shape;
        shape.cpus = cpus;
        bench_tree::write(t->path(), shape);
    }
    return *t;
}

// Every page collected as the window does, then one tick per iteration:
// all of it, or only the load sample and the two processor pages' refresh
// (with one reading of the frequencies between them).
void run_ticks(benchmark::State& state, bool all_pages) {
    std::array<probe::Page, tabs::COUNT> store;
    tabs::Pages pages;
    for (int i = 0; i < tabs::COUNT; ++i) pages[i] = &store[i];
    tabs::collect_all(pages, tabs::ALL);
    load::CpuLoad load;
    load.sample();
    for (auto _ : state) {
        load.sample();
        if (all_pages) {
            tabs::refresh_live(pages);
        } else {
            probe::topo::CurFreqs freqs;
            probe::refresh_live_cpu(store[static_cast<int>(tabs::Id::Cpu)], freqs);
            probe::refresh_live_topology(store[static_cast<int>(tabs::Id::Topo)], freqs);
        }
        benchmark::DoNotOptimize(store);
    }
}

void BM_Tick(benchmark::State& state) {
    fixture::Root root(machine(static_cast<int>(state.range(0))).path());
    run_ticks(state, true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Tick)->Arg(16)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_ProcessorTick(benchmark::State& state) {
    fixture::Root root(machine(static_cast<int>(state.range(0))).path());
    run_ticks(state, false);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProcessorTick)->Arg(16)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_TickThisMachine(benchmark::State& state) { run_ticks(state, true); }
BENCHMARK(BM_TickThisMachine)->Unit(benchmark::kMicrosecond);

void BM_ProcessorTickThisMachine(benchmark::State& state) { run_ticks(state, false); }
BENCHMARK(BM_ProcessorTickThisMachine)->Unit(benchmark::kMicrosecond);

}  // namespace
