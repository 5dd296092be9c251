// The PCI page: the scan of every function (ids, names, driver, link,
// interrupts, power, ASPM, SR-IOV, what is attached), the All view (slots,
// bridge links, class cards), the class view (device cards), the figures and
// the selector, domains of any width, bad input and the live refresh; the
// recorded machines and configuration dumps of the shared fixture folder
// against lstopo and lspci; this machine against lspci.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "fixture_kit.h"
#include "golden_kit.h"
#include "hw/ids.h"
#include "i18n.h"
#include "bus_trees.h"
#include "page_kit.h"
#include "pci_kit.h"
#include "probe.h"
#include "report.h"
#include "spawn_kit.h"
#include "util.h"

namespace {

using probe::Card;
using probe::Page;
using probe::Row;
using Strings = std::vector<std::string>;
using bustrees::card;
using bustrees::Machine;
using bustrees::PCI_IDS;
using bustrees::rows_of;
using bustrees::titles;
using bustrees::value;
using bustrees::workstation;
using page_kit::row;

// Finds a device card by the address in its subtitle. This suits the class views and the report:
// class cards in the All view hold a device count there, as "1" for Graphics. The pointer leads
// into p.cards, so the page must outlive it and its card list must not grow meanwhile. No match
// gives null, which callers check before they use the card.
const Card* card_of(const Page& p, const std::string& address) {
    for (const Card& c : p.cards)
        if (c.subtitle == address) return &c;
    return nullptr;
}
// Row names in card order. A null card gives an empty list, so a card that is absent shows up as a
// failed comparison and not as a crash.
Strings names(const Card* c) {
    Strings out;
    if (c)
        for (const Row& r : c->rows) out.push_back(r.name);
    return out;
}

// ---- Frame, selector and figures -------------------------------------------------------

TEST(PciPage, FrameSelectorAndFigures) {
    // The probes take no tree as an argument, so m is never named again in this test; it has to
    // stay in scope for as long as pages are collected from its tree.
    Machine m(workstation());
    ASSERT_TRUE(probe::has_pci());
    Page p = probe::collect_pci(-1);
    EXPECT_EQ(p.headline, tr("tree.pci"));
    // The eight are the sum of the selector's counts below: 1 + 1 + 1 + 1 + 3 + 1.
    EXPECT_EQ(p.subline, I18n::instance().trf("summary.n_devices", 8));
    ASSERT_EQ(p.stats.size(), 2u);
    EXPECT_EQ(p.stats[0].label, tr("tree.pci"));
    EXPECT_EQ(p.stats[0].value, "8");
    EXPECT_EQ(p.stats[1].label, tr("f.pcie_link"));
    EXPECT_EQ(p.stats[1].value, "PCIe 4.0 \u00d716");
    // An empty live key leaves the figures out of the refresh, so they keep the text of the last
    // full collection.
    for (const auto& s : p.stats) EXPECT_EQ(s.live, "");

    EXPECT_EQ(p.selector.label, tr("f.type"));
    // Options and values run in parallel: the text at index i belongs to the class at index i.
    // Classes appear in ascending number, and those without a function are left out, which is why
    // 5 is absent between 4 and 6.
    EXPECT_EQ(p.selector.options, (Strings{tr("value.all"), "Storage  (1)", "Network  (1)", "Graphics  (1)",
                                           "Video acceleration  (1)", "Bridges  (3)", "Bus controllers  (1)"}));
    // The values are base class numbers in decimal, the top byte of the class file: 0x0c0330 gives
    // 12. The -1 in front stands for All, the same number that collect_pci takes for that view.
    EXPECT_EQ(p.selector.values, (std::vector<int32_t>{-1, 1, 2, 3, 4, 6, 12}));
    // This is a position in the lists, not a class number.
    EXPECT_EQ(p.selector.selected, 0);
    // slots, links, then the classes without bridges, each once
    EXPECT_EQ(titles(p), (Strings{tr("f.slots"), tr("f.pcie_link"), "Storage", "Network", "Graphics",
                                  "Video acceleration", "Bus controllers"}));
    for (const Card& c : p.cards) {
        EXPECT_EQ(c.kind, probe::CardKind::Rows);
        EXPECT_FALSE(c.wide);
        EXPECT_EQ(c.hint, "");
        for (const Row& r : c.rows) {
            EXPECT_FALSE(r.locked);
            // The refresh finds its rows by this prefix and the address behind it, so a row of
            // this page carries either such a key or none.
            EXPECT_TRUE(r.live.empty() || util::starts_with(r.live, "pci.link:")) << r.live;
        }
    }

    // Bridges are an option: one card per bridge, address order; the
    // figures still count every function.
    Page b = probe::collect_pci(6);
    // Class 6 sits at index 5 of the values -1, 1, 2, 3, 4, 6, 12.
    EXPECT_EQ(b.selector.selected, 5);
    // An unnamed bridge is titled by its kind and ids, a known one by its name in the ID database.
    EXPECT_EQ(titles(b), (Strings{"Host bridge  [8086:0d57]", "6th Gen Core PCIe Controller (x16)",
                                  "Raptor Lake PCI Express Root Port #1"}));
    EXPECT_EQ(b.stats[0].value, "8");
    EXPECT_EQ(b.stats.size(), 2u);

    // A class no function has any more shows the All view with All selected.
    for (int gone : {5, 7, 99, 255}) {
        Page g = probe::collect_pci(gone);
        EXPECT_EQ(g.selector.selected, 0) << gone;
        // Comparing with the first page proves the fallback is the complete All view and not an
        // empty page with the right selector entry.
        EXPECT_EQ(titles(g), titles(p)) << gone;
    }
}

// The figure names a link one device has: the fastest device's speed with
// its own width, never the speed of one with the width of another.
TEST(PciPage, BestLinkIsOneDevicesPair) {
    struct Case {
        const char* a_speed;
        const char* a_width;
        const char* b_speed;
        const char* b_width;
        const char* want;  // "-": no figure
    } cases[] = {
        {"16.0 GT/s PCIe", "4", "8.0 GT/s PCIe", "16", "PCIe 4.0 \u00d74"},
        {"8.0 GT/s PCIe", "16", "16.0 GT/s PCIe", "4", "PCIe 4.0 \u00d74"},
        {"16.0 GT/s PCIe", "4", "16.0 GT/s PCIe", "8", "PCIe 4.0 \u00d78"},
        {"32.0 GT/s PCIe", "", "2.5 GT/s PCIe", "1", "PCIe 5.0"},
        {"Unknown", "4", "", "16", "-"},
    };
    // Speed decides first and width only breaks a tie. In the first case 16.0 beats 8.0, so the
    // figure is the first device's own pair, PCIe 4.0 ×4; the best of both columns would claim a
    // ×16 link at 4.0 that neither device has. With 16.0 on both sides, width 8 beats 4. A missing
    // width leaves the speed alone, as in PCIe 5.0, and where neither speed can be read there is
    // no figure.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a_speed) + " x" + c.a_width + " / " + c.b_speed + " x" + c.b_width);
        // Only the max_ files are written, so the figure has to come from what the devices can do
        // and not from the speed they run at now.
        Machine m("/sys/bus/pci/devices/0000:00:01.0/class = 0x010802\n"
                  "/sys/bus/pci/devices/0000:00:01.0/max_link_speed = " + std::string(c.a_speed) + "\n" +
                  "/sys/bus/pci/devices/0000:00:01.0/max_link_width = " + c.a_width + "\n" +
                  "/sys/bus/pci/devices/0000:00:02.0/class = 0x020000\n"
                  "/sys/bus/pci/devices/0000:00:02.0/max_link_speed = " + c.b_speed + "\n" +
                  "/sys/bus/pci/devices/0000:00:02.0/max_link_width = " + c.b_width + "\n");
        Page p = probe::collect_pci(-1);
        if (std::string(c.want) == "-") {
            // The device count is the one figure left.
            EXPECT_EQ(p.stats.size(), 1u);
        } else {
            ASSERT_EQ(p.stats.size(), 2u);
            EXPECT_EQ(p.stats[1].value, c.want);
        }
    }
}

