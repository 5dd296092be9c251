// The PCI and USB ID database: file lookup, the hwdata format, class levels,
// damaged files, and the names lspci gives for real devices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <sstream>

#include "fixture_kit.h"
#include "hw/ids.h"
#include "i18n.h"
#include "pci_kit.h"
#include "util.h"

namespace {

using namespace std::string_literals;

const char* PCI_IDS = R"(# pci.ids of the tests
#	Version: 2099.01.01

1002  Advanced Micro Devices, Inc. [AMD/ATI]
	164e  Raphael
	73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]
		1002 0e3a  Radeon RX 6900 XT
		1043 04f2  TUF Gaming RX 6800 XT
1043  ASUSTeK Computer Inc.
8086  Intel Corporation
	0d57  Demo Host Bridge
	a780  Raptor Lake-S GT1 [UHD Graphics 770]

# classes
C 00  Unclassified device
	00  Non-VGA unclassified device
C 01  Mass storage controller
	00  SCSI storage controller
	08  Non-Volatile memory controller
		01  NVMHCI
		02  NVM Express
C 06  Bridge
	00  Host bridge
	04  PCI bridge
		00  Normal decode
		01  Subtractive decode
	80  Bridge
C 0c  Serial bus controller
	03  USB controller
		00  UHCI
		30  XHCI
)";

const char* USB_IDS = R"(# usb.ids of the tests
1d6b  Linux Foundation
	0002  2.0 root hub
	0003  3.0 root hub
		0000  an interface line, ignored
046d  Logitech, Inc.
	c52b  Unifying Receiver
abcd  
	1234  Product of a nameless vendor
C 09  Hub
	00  Unused
	0001  looks like a product but follows a class line
)";

// Points the readers at a tree and reloads the database from it.
struct Loaded {
    explicit Loaded(const fixture::Tree& t) : root(t.root()) { hw::Ids::reload(); }
    fixture::Root root;
    const hw::Ids& ids = hw::Ids::instance();
};

TEST(Ids, NamesVendorsDevicesAndSubsystems) {
    fixture::Tree t;
    t.file("/usr/share/misc/pci.ids", PCI_IDS);
    t.file("/usr/share/misc/usb.ids", USB_IDS);
    Loaded l(t);
    const hw::Ids& ids = l.ids;
    EXPECT_EQ(ids.pci_ids_path(), "/usr/share/misc/pci.ids");
    EXPECT_EQ(ids.usb_ids_path(), "/usr/share/misc/usb.ids");
    EXPECT_EQ(ids.pci_vendor(0x1002), "Advanced Micro Devices, Inc. [AMD/ATI]");
    EXPECT_EQ(ids.pci_device(0x1002, 0x73bf), "Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]");
    EXPECT_EQ(ids.pci_device(0x8086, 0x164e), "");  // a device of another vendor
    EXPECT_EQ(ids.pci_subsystem(0x1043, 0x04f2, 0x1002, 0x73bf), "TUF Gaming RX 6800 XT");
    // not listed under the device: the subsystem vendor's name, or nothing
    EXPECT_EQ(ids.pci_subsystem(0x1043, 0x9999, 0x1002, 0x73bf), "ASUSTeK Computer Inc.");
    EXPECT_EQ(ids.pci_subsystem(0x1043, 0x04f2, 0x1002, 0x164e), "ASUSTeK Computer Inc.");
    EXPECT_EQ(ids.pci_subsystem(0x5555, 0x0001, 0x1002, 0x73bf), "");

    EXPECT_EQ(ids.usb_vendor(0x1d6b), "Linux Foundation");
    EXPECT_EQ(ids.usb_device(0x1d6b, 0x0003), "3.0 root hub");
    EXPECT_EQ(ids.usb_device(0x1d6b, 0x0000), "");  // interface lines are not products
    EXPECT_EQ(ids.usb_vendor(0xabcd), "");
    EXPECT_EQ(ids.usb_device(0xabcd, 0x1234), "Product of a nameless vendor");
    // the class section neither names vendors nor lends products to the last one
    EXPECT_EQ(ids.usb_device(0xabcd, 0x0001), "");
    EXPECT_EQ(ids.usb_vendor(0x0009), "");
}

