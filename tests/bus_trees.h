// Fixture trees of the PCI and USB pages, shared by the page tests, the
// window tests and the benchmarks: a desktop's PCI functions and a desk's
// USB devices, with small ID files of their own, and machines of many
// functions and devices; the fixture root with the ID database read from a
// tree, and finding cards and rows of the pages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fixture_kit.h"
#include "hw/ids.h"
#include "i18n.h"
#include "probe.h"
#include "util.h"

namespace bustrees {

// A tree to collect from in English, with the ID database read from it.
struct Machine {
    // Members are destroyed in reverse order, so `root` is released before the tree it points
    // into. Keep `tree` declared first.
    fixture::Tree tree;
    // A pointer, so that the root can be set in the constructor's body, after the language and
    // before the ID database is read.
    std::unique_ptr<fixture::Root> root;
    fixture::Separators separators{".", ","};
    // Null leaves SNAP_NAME unset, so tests started from within a snap collect the same pages as
    // elsewhere.
    fixture::Env snap{"SNAP_NAME", nullptr};
    explicit Machine(const std::string& description) : tree(description) {
        I18n::instance().set_language("en");
        root = std::make_unique<fixture::Root>(tree.root());
        // Must come after the root is set: the database is then read from the tree's own pci.ids
        // and usb.ids, not from those of the build machine.
        hw::Ids::reload();
    }
};

// The first card of that title; null when none.
inline const probe::Card* card(const probe::Page& p, const std::string& title) {
    // Compares the title as shown, not a translation key, so callers pass the English text. The
    // result points into `p`: the page must outlive it, and a temporary page won't do.
    for (const probe::Card& c : p.cards)
        if (c.title == title) return &c;
    return nullptr;
}
// The value of the card's row of that name; "-" when there is none.
inline std::string value(const probe::Card* c, const std::string& name) {
    // Accepting null lets a test write value(card(p, "..."), "...") without a check between. A
    // missing card and a missing row both read "-", so a test that must tell them apart has to
    // check the card itself.
    if (!c) return "-";
    for (const probe::Row& r : c->rows)
        if (r.name == name) return r.value;
    return "-";
}
// The card's rows as "name = value (extra) [note]", a table row's columns
// as the value, joined with " | ".
inline std::vector<std::string> rows_of(const probe::Card* c) {
    // The note's brackets are written even when it is empty, while an empty extra leaves no
    // parentheses: a row Speed with value 480 and nothing else reads "Speed = 480 []". When a row
    // has columns, they replace its value.
    std::vector<std::string> out;
    if (!c) return out;
    for (const probe::Row& r : c->rows)
        out.push_back(r.name + " = " + (r.cols.empty() ? r.value : util::join(r.cols, " | ")) +
                      (r.extra.empty() ? "" : " (" + r.extra + ")") + " [" + r.note + "]");
    return out;
}
// Keeps the page's order, so one comparison of the list checks which cards there are and how they
// are sorted.
inline std::vector<std::string> titles(const probe::Page& p) {
    std::vector<std::string> out;
    for (const probe::Card& c : p.cards) out.push_back(c.title);
    return out;
}

// A small pci.ids: some devices are named, 8086:0d57, 8086:15f3 and
// 8086:7ae0 are not.
inline const char PCI_IDS[] =
    "/usr/share/misc/pci.ids = "
    "8086  Intel Corporation\\n"
    "\\t1901  6th Gen Core PCIe Controller (x16)\\n"
    "\\t7a38  Raptor Lake PCI Express Root Port #1\\n"
    "10de  NVIDIA Corporation\\n"
    "\\t2684  AD102 [GeForce RTX 4090]\\n"
    "\\t22ba  AD102 High Definition Audio Controller\\n"
    "144d  Samsung Electronics Co Ltd\\n"
    "\\ta80a  NVMe SSD Controller PM9A1/PM9A3/980PRO\\n"
    "\\t\\t144d a801  SSD 980 PRO\\n"
    "1043  ASUSTeK Computer Inc.\\n"
    "C 01  Mass storage controller\\n"
    "\\t08  Non-Volatile memory controller\\n"
    "\\t\\t02  NVM Express\\n"
    "C 02  Network controller\\n"
    "\\t00  Ethernet controller\\n"
    "C 03  Display controller\\n"
    "\\t00  VGA compatible controller\\n"
    "C 04  Multimedia controller\\n"
    "\\t03  Audio device\\n"
    "C 06  Bridge\\n"
    "\\t00  Host bridge\\n"
    "\\t04  PCI bridge\\n"
    "\\t\\t00  Normal decode\\n"
    "\\t\\t01  Subtractive decode\\n"
    "C 0c  Serial bus controller\\n"
    "\\t03  USB controller\\n"
    "\\t\\t30  XHCI\\n"
    "\n";

// A desktop: host bridge, two root ports with a graphics card (trained
// below its link) and an NVMe drive behind them, a network controller,
// a USB controller without driver, and three slots.
inline const char WORKSTATION_TREE[] = R"(
/sys/bus/pci/devices/0000:00:00.0 -> ../../../devices/pci0000:00/0000:00:00.0
/sys/devices/pci0000:00/0000:00:00.0/class = 0x060000\n
/sys/devices/pci0000:00/0000:00:00.0/vendor = 0x8086\n
/sys/devices/pci0000:00/0000:00:00.0/device = 0x0d57\n
/sys/devices/pci0000:00/0000:00:00.0/subsystem_vendor = 0x0000\n
/sys/devices/pci0000:00/0000:00:00.0/subsystem_device = 0x0000\n
/sys/devices/pci0000:00/0000:00:00.0/irq = 0\n

/sys/bus/pci/devices/0000:00:01.0 -> ../../../devices/pci0000:00/0000:00:01.0
/sys/devices/pci0000:00/0000:00:01.0/class = 0x060400\n
/sys/devices/pci0000:00/0000:00:01.0/vendor = 0x8086\n
/sys/devices/pci0000:00/0000:00:01.0/device = 0x1901\n
/sys/devices/pci0000:00/0000:00:01.0/revision = 0x07\n
/sys/devices/pci0000:00/0000:00:01.0/driver -> ../../../bus/pci/drivers/pcieport
/sys/devices/pci0000:00/0000:00:01.0/current_link_speed = 16.0 GT/s PCIe\n
/sys/devices/pci0000:00/0000:00:01.0/current_link_width = 16\n
/sys/devices/pci0000:00/0000:00:01.0/max_link_speed = 16.0 GT/s PCIe\n
/sys/devices/pci0000:00/0000:00:01.0/max_link_width = 16\n
/sys/devices/pci0000:00/0000:00:01.0/0000:00:01.0:pcie002/

/sys/bus/pci/devices/0000:01:00.0 -> ../../../devices/pci0000:00/0000:00:01.0/0000:01:00.0
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/class = 0x030000\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/vendor = 0x10de\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/device = 0x2684\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/revision = 0xa1\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/subsystem_vendor = 0x1043\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/subsystem_device = 0x889d\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/driver -> ../../../../bus/pci/drivers/nvidia
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/current_link_speed = 2.5 GT/s PCIe\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/current_link_width = 16\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/max_link_speed = 16.0 GT/s PCIe\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/max_link_width = 16\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/irq = 186\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/msi_irqs/186 = msi\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/numa_node = -1\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/power_state = D0\n

/sys/bus/pci/devices/0000:01:00.1 -> ../../../devices/pci0000:00/0000:00:01.0/0000:01:00.1
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.1/class = 0x040300\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.1/vendor = 0x10de\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.1/device = 0x22ba\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.1/driver -> ../../../../bus/pci/drivers/snd_hda_intel
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.1/current_link_speed = 2.5 GT/s PCIe\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.1/current_link_width = 16\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.1/max_link_speed = 16.0 GT/s PCIe\n
/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.1/max_link_width = 16\n

/sys/bus/pci/devices/0000:00:1d.0 -> ../../../devices/pci0000:00/0000:00:1d.0
/sys/devices/pci0000:00/0000:00:1d.0/class = 0x060400\n
/sys/devices/pci0000:00/0000:00:1d.0/vendor = 0x8086\n
/sys/devices/pci0000:00/0000:00:1d.0/device = 0x7a38\n
/sys/devices/pci0000:00/0000:00:1d.0/driver -> ../../../bus/pci/drivers/pcieport
/sys/devices/pci0000:00/0000:00:1d.0/current_link_speed = 8.0 GT/s PCIe\n
/sys/devices/pci0000:00/0000:00:1d.0/current_link_width = 4\n
/sys/devices/pci0000:00/0000:00:1d.0/max_link_speed = 16.0 GT/s PCIe\n
/sys/devices/pci0000:00/0000:00:1d.0/max_link_width = 4\n

/sys/bus/pci/devices/0000:02:00.0 -> ../../../devices/pci0000:00/0000:00:1d.0/0000:02:00.0
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/class = 0x010802\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/vendor = 0x144d\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/device = 0xa80a\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/revision = 0x00\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/subsystem_vendor = 0x144d\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/subsystem_device = 0xa801\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/driver -> ../../../../bus/pci/drivers/nvme
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/current_link_speed = 8.0 GT/s PCIe\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/current_link_width = 4\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/max_link_speed = 16.0 GT/s PCIe\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/max_link_width = 4\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/numa_node = 0\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/irq = 16\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/msi_irqs/130 = msix\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/msi_irqs/131 = msix\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/msi_irqs/132 = msix\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/iommu_group -> ../../../../kernel/iommu_groups/14
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/power_state = D0\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/local_cpulist = 0-15\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/link/l0s_aspm = 0\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/link/l1_aspm = 1\n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/nvme/nvme0/model = Samsung SSD 980 PRO 1TB          \n
/sys/devices/pci0000:00/0000:00:1d.0/0000:02:00.0/net/ignored0/

/sys/bus/pci/devices/0000:00:1f.6 -> ../../../devices/pci0000:00/0000:00:1f.6
/sys/devices/pci0000:00/0000:00:1f.6/class = 0x020000\n
/sys/devices/pci0000:00/0000:00:1f.6/vendor = 0x8086\n
/sys/devices/pci0000:00/0000:00:1f.6/device = 0x15f3\n
/sys/devices/pci0000:00/0000:00:1f.6/revision = 0x11\n
/sys/devices/pci0000:00/0000:00:1f.6/driver -> ../../../bus/pci/drivers/igc
/sys/devices/pci0000:00/0000:00:1f.6/net/enp0s31f6/
/sys/devices/pci0000:00/0000:00:1f.6/net/enp0s31f10/
/sys/devices/pci0000:00/0000:00:1f.6/sriov_totalvfs = 8\n
/sys/devices/pci0000:00/0000:00:1f.6/sriov_numvfs =
/sys/devices/pci0000:00/0000:00:1f.6/link/l0s_aspm = 1\n
/sys/devices/pci0000:00/0000:00:1f.6/link/l1_aspm = 1\n

/sys/bus/pci/devices/0000:00:14.0 -> ../../../devices/pci0000:00/0000:00:14.0
/sys/devices/pci0000:00/0000:00:14.0/class = 0x0c0330\n
/sys/devices/pci0000:00/0000:00:14.0/vendor = 0x8086\n
/sys/devices/pci0000:00/0000:00:14.0/device = 0x7ae0\n

/sys/bus/pci/slots/1/address = 0000:01:00\n
/sys/bus/pci/slots/2/address = 0000:02:00\n
/sys/bus/pci/slots/3/address = 0000:03:00\n
)";

