#include "gpu.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

#include <libdrm/amdgpu_drm.h>
#include <libdrm/i915_drm.h>

#include "drm_ioctl.h"
#include "hw/ids.h"
#include "util.h"

namespace gpu {

namespace {

const std::string DRM_CLASS = "/sys/class/drm";

std::string card_path(const std::string& card) { return DRM_CLASS + "/" + card; }

// MHz as kHz, saturated rather than wrapped for absurd inputs.
uint32_t mhz_to_khz(uint64_t mhz) {
    uint64_t khz = mhz > std::numeric_limits<uint32_t>::max() / 1000u ? std::numeric_limits<uint32_t>::max()
                                                                       : mhz * 1000u;
    return static_cast<uint32_t>(khz);
}

// A sysfs number that must be finite; `def` for "nan", "inf" and the like.
double finite_or(double v, double def) { return std::isfinite(v) ? v : def; }

// ---- Driver queries ----------------------------------------------------------

const char* amd_vram_type(uint32_t value) {
    static const char* const TYPES[] = {nullptr, "GDDR1", "DDR2",  "GDDR3", "GDDR4",  "GDDR5", "HBM",
                                        "DDR3",  "DDR4",  "GDDR6", "DDR5",  "LPDDR4", "LPDDR5"};
    return value < sizeof TYPES / sizeof TYPES[0] ? TYPES[value] : nullptr;
}

// By index into the driver's video capabilities.
const char* const NAMES[] = {"MPEG-2", "MPEG-4", "VC-1", "H.264", "HEVC", "JPEG", "VP9", "AV1"};
static_assert(sizeof NAMES / sizeof NAMES[0] == AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_COUNT,
              "one name per codec index");

struct Fw {
    uint32_t id;  // firmware type of the version query
    const char* name;
};

const Fw LIST[] = {
    {AMDGPU_INFO_FW_VCE, "VCE"},         {AMDGPU_INFO_FW_UVD, "UVD"},
    {AMDGPU_INFO_FW_GMC, "GMC"},         {AMDGPU_INFO_FW_GFX_ME, "GFX ME"},
    {AMDGPU_INFO_FW_GFX_PFP, "GFX PFP"}, {AMDGPU_INFO_FW_GFX_CE, "GFX CE"},
    {AMDGPU_INFO_FW_GFX_RLC, "GFX RLC"}, {AMDGPU_INFO_FW_GFX_MEC, "GFX MEC"},
    {AMDGPU_INFO_FW_SMC, "SMC"},         {AMDGPU_INFO_FW_SDMA, "SDMA"},
    {AMDGPU_INFO_FW_SOS, "SOS"},         {AMDGPU_INFO_FW_ASD, "ASD"},
    {AMDGPU_INFO_FW_VCN, "VCN"},         {AMDGPU_INFO_FW_TA, "TA"},
    {AMDGPU_INFO_FW_DMCUB, "DMCUB"},
};

struct Ip {
    const char* id;  // hardware-id directory under ip_discovery/die/N
    const char* name;
};

// The kernel names these directories by its hardware ids (MP1 1, MP2 2, GC 11,
// UVD/VCN 12, MMHUB 34, ATHUB 35, SDMA0 42, L2IMU 28, DMU 271).
const Ip KNOWN[] = {
    {"11", "GC"},    {"12", "VCN"},   {"1", "MP1"},  {"2", "MP2"},    {"271", "DMU"},
    {"35", "ATHUB"}, {"42", "SDMA"},  {"28", "L2"},  {"34", "MMHUB"},
};

// The lowest-numbered render node of the card, or empty.
std::string render_node_for(const std::string& card) {
    std::vector<std::string> nodes = util::list_dir(card_path(card) + "/device/drm", "renderD");
    return nodes.empty() ? std::string() : "/dev/dri/" + nodes.front();
}

// The card's render node opened read-write (close-on-exec); -1 when none.
int open_render_node(const std::string& card) {
    std::string node = render_node_for(card);
    return node.empty() ? -1 : util::open_path(node, O_RDWR);
}

void query_amdgpu_codecs(int fd, Device& d) {
    for (uint32_t type : {AMDGPU_INFO_VIDEO_CAPS_DECODE, AMDGPU_INFO_VIDEO_CAPS_ENCODE}) {
        drm_amdgpu_info_video_caps caps;
        if (!drm::amdgpu_info(fd, AMDGPU_INFO_VIDEO_CAPS, type, &caps, sizeof caps)) continue;
        for (size_t i = 0; i < AMDGPU_INFO_VIDEO_CAPS_CODEC_IDX_COUNT; ++i) {
            const drm_amdgpu_info_video_codec_info& c = caps.codec_info[i];
            if (!c.valid) continue;
            auto it = std::find_if(d.codecs.begin(), d.codecs.end(),
                                   [&](const Device::Codec& x) { return x.name == NAMES[i]; });
            if (it == d.codecs.end()) {
                Device::Codec n;
                n.name = NAMES[i];
                n.max_width = c.max_width;
                n.max_height = c.max_height;
                d.codecs.push_back(n);
                it = d.codecs.end() - 1;
            }
            (type == AMDGPU_INFO_VIDEO_CAPS_DECODE ? it->decode : it->encode) = true;
            it->max_width = std::max(it->max_width, c.max_width);
            it->max_height = std::max(it->max_height, c.max_height);
        }
    }
}

void query_amdgpu_firmware(int fd, Device& d) {
    for (const auto& f : LIST) {
        drm_amdgpu_info_firmware fw;
        if (drm::amdgpu_info(fd, AMDGPU_INFO_FW_VERSION, f.id, &fw, sizeof fw) && fw.ver != 0)
            d.firmwares.push_back({f.name, fw.ver, fw.feature});
    }
}

// Sensors and memory use; a value of 0 counts as not reported, except for
// the load.
void query_amdgpu_sensors(int fd, Device& d) {
    auto sensor = [fd](uint32_t type, uint32_t& v) {
        return drm::amdgpu_info(fd, AMDGPU_INFO_SENSOR, type, &v, sizeof v);
    };
    uint32_t v = 0;
    if (sensor(AMDGPU_INFO_SENSOR_GFX_SCLK, v) && v) d.cur_khz = mhz_to_khz(v);
    if (sensor(AMDGPU_INFO_SENSOR_GFX_MCLK, v) && v) d.mem_khz = mhz_to_khz(v);
    if (sensor(AMDGPU_INFO_SENSOR_GPU_TEMP, v) && v) d.temperature_c = v / 1000.0;
    if (sensor(AMDGPU_INFO_SENSOR_GPU_LOAD, v))
        d.busy_percent = static_cast<int32_t>(std::min<uint32_t>(v, std::numeric_limits<int32_t>::max()));
    if (sensor(AMDGPU_INFO_SENSOR_GPU_AVG_POWER, v) && v) d.power_w = v;
    if (sensor(AMDGPU_INFO_SENSOR_VDDGFX, v) && v) d.voltage_v = v / 1000.0;
    drm_amdgpu_memory_info mem;
    if (drm::amdgpu_info(fd, AMDGPU_INFO_MEMORY, 0, &mem, sizeof mem)) {
        d.vram_total = mem.vram.total_heap_size;
        d.vram_used = mem.vram.heap_usage;
        d.vram_visible = mem.cpu_accessible_vram.total_heap_size;
        d.gtt_total = mem.gtt.total_heap_size;
        d.gtt_used = mem.gtt.heap_usage;
    }
}

void read_ip_blocks(Device& d) {
    std::string die = card_path(d.card) + "/device/ip_discovery/die/0";
    if (!util::is_dir(die)) return;
    for (const auto& ip : KNOWN) {
        std::string dir = die + "/" + ip.id + "/0";
        std::string major = util::read_file(dir + "/major");
        if (major.empty()) continue;
        std::string version = major + "." + util::read_file(dir + "/minor");
        std::string revision = util::read_file(dir + "/revision");
        if (!revision.empty()) version += "." + revision;
        d.ip_blocks.push_back({ip.name, version});
    }
}

void query_amdgpu(Device& d) {
    int fd = open_render_node(d.card);
    if (fd < 0) return;
    // Newer kernels answer with more than the installed definition holds;
    // the fields read here sit at the same offsets in every version.
    union {
        drm_amdgpu_info_device info;
        unsigned char bytes[448];
    } dev;
    if (drm::amdgpu_info(fd, AMDGPU_INFO_DEV_INFO, 0, &dev, sizeof dev)) {
        const drm_amdgpu_info_device& i = dev.info;
        uint32_t cu = i.cu_active_number;
        if (cu == 0) cu = i.num_shader_engines * i.num_shader_arrays_per_engine * i.num_cu_per_sh;
        d.compute_units = cu;
        d.shader_engines = i.num_shader_engines;
        d.shader_cores = cu * 64;
        d.shader_label = "Compute Units";
        d.max_engine_khz = static_cast<uint32_t>(i.max_engine_clock);
        d.max_memory_khz = static_cast<uint32_t>(i.max_memory_clock);
        d.vram_bits = i.vram_bit_width;
        if (const char* t = amd_vram_type(i.vram_type)) d.vram_type = t;
        if (d.device_id == 0) d.device_id = static_cast<uint16_t>(i.device_id);
        d.driver_says_integrated = (i.ids_flags & AMDGPU_IDS_FLAGS_FUSION) != 0;
        d.driver_says_discrete = !d.driver_says_integrated;
    }
    query_amdgpu_codecs(fd, d);
    query_amdgpu_firmware(fd, d);
    query_amdgpu_sensors(fd, d);
    ::close(fd);
    read_ip_blocks(d);
}

// Execution units and subslices. Only for i915: xe gives the same request
// number another meaning.
void query_i915(Device& d) {
    int fd = open_render_node(d.card);
    if (fd < 0) return;
    int32_t eu = 0, subslices = 0;
    if (drm::i915_getparam(fd, I915_PARAM_EU_TOTAL, eu) && eu > 0) {
        d.shader_cores = static_cast<uint32_t>(eu);
        d.shader_label = "Execution Units";
    }
    if (drm::i915_getparam(fd, I915_PARAM_SUBSLICE_TOTAL, subslices) && subslices > 0)
        d.compute_units = static_cast<uint32_t>(subslices);
    ::close(fd);
}

// ---- Live values ---------------------------------------------------------------

// The levels of a DPM clock file ("1: 1800Mhz *"): the number after the first
// ":" (its leading digits), marked when the text holds "*". Lines without ":",
// levels of 0 and levels beyond 32 bits are left out.
Device::ClockLevels read_dpm(const std::string& path, const char* label) {
    Device::ClockLevels c;
    c.label = label;
    for (const auto& line : util::read_lines(path)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string t = util::trim(line.substr(colon + 1));
        uint64_t v = util::to_u64(t, 0);
        if (v == 0 || v > std::numeric_limits<uint32_t>::max()) continue;
        c.mhz.push_back(static_cast<uint32_t>(v));
        if (t.find('*') != std::string::npos) c.active_mhz = static_cast<uint32_t>(v);  // the last mark wins
    }
    return c;
}

// The marked level of a DPM clock table in kHz (0 when none is marked), and
// its highest level in kHz through max_khz (0 without levels).
uint32_t dpm_active_khz(const Device::ClockLevels& c, uint32_t& max_khz) {
    uint32_t highest = c.mhz.empty() ? 0 : *std::max_element(c.mhz.begin(), c.mhz.end());
    max_khz = mhz_to_khz(highest);
    return mhz_to_khz(c.active_mhz);
}

void refresh_amdgpu(Device& d) {
    int fd = open_render_node(d.card);
    if (fd < 0) return;
    query_amdgpu_sensors(fd, d);
    ::close(fd);
}

// Temperature and power of the adapter's hwmon chips; the first chip with a
// temperature ends the search.
void read_hwmon(Device& d) {
    std::string hwmon = card_path(d.card) + "/device/hwmon";
    for (const auto& e : util::list_dir(hwmon, "hwmon")) {
        std::string dir = hwmon + "/" + e;
        std::string t = util::read_file(dir + "/temp1_input");
        if (!t.empty()) d.temperature_c = finite_or(util::to_double(t, 0), 0) / 1000;  // m°C
        std::string p = util::read_file(dir + "/power1_average");
        if (p.empty()) p = util::read_file(dir + "/power1_input");
        if (!p.empty()) d.power_w = finite_or(util::to_double(p, 0), 0) / 1e6;  // µW
        if (d.temperature_c > -300) break;
    }
}

// The live values the driver's sensors left unknown, from sysfs and hwmon,
// with the engine clock table (pp_dpm_sclk) already read.
void fill_live(Device& d, const Device::ClockLevels& sclk) {
    std::string cp = card_path(d.card), base = cp + "/device";
    if (d.busy_percent < 0) {
        std::string t = util::read_file(base + "/gpu_busy_percent");
        int64_t v = util::to_i64(t, 0);
        v = std::max<int64_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()),
                              std::numeric_limits<int32_t>::min());
        d.busy_percent = t.empty() ? -1 : static_cast<int32_t>(v);
    }
    if (d.vram_used == 0) d.vram_used = util::to_u64(util::read_file(base + "/mem_info_vram_used"), 0);

