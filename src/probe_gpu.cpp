// The graphics page: one adapter's headline and figures, then per adapter
// shown its adapter, clock, status, video, chip and firmware cards, its ports
// and one card per connected monitor; and the live refresh of its values.
#include "probe_gpu.h"

#include <algorithm>

#include "gpu.h"
#include "i18n.h"
#include "probe.h"
#include "util.h"

namespace probe {

namespace {

const char SEP[] = "   \u00b7   ";  // "   ·   "
const char TIMES[] = " \u00d7 ";   // " × "
// Card and connector names are appended to this as they stand, so the closing slash is needed:
// "card0" leads to "/sys/class/drm/card0/device/" for the PCIe link and
// "/sys/class/drm/card0-DP-1/edid" for a monitor.
const std::string DRM_CLASS = "/sys/class/drm/";

// The adapters of the last graphics page collected, in the order whose
// positions its live keys carry. The tick reads their live values again
// instead of enumerating (and waking) every adapter.
std::vector<gpu::Device>& collected() {
    // Built on the first call and kept until the program ends. collect_gpu overwrites it and
    // refresh_live_gpu reads it through the same reference without a lock, so the two must not run
    // at the same time.
    static std::vector<gpu::Device> adapters;
    return adapters;
}

// A decimal number without grouping: lane counts, pixels, indices.
std::string plain(uint64_t v) { return std::to_string(v); }

// Counts from 0, unlike the titles, and must stay in the form index_of parses: position 2 gives
// ":2", so the temperature key becomes "gpu.temp:2".
std::string live_suffix(size_t real_index) { return ":" + plain(real_index); }

// The first adapter goes unnumbered and the others count from 1: index 0 gives an empty string,
// index 1 gives " (2)".
std::string title_number(size_t index) { return index == 0 ? std::string() : " (" + util::fmt_int(index + 1) + ")"; }

// Appends a row only when its value is not empty.
void add(Card& c, const std::string& name, const std::string& value, const std::string& note,
         const std::string& live = std::string(), const std::string& extra = std::string()) {
    // A row left out here stays out until the page is collected again, because the refresh
    // rewrites existing rows and adds none.
    if (!value.empty()) c.rows.emplace_back(name, value, note, false, live, extra);
}

void append(Page& page, Card c) {
    if (!c.empty()) page.cards.push_back(std::move(c));
}

// ---- Units -----------------------------------------------------------------------

// The label of the adapter's unit count: the driver reader's, else the
// page's word for compute units.
std::string units_label(const gpu::Units& u) { return u.label.empty() ? std::string(tr("f.compute_units")) : u.label; }

// The label is compared with the untranslated text, so rewording it where it is set would drop
// both the row and the headline figure. The test matters because adapter_card explains the count
// as compute units times 64.
bool has_shader_cores(const gpu::Device& g) { return g.shader_cores != 0 && g.shader_label == "Compute Units"; }

// ---- PCIe link -------------------------------------------------------------------

struct Link {
    double gts = 0;
    unsigned width = 0;
    std::string text;  // empty when the link is down or unknown
};

// `speed` and `width` are file names in the adapter's device directory; adapter_card calls this
// once for the current pair and once for the maximum pair.
Link read_link(const gpu::Device& g, const char* speed, const char* width) {
    const std::string base = DRM_CLASS + g.card + "/device/";
    Link l;
    l.gts = util::to_double(util::read_file(base + speed), 0);
    const std::string w = util::read_file(base + width);
    // Written as a negated comparison so that a NaN is turned away too. The speed may already be
    // set on this early return, so callers test `text`, not `gts`, to see whether the link is
    // known.
    if (!(l.gts > 0) || w.empty()) return l;
    // Capped before narrowing, since a plain cast would wrap: 4294967312 would become a believable
    // 16 lanes, while the cap leaves 4294967295.
    l.width = static_cast<unsigned>(std::min<uint64_t>(util::to_u64(w, 0), 0xFFFFFFFFu));
    l.text = pcie_link_text(l.gts, l.width);
    return l;
}

// ---- Cards -----------------------------------------------------------------------

Card adapter_card(const gpu::Device& g, const std::string& name, const std::string& number) {
    Card c;
    c.title = std::string(tr(g.integrated ? "sec.igpu" : "sec.gpu")) + number;
    add(c, tr("f.model"), name, g.pci);
    add(c, tr("f.vendor"), g.vendor, "vendor");
    add(c, tr("f.driver"), g.driver, "driver");
    add(c, tr("f.module"), g.module, "driver/module");
    add(c, tr("f.pci_address"), g.pci, "PCI");
    add(c, tr("f.firmware"), g.vbios, "vbios_version");
    // The current link decides whether there is a row at all; the maximum is read just to annotate
    // it. A maximum that cannot be read is passed on with width 0 and does not suppress the row.
    const Link now = read_link(g, "current_link_speed", "current_link_width");
    if (!now.text.empty()) {
        const Link max = read_link(g, "max_link_speed", "max_link_width");
        add(c, tr("f.pcie_link"), now.text, "current_link_speed", "",
            pcie_link_max_extra(now.gts, now.width, max.gts, max.width));
    }
    const gpu::Units units = gpu::units(g);
    if (units.count != 0) add(c, units_label(units), util::fmt_int(units.count), "DRM");
    // The note spells out the product but nothing here computes it: with 40 compute units it reads
    // "40 × 64", which agrees with a shader_cores of 2560.
    if (has_shader_cores(g))
        add(c, tr("f.shader_cores"), util::fmt_int(g.shader_cores), "DRM (" + util::fmt_int(g.compute_units) + " \u00d7 64)");
    if (g.shader_engines != 0) add(c, tr("f.shader_engines"), util::fmt_int(g.shader_engines), "DRM");
    return c;
}

// The active level is found by frequency, not by position. With levels 300, 1500 and 2400 and 1500
// active, the middle one gets brackets; if active_mhz matches no level, none does. An empty list
// gives an empty text, and add then drops the row.
std::string levels_text(const gpu::Device::ClockLevels& l) {
    std::vector<std::string> parts;
    for (uint32_t mhz : l.mhz) {
        std::string t = util::fmt_mhz(mhz);
        parts.push_back(mhz == l.active_mhz ? "[" + t + "]" : t);
    }
    return util::join(parts, "  ");
}

Card clock_card(const gpu::Device& g, const std::string& number, const std::string& live) {
    Card c;
    c.title = std::string(tr("sec.clock")) + number;
    // Zero stands for an unknown clock throughout this card. The current clocks carry a live key;
    // the maxima have none, so the tick leaves them alone.
    if (g.cur_khz != 0) add(c, tr("f.gpu_freq_cur"), util::fmt_khz(g.cur_khz), "DRM", "gpu.freq" + live);
    if (g.max_engine_khz != 0) add(c, tr("f.gpu_freq_max"), util::fmt_khz(g.max_engine_khz), "DRM");
    // Both maxima may appear together under the same label; the note tells the DRM figure from the
    // sysfs one.
    if (g.sysfs_max_khz != 0) add(c, tr("f.gpu_freq_max"), util::fmt_khz(g.sysfs_max_khz), "sysfs");
    if (g.mem_khz != 0) add(c, tr("f.memory_clock"), util::fmt_khz(g.mem_khz), "DRM", "gpu.mclk" + live);
    if (g.max_memory_khz != 0) add(c, tr("f.memory_clock"), util::fmt_khz(g.max_memory_khz), "DRM");
    for (const gpu::Device::ClockLevels& l : g.clocks) {
        // A label other than "sclk" or "mclk" ends up as "Fabric", so another clock domain needs
        // its own case here. The note still carries the label as read.
        std::string label = l.label == "sclk"   ? std::string(tr("f.gpu_freq_levels"))
                            : l.label == "mclk" ? std::string(tr("f.mem_clock"))
                                                : std::string("Fabric");
        add(c, label, levels_text(l), "pp_dpm_" + l.label);
    }
    add(c, tr("f.power_profile"), g.power_state, "power_dpm_state");
    add(c, tr("f.perf_level"), g.performance_level, "power_dpm_force_performance_level");
    return c;
}

// Texts of the live values, as the builder and the refresher write them.
std::string load_text(const gpu::Device& g) { return util::fmt_percent(g.busy_percent, 0); }
std::string temperature_text(const gpu::Device& g) { return util::fmt_double(g.temperature_c, 1) + " \u00b0C"; }
std::string power_text(const gpu::Device& g) { return util::fmt_double(g.power_w, 1) + " W"; }
std::string voltage_text(const gpu::Device& g) { return util::fmt_double(g.voltage_v, 3) + " V"; }

Card status_card(const gpu::Device& g, const std::string& number, const std::string& live) {
    Card c;
    c.title = std::string(tr("sec.gpu_status")) + number;
    c.kind = CardKind::Usage;
    // each bar names its adapter in its live key, so that it follows that
    // adapter whatever rows the card has
    if (g.vram_total != 0) c.usage.emplace_back(tr("f.vram"), g.vram_used, g.vram_total, "DRM", "gpu.vram" + live);
    if (g.gtt_total != 0) c.usage.emplace_back(tr("f.gtt_total"), g.gtt_used, g.gtt_total, "DRM", "gpu.gtt" + live);
    // The load uses a negative value for unknown, so an idle adapter's 0 percent still gets a row.
    // refresh_row repeats the tests of these four readings; change both together, or a tick could
    // write a text that the builder would have left out.
    if (g.busy_percent >= 0) add(c, tr("f.gpu_load"), load_text(g), "DRM", "gpu.busy" + live);
    // -300 lies below absolute zero (-273.15 °C), so a real reading, even one below freezing,
    // passes and a lower value can mark an unknown one.
    if (g.temperature_c > -300) add(c, tr("f.temperature"), temperature_text(g), "DRM", "gpu.temp" + live);
    if (g.power_w >= 0) add(c, tr("f.power_now"), power_text(g), "DRM", "gpu.power" + live);
    if (g.voltage_v > 0) add(c, tr("f.voltage"), voltage_text(g), "DRM", "gpu.volt" + live);
    // When the visible part equals the whole memory, this row would merely repeat the total, so it
    // appears for a smaller window such as 256 MiB of 8 GiB.
    if (g.vram_visible != 0 && g.vram_visible != g.vram_total)
        add(c, tr("f.vram_visible"), util::fmt_bytes(g.vram_visible), "DRM");
    if (g.vram_bits != 0) add(c, tr("f.memory_bus"), util::fmt_int(g.vram_bits) + " Bit", "DRM");
    add(c, tr("f.memory_type"), g.vram_type, "DRM");
    return c;
}

Card video_card(const gpu::Device& g) {
    Card c;
    c.title = tr("sec.video");
    c.subtitle = tr("msg.video_legend");
    c.kind = CardKind::Chips;
    // Twelve codecs still fit the normal width; the thirteenth makes the card wide.
    c.wide = g.codecs.size() > 12;
    for (const gpu::Device::Codec& k : g.codecs) {
        Chip chip;
        chip.label = k.name;
        // The down arrow marks decoding and the up arrow encoding, and a codec with neither keeps
        // its bare name. Both flags must be tested first, or a codec that does both would show a
        // single arrow.
        if (k.decode && k.encode)
            chip.label += "  \u25bc\u25b2";
        else if (k.decode)
            chip.label += "  \u25bc";
        else if (k.encode)
            chip.label += "  \u25b2";
        if (k.decode) chip.note = tr("f.decode");
        // The plus sign is added when the decode word is already there, so an encode-only codec
        // does not start with a separator.
        if (k.encode) chip.note += (chip.note.empty() ? "" : " + ") + std::string(tr("f.encode"));
        // a resolution, never grouped: 4096×2304
        if (k.max_width != 0 && k.max_height != 0) chip.note += "  " + plain(k.max_width) + "\u00d7" + plain(k.max_height);
        c.chips.push_back(chip);
    }
    return c;
}

Card chip_card(const gpu::Device& g, const std::string& number) {
    Card c;
    c.title = std::string(tr("sec.chip")) + number;
    // Rows are added directly instead of through add, so a block with an empty version is still
    // listed.
    for (const gpu::Device::IpBlock& ip : g.ip_blocks) c.rows.emplace_back(ip.name, ip.version, "ip_discovery", false, "", "");
    return c;
}

Card firmware_card(const gpu::Device& g, const std::string& number) {
    Card c;
    c.title = std::string(tr("sec.firmware")) + number;
    for (const gpu::Device::Firmware& f : g.firmwares)
        c.rows.emplace_back(f.name, "0x" + util::to_hex(f.version, 8), "DRM", false, "",
                            f.feature != 0 ? "feat " + plain(f.feature) : std::string());
    return c;
}

Card ports_card(const gpu::Device& g, const std::string& number) {
    Card c;
    c.title = std::string(tr("f.max_child")) + number;
    size_t connected = 0;
    for (const gpu::Device::Connector& k : g.connectors) {
        if (!k.connected) continue;
        ++connected;
        // A connected port without a known mode still gets its row, with the word for connected in
        // place of the mode.
        c.rows.emplace_back(k.name, k.mode.empty() ? std::string(tr("value.connected")) : k.mode, "status", false, "", "");
    }
    // Disconnected ports are folded into one count. With four connectors and one in use, the card
    // has a row for that one, a row saying 3, and the subtitle "1 / 4".
    const size_t others = g.connectors.size() - connected;
    if (others != 0) c.rows.emplace_back(tr("value.disconnected"), util::fmt_int(others), "status", false, "", "");
    c.subtitle = util::fmt_int(connected) + " / " + util::fmt_int(g.connectors.size());
    return c;
}

// Monitor rows take trimmed values and leave out empty ones.
void add_monitor_row(Card& c, const char* key, const std::string& value, const std::string& note,
                     const std::string& extra = std::string()) {
    // Trimming comes before add's test for emptiness, so a value made of spaces is dropped as
    // well. The empty live key keeps monitor rows out of the refresh.
    add(c, tr(key), util::trim(value), note, "", extra);
}

Card monitor_card(const gpu::Device& g, const gpu::Device::Connector& k) {
    Card c;
    c.title = tr("sec.monitor");
    c.subtitle = k.name;
    // EDID is binary and parse_edid picks fields by fixed offset, so the file is read raw: a
    // stripped or altered byte would shift or spoil the fields.
    const Edid e = parse_edid(util::read_file_raw(DRM_CLASS + g.card + "-" + k.name + "/edid"));
    // A block that is shorter than 128 bytes or lacks the fixed header leaves `ok` false. The card
    // is still returned with a hint, so the connected monitor does not vanish from the page.
    if (!e.ok) {
        c.hint = tr("msg.no_edid");
        return c;
    }
    add_monitor_row(c, "f.model", e.name, "EDID");
    add_monitor_row(c, "f.manufacturer", e.vendor, "EDID (PnP)");
    add_monitor_row(c, "f.product_id", util::to_hex(e.product, 4), "EDID");
    // a serial number is a name, not a quantity: never grouped
    add_monitor_row(c, "f.serial", !e.serial_text.empty() ? e.serial_text : e.serial_num != 0 ? plain(e.serial_num) : "",
                    "EDID");
    // Year 0 means that the byte was 0; otherwise 1990 has been added, so a stored 34 shows 2024.
    // A week outside 1 to 53 is left out and the year stays: EDID uses 0 for no week and 255 to
    // mark a model year.
    if (e.year != 0)
        add_monitor_row(c, "f.date", plain(static_cast<uint64_t>(e.year)), "EDID",
                        e.week >= 1 && e.week <= 53 ? std::string(tr("f.week")) + " " + plain(static_cast<uint64_t>(e.week))
                                                    : std::string());
    // a resolution, never grouped: 1920 × 1080, 1920 × 1080i
    if (e.h_active != 0 && e.v_active != 0)
        add_monitor_row(c, "f.screen_size",
                        plain(static_cast<uint64_t>(e.h_active)) + TIMES + plain(static_cast<uint64_t>(e.v_active)) +
                            (e.interlaced ? "i" : ""),
                        "EDID", e.refresh_hz > 0 ? util::fmt_double(e.refresh_hz, 0) + " Hz" : std::string());
    // Both sides are needed for a diagonal. A 600 × 340 mm panel gives the root of 475600, about
    // 689.6 mm, which divided by 25.4 is shown as 27.2 inches.
    if (e.width_mm != 0 && e.height_mm != 0)
        add_monitor_row(c, "f.physical_size", util::fmt_double(edid_diagonal_inches(e), 1) + "\"", "EDID",
                        plain(static_cast<uint64_t>(e.width_mm)) + TIMES + plain(static_cast<uint64_t>(e.height_mm)) +
                            " mm");
    add_monitor_row(c, "f.edid_version", util::fmt_int(static_cast<uint64_t>(e.version)) + "." +
                                             util::fmt_int(static_cast<uint64_t>(e.revision)),
                    "EDID");
    // The two figures have different sources: the size is the number of bytes read, the extension
    // count is what the base block declares. A 256-byte EDID declaring one extension shows 256 B
    // with "1 × 128 B".
    add_monitor_row(c, "f.edid_size", util::fmt_int(e.bytes) + " B", "EDID",
                    e.extensions != 0 ? plain(static_cast<uint64_t>(e.extensions)) + " \u00d7 128 B" : std::string());
    return c;
}

// The ports card and one monitor card per connected connector.
void add_connector_cards(Page& page, const gpu::Device& g, const std::string& number) {
    if (g.connectors.empty()) return;
    page.cards.push_back(ports_card(g, number));
    // Each connected port costs one EDID read, made while the page is built and not repeated by
    // the tick.
    for (const gpu::Device::Connector& k : g.connectors)
        if (k.connected) page.cards.push_back(monitor_card(g, k));
}

// The cards of one adapter, named `name` (gpu::display_name). `index`
// numbers the titles (0: no number); `real_index` is its position in the
// adapter list, the suffix of its keys.
void add_device_cards(Page& page, const gpu::Device& g, const std::string& name, size_t index, size_t real_index) {
    // The two indices differ when one adapter is selected: the third adapter shown alone gets
    // index 0 and real_index 2, so its titles have no number while its keys end in ":2" and still
    // find it in the collected list.
    const std::string number = title_number(index), live = live_suffix(real_index);
    append(page, adapter_card(g, name, number));
    append(page, clock_card(g, number, live));
    append(page, status_card(g, number, live));
    if (!g.codecs.empty()) page.cards.push_back(video_card(g));
    if (!g.ip_blocks.empty()) page.cards.push_back(chip_card(g, number));
    if (!g.firmwares.empty()) page.cards.push_back(firmware_card(g, number));
    add_connector_cards(page, g, number);
}

// ---- Live refresh --------------------------------------------------------------

// A live key names `name` when it is the name or the name and ":".
bool key_is(const std::string& key, const char* name) {
    // The colon stops a name from matching a longer one that merely begins with it.
    return key == name || util::starts_with(key, std::string(name) + ":");
}

// The adapter position a key carries: the number after its last ":" (0 for a
// text that is no number), 0 without one.
size_t index_of(const std::string& key) {
    size_t colon = key.rfind(':');
    return colon == std::string::npos ? 0 : static_cast<size_t>(util::to_u64(key.substr(colon + 1), 0));
}

// Adapters read again on one tick, on demand: each at most once, and not at
// all when asleep (it then counts as unknown, and its values keep their texts).
class Fresh {
public:
    // Keeps a reference to the list, which must outlive this object and stay unchanged. Both
    // vectors get their full size here and never grow, so the pointers handed out by of() remain
    // valid for the object's lifetime.
    explicit Fresh(const std::vector<gpu::Device>& adapters)
        : m_adapters(adapters), m_fresh(adapters.size()), m_state(adapters.size(), 0) {}
    // The adapter of `key` with its live values read now; null when the key
    // names no adapter of the list or the adapter sleeps.
    const gpu::Device* of(const std::string& key) {
        size_t i = index_of(key);
        if (i >= m_adapters.size()) return nullptr;
        // The first key of an adapter triggers the reading and later ones reuse it, so the values
        // shown for one tick belong together. State 2 is remembered as well, so a sleeping adapter
        // is not asked again for each of its rows.
        if (m_state[i] == 0) {
            // Starts from a copy of the collected adapter, so the reread has its identifying
            // fields to work with and the collected list is left as it was.
            m_fresh[i] = m_adapters[i];
            m_state[i] = gpu::reread_live(m_fresh[i]) ? 1 : 2;
        }
        return m_state[i] == 1 ? &m_fresh[i] : nullptr;
    }

private:
    const std::vector<gpu::Device>& m_adapters;
    std::vector<gpu::Device> m_fresh;
    std::vector<int> m_state;  // 0 not read yet, 1 read, 2 asleep
};

// Writes the value alone; label, note and extra text stay as built. An unknown reading or an
// unmatched key leaves the old text standing.
void refresh_row(Row& r, const gpu::Device& g) {
    const std::string& k = r.live;
    if (key_is(k, "gpu.freq")) {
        if (g.cur_khz != 0) r.value = util::fmt_khz(g.cur_khz);
    } else if (key_is(k, "gpu.mclk")) {
        if (g.mem_khz != 0) r.value = util::fmt_khz(g.mem_khz);
    } else if (key_is(k, "gpu.busy")) {
        if (g.busy_percent >= 0) r.value = load_text(g);
    } else if (key_is(k, "gpu.temp")) {
        if (g.temperature_c > -300) r.value = temperature_text(g);
    } else if (key_is(k, "gpu.power")) {
        if (g.power_w >= 0) r.value = power_text(g);
    } else if (key_is(k, "gpu.volt")) {
        if (g.voltage_v > 0) r.value = voltage_text(g);
    }
}

void refresh_bar(UsageBar& b, const gpu::Device& g) {
    if (key_is(b.live, "gpu.vram")) {
        // A total of 0 means no reading. Returning before either number is written keeps the old
        // pair together, and the bar never gets a total of 0 from here.
        if (g.vram_total == 0) return;
        b.total = g.vram_total;
        b.used = g.vram_used;
    } else if (key_is(b.live, "gpu.gtt")) {
        if (g.gtt_total == 0) return;
        b.total = g.gtt_total;
        b.used = g.gtt_used;
    }
}

void refresh_stat(Stat& s, const gpu::Device& g) {
    if (key_is(s.live, "stat.gpu_freq")) {
        if (g.cur_khz != 0) s.value = util::fmt_khz(g.cur_khz);
    } else if (key_is(s.live, "stat.gpu_load")) {
        if (g.busy_percent >= 0) s.value = load_text(g);
    } else if (key_is(s.live, "stat.gpu_temp")) {
        // The unit sits in a field of its own on the headline figure, so just the whole degrees
        // are written; temperature_text would show the unit twice.
        if (g.temperature_c > -300) s.value = util::fmt_double(g.temperature_c, 0);
    }
}

}  // namespace

// Runs the full enumeration for a yes or no, so it is no cheaper than collecting the adapters.
bool has_gpu() { return !gpu::collect().empty(); }

Page collect_gpu(int selection) { return collect_gpu(gpu::collect(), selection); }

// A selection from 0 to n - 1 shows that adapter alone; other values show all of them, with the
// headline and figures taken from the first.
Page collect_gpu(const std::vector<gpu::Device>& adapters, int selection) {
    Page page;
    // Stored before the test for an empty list, so that when no adapter is left the old ones are
    // cleared too and the next tick does nothing.
    collected() = adapters;
    if (adapters.empty()) return page;
    const size_t n = adapters.size();
    // each name once: an unnamed integrated adapter's comes from /proc/cpuinfo
    std::vector<std::string> names;
    for (const gpu::Device& d : adapters) names.push_back(gpu::display_name(d));
    // A single adapter needs no selector and takes the path for all adapters, where index 0 leaves
    // its titles unnumbered.
    if (n == 1) selection = -1;
    const bool one = selection >= 0 && static_cast<size_t>(selection) < n;
    if (n > 1) {
        page.selector.label = tr("tree.graphics");
        page.selector.options.push_back(tr("value.all"));
        page.selector.values.push_back(-1);
        for (size_t i = 0; i < n; ++i) {
            page.selector.options.push_back(names[i]);
            page.selector.values.push_back(static_cast<int32_t>(i));
        }
        // The entry for all adapters takes position 0, which moves each adapter up by one:
        // selection 1 is option 2, while its entry in `values` remains 1.
        page.selector.selected = one ? selection + 1 : 0;
    }
    const size_t p = one ? static_cast<size_t>(selection) : 0;
    const gpu::Device& g = adapters[p];
    const std::string live = live_suffix(p);

    page.headline = names[p];
    std::vector<std::string> parts{tr(g.integrated ? "value.integrated" : "value.discrete")};
    if (!g.driver.empty()) parts.push_back(g.driver);
    if (n > 1) parts.push_back(I18n::instance().trf("summary.n_gpus", static_cast<int>(n)));
    page.subline = util::join(parts, SEP);

    const gpu::Units units = gpu::units(g);
    if (units.count != 0) page.stats.push_back({units_label(units), util::fmt_int(units.count), "", ""});
    if (has_shader_cores(g)) page.stats.push_back({tr("f.shader_cores"), util::fmt_int(g.shader_cores), "", ""});
    if (g.cur_khz != 0) page.stats.push_back({tr("f.gpu_freq_cur"), util::fmt_khz(g.cur_khz), "", "stat.gpu_freq" + live});
    if (g.busy_percent >= 0) page.stats.push_back({tr("f.gpu_load"), load_text(g), "", "stat.gpu_load" + live});
    if (g.temperature_c > -300)
        page.stats.push_back({tr("f.temperature"), util::fmt_double(g.temperature_c, 0), "\u00b0C", "stat.gpu_temp" + live});
    if (g.vram_total != 0) page.stats.push_back({tr("f.vram"), util::fmt_bytes(g.vram_total), "", ""});

    if (one) {
        add_device_cards(page, g, names[p], 0, p);
    } else {
        for (size_t i = 0; i < n; ++i) add_device_cards(page, adapters[i], names[i], i, i);
    }
    return page;
}

// The page must come from the latest collect_gpu call, because its keys hold positions in the list
// stored there; an older page could pick up another adapter's values.
void refresh_live_gpu(Page& page) {
    const std::vector<gpu::Device>& adapters = collected();
    if (adapters.empty()) return;
    // One object serves cards and headline figures alike, so each adapter is read at most once a
    // tick and its figure at the top agrees with its row below. Items without a live key are
    // skipped and cause no read.
    Fresh fresh(adapters);
    for (Card& card : page.cards) {
        for (UsageBar& b : card.usage)
            if (!b.live.empty())
                if (const gpu::Device* g = fresh.of(b.live)) refresh_bar(b, *g);
        for (Row& r : card.rows)
            if (!r.live.empty())
                if (const gpu::Device* g = fresh.of(r.live)) refresh_row(r, *g);
    }
    for (Stat& s : page.stats)
        if (!s.live.empty())
            if (const gpu::Device* g = fresh.of(s.live)) refresh_stat(s, *g);
}

}  // namespace probe
