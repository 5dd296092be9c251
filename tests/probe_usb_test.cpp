// The USB page: the scan of /sys/bus/usb/devices (tree order, depths,
// interfaces, names from the device and from usb.ids), the tree card, the
// bus selector, the device cards, when the tab exists, and damaged input.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bus_trees.h"
#include "fixture_kit.h"
#include "golden_kit.h"
#include "hw/ids.h"
#include "i18n.h"
#include "probe.h"
#include "util.h"

namespace {

using probe::Card;
using probe::Page;
using probe::Row;
using Strings = std::vector<std::string>;
using bustrees::card;
using bustrees::rows_of;
using bustrees::Machine;
using bustrees::titles;
using bustrees::USB_IDS;
using bustrees::value;
using bustrees::desk;
using bustrees::device;
using bustrees::root_hub;

// Request -1 is the "all" value of the bus selector. The desk then shows three root hubs with five
// devices on bus 1 and one on bus 2: nine tree rows, but a count of 6 and seven cards, the tree
// card included.
TEST(UsbPage, TreeInBusAndPortOrder) {
    Machine m(desk());
    ASSERT_TRUE(probe::has_usb());
    Page p = probe::collect_usb_page(-1);
    EXPECT_EQ(p.headline, tr("tree.usb"));
    EXPECT_EQ(p.subline, I18n::instance().trf("summary.n_devices", 6));
    ASSERT_EQ(p.stats.size(), 2u);
    EXPECT_EQ(p.stats[0].label, tr("tree.usb"));
    EXPECT_EQ(p.stats[0].value, "6") << "root hubs are not counted";
    EXPECT_EQ(p.stats[1].label, tr("f.speed"));
    // The fastest device sets this value: 2-1 with 10 Gbit/s. Root hubs do not take part, as
    // BusSelector shows with a 5 Gbit/s hub on a bus that carries nothing else.
    EXPECT_EQ(p.stats[1].value, "10 Gbit/s");

    ASSERT_FALSE(p.cards.empty());
    const Card& tree = p.cards[0];
    EXPECT_EQ(tree.title, tr("tree.usb"));
    EXPECT_TRUE(tree.wide);
    EXPECT_EQ(tree.kind, probe::CardKind::Rows);
    // Each string is a row's name, its three columns joined by " | ", the side text in parentheses
    // and the node name in brackets. The indent, four spaces a level, belongs to the name. A
    // device without ports keeps an empty third column, hence the two spaces before "(USB". Ports
    // compare as numbers, so 1-1.10 follows 1-1.2.
    EXPECT_EQ(rows_of(&tree),
              (Strings{
                  "USB controller 1 = 480 Mbit/s | Hub | 12\u00d7 Port (USB 2.0 High-Speed) [usb1]",
                  "    GenesysLogic USB2.1 Hub = 480 Mbit/s | Hub | 10\u00d7 Port (USB 2.0 High-Speed) [1-1]",
                  "        Logitech USB Keyboard = 1.5 Mbit/s | Input device |  (USB 1.0 Low-Speed) [1-1.1]",
                  "        USB SanDisk 3.2Gen1 = 480 Mbit/s | Storage |  (USB 2.0 High-Speed) [1-1.2]",
                  "        Logitech, Inc. C270 HD WEBCAM = 480 Mbit/s | Video device, Audio |  (USB 2.0 High-Speed) [1-1.10]",
                  "    ffee:0001 = 12 Mbit/s | Vendor specific |  (USB 1.1 Full-Speed) [1-2]",
                  "USB controller 2 = 5 Gbit/s | Hub | 4\u00d7 Port (USB 3.0 SuperSpeed) [usb2]",
                  "    Realtek RTL9210 = 10 Gbit/s | Storage |  (USB 3.1 SuperSpeed+) [2-1]",
                  "USB controller 3 = 480 Mbit/s | Hub | 2\u00d7 Port (USB 2.0 High-Speed) [usb3]",
              }));
    // The column count stays at three even where a value is empty; the live and locked fields stay
    // unset on tree rows.
    for (const Row& r : tree.rows) {
        EXPECT_EQ(r.cols.size(), 3u);
        EXPECT_EQ(r.live, "");
        EXPECT_FALSE(r.locked);
    }
    // one card per device that is no root hub, in tree order
    EXPECT_EQ(titles(p), (Strings{tr("tree.usb"), "GenesysLogic USB2.1 Hub", "Logitech USB Keyboard",
                                  "USB SanDisk 3.2Gen1", "Logitech, Inc. C270 HD WEBCAM", "ffee:0001",
                                  "Realtek RTL9210"}));
}

TEST(UsbPage, DeviceCardsWithTheirInterfaces) {
    Machine m(desk());
    Page p = probe::collect_usb_page(-1);
    const Card* hub = card(p, "GenesysLogic USB2.1 Hub");
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->subtitle, "05e3:0610");
    // The whole card is compared, so the order of rows matters as well as their text. Serial
    // number and removable state have no row here because this hub gives neither. Interface rows
    // come last: the label is the part of the node name after the colon, followed by the class
    // and, in parentheses, the driver.
    EXPECT_EQ(rows_of(hub), (Strings{
                                "Vendor = GenesysLogic [manufacturer]",
                                "Product = USB2.1 Hub [product]",
                                "Class = Hub [bInterfaceClass]",
                                "USB version = 2.10 [version]",
                                "Speed = 480 Mbit/s (USB 2.0 High-Speed) [speed]",
                                "Maximum power = 100 mA [bMaxPower]",
                                "Bus = 1 [busnum]",
                                "Device number = 2 [devnum]",
                                "Port = 1-1 [devpath]",
                                "Ports = 10\u00d7 Port [maxchild]",
                                "1.0 = Hub (hub) [1-1:1.0]",
                            }));
    const Card* keyboard = card(p, "Logitech USB Keyboard");
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(value(keyboard, tr("f.class")), "Input device") << "two interfaces of one class: once";
    EXPECT_EQ(value(keyboard, tr("f.removable")), tr("common.yes"));
    EXPECT_EQ(value(keyboard, tr("f.max_child")), "-");
    // The class row merges equal classes, but the interfaces keep a row each, so the second one
    // can still be found by its own label.
    EXPECT_EQ(value(keyboard, "1.1"), "Input device");

