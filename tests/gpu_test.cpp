// Graphics adapters: enumeration over fake /sys/class/drm trees, the amdgpu
// and i915 driver queries answered from recorded replies, and live values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <libdrm/amdgpu_drm.h>
#include <libdrm/i915_drm.h>

#include "drm_replay.h"
#include "fixture_kit.h"
#include "gpu.h"
#include "gpu_machines.h"
#include "hw/ids.h"
#include "util.h"

namespace {

// Builds fake /sys, /proc and pci.ids trees plus recorded driver replies, and checks what
// gpu::collect(), gpu::reread_live() and gpu::display_name() make of them. A test fills a
// fixture::Tree, DrmCard adds an adapter to it and render_node() attaches the replies its node
// gives. load() then makes that tree the root and reloads the id database, and this has to happen
// before collect() is called. The replay member logs the requests sent, so a test can check what
// was asked as well as what came out. Where sysfs and the driver both offer a value, the fixtures
// often give them different numbers, which shows the source that won.
constexpr uint64_t MiB = 1ull << 20;
constexpr uint64_t GiB = 1ull << 30;

using gpumachines::codec;

// A Navi 21 board as its driver describes it.
fixture::DrmRecording navi21(bool fusion) {
    drm_amdgpu_info_device info;
    // Fields not set below read as 0. That is what makes the active compute unit count absent, so
    // the number has to be derived from engines, arrays and units.
    std::memset(&info, 0, sizeof info);
    info.device_id = 0x73bf;
    info.num_shader_engines = 1;  // no active-CU count: 1 x 2 x 6 compute units
    info.num_shader_arrays_per_engine = 2;
    // With 1 engine, 2 arrays and 6 units each the result is 12 compute units; AmdgpuDriverDetails
    // expects 768 shader cores from them, 64 per unit.
    info.num_cu_per_sh = 6;
    // Both maximum clocks are in kHz and are expected unchanged in max_engine_khz and
    // max_memory_khz, unlike the clock sensors below, which answer in MHz.
    info.max_engine_clock = 2500000;
    info.max_memory_clock = 1000000;
    // The one field that depends on the parameter. A device reply without this flag counts as the
    // driver saying discrete, which is different from no reply at all.
    info.ids_flags = fusion ? AMDGPU_IDS_FLAGS_FUSION : 0;
    info.vram_type = AMDGPU_VRAM_TYPE_GDDR6;
    info.vram_bit_width = 256;

    // Decoding and encoding are two separate replies that end up in one list by codec. AVC is in
    // both and becomes a single H.264 entry, HEVC only decodes and AV1 only encodes.
    drm_amdgpu_info_video_caps dec, enc;
    std::memset(&dec, 0, sizeof dec);
    std::memset(&enc, 0, sizeof enc);
    dec.codec_info[AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_MPEG4_AVC] = codec(4096, 2304);
    dec.codec_info[AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_HEVC] = codec(8192, 4352);
    enc.codec_info[AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_MPEG4_AVC] = codec(4096, 2160);
    enc.codec_info[AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_AV1] = codec(8192, 4352);
    enc.codec_info[AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_VP9] = codec(0, 0);
    // Has to follow the assignment above, which replaces the whole entry. With valid at 0, VP9
    // must not show up: the test expects exactly three codecs.
    enc.codec_info[AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_VP9].valid = 0;

    drm_amdgpu_memory_info mem;
    std::memset(&mem, 0, sizeof mem);
    // 8 GiB of video memory against 24 GiB of GTT would read as integrated by the totals alone, so
    // this board also checks that the driver's own word outranks them.
    mem.vram.total_heap_size = 8 * GiB;
    mem.vram.heap_usage = 1 * GiB;
    mem.cpu_accessible_vram.total_heap_size = 256 * MiB;
    mem.gtt.total_heap_size = 24 * GiB;
    mem.gtt.heap_usage = 100 * MiB;

    fixture::DrmRecording r;
    // Each reply is stored under its query and sub-query. The sensors use different units: 1850
    // MHz becomes 1850000 kHz, 52000 millidegrees 52.0 °C, 28 is watts already, and 900 mV becomes
    // 0.9 V.
    r.amdgpu(AMDGPU_INFO_DEV_INFO, 0, info)
        .amdgpu(AMDGPU_INFO_VIDEO_CAPS, AMDGPU_INFO_VIDEO_CAPS_DECODE, dec)
        .amdgpu(AMDGPU_INFO_VIDEO_CAPS, AMDGPU_INFO_VIDEO_CAPS_ENCODE, enc)
        .amdgpu(AMDGPU_INFO_FW_VERSION, AMDGPU_INFO_FW_GFX_ME, drm_amdgpu_info_firmware{0x20, 40})
        .amdgpu(AMDGPU_INFO_FW_VERSION, AMDGPU_INFO_FW_SMC, drm_amdgpu_info_firmware{0x3a4800, 0})
        .amdgpu(AMDGPU_INFO_FW_VERSION, AMDGPU_INFO_FW_SDMA, drm_amdgpu_info_firmware{0, 7})
        .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GFX_SCLK, uint32_t{1850})
        .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GFX_MCLK, uint32_t{1000})
        .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GPU_TEMP, uint32_t{52000})
        .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GPU_LOAD, uint32_t{37})
        .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GPU_AVG_POWER, uint32_t{28})
        .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_VDDGFX, uint32_t{900})
        .amdgpu(AMDGPU_INFO_MEMORY, 0, mem);
    return r;
}