// Plain joining works because the tree text ends with a line break, so the ID file's entry starts
// on a line of its own.
inline std::string workstation() { return std::string(WORKSTATION_TREE) + PCI_IDS; }

// A large machine of `n` functions (a host bridge, then root ports with
// eight functions behind each: drives, network controllers with an
// interface, graphics and audio with links, USB controllers), a slot per
// port, the small pci.ids above.
inline std::string pci_machine(int n) {
    // Picked by the running count modulo 5. Two of these strings are compared again below to add
    // an interface or a drive, so a change here must be made there too.
    static const char* const CLASSES[] = {"0x010802", "0x020000", "0x030000", "0x040300", "0x0c0330"};
    std::string s = PCI_IDS;
    // Appends one function to `s`. In these strings "\\n" writes a backslash and an n, the line
    // feed within the file's content, while "\n" ends the line of the description; mixing them up
    // would run entries together or split them.
    auto fn = [&s](const std::string& path, const std::string& cls, int device, bool link) {
        // The last part of the path is the function's own address:
        // "pci0000:00/0000:00:01.0/0000:01:00.0" gives 0000:01:00.0.
        const std::string address = path.substr(path.rfind('/') + 1);
        const std::string d = "/sys/devices/" + path + "/";
        // As in sysfs, the bus folder holds only links. Three steps up from /sys/bus/pci/devices
        // lead to /sys, and the path then continues below /sys/devices, where its nesting shows
        // which port the function is behind.
        s += "/sys/bus/pci/devices/" + address + " -> ../../../devices/" + path + "\n";
        s += d + "class = " + cls + "\\n\n" + d + "vendor = 0x8086\\n\n" + d + "device = 0x" +
             util::to_hex(static_cast<uint32_t>(device), 4) + "\\n\n" + d + "revision = 0x01\\n\n" + d +
             "subsystem_vendor = 0x1043\\n\n" + d + "subsystem_device = 0x8694\\n\n" + d +
             "irq = 16\\n\n" + d + "numa_node = 0\\n\n" + d + "power_state = D0\\n\n" + d +
             "local_cpulist = 0-31\\n\n" + d + "driver -> ../../../bus/pci/drivers/x\n" + d +
             "msi_irqs/1 = msix\\n\n" + d + "msi_irqs/2 = msix\\n\n";
        // The current speed is below the maximum at the same width, so each function with a link
        // is one running slower than it could.
        if (link)
            s += d + "current_link_speed = 8.0 GT/s PCIe\\n\n" + d + "current_link_width = 4\\n\n" + d +
                 "max_link_speed = 16.0 GT/s PCIe\\n\n" + d + "max_link_width = 4\\n\n" + d +
                 "link/l1_aspm = 1\\n\n";
        // The device number is unique among the children, so the names are too. It is printed in
        // decimal: the child with count 6 has device 0x1006 and gets eth4102.
        if (cls == "0x020000") s += d + "net/eth" + std::to_string(device) + "/\n";
        // The same numbering for drives: count 5 gives device 0x1005 and the name nvme4101.
        if (cls == "0x010802") s += d + "nvme/nvme" + std::to_string(device) + "/model = Drive\\n\n";
    };
    // Device 0d57 has no name in PCI_IDS, so the page of this machine also has to show a function
    // without one.
    fn("pci0000:00/0000:00:00.0", "0x060000", 0x0d57, false);
    // Starts at 1 for the host bridge just made.
    int made = 1;
    // The port itself may be the last function allowed, which is why the inner loop checks `made`
    // against `n` again.
    for (int port = 0; made < n; ++port) {
        // Eight ports share one device number, counted from 1 because 00.0 is the host bridge.
        // Port 8 becomes 0000:00:02.0.
        const std::string bridge = "0000:00:" + util::to_hex(static_cast<uint32_t>(1 + port / 8), 2) + "." +
                                   std::to_string(port % 8);
        // Each port leads to a bus of its own, from 1 on since bus 0 holds the ports: port 8 leads
        // to bus 09.
        const std::string bus = util::to_hex(static_cast<uint32_t>(1 + port), 2);
        fn(std::string("pci0000:00/") + bridge, "0x060400", 0x7a38, true);
        // A slot's address ends at the device, without a function, so all the functions behind the
        // port belong to that one slot: slot 9 has 0000:09:00.
        s += "/sys/bus/pci/slots/" + std::to_string(port + 1) + "/address = 0000:" + bus + ":00\\n\n";
        ++made;
        // `f` is the function number and starts again at each port, while `made` runs through the
        // whole machine and also sets class and device number.
        for (int f = 0; f < 8 && made < n; ++f, ++made) {
            const std::string child = "0000:" + bus + ":00." + std::to_string(f);
            // The first child has count 2, so it gets class 0x030000 and device 0x1002. Functions
            // 0 to 3 of each port have a link and 4 to 7 have none, so both kinds occur in a full
            // group.
            fn(std::string("pci0000:00/") + bridge + "/" + child, CLASSES[made % 5], 0x1000 + made, f < 4);
        }
    }
    return s;
}