    const Card* stick = card(p, "USB SanDisk 3.2Gen1");
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(value(stick, tr("f.serial")), "4C530001240528117153");
    // The number and its unit are set apart by a space. A value without the unit is shown as it
    // stands, as in "50" on the ffee:0001 card below.
    EXPECT_EQ(value(stick, tr("f.max_power")), "224 mA");
    EXPECT_EQ(value(stick, tr("f.vendor")), "USB") << "the device's own strings, trimmed";

    const Card* cam = card(p, "Logitech, Inc. C270 HD WEBCAM");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(value(cam, tr("f.vendor")), "Logitech, Inc.") << "from usb.ids without a manufacturer string";
    // A dash is what the lookup yields for a value the device does not have; the webcam gives
    // neither a serial number nor a removable state.
    EXPECT_EQ(value(cam, tr("f.serial")), "-");
    EXPECT_EQ(value(cam, tr("f.removable")), "-");
    Strings rows = rows_of(cam);
    // Without this check a shorter card would make rows.end() - 4 point before the start of the
    // vector, which is undefined behaviour and not a failed test.
    ASSERT_GE(rows.size(), 4u);
    Strings ifaces(rows.end() - 4, rows.end());
    EXPECT_EQ(ifaces, (Strings{"1.0 = Video device (uvcvideo) [1-1.10:1.0]", "1.1 = Video device (uvcvideo) [1-1.10:1.1]",
                               "1.2 = Audio (snd-usb-audio) [1-1.10:1.2]", "1.3 = Audio (snd-usb-audio) [1-1.10:1.3]"}));

    // no strings, ids the database does not know, interfaces without driver
    const Card* odd = card(p, "ffee:0001");
    ASSERT_NE(odd, nullptr);
    // Vendor, product and version have no row when nothing supplies them. Interface 1.1 has a
    // class without a name here, so its row shows the raw code 04, while the class row above lists
    // just the named class.
    EXPECT_EQ(rows_of(odd), (Strings{
                                "Class = Vendor specific [bInterfaceClass]",
                                "Speed = 12 Mbit/s (USB 1.1 Full-Speed) [speed]",
                                "Maximum power = 50 [bMaxPower]",
                                "Bus = 1 [busnum]",
                                "Device number = 6 [devnum]",
                                "Port = 1-2 [devpath]",
                                "1.0 = Vendor specific (no driver) [1-2:1.0]",
                                "1.1 = 04 (no driver) [1-2:1.1]",
                            }));
}

