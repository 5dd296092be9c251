// Graphics machines for the tests, the golden reports and the benchmarks:
// fixture trees with DRM cards as the kernel lays them out, their drivers'
// recorded replies, and the EDIDs of the displays on their connectors.
//   amd_hybrid   a laptop: Radeon 780M (integrated, amdgpu) with its panel on
//                eDP-1 and three free ports, and a Radeon RX 7600S (discrete,
//                amdgpu) on a link trained down to PCIe 1.0 at idle, its one
//                port free
//   intel_i915   Iris Xe (i915, 96 execution units in 6 subslices) with two
//                monitors: the laptop panel and a Dell monitor on HDMI
//   intel_xe     Arc 140V (xe): an OLED panel, an interlaced television on
//                HDMI, and a KVM switch on DP-1 that reports no EDID
#pragma once

#include <libdrm/amdgpu_drm.h>
#include <libdrm/i915_drm.h>

#include <cstring>
#include <string>

#include "drm_replay.h"
#include "edid_kit.h"
#include "fixture_kit.h"

namespace gpumachines {

// Both units are 64-bit so that products such as 8 * GiB (8589934592) do not overflow 32-bit
// arithmetic.
constexpr uint64_t MiB = 1ull << 20;
constexpr uint64_t GiB = 1ull << 30;

// The layout carries meaning: a vendor starts in the first column, and its devices follow with one
// leading tab. An entry moved below the other vendor, or without its tab, no longer names the card
// whose vendor and device IDs the machines pass to DrmCard.
inline const char* PCI_IDS =
    "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
    "\t15bf  Phoenix1\n"
    "\t7480  Navi 33 [Radeon RX 7700S/7600/7600S/7600M XT/PRO W7600]\n"
    "8086  Intel Corporation\n"
    "\t64a0  Lunar Lake [Intel Arc Graphics 130V / 140V]\n"
    "\t9a49  TigerLake-LP GT2 [Iris Xe Graphics]\n";

// Builds a one-processor /proc/cpuinfo whose record ends with a blank line. The vendor follows
// from the model text: a model containing "AMD" (case matters) gives AuthenticAMD, and any other
// text gives GenuineIntel. The model must not be null.
inline std::string cpuinfo(const char* model) {
    return std::string("processor\t: 0\nvendor_id\t: ") + (std::strstr(model, "AMD") ? "AuthenticAMD" : "GenuineIntel") +
           "\nmodel name\t: " + model + "\n\n";
}

// The EDIDs.

// Laptop panel without name or serial: BOE, 2560 x 1600 at 60 Hz, 344 x 215 mm.
inline std::string boe_panel() {
    edidkit::Block b;
    // Bytes 8 and 9 pack the maker's three letters, five bits each with A = 1, high byte first:
    // 0x09E5 splits into 2, 15, 5, which is BOE. Bytes 10 and 11 hold the product code, low byte
    // first, so here 0x0BC9.
    b.set(8, 0x09).set(9, 0xE5).set(10, 0xC9).set(11, 0x0B);
    // Week, then year counted from 1990 (33 is 2023), EDID version 1.4, and the screen size in
    // whole centimetres, coarser than the millimetres of the timing below.
    b.set(16, 1).set(17, 33).set(18, 1).set(19, 4).set(21, 34).set(22, 22);
    // The pixel clock is in units of 10 kHz, and each active size is followed by its blanking:
    // 268.63 MHz / ((2560 + 160) * (1600 + 46)) gives 60.0 Hz. Changing one of these numbers
    // changes the refresh rate.
    b.timing(0, 26863, 2560, 160, 1600, 46, 344, 215);
    b.text(1, 0xFE, "BOE XXGT");  // vendor texts the page leaves out
    b.text(2, 0xFE, "NE160QDM-NY1");
    return b.bytes();
}

// Dell P2419H: name, serial text and number, week 12 of 2019, one
// extension block.
inline std::string dell_p2419h() {
    edidkit::Block b;
    b.set(8, 0x10).set(9, 0xAC).set(10, 0xF3).set(11, 0x41);
    // The serial number is stored low byte first, so these four bytes read as 0x3634384C, or
    // 909391948. It is separate from the serial text in the 0xFF descriptor below.
    b.set(12, 0x4C).set(13, 0x38).set(14, 0x34).set(15, 0x36);
    // Byte 126 announces how many extension blocks follow; it has to agree with the 128 bytes
    // appended at the end.
    b.set(16, 12).set(17, 29).set(18, 1).set(19, 3).set(21, 53).set(22, 30).set(126, 1);
    b.timing(0, 14850, 1920, 280, 1080, 45, 527, 296);
    b.text(1, 0xFF, "CFV9N99T0ALB");
    b.text(2, 0xFC, "DELL P2419H");
    return b.bytes() + std::string(128, '\x02');
}

// LG Display panel of a model year: 1920 x 1080 at 60 Hz, 309 x 174 mm.
inline std::string lgd_panel() {
    edidkit::Block b;
    b.set(8, 0x30).set(9, 0xE4).set(10, 0xF5).set(11, 0x05);
    // Week 0xFF means that byte 17 is a model year rather than a year of manufacture: 1990 + 30 =
    // 2020.
    b.set(16, 0xFF).set(17, 30).set(18, 1).set(19, 4).set(21, 31).set(22, 17);
    // The exact rate is 141 MHz / (2080 * 1136) = 59.67 Hz, so this panel shows 60 Hz only after
    // rounding.
    b.timing(0, 14100, 1920, 160, 1080, 56, 309, 174);
    b.text(1, 0xFE, "LG Display");
    return b.bytes();
}

// Samsung OLED panel: 2880 x 1800 at 120 Hz, 302 x 189 mm.
inline std::string sdc_oled() {
    edidkit::Block b;
    b.set(8, 0x4C).set(9, 0x83).set(10, 0x7B).set(11, 0x41);
    b.set(16, 30).set(17, 34).set(18, 1).set(19, 4).set(21, 30).set(22, 19);
    // 654.99 MHz / (2960 * 1844) gives 120.0 Hz. The clock value 65499 is close to 65535, the most
    // its 16-bit field can hold.
    b.timing(0, 65499, 2880, 80, 1800, 44, 302, 189);
    return b.bytes();
}

// A television whose preferred mode is 1920 x 1080 interlaced at 60 fields
// a second; its name has a byte that is not printable.
inline std::string samsung_tv() {
    edidkit::Block b;
    b.set(8, 0x4C).set(9, 0x2D).set(10, 0x16).set(11, 0x05);
    b.set(16, 50).set(17, 18).set(18, 1).set(19, 3).set(21, 160).set(22, 90).set(126, 1);
    // An interlaced timing counts the lines of one field, hence 540 and not 1080. Bit 7 of the
    // flags 0x9E marks it as interlaced, and 74.25 MHz / (2200 * 562) gives about 60 fields a
    // second.
    b.timing(0, 7425, 1920, 280, 540, 22, 1600, 900, 0x9E);
    // The 13 bytes fill the descriptor's text field exactly: ten characters including the \x01,
    // the newline that ends the name, and three blanks of padding.
    b.text(1, 0xFC, std::string("SAMSUNG\x01TV\n   ", 13));
    return b.bytes() + std::string(128, '\x03');
}

// The driver replies.

inline drm_amdgpu_info_video_codec_info codec(uint32_t w, uint32_t h) {
    drm_amdgpu_info_video_codec_info c;
    // Clearing first leaves the pixel and level limits at zero, so only the frame size is a stated
    // limit.
    std::memset(&c, 0, sizeof c);
    c.valid = 1;
    c.max_width = w;
    c.max_height = h;
    return c;
}

// Temperature is in thousandths of a degree Celsius, load in percent, and memory sizes in bytes.
// The members are filled by position in the functions below, so reordering them would silently
// swap readings.
struct AmdSensors {
    uint32_t sclk_mhz, mclk_mhz, temp_mc, load, power_w, vddgfx_mv;
    uint64_t vram_total, vram_used, vram_visible, gtt_total, gtt_used;
};

// Adds one reply per sensor and a single memory reply to r, and returns the recording for
// chaining. Memory fields not set here, such as the usable heap sizes, stay zero.
inline fixture::DrmRecording& amd_sensors(fixture::DrmRecording& r, const AmdSensors& s) {
    drm_amdgpu_memory_info mem;
    std::memset(&mem, 0, sizeof mem);
    mem.vram.total_heap_size = s.vram_total;
    mem.vram.heap_usage = s.vram_used;
    mem.cpu_accessible_vram.total_heap_size = s.vram_visible;
    mem.gtt.total_heap_size = s.gtt_total;
    mem.gtt.heap_usage = s.gtt_used;
    return r.amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GFX_SCLK, s.sclk_mhz)
        .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GFX_MCLK, s.mclk_mhz)
        .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GPU_TEMP, s.temp_mc)
        .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GPU_LOAD, s.load)
        .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_GPU_AVG_POWER, s.power_w)
        .amdgpu(AMDGPU_INFO_SENSOR, AMDGPU_INFO_SENSOR_VDDGFX, s.vddgfx_mv)
        .amdgpu(AMDGPU_INFO_MEMORY, 0, mem);
}