// Files out of id order and ids given twice: every entry is found, and a
// later line replaces an earlier one, in the ID files and the built-in
// class names alike. The database answers the same after a reload, and
// usb.ids is read at the first USB lookup.
TEST(Ids, EntriesOutOfOrderAndGivenTwice) {
    fixture::Tree t;
    t.file("/usr/share/misc/pci.ids",
           "8086  Intel Corporation\n\tb000  Late device\n\ta000  Earlier device\n"
           "1002  AMD\n\t0001  First\n\t\t1043 0002  Sub two\n\t\t1043 0001  Sub one\n"
           "8086  Intel again\n\ta000  Replaced device\n"
           "C 06  Bridge of the file\n\t04  PCI bridge\nC 01  Storage\n\t08  NVM\nC 06  Bridge again\n");
    t.file("/usr/share/misc/usb.ids", "1d6b  Linux Foundation\n\t0003  3.0\n\t0002  2.0\n046d  Logitech\n1d6b  Again\n");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Loaded l(t);
        const hw::Ids& ids = l.ids;
        EXPECT_EQ(ids.pci_vendor(0x8086), "Intel again");
        EXPECT_EQ(ids.pci_vendor(0x1002), "AMD");
        EXPECT_EQ(ids.pci_device(0x8086, 0xb000), "Late device");
        EXPECT_EQ(ids.pci_device(0x8086, 0xa000), "Replaced device");
        EXPECT_EQ(ids.pci_device(0x1002, 0x0001), "First");
        EXPECT_EQ(ids.pci_subsystem(0x1043, 0x0001, 0x1002, 0x0001), "Sub one");
        EXPECT_EQ(ids.pci_subsystem(0x1043, 0x0002, 0x1002, 0x0001), "Sub two");
        EXPECT_EQ(ids.pci_class(0x060000), "Bridge again");
        EXPECT_EQ(ids.pci_class(0x060401), "PCI bridge");
        EXPECT_EQ(ids.pci_class(0x010802), "NVM");
        EXPECT_EQ(ids.pci_class(0x020000), "Network controller") << "built in";
        EXPECT_EQ(ids.usb_device(0x1d6b, 0x0002), "2.0");
        EXPECT_EQ(ids.usb_device(0x1d6b, 0x0003), "3.0");
        EXPECT_EQ(ids.usb_vendor(0x1d6b), "Again");
        EXPECT_EQ(ids.usb_vendor(0x046d), "Logitech");
    }
    // usb.ids is read at the first USB lookup, not with the database
    Loaded l(t);
    t.remove("/usr/share/misc/usb.ids");
    EXPECT_EQ(l.ids.usb_ids_path(), "/usr/share/misc/usb.ids");
    EXPECT_EQ(l.ids.usb_vendor(0x046d), "");
    EXPECT_EQ(l.ids.usb_device(0x1d6b, 0x0002), "");
}

// pci.ids is read again at each vendor's first lookup: a file changed since
// the database was built gives no name of another vendor and no crash.
TEST(Ids, PciFileChangedAfterLoadGivesNoWrongNames) {
    fixture::Tree t;
    t.file("/usr/share/misc/pci.ids", "1002  AMD\n\t0001  First\n8086  Intel\n\t0001  Intel one\nC 06  Bridge\n");
    Loaded l(t);
    EXPECT_EQ(l.ids.pci_vendor(0x8086), "Intel");
    // the same size, the vendors swapped
    t.file("/usr/share/misc/pci.ids", "8086  Intel\n\t0001  Intel one\n1002  AMD\n\t0001  First\nC 06  Bridge\n");
    EXPECT_EQ(l.ids.pci_device(0x1002, 0x0001), "");
    EXPECT_EQ(l.ids.pci_device(0x8086, 0x0001), "Intel one") << "parsed before the change";
    t.file("/usr/share/misc/pci.ids", "8086");
    EXPECT_EQ(l.ids.pci_class(0x060400), "Bridge") << "built in";
    t.remove("/usr/share/misc/pci.ids");
    EXPECT_EQ(l.ids.pci_vendor(0x1af4), "");
}

