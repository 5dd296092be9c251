// gpu: the machine's graphics adapters, found through the DRM class in sysfs
// (/sys/class/drm/cardN), with what their drivers tell through ioctls on the
// render node (amdgpu, i915) and their live values.
//
// Nothing is cached: every collect() reads the system afresh.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gpu {

// One graphics adapter. Texts are empty and counts 0 when unknown.
struct Device {
    struct Codec {
        std::string name;  // "MPEG-2", "MPEG-4", "VC-1", "H.264", "HEVC", "JPEG", "VP9", "AV1"
        bool decode = false;
        bool encode = false;
        uint32_t max_width = 0;   // pixels, the larger of the decode and encode limits
        uint32_t max_height = 0;  // pixels
    };
    struct ClockLevels {
        std::string label;          // "sclk", "mclk" or "fclk"
        std::vector<uint32_t> mhz;  // the levels in file order
        uint32_t active_mhz = 0;    // the marked level; 0 when none is marked
    };
    struct Connector {
        std::string name;        // "DP-1", "HDMI-A-1", "eDP-1"
        bool connected = false;  // status reads "connected"
        std::string mode;        // preferred mode ("1920x1080"); empty when no modes
    };
    struct Firmware {
        std::string name;
        uint32_t version = 0;
        uint32_t feature = 0;
    };
    struct IpBlock {
        std::string name;     // "GC", "VCN", "SDMA" ...
        std::string version;  // "11.0" or "11.0.3"
    };

    // ---- identity
    std::string card;    // "card0"
    std::string pci;     // "0000:03:00.0"; empty when the device link cannot be read
    std::string name;    // from the PCI ID database
    std::string vendor;  // from the PCI ID database
    std::string driver;  // "amdgpu", "i915", "xe", "nouveau"; empty when unbound
    bool integrated = false;  // shares the processor's package and memory
    uint16_t vendor_id = 0;
    uint16_t device_id = 0;
    // The driver's own statement (amdgpu's device information): integrated,
    // or - when it answered without saying so - discrete. Both false when the
    // driver said nothing.
    bool driver_says_integrated = false;
    bool driver_says_discrete = false;

    // ---- capabilities (driver queries)
    uint32_t compute_units = 0;   // compute units (amdgpu) or subslices (i915)
    uint32_t shader_cores = 0;    // stream processors (amdgpu: CUs x 64) or execution units (i915)
    std::string shader_label;     // "Compute Units", "Execution Units" or empty
    uint32_t shader_engines = 0;  // amdgpu
    uint32_t max_engine_khz = 0;  // amdgpu
    uint32_t max_memory_khz = 0;  // amdgpu
    uint32_t vram_bits = 0;       // memory bus width (amdgpu)
    std::string vram_type;        // "GDDR6" (amdgpu)
    std::string vbios;            // vbios_version
    std::string module;           // kernel module of the driver
    std::vector<Codec> codecs;    // amdgpu, in the order first found
    std::vector<ClockLevels> clocks;       // DPM tables found: sclk, mclk, fclk
    std::vector<Connector> connectors;     // natural name order
    std::string power_state;               // power_dpm_state ("balanced")
    std::string performance_level;         // power_dpm_force_performance_level ("auto")
    std::vector<Firmware> firmwares;       // amdgpu, table order
    std::vector<IpBlock> ip_blocks;        // amdgpu, table order

    // ---- live values
    int32_t busy_percent = -1;   // engine load; -1 unknown
    uint64_t vram_total = 0;     // bytes; 0 unknown
    uint64_t vram_used = 0;      // bytes
    uint64_t vram_visible = 0;   // bytes the processor can reach directly
    uint64_t gtt_total = 0;      // bytes of system memory the adapter may use
    uint64_t gtt_used = 0;       // bytes
    uint32_t cur_khz = 0;        // current engine clock; 0 unknown
    uint32_t mem_khz = 0;        // current memory clock; 0 unknown
    uint32_t sysfs_max_khz = 0;  // highest engine clock sysfs offers; 0 unknown
    double temperature_c = -300; // -300 unknown
    double power_w = -1;         // -1 unknown
    double voltage_v = -1;       // graphics core voltage; -1 unknown
};

// Every adapter (a /sys/class/drm card with a device directory), integrated
// ones first, otherwise in card order. Empty without /sys/class/drm.
std::vector<Device> collect();

// The shading units an adapter's pages count: the execution units of i915
// (shader_cores, under shader_label "Execution Units"), else the compute
// units (compute_units, under shader_label; an empty label is the page's
// own word for compute units). The compute_units of i915 and xe are
// subslices and never count. Count 0 when nothing is known.
struct Units {
    uint32_t count = 0;
    std::string label;  // untranslated as the driver's reader gives it; may be empty
};
Units units(const Device& d);

// The adapter's name for the pages: the database name; for an unnamed
// integrated adapter the graphics part of the processor's model name
// ("... w/ Radeon 780M Graphics"); else "vvvv:dddd". Never empty.
std::string display_name(const Device& d);

// Fills the live values of the record (load, clocks, memory in use,
// temperature, power, voltage). collect() fills every adapter the same way,
// with the engine clock table it has just read instead of reading it again
// and the amdgpu sensors asked once, on the node its driver queries opened.
// Only values still unknown in the record are looked up in sysfs and hwmon.
void refresh_live(Device& d);

// The adapter's runtime power management has put it to sleep: its
// power/runtime_status reads "suspended". Asking its driver or reading its
// sensors would wake it.
bool suspended(const Device& d);

// The once-a-second read of an adapter that collect() described: its live
// values are read again from scratch as collect() reads them (load, clocks,
// memory in use and the memory totals, temperature, power, voltage). Nothing
// else is read: no enumeration, no driver details. A suspended adapter is not
// touched at all: false, and the record keeps its last values.
bool reread_live(Device& d);

}  // namespace gpu