    uint32_t cur = d.cur_khz, max = 0;
    // the marked DPM level, and the highest also when the driver gave the clock
    uint32_t marked = dpm_active_khz(sclk, max);
    if (cur == 0) cur = marked;
    if (cur == 0) {  // Intel: no marked level, no driver value
        std::string c = util::read_file(cp + "/gt_cur_freq_mhz");
        if (!c.empty()) cur = mhz_to_khz(util::to_u64(c, 0));
        std::string m = util::read_file(cp + "/gt_max_freq_mhz");
        if (!m.empty()) max = mhz_to_khz(util::to_u64(m, 0));
    }
    d.cur_khz = cur;
    if (max != 0) d.sysfs_max_khz = max;
    // the memory clock comes from the driver only

    if (d.temperature_c <= -300 || d.power_w < 0) read_hwmon(d);
}

// The memory totals from sysfs. They have the last word, also over the
// driver's answer; an adapter without the files has totals of 0.
void read_totals(Device& d) {
    std::string base = card_path(d.card) + "/device";
    d.vram_total = util::to_u64(util::read_file(base + "/mem_info_vram_total"), 0);
    d.gtt_total = util::to_u64(util::read_file(base + "/mem_info_gtt_total"), 0);
}

// ---- Enumeration ----------------------------------------------------------------