// Device lines start with a tab and belong to the vendor line above them. Vendor 1234 is left out,
// so card3 of the desktop finds no name and is shown by its numbers.
const char* PCI_IDS =
    "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
    "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
    "8086  Intel Corporation\n"
    "\ta780  Raptor Lake-S GT1 [UHD Graphics 770]\n"
    "10de  NVIDIA Corporation\n"
    "\t1d10  GP108M [GeForce MX150]\n";

// A desktop with a discrete Radeon, a GeForce, the processor's graphics, a
// card without driver and a card entry without device.
struct Desktop {
    Desktop() {
        t.file("/usr/share/misc/pci.ids", PCI_IDS);
        // Several files contradict the recorded replies: 999 bytes of used video memory against 1
        // GiB, 60 °C against 52 and 30 W against 28. The parts given to ip() join into a version:
        // 10, 3, 0 gives "10.3.0", while the empty last part of block 12 gives "3.0".
        fixture::DrmCard(t, "card0", "0000:03:00.0", "amdgpu", 0x1002, 0x73bf)
            .render_node("renderD128", navi21(false))
            .file("vbios_version", "113-D4120100-100\n")
            .file("power_dpm_state", "balanced\n")
            .file("power_dpm_force_performance_level", "auto\n")
            .file("pp_dpm_sclk", "0: 500Mhz\n1: 1800Mhz *\n2: 2400Mhz\n")
            .file("pp_dpm_mclk", "0: 96Mhz\n1: 1000Mhz *\n")
            .file("mem_info_vram_total", "8589934592\n")
            .file("mem_info_gtt_total", "25769803776\n")
            .file("mem_info_vram_used", "999\n")
            .file("hwmon/hwmon3/temp1_input", "60000\n")
            .file("hwmon/hwmon3/power1_average", "30000000\n")
            .ip("11", "10", "3", "0\n")
            .ip("12", "3", "0", "")
            .ip("1", "11", "0", "7\n")
            .ip("271", "3", "0", "0\n")
            .ip("42", "5", "2", "0\n")
            .ip("34", "2", "1", "0\n")
            // ids that name other blocks than GC, VCN, DMU, ATHUB, SDMA, L2, MMHUB
            .ip("5", "11", "0", "0\n")    // FUSE
            .ip("41", "5", "2", "0\n")    // HDP
            .ip("45", "9", "0", "0\n")    // DBGU_IO
            .ip("70", "6", "1", "0\n")    // PCIE
            .ip("91", "6", "0", "0\n")    // LSDMA
            .connector("HDMI-A-1", "disconnected\n", "")
            .connector("DP-1", "connected\n", "2560x1440\n1920x1080\n");
        // No render node here, so live values can come from hwmon alone. Power is in microwatts
        // and temperature in millidegrees: 12500000 is 12.5 W and 47000 is 47 °C.
        fixture::DrmCard(t, "card1", "0000:01:00.0", "nouveau", 0x10de, 0x1d10)
            .file("hwmon/hwmon1/power1_input", "12500000\n")
            .file("hwmon/hwmon2/temp1_input", "47000\n")
            .file("hwmon/hwmon3/temp1_input", "99000\n");
        // card_file() writes into the drm/card2 directory below the device, where the i915
        // frequency files are looked for, whereas file() writes into the device directory itself.
        // The frequencies are in MHz, so 1450 becomes 1450000 kHz.
        fixture::DrmCard(t, "card2", "0000:00:02.0", "i915", 0x8086, 0xa780)
            .render_node("renderD129",
                         fixture::DrmRecording().i915(I915_PARAM_EU_TOTAL, 32).i915(I915_PARAM_SUBSLICE_TOTAL, 2))
            .card_file("gt_cur_freq_mhz", "1450\n")
            .card_file("gt_max_freq_mhz", "1650\n")
            .connector("eDP-1", "connected\n", "1920x1200\n");
        // Neither a driver nor an entry in PCI_IDS: the adapter is still listed, with an empty
        // driver and name.
        fixture::DrmCard(t, "card3", "0000:00:04.0", "", 0x1234, 0x1111);
        // Must not be counted, which is why collect() is expected to return four adapters and not
        // five.
        t.dir("/sys/class/drm/card4/");  // no device directory
        // A render node and the version file sit beside the cards in the real class directory too;
        // neither may be taken for an adapter.
        t.dir("/sys/class/drm/renderD128/");
        t.file("/sys/class/drm/version", "drm 1.1.0 20060810\n");
    }
    // As a member it is built before the constructor body fills it. The tests of live values keep
    // writing to it after load() to change the machine between two reads.
    fixture::Tree t;
};