// ---- USB ------------------------------------------------------------------------------

inline const char USB_IDS[] =
    "/usr/share/misc/usb.ids = "
    "1d6b  Linux Foundation\\n"
    "\\t0002  2.0 root hub\\n"
    "\\t0003  3.0 root hub\\n"
    "046d  Logitech, Inc.\\n"
    "\\t0825  Webcam C270\\n"
    "\\tc31c  Keyboard K120\\n"
    "05e3  Genesys Logic, Inc.\\n"
    "\\t0610  Hub\\n"
    "0781  SanDisk Corp.\\n"
    "\\t5581  Ultra\\n"
    "0bda  Realtek Semiconductor Corp.\\n"
    "\\t9210  RTL9210 M.2 NVME Adapter\\n"
    "\n";

// One device directory below /sys/bus/usb/devices: "file = content" lines
// (content without its line feed), "name:1.0 class driver" for interfaces.
inline std::string device(const std::string& node, const std::vector<std::string>& files,
                   const std::vector<std::string>& ifaces = {}) {
    // `node` is the name the kernel gives: "1-1.2" is port 2 of the hub on port 1 of bus 1, and
    // "usb1" is the root hub of bus 1.
    const std::string d = "/sys/bus/usb/devices/" + node;
    std::string s;
    for (const std::string& f : files) {
        // Splits at the first " = ", which each entry must contain. Only those three characters
        // are dropped, so "version =  2.00" keeps one leading space in its content, just as the
        // kernel pads that file.
        size_t eq = f.find(" = ");
        s += d + "/" + f.substr(0, eq) + " = " + f.substr(eq + 3) + "\\n\n";
    }
    for (const std::string& i : ifaces) {
        // "1.0 03 usbhid" on node 1-1.1 becomes the folder 1-1.1:1.0 with class 03 and a link to
        // usbhid. The name and the class are required.
        std::vector<std::string> p = util::split(i, ' ');
        const std::string id = "/sys/bus/usb/devices/" + node + ":" + p[0];
        s += id + "/bInterfaceClass = " + p[1] + "\\n\n";
        // Subclass and protocol are the same for each interface, so only class and driver can tell
        // two of them apart in these trees.
        s += id + "/bInterfaceSubClass = 01\\n\n" + id + "/bInterfaceProtocol = 00\\n\n";
        // Without a third word there is no driver link, which is how sysfs shows an interface that
        // no driver has taken.
        if (p.size() > 2) s += id + "/driver -> ../../../../../bus/usb/drivers/" + p[2] + "\n";
    }
    return s;
}