TEST(UsbPage, BusSelector) {
    Machine m(desk());
    Page all = probe::collect_usb_page(-1);
    EXPECT_EQ(all.selector.label, tr("usb.controller"));
    // bus 3 carries nothing but its root hub: no option, still in the tree
    EXPECT_EQ(all.selector.options, (Strings{tr("value.all"), "Bus 1  (5)", "Bus 2  (1)"}));
    // These values run parallel to the options: the entry at an index is the number to pass to
    // collect_usb_page for the option at that index, with -1 for all buses.
    EXPECT_EQ(all.selector.values, (std::vector<int32_t>{-1, 1, 2}));
    EXPECT_EQ(all.selector.selected, 0);

    Page two = probe::collect_usb_page(2);
    // This is an index into the options, not a bus number; the two merely coincide here. Request
    // -1 gives index 0, and bus 2 stands at index 2, after "all" and bus 1.
    EXPECT_EQ(two.selector.selected, 2);
    EXPECT_EQ(two.stats[0].value, "1");
    EXPECT_EQ(two.stats[1].value, "10 Gbit/s");
    EXPECT_EQ(two.subline, I18n::instance().trf("summary.n_devices", 1));
    EXPECT_EQ(titles(two), (Strings{tr("tree.usb"), "Realtek RTL9210"}));
    // The tree keeps the root hub of the chosen bus, so one device makes two rows: usb2 first,
    // then 2-1. Count, speed and cards are narrowed to the same bus.
    ASSERT_EQ(two.cards[0].rows.size(), 2u);
    EXPECT_EQ(two.cards[0].rows[0].note, "usb2");

    Page one = probe::collect_usb_page(1);
    EXPECT_EQ(one.stats[1].value, "480 Mbit/s");
    // Root hub usb1 and the five devices below it. The speed falls to 480 Mbit/s because the 10
    // Gbit/s device sits on bus 2.
    EXPECT_EQ(one.cards[0].rows.size(), 6u);

    // a bus that carries no devices (any more) shows them all
    for (int gone : {3, 9, -5}) {
        // Bus 3 exists but has just its root hub, bus 9 is not there, and -5 is no bus number.
        // Each request falls back to index 0 with the same cards as request -1, so a stale
        // selection never leaves the page empty.
        Page p = probe::collect_usb_page(gone);
        EXPECT_EQ(p.selector.selected, 0) << gone;
        EXPECT_EQ(titles(p), titles(all)) << gone;
    }

    // one bus with devices: no selector
    Machine single(std::string(USB_IDS) + root_hub(1, "0002", "480", 2) +
                   device("1-1", {"idVendor = 046d", "idProduct = c31c", "busnum = 1", "speed = 12"}) +
                   device("1-2", {"idVendor = 046d", "idProduct = 0825", "busnum = 1", "speed = 480"}) +
                   root_hub(2, "0003", "5000", 2));
    // The scan now reads the second machine, although the first is still in scope. Bus 2 has a
    // root hub alone, so bus 1 is the sole candidate and the selector stays empty. The tree still
    // has four rows: usb1, 1-1, 1-2 and usb2.
    Page s = probe::collect_usb_page(-1);
    EXPECT_TRUE(s.selector.options.empty());
    EXPECT_EQ(s.stats[0].value, "2");
    EXPECT_EQ(s.stats[1].value, "480 Mbit/s");
    EXPECT_EQ(titles(s), (Strings{tr("tree.usb"), "Logitech, Inc. Keyboard K120", "Logitech, Inc. Webcam C270"}));
    EXPECT_EQ(s.cards[0].rows.size(), 4u);
    Page s2 = probe::collect_usb_page(2);
    EXPECT_EQ(titles(s2), titles(s)) << "without a selector every bus is shown";
}