// ---- The scan, seen in the device cards ------------------------------------------------

TEST(PciPage, DeviceCardsShowEveryAttribute) {
    Machine m(workstation());

    // The argument is the base class, here 1 for class files that begin with 0x01.
    Page storage = probe::collect_pci(1);
    const Card* nvme = card_of(storage, "0000:02:00.0");
    ASSERT_NE(nvme, nullptr);
    // the drive's model names the controller (its net entry comes second)
    EXPECT_EQ(nvme->title, "Samsung SSD 980 PRO 1TB");
    // Comparing the whole list fixes the order of the rows and also proves that nothing else is
    // shown, such as an SR-IOV row for a drive without virtual functions. Round brackets hold a
    // row's extra text: ids, the class code, the link limit or the interrupt vectors. Square
    // brackets name the sysfs entry of the function that the row belongs to.
    EXPECT_EQ(rows_of(nvme), (Strings{
                                 "Vendor = Samsung Electronics Co Ltd [vendor]",
                                 "Model = NVMe SSD Controller PM9A1/PM9A3/980PRO (144d:a80a) [device]",
                                 "Subsystem = SSD 980 PRO (144d:a801) [subsystem_device]",
                                 "Class = NVM Express (010802) [class]",
                                 "Revision = 00 [revision]",
                                 "Driver = nvme [driver]",
                                 "PCIe link = PCIe 3.0 \u00d74 (max PCIe 4.0 \u00d74) [current_link_speed]",
                                 "ASPM = L1 [link]",
                                 "IRQ = 16 (3\u00d7 MSI-X) [irq]",
                                 "IOMMU = 14 [iommu_group]",
                                 "Power state = D0 [power_state]",
                                 "NUMA nodes = 0 [numa_node]",
                                 "Local CPUs = 0-15 [local_cpulist]",
                             }));

    Page graphics = probe::collect_pci(3);
    const Card* gpu = card_of(graphics, "0000:01:00.0");
    ASSERT_NE(gpu, nullptr);
    // named from the ID database; the subsystem falls back to its vendor
    EXPECT_EQ(gpu->title, "AD102 [GeForce RTX 4090]");
    // A row without a source is dropped, not shown blank: this list has no ASPM, IOMMU or NUMA
    // row, while the drive above has all three.
    EXPECT_EQ(rows_of(gpu), (Strings{
                                "Vendor = NVIDIA Corporation [vendor]",
                                "Model = AD102 [GeForce RTX 4090] (10de:2684) [device]",
                                "Subsystem = ASUSTeK Computer Inc. (1043:889d) [subsystem_device]",
                                "Class = VGA compatible controller (030000) [class]",
                                "Revision = a1 [revision]",
                                "Driver = nvidia [driver]",
                                "PCIe link = PCIe 1.0 \u00d716 (max PCIe 4.0 \u00d716) [current_link_speed]",
                                "IRQ = 186 (1\u00d7 MSI) [irq]",
                                "Power state = D0 [power_state]",
                            }));

    Page network = probe::collect_pci(2);
    const Card* nic = card_of(network, "0000:00:1f.6");
    ASSERT_NE(nic, nullptr);
    // the first interface in natural order; an unnamed device by its group
    EXPECT_EQ(nic->title, "enp0s31f6");
    // The helper answers "-" when the card has no such row. The vendor is known and the device is
    // not, so Vendor stays while Model goes.
    EXPECT_EQ(value(nic, tr("f.model")), "-");
    EXPECT_EQ(value(nic, tr("f.vendor")), "Intel Corporation");
    EXPECT_EQ(value(nic, "ASPM"), "L0s + L1");
    // Virtual functions in use come first, the most the device offers second.
    EXPECT_EQ(value(nic, "SR-IOV"), "0 / 8");
    EXPECT_EQ(value(nic, "IRQ"), "-");
    EXPECT_EQ(value(nic, tr("f.numa_nodes")), "-") << "no numa_node file";

    Page bus = probe::collect_pci(12);
    const Card* usb = card_of(bus, "0000:00:14.0");
    ASSERT_NE(usb, nullptr);
    EXPECT_EQ(usb->title, "Bus controllers  [8086:7ae0]");
    // An unnamed device has no Model row, so its ids appear only in the title. The driver row
    // stays and says in words that none is bound.
    EXPECT_EQ(rows_of(usb), (Strings{"Vendor = Intel Corporation [vendor]", "Class = XHCI (0c0330) [class]",
                                     "Revision = 00 [revision]", "Driver = no driver [driver]"}));

    // the host bridge: no subsystem ids, no interrupt line
    Page bridges = probe::collect_pci(6);
    const Card* host = card_of(bridges, "0000:00:00.0");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->title, "Host bridge  [8086:0d57]");
    EXPECT_EQ(value(host, tr("f.subsystem")), "-");
    EXPECT_EQ(value(host, "IRQ"), "-");
    const Card* port = card_of(bridges, "0000:00:01.0");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(value(port, tr("f.class")), "PCI bridge") << "a bridge by its subclass";
    // The text comes from the subclass alone, and the full six-digit code is kept beside it.
    EXPECT_EQ(row(port, tr("f.class"))->extra, "060400");
    // The limit is written only where a link runs below its maximum.
    EXPECT_EQ(row(port, tr("f.pcie_link"))->extra, "") << "at full speed and width";
    // Link rows of the class view carry no live key, unlike those of the All view. A bridge may
    // have no link row at all, so the row is looked up before its key is read.
    for (const Card& c : bridges.cards) EXPECT_EQ(row(&c, tr("f.pcie_link")) ? row(&c, tr("f.pcie_link"))->live : "", "");
}

