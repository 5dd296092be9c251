// The ID database: reading and parsing the system's pci.ids and usb.ids (the
// cost the first page collection pays), and lookups afterwards; and one
// collection of graphics adapters, which names them from the database and
// which the live refreshers repeat every second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include <libdrm/amdgpu_drm.h>
#include <libdrm/i915_drm.h>

#include "drm_replay.h"
#include "fixture_kit.h"
#include "gpu.h"
#include "hw/ids.h"
#include "util.h"

namespace {

// Building the database and the first lookups, as on first use: pci.ids is
// indexed, and the blocks of the vendors and classes asked for read and
// parsed, by the first lookups; usb.ids read and parsed whole by the first
// USB one. Each round drops the database of the round before, which holds
// just the few vendors and classes asked for.
void BM_IdsFirstLoad(benchmark::State& state) {
    util::set_fixture_root("");
    hw::Ids::reload();
    std::string pci_path = hw::Ids::instance().pci_ids_path();
    std::string usb_path = hw::Ids::instance().usb_ids_path();
    if (pci_path.empty() || usb_path.empty()) state.SkipWithError("pci.ids or usb.ids not installed");
    for (auto _ : state) {
        hw::Ids::reload();
        const hw::Ids& ids = hw::Ids::instance();
        benchmark::DoNotOptimize(ids.pci_device(0x8086, 0xa780));
        benchmark::DoNotOptimize(ids.pci_device(0x1002, 0x164e));
        benchmark::DoNotOptimize(ids.pci_class(0x0c0330));
        benchmark::DoNotOptimize(ids.usb_device(0x1d6b, 0x0002));
    }
    state.SetLabel(pci_path + " + " + usb_path);
}
BENCHMARK(BM_IdsFirstLoad)->Unit(benchmark::kMillisecond);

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

// A laptop with an amdgpu APU (driver queries answered from a recording) and
// a discrete GeForce, with connectors, DPM tables, IP blocks and hwmon.
const fixture::Tree& laptop() {
    static std::unique_ptr<fixture::Tree> t = [] {
        auto tree = std::make_unique<fixture::Tree>();
        drm_amdgpu_info_device info;
        std::memset(&info, 0, sizeof info);
        info.cu_active_number = 12;
        info.num_shader_engines = 1;
        info.ids_flags = AMDGPU_IDS_FLAGS_FUSION;
        info.vram_type = 12;
        drm_amdgpu_info_video_caps caps;
        std::memset(&caps, 0, sizeof caps);
        for (auto& c : caps.codec_info) c = {1, 4096, 2304, 0, 0, 0};
        drm_amdgpu_memory_info mem;
        std::memset(&mem, 0, sizeof mem);
        mem.vram.total_heap_size = 512u << 20;
        mem.gtt.total_heap_size = 16ull << 30;
        fixture::DrmRecording rec;
        rec.amdgpu(AMDGPU_INFO_DEV_INFO, 0, info)
            .amdgpu(AMDGPU_INFO_VIDEO_CAPS, 0, caps)
            .amdgpu(AMDGPU_INFO_VIDEO_CAPS, 1, caps)
            .amdgpu(AMDGPU_INFO_MEMORY, 0, mem);
        for (uint32_t fw = 1; fw <= 20; ++fw) rec.amdgpu(AMDGPU_INFO_FW_VERSION, fw, drm_amdgpu_info_firmware{fw, 1});
        for (uint32_t s = 1; s <= 7; ++s) rec.amdgpu(AMDGPU_INFO_SENSOR, s, uint32_t{1000 + s});
        fixture::DrmCard apu(*tree, "card1", "0000:c4:00.0", "amdgpu", 0x1002, 0x15bf);
        apu.render_node("renderD128", rec)
            .file("pp_dpm_sclk", "0: 800Mhz\n1: 1900Mhz *\n2: 2700Mhz\n")
            .file("pp_dpm_mclk", "0: 400Mhz\n1: 2800Mhz *\n")
            .file("pp_dpm_fclk", "0: 800Mhz\n1: 1600Mhz *\n")
            .file("mem_info_vram_total", "536870912\n")
            .file("mem_info_gtt_total", "17179869184\n")
            .file("hwmon/hwmon5/temp1_input", "48000\n")
            .connector("eDP-1", "connected\n", "2880x1800\n")
            .connector("DP-1", "disconnected\n", "")
            .connector("DP-2", "disconnected\n", "");
        for (const char* id : {"11", "12", "1", "2", "271", "35", "42", "28", "34"}) apu.ip(id, "11", "0", "3\n");
        fixture::DrmCard(*tree, "card0", "0000:01:00.0", "nouveau", 0x10de, 0x1d10)
            .file("hwmon/hwmon2/temp1_input", "41000\n")
            .connector("HDMI-A-1", "disconnected\n", "");
        return tree;
    }();
    return *t;
}

void BM_GpuCollect(benchmark::State& state) {
    fixture::Root root(laptop().root());
    hw::Ids::reload();  // the tree has no ID files: not part of the figure
    fixture::DrmReplay replay;
    size_t n = 0;
    for (auto _ : state) n += gpu::collect().size();
    benchmark::DoNotOptimize(n);
    state.SetLabel(std::to_string(replay.log().size() / std::max<size_t>(1, state.iterations())) +
                   " driver requests a collection");
}
BENCHMARK(BM_GpuCollect)->Unit(benchmark::kMicrosecond);

}  // namespace