void read_clock_tables(Device& d, const std::string& base) {
    struct Dpm {
        const char* file;
        const char* label;
    };
    for (const Dpm& t : {Dpm{"pp_dpm_sclk", "sclk"}, Dpm{"pp_dpm_mclk", "mclk"}, Dpm{"pp_dpm_fclk", "fclk"}}) {
        Device::ClockLevels c = read_dpm(base + "/" + t.file, t.label);
        if (!c.mhz.empty()) d.clocks.push_back(c);
    }
}

// `entries`: the listing of /sys/class/drm that collect() made, in natural order.
void read_connectors(Device& d, const std::vector<std::string>& entries) {
    std::string prefix = d.card + "-";
    for (const auto& entry : entries) {
        if (!util::starts_with(entry, prefix)) continue;
        Device::Connector c;
        c.name = entry.substr(prefix.size());
        c.connected = util::read_file(DRM_CLASS + "/" + entry + "/status") == "connected";
        std::vector<std::string> modes = util::read_lines(DRM_CLASS + "/" + entry + "/modes");
        if (!modes.empty()) c.mode = util::trim(modes.front());
        d.connectors.push_back(c);
    }
}

// The driver's statement decides; without one, less video memory than GTT
// means memory carved out of system memory; without the totals, Intel's
// drivers mean integrated.
bool decide_integrated(const Device& d) {
    if (d.driver_says_integrated) return true;
    if (d.driver_says_discrete) return false;
    if (d.vram_total != 0 && d.gtt_total != 0) return d.vram_total < d.gtt_total;
    return d.driver == "i915" || d.driver == "xe";
}