// A code with interface 00 asks for its subclass: the names the file gives
// subclass 00 and interface 00 never stand in for the level above them.
TEST(Ids, ClassLevelsAreKeptApart) {
    fixture::Tree t;
    t.file("/usr/share/misc/pci.ids", PCI_IDS);
    Loaded l(t);
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0x060400, "PCI bridge"},          // not its interface 00, "Normal decode"
        {0x060401, "Subtractive decode"},  // a listed interface
        {0x060401 & 0xFFFF00, "PCI bridge"},
        {0x060000, "Host bridge"},         // subclass 00 is not the base class
        {0x060042, "Host bridge"},         // unlisted interface: the subclass
        {0x065500, "Bridge"},              // unlisted subclass: the base class
        {0x068000, "Bridge"},              // the subclass that shares the base's name
        {0x0c0330, "XHCI"},
        {0x0c0300, "USB controller"},      // not "UHCI"
        {0x010802, "NVM Express"},
        {0x010000, "SCSI storage controller"},
        {0x000000, "Non-VGA unclassified device"},
        {0x030000, "Display controller"},  // only the built-in name of base 03
        {0x400000, "Coprocessor"},
        {0xff0000, "Unassigned class"},
        {0x7f0000, ""},                    // neither built in nor in the file
    };
    for (const auto& c : cases) EXPECT_EQ(l.ids.pci_class(c.code), c.name) << std::hex << c.code;
}

TEST(Ids, WithoutFilesOnlyBuiltInClassesAreNamed) {
    fixture::Tree t;
    t.dir("/usr/share/misc/");
    Loaded l(t);
    const hw::Ids& ids = l.ids;
    EXPECT_EQ(ids.pci_ids_path(), "");
    EXPECT_EQ(ids.usb_ids_path(), "");
    EXPECT_EQ(ids.pci_vendor(0x8086), "");
    EXPECT_EQ(ids.pci_device(0x8086, 0x0d57), "");
    EXPECT_EQ(ids.pci_subsystem(0x1043, 0x04f2, 0x1002, 0x73bf), "");
    EXPECT_EQ(ids.usb_vendor(0x1d6b), "");
    EXPECT_EQ(ids.usb_device(0x1d6b, 0x0002), "");
    EXPECT_EQ(ids.pci_class(0x0c0330), "Serial bus controller");
    EXPECT_EQ(ids.pci_class(0x060400), "Bridge");
    EXPECT_EQ(ids.usb_class(0x09), std::string(tr("usbclass.hub")));
}

TEST(Ids, UsbClassesComeFromTheBuiltInTable) {
    fixture::Tree t;
    t.file("/usr/share/misc/usb.ids", "C 04  Named in the file\n");
    Loaded l(t);
    const hw::Ids& ids = l.ids;
    EXPECT_EQ(ids.usb_class(0x09), std::string(tr("usbclass.hub")));
    EXPECT_EQ(ids.usb_class(0x01), std::string(tr("tree.audio")));
    EXPECT_EQ(ids.usb_class(0xe0), std::string(tr("sec.wireless")));
    EXPECT_EQ(ids.usb_class(0xff), std::string(tr("usbclass.vendor_specific")));
    EXPECT_EQ(ids.usb_class(0x0a), "CDC Data");
    EXPECT_EQ(ids.usb_class(0x12), "USB Type-C Bridge");
    EXPECT_EQ(ids.usb_class(0x3c), "I3C");
    EXPECT_EQ(ids.usb_class(0x04), "");  // the file is not consulted
    EXPECT_EQ(ids.usb_class(0x0c), "");

    // translated rows follow the language, fixed names do not
    I18n& i18n = I18n::instance();
    std::string previous = i18n.language();
    i18n.set_language("en");
    EXPECT_EQ(ids.usb_class(0x09), "Hub");
    EXPECT_EQ(ids.usb_class(0x03), "Input device");
    i18n.set_language("de");
    EXPECT_EQ(ids.usb_class(0x03), "Eingabegerät");
    EXPECT_EQ(ids.usb_class(0x0a), "CDC Data");
    i18n.set_language(previous);
}

