// Fixture machines of the network page: interfaces laid out as sysfs shows
// them (the class link into the device tree, the device link, the driver
// link, attributes and statistics), their recorded address list and
// /proc/net/wireless. Shared by the page tests, the golden reports, the
// window tests and the benchmarks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fixture_kit.h"

namespace netmachines {

// One interface.
struct Nic {
    std::string name;
    // Its device below /sys/devices ("pci0000:00/0000:03:00.0",
    // "pci0000:00/0000:00:03.0/virtio2"); empty for a virtual interface,
    // which lives in /sys/devices/virtual/net and has no device link.
    std::string parent;
    std::string driver;  // the device's driver (with a parent)
    std::string bus = "pci";
    std::vector<std::pair<std::string, std::string>> files;  // attribute file below the interface, content
    std::vector<std::string> queues = {"rx-0", "tx-0"};
    std::string master;  // a bond or bridge: the master link
    uint64_t rx = 0, tx = 0, rxp = 0, txp = 0;  // statistics
    std::vector<std::pair<std::string, uint64_t>> counters;  // further statistics files (rx_dropped ...)
};

inline Nic nic(const std::string& name, const std::string& parent = "", const std::string& driver = "",
               const std::string& bus = "pci") {
    Nic n;
    n.name = name;
    n.parent = parent;
    n.driver = driver;
    n.bus = bus;
    return n;
}

inline std::string base_of(const std::string& path) {
    size_t s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

// The interface's directory as the class link resolves it.
inline std::string device_dir(const Nic& n) {
    return "/sys/devices/" + (n.parent.empty() ? std::string("virtual") : n.parent) + "/net/" + n.name;
}

inline void add(fixture::Tree& t, const Nic& n) {
    const std::string dir = device_dir(n);
    t.link("/sys/class/net/" + n.name, "../.." + dir.substr(4));
    if (!n.parent.empty()) {
        t.link(dir + "/device", "../../../" + base_of(n.parent));
        t.link("/sys/devices/" + n.parent + "/driver", "/sys/bus/" + n.bus + "/drivers/" + n.driver);
        t.dir("/sys/bus/" + n.bus + "/drivers/" + n.driver);
    }
    for (const auto& f : n.files) t.file(dir + "/" + f.first, f.second + "\n");
    t.dir(dir + "/queues");
    for (const std::string& q : n.queues) t.dir(dir + "/queues/" + q);
    if (!n.master.empty()) t.link(dir + "/master", "../../../virtual/net/" + n.master);
    const std::string s = dir + "/statistics/";
    t.file(s + "rx_bytes", std::to_string(n.rx) + "\n");
    t.file(s + "tx_bytes", std::to_string(n.tx) + "\n");
    t.file(s + "rx_packets", std::to_string(n.rxp) + "\n");
    t.file(s + "tx_packets", std::to_string(n.txp) + "\n");
    for (const char* zero : {"rx_errors", "tx_errors", "rx_dropped", "tx_dropped", "collisions"}) {
        uint64_t v = 0;
        for (const auto& c : n.counters)
            if (c.first == zero) v = c.second;
        t.file(s + zero, std::to_string(v) + "\n");
    }
}

// The attributes of a link that is up with a carrier.
inline std::vector<std::pair<std::string, std::string>> up(const std::string& mac,
                                                          std::vector<std::pair<std::string, std::string>> more = {}) {
    std::vector<std::pair<std::string, std::string>> f = {
        {"address", mac}, {"broadcast", "ff:ff:ff:ff:ff:ff"}, {"operstate", "up"}, {"carrier", "1"},
        {"mtu", "1500"},  {"tx_queue_len", "1000"},           {"ifindex", "2"},
    };
    f.insert(f.end(), more.begin(), more.end());
    return f;
}

inline Nic loopback() {
    Nic lo;
    lo.name = "lo";
    lo.files = {{"address", "00:00:00:00:00:00"}, {"broadcast", "00:00:00:00:00:00"}, {"operstate", "unknown"},
                {"carrier", "1"}, {"mtu", "65536"}, {"tx_queue_len", "1000"}, {"ifindex", "1"}};
    lo.rx = lo.tx = 28160;
    lo.rxp = lo.txp = 320;
    return lo;
}

// A laptop on Wi-Fi with a second, labelled IPv4 address, a wired port that
// is down, Docker's bridge with one veth port, and a VPN tunnel.
inline void laptop(fixture::Tree& t) {
    add(t, loopback());
    Nic wired = nic("enp3s0", "pci0000:00/0000:00:1c.4/0000:03:00.0", "r8169");
    wired.files = {{"address", "8c:16:45:5a:0b:3e"}, {"broadcast", "ff:ff:ff:ff:ff:ff"}, {"operstate", "down"},
                   {"mtu", "1500"}, {"tx_queue_len", "1000"}, {"carrier_up_count", "0"}};
    add(t, wired);
    Nic wifi = nic("wlp2s0", "pci0000:00/0000:00:1c.0/0000:02:00.0", "iwlwifi");
    wifi.files = up("f4:8c:50:12:34:56", {{"carrier_up_count", "4"}, {"carrier_down_count", "3"}});
    wifi.rx = 1843200000;
    wifi.tx = 73400320;
    wifi.rxp = 1523044;
    wifi.txp = 611203;
    wifi.counters = {{"rx_dropped", 12}};
    add(t, wifi);
    t.link(device_dir(wifi) + "/phy80211", "../../ieee80211/phy0");
    t.dir("/sys/devices/pci0000:00/0000:00:1c.0/0000:02:00.0/ieee80211/phy0");
    Nic docker = nic("docker0");
    docker.files = up("02:42:7c:1d:9e:01");
    docker.queues = {"rx-0", "tx-0"};
    add(t, docker);
    t.dir(device_dir(docker) + "/bridge");
    t.link(device_dir(docker) + "/brif/veth3f1c2a9", "../../veth3f1c2a9/brport");
    Nic veth = nic("veth3f1c2a9");
    veth.files = up("a6:3b:08:77:10:c2", {{"speed", "10000"}, {"duplex", "full"}});
    veth.master = "docker0";
    veth.rx = 4096;
    veth.tx = 81920;
    add(t, veth);
    Nic tun = nic("tun0");
    tun.files = {{"address", ""}, {"broadcast", ""}, {"operstate", "unknown"}, {"carrier", "1"}, {"mtu", "1500"},
                 {"tx_queue_len", "500"}, {"speed", "10"}, {"tun_flags", "0x1001"}};
    tun.queues = {"rx-0", "tx-0"};
    add(t, tun);
    t.file("/proc/net/wireless",
           "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
           " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n"
           "wlp2s0: 0000   58.  -52.  -256        0      0      0      0     17        0\n");
    t.file("/getifaddrs",
           "lo packet\n"
           "wlp2s0 packet\n"
           "lo inet 127.0.0.1 255.0.0.0\n"
           "wlp2s0 inet 192.168.178.23 255.255.255.0\n"
           "wlp2s0:1 inet 192.168.178.50 255.255.255.0\n"
           "docker0 inet 172.17.0.1 255.255.0.0\n"
           "tun0 inet 10.8.0.2 255.255.255.255\n"
           "lo inet6 ::1 ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n"
           "wlp2s0 inet6 2001:db8:4f1:2200:7a1c:3e55:90ab:cdef ffff:ffff:ffff:ffff::\n"
           "wlp2s0 inet6 fe80::f68c:50ff:fe12:3456 ffff:ffff:ffff:ffff::\n"
           "docker0 inet6 fe80::42:7cff:fe1d:9e01 ffff:ffff:ffff:ffff::\n");
}

// A server: two ports bonded (active-backup), a VLAN on the bond, a bridge
// over the VLAN and a virtual machine's tap device, a USB adapter that is
// down, and the bonding driver's bonding_masters file.
inline void server(fixture::Tree& t) {
    add(t, loopback());
    Nic eno1 = nic("eno1", "pci0000:00/0000:00:1f.6", "e1000e");
    eno1.files = up("3c:ec:ef:40:12:a0", {{"speed", "1000"}, {"duplex", "full"}, {"carrier_up_count", "1"}});
    eno1.master = "bond0";
    eno1.rx = 987654321;
    eno1.tx = 123456789;
    add(t, eno1);
    t.file("/sys/devices/pci0000:00/0000:00:1f.6/firmware_version", "0.8-4\n");
    Nic eno2 = nic("eno2", "pci0000:00/0000:00:1c.0/0000:05:00.0", "igc");
    eno2.files = up("3c:ec:ef:40:12:a0", {{"speed", "2500"}, {"duplex", "full"}, {"carrier_up_count", "2"}});
    eno2.queues = {"rx-0", "rx-1", "rx-2", "rx-3", "tx-0", "tx-1", "tx-2", "tx-3"};
    eno2.master = "bond0";
    add(t, eno2);
    Nic bond = nic("bond0");
    bond.files = up("3c:ec:ef:40:12:a0", {{"speed", "3500"}, {"duplex", "full"}, {"bonding/mode", "active-backup 1"},
                                          {"bonding/slaves", "eno1 eno2"}});
    bond.queues = {"rx-0", "rx-1", "tx-0", "tx-1"};
    add(t, bond);
    Nic vlan = nic("bond0.100");
    vlan.files = up("3c:ec:ef:40:12:a0", {{"tx_queue_len", "0"}});
    vlan.master = "br0";
    add(t, vlan);
    t.link(device_dir(vlan) + "/lower_bond0", "../bond0");
    Nic br = nic("br0");
    br.files = up("3c:ec:ef:40:12:a0", {{"tx_queue_len", "0"}});
    add(t, br);
    t.dir(device_dir(br) + "/bridge");
    t.link(device_dir(br) + "/brif/bond0.100", "../../bond0.100/brport");
    t.link(device_dir(br) + "/brif/vnet3", "../../vnet3/brport");
    Nic tap = nic("vnet3");
    tap.files = {{"address", "fe:54:00:9a:01:22"}, {"broadcast", "ff:ff:ff:ff:ff:ff"}, {"operstate", "unknown"},
                 {"carrier", "1"}, {"mtu", "1500"}, {"tx_queue_len", "1000"}, {"speed", "10"},
                 {"duplex", "full"}, {"tun_flags", "0x1002"}};
    tap.master = "br0";
    add(t, tap);
    Nic usb = nic("enx00e04c680123", "pci0000:00/0000:00:14.0/usb2/2-2/2-2:1.0", "r8152", "usb");
    usb.files = {{"address", "00:e0:4c:68:01:23"}, {"broadcast", "ff:ff:ff:ff:ff:ff"}, {"operstate", "down"},
                 {"mtu", "1500"}, {"tx_queue_len", "1000"}};
    add(t, usb);
    t.file("/sys/class/net/bonding_masters", "bond0\n");
    t.file("/getifaddrs",
           "lo inet 127.0.0.1 255.0.0.0\n"
           "br0 inet 10.20.0.5 255.255.255.0\n"
           "lo inet6 ::1 ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff\n"
           "br0 inet6 fe80::3eec:efff:fe40:12a0 ffff:ffff:ffff:ffff::\n");
}

// A container host: one physical port and `veths` veth pairs' host ends,
// all up.
inline void container_host(fixture::Tree& t, int veths) {
    add(t, loopback());
    Nic eth = nic("eth0", "pci0000:00/0000:00:03.0/virtio0", "virtio_net", "virtio");
    eth.files = up("52:54:00:12:34:56");
    eth.rx = 5u << 30;
    eth.tx = 1u << 30;
    add(t, eth);
    std::string addrs = "eth0 inet 10.0.2.15 255.255.255.0\n";
    for (int i = 0; i < veths; ++i) {
        char name[16], mac[24];
        std::snprintf(name, sizeof name, "veth%03d", i);
        std::snprintf(mac, sizeof mac, "aa:bb:cc:00:%02x:%02x", (i >> 8) & 0xff, i & 0xff);
        Nic v = nic(name);
        v.files = up(mac, {{"speed", "10000"}, {"duplex", "full"}});
        v.rx = static_cast<uint64_t>(i) * 1000;
        add(t, v);
        addrs += std::string(name) + " inet6 fe80::a8bb:ccff:fe00:" + std::to_string(i) + " ffff:ffff:ffff:ffff::\n";
    }
    t.file("/getifaddrs", addrs);
}

}  // namespace netmachines
