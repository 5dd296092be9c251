// The network page's parts: interface discovery (sysfs, the system's
// interface address list, /proc/net/wireless), the address-list seam, and the
// counter samples and clock behind the byte rates. Internal to the network
// page's sources (probe_net*.cpp) and their tests; the page itself is
// probe::has_net, probe::collect_net and probe::refresh_live_net in probe.h.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace probe {
namespace net {

inline const std::string CLASS_NET = "/sys/class/net";

// The window's All view details at most this many interfaces (the ones that
// are up, physical links first); a last card points to the selector for the
// rest. The report's All view details every interface.
constexpr size_t DETAIL_LIMIT = 4;

// ---- Interface discovery -----------------------------------------------------

// One interface of /sys/class/net. Texts are trimmed attribute files of its
// directory, empty when the file is missing.
struct Iface {
    std::string name;          // the entry under CLASS_NET: eth0, wlan0, lo
    std::string dir;           // CLASS_NET + "/" + name
    std::string mac;           // address: the hardware address as the kernel prints it
    std::string broadcast;     // broadcast: the link-layer broadcast address
    std::string operstate;     // up, down, unknown, dormant, lowerlayerdown, notpresent, testing
    std::string duplex;        // full, half, unknown; empty when unreadable (down, most virtual ones)
    std::string driver;        // last component of the device/driver link; empty without a driver
    std::string firmware;      // device/firmware_version
    // The PCI function that is the device (0000:02:00.0), from the resolved
    // device link: the link's last component, or the function a virtio NIC
    // (virtioN) sits on. Empty for USB, virtual and platform devices.
    std::string pci;
    std::string master;        // the bond or bridge it is enslaved to (master link); empty when none
    int64_t speed_mbit = -1;   // speed; -1 when unknown
    uint64_t mtu = 0;          // 0 when unreadable
    uint64_t ifindex = 0;      // kept, not shown
    uint64_t tx_queue_len = 0; // 0 when unreadable
    uint32_t rx_queues = 0;    // entries rx-* of queues
    uint32_t tx_queues = 0;    // entries tx-* of queues
    bool carrier = false;      // carrier reads exactly "1"
    bool wireless = false;     // an entry wireless or phy80211 exists
    bool loopback = false;     // the name is "lo"
    bool virtual_dev = false;  // no device driver behind it: loopback, bridge, bond, VLAN, veth, tun ...
    uint64_t carrier_up = 0;   // carrier_up_count: how often the carrier came up
    uint64_t carrier_down = 0; // carrier_down_count; kept, not shown
    std::vector<std::string> addrs4;   // "192.168.1.20/24", in address-list order
    // One per entry of addrs4: its label when it has one of its own
    // (eth0:1, as ip shows it), else empty.
    std::vector<std::string> labels4;
    std::vector<std::string> addrs6;   // "fe80::1/64", in address-list order
    std::string bond_mode;     // bonding/mode (bond masters only)
    std::string bond_slaves;   // bonding/slaves: member names, blank-separated
    std::string bridge_ports;  // entries of brif (bridges only), natural order, joined with ", "
};

// The interfaces in display order: physical ones that are up, other physical
// ones, virtual ones, loopback; each group in natural name order.
std::vector<Iface> collect_ifaces();
// The same list with only what the order, the overview and the figures need:
// name, dir, operstate, speed_mbit, driver, virtual_dev, loopback and the
// addresses. A container host has hundreds of interfaces, of which the page
// shows a few in detail.
std::vector<Iface> scan_ifaces();
// Reads the rest of a scanned interface's fields.
void read_details(Iface& i);

// One interface's line of /proc/net/wireless.
struct Wifi {
    double quality = 0;  // link quality, in the driver's own units
    double level = 0;    // signal level, dBm
    double noise = 0;    // noise level, dBm; 0 when the driver gives none
    bool ok = false;     // true for every record read_wireless gives
};
// The lines of /proc/net/wireless by interface name; empty when the file is
// missing.
std::map<std::string, Wifi> read_wireless();

// ---- Interface addresses -----------------------------------------------------

// One entry of the system's interface address list (getifaddrs).
struct IfAddr {
    std::string name;  // the interface, or an IPv4 address's label (eth0:1)
    int family = 0;    // AF_INET, AF_INET6, or another family (not shown)
    std::array<uint8_t, 16> addr{};  // network byte order; AF_INET uses the first 4 bytes
    bool has_mask = false;
    std::array<uint8_t, 16> mask{};  // the netmask, laid out as addr
};
// A source of the address list; false when there is none (a failing getifaddrs).
using AddressSource = bool (*)(std::vector<IfAddr>& out);
// Replaces the source; nullptr restores the default, which is getifaddrs()
// without a fixture root and "none" below one, so a fixture's page never
// shows the addresses of the machine that runs the test.
void set_address_source(AddressSource fn);
// The address as text with a slash and the prefix length (one bits of the
// netmask counted from the top down to the first zero; per byte for IPv6),
// the bare address without a netmask; empty for another family.
std::string address_text(const IfAddr& a);

// The IPv4 and IPv6 addresses of each interface, in address-list order.
// Labelled IPv4 addresses (eth0:1) are filed under their interface (the
// part before the colon, which no interface name contains) with the label.
struct Addresses {
    std::vector<std::string> v4;
    std::vector<std::string> v4_labels;  // one per v4: the label, or empty when it is the interface's name
    std::vector<std::string> v6;
};
std::map<std::string, Addresses> read_addresses();

// ---- Figures -----------------------------------------------------------------

// "100 Mbit/s", "1 Gbit/s", "2.5 Gbit/s"; empty for 0 or less (unknown).
std::string speed_text(int64_t mbit);

// ---- Counter samples -----------------------------------------------------------

// The previous sample of an interface's byte counters.
struct Last {
    uint64_t rx = 0;  // statistics/rx_bytes
    uint64_t tx = 0;  // statistics/tx_bytes
    double t = 0;     // now_seconds() when they were read
};
// The samples by interface name, for the whole run: a statistics card seeds
// its interface's entry, every refresh updates the interfaces it read.
std::map<std::string, Last>& last_stats();
// The monotonic clock in seconds.
double now_seconds();
// For tests: the clock now_seconds() reads (nullptr: GLib's monotonic clock).
void set_clock(double (*clock)());

}  // namespace net
}  // namespace probe