// Video capabilities of a VCN 4 block (RDNA 3).
inline fixture::DrmRecording& vcn4(fixture::DrmRecording& r) {
    // Decoding and encoding are two separate queries. A codec left out keeps valid at 0 and so
    // counts as unsupported: JPEG and VP9 appear for decoding only, and HEVC is limited to 4096 x
    // 2304 when encoding but 8192 x 4352 when decoding.
    drm_amdgpu_info_video_caps dec, enc;
    std::memset(&dec, 0, sizeof dec);
    std::memset(&enc, 0, sizeof enc);
    dec.codec_info[AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_MPEG4_AVC] = codec(4096, 2304);
    dec.codec_info[AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_HEVC] = codec(8192, 4352);
    dec.codec_info[AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_JPEG] = codec(16384, 16384);
    dec.codec_info[AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_VP9] = codec(8192, 4352);
    dec.codec_info[AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_AV1] = codec(8192, 4352);
    enc.codec_info[AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_MPEG4_AVC] = codec(4096, 2304);
    enc.codec_info[AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_HEVC] = codec(4096, 2304);
    enc.codec_info[AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_AV1] = codec(8192, 4352);
    return r.amdgpu(AMDGPU_INFO_VIDEO_CAPS, AMDGPU_INFO_VIDEO_CAPS_DECODE, dec)
        .amdgpu(AMDGPU_INFO_VIDEO_CAPS, AMDGPU_INFO_VIDEO_CAPS_ENCODE, enc);
}

