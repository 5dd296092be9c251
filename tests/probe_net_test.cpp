// The network page: interface discovery (order, attributes, the resolved
// device link, addresses with their labels, wireless figures), the page
// (figures, selector, overview, detail cards and their limit in the All
// view), the live refresh of counters and rates, damaged input, golden
// reports, and this machine against ip, ethtool and /proc/net/dev.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

#include "fixture_kit.h"
#include "golden_kit.h"
#include "i18n.h"
#include "net_machines.h"
#include "page_kit.h"
#include "probe.h"
#include "probe_net.h"
#include "report.h"
#include "spawn_kit.h"
#include "util.h"

namespace {

using probe::Card;
using probe::Page;
using probe::Row;
using probe::net::Iface;
using page_kit::card;
using page_kit::row;
using page_kit::value;
using Strings = std::vector<std::string>;
namespace net = probe::net;
namespace nm = netmachines;

// The time the probe reads through fake_clock. A rate is a counter's growth divided by the growth
// of this value, so a test sets it before each refresh and needs no sleep. NetMachine puts it back
// to 1000.0, the time of the first sample.
double g_now = 1000.0;
double fake_clock() { return g_now; }

// A tree to collect from in English, its addresses from its /getifaddrs, a
// clock the test sets, and no samples of earlier tests.
struct NetMachine {
    // Declared first and so destroyed last, after the Root made from its path.
    fixture::Tree tree;
    // A pointer, because the Root is made in the constructor's body, after build has filled the
    // tree. As a plain member it would have to be made before that.
    std::unique_ptr<fixture::Root> root;
    fixture::Separators separators{".", ","};
    // Held as long as the fixture lives, so that the page does not depend on the environment the
    // tests are started from.
    fixture::Env snap{"SNAP_NAME", nullptr};
    // A tree comes from a description, from a build function, or from both, the function adding to
    // what the description made. The address source, the clock and the samples belong to the whole
    // process, not to this object, which is why they are set here and undone in the destructor.
    explicit NetMachine(const std::string& description = "", void (*build)(fixture::Tree&) = nullptr)
        : tree(description) {
        if (build) build(tree);
        I18n::instance().set_language("en");
        root = std::make_unique<fixture::Root>(tree.root());
        net::set_address_source(fixture::addresses_from_file);
        net::set_clock(fake_clock);
        // A refresh test leaves the clock a few seconds on. Without this the next collection would
        // stamp its samples with that time, and the checks for t == 1000.0 would fail.
        g_now = 1000.0;
        // Samples are filed by interface name, and wlp2s0 or eth0 come back in many tests: a count
        // left over from an earlier tree would be taken as the start of this one's first rate.
        net::last_stats().clear();
    }
    // The null pointers bring back the defaults, which the tests of this machine rely on. The
    // hooks are shared: when several NetMachines live in one scope, the first destructor to run
    // drops them for all, so nothing may be collected once one of them is gone.
    ~NetMachine() {
        net::set_address_source(nullptr);
        net::set_clock(nullptr);
        net::last_stats().clear();
    }
};

// "name = value (extra) [note] {live}", a table row's columns as the value.
Strings rows_of(const Card* c) {
    Strings out;
    // A card that is not on the page gives an empty list, so the comparison with the wanted rows
    // fails and prints instead of crashing.
    if (!c) return out;
    // A row without an extra or a live key gets no brackets for it, but the note's are written
    // even when empty. The carrier row reads "Carrier = Yes (4× State) [carrier]", and a row with
    // empty columns keeps their places: "enp3s0 = Not connected |  |  [r8169]".
    for (const Row& r : c->rows)
        out.push_back(r.name + " = " + (r.cols.empty() ? r.value : util::join(r.cols, " | ")) +
                      (r.extra.empty() ? "" : " (" + r.extra + ")") + " [" + r.note + "]" +
                      (r.live.empty() ? "" : " {" + r.live + "}"));
    return out;
}
Strings titles(const Page& p) {
    Strings out;
    // The two parts are those that card() looks a card up by, so "Statistics / wlp2s0" here is
    // card(p, "Statistics", "wlp2s0") there.
    for (const Card& c : p.cards) out.push_back(c.subtitle.empty() ? c.title : c.title + " / " + c.subtitle);
    return out;
}
Strings names(const std::vector<Iface>& list) {
    Strings out;
    for (const Iface& i : list) out.push_back(i.name);
    return out;
}
// The pointer leads into the caller's vector and lives only as long as that does, so keep the list
// in a variable and do not pass a temporary. Null when no interface has the name.
const Iface* find(const std::vector<Iface>& list, const std::string& name) {
    for (const Iface& i : list)
        if (i.name == name) return &i;
    return nullptr;
}

// ---- Discovery -------------------------------------------------------------------

// An interface of a state, physical (a PCI function of its own with a
// driver) or virtual.
std::string simple(const std::string& name, const std::string& state, bool physical) {
    // Counts on over all calls in the process, virtual interfaces included, so the interfaces of
    // one tree do not share a PCI function. The order in which the operands of a + are evaluated
    // is not fixed, so no test may expect a certain bus number from here.
    static int bus = 0;
    char func[16];
    // The remainder keeps the bus at two hex digits. The text is then 12 characters and its end
    // mark, which fits the 16 bytes.
    std::snprintf(func, sizeof func, "0000:%02x:00.0", ++bus % 256);
    const std::string pci = "/sys/devices/pci0000:00/" + std::string(func);
    // The place decides the kind: below a PCI function the interface is physical, below
    // /sys/devices/virtual it is virtual.
    const std::string d = (physical ? pci : std::string("/sys/devices/virtual")) + "/net/" + name;
    // substr(4) cuts "/sys", as the link is relative to /sys/class/net: "../.." followed by
    // "/devices/virtual/net/lo". In the description "\\n" is a newline in the file's content,
    // while the real newline ends the entry.
    std::string s = "/sys/class/net/" + name + " -> ../.." + d.substr(4) + "\n" + d + "/operstate = " + state + "\\n\n";
    if (physical)
        s += pci + "/driver -> /sys/bus/pci/drivers/e1000e\n" + d + "/device -> ../../../" + func + "\n";
    return s;
}

// The ranks are physical and up, physical in another state, virtual, loopback. State counts only
// for physical links: br0, which is down, comes before docker0, which is up, because both are
// virtual and b sorts before d.
TEST(NetDiscovery, DisplayOrderByKindAndStateInNaturalNameOrder) {
    struct Case {
        const char* what;
        std::string tree;
        Strings want;
    } cases[] = {
        {"up links, other links, virtual ones whatever their state, loopback last",
         simple("enp3s0", "up", true) + simple("wlp2s0", "down", true) + simple("docker0", "up", false) +
             simple("br0", "down", false) + simple("lo", "unknown", false),
         {"enp3s0", "wlp2s0", "br0", "docker0", "lo"}},
        {"natural order within a rank", simple("eth10", "up", true) + simple("eth2", "up", true),
         {"eth2", "eth10"}},
        {"dormant and unknown links rank after up ones",
         simple("eth0", "dormant", true) + simple("eth1", "unknown", true) + simple("eth2", "up", true),
         {"eth2", "eth0", "eth1"}},
    };
    for (const Case& c : cases) {
        // A fresh machine for each case, gone at the end of the pass, so no interface of one case
        // shows up in the next.
        NetMachine m(c.tree);
        EXPECT_EQ(names(net::collect_ifaces()), c.want) << c.what;
    }
}

TEST(NetDiscovery, LaptopInterfacesAsSysfsAndTheAddressListGiveThem) {
    NetMachine m("", nm::laptop);
    ASSERT_TRUE(probe::has_net());
    std::vector<Iface> list = net::collect_ifaces();
    // Fatal on a difference, because list[0] and list.back() are used below without another check.
    // wlp2s0 comes before enp3s0, against the order of names, because the wired port is down.
    ASSERT_EQ(names(list), (Strings{"wlp2s0", "enp3s0", "docker0", "tun0", "veth3f1c2a9", "lo"}));

    const Iface& w = list[0];
    EXPECT_EQ(w.dir, "/sys/class/net/wlp2s0");
    EXPECT_EQ(w.mac, "f4:8c:50:12:34:56");
    EXPECT_EQ(w.broadcast, "ff:ff:ff:ff:ff:ff");
    EXPECT_EQ(w.operstate, "up");
    EXPECT_EQ(w.driver, "iwlwifi");
    EXPECT_EQ(w.pci, "0000:02:00.0") << "the function, not the bridge above it";
    EXPECT_TRUE(w.wireless) << "phy80211";
    EXPECT_FALSE(w.virtual_dev);
    EXPECT_TRUE(w.carrier);
    EXPECT_EQ(w.carrier_up, 4u);
    EXPECT_EQ(w.carrier_down, 3u);
    // -1 stands for a speed that cannot be read; speed_text turns it into an empty text, so no
    // speed is shown.
    EXPECT_EQ(w.speed_mbit, -1) << "no speed file";
    EXPECT_EQ(w.duplex, "");
    EXPECT_EQ(w.mtu, 1500u);
    EXPECT_EQ(w.ifindex, 2u);
    EXPECT_EQ(w.tx_queue_len, 1000u);
    EXPECT_EQ(w.rx_queues, 1u);
    EXPECT_EQ(w.tx_queues, 1u);
    // the labelled second address belongs to wlp2s0, in list order
    EXPECT_EQ(w.addrs4, (Strings{"192.168.178.23/24", "192.168.178.50/24"}));
    // labels4 runs parallel to addrs4: entry k is the label of address k. It is empty when the
    // address is listed under the interface's own name.
    EXPECT_EQ(w.labels4, (Strings{"", "wlp2s0:1"}));
    EXPECT_EQ(w.addrs6, (Strings{"2001:db8:4f1:2200:7a1c:3e55:90ab:cdef/64", "fe80::f68c:50ff:fe12:3456/64"}));

    const Iface* wired = find(list, "enp3s0");
    ASSERT_NE(wired, nullptr);
    EXPECT_EQ(wired->operstate, "down");
    EXPECT_FALSE(wired->carrier) << "no readable carrier file";
    EXPECT_EQ(wired->pci, "0000:03:00.0");
    EXPECT_TRUE(wired->addrs4.empty());

    const Iface* docker = find(list, "docker0");
    ASSERT_NE(docker, nullptr);
    EXPECT_TRUE(docker->virtual_dev);
    EXPECT_EQ(docker->driver, "");
    EXPECT_EQ(docker->pci, "");
    // Ports are joined with a comma, as "bond0.100, vnet3" on the server, while the members of a
    // bond are separated by a space.
    EXPECT_EQ(docker->bridge_ports, "veth3f1c2a9");
    const Iface* veth = find(list, "veth3f1c2a9");
    ASSERT_NE(veth, nullptr);
    EXPECT_EQ(veth->master, "docker0");
    EXPECT_EQ(veth->speed_mbit, 10000);
    EXPECT_EQ(veth->duplex, "full");
    const Iface* tun = find(list, "tun0");
    ASSERT_NE(tun, nullptr);
    EXPECT_EQ(tun->mac, "") << "no link-layer address";
    EXPECT_EQ(tun->addrs4, (Strings{"10.8.0.2/32"}));
    // A tunnel can carry traffic in this state, but the page shows it as Unknown, does not count
    // it as connected and gives it no cards in the All view.
    EXPECT_EQ(tun->operstate, "unknown");
    const Iface& lo = list.back();
    EXPECT_TRUE(lo.loopback);
    EXPECT_EQ(lo.addrs4, (Strings{"127.0.0.1/8"}));
    EXPECT_EQ(lo.addrs6, (Strings{"::1/128"}));
}

TEST(NetDiscovery, ServerBondVlanBridgeAndAdapters) {
    NetMachine m("", nm::server);
    std::vector<Iface> list = net::collect_ifaces();
    // The USB adapter is physical but down, so it follows the two ports that are up and precedes
    // the virtual bond, VLAN, bridge and tap, which are ordered by name alone.
    EXPECT_EQ(names(list), (Strings{"eno1", "eno2", "enx00e04c680123", "bond0", "bond0.100", "br0", "vnet3", "lo"}))
        << "bonding_masters is a file, not an interface";
    const Iface* eno1 = find(list, "eno1");
    ASSERT_NE(eno1, nullptr);
    EXPECT_EQ(eno1->master, "bond0");
    EXPECT_EQ(eno1->firmware, "0.8-4");
    EXPECT_EQ(eno1->pci, "0000:00:1f.6");
    const Iface* eno2 = find(list, "eno2");
    ASSERT_NE(eno2, nullptr);
    EXPECT_EQ(eno2->rx_queues, 4u);
    EXPECT_EQ(eno2->tx_queues, 4u);
    EXPECT_EQ(eno2->speed_mbit, 2500);
    const Iface* usb = find(list, "enx00e04c680123");
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(usb->driver, "r8152");
    EXPECT_EQ(usb->pci, "") << "the USB controller's function is not the adapter's";
    const Iface* bond = find(list, "bond0");
    ASSERT_NE(bond, nullptr);
    EXPECT_EQ(bond->bond_mode, "active-backup 1");
    EXPECT_EQ(bond->bond_slaves, "eno1 eno2");
    EXPECT_TRUE(bond->virtual_dev);
    const Iface* br = find(list, "br0");
    ASSERT_NE(br, nullptr);
    EXPECT_EQ(br->bridge_ports, "bond0.100, vnet3");
    // Zero is a real length here. The page leaves the row out for it, which the selector test
    // checks.
    EXPECT_EQ(br->tx_queue_len, 0u);
    EXPECT_EQ(find(list, "bond0.100")->master, "br0");
}

// These cases fix what counts as an interface's own function. virtio2 below 0000:00:03.0 gives the
// function above it, but 2-1:1.0 below 0000:00:14.0 gives nothing, since that address is the USB
// controller's. A link whose target is missing is judged by its text, and one that leads to itself
// gives nothing.
TEST(NetDiscovery, PciAddressFromTheResolvedDeviceLink) {
    struct Case {
        const char* what;
        std::string tree;
        const char* pci;
    } cases[] = {
        {"a PCI function", "/sys/devices/pci0000:00/0000:02:00.0/\n/sys/class/net/x/device -> ../../../devices/pci0000:00/0000:02:00.0\n",
         "0000:02:00.0"},
        {"a virtio device below its function (its link names only virtio2)",
         "/sys/devices/pci0000:00/0000:00:03.0/virtio2/net/x/\n"
         "/sys/devices/pci0000:00/0000:00:03.0/virtio2/net/x/device -> ../../../virtio2\n"
         "/sys/class/net/x -> ../../devices/pci0000:00/0000:00:03.0/virtio2/net/x\n",
         "0000:00:03.0"},
        {"a link whose target is not in the tree, read as it stands", "/sys/class/net/x/device -> ../../../0000:02:00.0\n",
         "0000:02:00.0"},
        {"a USB adapter below its controller's function",
         "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/net/x/\n"
         "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/net/x/device -> ../../../2-1:1.0\n"
         "/sys/class/net/x -> ../../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/net/x\n",
         ""},
        {"a USB path as it stands", "/sys/class/net/x/device -> ../../../2-1:1.0\n", ""},
        {"a domain of five digits", "/sys/devices/pci10000:e0/10000:e1:00.0/\n/sys/class/net/x/device -> ../../../devices/pci10000:e0/10000:e1:00.0\n",
         "10000:e1:00.0"},
        {"no device link", "/sys/class/net/x/operstate = up\n", ""},
        {"a link to itself", "/sys/class/net/x/device -> device\n", ""},
        {"a component that only looks like one", "/sys/class/net/x/device -> ../../../0000:0g:00.0\n", ""},
    };
    for (const Case& c : cases) {
        NetMachine m(c.tree);
        std::vector<Iface> list = net::collect_ifaces();
        // Each tree holds the one interface x, even where a device link is all there is of it. The
        // index below needs this.
        ASSERT_EQ(list.size(), 1u) << c.what;
        EXPECT_EQ(list[0].pci, c.pci) << c.what;
    }
}

TEST(NetDiscovery, AddressTexts) {
    // has_mask is set only when a mask is given and inet_pton accepts it, returning 1. This keeps
    // a missing mask apart from a mask of zeros: the first gives no prefix, the second gives /0.
    auto v4 = [](const char* a, const char* mask) {
        net::IfAddr x;
        x.family = AF_INET;
        ::inet_pton(AF_INET, a, x.addr.data());
        if (mask) x.has_mask = ::inet_pton(AF_INET, mask, x.mask.data()) == 1;
        return x;
    };
    auto v6 = [](const char* a, const char* mask) {
        net::IfAddr x;
        x.family = AF_INET6;
        ::inet_pton(AF_INET6, a, x.addr.data());
        if (mask) x.has_mask = ::inet_pton(AF_INET6, mask, x.mask.data()) == 1;
        return x;
    };
    EXPECT_EQ(net::address_text(v4("192.168.1.20", "255.255.255.0")), "192.168.1.20/24");
    EXPECT_EQ(net::address_text(v4("10.8.0.2", "255.255.255.255")), "10.8.0.2/32");
    // 240 is 11110000, so the mask has 8 + 8 + 4 = 20 leading ones: a prefix that ends within a
    // byte.
    EXPECT_EQ(net::address_text(v4("10.1.2.3", "255.255.240.0")), "10.1.2.3/20");
    EXPECT_EQ(net::address_text(v4("0.0.0.0", "0.0.0.0")), "0.0.0.0/0");
    // The ones of the third byte stand after a zero and are not counted; adding up all set bits
    // would give /16.
    EXPECT_EQ(net::address_text(v4("10.0.0.1", "255.0.255.0")), "10.0.0.1/8") << "counted down to the first zero";
    EXPECT_EQ(net::address_text(v4("192.168.1.20", nullptr)), "192.168.1.20") << "no netmask";
    EXPECT_EQ(net::address_text(v6("2001:db8::1", "ffff:ffff:ffff:ffff::")), "2001:db8::1/64");
    EXPECT_EQ(net::address_text(v6("::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")), "::1/128");
    // Three groups of ffff give 48 ones and ff80 gives 9 more, hence 57.
    EXPECT_EQ(net::address_text(v6("fd00::2", "ffff:ffff:ffff:ff80::")), "fd00::2/57");
    // getifaddrs also lists an entry of this family for an interface's link layer. It is no IP
    // address and must give no text.
    net::IfAddr packet;
    packet.family = AF_PACKET;
    EXPECT_EQ(net::address_text(packet), "");
}

// Where the address list comes from: the source, a failing one, and the
// default below a fixture root.
bool failing(std::vector<net::IfAddr>&) { return false; }

TEST(NetDiscovery, AddressSourceAndFailures) {
    NetMachine m("", nm::laptop);
    std::map<std::string, net::Addresses> t = net::read_addresses();
    // Asked with count, because operator[] would add the missing key it is asked for.
    EXPECT_EQ(t.count("wlp2s0:1"), 0u) << "filed under its interface";
    EXPECT_EQ(t["wlp2s0"].v4.size(), 2u);

    net::set_address_source(failing);
    std::vector<Iface> list = net::collect_ifaces();
    // A failed address list costs the addresses and nothing else; the interfaces come from sysfs
    // and stay in the list.
    EXPECT_EQ(list.size(), 6u) << "interfaces without addresses";
    for (const Iface& i : list) EXPECT_TRUE(i.addrs4.empty() && i.addrs6.empty()) << i.name;
    // the default source gives nothing below a fixture root: never the
    // addresses of the machine running the test
    net::set_address_source(nullptr);
    EXPECT_TRUE(net::read_addresses().empty());
}

TEST(NetDiscovery, WirelessLines) {
    // After the colon a line needs four pieces: the status, quality, level and noise. wlan1 has
    // only "0000", "70." and "-40." and is dropped whole. The two header lines hold no colon, and
    // a line with nothing before its colon names no interface.
    NetMachine m(
        "/proc/net/wireless = Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\\n"
        " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\\n"
        "  wlan0: 0000   70.  -40.  -256        0      0      0      0      0        0\\n"
        "  wlan1: 0000   70.  -40.\\n"
        "wlan2: 0000   31.  -79.  -95.   0 0 0 0 0 0\\n"
        "wlan2: 0000   32.  -78.  -94.   0 0 0 0 0 0\\n"
        "wlan3: 0000 nan inf -1e999\\n"
        ": 0000 1 2 3\\n"
        "no colon here 1 2 3 4\\n");
    std::map<std::string, net::Wifi> w = net::read_wireless();
    EXPECT_EQ(w.size(), 3u);
    EXPECT_EQ(w["wlan0"].quality, 70);
    EXPECT_EQ(w["wlan0"].level, -40);
    EXPECT_EQ(w["wlan0"].noise, -256);
    EXPECT_TRUE(w["wlan0"].ok);
    EXPECT_EQ(w.count("wlan1"), 0u) << "three pieces after the colon";
    EXPECT_EQ(w["wlan2"].quality, 32) << "a later line replaces an earlier one";
    EXPECT_EQ(w["wlan2"].noise, -94);
    // The entry stays, but nan, inf and -1e999, which overflows to infinity, each become 0, so
    // that no such value is converted to an integer.
    EXPECT_EQ(w["wlan3"].quality, 0) << "no finite number";
    EXPECT_EQ(w["wlan3"].level, 0);
    EXPECT_EQ(w["wlan3"].noise, 0);
}

// has_net asks for any entry in /sys/class/net, collect_ifaces for entries that are interface
// directories. The first block is the case where the two differ.
TEST(NetDiscovery, TabOnlyWithEntries) {
    {
        NetMachine m("/sys/class/net/bonding_masters = bond0\\n");
        EXPECT_TRUE(probe::has_net()) << "any entry counts";
        EXPECT_TRUE(net::collect_ifaces().empty());
        // With an entry but no interface the page is empty. The card with a hint belongs to the
        // case where has_net says no.
        Page p = probe::collect_net(-1);
        EXPECT_TRUE(p.headline.empty() && p.cards.empty());
    }
    {
        NetMachine m("/sys/class/net/\n");
        EXPECT_FALSE(probe::has_net());
    }
    {
        NetMachine m("/proc/cpuinfo = x\\n");
        EXPECT_FALSE(probe::has_net());
        // Sets the variable again while m still holds its own setting; this later one counts until
        // the block ends. The wanted hint is made by snap_hint in the same environment, so both
        // sides see the same name.
        fixture::Env snap("SNAP_NAME", "corvella");
        Page p = probe::collect_net(-1);
        EXPECT_EQ(p.headline, tr("tree.network"));
        ASSERT_EQ(p.cards.size(), 1u);
        EXPECT_EQ(p.cards[0].title, tr("tree.network"));
        EXPECT_TRUE(p.cards[0].rows.empty());
        EXPECT_EQ(p.cards[0].hint, probe::snap_hint("network-observe"));
    }
}

// ---- The page --------------------------------------------------------------------

TEST(NetPage, LaptopAllView) {
    NetMachine m("", nm::laptop);
    // -1 asks for the All view; a number from 0 up is a position in the list collect_ifaces gives.
    Page p = probe::collect_net(-1);
    EXPECT_EQ(p.headline, "Network");
    EXPECT_EQ(p.subline, "6 devices");
    ASSERT_EQ(p.stats.size(), 1u) << "no physical link that is up has a speed: the veth's 10 Gbit/s is no figure";
    EXPECT_EQ(p.stats[0].label, "Connected");
    EXPECT_EQ(p.stats[0].value, "3") << "wlp2s0, docker0 and the veth; not lo, not the tunnel in state unknown";
    EXPECT_EQ(p.selector.label, "Network");
    EXPECT_EQ(p.selector.options, (Strings{"All", "wlp2s0", "enp3s0", "docker0", "tun0", "veth3f1c2a9", "lo"}));
    // options and values are parallel and start with All, so the interface at list position k is
    // option k + 1. selected is an index into options and not a value: 0 means All here.
    EXPECT_EQ(p.selector.values, (std::vector<int32_t>{-1, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(p.selector.selected, 0);

    // Only the connected interfaces are detailed: enp3s0 is down, tun0 is in state unknown and lo
    // is loopback. The veth has no address, so its Addresses card is missing and not shown empty.
    EXPECT_EQ(titles(p), (Strings{"Overview", "wlp2s0 / Wireless", "Wireless / wlp2s0", "Addresses / wlp2s0",
                                  "Statistics / wlp2s0", "docker0 / Type", "Addresses / docker0",
                                  "Statistics / docker0", "veth3f1c2a9 / Type", "Statistics / veth3f1c2a9"}));
    for (const Card& c : p.cards) {
        EXPECT_EQ(c.kind, probe::CardKind::Rows);
        EXPECT_FALSE(c.wide);
        EXPECT_FALSE(c.hint_elevates);
    }
    // The columns are the state, the speed and the first IPv4 address; wlp2s0 has two and shows
    // one. The note is the driver, or the sysfs directory for an interface without one.
    Strings overview = rows_of(&p.cards[0]);
    ASSERT_EQ(overview.size(), 6u);
    EXPECT_EQ(overview[0], "wlp2s0 = Connected |  | 192.168.178.23/24 [iwlwifi]");
    EXPECT_EQ(overview[1], "enp3s0 = Not connected |  |  [r8169]");
    EXPECT_EQ(overview[2], "docker0 = Connected |  | 172.17.0.1/16 [/sys/class/net/docker0]");
    EXPECT_EQ(overview[3], "tun0 = Unknown | 10 Mbit/s | 10.8.0.2/32 [/sys/class/net/tun0]");
    EXPECT_EQ(overview[4], "veth3f1c2a9 = Connected | 10 Gbit/s |  [/sys/class/net/veth3f1c2a9]");
    EXPECT_EQ(overview[5], "lo = Unknown |  | 127.0.0.1/8 [/sys/class/net/lo]");

    EXPECT_EQ(rows_of(card(p, "wlp2s0", "Wireless")), (Strings{
                                                          "State = Connected [operstate]",
                                                          "MAC address = f4:8c:50:12:34:56 [address]",
                                                          "MTU = 1,500 [mtu]",
                                                          "Driver = iwlwifi [device/driver]",
                                                          "PCI address = 0000:02:00.0 [PCI]",
                                                          "Carrier = Yes (4\u00d7 State) [carrier]",
                                                          "Queue count = 1 / 1 (RX / TX) [queues]",
                                                          "TX queue length = 1,000 [tx_queue_len]",
                                                      }));
    EXPECT_EQ(rows_of(card(p, "Wireless", "wlp2s0")), (Strings{
                                                          "Link quality = 58 [/proc/net/wireless] {net.wq:wlp2s0}",
                                                          "Signal level = -52 dBm [/proc/net/wireless] {net.wl:wlp2s0}",
                                                      }))
        << "a noise column of -256 is the kernel's \"none\" in dBm";
    EXPECT_EQ(rows_of(card(p, "Addresses", "wlp2s0")),
              (Strings{
                  "IPv4 = 192.168.178.23/24 [getifaddrs]",
                  "IPv4 = 192.168.178.50/24 (wlp2s0:1) [getifaddrs]",
                  "IPv6 = 2001:db8:4f1:2200:7a1c:3e55:90ab:cdef/64 [getifaddrs]",
                  "IPv6 = fe80::f68c:50ff:fe12:3456/64 [getifaddrs]",
                  "Link-layer broadcast = ff:ff:ff:ff:ff:ff [broadcast]",
              }));
    // One reading gives no rate, so both rates start as a dash. The braces hold the live key by
    // which a refresh finds the row. "Receive dropped" has none and keeps the value of the
    // collection.
    EXPECT_EQ(rows_of(card(p, "Statistics", "wlp2s0")), (Strings{
                                                            "Received = 1.72 GiB [statistics] {net.rx:wlp2s0}",
                                                            "Sent = 70.0 MiB [statistics] {net.tx:wlp2s0}",
                                                            "Receive rate = \u2014 [statistics] {net.rrate:wlp2s0}",
                                                            "Send rate = \u2014 [statistics] {net.wrate:wlp2s0}",
                                                            "Packets received = 1,523,044 [statistics] {net.rxp:wlp2s0}",
                                                            "Packets sent = 611,203 [statistics] {net.txp:wlp2s0}",
                                                            "Receive dropped = 12 [statistics]",
                                                        }));
    EXPECT_EQ(rows_of(card(p, "veth3f1c2a9", "Type")), (Strings{
                                                           "State = Connected [operstate]",
                                                           "MAC address = a6:3b:08:77:10:c2 [address]",
                                                           "Speed = 10 Gbit/s [speed]",
                                                           "Duplex = Full duplex [duplex]",
                                                           "MTU = 1,500 [mtu]",
                                                           "Carrier = Yes [carrier]",
                                                           "Queue count = 1 / 1 (RX / TX) [queues]",
                                                           "TX queue length = 1,000 [tx_queue_len]",
                                                           "Belongs to = docker0 [master]",
                                                       }));
    // The docker bridge and the veth name each other: the port here, "Belongs to" on the veth's
    // card.
    EXPECT_EQ(value(card(p, "docker0", "Type"), "Port"), "veth3f1c2a9");
    // the statistics cards seeded the samples the first tick measures from
    ASSERT_EQ(net::last_stats().count("wlp2s0"), 1u);
    EXPECT_EQ(net::last_stats()["wlp2s0"].rx, 1843200000u);
    EXPECT_EQ(net::last_stats()["wlp2s0"].t, 1000.0);
    EXPECT_EQ(net::last_stats().count("lo"), 0u) << "no card, no sample";
}

TEST(NetPage, NoiseLevelWhenTheDriverMeasuresOne) {
    NetMachine m("", nm::laptop);
    // Replaces the laptop's file before the collection; the noise of -95 in place of -256 is what
    // brings the third row.
    m.tree.file("/proc/net/wireless", "wlp2s0: 0000   58.  -52.  -95.   0 0 0 0 17 0\n");
    Page p = probe::collect_net(-1);
    const Card* w = card(p, "Wireless", "wlp2s0");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->rows.size(), 3u);
    // No live key stands behind the note: the noise level is read at collection and not refreshed,
    // unlike quality and level.
    EXPECT_EQ(rows_of(w)[2], "Noise level = -95 dBm [/proc/net/wireless]");
    // The interface is still wireless by its sysfs entries, but without figures there is no card
    // for it.
    m.tree.remove("/proc/net/wireless");
    EXPECT_EQ(card(probe::collect_net(-1), "Wireless", "wlp2s0"), nullptr);
}

TEST(NetPage, ServerSpeedCountsUpLinksAndTheAllViewIsLimited) {
    NetMachine m("", nm::server);
    Page p = probe::collect_net(-1);
    ASSERT_EQ(p.stats.size(), 2u);
    EXPECT_EQ(p.stats[0].value, "5") << "eno1, eno2, bond0, bond0.100, br0";
    EXPECT_EQ(p.stats[1].label, "Speed");
    // The figure is the largest speed of a physical port that is up, here the larger of 1000 and
    // 2500 Mbit/s. bond0 reports 3500, but it is virtual and would count the same two ports again.
    EXPECT_EQ(p.stats[1].value, "2.5 Gbit/s") << "the fastest port, not the bond's sum of 3.5";
    // five are up: four get their cards, the last card sends to the selector
    EXPECT_EQ(titles(p), (Strings{"Overview", "eno1 / e1000e", "Statistics / eno1", "eno2 / igc", "Statistics / eno2",
                                  "bond0 / Type", "Statistics / bond0", "bond0.100 / Type", "Statistics / bond0.100",
                                  "Overview"}));
    const Card& last = p.cards.back();
    EXPECT_EQ(last.hint, tr("msg.select_iface"));
    EXPECT_TRUE(last.rows.empty());
    EXPECT_EQ(rows_of(card(p, "bond0", "Type")), (Strings{
                                                     "State = Connected [operstate]",
                                                     "MAC address = 3c:ec:ef:40:12:a0 [address]",
                                                     "Speed = 3.5 Gbit/s [speed]",
                                                     "Duplex = Full duplex [duplex]",
                                                     "MTU = 1,500 [mtu]",
                                                     "Carrier = Yes [carrier]",
                                                     "Queue count = 2 / 2 (RX / TX) [queues]",
                                                     "TX queue length = 1,000 [tx_queue_len]",
                                                     "Mode = active-backup 1 [bonding/mode]",
                                                     "Member devices = eno1 eno2 [bonding/slaves]",
                                                 }));
    const Card* eno1 = card(p, "eno1", "e1000e");
    EXPECT_EQ(value(eno1, "Firmware"), "0.8-4");
    EXPECT_EQ(value(eno1, "Belongs to"), "bond0");
    EXPECT_EQ(value(eno1, "Speed"), "1 Gbit/s");
    EXPECT_EQ(value(card(p, "eno2", "igc"), "Queue count"), "4 / 4");

    // the bridge by the selector: its ports, addresses and no hint card
    int br = -1;
    for (size_t k = 0; k < p.selector.options.size(); ++k)
        if (p.selector.options[k] == "br0") br = p.selector.values[k];
    ASSERT_GE(br, 0);
    Page one = probe::collect_net(br);
    // selected indexes options: br0 is at list position 5 and therefore option 6.
    EXPECT_EQ(p.selector.options[static_cast<size_t>(one.selector.selected)], "br0");
    EXPECT_EQ(titles(one), (Strings{"Overview", "br0 / Type", "Addresses / br0", "Statistics / br0"}));
    EXPECT_EQ(value(card(one, "br0", "Type"), "Port"), "bond0.100, vnet3");
    EXPECT_EQ(row(card(one, "br0", "Type"), "TX queue length"), nullptr) << "a length of 0";
    // a down USB adapter in detail: no speed, duplex, carrier yes or PCI address
    for (size_t k = 0; k < p.selector.options.size(); ++k)
        if (p.selector.options[k] == "enx00e04c680123") {
            Page usb = probe::collect_net(p.selector.values[k]);
            const Card* c = card(usb, "enx00e04c680123", "r8152");
            EXPECT_EQ(value(c, "State"), "Not connected");
            EXPECT_EQ(value(c, "Carrier"), "No");
            EXPECT_EQ(row(c, "PCI address"), nullptr);
            EXPECT_EQ(row(c, "Speed"), nullptr);
        }
}

// The report has no selector: its All view gives every interface in list
// order, after the overview, the cards that choosing it gives (those that
// are down and loopback too) and no card pointing to the selector; a chosen
// interface reads the same for both.
TEST(NetPage, ReportDetailsEveryInterface) {
    NetMachine m("", nm::server);
    // Pages are compared as the text the report prints, so a difference in something the report
    // does not show does not count.
    auto printed = [](const Page& p) { return report::render({{"Network", &p}}, ""); };
    const Page window = probe::collect_net(-1);
    Page want = window;
    // The wanted page keeps the headline, figures and selector of the window's All view. Its cards
    // are cut to the overview and then filled from the single pages.
    want.cards.resize(1);  // the overview
    // One less than the values, because the first is the -1 of All.
    const int n = static_cast<int>(window.selector.values.size()) - 1;
    ASSERT_EQ(n, 8);
    for (int k = 0; k < n; ++k) {
        const Page one = probe::collect_net(k);
        // Each single page begins with the same overview, which must not be repeated, hence
        // begin() + 1.
        want.cards.insert(want.cards.end(), one.cards.begin() + 1, one.cards.end());
    }
    // The single collections above have sampled all eight interfaces. Without clearing them the
    // size checked below would say nothing about the report's own collection.
    net::last_stats().clear();
    const Page full = probe::collect_net(-1, probe::Audience::Report);
    EXPECT_EQ(printed(full), printed(want));
    EXPECT_EQ(full.selector.options, window.selector.options);
    EXPECT_EQ(full.selector.selected, 0);
    EXPECT_NE(card(full, "lo", "Type"), nullptr);
    EXPECT_NE(card(full, "enx00e04c680123", "r8152"), nullptr) << "down";
    for (const Card& c : full.cards) EXPECT_NE(c.hint, tr("msg.select_iface"));
    EXPECT_EQ(net::last_stats().size(), 8u) << "every interface shown is sampled";
    EXPECT_EQ(printed(probe::collect_net(4, probe::Audience::Report)), printed(probe::collect_net(4)));
}

TEST(NetPage, SelectionsAndFallbacks) {
    // a value the selector does not offer is All
    NetMachine m("", nm::laptop);
    // The laptop has six interfaces, so 5 is the last value offered and 6 the first beyond it.
    // Negative values other than -1 are All as well.
    for (int bad : {7, 6, -5, 1000}) {
        Page p = probe::collect_net(bad);
        EXPECT_EQ(p.selector.selected, 0) << bad;
        EXPECT_EQ(titles(p), titles(probe::collect_net(-1))) << bad;
    }
    Page lo = probe::collect_net(5);
    EXPECT_EQ(lo.selector.selected, 6);
    EXPECT_EQ(titles(lo), (Strings{"Overview", "lo / Type", "Addresses / lo", "Statistics / lo"}));
    EXPECT_EQ(rows_of(card(lo, "Addresses", "lo")), (Strings{"IPv4 = 127.0.0.1/8 [getifaddrs]", "IPv6 = ::1/128 [getifaddrs]"}))
        << "its broadcast of zeros is none";
    EXPECT_EQ(row(card(lo, "lo", "Type"), "Carrier")->extra, "") << "a carrier_up_count of 0 or none";

    // one interface: no selector, its cards whatever its state
    NetMachine one(simple("eth0", "down", true));
    // With a single interface there is nothing to choose, so the value 3 is not looked at and eth0
    // gets its cards though it is down.
    Page p1 = probe::collect_net(3);
    EXPECT_TRUE(p1.selector.options.empty());
    EXPECT_EQ(titles(p1), (Strings{"Overview", "eth0 / e1000e", "Statistics / eth0"}));
    EXPECT_EQ(p1.subline, "1 devices");

    // everything down but loopback: the first interface alone
    NetMachine down(simple("eth0", "down", true) + simple("eth1", "down", true) + simple("lo", "up", false));
    Page p2 = probe::collect_net(-1);
    EXPECT_EQ(titles(p2), (Strings{"Overview", "eth0 / e1000e", "Statistics / eth0"}));
    EXPECT_EQ(p2.stats[0].value, "0");
}

// Below 1000 the number stays in Mbit/s, from 1000 on it is divided by 1000 and given with at most
// one decimal, which is dropped when it is zero. The last case is the largest unsigned 32-bit
// number: 4294967.295 rounds to 4,294,967.3.
TEST(NetPage, SpeedTexts) {
    fixture::Separators en(".", ",");
    struct Case {
        int64_t mbit;
        const char* text;
    } cases[] = {{0, ""}, {-1, ""}, {10, "10 Mbit/s"}, {100, "100 Mbit/s"}, {999, "999 Mbit/s"}, {1000, "1 Gbit/s"},
                 {2500, "2.5 Gbit/s"}, {10000, "10 Gbit/s"}, {25000, "25 Gbit/s"}, {100000, "100 Gbit/s"},
                 {4294967295, "4,294,967.3 Gbit/s"}};
    for (const Case& c : cases) EXPECT_EQ(net::speed_text(c.mbit), c.text) << c.mbit;
    // Takes the place of the English separators while it lives, so the same 2500 now gets a
    // decimal comma.
    fixture::Separators de(",", ".");
    EXPECT_EQ(net::speed_text(2500), "2,5 Gbit/s");
}

TEST(NetPage, ContainerHostWithHundredsOfInterfacesUp) {
    // A lambda without captures, since NetMachine takes a plain function pointer; the number of
    // veths has to stand inside it.
    NetMachine m("", [](fixture::Tree& t) { nm::container_host(t, 300); });
    Page p = probe::collect_net(-1);
    EXPECT_EQ(p.subline, "302 devices");
    // The 300 veths and eth0. The list has one interface more, and the selector one option more
    // than the list, for All.
    EXPECT_EQ(p.stats[0].value, "301");
    EXPECT_EQ(p.stats.size(), 1u) << "eth0 gives no speed, the veths' 10 Gbit/s are none";
    EXPECT_EQ(p.selector.options.size(), 303u);
    EXPECT_EQ(p.cards.front().rows.size(), 302u) << "the overview lists them all";
    // the physical port and the first veths, then the pointer to the selector
    size_t iface_cards = 0;
    // Adds 1 for each card whose title is an interface name. The closing card is titled "Overview"
    // too and does not count, and this machine has no wireless cards that would.
    for (const Card& c : p.cards) iface_cards += c.title != "Overview" && c.title != "Addresses" && c.title != "Statistics";
    EXPECT_EQ(iface_cards, net::DETAIL_LIMIT);
    EXPECT_NE(card(p, "eth0", "virtio_net"), nullptr);
    EXPECT_EQ(p.cards.back().hint, tr("msg.select_iface"));
    EXPECT_EQ(net::last_stats().size(), net::DETAIL_LIMIT) << "only shown interfaces are sampled";
    // eth0 is at position 0, so veth299 is at 300. This holds only in natural order: sorted as
    // plain text, veth99 would be the last veth.
    Page one = probe::collect_net(300);
    EXPECT_EQ(one.selector.options[static_cast<size_t>(one.selector.selected)], "veth299");
    EXPECT_NE(card(one, "veth299", "Type"), nullptr);
    EXPECT_NE(one.cards.back().hint, tr("msg.select_iface"));
}

// A zero would claim that nothing was received, so a main counter that cannot be read shows a
// dash. An error counter that is no number loses its row instead.
TEST(NetPage, UnreadableCountersAreNoZeros) {
    NetMachine m("", nm::laptop);
    const std::string s = nm::device_dir(nm::nic("veth3f1c2a9")) + "/statistics/";
    m.tree.remove(s + "rx_bytes");
    m.tree.remove(s + "tx_packets");
    m.tree.file(s + "rx_errors", "not a number\n");
    Page p = probe::collect_net(-1);
    const Card* c = card(p, "Statistics", "veth3f1c2a9");
    EXPECT_EQ(value(c, "Received"), "\u2014");
    EXPECT_EQ(value(c, "Sent"), "80.0 KiB");
    EXPECT_EQ(value(c, "Packets sent"), "\u2014");
    EXPECT_EQ(row(c, "Receive errors"), nullptr);
    // A sample holds both byte counts. With 0 for the missing one, the next refresh would take the
    // whole counter for a single tick's traffic.
    EXPECT_EQ(net::last_stats().count("veth3f1c2a9"), 0u) << "no sample of half a reading";
}

// ---- Live refresh ----------------------------------------------------------------

struct Live {
    // Must stay above page, whose initializer collects from this machine: members are made in the
    // order they are declared.
    NetMachine m{"", nm::laptop};
    // Collecting at 1000.0 also takes the first sample of wlp2s0, so a refresh at 1001.0 can
    // already show a rate.
    Page page = probe::collect_net(-1);
    std::string stats = "/sys/class/net/wlp2s0/statistics/";
    // Writes the two byte counters as the kernel would, a number and a newline. The packet
    // counters keep their values unless a test writes them.
    void counters(uint64_t rx, uint64_t tx) {
        m.tree.file(stats + "rx_bytes", std::to_string(rx) + "\n");
        m.tree.file(stats + "tx_bytes", std::to_string(tx) + "\n");
    }
    std::string get(const char* row_name) { return value(card(page, "Statistics", "wlp2s0"), row_name); }
};
// The byte counts nm::laptop gives wlp2s0. They must match it, as the first tick's rate is
// measured from them; if the fixture changes, these change too.
const uint64_t RX0 = 1843200000, TX0 = 73400320;

TEST(NetRefresh, CountersAndRates) {
    Live l;
    g_now = 1001.0;
    // 500 * 1024 bytes in one second are 500 KiB/s. The sending side grows by 1023, one byte short
    // of the smallest rate shown. The total still reads 1.72 GiB, because 500 KiB is less than its
    // second decimal.
    l.counters(RX0 + 500 * 1024, TX0 + 1023);
    l.m.tree.file(l.stats + "rx_packets", "1600000\n");
    probe::refresh_live_net(l.page);
    EXPECT_EQ(l.get("Received"), "1.72 GiB");
    EXPECT_EQ(l.get("Receive rate"), "500 KiB/s");
    EXPECT_EQ(l.get("Send rate"), "\u2014") << "1023 bytes in a second";
    EXPECT_EQ(l.get("Packets received"), "1,600,000");
    EXPECT_EQ(net::last_stats()["wlp2s0"].rx, RX0 + 500 * 1024);
    EXPECT_EQ(net::last_stats()["wlp2s0"].t, 1001.0);

    g_now = 1002.0;
    // Exactly 1024 bytes more than the last sample, so the smallest rate shown includes 1 KiB/s
    // itself. Nothing more was received, which gives a dash and not a zero rate.
    l.counters(RX0 + 500 * 1024, TX0 + 1023 + 1024);
    probe::refresh_live_net(l.page);
    EXPECT_EQ(l.get("Receive rate"), "\u2014") << "standing still";
    EXPECT_EQ(l.get("Send rate"), "1.00 KiB/s");

    // a counter that went back: no rate for one tick, then measured from the new count
    g_now = 1003.0;
    // 1000 is far below the last count, and the unsigned difference would wrap to a huge rate. The
    // refresh shows a dash but still stores the new count, so the next tick measures 2048 bytes
    // from 1000 and not from the old total.
    l.counters(1000, TX0 + 4000);
    probe::refresh_live_net(l.page);
    EXPECT_EQ(l.get("Receive rate"), "\u2014");
    EXPECT_EQ(l.get("Received"), "1,000 B");
    EXPECT_EQ(net::last_stats()["wlp2s0"].rx, 1000u);
    g_now = 1004.0;
    l.counters(1000 + 2048, TX0 + 4000);
    probe::refresh_live_net(l.page);
    EXPECT_EQ(l.get("Receive rate"), "2.00 KiB/s");

    // no time passed: the rates keep their texts
    l.counters(1000 + 2048 + (8u << 20), TX0 + 4000);
    // The clock still stands at 1004.0. Dividing by an elapsed time of zero must not happen, so
    // the rates stay, while the total moves on by 8 MiB.
    probe::refresh_live_net(l.page);
    EXPECT_EQ(l.get("Receive rate"), "2.00 KiB/s");
    EXPECT_EQ(l.get("Received"), "8.00 MiB");
}

// What a reading that fails does to each part: totals and packet counts keep their last text,
// rates turn to a dash, and the sample stays as it was until both byte counters can be read again.
TEST(NetRefresh, MissingCounterFileKeepsTextAndSample) {
    Live l;
    g_now = 1001.0;
    l.counters(RX0 + 10 * 1024, TX0 + 10 * 1024);
    probe::refresh_live_net(l.page);
    ASSERT_EQ(l.get("Receive rate"), "10.0 KiB/s");
    ASSERT_EQ(l.get("Received"), "1.72 GiB");

    // the files go (the interface vanished, or its driver went away)
    l.m.tree.remove(l.stats + "rx_bytes");
    l.m.tree.remove(l.stats + "rx_packets");
    g_now = 1002.0;
    probe::refresh_live_net(l.page);
    EXPECT_EQ(l.get("Received"), "1.72 GiB") << "no 0 B";
    EXPECT_EQ(l.get("Packets received"), "1,523,044");
    EXPECT_EQ(l.get("Receive rate"), "\u2014") << "no reading, no rate";
    EXPECT_EQ(net::last_stats()["wlp2s0"].t, 1001.0) << "the last whole sample stays";
    g_now = 1003.0;
    // A second tick without the files, which must not move the sample's time either.
    probe::refresh_live_net(l.page);
    // back after three seconds with 30 KiB more: the average, not one tick's spike
    l.counters(RX0 + 40 * 1024, TX0 + 10 * 1024);
    g_now = 1004.0;
    probe::refresh_live_net(l.page);
    // From the sample of 1001.0 to now: 40 - 10 = 30 KiB over 1004 - 1001 = 3 seconds. Had the
    // failed ticks moved the sample's time on, the same 30 KiB would read as 30 KiB/s.
    EXPECT_EQ(l.get("Receive rate"), "10.0 KiB/s");
    EXPECT_EQ(net::last_stats()["wlp2s0"].t, 1004.0);
}

TEST(NetRefresh, SamplesEachCounterOncePerTick) {
    Live l;
    g_now = 1001.0;
    // Made after the Live, so it logs what the refresh opens and not the files the collection
    // read.
    fixture::OpenLog log;
    probe::refresh_live_net(l.page);
    // Two rows need this file, the total and the rate. One read for both saves time and keeps them
    // from showing two different moments.
    EXPECT_EQ(log.files("/sys/class/net/wlp2s0/statistics/rx_bytes"), 1);
    EXPECT_EQ(log.files("/sys/class/net/wlp2s0/statistics/tx_bytes"), 1);
    EXPECT_EQ(log.files("/sys/class/net/wlp2s0/statistics/rx_packets"), 1);
    // Read once as well, though it feeds both the quality and the level row.
    EXPECT_EQ(log.files("/proc/net/wireless"), 1);
    EXPECT_EQ(log.count_files("/sys/class/net/lo/", ""), 0) << "not shown, not read";
}

TEST(NetRefresh, WirelessFiguresAndForeignRows) {
    Live l;
    // Rows the refresh must leave alone: a key of another page, an unknown net key, a key without
    // an interface, a net key without the colon part, and a known key for an interface that does
    // not exist.
    Card extra;
    extra.rows.emplace_back("a", "keep", "", false, "disk.read:sda", "");
    extra.rows.emplace_back("b", "keep", "", false, "net.foo:wlp2s0", "");
    extra.rows.emplace_back("c", "keep", "", false, "uptime", "");
    extra.rows.emplace_back("d", "keep", "", false, "net.rx", "");
    extra.rows.emplace_back("e", "keep", "", false, "net.rrate:nosuch", "");
    // Adding a card can move the vector's contents, so the pointer w is taken only after this.
    l.page.cards.push_back(extra);
    l.m.tree.file("/proc/net/wireless", "wlp2s0: 0000   61.  -49.  -256  0 0 0 0 17 0\n");
    g_now = 1001.0;
    probe::refresh_live_net(l.page);
    const Card* w = card(l.page, "Wireless", "wlp2s0");
    EXPECT_EQ(value(w, "Link quality"), "61");
    EXPECT_EQ(value(w, "Signal level"), "-49 dBm");
    for (const Row& r : l.page.cards.back().rows) EXPECT_EQ(r.value, "keep") << r.live;
    // the interface leaves /proc/net/wireless: the last figures stay
    l.m.tree.file("/proc/net/wireless", "Inter-| sta-|\n face | tus |\n");
    probe::refresh_live_net(l.page);
    // w is still good here, because a refresh changes the texts within the rows and neither adds
    // nor replaces cards.
    EXPECT_EQ(value(w, "Link quality"), "61");
    l.m.tree.remove("/proc/net/wireless");
    probe::refresh_live_net(l.page);
    EXPECT_EQ(value(w, "Signal level"), "-49 dBm");
}

// A page collected while a counter is missing is not stuck with the dash. The rows carry their
// live keys anyway, so the total fills in at the first good reading and the rate one tick after
// it.
TEST(NetRefresh, CountersUnreadableAtCollectionFillInLater) {
    NetMachine m("", nm::laptop);
    const std::string s = nm::device_dir(nm::nic("veth3f1c2a9")) + "/statistics/";
    m.tree.remove(s + "rx_bytes");
    Page p = probe::collect_net(-1);
    const Card* c = card(p, "Statistics", "veth3f1c2a9");
    g_now = 1001.0;
    probe::refresh_live_net(p);
    EXPECT_EQ(value(c, "Received"), "\u2014");
    // The sent bytes can be read, but a sample needs both counters, so the missing received count
    // holds back this rate too.
    EXPECT_EQ(value(c, "Send rate"), "\u2014") << "no sample yet";
    m.tree.file(s + "rx_bytes", "4096\n");
    g_now = 1002.0;
    probe::refresh_live_net(p);
    EXPECT_EQ(value(c, "Received"), "4.00 KiB");
    EXPECT_EQ(value(c, "Receive rate"), "\u2014") << "the first whole sample";
    m.tree.file(s + "rx_bytes", std::to_string(4096 + 3 * 1024) + "\n");
    // 3 * 1024 bytes more than the sample of 1002.0, one second later.
    g_now = 1003.0;
    probe::refresh_live_net(p);
    EXPECT_EQ(value(c, "Receive rate"), "3.00 KiB/s");
}

// ---- Damaged input ---------------------------------------------------------------

TEST(NetDamaged, OddNamesAndMalformedFiles) {
    // The names are a UTF-8 letter, two bytes that are no valid UTF-8, and "%s%n", which would do
    // harm if a name were ever used as a format string. The files hold words, a negative number,
    // two numbers in one, a number too large for 64 bits, and plain files where directories
    // belong.
    NetMachine m(
        "/sys/class/net/\xc3\xa9th-0.1/operstate = up\\n\n"
        "/sys/class/net/\xc3\xa9th-0.1/speed = fast\\n\n"
        "/sys/class/net/\xc3\xa9th-0.1/mtu = -5\\n\n"
        "/sys/class/net/\xc3\xa9th-0.1/carrier = 1 1\\n\n"
        "/sys/class/net/\xc3\xa9th-0.1/queues = not a directory\\n\n"
        "/sys/class/net/\xc3\xa9th-0.1/brif = not a directory\\n\n"
        "/sys/class/net/\xc3\xa9th-0.1/statistics/rx_bytes = 99999999999999999999999\\n\n"
        "/sys/class/net/\xff\xfe/operstate = up\\n\n"
        "/sys/class/net/\xff\xfe/speed = 9223372036854775807\\n\n"
        "/sys/class/net/\xff\xfe/master -> master\n"
        "/sys/class/net/loop -> loop\n"
        "/sys/class/net/%s%n/operstate = \\x01\\x02\\n\n"
        "/proc/net/wireless = \\xff: 1 2 3 4\\n::::\\n\\0\\0\\0\\n\n");
    std::vector<Iface> list = net::collect_ifaces();
    // signed bytes in natural order; a link to itself is no directory
    ASSERT_EQ(names(list), (Strings{"\xc3\xa9th-0.1", "\xff\xfe", "%s%n"}));
    const Iface& e = list[0];
    EXPECT_EQ(e.speed_mbit, -1);
    // "-5" is refused and gives 0, instead of wrapping to a huge unsigned number.
    EXPECT_EQ(e.mtu, 0u);
    // The file has to hold just "1"; "1 1" does not count as a carrier.
    EXPECT_FALSE(e.carrier);
    EXPECT_EQ(e.rx_queues + e.tx_queues, 0u);
    EXPECT_EQ(e.bridge_ports, "");
    EXPECT_EQ(list[1].master, "master") << "the link's own text";
    Page p = probe::collect_net(-1);
    EXPECT_EQ(p.subline, "3 devices");
    // The count has more digits than 64 bits can hold. It is treated as unreadable and not cut to
    // the largest number.
    EXPECT_EQ(value(card(p, "Statistics", "\xc3\xa9th-0.1"), "Received"), "\u2014") << "no number";
    EXPECT_EQ(p.stats.size(), 1u) << "virtual links give no speed figure";
    g_now = 1001.0;
    probe::refresh_live_net(p);
    EXPECT_EQ(value(card(p, "Statistics", "\xc3\xa9th-0.1"), "Received"), "\u2014");
    EXPECT_EQ(net::read_wireless().count("\xff"), 1u);
}

// ---- Recorded machines (hwloc) ------------------------------------------------

// The network devices lstopo lists in a recorded machine's console output:
// name, MAC address and the PCI function above it.
struct TopoNet {
    std::string name, mac, pci;
};
// lstopo prints a device below the PCI function it belongs to, so the busid last seen is kept in
// pci and given to each network line that follows. Several interfaces of one function get the same
// address.
std::vector<TopoNet> lstopo_net(const std::string& console) {
    std::vector<TopoNet> out;
    std::string pci;
    for (const std::string& line : util::read_lines(console)) {
        size_t b = line.find("PCI L#");
        if (b != std::string::npos && line.find("(busid=") != std::string::npos) {
            size_t s = line.find("busid=") + 6;
            // The address runs from behind "busid=", six characters, to the next space.
            pci = line.substr(s, line.find(' ', s) - s);
        }
        if (line.find("OSDev[Network]") == std::string::npos) continue;
        TopoNet n;
        size_t a = line.find("Address=");
        if (a != std::string::npos) n.mac = line.substr(a + 8, line.find(')', a) - a - 8);
        // The name is what stands between the last two quotes of the line, found from the end so
        // that quoted text earlier in the line does no harm.
        size_t q = line.rfind('"'), p = line.rfind('"', q - 1);
        n.name = line.substr(p + 1, q - p - 1);
        n.pci = pci;
        out.push_back(n);
    }
    return out;
}

TEST(NetRecorded, InterfacesOfTheHwlocMachinesAgreeWithLstopo) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    int machines = 0, fields = 0;
    for (const std::string& console : fixture::shared_files("hwloc-linux", ".console")) {
        // Cuts ".console", eight characters, to get the name the archive shares with it.
        const std::string base = console.substr(0, console.size() - 8);
        std::vector<TopoNet> want = lstopo_net(fixture::shared("hwloc-linux/" + console));
        const std::string tarball = fixture::shared("hwloc-linux/" + base + ".tar.bz2");
        // Machines without a network device in lstopo's output, or without an archive, have
        // nothing to compare and are passed over.
        if (want.empty() || tarball.empty()) continue;
        SCOPED_TRACE(base);
        fixture::Archive a(tarball);
        ASSERT_TRUE(a.ok());
        NetMachine m;
        // Made after the empty NetMachine, so the interfaces are read from the unpacked archive,
        // while m still supplies the language, the hooks and the cleared samples.
        fixture::Root root(a.root());
        std::vector<Iface> mine = net::collect_ifaces();
        for (const TopoNet& n : want) {
            const Iface* i = find(mine, n.name);
            ASSERT_NE(i, nullptr) << n.name;
            EXPECT_EQ(i->mac, n.mac) << n.name;
            EXPECT_EQ(i->pci, n.pci) << n.name;
            fields += 2;
        }
        ++machines;
    }
    std::printf("[ hwloc ] %d machines with network devices, %d fields agree with lstopo\n", machines, fields);
    // Without this the test would pass when every machine was passed over.
    EXPECT_GE(machines, 1);
}

// ---- Golden reports ---------------------------------------------------------------

const golden::Case CASES[] = {
    {"net-laptop", nullptr, "", false, &nm::laptop},
    {"net-server", nullptr, "", false, &nm::server},
};
GOLDEN_REPORTS(Network, CASES);

// ---- This machine ------------------------------------------------------------------

// One interface as `ip -details addr` prints it.
struct IpIface {
    std::string name, state, mac;
    uint64_t mtu = 0, rx_queues = 0, tx_queues = 0;
    // labels4 is parallel to v4, as labels4 is to addrs4 in Iface, so the two can be compared
    // directly.
    Strings v4, v6, labels4;
};

std::vector<IpIface> parse_ip(const std::string& text) {
    std::vector<IpIface> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::vector<std::string> f;
        for (std::string s; w >> s;) f.push_back(s);
        if (f.empty()) continue;
        // ip starts an interface in the first column and indents all that belongs to it, so the
        // lines below go to the last entry of out.
        if (line[0] != ' ') {  // "2: eth0: <FLAGS> mtu 1500 ... state UP ..."
            IpIface i;
            // The second word is "eth0:", whose last character is dropped.
            i.name = f.size() > 1 ? f[1].substr(0, f[1].size() - 1) : "";
            size_t at = i.name.find('@');  // a VLAN: "eth0.100@eth0"
            if (at != std::string::npos) i.name.resize(at);
            for (size_t k = 0; k + 1 < f.size(); ++k) {
                if (f[k] == "mtu") i.mtu = util::to_u64(f[k + 1], 0);
                // ip prints "UP" where operstate says "up"; in lower case the two can be compared.
                if (f[k] == "state") i.state = util::lower(f[k + 1]);
            }
            out.push_back(i);
            continue;
        }
        if (out.empty()) continue;
        IpIface& i = out.back();
        // "link/ether" is followed by the address. For "link/none" the field stays empty, as it
        // does in Iface for a tunnel.
        if (util::starts_with(f[0], "link/") && f.size() > 1 && f[0] != "link/none") i.mac = f[1];
        for (size_t k = 0; k + 1 < f.size(); ++k) {
            if (f[k] == "numtxqueues") i.tx_queues = util::to_u64(f[k + 1], 0);
            if (f[k] == "numrxqueues") i.rx_queues = util::to_u64(f[k + 1], 0);
        }
        if (f[0] == "inet" && f.size() > 1) {
            // "inet 10.0.0.5/24 brd 10.0.0.255 scope global secondary eth0:1": the label ends the line
            i.v4.push_back(f[1].find('/') == std::string::npos ? f[1] + "/32" : f[1]);
            // The last word is a label only if it has a colon and is not the interface's name: a
            // line ending in "eth0:1" gives that, one ending in "eth0" gives an empty label. One
            // entry is added for each address, to keep the lists parallel.
            i.labels4.push_back(f.back() != i.name && f.back().find(':') != std::string::npos ? f.back() : "");
        }
        if (f[0] == "inet6" && f.size() > 1) i.v6.push_back(f[1]);
    }
    return out;
}

bool is_pci_like(const std::string& s) {
    const size_t n = s.size();
    // Checked from the end, so a domain of five digits passes too: in "0000:02:00.0", 12
    // characters, the dot is at 10 and the colons at 7 and 4. A USB adapter's bus-info, such as
    // "usb-0000:00:14.0-1", does not end in this shape.
    return n >= 12 && s[n - 2] == '.' && s[n - 5] == ':' && s[n - 8] == ':';
}

// /proc/net/dev: name -> {rx bytes, rx packets, tx bytes, tx packets}.
std::map<std::string, std::array<uint64_t, 4>> proc_net_dev() {
    std::map<std::string, std::array<uint64_t, 4>> out;
    for (const std::string& line : util::read_lines("/proc/net/dev")) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream w(line.substr(colon + 1));
        std::vector<uint64_t> v;
        for (uint64_t x; w >> x;) v.push_back(x);
        // Eight receive columns come first, so the sent bytes and packets are at 8 and 9, and a
        // line needs ten numbers. The names are padded with spaces and have to be trimmed.
        if (v.size() >= 10) out[util::trim(line.substr(0, colon))] = {v[0], v[1], v[8], v[9]};
    }
    return out;
}