// Holds what the tests of collected adapters share. GoogleTest creates a new object for each test,
// so root starts out null and replay is constructed again every time.
class Gpu : public ::testing::Test {
protected:
    // the database of the fixture tree, not the host's
    void load(const fixture::Tree& t) {
        // Assigning alone would build the new Root first and destroy the old one afterwards, so
        // whatever the old destructor undoes would come last. This counts in tests that call
        // load() once per table row.
        root.reset();
        root = std::make_unique<fixture::Root>(t.root());
        // Has to come after the new Root is in place, since the reload reads the file below the
        // current root.
        hw::Ids::reload();
    }
    std::unique_ptr<fixture::Root> root;
    // Keeps the requests as text, with the numbers in hexadecimal: "renderD128 amdgpu 1d 1" is the
    // node, the driver, the query and the sub-query. sent_to() gives those of one node without the
    // node name.
    fixture::DrmReplay replay;
};

// Checks the order of the adapters and the fields of each. Integrated ones come first and the rest
// follow by card name, so card2 moves ahead of card0, card1 and card3.
TEST_F(Gpu, DesktopAdaptersIntegratedFirst) {
    Desktop m;
    load(m.t);
    std::vector<gpu::Device> all = gpu::collect();
    // Stops the test on a wrong count, because the code below indexes up to all[3].
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].card, "card2");  // the only integrated one
    EXPECT_EQ(all[1].card, "card0");
    EXPECT_EQ(all[2].card, "card1");
    EXPECT_EQ(all[3].card, "card3");

    const gpu::Device& amd = all[1];
    EXPECT_EQ(amd.pci, "0000:03:00.0");
    EXPECT_EQ(amd.driver, "amdgpu");
    EXPECT_EQ(amd.module, "amdgpu");
    EXPECT_EQ(amd.vendor_id, 0x1002);
    EXPECT_EQ(amd.device_id, 0x73bf);
    EXPECT_EQ(amd.name, "Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]");
    EXPECT_EQ(amd.vendor, "Advanced Micro Devices, Inc. [AMD/ATI]");
    // The file ends in a newline, which must not reach the record; the two power texts below are
    // compared the same way.
    EXPECT_EQ(amd.vbios, "113-D4120100-100");
    EXPECT_EQ(amd.power_state, "balanced");
    EXPECT_EQ(amd.performance_level, "auto");
    // its driver says discrete: less video memory than GTT does not change that
    EXPECT_FALSE(amd.driver_says_integrated);
    EXPECT_TRUE(amd.driver_says_discrete);
    EXPECT_FALSE(amd.integrated);
    EXPECT_EQ(amd.vram_total, 8 * GiB);
    EXPECT_EQ(amd.gtt_total, 24 * GiB);

    // Not an ASSERT, so a wrong count still lets the checks of the other adapters run; the if
    // below keeps the indexing within range.
    EXPECT_EQ(amd.connectors.size(), 2u);
    if (amd.connectors.size() == 2) {
        // DP-1 was added after HDMI-A-1 but is expected first, so the order goes by name and not
        // by how the entries were created. The mode is the first line of the modes file, and empty
        // when that file is.
        EXPECT_EQ(amd.connectors[0].name, "DP-1");
        EXPECT_TRUE(amd.connectors[0].connected);
        EXPECT_EQ(amd.connectors[0].mode, "2560x1440");
        EXPECT_EQ(amd.connectors[1].name, "HDMI-A-1");
        EXPECT_FALSE(amd.connectors[1].connected);
        EXPECT_EQ(amd.connectors[1].mode, "");
    }
    ASSERT_EQ(amd.clocks.size(), 2u);
    EXPECT_EQ(amd.clocks[0].label, "sclk");
    // All levels are kept in file order, and the one marked with a star becomes active_mhz.
    EXPECT_EQ(amd.clocks[0].mhz, (std::vector<uint32_t>{500, 1800, 2400}));
    EXPECT_EQ(amd.clocks[0].active_mhz, 1800u);
    EXPECT_EQ(amd.clocks[1].label, "mclk");
    EXPECT_EQ(amd.clocks[1].mhz, (std::vector<uint32_t>{96, 1000}));

    const gpu::Device& nv = all[2];
    EXPECT_EQ(nv.driver, "nouveau");
    EXPECT_FALSE(nv.integrated);
    EXPECT_EQ(nv.shader_label, "");
    EXPECT_TRUE(nv.connectors.empty());  // card1-... entries would be its own
    // power of the first hwmon chip, temperature of the second, then stop
    EXPECT_DOUBLE_EQ(nv.power_w, 12.5);
    EXPECT_DOUBLE_EQ(nv.temperature_c, 47.0);

    const gpu::Device& intel = all[0];
    EXPECT_EQ(intel.driver, "i915");
    EXPECT_TRUE(intel.integrated);  // no memory totals: Intel's driver decides
    EXPECT_EQ(intel.shader_cores, 32u);
    EXPECT_EQ(intel.shader_label, "Execution Units");
    EXPECT_EQ(intel.compute_units, 2u);
    EXPECT_EQ(intel.cur_khz, 1450000u);
    EXPECT_EQ(intel.sysfs_max_khz, 1650000u);
    EXPECT_EQ(intel.mem_khz, 0u);
    // -1 stands for unknown, because 0 % would be a valid reading of an idle adapter.
    EXPECT_EQ(intel.busy_percent, -1);
    EXPECT_EQ(intel.connectors.size(), 1u);

    const gpu::Device& bare = all[3];
    EXPECT_EQ(bare.driver, "");
    EXPECT_EQ(bare.module, "");
    EXPECT_FALSE(bare.integrated);
    EXPECT_EQ(bare.name, "");
    EXPECT_EQ(gpu::display_name(bare), "1234:1111");

    // only the amdgpu and i915 nodes were asked
    for (const auto& l : replay.log())
        EXPECT_TRUE(l.rfind("renderD128 amdgpu", 0) == 0 || l.rfind("renderD129 i915", 0) == 0) << l;
}