// `product` selects the name in USB_IDS: 0002 is the 2.0 root hub and 0003 the 3.0 one. `speed` is
// in Mbit/s as in sysfs, and `ports` becomes maxchild. The hub takes device number 1, so the
// devices on its bus count from 2.
inline std::string root_hub(int bus, const char* product, const char* speed, int ports) {
    std::string b = std::to_string(bus);
    return device("usb" + b,
                  {"idVendor = 1d6b", std::string("idProduct = ") + product, "manufacturer = Linux 6.1.0 xhci-hcd",
                   "product = xHCI Host Controller", "serial = 0000:00:14.0", "version =  2.00",
                   std::string("speed = ") + speed, "busnum = " + b, "devnum = 1", "maxchild = " + std::to_string(ports),
                   "bDeviceClass = 09", "bMaxPower = 0mA", "removable = unknown"},
                  {"1.0 09 hub"});
}

// A desk: two buses with devices (a hub with ports 1, 2 and 10 on the
// first), a third bus with nothing but its root hub, and the listing's
// interface entries between the devices.
inline std::string desk() {
    std::string s = USB_IDS;
    s += root_hub(1, "0002", "480", 12);
    // This hub reports maxchild 10 though only three of its ports are in use, so the ports without
    // a device can be counted.
    s += device("1-1", {"idVendor = 05e3", "idProduct = 0610", "manufacturer = GenesysLogic", "product = USB2.1 Hub",
                        "version =  2.10", "speed = 480", "busnum = 1", "devnum = 2", "maxchild = 10",
                        "bDeviceClass = 09", "bMaxPower = 100mA", "removable = fixed"},
                {"1.0 09 hub"});
    // The low speed of 1.5 isn't a whole number, so code that reads the speed as an integer would
    // show it wrongly. Both interfaces have the same class and driver, which tests how repeated
    // ones are listed.
    s += device("1-1.1", {"idVendor = 046d", "idProduct = c31c", "manufacturer = Logitech", "product = USB Keyboard",
                          "version =  1.10", "speed = 1.5", "busnum = 1", "devnum = 3", "maxchild = 0",
                          "bDeviceClass = 00", "bMaxPower = 90mA", "removable = removable"},
                {"1.0 03 usbhid", "1.1 03 usbhid"});
    // Manufacturer and product keep one leading space after the split in device(), so the page has
    // to cope with padded names.
    s += device("1-1.2", {"idVendor = 0781", "idProduct = 5581", "manufacturer =  USB", "product =  SanDisk 3.2Gen1",
                          "serial = 4C530001240528117153", "version =  2.10", "speed = 480", "busnum = 1",
                          "devnum = 4", "maxchild = 0", "bDeviceClass = 00", "bMaxPower = 224mA",
                          "removable = removable"},
                {"1.0 08 usb-storage"});
    // Port 10 comes after port 2 by number but before it as text, so the order of the page shows
    // which comparison is used. Device class ef tells little about the webcam; its interfaces
    // carry video (0e) and audio (01) with a driver each. It has no serial and no removable file.
    s += device("1-1.10", {"idVendor = 046d", "idProduct = 0825", "product = C270 HD WEBCAM", "version =  2.00",
                           "speed = 480", "busnum = 1", "devnum = 5", "maxchild = 0", "bDeviceClass = ef",
                           "bMaxPower = 500mA"},
                {"1.0 0e uvcvideo", "1.1 0e uvcvideo", "1.2 01 snd-usb-audio", "1.3 01 snd-usb-audio"});
    // The sparse case: vendor ffee isn't in USB_IDS, and the files for manufacturer, product,
    // version and maxchild are absent. The power has no unit, and neither interface has a driver.
    s += device("1-2", {"idVendor = ffee", "idProduct = 0001", "speed = 12", "busnum = 1", "devnum = 6",
                        "bDeviceClass = ff", "bMaxPower = 50"},
                {"1.0 ff", "1.1 04"});
    s += root_hub(2, "0003", "5000", 4);
    // A storage device like the stick on 1-1.2, with the same interface class 08 but another
    // driver, uas instead of usb-storage.
    s += device("2-1", {"idVendor = 0bda", "idProduct = 9210", "manufacturer = Realtek", "product = RTL9210",
                        "serial = 012345678906", "version =  3.20", "speed = 10000", "busnum = 2", "devnum = 2",
                        "maxchild = 0", "bDeviceClass = 00", "bMaxPower = 896mA"},
                {"1.0 08 uas"});
    s += root_hub(3, "0002", "480", 2);
    return s;
}

