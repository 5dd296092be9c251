// The storage page's I/O statistics and partition cards, the block-device
// counters and their live refresh, and the file-system usage seam.
#include <glib.h>
#include <sys/statvfs.h>

#include "i18n.h"
#include "probe_disk.h"
#include "sensors.h"
#include "util.h"

namespace probe {
namespace disk {

namespace {

uint64_t mul_sat(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

bool real_statvfs(const std::string& point, FsUsage& out) {
    struct statvfs st {};
    if (::statvfs(point.c_str(), &st) != 0) return false;
    out.block_bytes = st.f_frsize;
    out.blocks = st.f_blocks;
    out.free_blocks = st.f_bfree;
    out.avail_blocks = st.f_bavail;
    return true;
}

FsUsageFn g_fs_usage = nullptr;

// The first entry (natural order) of a directory of links for each target.
std::map<std::string, std::string> link_index(const std::string& dir) {
    std::map<std::string, std::string> by_target;
    for (const std::string& entry : util::list_dir(dir)) {
        std::string target = util::read_link_base(dir + "/" + entry);
        if (!target.empty()) by_target.emplace(target, entry);
    }
    return by_target;
}

std::string find_in(const std::map<std::string, std::string>& index, const std::string& node) {
    auto it = index.find(node);
    return it == index.end() ? std::string() : it->second;
}

// What holds a device that is not mounted itself: device-mapper targets
// (LUKS, LVM, multipath) and md arrays, from its holders directory.
struct Holder {
    std::string text;     // "LUKS → cryptroot", "LVM → vg0-root, vg0-home"
    std::string devnum;   // the one holder's device number; empty with several
    std::string node;     // the one holder's node (dm-0, md0)
    std::string mapper;   // the one holder's /dev/mapper name
};

std::string holder_kind(const std::string& node) {
    const std::string dir = BLOCK + "/" + node;
    std::string uuid = read(dir + "/dm/uuid");
    if (util::starts_with(uuid, "CRYPT-LUKS")) return "LUKS";
    if (util::starts_with(uuid, "CRYPT-")) return "dm-crypt";
    if (util::starts_with(uuid, "LVM-")) return "LVM";
    if (util::starts_with(uuid, "mpath-")) return "multipath";
    std::string level = read(dir + "/md/level");
    if (!level.empty()) return level;  // raid1, raid5 ...
    return util::is_dir(dir + "/dm") ? "device-mapper" : std::string();
}

Holder holder_of(const std::string& dev_dir) {
    Holder h;
    std::vector<std::string> names = util::list_dir(dev_dir + "/holders");
    if (names.empty()) return h;
    std::vector<std::string> shown;
    for (const std::string& n : names) {
        std::string mapped = read(BLOCK + "/" + n + "/dm/name");
        shown.push_back(mapped.empty() ? n : mapped);
        if (names.size() == 1) h.mapper = mapped;
    }
    std::string kind = holder_kind(names.front());
    h.text = (kind.empty() ? std::string() : kind + " \u2192 ") + util::join(shown, ", ");
    if (names.size() == 1) {
        h.node = names.front();
        h.devnum = read(BLOCK + "/" + h.node + "/dev");
    }
    return h;
}

// Type (as `type` says), mount point and usage of a mount.
void mount_columns(const Mount& m, const std::string& type, std::vector<std::string>& cols) {
    cols.push_back(type);
    cols.push_back(m.point);
    FsUsage f;
    if (fs_usage(m.point, f)) {
        std::string u = usage_text(f);
        if (!u.empty()) cols.push_back(u);
    }
}

// The columns after the size of a partition, or of a whole disk that holds
// a file system itself (`devnum` its dev file): its mount, else what holds it
// (with that holder's mount). False when neither mount nor holder is known.
bool use_columns(const std::string& node, const std::string& dev_dir, const std::string& devnum,
                 const Mounts& mounts, std::vector<std::string>& cols) {
    if (const Mount* m = mounts.find(devnum, node)) {
        mount_columns(*m, m->fstype, cols);
        return true;
    }
    Holder h = holder_of(dev_dir);
    if (h.text.empty()) return false;
    const Mount* m = mounts.find(h.devnum, h.node);
    if (!m && !h.mapper.empty()) m = mounts.find_source("/dev/mapper/" + h.mapper);
    // in the type column, so that mount points and usage stay in their columns
    if (m)
        mount_columns(*m, h.text + " (" + m->fstype + ")", cols);
    else
        cols.push_back(h.text);
    return true;
}

Row partition_row(const std::string& node, const std::string& dev_dir, const std::string& devnum, uint64_t bytes,
                  const Mounts& mounts, const DevLinks& links) {
    std::vector<std::string> cols{util::fmt_bytes(bytes)};
    if (!use_columns(node, dev_dir, devnum, mounts, cols)) cols.push_back(tr("disk.not_mounted"));
    std::string label = decode_udev_escapes(find_in(links.labels, node));
    std::string uuid = find_in(links.uuids, node);
    std::string note = "/dev/" + node + (uuid.empty() ? std::string() : "  \u00b7  " + uuid);
    Row r(label.empty() ? node : node + "  " + label, "", note, false, "", "");
    r.cols = std::move(cols);
    return r;
}

}  // namespace

// ---- File-system usage -----------------------------------------------------

void set_fs_usage_source(FsUsageFn fn) { g_fs_usage = fn; }

bool fs_usage(const std::string& point, FsUsage& out) {
    if (g_fs_usage) return g_fs_usage(point, out);
    // below a fixture root "/" is not the fixture's file system
    if (!util::fixture_root().empty()) return false;
    return real_statvfs(point, out);
}

Usage usage_of(const FsUsage& f) {
    Usage u;
    u.total = mul_sat(f.blocks, f.block_bytes);
    const uint64_t free_b = mul_sat(f.free_blocks, f.block_bytes);
    u.avail = mul_sat(f.avail_blocks, f.block_bytes);
    u.used = u.total > free_b ? u.total - free_b : 0;
    // as df: the reserved blocks count neither as used nor as available
    const long double base = static_cast<long double>(u.used) + static_cast<long double>(u.avail);
    if (base > 0) {
        const long double share = static_cast<long double>(u.used) * 100 / base;
        u.percent = static_cast<int>(share);
        if (static_cast<long double>(u.percent) < share) ++u.percent;  // rounded up
    }
    return u;
}

std::string usage_text(const FsUsage& f) {
    if (f.blocks == 0) return std::string();
    Usage u = usage_of(f);
    std::string s = util::fmt_bytes(u.used) + " " + tr("disk.of") + " " + util::fmt_bytes(u.total);
    if (u.percent >= 0) s += "  " + util::fmt_percent(u.percent, 0) + " " + tr("disk.in_use");
    return s;
}

// ---- Links of /dev/disk ------------------------------------------------------

DevLinks read_dev_links() { return {link_index("/dev/disk/by-label"), link_index("/dev/disk/by-uuid")}; }

std::string decode_udev_escapes(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            int hi = util::hex_digit(s[i + 2]), lo = util::hex_digit(s[i + 3]);
            if (hi >= 0 && lo >= 0 && hi * 16 + lo >= 0x20 && hi * 16 + lo != 0x7f) {
                out += static_cast<char>(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// ---- Partition card ----------------------------------------------------------

void add_partitions(Page& page, const Disk& d, const Mounts& mounts, const DevLinks& links) {
    Card card;
    card.title = tr("sec.partition");
    card.subtitle = d.node;
    card.wide = true;
    for (const std::string& part : util::list_dir(d.dir, d.node)) {
        if (part == d.node) continue;
        const std::string pdir = d.dir + "/" + part;
        if (!util::path_exists(pdir + "/partition")) continue;
        card.rows.push_back(partition_row(part, pdir, read(pdir + "/dev"), mul_sat(read_u64(pdir + "/size"), STAT_SECTOR),
                                          mounts, links));
    }
    if (card.rows.empty() && d.size_bytes != 0) {
        card.hint = tr("disk.no_partitions");
        // a file system (or LUKS, LVM) on the whole disk: shown like a partition
        const std::string devnum = read(d.dir + "/dev");
        if (mounts.find(devnum, d.node) || !util::list_dir(d.dir + "/holders").empty())
            card.rows.push_back(partition_row(d.node, d.dir, devnum, d.size_bytes, mounts, links));
    }
    if (!card.empty()) page.cards.push_back(std::move(card));
}

// ---- Block-device counters ---------------------------------------------------

Stats parse_stats(const std::string& text) {
    std::vector<uint64_t> n;
    for (const std::string& f : util::split(util::trim(text), ' '))
        if (!f.empty()) n.push_back(util::to_u64(f, 0));
    Stats s;
    if (n.size() < 11) return s;
    s.reads = n[0];
    s.read_sectors = n[2];
    s.read_ms = n[3];
    s.writes = n[4];
    s.write_sectors = n[6];
    s.write_ms = n[7];
    s.in_flight = n[8];
    s.io_ms = n[9];
    s.ok = true;
    return s;
}

Stats read_stats(const std::string& dir) { return parse_stats(util::read_file(dir + "/stat")); }

std::map<std::string, Last>& last_stats() {
    static std::map<std::string, Last> last;
    return last;
}

double now_seconds() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

// ---- I/O statistics card -----------------------------------------------------

void add_io(Page& page, const Disk& d) {
    const Stats s = read_stats(d.dir);
    if (!s.ok) return;
    Card card;
    card.title = tr("sec.io_stats");
    card.subtitle = d.node;
    const std::string& n = d.node;
    const char* const DASH = "\u2014";
    auto row = [&](const char* key, const std::string& value, const char* note, const char* live) {
        card.rows.emplace_back(tr(key), value, note, false, std::string(live) + ":" + n, "");
    };
    row("disk.read", util::fmt_bytes(mul_sat(s.read_sectors, STAT_SECTOR)), "stat", "disk.read");
    row("disk.write", util::fmt_bytes(mul_sat(s.write_sectors, STAT_SECTOR)), "stat", "disk.write");
    row("f.throughput_read", DASH, "stat", "disk.rrate");
    row("f.throughput_write", DASH, "stat", "disk.wrate");
    row("f.requests_read", util::fmt_int(s.reads), "stat", "disk.rreq");
    row("f.requests_write", util::fmt_int(s.writes), "stat", "disk.wreq");
    row("f.io_in_flight", util::fmt_int(s.in_flight), "inflight", "disk.flight");
    row("f.io_time", util::fmt_duration(s.io_ms / 1000), "stat", "disk.iotime");
    // the first refresh measures throughput from this build
    last_stats()[n] = Last{s.read_sectors, s.write_sectors, now_seconds()};
    page.cards.push_back(std::move(card));
}

}  // namespace disk

// ---- Live refresh ------------------------------------------------------------

void refresh_live_disk(Page& page) {
    using namespace disk;
    const double now = now_seconds();
    std::map<std::string, Stats> fresh;  // each drive's stat file read once per tick
    auto stats_for = [&](const std::string& node) -> const Stats& {
        auto it = fresh.find(node);
        if (it == fresh.end()) it = fresh.emplace(node, read_stats(BLOCK + "/" + node)).first;
        return it->second;
    };
    for (Card& card : page.cards) {
        for (Row& row : card.rows) {
            const size_t colon = row.live.find(':');
            if (colon == std::string::npos) continue;
            const std::string key = row.live.substr(0, colon), node = row.live.substr(colon + 1);
            if (!util::starts_with(key, "disk.")) continue;
            if (key == "disk.temp") {
                // the reading the build chose for this drive, re-read
                auto it = temperature_paths().find(node);
                double c = 0;
                if (it != temperature_paths().end() &&
                    sensors::parse_value(sensors::Kind::Temperature, util::read_file(it->second), c))
                    row.value = util::fmt_double(c, 1) + " \u00b0C";
                continue;
            }
            const Stats& s = stats_for(node);
            if (!s.ok) continue;  // a vanished drive or a short file: the text stays
            if (key == "disk.read") row.value = util::fmt_bytes(mul_sat(s.read_sectors, STAT_SECTOR));
            else if (key == "disk.write") row.value = util::fmt_bytes(mul_sat(s.write_sectors, STAT_SECTOR));
            else if (key == "disk.rreq") row.value = util::fmt_int(s.reads);
            else if (key == "disk.wreq") row.value = util::fmt_int(s.writes);
            else if (key == "disk.flight") row.value = util::fmt_int(s.in_flight);
            else if (key == "disk.iotime") row.value = util::fmt_duration(s.io_ms / 1000);
            else if (key == "disk.rrate" || key == "disk.wrate") {
                auto prev = last_stats().find(node);
                if (prev == last_stats().end()) continue;
                const double dt = now - prev->second.t;
                if (!(dt > 0)) continue;
                const bool reading = key == "disk.rrate";
                const uint64_t cur = reading ? s.read_sectors : s.write_sectors;
                const uint64_t old = reading ? prev->second.rs : prev->second.ws;
                // a counter that went back (a reset device, another drive
                // under the name) tells no rate: the text stays, and the next
                // tick measures from the new count
                if (cur < old) continue;
                row.value = util::fmt_byte_rate(static_cast<double>(cur - old) * STAT_SECTOR / dt);
            }
        }
    }
    for (const auto& f : fresh)
        if (f.second.ok) last_stats()[f.first] = Last{f.second.read_sectors, f.second.write_sectors, now};
}

}  // namespace probe