// Clocks are in kHz, unlike the MHz of AmdSensors: 2700000 here is the 2700Mhz top level in
// pp_dpm_sclk. The fusion flag is what marks the GPU as integrated.
inline drm_amdgpu_info_device amd_info(bool fusion, uint32_t device, uint32_t cus, uint32_t engines,
                                       uint64_t max_engine_khz, uint64_t max_memory_khz, uint32_t vram_type,
                                       uint32_t bits) {
    drm_amdgpu_info_device i;
    std::memset(&i, 0, sizeof i);
    i.device_id = device;
    i.cu_active_number = cus;
    i.num_shader_engines = engines;
    i.max_engine_clock = max_engine_khz;
    i.max_memory_clock = max_memory_khz;
    i.ids_flags = fusion ? AMDGPU_IDS_FLAGS_FUSION : 0;
    i.vram_type = vram_type;
    i.vram_bit_width = bits;
    return i;
}

// The clocks match the starred levels of card0's pp_dpm files, and the memory totals match its
// mem_info files. All of the VRAM is visible to the processor.
inline AmdSensors phoenix_sensors() {
    return {800, 3200, 46000, 4, 7, 733, 512 * MiB, 180 * MiB, 512 * MiB, 15 * GiB, 300 * MiB};
}
// Only 256 MiB of the 8 GiB are visible to the processor. The total is 16 MiB above card1's
// mem_info_vram_total, and the 38 degrees differ from the 39 in its hwmon file, so a page shows
// which source it used.
inline AmdSensors navi33_sensors() {
    return {1100, 96, 38000, 0, 8, 712, 8 * GiB, 512 * MiB, 256 * MiB, 15 * GiB, 20 * MiB};
}

