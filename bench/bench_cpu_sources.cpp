// The once-a-second paths of the processor data sources: a CPU-load sample
// of /proc/stat with 16, 256 and 1024 processors, and a refresh of 500 hwmon
// channels (plus, for comparison, collecting them).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "fixture_kit.h"
#include "load.h"
#include "probe_cpu_power.h"
#include "sensors.h"

namespace {

// A /proc/stat as a busy machine of `cpus` processors writes it, with the
// long interrupt line behind the processor lines.
std::string proc_stat(int cpus) {
    // The total line is fixed text, not the sum of the processor lines below it.
    std::string s = "cpu  123456789 12345 23456789 987654321 123456 0 234567 0 0 0\n";
    for (int c = 0; c < cpus; ++c)
        s += "cpu" + std::to_string(c) + " " + std::to_string(1234567 + c) + " 123 234567 9876543 1234 0 2345 0 0 0\n";
    s += "intr 123456789";
    // Each counter is one digit and a space, so these 4000 add 8000 bytes to the line whatever the
    // number of processors. That is a fixed cost in every sample, and it weighs most at 16
    // processors.
    for (int i = 0; i < 4000; ++i) s += " " + std::to_string(i % 7);
    // The leading line break ends the interrupt line; without it ctxt would run on from the last
    // counter.
    s += "\nctxt 123456789\nbtime 1700000000\nprocesses 123456\nprocs_running 3\nprocs_blocked 0\n";
    s += "softirq 1 2 3 4 5 6 7 8 9 10 11\n";
    return s;
}

const fixture::Tree& stat_tree(int cpus) {
    static std::map<int, std::unique_ptr<fixture::Tree>> trees;
    // One tree per processor count, filled on first use and shared by later runs with the same
    // count.
    auto& t = trees[cpus];
    if (!t) {
        t = std::make_unique<fixture::Tree>();
        t->file("/proc/stat", proc_stat(cpus));
    }
    return *t;
}

void BM_CpuLoadSample(benchmark::State& state) {
    int cpus = static_cast<int>(state.range(0));
    fixture::Root root(stat_tree(cpus).root());
    // The sampler lives across iterations, as it would in a running program. The file never
    // changes, so every sample after the first finds the same counters: this times reading and
    // parsing, not a moving load.
    load::CpuLoad l;
    for (auto _ : state) {
        l.sample();
        benchmark::DoNotOptimize(l.total());
    }
    state.SetItemsProcessed(state.iterations() * cpus);
}
BENCHMARK(BM_CpuLoadSample)->Arg(16)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

// 500 channels: a package temperature driver of 200 cores, a board monitor
// with temperatures, fans and voltages, and a few small chips.
const fixture::Tree& sensor_tree() {
    // The lambda runs once, on the first call. The channels add up to 200 on hwmon0, 100 + 100 +
    // 80 on hwmon1 and 5 on each of four drives, which is the 500 that BM_SensorsRefresh checks
    // for.
    static std::unique_ptr<fixture::Tree> t = [] {
        auto tr = std::make_unique<fixture::Tree>();
        std::string d = "/sys/class/hwmon/hwmon0";
        tr->file(d + "/name", "coretemp\n");
        for (int i = 1; i <= 200; ++i) {
            std::string b = d + "/temp" + std::to_string(i);
            tr->file(b + "_input", std::to_string(40000 + i) + "\n");
            tr->file(b + "_label", "Core " + std::to_string(i) + "\n");
            // The limits belong to the same channel as the input, so they add files to read when
            // collecting but no entries to the list.
            tr->file(b + "_max", "90000\n");
            tr->file(b + "_crit", "100000\n");
        }
        d = "/sys/class/hwmon/hwmon1";
        tr->file(d + "/name", "nct6798\n");
        for (int i = 1; i <= 100; ++i) tr->file(d + "/temp" + std::to_string(i) + "_input", "35000\n");
        for (int i = 1; i <= 100; ++i) tr->file(d + "/fan" + std::to_string(i) + "_input", "1200\n");
        // Voltages are numbered from 0, temperatures and fans from 1, as hwmon does.
        for (int i = 0; i < 80; ++i) tr->file(d + "/in" + std::to_string(i) + "_input", "1100\n");
        for (int c = 2; c < 6; ++c) {
            d = "/sys/class/hwmon/hwmon" + std::to_string(c);
            tr->file(d + "/name", "nvme\n");
            tr->file(d + "/device/model", "Drive " + std::to_string(c) + "\n");
            for (int i = 1; i <= 5; ++i) tr->file(d + "/temp" + std::to_string(i) + "_input", "38000\n");
        }
        return tr;
    }();
    return *t;
}

void BM_SensorsRefresh(benchmark::State& state) {
    fixture::Root root(sensor_tree().root());
    std::vector<sensors::Reading> list = sensors::collect();
    // A change to the tree or to what counts as a channel would make the figures incomparable with
    // earlier ones, so the run is skipped instead of timed.
    if (list.size() != 500) state.SkipWithError("fixture does not give 500 channels");
    for (auto _ : state) {
        // Works on the list collected before the loop, so finding the chips and channels is not in
        // this figure; BM_SensorsCollect times that.
        sensors::refresh(list);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_SensorsRefresh)->Unit(benchmark::kMicrosecond);

void BM_SensorsCollect(benchmark::State& state) {
    fixture::Root root(sensor_tree().root());
    for (auto _ : state) benchmark::DoNotOptimize(sensors::collect());
}
BENCHMARK(BM_SensorsCollect)->Unit(benchmark::kMillisecond);

void BM_CpuTemperature(benchmark::State& state) {
    fixture::Root root(sensor_tree().root());
    // Uses the same 500-channel tree, so this single value can be set against the cost of
    // refreshing or collecting the whole list.
    for (auto _ : state) benchmark::DoNotOptimize(probe::cpu_temperature(nullptr));
}
BENCHMARK(BM_CpuTemperature)->Unit(benchmark::kMicrosecond);

}  // namespace