// `n` devices on four buses: a hub on port 1 of each root hub, the rest
// behind the hubs, two interfaces each.
inline std::string usb_machine(int n) {
    std::string s = USB_IDS;
    // The four root hubs come on top of `n`, so a machine has n + 4 devices and even n = 0 gives
    // four buses.
    for (int bus = 1; bus <= 4; ++bus) s += root_hub(bus, "0002", "480", 4);
    for (int i = 0; i < n; ++i) {
        // Devices are dealt to the buses in turn, so the first four become the hubs and no device
        // is written without its hub.
        const std::string bus = std::to_string(i % 4 + 1);
        const int k = i / 4;
        // Device 9 goes to bus 2 with k = 2 and becomes "2-1.2". Ports stay within the 30 the hub
        // claims up to n = 124, where k reaches 30.
        const std::string node = k == 0 ? bus + "-1" : bus + "-1." + std::to_string(k);
        // The hub keeps the keyboard's names and interfaces; only class 09 and maxchild set it
        // apart. Device numbers start at k + 2 = 2, after the root hub, and the index at the end
        // of the serial makes each one unique.
        s += device(node,
                    {"idVendor = 046d", "idProduct = c31c", "manufacturer = Logitech", "product = USB Keyboard",
                     "serial = 0123" + std::to_string(i), "version =  2.00", "speed = 480", "busnum = " + bus,
                     "devnum = " + std::to_string(k + 2), "maxchild = " + std::string(k == 0 ? "30" : "0"),
                     std::string("bDeviceClass = ") + (k == 0 ? "09" : "00"), "bMaxPower = 100mA",
                     "removable = removable"},
                    {"1.0 03 usbhid", "1.1 03 usbhid"});
    }
    return s;
}

}  // namespace bustrees
