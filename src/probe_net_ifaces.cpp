// The network page's data source: the interfaces of /sys/class/net with the
// addresses of the system's interface address list and the figures of
// /proc/net/wireless.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "probe.h"
#include "probe_net.h"
#include "util.h"

namespace probe {
namespace net {

namespace {

std::string read(const std::string& path) { return util::read_file(path); }
uint64_t read_u64(const std::string& path) { return util::to_u64(read(path), 0); }

// ---- The address-list seam ---------------------------------------------------

bool system_addresses(std::vector<IfAddr>& out) {
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    for (const struct ifaddrs* e = list; e; e = e->ifa_next) {
        if (!e->ifa_addr || !e->ifa_name) continue;
        IfAddr a;
        a.name = e->ifa_name;
        a.family = e->ifa_addr->sa_family;
        // the bytes of an address (and of a netmask of the same family)
        auto bytes = [&a](const struct sockaddr* sa, std::array<uint8_t, 16>& to) {
            if (a.family == AF_INET)
                std::memcpy(to.data(), &reinterpret_cast<const struct sockaddr_in*>(sa)->sin_addr, 4);
            else
                std::memcpy(to.data(), &reinterpret_cast<const struct sockaddr_in6*>(sa)->sin6_addr, 16);
        };
        if (a.family == AF_INET || a.family == AF_INET6) {
            bytes(e->ifa_addr, a.addr);
            if (e->ifa_netmask && e->ifa_netmask->sa_family == a.family) {
                bytes(e->ifa_netmask, a.mask);
                a.has_mask = true;
            }
        }
        out.push_back(std::move(a));
    }
    ::freeifaddrs(list);
    return true;
}

AddressSource g_addresses = nullptr;

bool address_list(std::vector<IfAddr>& out) {
    if (g_addresses) return g_addresses(out);
    // below a fixture root the system's addresses are not the fixture's
    if (!util::fixture_root().empty()) return false;
    return system_addresses(out);
}

// One bits of a mask byte from the top down to the first zero.
int leading_ones(uint8_t b) {
    int n = 0;
    while (n < 8 && (b & (0x80u >> n))) ++n;
    return n;
}

// ---- Interfaces ----------------------------------------------------------------

// "virtio2": a virtio device, which hangs below the PCI function it uses.
bool is_virtio(const std::string& s) { return s.size() > 6 && util::starts_with(s, "virtio") && util::all_digits(s.substr(6)); }

// The PCI function a device path names as the device itself: its last
// component, or the one before a last virtio device. A function further up
// is another device's (the USB controller of a USB adapter). Empty when none.
std::string pci_in(const std::string& path) {
    std::vector<std::string> parts;
    for (const std::string& p : util::split(path, '/'))
        if (!p.empty()) parts.push_back(p);
    if (!parts.empty() && is_virtio(parts.back())) parts.pop_back();
    return !parts.empty() && is_pci_address(parts.back()) ? parts.back() : std::string();
}

int rank(const Iface& i) {
    if (i.loopback) return 3;
    if (i.virtual_dev) return 2;
    return i.operstate == "up" ? 0 : 1;
}

// What the order, the overview and the figures need of an interface.
Iface scan_iface(const std::string& name) {
    Iface i;
    i.name = name;
    i.dir = CLASS_NET + "/" + name;
    i.operstate = read(i.dir + "/operstate");
    const std::string speed = read(i.dir + "/speed");
    i.speed_mbit = speed.empty() ? -1 : util::to_i64(speed, -1);
    i.driver = util::read_link_base(i.dir + "/device/driver");
    i.virtual_dev = i.driver.empty();
    i.loopback = name == "lo";
    return i;
}

}  // namespace

void set_address_source(AddressSource fn) { g_addresses = fn; }

std::string address_text(const IfAddr& a) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (a.family != AF_INET && a.family != AF_INET6) return std::string();
    if (!::inet_ntop(a.family, a.addr.data(), buf, sizeof buf)) return std::string();
    std::string text = buf;
    if (!a.has_mask) return text;
    int prefix = 0;
    if (a.family == AF_INET) {
        // the four bytes in network order are the mask from its top bit down
        for (int b = 0; b < 4 && prefix == 8 * b; ++b) prefix += leading_ones(a.mask[static_cast<size_t>(b)]);
    } else {
        for (uint8_t b : a.mask) prefix += leading_ones(b);
    }
    return text + "/" + std::to_string(prefix);
}

std::map<std::string, Addresses> read_addresses() {
    std::map<std::string, Addresses> table;
    std::vector<IfAddr> list;
    if (!address_list(list)) return table;
    for (const IfAddr& a : list) {
        const std::string text = address_text(a);
        if (text.empty()) continue;
        // an IPv4 address with a label of its own (eth0:1) belongs to eth0
        const size_t colon = a.name.find(':');
        Addresses& to = table[colon == std::string::npos ? a.name : a.name.substr(0, colon)];
        if (a.family == AF_INET) {
            to.v4.push_back(text);
            to.v4_labels.push_back(colon == std::string::npos ? std::string() : a.name);
        } else {
            to.v6.push_back(text);
        }
    }
    return table;
}

void read_details(Iface& i) {
    const std::string& d = i.dir;
    i.mac = read(d + "/address");
    i.broadcast = read(d + "/broadcast");
    i.duplex = read(d + "/duplex");
    i.mtu = read_u64(d + "/mtu");
    i.ifindex = read_u64(d + "/ifindex");
    i.tx_queue_len = read_u64(d + "/tx_queue_len");
    i.carrier = read(d + "/carrier") == "1";
    i.carrier_up = read_u64(d + "/carrier_up_count");
    i.carrier_down = read_u64(d + "/carrier_down_count");
    i.wireless = util::path_exists(d + "/wireless") || util::path_exists(d + "/phy80211");
    i.master = util::read_link_base(d + "/master");
    i.firmware = read(d + "/device/firmware_version");
    // The device link as the kernel resolves it: a virtio NIC's device is
    // virtioN, one level below its PCI function, which the link's own text
    // (../../../virtio2) does not name. A link that does not resolve (a
    // recorded tree without its target) is read as it stands.
    std::string device = util::real_path(d + "/device");
    if (device.empty()) device = util::read_link_full(d + "/device");
    i.pci = pci_in(device);
    for (const std::string& q : util::list_dir(d + "/queues")) {
        if (util::starts_with(q, "rx-"))
            ++i.rx_queues;
        else if (util::starts_with(q, "tx-"))
            ++i.tx_queues;
    }
    i.bond_mode = read(d + "/bonding/mode");
    i.bond_slaves = read(d + "/bonding/slaves");
    if (util::is_dir(d + "/brif")) i.bridge_ports = util::join(util::list_dir(d + "/brif"), ", ");
}

std::vector<Iface> scan_ifaces() {
    std::vector<Iface> out;
    const std::vector<std::string> names = util::list_dir(CLASS_NET);
    if (names.empty()) return out;
    std::map<std::string, Addresses> addresses = read_addresses();
    for (const std::string& name : names) {
        // entries that are no directory (bonding_masters) are no interfaces
        if (!util::is_dir(CLASS_NET + "/" + name)) continue;
        Iface i = scan_iface(name);
        auto it = addresses.find(name);
        if (it != addresses.end()) {
            i.addrs4 = std::move(it->second.v4);
            i.labels4 = std::move(it->second.v4_labels);
            i.addrs6 = std::move(it->second.v6);
        }
        out.push_back(std::move(i));
    }
    std::stable_sort(out.begin(), out.end(), [](const Iface& a, const Iface& b) { return rank(a) < rank(b); });
    return out;
}

std::vector<Iface> collect_ifaces() {
    std::vector<Iface> out = scan_ifaces();
    for (Iface& i : out) read_details(i);
    return out;
}

std::map<std::string, Wifi> read_wireless() {
    std::map<std::string, Wifi> out;
    for (const std::string& line : util::read_lines("/proc/net/wireless")) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = util::trim(line.substr(0, colon));
        if (name.empty() || name == "face") continue;
        std::vector<std::string> pieces;
        for (const std::string& p : util::split(util::trim(line.substr(colon + 1)), ' '))
            if (!p.empty()) pieces.push_back(p);
        if (pieces.size() < 4) continue;
        // a text that is no finite number is no figure ("nan", "inf")
        auto number = [](const std::string& s) {
            double v = util::to_double(s, 0);
            return std::isfinite(v) ? v : 0.0;
        };
        Wifi w;
        w.quality = number(pieces[1]);
        w.level = number(pieces[2]);
        w.noise = number(pieces[3]);
        w.ok = true;
        out[name] = w;
    }
    return out;
}

std::string speed_text(int64_t mbit) {
    if (mbit <= 0) return std::string();
    if (mbit < 1000) return util::fmt_int(static_cast<uint64_t>(mbit)) + " Mbit/s";
    if (mbit % 1000 == 0) return util::fmt_int(static_cast<uint64_t>(mbit / 1000)) + " Gbit/s";
    return util::fmt_double(static_cast<double>(mbit) / 1000.0, 1) + " Gbit/s";
}

}  // namespace net

bool has_net() { return !util::list_dir(net::CLASS_NET).empty(); }

}  // namespace probe
