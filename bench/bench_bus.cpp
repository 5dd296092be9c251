// The PCI and USB pages: the PCI scan with the page built from it on this
// machine and on a fixture machine of 300 functions (the All view and a
// class view), one live refresh of the PCI link rows, and the USB scan with
// its page on a fixture of 100 devices. The ID database is loaded before the
// figures, once, as the program loads it once per run.
#include <benchmark/benchmark.h>

#include <memory>

#include "bus_trees.h"
#include "fixture_kit.h"
#include "hw/ids.h"
#include "probe.h"
#include "util.h"

namespace {

const fixture::Tree& pci300() {
    static std::unique_ptr<fixture::Tree> t = std::make_unique<fixture::Tree>(bustrees::pci_machine(300));
    return *t;
}

const fixture::Tree& usb100() {
    static std::unique_ptr<fixture::Tree> t = std::make_unique<fixture::Tree>(bustrees::usb_machine(100));
    return *t;
}

void BM_PciPageThisMachine(benchmark::State& state) {
    util::set_fixture_root("");
    hw::Ids::reload();
    if (util::list_dir("/sys/bus/pci/devices").empty()) state.SkipWithError("no PCI bus here");
    size_t cards = 0;
    for (auto _ : state) cards = probe::collect_pci(-1).cards.size();
    state.SetLabel(util::fmt_int(util::list_dir("/sys/bus/pci/devices").size()) + " functions, " +
                   util::fmt_int(cards) + " cards");
}
BENCHMARK(BM_PciPageThisMachine)->Unit(benchmark::kMicrosecond);

// The All view (slots, bridge links, class cards) and the class view of the
// drives (one card per function).
void BM_PciPage300(benchmark::State& state) {
    util::set_fixture_root(pci300().root());
    hw::Ids::reload();
    const int filter = static_cast<int>(state.range(0));
    size_t cards = 0;
    for (auto _ : state) cards = probe::collect_pci(filter).cards.size();
    state.SetLabel(util::fmt_int(cards) + " cards");
    util::set_fixture_root("");
}
BENCHMARK(BM_PciPage300)->Arg(-1)->Arg(1)->Unit(benchmark::kMillisecond);

// One tick of the PCI page of 300 functions: every live link row read again.
void BM_PciRefresh300(benchmark::State& state) {
    util::set_fixture_root(pci300().root());
    hw::Ids::reload();
    probe::Page page = probe::collect_pci(-1);
    size_t live = 0;
    for (const probe::Card& c : page.cards)
        for (const probe::Row& r : c.rows) live += !r.live.empty();
    for (auto _ : state) probe::refresh_live_pci(page);
    state.SetLabel(util::fmt_int(live) + " live rows");
    util::set_fixture_root("");
}
BENCHMARK(BM_PciRefresh300)->Unit(benchmark::kMicrosecond);

void BM_UsbPage100(benchmark::State& state) {
    util::set_fixture_root(usb100().root());
    hw::Ids::reload();
    size_t cards = 0;
    for (auto _ : state) cards = probe::collect_usb_page(-1).cards.size();
    state.SetLabel(util::fmt_int(cards) + " cards");
    util::set_fixture_root("");
}
BENCHMARK(BM_UsbPage100)->Unit(benchmark::kMillisecond);

}  // namespace