TEST(NetThisMachine, AgreesWithIpEthtoolAndProcNetDev) {
    if (::access("/usr/sbin/ip", X_OK) != 0 && ::access("/sbin/ip", X_OK) != 0) GTEST_SKIP() << "no ip";
    const std::string ip = ::access("/usr/sbin/ip", X_OK) == 0 ? "/usr/sbin/ip" : "/sbin/ip";
    I18n::instance().set_language("en");
    // No thousands separator, so that to_u64 can read the packet counts back from the rows.
    fixture::Separators sep(".", "");
    net::last_stats().clear();
    spawn_kit::Result r = spawn_kit::run(ip, {"-details", "addr"}, {spawn_kit::clean_env(), "", false});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Iface> mine = net::collect_ifaces();
    std::vector<IpIface> theirs = parse_ip(r.out);
    // the same interfaces, in the page's order of kinds and states
    Strings want;
    // Builds the order the page should have from ip's list, rank by rank, each sorted by
    // natural_less. A difference then means a wrong rank or a wrong order within one.
    for (int rank = 0; rank < 4; ++rank) {
        Strings group;
        for (const IpIface& t : theirs) {
            const Iface* i = find(mine, t.name);
            ASSERT_NE(i, nullptr) << t.name << " missing";
            // The state comes from ip, but loopback and virtual from our own list, as ip's output
            // is not parsed for them. A mistake in those two flags would therefore not show up
            // here.
            int rk = i->loopback ? 3 : i->virtual_dev ? 2 : t.state == "up" ? 0 : 1;
            if (rk == rank) group.push_back(t.name);
        }
        std::sort(group.begin(), group.end(), util::natural_less);
        want.insert(want.end(), group.begin(), group.end());
    }
    EXPECT_EQ(names(mine), want);
    int fields = 0;
    for (const IpIface& t : theirs) {
        const Iface* i = find(mine, t.name);
        ASSERT_NE(i, nullptr);
        SCOPED_TRACE(t.name);
        EXPECT_EQ(i->operstate, t.state);
        EXPECT_EQ(i->mac, t.mac);
        EXPECT_EQ(i->mtu, t.mtu);
        EXPECT_EQ(i->rx_queues, t.rx_queues);
        EXPECT_EQ(i->tx_queues, t.tx_queues);
        EXPECT_EQ(i->addrs4, t.v4);
        EXPECT_EQ(i->labels4, t.labels4);
        EXPECT_EQ(i->addrs6, t.v6);
        // The name that was found and the eight comparisons above.
        fields += 9;
        // the driver and the PCI function as ethtool names them
        if (!i->virtual_dev && ::access("/usr/sbin/ethtool", X_OK) == 0) {
            spawn_kit::Result e = spawn_kit::run("/usr/sbin/ethtool", {"-i", t.name}, {spawn_kit::clean_env(), "", false});
            std::string driver, bus;
            std::istringstream in(e.out);
            for (std::string line; std::getline(in, line);) {
                if (util::starts_with(line, "driver: ")) driver = line.substr(8);
                if (util::starts_with(line, "bus-info: ")) bus = line.substr(10);
            }
            EXPECT_EQ(i->driver, driver);
            // Only an address in PCI form is compared: for a USB adapter ethtool names a bus path,
            // while pci is empty by design.
            if (is_pci_like(bus)) {
                EXPECT_EQ(i->pci, bus);
            }
            fields += 2;
        }
    }
    std::printf("[ this machine ] %zu interfaces, %d fields agree with ip and ethtool\n", theirs.size(), fields);

    // the counters of the statistics cards against /proc/net/dev, with slack
    Page p = probe::collect_net(-1);
    // Read after the page was collected. The counters only grow, so the page's count must be the
    // smaller one, and the order of the two readings must stay.
    auto dev = proc_net_dev();
    for (const Card& c : p.cards) {
        if (c.title != "Statistics") continue;
        ASSERT_EQ(dev.count(c.subtitle), 1u) << c.subtitle;
        uint64_t rxp = 0;
        for (const Row& r : c.rows)
            if (r.live == "net.rxp:" + c.subtitle) rxp = util::to_u64(r.value, 0);
        const uint64_t proc = dev[c.subtitle][1];
        EXPECT_LE(rxp, proc) << "read before /proc/net/dev";
        // Room for 10000 packets that may arrive between the two readings on a busy machine.
        EXPECT_GE(rxp + 10000, proc) << c.subtitle;
    }
}

