// The graphics page: EDID decoding per blob (the 300 real EDIDs of the shared
// fixture folder, else a made-up one), and the collection and one live
// refresh of the page on the largest fixture machine (a laptop with two
// Radeon adapters, tests/gpu_machines.h). Driver requests are answered from
// the recordings in the tree, which costs more than a kernel's answer.
#include <benchmark/benchmark.h>

#include <memory>

#include "drm_replay.h"
#include "fixture_kit.h"
#include "gpu_machines.h"
#include "hw/ids.h"
#include "probe.h"
#include "probe_gpu.h"
#include "util.h"

namespace {

const std::vector<std::string>& edids() {
    static const std::vector<std::string> blobs = [] {
        std::vector<std::string> v;
        const std::string dir = fixture::shared("edid");
        for (const std::string& name : fixture::shared_files("edid", ".bin")) v.push_back(util::read_file_raw(dir + "/" + name));
        if (v.empty()) v.push_back(gpumachines::dell_p2419h());
        return v;
    }();
    return blobs;
}

void BM_ParseEdid(benchmark::State& state) {
    const std::vector<std::string>& blobs = edids();
    size_t i = 0;
    for (auto _ : state) {
        probe::Edid e = probe::parse_edid(blobs[i]);
        benchmark::DoNotOptimize(e);
        if (++i == blobs.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["blobs"] = static_cast<double>(blobs.size());
}
BENCHMARK(BM_ParseEdid);

struct Laptop {
    fixture::Tree tree;
    std::unique_ptr<fixture::Root> root;
    fixture::DrmReplay replay;
    Laptop() {
        gpumachines::amd_hybrid(tree);
        root = std::make_unique<fixture::Root>(tree.root());
        hw::Ids::reload();
    }
};

void BM_CollectGpu(benchmark::State& state) {
    Laptop m;
    for (auto _ : state) {
        probe::Page p = probe::collect_gpu(-1);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CollectGpu)->Unit(benchmark::kMicrosecond);

void BM_RefreshGpu(benchmark::State& state) {
    Laptop m;
    probe::Page p = probe::collect_gpu(-1);
    for (auto _ : state) probe::refresh_live_gpu(p);
}
BENCHMARK(BM_RefreshGpu)->Unit(benchmark::kMicrosecond);

}  // namespace