// Follows the replies of navi21() into the record: shader counts, codecs, firmware, IP blocks and
// live values, then checks how often the driver was asked for them.
TEST_F(Gpu, AmdgpuDriverDetails) {
    Desktop m;
    load(m.t);
    // Must exist before collect() runs, because the number of times the node was opened is checked
    // at the end.
    fixture::OpenLog log;
    std::vector<gpu::Device> all = gpu::collect();
    ASSERT_EQ(all.size(), 4u);
    const gpu::Device& amd = all[1];
    EXPECT_EQ(amd.compute_units, 12u);
    EXPECT_EQ(amd.shader_cores, 768u);
    EXPECT_EQ(amd.shader_label, "Compute Units");
    EXPECT_EQ(amd.shader_engines, 1u);
    EXPECT_EQ(amd.max_engine_khz, 2500000u);
    EXPECT_EQ(amd.max_memory_khz, 1000000u);
    EXPECT_EQ(amd.vram_bits, 256u);
    EXPECT_EQ(amd.vram_type, "GDDR6");

    ASSERT_EQ(amd.codecs.size(), 3u);
    EXPECT_EQ(amd.codecs[0].name, "H.264");
    EXPECT_TRUE(amd.codecs[0].decode);
    EXPECT_TRUE(amd.codecs[0].encode);
    // The size is that of the decoder, 4096 x 2304; the encoder's smaller height of 2160 does not
    // lower it.
    EXPECT_EQ(amd.codecs[0].max_width, 4096u);
    EXPECT_EQ(amd.codecs[0].max_height, 2304u);
    EXPECT_EQ(amd.codecs[1].name, "HEVC");
    EXPECT_TRUE(amd.codecs[1].decode);
    EXPECT_FALSE(amd.codecs[1].encode);
    EXPECT_EQ(amd.codecs[2].name, "AV1");  // encode only: after every decoder
    EXPECT_FALSE(amd.codecs[2].decode);
    EXPECT_TRUE(amd.codecs[2].encode);

    ASSERT_EQ(amd.firmwares.size(), 2u);  // SDMA reports version 0
    EXPECT_EQ(amd.firmwares[0].name, "GFX ME");
    EXPECT_EQ(amd.firmwares[0].version, 0x20u);
    EXPECT_EQ(amd.firmwares[0].feature, 40u);
    EXPECT_EQ(amd.firmwares[1].name, "SMC");

    // Copied into pairs so that one comparison covers names, versions, order and number. The five
    // blocks with other ids must be missing from the result.
    std::vector<std::pair<std::string, std::string>> ips;
    for (const auto& ip : amd.ip_blocks) ips.emplace_back(ip.name, ip.version);
    EXPECT_EQ(ips, (std::vector<std::pair<std::string, std::string>>{
                       {"GC", "10.3.0"}, {"VCN", "3.0"}, {"MP1", "11.0.7"}, {"DMU", "3.0.0"},
                       {"SDMA", "5.2.0"}, {"MMHUB", "2.1.0"}}));

    // live values from the driver's sensors; hwmon is not consulted
    EXPECT_EQ(amd.cur_khz, 1850000u);
    EXPECT_EQ(amd.mem_khz, 1000000u);
    EXPECT_EQ(amd.sysfs_max_khz, 2400000u);
    EXPECT_EQ(amd.busy_percent, 37);
    EXPECT_DOUBLE_EQ(amd.temperature_c, 52.0);
    EXPECT_DOUBLE_EQ(amd.power_w, 28.0);
    EXPECT_DOUBLE_EQ(amd.voltage_v, 0.9);
    EXPECT_EQ(amd.vram_used, 1 * GiB);
    EXPECT_EQ(amd.vram_visible, 256 * MiB);
    EXPECT_EQ(amd.gtt_used, 100 * MiB);

    // one ask per collection: the sensors go with the driver details, on
    // the one node those opened, and are not asked again for the live values
    std::vector<std::string> sent = replay.sent_to("renderD128");
    // Query 16 is AMDGPU_INFO_DEV_INFO, and 1d is AMDGPU_INFO_SENSOR with 1 for the shader clock.
    // A count of 2 would mean a second round of requests.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "amdgpu 16 0"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "amdgpu 1d 1"), 1);
    EXPECT_EQ(log.files("/dev/dri/renderD128"), 1);
}