// Tree order and depth from the node names alone, whatever the listing's order.
TEST(UsbPage, TreeOrderAndDepth) {
    std::string desc;
    // The names are shuffled on purpose, and 1-1.4.2 has no parent 1-1.4 in the list, so neither
    // listing order nor a parent lookup can produce the expected tree.
    for (const char* n : {"usb2", "2-1", "1-1.10", "1-1", "usb1", "1-1.1", "1-1.2", "1-1.4.2", "10-1", "usb10"}) {
        std::string node = n;
        // The bus number is cut from the name: "usb10" gives 10, and "1-1.4.2" gives 1, the part
        // before the dash. The product equals the node name, which makes the rows below easy to
        // match.
        std::string bus = util::starts_with(node, "usb") ? node.substr(3) : node.substr(0, node.find('-'));
        desc += device(node, {"idVendor = 1234", "idProduct = 0001", "product = " + node, "busnum = " + bus});
    }
    desc += "/sys/bus/usb/devices/1-1:1.0/bInterfaceClass = 09\n"
            "/sys/bus/usb/devices/2-1:1.0/bInterfaceClass = 03\n"
            "/sys/bus/usb/devices/3-1/product = no idVendor\n";
    Machine m(desc);
    Page p = probe::collect_usb_page(-1);
    Strings names;
    for (const Row& r : p.cards[0].rows) names.push_back(r.name);
    // Depth follows from the name: one level for the port after the dash and one more per dot. So
    // 1-1 is indented by 4 spaces, 1-1.1 by 8 and 1-1.4.2 by 12. Numeric order puts bus 10 after
    // bus 2 and port 10 after port 4.
    EXPECT_EQ(names, (Strings{"USB controller 1", "    1-1", "        1-1.1", "        1-1.2",
                              "            1-1.4.2", "        1-1.10", "USB controller 2", "    2-1",
                              "USB controller 10", "    10-1"}));
    EXPECT_EQ(value(card(p, "1-1"), "1.0"), "Hub");
    EXPECT_EQ(value(card(p, "2-1"), "1.0"), "Input device");
    EXPECT_EQ(card(p, "3-1"), nullptr) << "no idVendor: no device";
}