// The rules of one function at a time: names, what is attached, the link
// limit, SR-IOV, ASPM, NUMA, interrupts.
TEST(PciPage, OneFunctionAtATime) {
    // Each case describes one function through a few files, then names one row of its card and the
    // text wanted there. The labels are written out in English and not taken through tr(), so they
    // match only while the English texts are active.
    struct Case {
        const char* what;
        const char* files;  // below the function 0000:05:00.0
        const char* label;  // "title": the card's title
        const char* want;   // "-": no such row
    } cases[] = {
        {"unnamed network device", "class = 0x020000\nvendor = 0x8086\ndevice = 0x15f3\n", "title",
         "Network  [8086:15f3]"},
        {"no vendor id: no ids", "class = 0x020000\ndevice = 0x15f3\n", "title", "Network"},
        {"unnamed host bridge", "class = 0x060000\nvendor = 0x8086\ndevice = 0x0d57\n", "title",
         "Host bridge  [8086:0d57]"},
        {"unnamed bridge of an unnamed subclass", "class = 0x06ee00\nvendor = 0x8086\ndevice = 0x0d57\n", "title",
         "Bridge  [8086:0d57]"},
        {"unlisted class without name", "class = 0x770000\n", "title", "0000:05:00.0"},
        {"nothing readable", "", "title", "Unclassified"},
        {"bridge by subclass", "class = 0x060401\n", "Class", "PCI bridge"},
        {"other classes by interface", "class = 0x010802\n", "Class", "NVM Express"},
        {"virtio network", "class = 0x020000\nvirtio3/net/eth0/\nvirtio3/features = 1\n", "title", "eth0"},
        {"first of two interfaces", "class = 0x020000\nnet/wlp5s0/\nnet/eth10/\nnet/eth2/\n", "title", "eth2"},
        {"nvme without model: network", "class = 0x010802\nnvme/nvme0/model = \nnet/eth0/\n", "title", "eth0"},
        {"driver", "driver -> ../../../bus/pci/drivers/xhci_hcd\n", "Driver", "xhci_hcd"},
        {"no driver", "", "Driver", "no driver"},
        {"dangling driver link", "driver -> ../nowhere/e1000e\n", "Driver", "e1000e"},
        {"revision always", "", "Revision", "00"},
        {"sriov total 0", "sriov_totalvfs = 0\nsriov_numvfs = 0\n", "SR-IOV", "-"},
        {"sriov missing", "", "SR-IOV", "-"},
        {"sriov in use", "sriov_totalvfs = 64\nsriov_numvfs = 7\n", "SR-IOV", "7 / 64"},
        {"aspm l1 only", "link/l0s_aspm = 0\nlink/l1_aspm = 1\n", "ASPM", "L1"},
        {"aspm other text", "link/l0s_aspm = yes\nlink/l1_aspm = 2\n", "ASPM", "-"},
        {"numa 0", "numa_node = 0\n", "NUMA nodes", "0"},
        {"numa -1", "numa_node = -1\n", "NUMA nodes", "-"},
        {"numa missing", "", "NUMA nodes", "-"},
        {"irq 0 is no line", "irq = 0\n", "IRQ", "-"},
        {"vectors without line", "irq = 0\nmsi_irqs/40 = msi\nmsi_irqs/41 = msi\n", "IRQ", "2\u00d7 MSI"},
        {"link down", "current_link_speed = Unknown\ncurrent_link_width = 0\n", "PCIe link", "-"},
        {"slow link", "current_link_speed = 2.0 GT/s\ncurrent_link_width = 1\n", "PCIe link", "2.0 GT/s \u00d71"},
    };
    // Some results worth knowing: eth2 comes before eth10 and wlp5s0, since numbers inside names
    // compare as numbers. Two files in msi_irqs give "2× MSI", even when the interrupt line is 0.
    // A NUMA node of -1 means none, while 0 is a real node and is shown. A speed that matches no
    // PCIe generation, such as 2.0 GT/s, is printed as it was read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string desc = PCI_IDS;
        // The bare directory makes the function exist even in the cases that give no files at all.
        desc += "/sys/bus/pci/devices/0000:05:00.0/\n";
        for (const std::string& line : util::split(c.files, '\n'))
            if (!line.empty()) desc += "/sys/bus/pci/devices/0000:05:00.0/" + line + "\n";
        Machine m(desc);
        Page all = probe::collect_pci(-1);
        // One function means one class, so the list is All plus that class. The assertion also
        // guards the index in the next line.
        ASSERT_EQ(all.selector.values.size(), 2u);
        // The class is taken from the selector because it differs from case to case, and a
        // function with nothing readable still has to be reachable through an entry there.
        Page p = probe::collect_pci(all.selector.values[1]);
        const Card* c0 = card_of(p, "0000:05:00.0");
        ASSERT_NE(c0, nullptr);
        // For a missing row the helper returns "-", which is how the table asks for absence.
        std::string got = std::string(c.label) == "title" ? c0->title : value(c0, c.label);
        EXPECT_EQ(got, c.want);
    }
}

// The limit is shown when neither speed nor width of the maximum lies below the current link and
// at least one lies above. So 8.0 ×4 under 8.0 ×16 gives "max PCIe 3.0 ×16", while 8.0 ×16 under
// 16.0 ×8 gives nothing, because 8 is less than 16 although the speed is higher. An equal, missing
// or unreadable maximum gives nothing either.
TEST(PciPage, LinkLimitOnlyBelowAMeaningfulMaximum) {
    struct Case {
        const char* cur;
        const char* cur_w;
        const char* max;
        const char* max_w;
        const char* want;
    } cases[] = {
        {"8.0 GT/s PCIe", "4", "16.0 GT/s PCIe", "4", "max PCIe 4.0 \u00d74"},
        {"8.0 GT/s PCIe", "4", "8.0 GT/s PCIe", "16", "max PCIe 3.0 \u00d716"},
        {"16.0 GT/s PCIe", "16", "16.0 GT/s PCIe", "16", ""},
        {"8.0 GT/s PCIe", "16", "16.0 GT/s PCIe", "8", ""},  // maximum width below the current one
        {"16.0 GT/s PCIe", "4", "8.0 GT/s PCIe", "4", ""},  // maximum speed below the current one
        {"8.0 GT/s PCIe", "4", "", "", ""},
        {"8.0 GT/s PCIe", "4", "Unknown", "4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cur) + " x" + c.cur_w + " / " + c.max + " x" + c.max_w);
        Machine m(std::string("/sys/bus/pci/devices/0000:00:01.0/class = 0x010802\n") +
                  "/sys/bus/pci/devices/0000:00:01.0/current_link_speed = " + c.cur + "\n" +
                  "/sys/bus/pci/devices/0000:00:01.0/current_link_width = " + c.cur_w + "\n" +
                  "/sys/bus/pci/devices/0000:00:01.0/max_link_speed = " + c.max + "\n" +
                  "/sys/bus/pci/devices/0000:00:01.0/max_link_width = " + c.max_w + "\n");
        Page p = probe::collect_pci(-1);
        const Card* storage = card(p, "Storage");
        ASSERT_NE(storage, nullptr);
        ASSERT_EQ(storage->rows.size(), 1u);
        // The same limit must appear in two places, in the class card of the All view here and in
        // the link row of the device card below.
        EXPECT_EQ(storage->rows[0].extra, c.want);
        Page v = probe::collect_pci(1);
        const Row* link = row(card_of(v, "0000:00:01.0"), tr("f.pcie_link"));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->extra, c.want);
    }
}

// ---- All view ----------------------------------------------------------------------------

TEST(PciPage, ClassCardsInAddressOrder) {
    Machine m(workstation());
    Page p = probe::collect_pci(-1);
    const Card* graphics = card(p, "Graphics");
    ASSERT_NE(graphics, nullptr);
    // In the All view the subtitle is the number of rows, not an address.
    EXPECT_EQ(graphics->subtitle, "1");
    ASSERT_EQ(graphics->rows.size(), 1u);
    const Row& gpu = graphics->rows[0];
    EXPECT_EQ(gpu.name, "AD102 [GeForce RTX 4090]");
    // The value is the link as it runs now, and the extra text is what it could reach; the two
    // differ here because the card runs at PCIe 1.0 in this tree.
    EXPECT_EQ(gpu.value, "PCIe 1.0 \u00d716");
    EXPECT_EQ(gpu.note, "0000:01:00.0  \u00b7  NVIDIA Corporation  \u00b7  nvidia");
    EXPECT_EQ(gpu.live, "pci.link:0000:01:00.0");
    EXPECT_EQ(gpu.extra, "max PCIe 4.0 \u00d716");
    // Class cards keep the link in the value, whereas the slot and link cards keep it in a second
    // column. The refresh has to handle both forms.
    EXPECT_TRUE(gpu.cols.empty());

    const Card* bus = card(p, "Bus controllers");
    ASSERT_NE(bus, nullptr);
    ASSERT_EQ(bus->rows.size(), 1u);
    EXPECT_EQ(bus->rows[0].value, "XHCI") << "without a link: the class name";
    EXPECT_EQ(bus->rows[0].live, "") << "without a link: not live";
    EXPECT_EQ(bus->rows[0].note, "0000:00:14.0  \u00b7  Intel Corporation  \u00b7  no driver");

    // Functions of every domain, bus and device in numeric order, whatever
    // the width of the domain or the listing's order.
    Machine d(std::string(PCI_IDS) +
              "/sys/bus/pci/devices/0000:10:00.0/class = 0x020000\n"
              "/sys/bus/pci/devices/10000:e1:00.0/class = 0x020000\n"
              "/sys/bus/pci/devices/7870:00:00.0/class = 0x020000\n"
              "/sys/bus/pci/devices/0000:0f:1f.7/class = 0x020000\n"
              "/sys/bus/pci/devices/0000:0f:02.0/class = 0x020000\n"
              "/sys/bus/pci/devices/10000:e1:00.3/class = 0x020000\n"
              "/sys/bus/pci/devices/garbage/class = 0x020000\n");
    // The tree d was made while m still stands, and the newest one is what the probes read.
    Page q = probe::collect_pci(-1);
    const Card* net = card(q, "Network");
    ASSERT_NE(net, nullptr);
    Strings order;
    // The note opens with the address, so cutting at the first space leaves just that.
    for (const Row& r : net->rows) order.push_back(r.note.substr(0, r.note.find(' ')));
    // The domain is compared as a hexadecimal number: 0x10000 is above 0x7870, though as text
    // "10000" would sort before "7870". In the same way bus 0f comes before bus 10. An entry that
    // is no address is kept, goes last and is counted among the seven.
    EXPECT_EQ(order, (Strings{"0000:0f:02.0", "0000:0f:1f.7", "0000:10:00.0", "7870:00:00.0", "10000:e1:00.0",
                              "10000:e1:00.3", "garbage"}));
    EXPECT_EQ(net->subtitle, "7");
}

