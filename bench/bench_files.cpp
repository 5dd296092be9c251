// The file helpers on a sysfs-like tree of a 256-CPU machine: about 3,000
// small files, read the way the page builders read them.
#include <benchmark/benchmark.h>

#include <memory>

#include "fixture_kit.h"
#include "util.h"

namespace {

// Times small-file reads, directory listing and number formatting, the helpers the pages are built
// on. The tree is written once, on first use, and its size follows from this count. The reading
// benchmarks loop over the same count or over the directories they find, so both keep up if it
// changes; the formatting one needs no tree.
constexpr int CPUS = 256;

const fixture::Tree& tree() {
    static std::unique_ptr<fixture::Tree> t = [] {
        auto tr = std::make_unique<fixture::Tree>();
        for (int c = 0; c < CPUS; ++c) {
            std::string d = "/sys/devices/system/cpu/cpu" + std::to_string(c);
            // Two threads share a core and 128 a package: CPU 5 gets core 2, package 0 and
            // siblings 4-5, while CPU 128 starts package 1. Clearing and setting the lowest bit
            // gives both threads of a pair the same sibling text.
            tr->file(d + "/topology/core_id", std::to_string(c / 2) + "\n");
            tr->file(d + "/topology/physical_package_id", std::to_string(c / 128) + "\n");
            tr->file(d + "/topology/thread_siblings_list", std::to_string(c & ~1) + "-" + std::to_string(c | 1) + "\n");
            tr->file(d + "/cpufreq/scaling_cur_freq", "3600000\n");
            tr->file(d + "/online", "1\n");
            for (int i = 0; i < 4; ++i) {
                std::string x = d + "/cache/index" + std::to_string(i);
                // Indexes 0 and 1 are both level 1, then 2 and 3 are levels 2 and 3.
                tr->file(x + "/level", i < 2 ? "1\n" : (i == 2 ? "2\n" : "3\n"));
                tr->file(x + "/size", "32K\n");
                tr->file(x + "/shared_cpu_list", std::to_string(c) + "\n");
            }
        }
        return tr;
    }();
    return *t;
}

void BM_ReadFile(benchmark::State& state) {
    fixture::Root root(tree().root());
    size_t bytes = 0;
    for (auto _ : state) {
        // Building the path string is part of the timed work, as it is for a caller that reads one
        // file per CPU.
        for (int c = 0; c < CPUS; ++c)
            bytes += util::read_file("/sys/devices/system/cpu/cpu" + std::to_string(c) + "/cpufreq/scaling_cur_freq").size();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * CPUS);
}
BENCHMARK(BM_ReadFile);

void BM_ReadWholeTree(benchmark::State& state) {
    fixture::Root root(tree().root());
    size_t files = 0;
    for (auto _ : state) {
        for (const auto& cpu : util::list_dir("/sys/devices/system/cpu", "cpu")) {
            std::string d = "/sys/devices/system/cpu/" + cpu;
            util::read_file(d + "/topology/core_id");
            // Stands for the four reads around it, outside the cache loop. With three more for
            // each of four caches, a CPU counts 16 files and one pass over the tree 4096.
            files += 4;
            util::read_file(d + "/topology/physical_package_id");
            util::read_file(d + "/topology/thread_siblings_list");
            util::read_file(d + "/online");
            for (const auto& idx : util::list_dir(d + "/cache", "index")) {
                util::read_file(d + "/cache/" + idx + "/level");
                util::read_file(d + "/cache/" + idx + "/size");
                util::read_file(d + "/cache/" + idx + "/shared_cpu_list");
                files += 3;
            }
        }
    }
    benchmark::DoNotOptimize(files);
    // The counter already covers all iterations, so it is not multiplied by them as in
    // BM_ReadFile.
    state.SetItemsProcessed(static_cast<int64_t>(files));
}
BENCHMARK(BM_ReadWholeTree)->Unit(benchmark::kMillisecond);

void BM_ListDirNatural(benchmark::State& state) {
    fixture::Root root(tree().root());
    // The listing is made and freed in each iteration, with 256 names to put in order.
    for (auto _ : state) benchmark::DoNotOptimize(util::list_dir("/sys/devices/system/cpu", "cpu"));
}
BENCHMARK(BM_ListDirNatural);

void BM_FormatNumbers(benchmark::State& state) {
    // Grows with each iteration so the formatters see values of different sizes instead of one
    // constant: the frequency is 100000 kHz at first and 3600000 kHz at the 36th.
    uint64_t v = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(util::fmt_bytes(v * 1234567));
        benchmark::DoNotOptimize(util::fmt_khz(v * 100000));
        ++v;
    }
}
BENCHMARK(BM_FormatNumbers);

}  // namespace
