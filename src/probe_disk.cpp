// The storage page: drive discovery, the mount table and the page frame
// (figures, drive selector, overview, which drives get detail cards).
#include "probe_disk.h"

#include <limits>

#include "i18n.h"
#include "util.h"

namespace probe {
namespace disk {

namespace {

uint32_t read_u32(const std::string& path) {
    uint64_t v = read_u64(path);
    return v > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(v);
}

// Loop devices, RAM disks, zram and device-mapper nodes are no drives.
bool skipped(const std::string& name) {
    for (const char* p : {"loop", "ram", "zram", "dm-"})
        if (util::starts_with(name, p)) return true;
    return false;
}

std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "nvme0", "nvme12": a controller's name (not nvme-subsys0, not nvme0n1).
bool is_controller_name(const std::string& name) {
    return name.size() > 4 && util::starts_with(name, "nvme") && util::all_digits(name.substr(4));
}

// "nvme0c1n1": the name the kernel gives one controller's path to a
// multipath namespace (kernels without the hidden attribute list them too).
bool is_path_name(const std::string& name) {
    if (!util::starts_with(name, "nvme")) return false;
    size_t c = name.find('c', 4), n = name.find('n', 4);
    return c != std::string::npos && n != std::string::npos && c < n && util::all_digits(name.substr(4, c - 4)) &&
           util::all_digits(name.substr(c + 1, n - c - 1)) && util::all_digits(name.substr(n + 1));
}

// The controller part of a namespace name: nvme0n1 -> nvme0, nvme10n2 ->
// nvme10; the whole name when no "n" follows "nvme".
std::string controller_of_node(const std::string& node) {
    size_t n = node.find('n', 4);
    return n == std::string::npos ? node : node.substr(0, n);
}

std::string transport_of_path(const std::string& path) {
    if (path.find("/usb") != std::string::npos) return "usb";
    if (path.find("/ata") != std::string::npos) return "sata";
    if (path.find("/mmc") != std::string::npos) return "mmc";
    if (path.find("/nvme") != std::string::npos) return "pcie";
    return std::string();
}

// The mount of `key` in `map`: the first line that mounts the whole file
// system, else the first line.
void put(std::map<std::string, Mount>& map, const std::string& key, const Mount& m) {
    auto it = map.find(key);
    if (it == map.end())
        map.emplace(key, m);
    else if (it->second.root != "/" && m.root == "/")
        it->second = m;
}

}  // namespace

std::string read(const std::string& path) { return util::read_file(path); }
uint64_t read_u64(const std::string& path) { return util::to_u64(util::read_file(path), 0); }

std::string nearest_pci(const std::string& device_path) {
    std::string found;
    for (const std::string& part : util::split(device_path, '/'))
        if (is_pci_address(part)) found = part;
    return found;
}

std::string subsystem_controller(const std::string& subsystem_dir, std::string& state) {
    std::string first, first_state;
    for (const std::string& name : util::list_dir(subsystem_dir, "nvme")) {
        if (!is_controller_name(name)) continue;
        state = read(subsystem_dir + "/" + name + "/state");
        if (state == "live") return name;
        if (first.empty()) first = name, first_state = state;
    }
    state = first_state;
    return first;
}

std::vector<Disk> collect_disks() {
    std::vector<Disk> out;
    for (const std::string& name : util::list_dir(BLOCK)) {
        if (skipped(name)) continue;
        const std::string dir = BLOCK + "/" + name;
        // the per-controller paths of a multipath NVMe namespace: the head
        // (nvme0n1) is the drive, its paths (nvme0c0n1, nvme0c1n1) are not
        if (read(dir + "/hidden") == "1" || is_path_name(name)) continue;
        Disk d;
        d.node = name;
        d.dir = dir;
        d.sectors = read_u64(dir + "/size");
        d.size_bytes = d.sectors > (std::numeric_limits<uint64_t>::max() >> 9) ? std::numeric_limits<uint64_t>::max()
                                                                               : d.sectors << 9;
        d.log_sector = read_u32(dir + "/queue/logical_block_size");
        d.phys_sector = read_u32(dir + "/queue/physical_block_size");
        d.rotational = read(dir + "/queue/rotational") == "1";
        d.removable = read(dir + "/removable") == "1";
        d.wwid = read(dir + "/wwid");

        const std::string dev = dir + "/device";
        d.model = read(dev + "/model");
        d.vendor = read(dev + "/vendor");
        d.serial = read(dev + "/serial");
        if (!d.serial.empty()) {
            d.serial_note = "device/serial";
        } else {
            // virtio disks keep the serial the host gave them in the disk's own directory
            d.serial = read(dir + "/serial");
            if (!d.serial.empty()) d.serial_note = "serial";
        }
        d.firmware = read(dev + "/firmware_rev");
        d.rev = read(dev + "/rev");
        d.driver = util::read_link_base(dev + "/driver");

        std::string path = util::read_link_full(dev);
        d.device = util::real_path(dev);
        if (!d.device.empty()) path = d.device;

        if (util::starts_with(name, "nvme")) {
            std::string ctrl = dev;
            // A multipath head hangs below its subsystem, which has neither
            // transport nor PCI function: those belong to a controller.
            if (util::starts_with(base_name(path), "nvme-subsys")) {
                std::string c = subsystem_controller(dev, d.nvme_state);
                if (!c.empty()) {
                    ctrl = dev + "/" + c;
                    d.device = util::real_path(ctrl);
                    path = d.device.empty() ? util::read_link_full(ctrl) : d.device;
                }
            } else {
                d.nvme_state = read(ctrl + "/state");
            }
            d.transport = read(ctrl + "/transport");
            d.nvme_ctrl = ctrl;
            std::string own = base_name(path);
            d.nvme_name = is_controller_name(own) ? own : controller_of_node(name);
            // the controller is a class device; the driver is its PCI function's
            if (d.driver.empty()) d.driver = util::read_link_base(ctrl + "/device/driver");
        }
        if (d.transport.empty()) d.transport = transport_of_path(path);
        d.pci = nearest_pci(path);
        // NVMe controllers have firmware_rev and no rev; SATA and SCSI devices have rev
        if (d.rev.empty()) d.rev = d.firmware;
        out.push_back(std::move(d));
    }
    return out;
}

std::string title_of(const Disk& d) {
    if (d.model.empty()) return d.node;
    if (!d.vendor.empty() && d.vendor != "ATA" && d.model.find(d.vendor) == std::string::npos)
        return d.vendor + " " + d.model;
    return d.model;
}

// ---- Mount table -----------------------------------------------------------

std::string decode_mount_escapes(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

Mounts parse_mounts(const std::vector<std::string>& lines) {
    Mounts m;
    for (const std::string& line : lines) {
        std::vector<std::string> f = util::split(line, ' ');
        if (f.size() < 10) continue;
        // the separator stands after the six fixed fields and the optional ones
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") ++dash;
        if (dash + 1 >= f.size()) continue;
        Mount mount{decode_mount_escapes(f[4]), f[dash + 1], decode_mount_escapes(f[3])};
        put(m.by_dev, f[2], mount);
        if (dash + 2 < f.size()) {
            std::string source = decode_mount_escapes(f[dash + 2]);
            if (util::starts_with(source, "/dev/")) put(m.by_source, source, mount);
        }
    }
    return m;
}

Mounts read_mounts() { return parse_mounts(util::read_lines("/proc/self/mountinfo")); }

const Mount* Mounts::find(const std::string& devnum, const std::string& node) const {
    if (!devnum.empty()) {
        auto it = by_dev.find(devnum);
        if (it != by_dev.end()) return &it->second;
    }
    // btrfs reports an anonymous device number; its source still names the device
    return node.empty() ? nullptr : find_source("/dev/" + node);
}

const Mount* Mounts::find_source(const std::string& source) const {
    auto it = by_source.find(source);
    return it == by_source.end() ? nullptr : &it->second;
}

}  // namespace disk

// ---- The page ----------------------------------------------------------------

bool has_disks() { return has_disks(disk::collect_disks()); }

bool has_disks(const std::vector<disk::Disk>& drives) {
    if (!util::is_dir(disk::BLOCK)) return false;
    return !drives.empty() || !snap_hint("hardware-observe").empty();
}

Page collect_disk(int index) {
    PcieLinks links;
    return collect_disk(index, disk::collect_disks(), links);
}

Page collect_disk(int index, const std::vector<disk::Disk>& disks, PcieLinks& links, Audience audience) {
    using disk::Disk;
    // inside a snap without hardware-observe the drives are hidden: say so
    if (disks.empty()) return snap_hint_page(tr("tree.storage"), "hardware-observe");
    Page page;
    const disk::Mounts mounts = disk::read_mounts();
    const disk::DevLinks dev_links = disk::read_dev_links();
    const int n = static_cast<int>(disks.size());

    if (n >= 2) {
        Selector& s = page.selector;
        s.label = tr("tree.storage");
        s.options.push_back(tr("value.all"));
        s.values.push_back(-1);
        for (int i = 0; i < n; ++i) {
            s.options.push_back(disk::title_of(disks[i]));
            s.values.push_back(i);
        }
        s.selected = 0;
        for (size_t i = 0; i < s.values.size(); ++i)
            if (s.values[i] == index) s.selected = static_cast<int32_t>(i);
    } else {
        index = -1;
    }

    page.headline = tr("tree.storage");
    page.subline = I18n::instance().trf("summary.n_disks", n);
    uint64_t total = 0;
    for (const Disk& d : disks) total = d.size_bytes > UINT64_MAX - total ? UINT64_MAX : total + d.size_bytes;
    page.stats.push_back({tr("tree.storage"), util::fmt_int(static_cast<uint64_t>(n)), "", ""});
    if (total > 0) page.stats.push_back({tr("f.capacity"), util::fmt_bytes(total), "", ""});

    if (n >= 2) {
        Card c;
        c.title = tr("sec.overview");
        for (const Disk& d : disks) {
            Row r(disk::title_of(d), "", "/dev/" + d.node, false, "", "");
            r.cols.push_back(d.size_bytes == 0 ? std::string(tr("value.no_media")) : util::fmt_bytes(d.size_bytes));
            r.cols.push_back(d.size_bytes == 0 ? std::string() : d.rotational ? "HDD" : "SSD");
            r.cols.push_back(d.transport);
            c.rows.push_back(std::move(r));
        }
        page.cards.push_back(std::move(c));
    }

    // the window's All view details the first two drives, the report's every one
    std::vector<int> show;
    if (index >= 0 && index < n)
        show.push_back(index);
    else
        for (int i = 0; i < n && (i < 2 || audience == Audience::Report); ++i) show.push_back(i);
    for (int i : show) {
        const Disk& d = disks[static_cast<size_t>(i)];
        disk::add_identification(page, d);
        disk::add_geometry(page, d);
        disk::add_link(page, d, links);
        disk::add_queue(page, d);
        disk::add_health(page, d);
        disk::add_io(page, d);
        disk::add_partitions(page, d, mounts, dev_links);
    }
    if (index < 0 && static_cast<int>(show.size()) < n) {
        Card c;
        c.title = tr("sec.overview");
        c.hint = tr("msg.select_disk");
        page.cards.push_back(std::move(c));
    }
    return page;
}

}  // namespace probe