// The report has no selector: its All view goes on, after the window's
// cards, with the device cards of every class view in ascending class,
// bridges included, all from the one scan; a class view reads the same for
// both.
TEST(PciPage, ReportAllViewAddsEveryClassView) {
    Machine m(workstation());
    // Pages are compared as printed text, so the test covers what a reader of the report sees. The
    // page is passed by pointer and has to live until render returns.
    auto printed = [](const Page& p) { return report::render({{"PCI", &p}}, ""); };
    const Page window = probe::collect_pci(-1);
    Page want = window;
    // Index 0 is All and is already in the copy. The rest is appended in selector order, which
    // puts the bridges, class 6, between classes 4 and 12.
    for (size_t k = 1; k < window.selector.values.size(); ++k) {
        const Page one = probe::collect_pci(window.selector.values[k]);
        want.cards.insert(want.cards.end(), one.cards.begin(), one.cards.end());
    }
    const std::vector<probe::PciFunction> functions = probe::pci_functions();
    probe::PcieLinks links;
    // The log starts after the scan, so it records what building the page opens by itself. Moving
    // it above the scan would change what the next check means.
    fixture::OpenLog log;
    const Page full = probe::collect_pci(-1, functions, links, probe::Audience::Report);
    EXPECT_EQ(log.repeated_files("/sys/"), "");
    EXPECT_EQ(printed(full), printed(want));
    EXPECT_EQ(full.selector.options, window.selector.options);
    EXPECT_EQ(full.selector.selected, 0);
    // The tree has eight functions, the three bridges among them.
    EXPECT_EQ(full.cards.size(), window.cards.size() + 8) << "one card per function";
    const Card* bridge = card_of(full, "0000:00:1d.0");
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->title, "Raptor Lake PCI Express Root Port #1");
    // The scan and the links object from above are used again here, so a class view must not
    // depend on fresh ones.
    EXPECT_EQ(printed(probe::collect_pci(6, functions, links, probe::Audience::Report)),
              printed(probe::collect_pci(6)));
}