TEST(NetThisMachine, LoopbackCountersGrowByWhatIsSent) {
    if (!util::is_dir("/sys/class/net/lo")) GTEST_SKIP() << "no loopback";
    I18n::instance().set_language("en");
    fixture::Separators sep(".", "");
    net::last_stats().clear();
    Page p = probe::collect_net(-1);
    int lo = -1;
    for (size_t k = 0; k < p.selector.options.size(); ++k)
        if (p.selector.options[k] == "lo") lo = p.selector.values[k];
    // With only one interface the page has no selector, lo stays -1, and the page collected above
    // already shows it.
    if (lo >= 0) p = probe::collect_net(lo);
    // Taken after p has got its final value, since it points into p's cards. The refresh below
    // changes the rows in place, so c then shows the new texts.
    const Card* c = card(p, "Statistics", "lo");
    ASSERT_NE(c, nullptr);
    // Finds a row by its live key and not by its label; an empty text means there is no such row.
    auto counter = [&c](const char* live) {
        for (const Row& r : c->rows)
            if (r.live == std::string(live) + ":lo") return r.value;
        return std::string();
    };
    ASSERT_EQ(net::last_stats().count("lo"), 1u);
    // The raw count from the sample. The row's text is rounded and could hide 50 kB in a large
    // total.
    const uint64_t before = net::last_stats()["lo"].tx;
    const uint64_t packets_before = util::to_u64(counter("net.txp"), 0);

    // 50 datagrams of 1000 bytes to ourselves
    int rx = ::socket(AF_INET, SOCK_DGRAM, 0), tx = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(rx, 0);
    ASSERT_GE(tx, 0);
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(rx, reinterpret_cast<struct sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    // The port was left at 0, so bind chose a free one. This writes it into a, which is then the
    // address the datagrams are sent to.
    ASSERT_EQ(::getsockname(rx, reinterpret_cast<struct sockaddr*>(&a), &len), 0);
    const int N = 50, SIZE = 1000;
    std::string payload(SIZE, 'x');
    // Nobody reads from rx, and nobody has to: loopback counts a packet when it is sent, whether
    // or not a program takes it.
    for (int k = 0; k < N; ++k)
        ASSERT_EQ(::sendto(tx, payload.data(), payload.size(), 0, reinterpret_cast<struct sockaddr*>(&a), sizeof a),
                  SIZE);
    ::close(rx);
    ::close(tx);

    probe::refresh_live_net(p);
    // the counters the rows now show, as the refresh read them
    const uint64_t after = net::last_stats()["lo"].tx;
    // At least and not exactly: the packet headers count as well, and other programs may use
    // loopback at the same time.
    EXPECT_GE(after - before, static_cast<uint64_t>(N * SIZE));
    EXPECT_EQ(counter("net.tx"), util::fmt_bytes(after));
    EXPECT_GE(util::to_u64(counter("net.txp"), 0), packets_before + N) << counter("net.txp");
    const std::string rate = counter("net.wrate");
    // A rate below 1 KiB/s would show as a dash, which does not end in "/s". 50000 bytes stay
    // above that limit for some 48 seconds, far longer than the sending takes.
    EXPECT_TRUE(util::ends_with(rate, "/s")) << "50 kB since the collection: " << rate;
}

}  // namespace