// One device at a time: names, speeds and modes, power, removable, classes.
TEST(UsbPage, OneDeviceAtATime) {
    // Each case describes the attribute files of one device, 1-1, below a fixed root hub. For
    // "tree" the three columns are joined even when empty: a hub without a speed gives " | Hub |
    // 4× Port", and an unknown speed gives three empty columns with no side text.
    struct Case {
        const char* what;
        Strings files;
        const char* label;  // "title", "tree": the tree row's columns and side text
        const char* want;
    } cases[] = {
        {"vendor added", {"manufacturer = Acme", "product = Receiver"}, "title", "Acme Receiver"},
        {"vendor already in the name", {"manufacturer = Acme", "product = Acme USB Receiver"}, "title",
         "Acme USB Receiver"},
        {"usb.ids names", {"idVendor = 046d", "idProduct = c31c"}, "title", "Logitech, Inc. Keyboard K120"},
        {"vendor name only", {"idVendor = 046d", "idProduct = 9999"}, "title", "Logitech, Inc."},
        {"nothing known", {"idVendor = 0000", "idProduct = abcd"}, "title", "0000:abcd"},
        {"low speed", {"speed = 1.5"}, "tree", "1.5 Mbit/s |  |  (USB 1.0 Low-Speed)"},
        {"full speed", {"speed = 12"}, "tree", "12 Mbit/s |  |  (USB 1.1 Full-Speed)"},
        {"high speed", {"speed = 480"}, "tree", "480 Mbit/s |  |  (USB 2.0 High-Speed)"},
        {"super speed", {"speed = 5000"}, "tree", "5 Gbit/s |  |  (USB 3.0 SuperSpeed)"},
        {"super speed plus", {"speed = 10000"}, "tree", "10 Gbit/s |  |  (USB 3.1 SuperSpeed+)"},
        {"gen 2x2", {"speed = 20000"}, "tree", "20 Gbit/s |  |  (USB 3.2 SuperSpeed+)"},
        {"usb4", {"speed = 40000"}, "tree", "40 Gbit/s |  |  (USB4)"},
        {"unknown speed", {"speed = unknown"}, "tree", " |  | "},
        {"hub by its device class", {"bDeviceClass = 09", "maxchild = 4"}, "tree", " | Hub | 4\u00d7 Port"},
        {"ports", {"maxchild = 4"}, "Ports", "4\u00d7 Port"},
        {"no ports", {"maxchild = 0"}, "Ports", "-"},
        {"zero milliamperes", {"bMaxPower = 0mA"}, "Maximum power", "0 mA"},
        {"no unit", {"bMaxPower = 500"}, "Maximum power", "500"},
        {"only the unit", {"bMaxPower = mA"}, "Maximum power", "mA"},
        {"fixed", {"removable = fixed"}, "Removable", "-"},
        {"removable", {"removable = removable"}, "Removable", "Yes"},
        {"device number", {"devnum = 17"}, "Device number", "17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Strings files = c.files;
        bool has_id = false;
        // An idVendor is what makes a node a device, so cases that do not test names get a filler
        // one. Those that bring their own must keep it, since the expected title depends on it.
        for (const std::string& f : files) has_id = has_id || util::starts_with(f, "idVendor");
        if (!has_id) files.push_back("idVendor = 1234");
        files.push_back("busnum = 1");
        Machine m(std::string(USB_IDS) + root_hub(1, "0002", "480", 2) + device("1-1", files));
        Page p = probe::collect_usb_page(-1);
        // The tree card and one device card; the root hub has no card. This also guards the index
        // 1 used below for the card and for the tree row, where row 0 is the root hub.
        ASSERT_EQ(p.cards.size(), 2u);
        const Card& dev = p.cards[1];
        std::string got;
        if (std::string(c.label) == "title") {
            got = dev.title;
        } else if (std::string(c.label) == "tree") {
            const Row& r = p.cards[0].rows[1];
            got = util::join(r.cols, " | ") + (r.extra.empty() ? "" : " (" + r.extra + ")");
        } else {
            got = value(&dev, c.label);
        }
        EXPECT_EQ(got, c.want);
    }
}

TEST(UsbPage, TabOnlyWithDevicesOrInsideASnap) {
    // The first expectations need SNAP_NAME absent, or a test run inside a snap would take the
    // hint path.
    fixture::Env no_snap("SNAP_NAME", nullptr);
    // Three ways to have no device: no usb directory, an empty device directory, and entries
    // without an idVendor (an interface and a root hub).
    for (const char* desc : {"/sys/bus/\n", "/sys/bus/usb/devices/\n",
                             "/sys/bus/usb/devices/1-1:1.0/bInterfaceClass = 03\n/sys/bus/usb/devices/usb1/busnum = 1\n"}) {
        SCOPED_TRACE(desc);
        fixture::Tree t(desc);
        fixture::Root r(t.root());
        EXPECT_FALSE(probe::has_usb());
        Page p = probe::collect_usb_page(-1);
        EXPECT_TRUE(p.headline.empty() && p.cards.empty());
        // Declared inside the loop so that it ends with the iteration; the next tree must again be
        // checked outside a snap.
        fixture::Env snap("SNAP_NAME", "corvella");
        // Inside a snap the directory alone decides about the tab: false for the first tree, true
        // for the other two. The page itself gives the hint card in all three cases.
        bool dir = util::is_dir("/sys/bus/usb/devices");
        EXPECT_EQ(probe::has_usb(), dir) << "inside a snap: the tab with the hint";
        Page s = probe::collect_usb_page(-1);
        EXPECT_EQ(s.headline, tr("tree.usb"));
        ASSERT_EQ(s.cards.size(), 1u);
        EXPECT_EQ(s.cards[0].hint, probe::snap_hint("hardware-observe"));
        EXPECT_TRUE(s.cards[0].rows.empty());
        EXPECT_TRUE(s.stats.empty());
    }
    Machine m(std::string(USB_IDS) + root_hub(1, "0002", "480", 2));
    EXPECT_TRUE(probe::has_usb()) << "a root hub alone";
    Page p = probe::collect_usb_page(-1);
    // The count is the one statistic left: with no device below the root hub there is no speed to
    // show.
    EXPECT_EQ(p.stats.size(), 1u);
    EXPECT_EQ(p.stats[0].value, "0");
    EXPECT_EQ(titles(p), (Strings{tr("tree.usb")}));
}

// The device directory is listed once per scan, whatever the number of
// devices and interfaces; no attribute file is read twice.
TEST(UsbPage, ListsTheDevicesOnce) {
    Machine m(desk());
    // This first scan fills the name database, so the log that starts afterwards can demand that
    // usb.ids is not opened again.
    probe::collect_usb_page(-1);  // usb.ids parsed
    fixture::OpenLog log;
    EXPECT_TRUE(probe::has_usb());
    EXPECT_EQ(log.dirs("/sys/bus/usb/devices"), 1);
    // Cleared because has_usb lists the directory once by itself; the page's own scan is counted
    // from zero.
    log.clear();
    Page p = probe::collect_usb_page(-1);
    EXPECT_EQ(p.cards.size(), 7u);
    EXPECT_EQ(log.dirs("/sys/bus/usb/devices"), 1);
    EXPECT_EQ(log.repeated_files("/sys/"), "");
    EXPECT_EQ(log.files("/usr/share/misc/usb.ids"), 0);
}

TEST(UsbPage, DamagedFilesGiveDefaults) {
    Machine m(std::string(USB_IDS) + R"(
        /sys/bus/usb/devices/usb1/idVendor = zz\n
        /sys/bus/usb/devices/usb1/busnum = 99999999999999999999999\n
        /sys/bus/usb/devices/1-/idVendor = 0x1d6b0000000\n
        /sys/bus/usb/devices/1-/speed = inf\n
        /sys/bus/usb/devices/1-/busnum = -1\n
        /sys/bus/usb/devices/-/idVendor = 1\n
        /sys/bus/usb/devices/1-1..3/idVendor = 1\n
        /sys/bus/usb/devices/1-1..3/speed = nan\n
        /sys/bus/usb/devices/1-1.x.2/idVendor = 1\n
        /sys/bus/usb/devices/1-1.x.2/maxchild = 4294967296\n
        /sys/bus/usb/devices/1-1.x.2/bMaxPower = \xff\xfemA\n
        /sys/bus/usb/devices/1-1.x.2:/bInterfaceClass = 123456\n
        /sys/bus/usb/devices/1-1.x.2:1.0/bInterfaceClass = \n
        /sys/bus/usb/devices/1-1.x.2:1.0/driver -> nowhere
        /sys/bus/usb/devices/usb4294967295/idVendor = 1\n
        /sys/bus/usb/devices/usb4294967295/busnum = 4294967295\n
        /sys/bus/usb/devices/4294967295-1/idVendor = 1\n
        /sys/bus/usb/devices/4294967295-1/busnum = 4294967295\n
        /sys/bus/usb/devices/4294967295-2/idVendor = 1\n
        /sys/bus/usb/devices/4294967295-2/busnum = 4294967295\n
    )");
    Page p = probe::collect_usb_page(-1);
    ASSERT_FALSE(p.cards.empty());
    // Eight entries have an idVendor file: usb1, "1-", "-", 1-1..3, 1-1.x.2, usb4294967295 and the
    // two ports of that bus. Neither an unreadable id such as "zz" nor a malformed node name drops
    // an entry.
    EXPECT_EQ(p.cards[0].rows.size(), 8u) << "every entry with an idVendor";
    EXPECT_EQ(p.stats.size(), 1u) << "no speed from inf or nan";
    // The bus numbers above include -1 and values too large for int32_t; nothing below -1, the
    // value for all buses, may reach the selector.
    for (int32_t v : p.selector.values) EXPECT_GE(v, -1);
    // Whatever bus is asked for, from "all" to the largest int, at least one card must come back.
    for (int bus : {-1, 0, 1, 4, 2147483647}) EXPECT_FALSE(probe::collect_usb_page(bus).cards.empty()) << bus;
}

// ---- Golden report ---------------------------------------------------------------------------

const std::string DESK = desk();
// The case keeps a bare pointer into DESK, so that string has to be defined before this array and
// live as long as the tests. The null pointer says that the tree comes from this text and not from
// an archive.
const golden::Case CASES[] = {
    {"usb-desk", nullptr, DESK.c_str()},
};
GOLDEN_REPORTS(Usb, CASES);

}  // namespace