// The node would answer 512 execution units if it were asked, so both the empty log and the count
// of 0 show that the request is withheld from xe. Being integrated and the current clock do not
// depend on it.
TEST_F(Gpu, XeIsNotSentTheI915Request) {
    fixture::Tree t;
    // the same request number means something else to xe
    fixture::DrmCard(t, "card0", "0000:00:02.0", "xe", 0x8086, 0x64a0)
        .render_node("renderD128", fixture::DrmRecording().i915(I915_PARAM_EU_TOTAL, 512))
        .card_file("gt_cur_freq_mhz", "800\n");
    load(t);
    std::vector<gpu::Device> all = gpu::collect();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(replay.log().empty());
    EXPECT_EQ(all[0].shader_cores, 0u);
    EXPECT_EQ(all[0].shader_label, "");
    EXPECT_TRUE(all[0].integrated);
    EXPECT_EQ(all[0].cur_khz, 800000u);
    EXPECT_EQ(all[0].sysfs_max_khz, 0u);
}

// The two i915 parameters are independent. The first card has 6 subslices but no unit count, so it
// keeps compute_units and gets no shader label. On the second, -2 must not turn into a huge
// unsigned number.
TEST_F(Gpu, I915AnswersInPart) {
    fixture::Tree t;
    fixture::DrmCard(t, "card0", "0000:00:02.0", "i915", 0x8086, 0xa780)
        .render_node("renderD128", fixture::DrmRecording().i915(I915_PARAM_SUBSLICE_TOTAL, 6));
    fixture::DrmCard(t, "card1", "0000:00:03.0", "i915", 0x8086, 0xa780)
        .render_node("renderD129", fixture::DrmRecording().i915(I915_PARAM_EU_TOTAL, 0).i915(I915_PARAM_SUBSLICE_TOTAL, -2));
    load(t);
    std::vector<gpu::Device> all = gpu::collect();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].compute_units, 6u);
    EXPECT_EQ(all[0].shader_cores, 0u);
    EXPECT_EQ(all[0].shader_label, "");
    EXPECT_EQ(all[1].compute_units, 0u);  // counts of 0 or less are absent
    EXPECT_EQ(all[1].shader_label, "");
}

// Who counts as integrated: the driver's own word first, then the memory
// totals, then the driver's name.
TEST_F(Gpu, IntegratedDecision) {
    // A row without the driver's word is decided by its totals: 512 MiB against 3 GiB is
    // integrated, while equal totals of 8 GiB are not. With one total missing the comparison is
    // not made and the driver name decides, which for amdgpu gives discrete.
    const struct {
        const char* what;
        const char* driver;
        int says;  // amdgpu device information: -1 none, 0 discrete, 1 integrated
        uint64_t vram, gtt;
        bool integrated;
    } cases[] = {
        {"carve-out", "amdgpu", -1, 512 * MiB, 3 * GiB, true},
        {"equal totals", "amdgpu", -1, 8 * GiB, 8 * GiB, false},
        {"driver says integrated", "amdgpu", 1, 8 * GiB, 2 * GiB, true},
        {"driver says discrete", "amdgpu", 0, 2 * GiB, 16 * GiB, false},
        {"i915 without totals", "i915", -1, 0, 0, true},
        {"xe without totals", "xe", -1, 0, 0, true},
        {"nouveau without totals", "nouveau", -1, 0, 0, false},
        {"amdgpu with one total", "amdgpu", -1, 0, 3 * GiB, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Tree t;
        // Every row uses the same vendor id, even those for i915, xe and nouveau, so the result
        // cannot come from the vendor.
        fixture::DrmCard card(t, "card0", "0000:03:00.0", c.driver, 0x1002, 0x164e);
        // A total of 0 in the table means that the file is not written at all, not that it
        // contains 0.
        if (c.vram) card.file("mem_info_vram_total", std::to_string(c.vram) + "\n");
        if (c.gtt) card.file("mem_info_gtt_total", std::to_string(c.gtt) + "\n");
        // Rows with -1 get no render node, so there is no driver answer to consult. The others get
        // a reply in which nothing but the flag can be set.
        if (c.says >= 0) {
            drm_amdgpu_info_device info;
            std::memset(&info, 0, sizeof info);
            info.ids_flags = c.says ? AMDGPU_IDS_FLAGS_FUSION : 0;
            card.render_node("renderD128", fixture::DrmRecording().amdgpu(AMDGPU_INFO_DEV_INFO, 0, info));
        }
        load(t);
        std::vector<gpu::Device> all = gpu::collect();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].integrated, c.integrated);
        // False both when the driver says discrete and when it says nothing; the field alone does
        // not tell these two apart.
        EXPECT_EQ(all[0].driver_says_integrated, c.says == 1);
    }
}

