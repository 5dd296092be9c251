// The storage page: a whole collection on this machine and on a fixture of
// 64 drives with 500 partitions, the drive scan alone on that fixture, and
// one live refresh of each page.
#include <benchmark/benchmark.h>

#include <memory>

#include "disk_fixtures.h"
#include "fixture_kit.h"
#include "probe.h"
#include "probe_disk.h"

namespace {

// Times the storage page at three depths: the drive scan alone, the whole page, and a refresh of a
// page already built. The fixture is made on first use and shared by the benchmarks that put a
// Root on it; those without one read the host's drives.
const fixture::Tree& many() {
    static std::unique_ptr<fixture::Tree> t = std::make_unique<fixture::Tree>(diskfix::many_drives(64, 500));
    return *t;
}

void BM_CollectDiskThisMachine(benchmark::State& state) {
    // Summed over all iterations, so it is not the card count of one page; it just keeps the
    // results in use.
    size_t cards = 0;
    for (auto _ : state) cards += probe::collect_disk(-1).cards.size();
    benchmark::DoNotOptimize(cards);
}
BENCHMARK(BM_CollectDiskThisMachine)->Unit(benchmark::kMillisecond);

void BM_CollectDisk64Drives500Partitions(benchmark::State& state) {
    fixture::Root root(many().root());
    size_t cards = 0;
    for (auto _ : state) cards += probe::collect_disk(-1).cards.size();
    benchmark::DoNotOptimize(cards);
}
BENCHMARK(BM_CollectDisk64Drives500Partitions)->Unit(benchmark::kMillisecond);

// The same tree as the full collection above, so the difference between the two figures is what
// building the page adds to the scan.
void BM_CollectDisksScan64Drives(benchmark::State& state) {
    fixture::Root root(many().root());
    size_t n = 0;
    for (auto _ : state) n += probe::disk::collect_disks().size();
    benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_CollectDisksScan64Drives)->Unit(benchmark::kMillisecond);

void BM_RefreshLiveDiskThisMachine(benchmark::State& state) {
    probe::Page page = probe::collect_disk(-1);
    for (auto _ : state) probe::refresh_live_disk(page);
}
BENCHMARK(BM_RefreshLiveDiskThisMachine)->Unit(benchmark::kMicrosecond);

void BM_RefreshLiveDisk64Drives(benchmark::State& state) {
    fixture::Root root(many().root());
    // Collected under the same Root that the refreshes run under, so the page and the files read
    // again belong to the same drives.
    probe::Page page = probe::collect_disk(-1);
    for (auto _ : state) probe::refresh_live_disk(page);
}
BENCHMARK(BM_RefreshLiveDisk64Drives)->Unit(benchmark::kMicrosecond);

}  // namespace