TEST(Ids, FileLocationsAreTriedInOrder) {
    fixture::Tree t;
    t.file("/usr/share/misc/pci.ids", "1002  from misc\n");
    t.file("/usr/share/hwdata/pci.ids", "1002  from hwdata\n");
    t.file("/var/lib/usbutils/usb.ids", "1d6b  from usbutils\n");
    t.file("/usr/local/share/hwdata/usb.ids", "1d6b  from local\n");
    t.file("/snap/corvella/x1/usr/share/misc/pci.ids", "1002  from the snap\n");
    {
        Loaded l(t);
        EXPECT_EQ(l.ids.pci_ids_path(), "/usr/share/hwdata/pci.ids");
        EXPECT_EQ(l.ids.pci_vendor(0x1002), "from hwdata");
        EXPECT_EQ(l.ids.usb_ids_path(), "/var/lib/usbutils/usb.ids");
    }
    const char* old = std::getenv("SNAP");
    std::string saved = old ? old : "";
    ::setenv("SNAP", "/snap/corvella/x1", 1);
    {
        Loaded l(t);
        EXPECT_EQ(l.ids.pci_ids_path(), "/snap/corvella/x1/usr/share/misc/pci.ids");
        EXPECT_EQ(l.ids.pci_vendor(0x1002), "from the snap");
        EXPECT_EQ(l.ids.usb_ids_path(), "/var/lib/usbutils/usb.ids");
    }
    if (old)
        ::setenv("SNAP", saved.c_str(), 1);
    else
        ::unsetenv("SNAP");
}