// Without a render node nothing is sent, and the IP blocks stay empty although the tree has one.
// The load comes from gpu_busy_percent, and the shader clock file supplies both the starred 1800
// MHz as current and the highest level, 2400 MHz, as maximum.
TEST_F(Gpu, AmdgpuWithoutRenderNodeGetsNoDriverData) {
    fixture::Tree t;
    fixture::DrmCard(t, "card0", "0000:03:00.0", "amdgpu", 0x1002, 0x164e)
        .ip("11", "11", "0", "3\n")
        .file("gpu_busy_percent", "12\n")
        .file("pp_dpm_sclk", "0: 500Mhz\n1: 1800Mhz *\n2: 2400Mhz\n")
        .file("hwmon/hwmon0/temp1_input", "0\n")
        .file("hwmon/hwmon1/temp1_input", "55000\n");
    t.dir("/sys/devices/pci0000:00/0000:03:00.0/drm/card0/");  // only card entries below drm/
    load(t);
    std::vector<gpu::Device> all = gpu::collect();
    ASSERT_EQ(all.size(), 1u);
    const gpu::Device& d = all[0];
    EXPECT_TRUE(replay.log().empty());
    EXPECT_TRUE(d.ip_blocks.empty());
    EXPECT_EQ(d.shader_label, "");
    EXPECT_EQ(d.busy_percent, 12);
    EXPECT_EQ(d.cur_khz, 1800000u);
    EXPECT_EQ(d.sysfs_max_khz, 2400000u);
    EXPECT_DOUBLE_EQ(d.temperature_c, 0.0);  // 0 °C is a reading and ends the scan
    EXPECT_DOUBLE_EQ(d.power_w, -1.0);
}

// A power sensor that answers 0 sends the reader to hwmon, where 15250000 microwatts give 15.25 W
// and the temperature is taken along. The load sensor's 0 is kept, and the 55 in gpu_busy_percent
// is not used.
TEST_F(Gpu, AmdgpuPowerSensorOfZeroFallsBackToHwmon) {
    fixture::Tree t;
    drm_amdgpu_info_device info;
    std::memset(&info, 0, sizeof info);
    info.ids_flags = AMDGPU_IDS_FLAGS_FUSION;
    fixture::DrmCard(t, "card0", "0000:c4:00.0", "amdgpu", 0x1002, 0x15bf)
        .render_node("renderD128", fixture::DrmRecording()
                                       .amdgpu(AMDGPU_INFO_DEV_INFO, 0, info)
                                       .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GPU_TEMP, uint32_t{61000})
                                       .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GPU_AVG_POWER, uint32_t{0})
                                       .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GPU_LOAD, uint32_t{0}))
        .file("gpu_busy_percent", "55\n")
        .file("hwmon/hwmon4/temp1_input", "58000\n")
        .file("hwmon/hwmon4/power1_input", "15250000\n");
    load(t);
    std::vector<gpu::Device> all = gpu::collect();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_DOUBLE_EQ(all[0].temperature_c, 58.0);  // hwmon replaces the sensor's 61
    EXPECT_DOUBLE_EQ(all[0].power_w, 15.25);
    EXPECT_EQ(all[0].busy_percent, 0);  // the sensor's 0 % is a reading
    EXPECT_TRUE(all[0].integrated);
}