Device read_card(const std::string& card, const hw::Ids& ids, const std::vector<std::string>& entries) {
    std::string base = card_path(card) + "/device";
    Device d;
    d.card = card;
    d.pci = util::read_link_base(base);
    d.driver = util::read_link_base(base + "/driver");
    d.vendor_id = static_cast<uint16_t>(util::parse_hex(util::read_file(base + "/vendor"), 0));
    d.device_id = static_cast<uint16_t>(util::parse_hex(util::read_file(base + "/device"), 0));
    d.name = ids.pci_device(d.vendor_id, d.device_id);
    d.vendor = ids.pci_vendor(d.vendor_id);
    d.module = util::read_link_base(base + "/driver/module");
    d.vbios = util::read_file(base + "/vbios_version");
    d.power_state = util::read_file(base + "/power_dpm_state");
    d.performance_level = util::read_file(base + "/power_dpm_force_performance_level");

    if (d.driver == "amdgpu")
        query_amdgpu(d);
    else if (d.driver == "i915")
        query_i915(d);

    read_clock_tables(d, base);
    read_connectors(d, entries);
    // the engine clock table just read (a file without levels gives none);
    // query_amdgpu has asked the driver's sensors on its open node already
    auto sclk = std::find_if(d.clocks.begin(), d.clocks.end(),
                             [](const Device::ClockLevels& c) { return c.label == "sclk"; });
    fill_live(d, sclk != d.clocks.end() ? *sclk : Device::ClockLevels());
    read_totals(d);
    d.integrated = decide_integrated(d);
    return d;
}

