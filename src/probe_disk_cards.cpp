// The storage page's identification, capacity, connection, queue and NVMe
// health cards.
#include "hw/root_data.h"
#include "i18n.h"
#include "probe_disk.h"
#include "sensors.h"
#include "util.h"

namespace probe {
namespace disk {

namespace {

// KiB counts of the queue attributes as bytes, held at the largest u64.
uint64_t kib(uint64_t v) { return v > (UINT64_MAX >> 10) ? UINT64_MAX : v << 10; }

const char DEGREES[] = " \u00b0C";

// Appends rows whose value, trimmed, is not empty.
struct Rows {
    // A reference: rows land in the caller's card at once, so the card must outlive this helper
    // and nothing may be added after the card has been moved into the page.
    Card& card;
    void add(const std::string& name, const std::string& value, const std::string& note,
             const std::string& live = std::string(), const std::string& extra = std::string()) {
        // Callers can pass a file's text unchecked: a missing file reads as empty, and the row
        // then disappears together with its name, note and live key.
        std::string v = util::trim(value);
        if (!v.empty()) card.rows.emplace_back(name, v, note, false, live, extra);
    }
};

// Takes the card's content by move, so it must be the last use of the card in a builder.
void append(Page& page, Card& card) {
    if (!card.empty()) page.cards.push_back(std::move(card));
}

// An unknown mode is shown as the kernel wrote it, and an empty text stays empty so that Rows::add
// drops the row.
std::string write_cache_text(const std::string& text) {
    std::string t = util::trim(text);
    if (t == "write back") return tr("value.write_back");
    if (t == "write through") return tr("value.write_through");
    return t;
}

// Critical-warning bits of the SMART / health log, lowest first.
const char* const WARNING_KEYS[] = {"nvme.warn_spare",    "nvme.warn_temperature", "nvme.warn_reliability",
                                    "nvme.warn_read_only", "nvme.warn_backup",      "nvme.warn_pmr"};

}  // namespace

// ---- Identification --------------------------------------------------------

std::string drive_temperature(const Disk& d, double& celsius) {
    // Without a device link there is no directory to search, and `celsius` keeps the caller's
    // value.
    if (d.device.empty()) return std::string();
    // a class device (an nvme controller) holds its hwmon device itself; a
    // bus device (a SCSI disk) in a directory "hwmon"
    std::vector<std::string> dirs;
    // Candidates are collected first and read afterwards. The substr(5) calls cut off the five
    // letters of "hwmon": hwmon3 leaves "3", and names with anything but digits there are passed
    // over.
    for (const std::string& e : util::list_dir(d.device, "hwmon")) {
        if (e == "hwmon") {
            for (const std::string& h : util::list_dir(d.device + "/hwmon", "hwmon"))
                if (util::all_digits(h.substr(5))) dirs.push_back(d.device + "/hwmon/" + h);
        } else if (util::all_digits(e.substr(5))) {
            dirs.push_back(d.device + "/" + e);
        }
    }
    // The first channel that parses ends the search. One that cannot be read or parsed is skipped,
    // so a later channel or the next device can still supply the reading.
    for (const std::string& dir : dirs) {
        for (const std::string& f : util::list_dir(dir, "temp")) {
            // "temp" has 4 characters and "_input" 6, so size − 10 is the length of the channel
            // number: temp12_input has 12 characters and gives "12". The suffix test must come
            // first, as it keeps that subtraction from going below zero.
            if (!util::ends_with(f, "_input") || !util::all_digits(f.substr(4, f.size() - 10))) continue;
            if (sensors::parse_value(sensors::Kind::Temperature, util::read_file(dir + "/" + f), celsius))
                return dir + "/" + f;
        }
    }
    return std::string();
}

// One map for the whole process, created on the first call: what add_identification stores under a
// node is what refresh_live_disk looks up by the same node.
std::map<std::string, std::string>& temperature_paths() {
    static std::map<std::string, std::string> paths;
    return paths;
}

void add_identification(Page& page, const Disk& d) {
    Card card;
    card.title = title_of(d);
    Rows rows{card};
    rows.add(tr("f.model"), d.model, "device/model");
    rows.add(tr("f.vendor"), d.vendor, "device/vendor");
    rows.add(tr("value.block_device"), "/dev/" + d.node, "block");
    rows.add(tr("f.serial"), d.serial, d.serial_note);
    // `rev` may be a copy of `firmware`, so comparing the two tells which file to name as the
    // source. If both files hold the same text, device/firmware_rev is named.
    rows.add(tr("f.firmware"), d.rev, d.rev == d.firmware ? "device/firmware_rev" : "device/rev");
    rows.add(tr("f.wwid"), d.wwid, "wwid");
    // Left out without media, because a rotational flag that is not set would label an empty drive
    // as an SSD.
    if (d.size_bytes > 0) rows.add(tr("f.type"), d.rotational ? "HDD" : "SSD", "queue/rotational");
    if (d.removable) rows.add(tr("f.removable"), tr("common.yes"), "removable");
    double celsius = 0;
    const std::string input = drive_temperature(d, celsius);
    if (!input.empty()) {
        // refresh_live_disk splits the live key at its first colon, "disk.temp:sda" into
        // "disk.temp" and "sda", and uses the second part to find the path stored below.
        rows.add(tr("f.temperature"), util::fmt_double(celsius, 1) + DEGREES, "hwmon", "disk.temp:" + d.node);
        temperature_paths()[d.node] = input;
    } else {
        // Drops the path of an earlier build, so that the map does not keep a sensor the drive no
        // longer has.
        temperature_paths().erase(d.node);
    }
    rows.add(tr("f.capacity"), d.size_bytes == 0 ? std::string(tr("value.no_media")) : util::fmt_bytes(d.size_bytes),
             "size");
    append(page, card);
}

// ---- Capacity --------------------------------------------------------------

void add_geometry(Page& page, const Disk& d) {
    if (d.size_bytes == 0) return;
    Card card;
    card.title = tr("f.capacity");
    card.subtitle = d.node;
    Rows rows{card};
    // read_u64 gives 0 both for a missing file and for a real 0, so the rows below treat the two
    // alike and are left out.
    const uint64_t min_io = read_u64(d.dir + "/queue/minimum_io_size");
    const uint64_t opt_io = read_u64(d.dir + "/queue/optimal_io_size");
    const uint64_t align = read_u64(d.dir + "/alignment_offset");
    rows.add(tr("f.capacity"), util::fmt_bytes(d.size_bytes), "size");
    rows.add(tr("f.sectors"), util::fmt_int(d.sectors), "size");
    if (d.log_sector != 0) rows.add(tr("f.sector_logical"), util::fmt_int(d.log_sector) + " B", "queue/logical_block_size");
    if (d.phys_sector != 0)
        rows.add(tr("f.sector_physical"), util::fmt_int(d.phys_sector) + " B", "queue/physical_block_size");
    if (min_io != 0) rows.add(tr("f.block_size"), util::fmt_bytes(min_io), "queue/minimum_io_size");
    if (opt_io != 0) rows.add(tr("f.optimal_io"), util::fmt_bytes(opt_io), "queue/optimal_io_size");
    if (align != 0) rows.add(tr("f.alignment"), util::fmt_bytes(align), "alignment_offset");
    append(page, card);
}

// ---- Connection ------------------------------------------------------------

void add_link(Page& page, const Disk& d, PcieLinks& links) {
    Card card;
    card.title = tr("sec.connection");
    card.subtitle = d.node;
    Rows rows{card};
    rows.add(tr("f.transport"), d.transport, "transport");
    rows.add(tr("f.driver"), d.driver, "device/driver");
    rows.add(tr("f.pci_address"), d.pci, "PCI");
    if (!d.pci.empty()) {
        const PcieLink& l = links.of(d.pci);
        // The empty argument is the live key: without a colon in it the refresh passes over this
        // row, so the link speed stays as it was at the build.
        rows.add(tr("f.pcie_link"), pcie_link_text(l.cur_gts, l.cur_width), "current_link_speed", "",
                 pcie_link_max_extra(l.cur_gts, l.cur_width, l.max_gts, l.max_width));
    }
    // `nvme_ctrl` is empty for all other drives, so it decides between the controller's attributes
    // and the SCSI queue depth.
    if (!d.nvme_ctrl.empty()) {
        const std::string& ctrl = d.nvme_ctrl;
        rows.add(tr("f.nvme_state"), d.nvme_state, "state");
        rows.add(tr("f.queue_count"), read(ctrl + "/queue_count"), "queue_count");
        // sqsize counts from 0: 1023 means 1024 entries
        const std::string sq = read(ctrl + "/sqsize");
        // UINT64_MAX serves as the "no number" answer. Excluding it also keeps the + 1 from
        // wrapping round to 0.
        if (!sq.empty() && util::to_u64(sq, UINT64_MAX) != UINT64_MAX)
            rows.add(tr("f.sq_size"), util::fmt_int(util::to_u64(sq, 0) + 1), "sqsize");
        const std::string numa = read(ctrl + "/numa_node");
        // The kernel writes -1 for a device tied to no NUMA node. A missing file passes this test
        // too, but its empty text adds no row.
        if (numa != "-1") rows.add(tr("f.numa_nodes"), numa, "numa_node");
        rows.add("NQN", read(ctrl + "/subsysnqn"), "subsysnqn");
    } else {
        // the SCSI device's own command queue, not the block layer's
        rows.add(tr("f.nr_requests"), read(d.dir + "/device/queue_depth"), "device/queue_depth");
    }
    append(page, card);
}

// ---- Queue -----------------------------------------------------------------

std::string active_scheduler(const std::string& text) {
    // For "none [mq-deadline] kyber" the brackets are at 5 and 17, so 17 − 5 − 1 = 11 characters
    // are taken from position 6: "mq-deadline".
    size_t open = text.find('['), close = text.find(']');
    if (open != std::string::npos && close != std::string::npos && open < close)
        return text.substr(open + 1, close - open - 1);
    // Without a bracketed entry the whole text is the answer; an empty one makes the caller's row
    // vanish.
    return util::trim(text);
}

void add_queue(Page& page, const Disk& d) {
    Card card;
    card.title = tr("sec.queue");
    card.subtitle = d.node;
    Rows rows{card};
    const std::string q = d.dir + "/queue/";
    // Only a "1" gives a row; a 0 and a missing attribute look the same on the card. The label is
    // used as it is, whereas add_bytes below translates its key.
    auto yes_when_set = [&](const char* label, const char* attr) {
        if (read(q + attr) == "1") rows.add(label, tr("common.yes"), std::string("queue/") + attr);
    };
    auto add_bytes = [&](const char* key, const char* attr) {
        uint64_t v = read_u64(q + attr);
        if (v != 0) rows.add(tr(key), util::fmt_bytes(v), std::string("queue/") + attr);
    };
    rows.add(tr("f.scheduler"), active_scheduler(read(q + "scheduler")), "queue/scheduler");
    rows.add(tr("f.request_queue"), read(q + "nr_requests"), "queue/nr_requests");
    const uint64_t ra = read_u64(q + "read_ahead_kb");
    // The attribute counts KiB: 128 becomes 131072 bytes before formatting.
    if (ra != 0) rows.add(tr("f.read_ahead"), util::fmt_bytes(kib(ra)), "queue/read_ahead_kb");
    const uint64_t ms = read_u64(q + "max_sectors_kb");
    if (ms != 0) rows.add(tr("f.max_sectors_kb"), util::fmt_bytes(kib(ms)), "queue/max_sectors_kb");
    const uint64_t mh = read_u64(q + "max_hw_sectors_kb");
    // The hardware limit is shown only where it differs from the limit in force, which includes
    // the case that the latter could not be read.
    if (mh != 0 && mh != ms)
        rows.add(std::string(tr("f.max_sectors_kb")) + " (HW)", util::fmt_bytes(kib(mh)), "queue/max_hw_sectors_kb");
    rows.add(tr("f.write_cache"), write_cache_text(read(q + "write_cache")), "queue/write_cache");
    yes_when_set("FUA", "fua");
    add_bytes("f.discard_granularity", "discard_granularity");
    add_bytes("f.discard_max", "discard_max_bytes");
    const std::string zoned = read(q + "zoned");
    if (zoned != "none") rows.add(tr("f.zoned"), zoned, "queue/zoned");
    yes_when_set("DAX", "dax");
    yes_when_set("io_poll", "io_poll");
    rows.add("rq_affinity", read(q + "rq_affinity"), "queue/rq_affinity");
    rows.add("nomerges", read(q + "nomerges"), "queue/nomerges");
    append(page, card);
}

// ---- NVMe health -----------------------------------------------------------

std::vector<std::string> critical_warnings(uint8_t bits) {
    // The result has at least one entry for any input, so the health card gets its warning row
    // even when nothing is wrong.
    std::vector<std::string> out;
    if (bits == 0) {
        out.push_back(tr("value.none"));
        return out;
    }
    // Collects the bits without a name. For 0x41, bit 0 adds the spare warning and is cleared, bit
    // 6 has no key, and the remaining 0x40 is appended after the loop.
    unsigned rest = bits;
    // The bound follows the size of WARNING_KEYS, and a key's index is its bit number: the order
    // of that table must not change.
    for (unsigned b = 0; b < sizeof WARNING_KEYS / sizeof WARNING_KEYS[0]; ++b) {
        if (bits & (1u << b)) out.push_back(tr(WARNING_KEYS[b]));
        rest &= ~(1u << b);
    }
    // bits the log format reserves: shown as they are rather than dropped
    if (rest != 0) out.push_back("0x" + util::to_hex(rest, 2));
    return out;
}

void add_health(Page& page, const Disk& d) {
    if (d.nvme_ctrl.empty()) return;
    const hw::RootData& root = hw::RootData::instance();
    const hw::NvmeHealth* h = nullptr;
    // Matched by controller name (nvme0), not by drive node, so several namespaces of one
    // controller show the same log. `h` points into this list and is valid only while the list
    // stays unchanged.
    for (const hw::NvmeHealth& e : root.nvme) {
        if (e.node == d.nvme_name) {
            h = &e;
            break;
        }
    }
    Card card;
    card.title = tr("f.health");
    card.subtitle = d.nvme_name;
    if (!h) {
        // With privileged data present the log was asked for and not given:
        // elevating again would not change that.
        if (root.available || hw::running_as_root()) {
            card.hint = tr("msg.smart_unavailable");
        } else {
            card.hint = tr("msg.smart_needs_root");
            card.hint_elevates = true;
        }
        // This card carries a hint and no rows, and is pushed without the emptiness test that
        // `append` makes.
        page.cards.push_back(std::move(card));
        return;
    }
    // A data unit is 1000 blocks of 512 bytes, whatever sector size the drive is formatted with.
    const uint64_t UNIT = 512000;  // bytes per NVMe data unit
    // Two units give 1024000 bytes. The division tests for overflow before multiplying, so a huge
    // count is held at the maximum instead of wrapping to a small one.
    auto bytes = [&](uint64_t units) { return util::fmt_bytes(units > UINT64_MAX / UNIT ? UINT64_MAX : units * UNIT); };
    auto minutes = [](uint64_t m) { return util::fmt_duration(m > UINT64_MAX / 60 ? UINT64_MAX : m * 60); };
    Rows rows{card};
    // one row per warning: joined, several would not fit a row
    for (const std::string& w : critical_warnings(h->critical_warning))
        rows.add(tr("f.critical_warning"), w, "SMART 0x00");
    // Counts life used up, not life left: 0 % is a new drive, and the log may report more than 100
    // %.
    rows.add(tr("f.wear"), util::fmt_percent(h->percentage_used, 0), "SMART");
    // 0 % is the worst value there is, not a missing one
    rows.add(tr("f.spare"), util::fmt_percent(h->available_spare, 0), "SMART", "",
             "min " + util::fmt_percent(h->spare_threshold, 0));
    // −300 lies below absolute zero, so no real temperature fails this test.
    if (h->temperature_c > -300) rows.add(tr("f.temperature"), util::fmt_double(h->temperature_c, 1) + DEGREES, "SMART");
    // A single sensor gets no row of its own; two or more are joined in the order of the log.
    if (h->sensors_c.size() >= 2) {
        std::vector<std::string> each;
        for (double c : h->sensors_c) each.push_back(util::fmt_double(c, 1) + DEGREES);
        rows.add(tr("sec.temperatures"), util::join(each, "   \u00b7   "), "SMART");
    }
    // From here to the power cycles a 0 leaves the row out.
    if (h->warning_temp_minutes != 0) rows.add(tr("f.warning_temp_time"), minutes(h->warning_temp_minutes), "SMART");
    if (h->critical_temp_minutes != 0)
        rows.add(tr("f.critical_temp_time"), minutes(h->critical_temp_minutes), "SMART");
    if (h->data_units_written != 0) rows.add(tr("f.write_bytes"), bytes(h->data_units_written), "SMART");
    if (h->data_units_read != 0) rows.add(tr("f.read_bytes"), bytes(h->data_units_read), "SMART");
    if (h->power_on_hours != 0) rows.add(tr("f.power_on_hours"), util::fmt_int(h->power_on_hours), "SMART");
    if (h->power_cycles != 0) rows.add(tr("f.power_cycles"), util::fmt_int(h->power_cycles), "SMART");
    // These last three counters are shown at 0 as well, since there a 0 is a finding: none were
    // recorded.
    rows.add(tr("f.unsafe_shutdowns"), util::fmt_int(h->unsafe_shutdowns), "SMART");
    rows.add(tr("f.media_errors"), util::fmt_int(h->media_errors), "SMART");
    rows.add(tr("f.error_entries"), util::fmt_int(h->error_entries), "SMART");
    page.cards.push_back(std::move(card));
}

}  // namespace disk
}  // namespace probe
