// The USB page: every device the kernel has enumerated under
// /sys/bus/usb/devices (root hubs and hubs included), in the order they hang
// in the bus topology, drawn as a tree and described one card per device
// with its interfaces. A selector limits the page to one bus when more than
// one carries devices. Nothing on the page is live.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hw/ids.h"
#include "i18n.h"
#include "probe.h"
#include "util.h"

namespace probe {

namespace {

const std::string USB_DEVICES = "/sys/bus/usb/devices";

// One interface of a device.
struct Iface {
    std::string name;  // directory name: "1-1.2:1.0" (device, configuration.interface)
    uint8_t cls = 0;
    uint8_t subclass = 0;
    uint8_t protocol = 0;
    std::string driver;  // bound driver; empty when none
};

// One device.
struct UsbDev {
    std::string node;          // "usb1" for a root hub, else bus-port.port ("1-1.4.2")
    std::string dir;           // USB_DEVICES + "/" + node
    uint16_t vendor = 0;
    uint16_t product = 0;
    std::string vendor_name;   // the device's own manufacturer string
    std::string product_name;  // the device's own product string
    std::string vendor_ids;    // from usb.ids; empty when unknown
    std::string product_ids;   // from usb.ids; empty when unknown
    std::string serial;
    std::string version;       // USB version the device reports ("2.00")
    std::string max_power;     // "500 mA"
    double speed_mbit = 0;     // 0 unknown
    unsigned int busnum = 0;
    unsigned int devnum = 0;
    unsigned int maxchild = 0;  // downstream ports; 0 for a device that is no hub
    uint8_t dev_class = 0;
    bool removable = false;
    bool is_root = false;
    int depth = 0;             // 0 root hub, 1 on a root-hub port, one more per hub
    std::vector<Iface> ifaces;  // directory order
};

uint8_t read_hex8(const std::string& path) { return static_cast<uint8_t>(util::parse_hex(util::read_file(path), 0)); }

unsigned int read_count(const std::string& path) {
    uint64_t v = util::to_u64(util::read_file(path), 0);
    return v > 0xFFFFFFFFu ? 0 : static_cast<unsigned int>(v);
}

// The port path of a node: the part after its first "-", the whole node without one.
std::string port_path(const std::string& node) {
    size_t dash = node.find('-');
    return dash == std::string::npos ? node : node.substr(dash + 1);
}

int depth_of(const std::string& node) {
    size_t dash = node.find('-');
    if (dash == std::string::npos) return 0;
    return 1 + static_cast<int>(std::count(node.begin() + static_cast<std::ptrdiff_t>(dash), node.end(), '.'));
}

// Bus by bus, the root hub first, then a depth-first walk of the ports
// (1-1.2 before 1-1.10, a hub before the devices behind it).
bool path_less(const UsbDev& a, const UsbDev& b) {
    if (a.busnum != b.busnum) return a.busnum < b.busnum;
    if (a.is_root != b.is_root) return a.is_root;
    if (a.is_root) return a.node < b.node;
    std::vector<std::string> pa = util::split(port_path(a.node), '.');
    std::vector<std::string> pb = util::split(port_path(b.node), '.');
    for (size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
        uint64_t x = util::to_u64(pa[i], 0), y = util::to_u64(pb[i], 0);
        if (x != y) return x < y;
    }
    if (pa.size() != pb.size()) return pa.size() < pb.size();
    return a.node < b.node;  // equal paths in damaged names: still a strict order
}

std::string power_text(const std::string& raw) {
    if (raw.size() > 2 && util::ends_with(raw, "mA")) return raw.substr(0, raw.size() - 2) + " mA";
    return raw;
}

UsbDev read_device(const std::string& node, const std::vector<std::string>& iface_names, const hw::Ids& ids) {
    UsbDev d;
    d.node = node;
    d.dir = USB_DEVICES + "/" + node;
    const std::string& dir = d.dir;
    d.vendor = static_cast<uint16_t>(util::parse_hex(util::read_file(dir + "/idVendor"), 0));
    d.product = static_cast<uint16_t>(util::parse_hex(util::read_file(dir + "/idProduct"), 0));
    d.vendor_name = util::read_file(dir + "/manufacturer");
    d.product_name = util::read_file(dir + "/product");
    d.vendor_ids = ids.usb_vendor(d.vendor);
    d.product_ids = ids.usb_device(d.vendor, d.product);
    d.serial = util::read_file(dir + "/serial");
    d.version = util::read_file(dir + "/version");
    d.max_power = power_text(util::read_file(dir + "/bMaxPower"));
    d.speed_mbit = util::to_double(util::read_file(dir + "/speed"), 0);
    if (!(d.speed_mbit > 0) || d.speed_mbit > 1e9) d.speed_mbit = 0;  // "unknown", damage
    d.busnum = read_count(dir + "/busnum");
    d.devnum = read_count(dir + "/devnum");
    d.maxchild = read_count(dir + "/maxchild");
    d.dev_class = read_hex8(dir + "/bDeviceClass");
    d.removable = util::read_file(dir + "/removable") == "removable";
    d.is_root = util::starts_with(node, "usb");
    d.depth = depth_of(node);
    for (const std::string& name : iface_names) {
        Iface i;
        i.name = name;
        const std::string idir = USB_DEVICES + "/" + name;
        i.cls = read_hex8(idir + "/bInterfaceClass");
        i.subclass = read_hex8(idir + "/bInterfaceSubClass");
        i.protocol = read_hex8(idir + "/bInterfaceProtocol");
        i.driver = util::read_link_base(idir + "/driver");
        d.ifaces.push_back(std::move(i));
    }
    return d;
}

// Every device with an idVendor file, in tree order. The directory is
// listed once: its interface entries ("1-1:1.0") are handed to their devices.
std::vector<UsbDev> collect_usb() {
    const std::vector<std::string> entries = util::list_dir(USB_DEVICES);
    std::unordered_map<std::string, std::vector<std::string>> ifaces_of;
    for (const std::string& e : entries) {
        size_t colon = e.find(':');
        if (colon != std::string::npos) ifaces_of[e.substr(0, colon)].push_back(e);
    }
    const hw::Ids& ids = hw::Ids::instance();
    std::vector<UsbDev> out;
    static const std::vector<std::string> NONE;
    for (const std::string& n : entries) {
        if (n.find(':') != std::string::npos) continue;
        if (!util::path_exists(USB_DEVICES + "/" + n + "/idVendor")) continue;
        auto it = ifaces_of.find(n);
        out.push_back(read_device(n, it != ifaces_of.end() ? it->second : NONE, ids));
    }
    std::sort(out.begin(), out.end(), path_less);
    return out;
}

// ---- Texts ---------------------------------------------------------------------------

std::string name_of(const UsbDev& d) {
    std::string name = d.product_name;
    if (name.empty()) name = d.product_ids;
    if (name.empty()) name = d.vendor_ids;
    if (name.empty()) name = util::to_hex(d.vendor, 4) + ":" + util::to_hex(d.product, 4);
    const std::string& vendor = d.vendor_name.empty() ? d.vendor_ids : d.vendor_name;
    if (!vendor.empty() && name.find(vendor) == std::string::npos) return vendor + " " + name;
    return name;
}

std::string speed_text(double mbit) {
    if (!(mbit > 0)) return std::string();
    if (mbit >= 1000) return util::fmt_double(mbit / 1000, 0) + " Gbit/s";
    return util::fmt_double(mbit, mbit < 10 ? 1 : 0) + " Mbit/s";
}

const char* mode_of(double mbit) {
    if (!(mbit > 0)) return "";
    if (mbit < 2) return "USB 1.0 Low-Speed";
    if (mbit <= 12) return "USB 1.1 Full-Speed";
    if (mbit <= 480) return "USB 2.0 High-Speed";
    if (mbit <= 5000) return "USB 3.0 SuperSpeed";
    if (mbit <= 10000) return "USB 3.1 SuperSpeed+";
    if (mbit <= 20000) return "USB 3.2 SuperSpeed+";
    return "USB4";
}

// The class names of the interfaces, each once; the device's own class when
// no interface has a listed one.
std::string kinds_of(const UsbDev& d) {
    const hw::Ids& ids = hw::Ids::instance();
    std::vector<std::string> kinds;
    for (const Iface& i : d.ifaces) {
        std::string k = ids.usb_class(i.cls);
        if (!k.empty() && std::find(kinds.begin(), kinds.end(), k) == kinds.end()) kinds.push_back(k);
    }
    if (kinds.empty() && d.dev_class != 0) {
        std::string k = ids.usb_class(d.dev_class);
        if (!k.empty()) kinds.push_back(k);
    }
    return util::join(kinds, ", ");
}

std::string ports_text(unsigned int maxchild) { return util::fmt_int(maxchild) + "\u00d7 " + tr("f.port"); }

Row tree_row(const UsbDev& d) {
    std::string name(4 * static_cast<size_t>(d.depth), ' ');
    name += d.is_root ? std::string(tr("usb.controller")) + " " + util::fmt_int(d.busnum) : name_of(d);
    Row r(name, "", d.node, false, "", mode_of(d.speed_mbit));
    r.cols = {speed_text(d.speed_mbit), kinds_of(d), d.maxchild != 0 ? ports_text(d.maxchild) : std::string()};
    return r;
}

Card device_card(const UsbDev& d) {
    Card card;
    card.title = name_of(d);
    card.subtitle = util::to_hex(d.vendor, 4) + ":" + util::to_hex(d.product, 4);
    auto add = [&card](const char* label, const std::string& value, const char* note, const std::string& extra) {
        if (!util::trim(value).empty()) card.rows.emplace_back(label, value, note, false, "", extra);
    };
    add(tr("f.vendor"), d.vendor_name.empty() ? d.vendor_ids : d.vendor_name, "manufacturer", "");
    add(tr("f.product"), d.product_name.empty() ? d.product_ids : d.product_name, "product", "");
    add(tr("f.serial"), d.serial, "serial", "");
    add(tr("f.class"), kinds_of(d), "bInterfaceClass", "");
    add(tr("f.usb_version"), d.version, "version", "");
    add(tr("f.speed"), speed_text(d.speed_mbit), "speed", mode_of(d.speed_mbit));
    add(tr("f.max_power"), d.max_power, "bMaxPower", "");
    add(tr("usb.bus"), util::fmt_int(d.busnum), "busnum", "");
    add(tr("f.device_num"), util::fmt_int(d.devnum), "devnum", "");
    add(tr("f.port"), d.node, "devpath", "");
    add(tr("f.max_child"), d.maxchild != 0 ? ports_text(d.maxchild) : std::string(), "maxchild", "");
    add(tr("f.removable"), d.removable ? std::string(tr("common.yes")) : std::string(), "removable", "");
    const hw::Ids& ids = hw::Ids::instance();
    for (const Iface& i : d.ifaces) {
        size_t colon = i.name.find(':');
        std::string cls = ids.usb_class(i.cls);
        card.rows.emplace_back(colon == std::string::npos ? i.name : i.name.substr(colon + 1),
                               cls.empty() ? util::to_hex(i.cls, 2) : cls, i.name, false, "",
                               i.driver.empty() ? std::string(tr("value.no_driver")) : i.driver);
    }
    return card;
}

}  // namespace

bool has_usb() {
    if (!util::is_dir(USB_DEVICES)) return false;
    for (const std::string& n : util::list_dir(USB_DEVICES))
        if (n.find(':') == std::string::npos && util::path_exists(USB_DEVICES + "/" + n + "/idVendor")) return true;
    return !snap_hint("hardware-observe").empty();
}

Page collect_usb_page(int bus) {
    const std::vector<UsbDev> devices = collect_usb();
    if (devices.empty()) return snap_hint_page(tr("tree.usb"), "hardware-observe");
    Page page;

    std::map<unsigned int, size_t> per_bus;  // devices that are no root hub
    for (const UsbDev& d : devices)
        if (!d.is_root) ++per_bus[d.busnum];

    bool offered = false;
    if (per_bus.size() > 1) {
        Selector& sel = page.selector;
        sel.label = tr("usb.controller");
        sel.options.push_back(tr("value.all"));
        sel.values.push_back(-1);
        for (const auto& b : per_bus) {
            if (b.first > 0x7FFFFFFFu) continue;  // not a value the selector can hand back
            sel.options.push_back(std::string(tr("usb.bus")) + " " + util::fmt_int(b.first) + "  (" +
                                  util::fmt_int(b.second) + ")");
            sel.values.push_back(static_cast<int32_t>(b.first));
            if (bus >= 0 && static_cast<unsigned int>(bus) == b.first) {
                sel.selected = static_cast<int32_t>(sel.values.size() - 1);
                offered = true;
            }
        }
    }
    if (!offered) bus = -1;
    auto on_bus = [bus](const UsbDev& d) { return bus < 0 || d.busnum == static_cast<unsigned int>(bus); };

    size_t n = 0;
    double best = 0;
    for (const UsbDev& d : devices) {
        if (d.is_root || !on_bus(d)) continue;
        ++n;
        best = std::max(best, d.speed_mbit);
    }
    page.headline = tr("tree.usb");
    page.subline = I18n::instance().trf("summary.n_devices", static_cast<int>(n));
    page.stats.push_back({tr("tree.usb"), util::fmt_int(n), "", ""});
    if (best > 0) page.stats.push_back({tr("f.speed"), speed_text(best), "", ""});

    Card tree;
    tree.title = tr("tree.usb");
    tree.wide = true;
    for (const UsbDev& d : devices)
        if (on_bus(d)) tree.rows.push_back(tree_row(d));
    if (!tree.rows.empty()) page.cards.push_back(std::move(tree));
    for (const UsbDev& d : devices)
        if (!d.is_root && on_bus(d)) page.cards.push_back(device_card(d));
    return page;
}

}  // namespace probe