// The first part reads the slots of the workstation tree. The second builds slot lists of its own
// to find where folding begins: eight empty slots are still listed one by one, nine become a
// single row.
TEST(PciPage, SlotsCardSortsAndFoldsEmptySlots) {
    {
        Machine m(workstation());
        Page p = probe::collect_pci(-1);
        const Card* slots = card(p, tr("f.slots"));
        ASSERT_NE(slots, nullptr);
        ASSERT_EQ(slots->rows.size(), 3u);
        EXPECT_EQ(slots->rows[0].name, "1");
        // A slot's address ends at the device and has no function number.
        EXPECT_EQ(slots->rows[0].note, "0000:01:00");
        EXPECT_EQ(slots->rows[0].cols, (Strings{"AD102 [GeForce RTX 4090]", "PCIe 1.0 \u00d716"}));
        EXPECT_EQ(slots->rows[0].live, "");
        EXPECT_EQ(slots->rows[1].cols, (Strings{"Samsung SSD 980 PRO 1TB", "PCIe 3.0 \u00d74"}));
        // An empty slot still fills both columns, the second with nothing, so all rows have the
        // same shape.
        EXPECT_EQ(slots->rows[2].cols, (Strings{tr("value.slot_empty"), ""}));
    }
    // Wanted are the names in order: occupied slots first, then the empty ones, with numbers
    // inside the names compared as numbers, so 1-1 and 1-2 stand between 1 and 2, and 10 comes
    // after 5.
    struct Case {
        int empty;
        Strings want;
    } cases[] = {
        {8, {"7", "20", "1", "1-1", "1-2", "2", "3", "5", "10", "12"}},
        {9, {"7", "20", "9 \u00d7 Slots"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.empty);
        // Slots 7 and 20 each point at a function that exists. The last two have no address, one
        // with a blank file and one with no file, and must add neither a row nor to the count of
        // empty slots; otherwise the case of eight would fold too.
        std::string desc = "/sys/bus/pci/devices/0000:00:07.0/class = 0x020000\n"
                           "/sys/bus/pci/devices/0000:00:14.0/class = 0x020000\n"
                           "/sys/bus/pci/slots/7/address = 0000:00:07\n"
                           "/sys/bus/pci/slots/20/address = 0000:00:14\n"
                           "/sys/bus/pci/slots/noaddr/address = \n"
                           "/sys/bus/pci/slots/gone/\n";
        // The names are shuffled so that neither the order of creation nor that of the addresses
        // gives the wanted result by chance.
        const char* empty[] = {"10", "2", "1-1", "1", "3", "12", "1-2", "5", "x"};
        // Slot 10 gets 0000:00:30, slot 2 gets 0000:00:31, and so on. The only functions are
        // 00:07.0 and 00:14.0, so all of these are empty.
        for (int i = 0; i < c.empty; ++i)
            desc += std::string("/sys/bus/pci/slots/") + empty[i] + "/address = 0000:00:" + std::to_string(30 + i) +
                    "\n";
        Machine m(desc);
        Page p = probe::collect_pci(-1);
        const Card* slots = card(p, tr("f.slots"));
        ASSERT_NE(slots, nullptr);
        EXPECT_EQ(names(slots), c.want);
        if (c.empty == 9) {
            EXPECT_EQ(slots->rows.back().cols, (Strings{tr("value.slot_empty"), ""}));
            EXPECT_EQ(slots->rows.back().note, "");
        }
    }
    // no slots directory, or only slots without address: no card
    Machine none("/sys/bus/pci/devices/0000:00:07.0/class = 0x020000\n/sys/bus/pci/slots/1/address = \n");
    EXPECT_EQ(card(probe::collect_pci(-1), tr("f.slots")), nullptr);
}

// Each row stands for a bridge with a link: the first column names what is behind it, the second
// is the bridge's own link. Up to two functions are named in full; from three on, the first is
// named and the others are counted.
TEST(PciPage, LinkCardNamesWhatIsBehindEachBridge) {
    Machine m(workstation());
    Page p = probe::collect_pci(-1);
    const Card* links = card(p, tr("f.pcie_link"));
    ASSERT_NE(links, nullptr);
    ASSERT_EQ(links->rows.size(), 2u);
    const Row& a = links->rows[0];
    // The short name leaves out the domain, so the note and the live key have to carry the full
    // address.
    EXPECT_EQ(a.name, "00:01.0");
    EXPECT_EQ(a.note, "0000:00:01.0");
    EXPECT_EQ(a.live, "pci.link:0000:00:01.0");
    EXPECT_EQ(a.cols, (Strings{"AD102 [GeForce RTX 4090], AD102 High Definition Audio Controller", "PCIe 4.0 \u00d716"}))
        << "two functions; the port service entry 0000:00:01.0:pcie002 is none";
    EXPECT_EQ(links->rows[1].cols, (Strings{"Samsung SSD 980 PRO 1TB", "PCIe 3.0 \u00d74"}));

    // Three behind, none behind, a link that is down; a bridge of a
    // five-digit domain finds its children in that domain.
    Machine n(std::string(PCI_IDS) + R"(
        /sys/bus/pci/devices/0000:00:01.0 -> ../../../devices/pci0000:00/0000:00:01.0
        /sys/devices/pci0000:00/0000:00:01.0/class = 0x060400\n
        /sys/devices/pci0000:00/0000:00:01.0/current_link_speed = 8.0 GT/s PCIe\n
        /sys/devices/pci0000:00/0000:00:01.0/current_link_width = 8\n
        /sys/bus/pci/devices/0000:01:00.0 -> ../../../devices/pci0000:00/0000:00:01.0/0000:01:00.0
        /sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/class = 0x020000\n
        /sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/net/eth0/
        /sys/bus/pci/devices/0000:01:00.1 -> ../../../devices/pci0000:00/0000:00:01.0/0000:01:00.1
        /sys/devices/pci0000:00/0000:00:01.0/0000:01:00.1/class = 0x020000\n
        /sys/bus/pci/devices/0000:01:00.2 -> ../../../devices/pci0000:00/0000:00:01.0/0000:01:00.2
        /sys/devices/pci0000:00/0000:00:01.0/0000:01:00.2/class = 0x020000\n
        /sys/devices/pci0000:00/0000:00:01.0/0000:09:00.0/
        /sys/bus/pci/devices/0000:00:02.0/class = 0x060400\n
        /sys/bus/pci/devices/0000:00:02.0/current_link_speed = 2.5 GT/s PCIe\n
        /sys/bus/pci/devices/0000:00:03.0/class = 0x060400\n
        /sys/bus/pci/devices/0000:00:03.0/current_link_speed = Unknown\n
        /sys/bus/pci/devices/0000:00:03.0/0000:04:00.0/
        /sys/bus/pci/devices/10000:e0:06.0 -> ../../../devices/pci0000:00/0000:00:0e.0/pci10000:e0/10000:e0:06.0
        /sys/devices/pci0000:00/0000:00:0e.0/pci10000:e0/10000:e0:06.0/class = 0x060400\n
        /sys/devices/pci0000:00/0000:00:0e.0/pci10000:e0/10000:e0:06.0/current_link_speed = 16.0 GT/s PCIe\n
        /sys/devices/pci0000:00/0000:00:0e.0/pci10000:e0/10000:e0:06.0/current_link_width = 4\n
        /sys/bus/pci/devices/10000:e1:00.0 -> ../../../devices/pci0000:00/0000:00:0e.0/pci10000:e0/10000:e0:06.0/10000:e1:00.0
        /sys/devices/pci0000:00/0000:00:0e.0/pci10000:e0/10000:e0:06.0/10000:e1:00.0/class = 0x010802\n
        /sys/devices/pci0000:00/0000:00:0e.0/pci10000:e0/10000:e0:06.0/10000:e1:00.0/nvme/nvme1/model = WD_BLACK SN850X\n
    )");
    Page q = probe::collect_pci(-1);
    const Card* l = card(q, tr("f.pcie_link"));
    ASSERT_NE(l, nullptr);
    // Bridge 00:03.0 has no row because its speed reads Unknown, even though a directory for a
    // device lies below it.
    EXPECT_EQ(names(l), (Strings{"00:01.0", "00:02.0", "e0:06.0"}));
    // Three functions make "eth0  + 2". The directory 0000:09:00.0 also lies below this bridge but
    // has no entry in /sys/bus/pci/devices, so it is no function; counting it would give + 3.
    EXPECT_EQ(l->rows[0].cols, (Strings{"eth0  + 2", "PCIe 3.0 \u00d78"}));
    // A bridge with nothing behind it is still listed, and without a width file the text is the
    // speed alone.
    EXPECT_EQ(l->rows[1].cols, (Strings{tr("value.slot_empty"), "PCIe 1.0"}));
    // The bridge lies below a device of domain 0000 in the tree, yet its child is found through
    // the bridge's own directory and named by the drive's model.
    EXPECT_EQ(l->rows[2].cols, (Strings{"WD_BLACK SN850X", "PCIe 4.0 \u00d74"}));
    EXPECT_EQ(l->rows[2].note, "10000:e0:06.0");
    EXPECT_EQ(l->rows[2].live, "pci.link:10000:e0:06.0");
}

// ---- When the tab exists --------------------------------------------------------------------

TEST(PciPage, TabOnlyWithFunctionsOrInsideASnap) {
    // The test must not depend on how it was started, since the same empty listing gives a
    // different answer once this variable is set.
    fixture::Env no_snap("SNAP_NAME", nullptr);
    {
        fixture::Tree t("/sys/bus/\n");
        fixture::Root r(t.root());
        EXPECT_FALSE(probe::has_pci());
        Page p = probe::collect_pci(-1);
        // Without the tab the page comes back blank, so a caller can collect it without asking
        // has_pci first.
        EXPECT_TRUE(p.headline.empty() && p.cards.empty());
    }
    {
        fixture::Tree t("/sys/bus/pci/devices/\n");
        fixture::Root r(t.root());
        EXPECT_FALSE(probe::has_pci()) << "an empty listing outside a snap";
        Page p = probe::collect_pci(-1);
        EXPECT_TRUE(p.headline.empty() && p.cards.empty());
        // The tree stays the same and only the variable changes, so the new answer can come from
        // nothing else. Inside a snap an empty listing may mean that access was not granted, so
        // the tab stays to say so.
        fixture::Env snap("SNAP_NAME", "corvella");
        EXPECT_TRUE(probe::has_pci());
        Page s = probe::collect_pci(-1);
        EXPECT_EQ(s.headline, tr("tree.pci"));
        ASSERT_EQ(s.cards.size(), 1u);
        EXPECT_EQ(s.cards[0].title, tr("tree.pci"));
        // The single card has no rows; its hint names the snap interface that gives access.
        EXPECT_EQ(s.cards[0].hint, probe::snap_hint("hardware-observe"));
        EXPECT_TRUE(s.cards[0].rows.empty());
        EXPECT_TRUE(s.stats.empty());
        EXPECT_TRUE(s.selector.options.empty());
    }
    {
        fixture::Tree t("/sys/bus/pci/devices/0000:00:00.0/\n");
        fixture::Root r(t.root());
        EXPECT_TRUE(probe::has_pci());
        Page p = probe::collect_pci(-1);
        EXPECT_EQ(p.stats[0].value, "1") << "a function whose files cannot be read still counts";
        // Index 0 is All, so the first class stands at index 1.
        EXPECT_EQ(p.selector.options[1], "Unclassified  (1)");
    }
}

// Damaged attribute files give defaults, never a crash.
TEST(PciPage, DamagedFilesGiveDefaults) {
    Machine m(std::string(PCI_IDS) + R"(
        /sys/bus/pci/devices/0000:00:01.0/class = zz\n
        /sys/bus/pci/devices/0000:00:01.0/vendor = 0xffffffffffffffffff\n
        /sys/bus/pci/devices/0000:00:01.0/device = \xff\xfe\n
        /sys/bus/pci/devices/0000:00:01.0/current_link_speed = nan GT/s\n
        /sys/bus/pci/devices/0000:00:01.0/current_link_width = 99999999999999999999\n
        /sys/bus/pci/devices/0000:00:01.0/max_link_speed = inf\n
        /sys/bus/pci/devices/0000:00:01.0/numa_node = 99999999999\n
        /sys/bus/pci/devices/0000:00:01.0/revision = -1\n
        /sys/bus/pci/devices/0000:00:01.0/msi_irqs/x = \0\0\n
        /sys/bus/pci/devices/0000:00:01.0/sriov_totalvfs = \n
        /sys/bus/pci/devices/0000:00:02.0/class = 0x0200000000\n
        /sys/bus/pci/devices/0000:00:02.0/current_link_speed = -8.0 GT/s\n
        /sys/bus/pci/devices/0000:00:02.0/current_link_width = -4\n
        /sys/bus/pci/slots/1/address = 0000\n
        /sys/bus/pci/slots/99999999999999999999999/address = 0000:00:02\n
        /sys/bus/pci/slots/-3-/address = :\n
    )");
    // The tree mixes text that is no number, numbers too large for their type, negative ones, nan
    // and inf. Both functions must still be listed, and each bad value must be treated as if it
    // were missing.
    Page p = probe::collect_pci(-1);
    EXPECT_EQ(p.stats.size(), 1u) << "no link figure from damaged speeds";
    // A speed that cannot be read must not leave a live key behind, or the refresh would go on
    // polling a link that has no text.
    for (const Card& c : p.cards)
        for (const Row& r : c.rows) EXPECT_EQ(r.live, "") << r.name;
    // Following each option the page offers makes sure that a function with a damaged class can
    // still be reached, and that no entry leads to an empty view.
    for (int32_t v : p.selector.values) {
        Page q = probe::collect_pci(v);
        EXPECT_FALSE(q.cards.empty()) << v;
        for (const Card& c : q.cards) EXPECT_EQ(row(&c, tr("f.numa_nodes")), nullptr);
    }
}

// What one collection and one tick read: the device directory listed once,
// no graphics driver asked (nothing below /sys/class/drm or /dev/dri, as a
// graphics collection would), the ID database not read again; a tick reads
// the two link files of each live row and lists nothing.
TEST(PciPage, ReadsEachSourceOnce) {
    // The graphics nodes are added as bait: without them the checks for /sys/class/drm and /dev
    // below would pass even if a graphics collection did run.
    Machine m(workstation() + R"(
        /sys/class/drm/card0/device -> ../../../devices/pci0000:00/0000:00:01.0/0000:01:00.0
        /dev/dri/card0 =
    )");
    probe::Page p = probe::collect_pci(-1);  // the ID database is loaded
    // The log comes after the first collection, which has to load the ID database; the second one
    // is the one measured.
    fixture::OpenLog log;
    p = probe::collect_pci(-1);
    EXPECT_EQ(log.dirs("/sys/bus/pci/devices"), 1);
    EXPECT_EQ(log.count_files("/sys/class/drm", ""), 0);
    EXPECT_EQ(log.count_files("/dev/", ""), 0);
    EXPECT_EQ(log.dirs("/sys/class/drm"), 0);
    EXPECT_EQ(log.files("/usr/share/misc/pci.ids"), 0);
    EXPECT_EQ(log.repeated_files("/sys/"), "");

    // What the collection opened must be forgotten, or the counts below would mix it with the
    // tick.
    log.clear();
    probe::refresh_live_pci(p);
    int live = 0;
    // The number is counted from the page itself, then compared with 5, so the file checks below
    // cannot pass with nothing live.
    for (const Card& c : p.cards)
        for (const Row& r : c.rows) live += !r.live.empty();
    EXPECT_EQ(live, 5);
    EXPECT_EQ(log.count_files("/sys/", "/current_link_speed"), live);
    EXPECT_EQ(log.count_files("/sys/", "/current_link_width"), live);
    // Five rows with two files each make ten. This check covers the whole tree and so catches any
    // other file a tick might open.
    EXPECT_EQ(log.count_files("/", ""), 2 * live);
    EXPECT_EQ(log.dirs("/sys/bus/pci/devices"), 0);
}

// ---- Live refresh --------------------------------------------------------------------------

TEST(PciLive, RewritesTheLinkTextsInPlace) {
    Machine m(workstation());
    Page p = probe::collect_pci(-1);
    // These are the real device directories and not the links in /sys/bus/pci/devices, so a change
    // here is seen through either path.
    const std::string gpu = "/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0/";
    const std::string port = "/sys/devices/pci0000:00/0000:00:01.0/";

    // rows of our own beside the page's: other keys, no key, separators
    Card extra;
    // This card is made by hand to cover row shapes the page lacks. It is added before pointers
    // into p.cards are taken, because adding a card may move the others.
    extra.title = "extra";
    // Just the part after the last separator is the link text, so "a  ·  b" must survive the
    // refresh.
    extra.rows.emplace_back("sep", "a  \u00b7  b  \u00b7  PCIe 1.0", "", false, "pci.link:0000:01:00.0", "");
    // The address is one the refresh knows but the prefix belongs to another source, so the row
    // has to stay as it is.
    extra.rows.emplace_back("other", "x", "", false, "gpu.link:0000:01:00.0", "");
    extra.rows.emplace_back("none", "y", "", false, "", "");
    // The key is a valid one, but with a single column there is no second one to hold the link.
    // The refresh must neither write past the end nor overwrite the first.
    Row one("one", "", "", false, "pci.link:0000:01:00.0", "");
    one.cols = {"only"};
    extra.rows.push_back(one);
    p.cards.push_back(extra);
    const size_t cards = p.cards.size();

    // One file is changed per device. The graphics card goes from 1.0 ×16 to 4.0 ×16, and the port
    // from 4.0 ×16 to 4.0 ×8; the half that was not touched must be read again and come out the
    // same.
    m.tree.file(gpu + "current_link_speed", "16.0 GT/s PCIe\n");
    m.tree.file(port + "current_link_width", "8\n");
    probe::refresh_live_pci(p);
    // The refresh edits texts and neither adds nor drops cards.
    ASSERT_EQ(p.cards.size(), cards);
    EXPECT_EQ(card(p, "Graphics")->rows[0].value, "PCIe 4.0 \u00d716");
    EXPECT_EQ(card(p, "Graphics")->rows[0].extra, "max PCIe 4.0 \u00d716") << "only the value follows";
    // This pointer is used again after the next refresh, which works because cards are changed in
    // place.
    const Card* links = card(p, tr("f.pcie_link"));
    EXPECT_EQ(links->rows[0].cols,
              (Strings{"AD102 [GeForce RTX 4090], AD102 High Definition Audio Controller", "PCIe 4.0 \u00d78"}));
    const Card& e = p.cards.back();
    EXPECT_EQ(e.rows[0].value, "a  \u00b7  b  \u00b7  PCIe 4.0 \u00d716");
    EXPECT_EQ(e.rows[1].value, "x");
    EXPECT_EQ(e.rows[2].value, "y");
    EXPECT_EQ(e.rows[3].cols, (Strings{"only"}));
    EXPECT_EQ(card(p, tr("f.slots"))->rows[0].cols[1], "PCIe 1.0 \u00d716") << "slot rows are not live";

    // a link that is down, or a function that is gone, keeps its last text
    m.tree.file(gpu + "current_link_speed", "Unknown\n");
    m.tree.remove("/sys/devices/pci0000:00/0000:00:01.0/current_link_speed");
    probe::refresh_live_pci(p);
    EXPECT_EQ(card(p, "Graphics")->rows[0].value, "PCIe 4.0 \u00d716");
    EXPECT_EQ(links->rows[0].cols[1], "PCIe 4.0 \u00d78");

    // Keeping the last text must not switch the row off: once the speed can be read again, the row
    // follows it.
    m.tree.file(gpu + "current_link_speed", "2.5 GT/s PCIe\n");
    probe::refresh_live_pci(p);
    EXPECT_EQ(card(p, "Graphics")->rows[0].value, "PCIe 1.0 \u00d716");
}

// ---- Recorded machines (hwloc) ------------------------------------------------------------

// The host's pci.ids; empty when none is installed.
std::string host_pci_ids() {
    // The first file with any text wins. Callers need to expect an empty result: the hwloc test
    // then leaves out lspci and the dump test skips itself.
    for (const char* p : {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"}) {
        std::string text = pcikit::read_host_file(p);
        if (!text.empty()) return text;
    }
    return std::string();
}

// The class-view device cards of every base class, by address.
struct Views {
    // Owns the cards that the map below points into. A copy of this struct would still point into
    // the pages of the original.
    std::vector<Page> pages;
    std::map<std::string, const Card*> cards;
    explicit Views(const Page& all) {
        // Index 0 is All, which has no device cards, so the loop starts at 1. Of the page passed
        // in, only the selector is read, so a temporary will do.
        for (size_t i = 1; i < all.selector.values.size(); ++i) pages.push_back(probe::collect_pci(all.selector.values[i]));
        // The addresses are taken in a second pass, once the list of pages has stopped growing. If
        // two cards had the same address the later would win, which the tests notice by comparing
        // the map's size with another count.
        for (const Page& v : pages)
            for (const Card& c : v.cards) cards[c.subtitle] = &c;
    }
};

// The vendor and device ids a device card shows: beside the model, else at
// the end of the title of an unnamed device.
std::string ids_of(const Card* c) {
    const Row* model = row(c, tr("f.model"));
    if (model) return model->extra;
    // In "Host bridge  [8086:0d57]" the mark of two spaces and a bracket is found at 11; skipping
    // its three characters and taking nine gives 8086:0d57. The two spaces matter: a name such as
    // "AD102 [GeForce RTX 4090]" has one space before its bracket and is not mistaken for ids.
    size_t open = c->title.rfind("  [");
    return open == std::string::npos ? "" : c->title.substr(open + 3, 9);
}

// lstopo's PCI lines: busid, ids and class.
struct TopoPci {
    // A part that the line lacks stays empty.
    std::string busid, ids, cls;
};
// Reads the text output line by line. A file that cannot be opened gives an empty list and no
// error, so the test has to check how many fields it compared.
std::vector<TopoPci> lstopo_pci(const std::string& console) {
    std::vector<TopoPci> out;
    std::ifstream in(console);
    std::string line;
    while (std::getline(in, line)) {
        size_t b = line.find("busid=");
        if (line.find("PCI") == std::string::npos || b == std::string::npos) continue;
        TopoPci t;
        // Takes what follows "busid=", six characters, up to the next space. With no space left
        // the length becomes very large and substr stops at the end of the line.
        t.busid = line.substr(b + 6, line.find(' ', b) - b - 6);
        // The leading space is needed: "id=" alone would already match inside "busid=".
        size_t i = line.find(" id=");
        if (i != std::string::npos) t.ids = line.substr(i + 4, 9);
        size_t c = line.find("class=");
        if (c != std::string::npos) t.cls = line.substr(c + 6, 4);
        out.push_back(t);
    }
    return out;
}

// Every function of the recorded trees that have a PCI bus, against lstopo
// (ids and class of every function it lists) and, where lspci is installed,
// against lspci run on the same tree (names, classes, subsystems, drivers).
TEST(PciRecorded, HwlocTreesAgreeWithLstopoAndLspci) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    const std::string ids = host_pci_ids();
    // The totals are checked at the end, so an archive without functions or a text that no longer
    // parses cannot pass by comparing nothing.
    int topo_fields = 0, lspci_fields = 0, functions = 0;
    std::map<std::string, int> by_field;
    for (const char* name : {"2pa-pcidomain32bits", "40intel64-4n10c+pci-conflicts"}) {
        SCOPED_TRACE(name);
        fixture::Archive a(fixture::shared(std::string("hwloc-linux/") + name + ".tar.bz2"));
        ASSERT_TRUE(a.ok());
        // The probes read below the archive's root, so the host's list has to be put inside it for
        // names to be found there.
        if (!ids.empty()) pcikit::write_file(a.root() + "/usr/share/misc/pci.ids", ids);
        fixture::Root root(a.root());
        fixture::Separators sep(".", ",");
        // The ID database stays loaded between collections. It has to be read again after the root
        // has changed, or names from an earlier test's tree would be used.
        hw::Ids::reload();
        Page all = probe::collect_pci(-1);
        Views views(all);
        functions += static_cast<int>(views.cards.size());
        // The page counts the functions it scanned, the map those with a card; they differ when
        // one is dropped or shown twice.
        EXPECT_EQ(all.stats[0].value, std::to_string(views.cards.size()));

        for (const TopoPci& t : lstopo_pci(fixture::shared(std::string("hwloc-linux/") + name + ".console"))) {
            SCOPED_TRACE(t.busid);
            // This has to stop the test before the lookup below, because operator[] would add a
            // null card for an unknown address.
            ASSERT_TRUE(views.cards.count(t.busid));
            const Card* c = views.cards[t.busid];
            const Row* cls = row(c, tr("f.class"));
            ASSERT_NE(cls, nullptr);
            // lstopo gives class and subclass, the card also the interface: 020000 is cut to 0200.
            EXPECT_EQ(cls->extra.substr(0, 4), t.cls);
            EXPECT_EQ(ids_of(c), t.ids);
            topo_fields += 2;
        }

        // Without the database there are no names to compare, so the lstopo part is all that can
        // be done.
        if (ids.empty()) continue;
        // These options make lspci read the extracted tree and not this machine, and -D prints the
        // domain each time, so its slots match the full addresses used as keys.
        const Strings on_tree = {"-A", "linux-sysfs", "-O", "sysfs.path=" + a.root() + "/sys/bus/pci", "-D"};
        Strings vmm_args = on_tree, vv_args = on_tree;
        for (const char* arg : {"-vmm", "-nn"}) vmm_args.push_back(arg);
        vv_args.push_back("-vv");
        spawn_kit::Result r = pcikit::run_lspci(vmm_args);
        // lspci could not be run; the totals for lstopo are still checked below.
        if (!r.started) continue;
        std::map<std::string, std::string> verbose = pcikit::split_verbose(pcikit::run_lspci(vv_args).out);
        std::vector<pcikit::Block> blocks = pcikit::vmm_blocks(r.out);
        EXPECT_EQ(blocks.size(), views.cards.size()) << "every function, once";
        for (const pcikit::Block& b : blocks) {
            SCOPED_TRACE(b.at("Slot"));
            ASSERT_TRUE(views.cards.count(b.at("Slot")));
            // not the drivers: the dumps' driver links lead outside the dump
            pcikit::Agreement g = pcikit::compare(*views.cards[b.at("Slot")], b, verbose[b.at("Slot")]);
            EXPECT_EQ(g.wrong, Strings{});
            // Nothing that lspci shows may be missing here, which is stricter than the dump test
            // below.
            EXPECT_EQ(g.missing, Strings{});
            lspci_fields += g.agreed;
            for (const auto& f : g.by_field) by_field[f.first] += f.second;
        }
    }
    EXPECT_EQ(functions, 12);
    // Two fields for each of the six functions that lstopo lists, out of the twelve scanned.
    EXPECT_EQ(topo_fields, 12);
    std::cout << "lstopo: " << topo_fields << " fields, lspci: " << lspci_fields << " fields agree on " << functions
              << " functions (" << pcikit::tally(by_field) << ")\n";
}

// ---- Configuration dumps -------------------------------------------------------------------

// Each dump of the shared folder as a sysfs tree, the attribute files made
// from the configuration bytes as the kernel makes them; against the lspci
// text beside each (names, classes and ids) and the decoded text inside
// each (links, power state, ASPM, SR-IOV).
TEST(PciRecorded, ConfigurationDumpsAgreeWithLspci) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    const std::string ids = host_pci_ids();
    if (ids.empty()) GTEST_SKIP() << "no pci.ids installed";
    // Names change from one edition of the list to the next. With any other edition the recorded
    // text would differ for reasons that have nothing to do with the page.
    if (pcikit::ids_version(ids) != "2023.04.10")
        GTEST_SKIP() << "pci.ids " << pcikit::ids_version(ids) << " differs from the dumps' 2023.04.10";
    int agreed = 0, fields = 0, dumps = 0, functions = 0;
    // Differences are gathered over all dumps and checked once at the end, so one run shows the
    // complete list.
    Strings wrong, missing;
    std::map<std::string, int> by_field;
    for (const std::string& vmm : fixture::shared_files("pci", ".vmm.txt")) {
        // The suffix ".vmm.txt" is eight characters long; what remains is the name of the dump
        // itself.
        std::string name = vmm.substr(0, vmm.size() - 8);
        SCOPED_TRACE(name);
        const std::string dump = fixture::shared("pci/" + name);
        std::vector<pcikit::DumpFunction> fns = pcikit::read_dump(dump);
        // the decoding of the installed lspci, else the older one in the dump
        std::map<std::string, std::string> decoded = pcikit::split_verbose(pcikit::run_lspci({"-F", dump, "-vv", "-D"}).out);
        // Keyed by full address so that each function of the dump can be looked up whatever the
        // order.
        std::map<std::string, pcikit::Block> blocks;  // lspci sorts; the dump need not
        for (pcikit::Block& b : pcikit::vmm_blocks(pcikit::read_host_file(fixture::shared("pci/" + vmm))))
            blocks[pcikit::full_address(b["Slot"])] = b;
        // Two blocks with the same address would fall together in the map and show up here as a
        // difference.
        ASSERT_EQ(fns.size(), blocks.size());
        fixture::Tree tree;
        tree.file("/usr/share/misc/pci.ids", ids);
        for (const pcikit::DumpFunction& f : fns) pcikit::write_function(tree, f);
        fixture::Root root(tree.root());
        fixture::Separators sep(".", ",");
        // Each dump gets a tree of its own, so the database is loaded again for each, after the
        // root is set.
        hw::Ids::reload();
        Views views(probe::collect_pci(-1));
        EXPECT_EQ(views.cards.size(), fns.size());
        ++dumps;
        for (size_t i = 0; i < fns.size(); ++i) {
            const pcikit::DumpFunction& f = fns[i];
            SCOPED_TRACE(f.address);
            ASSERT_TRUE(views.cards.count(f.address));
            ASSERT_TRUE(blocks.count(f.address));
            // The installed lspci may not have decoded this function; the text stored in the dump
            // then takes its place.
            auto live = decoded.find(f.address);
            pcikit::Agreement g = pcikit::compare(*views.cards[f.address], blocks[f.address],
                                                  live != decoded.end() ? live->second : f.text);
            for (const std::string& w : g.wrong) wrong.push_back(name + " " + f.address + ": " + w);
            for (const std::string& w : g.missing) missing.push_back(name + " " + f.address + ": " + w);
            agreed += g.agreed;
            for (const auto& f : g.by_field) by_field[f.first] += f.second;
            // Each compared field ends up as agreed, wrong or missing, and the sum is the total
            // printed at the end.
            fields += g.agreed + static_cast<int>(g.wrong.size() + g.missing.size());
            ++functions;
        }
    }
    // A wrong field fails the test, while a missing one is just listed in the output below.
    EXPECT_EQ(wrong, Strings{});
    // The numbers are tied to the shared folder: adding or removing a dump means changing both,
    // and a folder that was only partly copied is noticed.
    EXPECT_EQ(dumps, 21);
    EXPECT_EQ(functions, 46);
    std::cout << agreed << "/" << fields << " fields agree on " << functions << " functions of " << dumps
              << " dumps (" << pcikit::tally(by_field) << "); not shown: " << util::join(missing, ", ") << "\n";
}