// A node that answers nothing must leave the record as DefaultsMeanUnknown describes it: failed
// requests may not turn into zeros where 0 would be a reading.
TEST_F(Gpu, NoSourceLeavesEverythingUnknown) {
    fixture::Tree t;
    fixture::DrmCard(t, "card0", "0000:03:00.0", "amdgpu", 0x1002, 0x73bf).render_node("renderD128", fixture::DrmRecording());
    load(t);
    std::vector<gpu::Device> all = gpu::collect();
    ASSERT_EQ(all.size(), 1u);
    const gpu::Device& d = all[0];
    EXPECT_FALSE(replay.log().empty());  // asked, and every request failed
    EXPECT_EQ(d.busy_percent, -1);
    EXPECT_EQ(d.cur_khz, 0u);
    EXPECT_EQ(d.mem_khz, 0u);
    EXPECT_EQ(d.sysfs_max_khz, 0u);
    EXPECT_DOUBLE_EQ(d.temperature_c, -300.0);
    EXPECT_DOUBLE_EQ(d.power_w, -1.0);
    EXPECT_DOUBLE_EQ(d.voltage_v, -1.0);
    // The fields are unsigned, so a single value left over in one of them would show in the sum.
    EXPECT_EQ(d.vram_total + d.vram_used + d.vram_visible + d.gtt_total + d.gtt_used, 0u);
    EXPECT_TRUE(d.codecs.empty());
    EXPECT_TRUE(d.firmwares.empty());
    EXPECT_TRUE(d.clocks.empty());
    EXPECT_FALSE(d.driver_says_discrete);
    EXPECT_FALSE(d.integrated);  // amdgpu without totals is not an Intel driver
}

// Short replies, garbage in sysfs: defaults, never wild numbers.
TEST_F(Gpu, BadInputGivesDefaults) {
    fixture::Tree t;
    // device_id is the first field of the device reply, so these two bytes would show up there if
    // the short reply were used. The record must keep 0x73bf from sysfs.
    uint16_t half = 0x1234;
    fixture::DrmCard(t, "card0", "0000:03:00.0", "amdgpu", 0x1002, 0x73bf)
        .render_node("renderD128", fixture::DrmRecording()
                                       .amdgpu(AMDGPU_INFO_DEV_INFO, 0, half)  // 2 of 448 bytes
                                       .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GFX_SCLK, uint32_t{0xFFFFFFFF}))
        .file("gpu_busy_percent", "garbage\n")
        .file("pp_dpm_sclk", "0: 99999999999999Mhz *\nno colon here\n1: *\n")
        .file("pp_dpm_mclk", "0: 18446744073709551616Mhz\n")
        .file("mem_info_vram_total", "lots\n")
        .file("hwmon/hwmon0/temp1_input", "nan\n")
        .file("hwmon/hwmon0/power1_average", "inf\n");
    load(t);
    std::vector<gpu::Device> all = gpu::collect();
    ASSERT_EQ(all.size(), 1u);
    const gpu::Device& d = all[0];
    EXPECT_EQ(d.busy_percent, 0);  // a text that is no number reads as 0
    EXPECT_EQ(d.compute_units, 0u);
    EXPECT_EQ(d.shader_label, "Compute Units");  // the driver did answer
    EXPECT_EQ(d.device_id, 0x73bf);
    EXPECT_EQ(d.cur_khz, 0xFFFFFFFFu);  // saturated, not wrapped
    EXPECT_EQ(d.vram_total, 0u);
    // "nan" and "inf" become 0 and not the unknown markers -300 and -1, because the files exist
    // and were read.
    EXPECT_DOUBLE_EQ(d.temperature_c, 0.0);
    EXPECT_DOUBLE_EQ(d.power_w, 0.0);
    // 99999999999999 needs more than 32 bits and 18446744073709551616 is 2 to the power of 64.
    // With the lines without a number dropped as well no level is left, and a clock without levels
    // is not listed.
    ASSERT_EQ(d.clocks.size(), 0u);  // levels beyond 32 bits are dropped
}