// The value of the first "model name" line of /proc/cpuinfo.
std::string cpu_model_name() {
    for (const auto& line : util::read_lines("/proc/cpuinfo")) {
        size_t colon = line.find(':');
        if (colon != std::string::npos && util::trim(line.substr(0, colon)) == "model name")
            return util::trim(line.substr(colon + 1));
    }
    return std::string();
}

}  // namespace

std::vector<Device> collect() {
    std::vector<Device> out;
    if (!util::is_dir(DRM_CLASS)) return out;
    const hw::Ids& ids = hw::Ids::instance();
    // one listing: the adapters, and their connectors (card0-DP-1) as well
    const std::vector<std::string> entries = util::list_dir(DRM_CLASS, "card");
    for (const auto& card : entries) {
        if (card.find('-') != std::string::npos) continue;  // a connector
        if (!util::is_dir(card_path(card) + "/device")) continue;
        out.push_back(read_card(card, ids, entries));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Device& a, const Device& b) { return a.integrated && !b.integrated; });
    return out;
}

Units units(const Device& d) {
    if (d.shader_label == "Execution Units") return {d.shader_cores, d.shader_label};
    if (d.driver == "i915" || d.driver == "xe") return {};
    return {d.compute_units, d.shader_label};
}

std::string display_name(const Device& d) {
    if (!d.name.empty()) return d.name;
    if (d.integrated) {
        std::string model = cpu_model_name();
        size_t p = model.find(" w/ ");
        if (p != std::string::npos && p + 4 < model.size()) {
            std::string graphics = util::trim(model.substr(p + 4));
            if (!graphics.empty()) return graphics;
        }
    }
    return util::to_hex(d.vendor_id, 4) + ":" + util::to_hex(d.device_id, 4);
}

void refresh_live(Device& d) {
    if (d.driver == "amdgpu") refresh_amdgpu(d);
    fill_live(d, read_dpm(card_path(d.card) + "/device/pp_dpm_sclk", ""));
}

bool suspended(const Device& d) {
    return util::read_file(card_path(d.card) + "/device/power/runtime_status") == "suspended";
}

bool reread_live(Device& d) {
    if (suspended(d)) return false;
    const Device unknown;
    d.busy_percent = unknown.busy_percent;
    d.vram_used = unknown.vram_used;
    d.gtt_used = unknown.gtt_used;
    d.cur_khz = unknown.cur_khz;
    d.mem_khz = unknown.mem_khz;
    d.sysfs_max_khz = unknown.sysfs_max_khz;
    d.temperature_c = unknown.temperature_c;
    d.power_w = unknown.power_w;
    d.voltage_v = unknown.voltage_v;
    refresh_live(d);
    read_totals(d);  // as collect() takes them
    return true;
}

}  // namespace gpu