// Damaged lines are dropped together with whatever would hang below them;
// good lines before and after still load, and nothing is filed under the
// wrong parent.
TEST(Ids, DamagedPciLinesAreSkipped) {
    const std::string good_before = "1002  AMD\n\t164e  Raphael\n";
    const std::string good_after = "8086  Intel\n\t0d57  Host\n\t\t1043 0001  Board\n";
    const struct {
        const char* what;
        std::string damage;
    } cases[] = {
        {"bad hex vendor", "zz86  Bad\n\t1234  Orphan\n\t\t1043 0001  Orphan sub\n"},
        {"0x prefix", "0x12  Bad\n\t1234  Orphan\n"},
        {"bad hex device", "\tzz34  Bad\n\t\t1043 0001  Orphan sub\n"},
        {"bad subsystem", "\t\t10x3 0001  Bad\n\t\t1043-0001  Bad\n\t\t10430001  Bad\n"},
        {"long vendor line", "1234  " + std::string(100000, 'A') + "\n\t1234  Orphan\n"},
        {"long device line", "\t1234  " + std::string(100000, 'B') + "\n\t\t1043 0001  Orphan sub\n"},
        {"NUL in vendor", "1234  Ba\0d\n\t1234  Orphan\n"s},
        {"NUL in device", "\t1234  Ba\0d\n\t\t1043 0001  Orphan sub\n"s},
        {"spaces for tabs", "    1234  Indented\n\t1234  Orphan\n"},
        {"too deep", "\t\t\t1234  Deep\n\t\t\t\t1043 0001  Deeper\n"},
        {"no name", "1234\n\t1234  Orphan of 1234\n"},
        {"id without separator", "1234Joined\n\t1234  Orphan\n"},
        {"bad class line", "C zz  Bad class\n\t04  Orphan subclass\n\t\t00  Orphan interface\n"},
        {"truncated id", "\t16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hw::Ids ids = hw::Ids::from_text(good_before + c.damage + "\n" + good_after, "");
        EXPECT_EQ(ids.pci_vendor(0x1002), "AMD");
        EXPECT_EQ(ids.pci_device(0x1002, 0x164e), "Raphael");
        EXPECT_EQ(ids.pci_vendor(0x8086), "Intel");
        EXPECT_EQ(ids.pci_device(0x8086, 0x0d57), "Host");
        EXPECT_EQ(ids.pci_subsystem(0x1043, 0x0001, 0x8086, 0x0d57), "Board");
        // nothing of the damage landed anywhere
        EXPECT_EQ(ids.pci_device(0x1002, 0x1234), "");
        EXPECT_EQ(ids.pci_device(0x0000, 0x1234), "");
        EXPECT_EQ(ids.pci_subsystem(0x1043, 0x0001, 0x1002, 0x164e), "");
        EXPECT_EQ(ids.pci_vendor(0x0000), "");
        EXPECT_EQ(ids.pci_class(0x060400), "Bridge");
    }
    // a vendor without a name still owns its devices
    hw::Ids ids = hw::Ids::from_text("1234\n\t0001  Child\n", "");
    EXPECT_EQ(ids.pci_vendor(0x1234), "");
    EXPECT_EQ(ids.pci_device(0x1234, 0x0001), "Child");
}

// A vendor's or class's entries reach to the next top-level line, whatever
// stands between: comments, empty lines, deeper damage; a class line without
// a name still opens its section; a vendor given twice collects both parts.
TEST(Ids, EntriesBelongToTheTopLevelLineAbove) {
    hw::Ids ids = hw::Ids::from_text(
        "1002  AMD\n\t0001  One\n# a comment\n\n\r\n\t0002  Two\n\t\tzz  damaged\n\t\t1043 0003  Three\n"
        "\t# an indented comment is an unreadable device line\n\t\t1043 0004  Orphan\n"
        "C 06\n\t04  PCI bridge\n\t\t01  Subtractive decode\n"
        "1002\n\t0005  Five\n"
        "C 06  Bridge of the file\n\t80  Other bridge\n",
        "");
    EXPECT_EQ(ids.pci_vendor(0x1002), "AMD") << "the nameless second part keeps the name";
    EXPECT_EQ(ids.pci_device(0x1002, 0x0002), "Two");
    EXPECT_EQ(ids.pci_device(0x1002, 0x0005), "Five");
    EXPECT_EQ(ids.pci_subsystem(0x1043, 0x0003, 0x1002, 0x0002), "Three");
    EXPECT_EQ(ids.pci_subsystem(0x1043, 0x0004, 0x1002, 0x0002), "") << "its device line was unreadable";
    EXPECT_EQ(ids.pci_class(0x060401), "Subtractive decode");
    EXPECT_EQ(ids.pci_class(0x068000), "Other bridge");
    EXPECT_EQ(ids.pci_class(0x060000), "Bridge of the file");
    EXPECT_EQ(ids.pci_class(0x010000), "Mass storage controller") << "built in";
}

TEST(Ids, LineEndsAndTruncationAreTolerated) {
    hw::Ids ids = hw::Ids::from_text("1002  AMD \r\n\t164e  Raphael\r\n\r\n\t73bf  Nav",
                                     "1d6b  Linux Foundation\r\n\r\n\t0002  2.0 root hub\r\n\t00");
    EXPECT_EQ(ids.pci_vendor(0x1002), "AMD");
    EXPECT_EQ(ids.pci_device(0x1002, 0x164e), "Raphael");
    EXPECT_EQ(ids.pci_device(0x1002, 0x73bf), "Nav");
    EXPECT_EQ(ids.usb_vendor(0x1d6b), "Linux Foundation");
    EXPECT_EQ(ids.usb_device(0x1d6b, 0x0002), "2.0 root hub");
}

TEST(Ids, DamagedUsbLinesAreSkipped) {
    const std::string text = std::string("1d6b  Linux Foundation\n\t0002  2.0 root hub\n") +
                             "zz6b  Bad vendor\n\t0003  Orphan\n" +
                             "046d  Logitech\n\tzz2b  Bad product\n\t" + std::string(50000, 'x') + "\n" +
                             "\tc5\0b  NUL\n"s + "\tc52b  Unifying Receiver\n" +
                             "12\0" "4  NUL vendor\n\t0001  Orphan\n"s +
                             "8087  Intel Corp.\n\t0024  Hub\n";
    hw::Ids ids = hw::Ids::from_text("", text);
    EXPECT_EQ(ids.usb_device(0x1d6b, 0x0002), "2.0 root hub");
    EXPECT_EQ(ids.usb_device(0x1d6b, 0x0003), "");
    EXPECT_EQ(ids.usb_device(0x046d, 0xc52b), "Unifying Receiver");
    EXPECT_EQ(ids.usb_device(0x046d, 0x0001), "");
    EXPECT_EQ(ids.usb_device(0x8087, 0x0024), "Hub");
    EXPECT_EQ(ids.usb_vendor(0x0000), "");
}

// Megabytes of random bytes between good entries: no crash, no hang, and the
// good entries on either side are read.
TEST(Ids, GarbageAroundGoodEntries) {
    std::mt19937 rng(20261221);
    std::string garbage(4u << 20, '\0');
    for (char& c : garbage) c = static_cast<char>(rng());
    // many short lines too, of tabs, digits and blanks
    std::string lines;
    const char alphabet[] = "\t\t\t 0123456789abcdefC\n\n";
    for (int i = 0; i < 1 << 20; ++i) lines += alphabet[rng() % (sizeof alphabet - 1)];
    std::string pci = "1002  AMD\n\t164e  Raphael\n" + garbage + "\n" + lines + "\n8086  Intel\n\t0d57  Host\n";
    std::string usb = "1d6b  Linux Foundation\n" + garbage + "\n" + lines + "\n8087  Intel Corp.\n\t0024  Hub\n";
    hw::Ids ids = hw::Ids::from_text(pci, usb);
    EXPECT_EQ(ids.pci_device(0x1002, 0x164e), "Raphael");
    EXPECT_EQ(ids.pci_device(0x8086, 0x0d57), "Host");
    EXPECT_EQ(ids.usb_vendor(0x1d6b), "Linux Foundation");
    EXPECT_EQ(ids.usb_device(0x8087, 0x0024), "Hub");
    EXPECT_EQ(ids.pci_class(0x0c0330), "Serial bus controller");

    fixture::Tree t;
    t.file("/usr/share/misc/pci.ids", pci);
    Loaded l(t);
    EXPECT_EQ(l.ids.pci_device(0x8086, 0x0d57), "Host");
}

// ---- The real database against lspci ---------------------------------------

// "Intel Corporation [8086]" -> {"Intel Corporation", "8086"}
// lspci -vmm -nn of the shared PCI dumps, made with pci.ids 2023.04.10: the
// names of vendors, devices, subsystems and classes (class and subclass)
// of every device, looked up by the ids in the brackets.
TEST(IdsReal, NamesAgreeWithLspci) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    fixture::Root root("");
    hw::Ids::reload();
    const hw::Ids& ids = hw::Ids::instance();
    if (ids.pci_ids_path().empty()) GTEST_SKIP() << "no pci.ids installed";
    const std::string version = pcikit::ids_version(pcikit::read_host_file(ids.pci_ids_path()));
    if (version != "2023.04.10") GTEST_SKIP() << "pci.ids " << version << " differs from the dumps' 2023.04.10";
    int compared = 0;
    for (const auto& f : fixture::shared_files("pci", ".vmm.txt")) {
        for (const auto& b : pcikit::vmm_blocks(pcikit::read_host_file(fixture::shared("pci/" + f)))) {
            SCOPED_TRACE(f + " " + b.at("Slot"));
            auto vendor = pcikit::name_and_id(b.at("Vendor"));
            auto device = pcikit::name_and_id(b.at("Device"));
            auto cls = pcikit::name_and_id(b.at("Class"));
            uint16_t v = static_cast<uint16_t>(util::parse_hex(vendor.second, 0));
            uint16_t d = static_cast<uint16_t>(util::parse_hex(device.second, 0));
            // lspci writes "Unknown vendor" and "Device" where the database has nothing
            EXPECT_EQ(ids.pci_vendor(v), vendor.first == "Unknown vendor" ? "" : vendor.first);
            EXPECT_EQ(ids.pci_device(v, d), device.first == "Device" ? "" : device.first);
            EXPECT_EQ(ids.pci_class(util::parse_hex(cls.second, 0) << 8), cls.first);
            compared += 3;
            if (b.count("SVendor")) {
                auto sv = pcikit::name_and_id(b.at("SVendor"));
                auto sd = pcikit::name_and_id(b.at("SDevice"));
                uint16_t svi = static_cast<uint16_t>(util::parse_hex(sv.second, 0));
                uint16_t sdi = static_cast<uint16_t>(util::parse_hex(sd.second, 0));
                EXPECT_EQ(ids.pci_vendor(svi), sv.first == "Unknown vendor" ? "" : sv.first);
                // lspci names an unlisted subsystem its own way; compare the listed ones
                std::string sub = ids.pci_subsystem(svi, sdi, v, d);
                if (sub != ids.pci_vendor(svi)) {
                    EXPECT_EQ(sub, sd.first);
                    ++compared;
                }
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 150);
}

TEST(IdsReal, UsbDatabaseIsRead) {
    fixture::Root root("");
    hw::Ids::reload();
    const hw::Ids& ids = hw::Ids::instance();
    if (ids.usb_ids_path().empty()) GTEST_SKIP() << "no usb.ids installed";
    EXPECT_EQ(ids.usb_vendor(0x1d6b), "Linux Foundation");
    EXPECT_EQ(ids.usb_device(0x1d6b, 0x0002), "2.0 root hub");
    EXPECT_EQ(ids.usb_device(0x1d6b, 0x0003), "3.0 root hub");
    EXPECT_EQ(ids.usb_vendor(0x8087), "Intel Corp.");
}

}  // namespace
