// The memory page: a collection on a desktop tree without and with four
// DDR5 SPD EEPROMs (four slots known from the privileged data), one live
// refresh, the same two on this machine, and the decoding of one SPD image
// (a made-up one and the shared folder's real ones).
#include <benchmark/benchmark.h>

#include <memory>

#include "fixture_kit.h"
#include "hw/root_data.h"
#include "memory_kit.h"
#include "probe.h"
#include "probe_ram.h"
#include "util.h"

namespace {

using memory_kit::GiB_kB;

// A kernel's meminfo of the usual length (some fifty fields).
std::string full_meminfo() {
    // The values agree with the rest of desktop() and with each other, so keep the sums when
    // changing one. MemTotal stays 600 * 1024 kB below 32 GiB, as a kernel reports less than is
    // installed.
    std::vector<std::pair<std::string, uint64_t>> f = {
        {"MemTotal", 32 * GiB_kB - 600 * 1024}, {"MemFree", 9 * GiB_kB}, {"MemAvailable", 21 * GiB_kB},
        {"Buffers", 812344}, {"Cached", 11023456}, {"SwapCached", 0}, {"Active", 9876543}, {"Inactive", 8765432}};
    for (const char* n : {"Active(anon)", "Inactive(anon)", "Active(file)", "Inactive(file)", "Unevictable", "Mlocked"})
        f.push_back({n, 123456});
    // Slab is SReclaimable plus SUnreclaim (786432 + 262144 = 1048576), and the three DirectMap
    // fields add up to 33554432 kB, which is 32 GiB.
    f.insert(f.end(), {{"SwapTotal", 8 * GiB_kB}, {"SwapFree", 7 * GiB_kB}, {"Zswap", 0}, {"Zswapped", 0},
                       {"Dirty", 412}, {"Writeback", 0}, {"AnonPages", 6543210}, {"Mapped", 1234567},
                       {"Shmem", 654321}, {"KReclaimable", 786432}, {"Slab", 1048576}, {"SReclaimable", 786432},
                       {"SUnreclaim", 262144}, {"KernelStack", 24576}, {"PageTables", 65536}, {"SecPageTables", 0},
                       {"NFS_Unstable", 0}, {"Bounce", 0}, {"WritebackTmp", 0}, {"CommitLimit", 26779912},
                       {"Committed_AS", 18874368}, {"VmallocTotal", 34359738367}, {"VmallocUsed", 131072},
                       {"VmallocChunk", 0}, {"Percpu", 16384}, {"HardwareCorrupted", 0}, {"AnonHugePages", 2097152},
                       {"ShmemHugePages", 0}, {"ShmemPmdMapped", 0}, {"FileHugePages", 0}, {"FilePmdMapped", 0},
                       {"HugePages_Total", 0}, {"HugePages_Free", 0}, {"HugePages_Rsvd", 0}, {"HugePages_Surp", 0},
                       {"Hugepagesize", 2048}, {"Hugetlb", 0}, {"DirectMap4k", 22528}, {"DirectMap2M", 2074624},
                       {"DirectMap1G", 31457280}});
    return memory_kit::meminfo(f);
}

// Builds each of the two trees at most once, on the first call that asks for it, and keeps it
// until the program ends. The returned reference therefore stays valid while a fixture::Root
// points at the tree, and repeated runs of a benchmark do not write the files again.
const fixture::Tree& desktop(bool spd) {
    static std::unique_ptr<fixture::Tree> trees[2];
    std::unique_ptr<fixture::Tree>& t = trees[spd];
    if (!t) {
        t = std::make_unique<fixture::Tree>();
        t->file("/proc/meminfo", full_meminfo());
        // The swap area has 1048576 kB in use, the same 1 GiB that SwapTotal less SwapFree gives
        // in the meminfo above.
        t->file("/proc/swaps", "Filename\tType\tSize\tUsed\tPriority\n/dev/nvme0n1p3 partition\t8388604\t1048576\t-2\n");
        t->file("/sys/kernel/mm/transparent_hugepage/enabled", "always [madvise] never\n");
        // Range ends are inclusive: the last range spans 0x780000000 bytes, or 30 GiB, and with
        // the almost 2 GiB below 0x80000000 the map comes close to 32 GiB.
        memory_kit::memmap(*t, {{0x0, 0x9fbff, "System RAM"},
                                {0x9fc00, 0xfffff, "Reserved"},
                                {0x100000, 0x7fffffff, "System RAM"},
                                {0xe0000000, 0xefffffff, "Reserved"},
                                {0x100000000, 0x87fffffff, "System RAM"}});
        // The adapters exist in both trees, so a listing of the i2c devices has entries to pass
        // over even where there is no EEPROM.
        for (int i = 0; i < 8; ++i) t->file("/sys/bus/i2c/devices/i2c-" + std::to_string(i) + "/name", "adapter\n");
        if (spd)
            for (int i = 0; i < 4; ++i) {
                // The names are bus number and hexadecimal address, so the four modules sit on bus
                // 0 at 0x50 to 0x53.
                std::string d = "/sys/bus/i2c/devices/0-005" + std::to_string(i);
                t->file(d + "/name", "spd5118\n");
                t->file(d + "/eeprom", memory_kit::Image().at(520, static_cast<uint8_t>(i)).bytes());
            }
    }
    return *t;
}

// Fills the process-wide RootData with four modules of 16 GiB. It stays changed after the return,
// so callers put an empty one back when they finish.
void four_slots() {
    hw::RootData& rd = hw::RootData::instance();
    // Starting from an empty object matters because the benchmark library may call a benchmark
    // function several times, and push_back would otherwise add to the modules already there.
    rd = hw::RootData();
    for (int i = 0; i < 4; ++i) {
        hw::MemoryModule m;
        m.locator = "DIMM_" + std::to_string(i);
        m.bank = "BANK " + std::to_string(i);
        // The shift needs the 64-bit literal: 16 GiB is 17179869184, too large for a 32-bit int.
        m.size_bytes = 16ull << 30;
        m.type = "DDR5";
        m.configured_speed = "5600 MT/s";
        rd.memory.push_back(m);
    }
    rd.available = true;
}

// Without SPD EEPROMs (arg 0) and with four (arg 1); the EEPROMs are read at
// the first collection of the run, the later ones list the devices only.
void BM_CollectMemory(benchmark::State& state) {
    // The tree is built and the root set before the loop, so writing the fixture files is not
    // timed.
    fixture::Root root(desktop(state.range(0) != 0).root());
    four_slots();
    for (auto _ : state) {
        probe::Page p = probe::collect_memory(-1);
        benchmark::DoNotOptimize(p);
    }
    // Empties the shared data again, or the benchmarks of this machine further down would collect
    // with the four made-up modules.
    hw::RootData::instance() = hw::RootData();
}
BENCHMARK(BM_CollectMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RefreshMemory(benchmark::State& state) {
    fixture::Root root(desktop(true).root());
    four_slots();
    // One page is collected outside the timing and then refreshed in place by each iteration, so
    // the figure leaves out the collection and its EEPROM reads.
    probe::Page p = probe::collect_memory(-1);
    for (auto _ : state) probe::refresh_live_memory(p);
    hw::RootData::instance() = hw::RootData();
}
BENCHMARK(BM_RefreshMemory)->Unit(benchmark::kMicrosecond);

// Sets no fixture root and no module data, so the result depends on the machine it runs on.
void BM_CollectMemoryHere(benchmark::State& state) {
    for (auto _ : state) {
        probe::Page p = probe::collect_memory(-1);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CollectMemoryHere)->Unit(benchmark::kMicrosecond);

void BM_RefreshMemoryHere(benchmark::State& state) {
    probe::Page p = probe::collect_memory(-1);
    for (auto _ : state) probe::refresh_live_memory(p);
}
BENCHMARK(BM_RefreshMemoryHere)->Unit(benchmark::kMicrosecond);

// Decoding one image: made up (arg 0), then the shared folder's images.
void BM_DecodeSpd(benchmark::State& state) {
    std::string bytes = memory_kit::Image().bytes();
    if (state.range(0) > 0) {
        std::string path = fixture::shared(state.range(0) == 1 ? "spd/illumos-MTC40F2046S1RC48BA1.bin"
                                                               : "spd/ubihazard-teamgroup/t-create-expert_6000_38-38-38-78_"
                                                                 "1.25_1x8_16x2_[ctced532g6000hc38adc01]/ud5-6000_0104eef6.spd");
        if (path.empty()) {
            // SkipWithError only marks the run as failed; the return is what keeps the empty path
            // from being read.
            state.SkipWithError("shared fixtures absent");
            return;
        }
        // The file is read once, ahead of the loop, which leaves disk access out of the decoding
        // time.
        bytes = util::read_file_raw(path);
    }
    for (auto _ : state) {
        probe::ram::Spd s = probe::ram::decode_spd(bytes, "/sys/bus/i2c/devices/0-0050/eeprom");
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_DecodeSpd)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kNanosecond);

// Decoding and the card of one module, as a collection that reads it does.
void BM_SpdCard(benchmark::State& state) {
    // The image is decoded once before the loop, so the time per iteration is that of spd_card and
    // of destroying its card.
    probe::ram::Spd s = probe::ram::decode_spd(memory_kit::Image().bytes(), "/sys/bus/i2c/devices/0-0050/eeprom");
    for (auto _ : state) {
        probe::Card c = probe::ram::spd_card(s, 1, 4);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_SpdCard)->Unit(benchmark::kNanosecond);

}  // namespace