// A caller can pass other readings to vary the sensors while the device, codec and firmware
// replies stay the same.
inline fixture::DrmRecording phoenix_recording(const AmdSensors& s = phoenix_sensors()) {
    fixture::DrmRecording r;
    r.amdgpu(AMDGPU_INFO_DEV_INFO, 0, amd_info(true, 0x15bf, 12, 1, 2700000, 3200000, 12, 128));
    vcn4(r)
        .amdgpu(AMDGPU_INFO_FW_VERSION, AMDGPU_INFO_FW_VCN, drm_amdgpu_info_firmware{0x0311f002, 0})
        .amdgpu(AMDGPU_INFO_FW_VERSION, AMDGPU_INFO_FW_DMCUB, drm_amdgpu_info_firmware{0x08004f00, 0})
        .amdgpu(AMDGPU_INFO_FW_VERSION, AMDGPU_INFO_FW_GFX_ME, drm_amdgpu_info_firmware{0x000007d8, 27});
    // amd_sensors returns a reference to the local r; returning by value copies the recording
    // before r goes away.
    return amd_sensors(r, s);
}

// The recorded firmware differs from Phoenix: SMC and SDMA versions take the place of VCN and
// DMCUB, and GFX_ME is in both.
inline fixture::DrmRecording navi33_recording(const AmdSensors& s = navi33_sensors()) {
    fixture::DrmRecording r;
    r.amdgpu(AMDGPU_INFO_DEV_INFO, 0, amd_info(false, 0x7480, 28, 2, 2200000, 1124000, AMDGPU_VRAM_TYPE_GDDR6, 128));
    vcn4(r)
        .amdgpu(AMDGPU_INFO_FW_VERSION, AMDGPU_INFO_FW_GFX_ME, drm_amdgpu_info_firmware{0x000005c4, 35})
        .amdgpu(AMDGPU_INFO_FW_VERSION, AMDGPU_INFO_FW_SMC, drm_amdgpu_info_firmware{0x004f4200, 0})
        .amdgpu(AMDGPU_INFO_FW_VERSION, AMDGPU_INFO_FW_SDMA, drm_amdgpu_info_firmware{0x0000001b, 0});
    return amd_sensors(r, s);
}

// The machines.