// ---- This machine -----------------------------------------------------------------------------

// Every function of this machine against lspci -vmm -nn -D -k (address,
// class, vendor, device, subsystem with ids, revision, driver) and lspci -vv
// (interrupt line, MSI and MSI-X vectors).
TEST(PciThisMachine, AgreesWithLspci) {
    fixture::Root root("");
    fixture::Separators sep(".", ",");
    // The variable affects when the page exists, so it is cleared before the probes are asked.
    fixture::Env snap("SNAP_NAME", nullptr);
    // A machine without a PCI bus, as some containers and virtual machines are, is a reason to
    // skip and not a failure.
    if (util::list_dir("/sys/bus/pci/devices").empty()) GTEST_SKIP() << "no PCI bus here";
    spawn_kit::Result r = pcikit::run_lspci({"-vmm", "-nn", "-D", "-k"});
    if (!r.started || r.status != 0) GTEST_SKIP() << "lspci not installed";
    spawn_kit::Result vv = pcikit::run_lspci({"-vv", "-D"});
    // Tests before this one may have left the database of their own tree loaded.
    hw::Ids::reload();
    ASSERT_TRUE(probe::has_pci());
    Page all = probe::collect_pci(-1);
    Views views(all);
    std::vector<pcikit::Block> blocks = pcikit::vmm_blocks(r.out);
    EXPECT_EQ(blocks.size(), views.cards.size());
    // The figure on the page has to equal the number of functions that lspci lists.
    EXPECT_EQ(all.stats[0].value, std::to_string(blocks.size()));
    std::map<std::string, std::string> verbose = pcikit::split_verbose(vv.out);
    int agreed = 0;
    std::map<std::string, int> by_field;
    for (const pcikit::Block& b : blocks) {
        SCOPED_TRACE(b.at("Slot"));
        ASSERT_TRUE(views.cards.count(b.at("Slot")));
        // The two flags widen the comparison beyond the recorded trees, which leave out the
        // drivers; -k above makes lspci print them.
        pcikit::Agreement g = pcikit::compare(*views.cards[b.at("Slot")], b, verbose[b.at("Slot")], {true, true});
        EXPECT_EQ(g.wrong, Strings{});
        EXPECT_EQ(g.missing, Strings{});
        agreed += g.agreed;
        for (const auto& f : g.by_field) by_field[f.first] += f.second;
    }
    std::cout << agreed << " fields agree on " << blocks.size() << " functions (" << pcikit::tally(by_field) << ")\n";
}

// ---- Golden reports ------------------------------------------------------------------------

const std::string WORKSTATION_GOLDEN = workstation();
// A case takes its tree either from an archive of the shared folder or from a description, and the
// other field is null. The description is a bare pointer into the string defined just above, which
// therefore has to come first in the file and must not change.
const golden::Case CASES[] = {
    {"pci-workstation", nullptr, WORKSTATION_GOLDEN.c_str()},
    {"hwloc-2pa-pcidomain32bits", "hwloc-linux/2pa-pcidomain32bits.tar.bz2", nullptr},
};
GOLDEN_REPORTS(Pci, CASES);

}  // namespace
