// The ID database: reading and parsing the system's pci.ids and usb.ids (the
// cost the first page collection pays), and lookups afterwards.
#include <benchmark/benchmark.h>

#include "hw/ids.h"
#include "util.h"

namespace {

// Finding, reading and parsing both files, as on first use.
void BM_IdsFirstLoad(benchmark::State& state) {
    util::set_fixture_root("");
    for (auto _ : state) hw::Ids::reload();
    const hw::Ids& ids = hw::Ids::instance();
    if (ids.pci_ids_path().empty() || ids.usb_ids_path().empty())
        state.SkipWithError("pci.ids or usb.ids not installed");
    state.SetLabel(ids.pci_ids_path() + " + " + ids.usb_ids_path());
}
BENCHMARK(BM_IdsFirstLoad)->Unit(benchmark::kMillisecond);

// Parsing alone, from texts already in memory.
void BM_IdsParse(benchmark::State& state) {
    util::set_fixture_root("");
    hw::Ids::reload();
    std::string pci = util::read_file_raw(hw::Ids::instance().pci_ids_path());
    std::string usb = util::read_file_raw(hw::Ids::instance().usb_ids_path());
    for (auto _ : state) benchmark::DoNotOptimize(hw::Ids::from_text(pci, usb));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (pci.size() + usb.size())));
}
BENCHMARK(BM_IdsParse)->Unit(benchmark::kMillisecond);

// What naming one PCI device and one USB device costs once loaded.
void BM_IdsLookup(benchmark::State& state) {
    util::set_fixture_root("");
    hw::Ids::reload();
    const hw::Ids& ids = hw::Ids::instance();
    uint16_t dev = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ids.pci_vendor(0x8086));
        benchmark::DoNotOptimize(ids.pci_device(0x8086, dev++));
        benchmark::DoNotOptimize(ids.pci_subsystem(0x1043, 0x8882, 0x8086, 0xa780));
        benchmark::DoNotOptimize(ids.pci_class(0x0c0330));
        benchmark::DoNotOptimize(ids.usb_device(0x1d6b, 0x0002));
    }
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_IdsLookup);

}  // namespace