inline void amd_hybrid(fixture::Tree& t) {
    // The integrated card is card0 although its PCI address, c4:00.0, is above the 03:00.0 of
    // card1, so card order and address order disagree here.
    t.file("/usr/share/misc/pci.ids", PCI_IDS);
    t.file("/proc/cpuinfo", cpuinfo("AMD Ryzen 7 7840HS w/ Radeon 780M Graphics"));
    fixture::DrmCard(t, "card0", "0000:c4:00.0", "amdgpu", 0x1002, 0x15bf)
        .render_node("renderD128", phoenix_recording())
        .file("vbios_version", "113-PHXGENERIC-001\n")
        .file("power_dpm_state", "balanced\n")
        .file("power_dpm_force_performance_level", "auto\n")
        .file("pp_dpm_sclk", "0: 800Mhz *\n1: 1800Mhz\n2: 2700Mhz\n")
        .file("pp_dpm_mclk", "0: 1600Mhz\n1: 3200Mhz *\n")
        .file("pp_dpm_fclk", "0: 400Mhz\n1: 1600Mhz *\n")
        .file("mem_info_vram_total", "536870912\n")
        .file("mem_info_gtt_total", "16106127360\n")
        .file("power/runtime_status", "active\n")
        .ip("11", "11", "0", "1\n")
        .ip("12", "4", "0", "2\n")
        .ip("271", "3", "1", "4\n")
        .ip("42", "6", "0", "1\n")
        .ip("1", "13", "0", "4\n")
        .connector("eDP-1", "connected\n", "2560x1600\n1920x1200\n")
        .card_file("card0-eDP-1/edid", boe_panel())
        .connector("DP-1", "disconnected\n", "")
        .connector("DP-2", "disconnected\n", "")
        .connector("HDMI-A-1", "disconnected\n", "");
    // The link runs at 2.5 of 16.0 GT/s with all 8 lanes in use, so only the speed is reduced.
    // card0 has no link files at all.
    fixture::DrmCard(t, "card1", "0000:03:00.0", "amdgpu", 0x1002, 0x7480)
        .render_node("renderD129", navi33_recording())
        .file("vbios_version", "113-D7090100-100\n")
        .file("power_dpm_state", "performance\n")
        .file("power_dpm_force_performance_level", "auto\n")
        .file("pp_dpm_sclk", "0: 500Mhz\n1: 1100Mhz *\n2: 2200Mhz\n")
        .file("pp_dpm_mclk", "0: 96Mhz *\n1: 456Mhz\n2: 772Mhz\n3: 1124Mhz\n")
        .file("mem_info_vram_total", "8573157376\n")
        .file("mem_info_gtt_total", "16106127360\n")
        .file("current_link_speed", "2.5 GT/s PCIe\n")
        .file("current_link_width", "8\n")
        .file("max_link_speed", "16.0 GT/s PCIe\n")
        .file("max_link_width", "8\n")
        .file("power/runtime_status", "active\n")
        .file("hwmon/hwmon3/temp1_input", "39000\n")
        .ip("11", "11", "0", "2\n")
        .ip("12", "4", "0", "4\n")
        .ip("271", "3", "2", "1\n")
        .ip("42", "6", "0", "2\n")
        .ip("1", "13", "0", "7\n")
        .connector("DP-3", "disconnected\n", "");
}

inline void intel_i915(fixture::Tree& t) {
    t.file("/usr/share/misc/pci.ids", PCI_IDS);
    t.file("/proc/cpuinfo", cpuinfo("11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz"));
    // The two replies give 96 / 6 = 16 execution units per subslice. The clocks are files of the
    // card itself, hence card_file. The first mode of each connected display equals the timing in
    // its EDID.
    fixture::DrmCard(t, "card0", "0000:00:02.0", "i915", 0x8086, 0x9a49)
        .render_node("renderD128",
                     fixture::DrmRecording().i915(I915_PARAM_EU_TOTAL, 96).i915(I915_PARAM_SUBSLICE_TOTAL, 6))
        .card_file("gt_cur_freq_mhz", "400\n")
        .card_file("gt_max_freq_mhz", "1300\n")
        .connector("DP-1", "disconnected\n", "")
        .connector("DP-2", "disconnected\n", "")
        .connector("HDMI-A-1", "connected\n", "1920x1080\n1680x1050\n1280x1024\n")
        .card_file("card0-HDMI-A-1/edid", dell_p2419h())
        .connector("eDP-1", "connected\n", "1920x1080\n")
        .card_file("card0-eDP-1/edid", lgd_panel());
}

inline void intel_xe(fixture::Tree& t) {
    t.file("/usr/share/misc/pci.ids", PCI_IDS);
    t.file("/proc/cpuinfo", cpuinfo("Intel(R) Core(TM) Ultra 7 258V"));
    // The render node exists but its recording is empty, and no clock files are written, so the
    // card is described by its IDs and connectors alone. The "i" in 1920x1080i agrees with the
    // interlaced flag in the television's EDID.
    fixture::DrmCard(t, "card0", "0000:00:02.0", "xe", 0x8086, 0x64a0)
        .render_node("renderD128", fixture::DrmRecording())
        .connector("DP-1", "connected\n", "")  // a KVM switch: no modes, no EDID
        .connector("DP-2", "disconnected\n", "")
        .connector("HDMI-A-1", "connected\n", "1920x1080i\n1280x720\n")
        .card_file("card0-HDMI-A-1/edid", samsung_tv())
        .connector("eDP-1", "connected\n", "2880x1800\n")
        .card_file("card0-eDP-1/edid", sdc_oled());
}

}  // namespace gpumachines