// The tick's read: live values from scratch, nothing static asked again,
// the memory totals from sysfs as collect() takes them, and an adapter
// asleep left alone.
TEST_F(Gpu, RereadLiveReadsOnlyLiveValuesOfAnAdapterAwake) {
    Desktop m;
    load(m.t);
    std::vector<gpu::Device> all = gpu::collect();
    ASSERT_EQ(all.size(), 4u);
    // A copy, so that all[1] keeps the first state for the comparison of static data below.
    gpu::Device amd = all[1];
    // Marks the end of the requests made by collect(); whatever follows this position in the log
    // was sent by reread_live().
    size_t asked = replay.log().size();
    m.t.file("/sys/devices/pci0000:00/0000:03:00.0/mem_info_vram_used", "12345\n");
    EXPECT_FALSE(gpu::suspended(amd));
    ASSERT_TRUE(gpu::reread_live(amd));
    std::vector<std::string> sent(replay.log().begin() + static_cast<long>(asked), replay.log().end());
    // Six sensors and the memory query, and nothing else: the device, codec and firmware queries
    // of collect() must not appear again.
    EXPECT_EQ(sent, (std::vector<std::string>{"renderD128 amdgpu 1d 1", "renderD128 amdgpu 1d 2", "renderD128 amdgpu 1d 3",
                                              "renderD128 amdgpu 1d 4", "renderD128 amdgpu 1d 5", "renderD128 amdgpu 1d 7",
                                              "renderD128 amdgpu 19 0"}));
    EXPECT_EQ(amd.busy_percent, 37);
    EXPECT_EQ(amd.cur_khz, 1850000u);
    EXPECT_EQ(amd.vram_used, 1 * GiB);  // the driver's answer first
    EXPECT_EQ(amd.vram_total, 8 * GiB);
    EXPECT_EQ(amd.codecs.size(), all[1].codecs.size()) << "static data kept";

    // values that became unknown are unknown, not the old ones
    gpu::Device intel = all[0];
    m.t.remove("/sys/devices/pci0000:00/0000:00:02.0/drm/card2/gt_cur_freq_mhz");
    ASSERT_TRUE(gpu::reread_live(intel));
    EXPECT_EQ(intel.cur_khz, 0u);
    EXPECT_EQ(intel.sysfs_max_khz, 1650000u);

    // asleep: no request, no file of the adapter read, the record unchanged
    m.t.file("/sys/devices/pci0000:00/0000:03:00.0/power/runtime_status", "suspended\n");
    m.t.file("/sys/devices/pci0000:00/0000:03:00.0/gpu_busy_percent", "90\n");
    gpu::Device sleeping = amd;
    // 12 differs from the sensor's 37 and from the 90 in sysfs, so finding it unchanged shows that
    // neither source was read.
    sleeping.busy_percent = 12;
    asked = replay.log().size();
    EXPECT_TRUE(gpu::suspended(sleeping));
    EXPECT_FALSE(gpu::reread_live(sleeping));
    EXPECT_EQ(replay.log().size(), asked);
    EXPECT_EQ(sleeping.busy_percent, 12);
    // Just the exact word "suspended" counts as asleep. "suspending" shares its beginning and must
    // not match, nor may an empty file.
    for (const char* status : {"active\n", "suspending\n", "resuming\n", "unsupported\n", ""}) {
        SCOPED_TRACE(status);
        m.t.file("/sys/devices/pci0000:00/0000:03:00.0/power/runtime_status", status);
        EXPECT_FALSE(gpu::suspended(amd));
    }
}

// The parent directory exists but the drm class does not, as on a machine without graphics
// drivers; the result is an empty list and not an error.
TEST_F(Gpu, NoDrmClassNoAdapters) {
    fixture::Tree t;
    t.dir("/sys/class/");
    load(t);
    EXPECT_TRUE(gpu::collect().empty());
}

// The database name wins. Failing that, an integrated adapter takes the trimmed text after "w/ "
// in the first model name of /proc/cpuinfo. If that is blank or absent, or the adapter is
// discrete, the ids are shown as "1002:164e".
TEST_F(Gpu, DisplayNames) {
    const struct {
        const char* what;
        const char* name;
        bool integrated;
        const char* cpuinfo;
        const char* shown;
    } cases[] = {
        {"database name", "Raphael", true, "model name\t: AMD Ryzen 9 7950X w/ Radeon Graphics\n", "Raphael"},
        {"from the processor", "", true,
         "processor\t: 0\nmodel name\t: AMD Ryzen 7 8840U w/ Radeon 780M Graphics  \nmodel name\t: other\n",
         "Radeon 780M Graphics"},
        {"marker at the end", "", true, "model name\t: AMD Ryzen 7 8840U w/ \n", "1002:164e"},
        {"marker then blanks", "", true, "model name\t: AMD Ryzen 7 8840U w/    \n", "1002:164e"},
        {"discrete", "", false, "model name\t: AMD Ryzen 7 8840U w/ Radeon 780M Graphics\n", "1002:164e"},
        {"no cpuinfo", "", true, nullptr, "1002:164e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Tree t;
        if (c.cpuinfo) t.file("/proc/cpuinfo", c.cpuinfo);
        // Set directly instead of through load(), since the records are made by hand and the id
        // database is not needed. Declared after the tree, it is also destroyed before it in each
        // round.
        fixture::Root r(t.root());
        gpu::Device d;
        d.name = c.name;
        d.integrated = c.integrated;
        d.vendor_id = 0x1002;
        d.device_id = 0x164e;
        EXPECT_EQ(gpu::display_name(d), c.shown);
    }
}

// Load, temperature, power and voltage can really be 0, so their unknown values lie outside the
// possible range; -300 °C is below absolute zero. Clocks use 0 for unknown.
TEST(GpuRecord, DefaultsMeanUnknown) {
    gpu::Device d;
    EXPECT_EQ(d.busy_percent, -1);
    EXPECT_DOUBLE_EQ(d.temperature_c, -300.0);
    EXPECT_DOUBLE_EQ(d.power_w, -1.0);
    EXPECT_DOUBLE_EQ(d.voltage_v, -1.0);
    EXPECT_FALSE(d.integrated);
    EXPECT_EQ(d.cur_khz, 0u);
}

}  // namespace
