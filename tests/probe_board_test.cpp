// The mainboard page's frame and identity: DMI attributes without firmware
// placeholders, chassis names, the hypervisor, the rows of protected
// attributes, headline and subline, the identity and firmware cards, the
// chipset; real DMI trees against lstopo and SMBIOS tables against
// dmidecode; and the page of this machine against uname, /proc and
// systemd-detect-virt.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "board_kit.h"
#include "fixture_kit.h"
#include "probe_board.h"
#include "smbios_kit.h"
#include "spawn_kit.h"
#include "util.h"

namespace {

using board_kit::card;
using board_kit::titles;
using board_kit::value;
using probe::Page;
using Strings = std::vector<std::string>;

// The empty body adds nothing to BoardTest. It gives the tests below the suite name Board, because
// gtest takes the suite name from the fixture class.
class Board : public board_kit::BoardTest {};

// The raw string keeps \n as two characters and the tree turns them into a line end, so each
// attribute file ends in a newline as in sysfs. The board vendor has odd capitals and a blank at
// its end and still counts as a placeholder. "Nonesuch" starts with "None" and is kept, so the
// whole value must match and not just its start.
TEST(Dmi, PlaceholdersAreDroppedInAnyCase) {
    fixture::Tree t(R"(
        /sys/class/dmi/id/sys_vendor = LENOVO\n
        /sys/class/dmi/id/board_vendor = To Be Filled By O.E.M. \n
        /sys/class/dmi/id/board_name = DEFAULT STRING\n
        /sys/class/dmi/id/product_name = \n
        /sys/class/dmi/id/board_version = None \n
        /sys/class/dmi/id/chassis_vendor = Nonesuch\n
        /sys/class/dmi/id/board_asset_tag = S4881\nomputer Corp\n
    )");
    // dmi() takes nothing but the attribute name, so the fake root has to be in place before the
    // first call. Declared after the tree, this object is also destroyed before it.
    fixture::Root root(t.root());
    EXPECT_EQ(probe::dmi("sys_vendor"), "LENOVO");
    EXPECT_EQ(probe::dmi("board_vendor"), "");
    EXPECT_EQ(probe::dmi("board_name"), "");
    EXPECT_EQ(probe::dmi("product_name"), "");
    EXPECT_EQ(probe::dmi("board_version"), "");
    EXPECT_EQ(probe::dmi("chassis_vendor"), "Nonesuch");
    // An attribute without a file gives the same empty string as a placeholder, so a caller of
    // dmi() cannot tell the two apart.
    EXPECT_EQ(probe::dmi("missing"), "");
    EXPECT_EQ(probe::dmi("board_asset_tag"), "S4881") << "the kernel's one line, not what follows it";
}

// is_placeholder() compares the value as it stands: " none" with its leading blank is not one, so
// trimming is up to the caller. The empty string counts as a placeholder, and one test therefore
// covers both a missing value and a meaningless one.
TEST(Dmi, PlaceholderTestIsExactAndUntrimmed) {
    EXPECT_TRUE(probe::is_placeholder(""));
    EXPECT_TRUE(probe::is_placeholder("System Serial Number"));
    EXPECT_TRUE(probe::is_placeholder("0123456789"));
    EXPECT_FALSE(probe::is_placeholder(" none"));
    EXPECT_FALSE(probe::is_placeholder("To be filled"));
    EXPECT_FALSE(probe::is_placeholder("PF1ABCDE"));
}

// ---- identity helpers ---------------------------------------------------------

TEST_F(Board, ChassisNamesFollowTheLanguageWhereTheyHaveAKey) {
    // The last entries are the edges: 0 lies below the first code and 37 just above the last named
    // one, 36. Like -1 and 1000 they give an empty name and not "Unknown", which belongs to code
    // 2.
    const std::pair<int64_t, const char*> english[] = {
        {1, "Other"}, {2, "Unknown"}, {3, "Desktop"}, {5, "Pizza Box"}, {9, "Laptop"}, {10, "Notebook"},
        {12, "Docking station"}, {17, "Main server chassis"}, {23, "Rack mount chassis"}, {30, "Tablet"},
        {35, "Mini PC"}, {36, "Stick PC"}, {0, ""}, {37, ""}, {-1, ""}, {1000, ""},
    };
    for (const auto& c : english) EXPECT_EQ(probe::board::chassis_name(c.first), c.second) << c.first;
    // The language changes between two calls with the same code, so the name has to be looked up
    // when it is asked for and may not be kept from the English round.
    tabs::apply_language("de");
    EXPECT_EQ(probe::board::chassis_name(3), tr("chassis.desktop"));
    EXPECT_EQ(probe::board::chassis_name(1), tr("common.other"));
    // Without this line the one before it would also pass if the German text were missing and both
    // sides fell back to English.
    EXPECT_NE(probe::board::chassis_name(1), "Other");
    EXPECT_EQ(probe::board::chassis_name(9), "Laptop") << "a literal in every language";
}

// A processor that runs under a hypervisor and signs leaf 40000000h with
// the twelve bytes of `signature` (ebx, ecx, edx).
struct Signed {
    // May be shorter than twelve bytes; source() fills the rest with zeros.
    std::string signature;
    // Static, because the processor source is set as a plain function with a user pointer. That
    // pointer must be the Signed object itself, which has to live for as long as it is the source.
    static bool source(uint32_t leaf, uint32_t, cpuid::Regs& out, void* user) {
        const std::string& s = static_cast<Signed*>(user)->signature;
        // Clears the four registers first: leaves that set one of them leave the others at zero,
        // and the signature bytes below are put in with |=, which needs zeros to start from.
        out = cpuid::Regs();
        if (leaf == 0) out.eax = 1;
        // Bit 31 of ecx in leaf 1 is the bit by which a processor says that it runs under a
        // hypervisor.
        if (leaf == 1) out.ecx = 1u << 31;
        if (leaf == 0x40000000u) {
            // "KVMKVMKVM" has nine bytes and gets three zeros. The min() keeps 12 - size from
            // wrapping round to a huge count when a signature is longer than twelve bytes.
            std::string b = s + std::string(12 - std::min<size_t>(12, s.size()), '\0');
            uint32_t* regs[] = {&out.ebx, &out.ecx, &out.edx};
            // The lowest byte of a register holds the first character: "KVMK" becomes ebx =
            // 0x4b4d564b. The step through uint8_t matters for bytes from 80h up, such as the \xff
            // of one case below, which as a signed char would fill the higher bits with ones.
            for (int r = 0; r < 3; ++r)
                for (int i = 0; i < 4; ++i) *regs[r] |= static_cast<uint32_t>(static_cast<uint8_t>(b[4 * r + i])) << (8 * i);
        }
        // Success is reported just for leaves 0, 1 and 40000000h; a request for another leaf fails
        // with cleared registers.
        return leaf <= 1 || leaf == 0x40000000u;
    }
};

// The cases walk down the order of the sources. A DMI vendor wins over a KVM signature, and xenfs
// wins over it too. The signature counts next, and the bare flag in /proc/cpuinfo is the last
// resort, which can say that there is a hypervisor but not which one.
TEST_F(Board, TheHypervisorFromDmiThenXenfsThenTheProcessor) {
    // The doubled backslashes reach the tree as escapes and become tabs and line ends inside the
    // file, while the plain \n at the end closes the tree's own entry. The word hypervisor stands
    // between two other flags, so it must be found as a word inside the line.
    const char FLAGS[] = "/proc/cpuinfo = processor\\t: 0\\nflags\\t\\t: fpu sse2 hypervisor lahf_lm\\n\n";
    struct Case {
        const char* what;
        std::string tree;
        const char* signature;  // null: no CPUID
        const char* want;
    } cases[] = {
        {"QEMU vendor, Q35 product", "/sys/class/dmi/id/sys_vendor = QEMU\n/sys/class/dmi/id/product_name = Standard PC (Q35 + ICH9, 2009)\n", nullptr, "QEMU"},
        {"KVM in the product beats QEMU in the vendor", "/sys/class/dmi/id/sys_vendor = QEMU\n/sys/class/dmi/id/product_name = KVM Virtual Machine\n", nullptr, "KVM"},
        {"Hyper-V by vendor and product", "/sys/class/dmi/id/sys_vendor = Microsoft Corporation\n/sys/class/dmi/id/product_name = Virtual Machine\n", nullptr, "Microsoft Hyper-V"},
        {"VirtualBox through innotek", "/sys/class/dmi/id/sys_vendor = innotek GmbH\n/sys/class/dmi/id/product_name = VirtualBox\n", nullptr, "Oracle VirtualBox"},
        {"DMI decides before the processor", "/sys/class/dmi/id/sys_vendor = VMware, Inc.\n", "KVMKVMKVM", "VMware"},
        {"xenfs as written", "/sys/hypervisor/type = xen\n", "KVMKVMKVM", "xen"},
        {"a guest without DMI: the processor's signature", FLAGS, "KVMKVMKVM", "KVM"},
        {"Hyper-V signature", FLAGS, "Microsoft Hv", "Microsoft Hyper-V"},
        {"QEMU without acceleration", FLAGS, "TCGTCGTCGTCG", "QEMU"},
        {"an unknown signature in plain text", FLAGS, "NewVisor", "NewVisor"},
        {"a signature that is no text", FLAGS, "\x01\x02\xff", "Yes (hypervisor flag set)"},
        {"the flag alone", FLAGS, nullptr, "Yes (hypervisor flag set)"},
        {"bare metal", "/sys/class/dmi/id/sys_vendor = Dell Inc.\n/proc/cpuinfo = flags\\t: fpu sse2\\n\n", nullptr, ""},
        {"no flags line at all", "/proc/cpuinfo = processor\\t: 0\\n\n", nullptr, ""},
        {"hypervisor only as part of another word", "/proc/cpuinfo = flags\\t: fpu xhypervisor\\n\n", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew in each round and handed to set_source() by address. It is declared before the
        // tree and the root, so it outlives the detection that reads it.
        Signed s{c.signature ? c.signature : ""};
        // A case without a signature gets a source with no CPUID at all. Otherwise the processor
        // of the machine that runs the tests could answer, and a test run inside a virtual machine
        // would see its real hypervisor.
        if (c.signature)
            cpuid::set_source(Signed::source, &s);
        else
            cpuid::set_source(cpuid::no_cpuid, nullptr);
        fixture::Tree t(c.tree);
        fixture::Root root(t.root());
        EXPECT_EQ(probe::board::detect_virtualization(), c.want);
    }
}

// A readable file decides alone, even when the privileged record says something else. The record
// counts when the file is hidden or absent. A lock is shown just for a hidden file without
// privileged data; once that data is there, an empty or placeholder serial removes the row, since
// unlocking would bring nothing more.
TEST_F(Board, ProtectedRowsFileThenPrivilegedDataThenLocked) {
    const std::string serial = "/sys/class/dmi/id/board_serial";
    struct Case {
        const char* what;
        const char* file;   // content; "" no file; "->" a file this process cannot read
        bool privileged;
        const char* data;   // the privileged record's board_serial
        const char* want;   // "-" no row
    } cases[] = {
        {"readable", "L1HF9380025\n", false, "", "L1HF9380025"},
        {"readable, privileged data ignored", "L1HF9380025\n", true, "OTHER", "L1HF9380025"},
        {"readable placeholder: nothing to unlock", "To be filled by O.E.M.\n", false, "", "-"},
        {"hidden, no privileged data", "->", false, "", "<locked>"},
        {"hidden, privileged value", "->", true, "PF1ABCDE", "PF1ABCDE"},
        {"hidden, privileged value padded", "->", true, "  PF1ABCDE \n", "PF1ABCDE"},
        {"hidden, privileged placeholder", "->", true, "To be filled by O.E.M.", "-"},
        {"hidden, privileged data without the serial", "->", true, "", "-"},
        {"firmware without the attribute", "", false, "", "-"},
        {"no file, the privileged data has it (from the table)", "", true, "TBL-1", "TBL-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Tree t;
        // The link makes an attribute that exists but cannot be read, which has to end differently
        // from an attribute that does not exist. With an empty content nothing is created.
        if (std::string(c.file) == "->")
            t.link(serial, "/root-only");
        else if (*c.file)
            t.file(serial, c.file);
        // The record is one object shared by the whole process, and d refers to it. Assigning a
        // new RootData clears what an earlier case or test left in the fields that are not set
        // here.
        hw::RootData& d = hw::RootData::instance();
        d = hw::RootData();
        d.available = c.privileged;
        d.board_serial = c.data;
        fixture::Root root(t.root());
        probe::Card card;
        probe::board::add_protected(card, "Serial number", "board_serial");
        // One call adds one row or none. value() turns a missing row into "-", which is how the
        // table writes "no row".
        ASSERT_LE(card.rows.size(), 1u);
        EXPECT_EQ(value(&card, "Serial number"), c.want);
        // The note names the attribute whichever way the value came: from the file, from the
        // privileged record or as a lock.
        if (!card.rows.empty()) {
            EXPECT_EQ(card.rows[0].note, "board_serial");
        }
    }
}

// ---- frame and identity cards -----------------------------------------------------

TEST_F(Board, HeadlineAndSubline) {
    struct Case {
        const char* what;
        const char* tree;
        const char* headline;
        const char* subline;
        const char* type;  // the firmware card's
    } cases[] = {
        {"a KVM guest on UEFI",
         "/sys/class/dmi/id/sys_vendor = QEMU\n/sys/class/dmi/id/product_name = KVM\n/sys/class/dmi/id/chassis_type = 1\n"
         "/sys/firmware/efi/\n",
         "QEMU KVM", "Virtualization: KVM   \u00b7   Other   \u00b7   UEFI", "UEFI"},
        {"a desktop board by BIOS",
         "/sys/class/dmi/id/board_vendor = ASUSTeK COMPUTER INC.\n/sys/class/dmi/id/board_name = PRIME B450M-A\n"
         "/sys/class/dmi/id/chassis_type = 3\n",
         "ASUSTeK COMPUTER INC. PRIME B450M-A", "Desktop   \u00b7   BIOS / Legacy", "BIOS / Legacy"},
        {"no chassis type, a code without a name", "/sys/class/dmi/id/chassis_type = 99\n/proc/sys/kernel/hostname = box\n",
         "box", "BIOS / Legacy", "BIOS / Legacy"},
        {"placeholder board names: the machine line",
         "/sys/class/dmi/id/board_vendor = Default string\n/sys/class/dmi/id/board_name = Default string\n"
         "/sys/class/dmi/id/sys_vendor = Micro-Star International Co., Ltd.\n/sys/class/dmi/id/product_name = MS-7C02\n",
         "Micro-Star International Co., Ltd. MS-7C02", "BIOS / Legacy", "BIOS / Legacy"},
        {"an ARM board described by a device tree",
         "/proc/device-tree/model = Raspberry Pi 4 Model B Rev 1.4\\0\n/proc/sys/kernel/hostname = pi\n", "pi",
         "Devicetree", "Devicetree"},
        {"an x86 processor, no DMI, no UEFI (a microVM)", "/proc/cpuinfo = processor\\t: 0\\nflags\\t\\t: fpu\\n\n",
         "Unknown", "BIOS / Legacy", "BIOS / Legacy"},
        {"nothing to tell the firmware by (an s390)", "/proc/cpuinfo = vendor_id : IBM/S390\\nfeatures : esan3 zarch\\n\n",
         "Unknown", "", "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Tree t(c.tree);
        Page p = collect(t.root());
        EXPECT_EQ(p.headline, c.headline);
        EXPECT_EQ(p.subline, c.subline);
        EXPECT_TRUE(p.stats.empty());
        EXPECT_TRUE(p.selector.options.empty());
        const probe::Card* fw = card(p, "sec.firmware");
        ASSERT_NE(fw, nullptr) << "the firmware type is always known";
        EXPECT_EQ(value(fw, "Firmware type"), c.type);
    }
}

// Every card of the page, from a tree that has something for each.
const char EVERYTHING[] = R"TREE(
    /sys/class/dmi/id/board_vendor = ASUSTeK COMPUTER INC.\n
    /sys/class/dmi/id/board_name = ROG STRIX X670E-E GAMING WIFI\n
    /sys/class/dmi/id/board_version = Rev 1.xx\n
    /sys/class/dmi/id/board_asset_tag = Default string\n
    /sys/class/dmi/id/board_serial -> /root-only
    /sys/class/dmi/id/bios_vendor = American Megatrends Inc.\n
    /sys/class/dmi/id/bios_version = 2413\n
    /sys/class/dmi/id/bios_date = 03/08/2024\n
    /sys/class/dmi/id/bios_release = 5.27\n
    /sys/class/dmi/id/sys_vendor = ASUS\n
    /sys/class/dmi/id/product_name = System Product Name\n
    /sys/class/dmi/id/product_family = To be filled by O.E.M.\n
    /sys/class/dmi/id/product_sku = SKU\n
    /sys/class/dmi/id/product_serial -> /root-only
    /sys/class/dmi/id/product_uuid -> /root-only
    /sys/class/dmi/id/chassis_type = 3\n
    /sys/class/dmi/id/chassis_vendor = Default string\n
    /sys/class/dmi/id/chassis_serial -> /root-only
    /sys/firmware/efi/fw_platform_size = 64\n
    /sys/firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c = \x06\0\0\0\x01
    /sys/bus/pci/devices/0000:00:00.0/class = 0x060000\n
    /sys/bus/pci/devices/0000:00:00.0/vendor = 0x1022\n
    /sys/bus/pci/devices/0000:00:00.0/device = 0x14d8\n
    /usr/share/misc/pci.ids = 1022  Advanced Micro Devices, Inc. [AMD]\n\t14d8  Family 17h-19h PCIe Root Complex\n
    /sys/class/hwmon/hwmon0/name = k10temp\n
    /sys/class/hwmon/hwmon0/temp1_input = 45250\n
    /sys/class/thermal/thermal_zone0/type = acpitz\n
    /sys/class/thermal/thermal_zone0/temp = 27800\n
    /proc/asound/cards =  0 [Generic        ]: HDA-Intel - HD-Audio Generic\n                      HD-Audio Generic at 0xfc600000 irq 92\n
    /proc/bus/input/devices = I: Bus=0019 Vendor=0000 Product=0001 Version=0000\nN: Name="Power Button"\nH: Handlers=kbd event0 \n\n
    /sys/class/tpm/tpm0/tpm_version_major = 2\n
    /proc/cmdline = BOOT_IMAGE=/vmlinuz root=UUID=1234 ro quiet\n
    /etc/os-release = PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\n
    /proc/sys/kernel/ostype = Linux\n
    /proc/sys/kernel/osrelease = 6.1.0-18-amd64\n
    /proc/uptime = 3725.42 7000.00\n
)TREE";

// The tree holds placeholders on purpose, and the row lists below show what they cost: no "Asset
// tag" on the mainboard, no "Model" or family on the machine, no "Manufacturer" on the chassis.
// "Rev 1.xx" looks like one but is kept.
TEST_F(Board, ElevenCardsInTheirOrderAndTheIdentityRows) {
    fixture::Tree t(EVERYTHING);
    Page p = collect(t.root());
    EXPECT_EQ(titles(p), (Strings{"Mainboard", "Chipset", "Firmware", "Machine", "Chassis", "Sensors",
                                  "Thermal zones", "Audio", "Input devices", "Security", "Kernel"}));
    EXPECT_EQ(p.headline, "ASUSTeK COMPUTER INC. ROG STRIX X670E-E GAMING WIFI");
    EXPECT_EQ(p.subline, "Desktop   \u00b7   UEFI");

    const probe::Card* mb = card(p, "sec.mainboard");
    EXPECT_EQ(board_kit::names(mb), (Strings{"Manufacturer", "Model", "Version", "Serial number"}));
    // The serial file is there but not readable, and no privileged data has arrived yet, so the
    // row stays with a lock instead of vanishing.
    EXPECT_EQ(value(mb, "Serial number"), "<locked>");
    EXPECT_EQ(mb->hint, "") << "outside a snap";
    const probe::Card* fw = card(p, "sec.firmware");
    EXPECT_EQ(board_kit::names(fw), (Strings{"Vendor", "Version", "Date", "Release", "Firmware type",
                                             "EFI architecture", "Secure Boot"}));
    EXPECT_EQ(value(fw, "EFI architecture"), "64 Bit");
    // A file in efivarfs starts with four bytes of attributes, and the value follows. Here the
    // bytes are 06 00 00 00 01, so the fifth one, 1, means on.
    EXPECT_EQ(value(fw, "Secure Boot"), "Yes");
    EXPECT_EQ(board_kit::row(fw, "Secure Boot")->note, "SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c");
    const probe::Card* m = card(p, "sec.machine");
    EXPECT_EQ(board_kit::names(m), (Strings{"Manufacturer", "SKU", "Serial number", "UUID"}));
    const probe::Card* ch = card(p, "sec.chassis");
    EXPECT_EQ(board_kit::names(ch), (Strings{"Type", "Serial number"}));
    EXPECT_EQ(value(ch, "Type"), "Desktop (3)");
    // Only sensor rows, thermal rows and "Uptime" may carry a live key. The loop does not demand
    // one there; it catches a key that slips into a row of fixed data.
    for (const probe::Card& c : p.cards) {
        bool live = c.title == "Sensors" || c.title == "Thermal zones";
        for (const probe::Row& r : c.rows) {
            if (!live && r.name != "Uptime") {
                EXPECT_EQ(r.live, "") << c.title << " / " << r.name;
            }
        }
    }

    // after an elevation the same rows show the privileged values
    hw::RootData& d = hw::RootData::instance();
    // Fills the shared record by hand in place of a real elevation. The page above was built
    // before this and holds its own values, so it has to be collected again for the change to
    // show.
    d.available = true;
    d.board_serial = "MB-123";
    d.product_serial = "System Serial Number";
    d.product_uuid = "4c4c4544-0031-3510-8052-b4c04f4d4e31";
    d.chassis_serial = "CH-9";
    p = collect(t.root());
    EXPECT_EQ(value(card(p, "sec.mainboard"), "Serial number"), "MB-123");
    EXPECT_EQ(value(card(p, "sec.machine"), "Serial number"), "-") << "a placeholder after elevation";
    EXPECT_EQ(value(card(p, "sec.machine"), "UUID"), "4c4c4544-0031-3510-8052-b4c04f4d4e31");
    EXPECT_EQ(value(card(p, "sec.chassis"), "Serial number"), "CH-9");
}

// The directory /sys/firmware/efi makes a machine UEFI, even when it is empty. The old
// /sys/firmware/efivars path alone does not, and it must not yield a "Secure Boot" row either.
// With both UEFI and a device tree the type is UEFI, but the model row of the device tree stays.
TEST_F(Board, FirmwareTypeEfiArchitectureAndSecureBoot) {
    const std::string sb = "/sys/firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c";
    struct Case {
        const char* what;
        std::string tree;
        // A variable of just four bytes has attributes and no value, so the row is left out rather
        // than shown as "No". An unreadable variable does get a row, because the state exists and
        // is merely hidden.
        Strings rows;  // firmware card rows after the type: name=value
        const char* type;
    } cases[] = {
        {"UEFI without efivarfs", "/sys/firmware/efi/fw_platform_size = 64\n", {"EFI architecture=64 Bit"}, "UEFI"},
        {"Secure Boot off", sb + " = \\x06\\0\\0\\0\\0\n", {"Secure Boot=No"}, "UEFI"},
        {"a variable of four bytes", sb + " = \\x06\\0\\0\\0\n", {}, "UEFI"},
        {"a variable this process cannot read", sb + " -> /root-only\n", {"Secure Boot=not readable without root"}, "UEFI"},
        {"no SecureBoot variable", "/sys/firmware/efi/efivars/Boot0000-8be4df61-93ca-11d2-aa0d-00e098032b8c = x\n", {}, "UEFI"},
        {"legacy BIOS with a stray efivars tree",
         "/sys/firmware/dmi/tables/DMI = x\n/sys/firmware/efivars/SecureBoot-x = \\x06\\0\\0\\0\\x01\n", {}, "BIOS / Legacy"},
        {"a device-tree board",
         "/proc/device-tree/model = Pine64 RockPro64 v2.1\\0\n/proc/device-tree/compatible = pine64,rockpro64\\0\n",
         {"Device tree model=Pine64 RockPro64 v2.1"}, "Devicetree"},
        {"a device-tree board with UEFI", "/sys/firmware/efi/\n/proc/device-tree/model = Ampere Altra\\0\n",
         {"Device tree model=Ampere Altra"}, "UEFI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Tree t(c.tree);
        Page p = collect(t.root());
        const probe::Card* fw = card(p, "sec.firmware");
        ASSERT_NE(fw, nullptr);
        // Stops the test before rows[0] is read from an empty list.
        ASSERT_FALSE(fw->rows.empty());
        EXPECT_EQ(fw->rows[0].name, "Firmware type");
        EXPECT_EQ(fw->rows[0].value, c.type);
        // The note gives the path that decided the type. For "BIOS / Legacy" that is also
        // /sys/firmware/efi, because its absence is what was found.
        EXPECT_EQ(fw->rows[0].note, std::string(c.type) == "Devicetree" ? "/proc/device-tree" : "/sys/firmware/efi");
        Strings got;
        // Starts at 1 to skip the type row checked above. Comparing the whole list also catches
        // extra rows and a changed order.
        for (size_t i = 1; i < fw->rows.size(); ++i) got.push_back(fw->rows[i].name + "=" + fw->rows[i].value);
        EXPECT_EQ(got, c.rows);
        // These trees hold no chassis type and name no hypervisor, so the firmware type is all
        // that is left for the subline.
        EXPECT_EQ(p.subline, c.type);
    }
}

TEST_F(Board, ChipsetNamesBridgesAndSmbusOnce) {
    // In this format a vendor starts at the first column and its devices follow with a tab. The
    // host bridge's name carries "; alias" to show that the text from the semicolon on is cut off.
    const char PCI_IDS[] =
        "8086  Intel Corporation\n"
        "\t7a04  Z790 Chipset LPC/eSPI Controller\n"
        "\t7a23  Raptor Lake-S PCH SMBus Controller\n"
        "\ta700  Raptor Lake-S 8+8 Host Bridge/DRAM Controller; alias\n"
        "\t7a38  Raptor Lake PCI Express Root Port\n"
        "1022  Advanced Micro Devices, Inc. [AMD]\n"
        "\t1480  Starship/Matisse Root Complex\n";
    fixture::Tree t;
    t.file("/usr/share/misc/pci.ids", PCI_IDS);
    // Writes the three files from which a device is recognised: the class picks the row's name,
    // while vendor and device are looked up in the database.
    auto dev = [&](const char* addr, const char* cls, const char* vendor, const char* device) {
        std::string d = std::string("/sys/bus/pci/devices/") + addr + "/";
        t.file(d + "class", std::string(cls) + "\n");
        t.file(d + "vendor", std::string(vendor) + "\n");
        t.file(d + "device", std::string(device) + "\n");
    };
    dev("0000:00:00.0", "0x060000", "0x8086", "0xa700");  // host bridge, name without vendor
    dev("0000:00:1c.0", "0x060400", "0x8086", "0x7a38");  // a PCI bridge: not wanted
    dev("0000:00:1f.0", "0x060100", "0x8086", "0x7a04");  // LPC, reported as ISA bridge
    dev("0000:00:1f.4", "0x0c0500", "0x8086", "0x7a23");  // SMBus
    dev("0000:80:1f.4", "0x0c0500", "0x8086", "0x7a23");  // the same SMBus again
    dev("0000:00:10.0", "0x060000", "0x8086", "0x9999");  // a bridge the database does not know
    dev("0001:00:00.0", "0x060000", "0x1022", "0x1480");
    Page p = collect(t.root());
    const probe::Card* c = card(p, "sec.chipset");
    ASSERT_NE(c, nullptr);
    Strings got;
    // Joins name, value and address, so one comparison covers all three and the order of the rows.
    // They come out by address and not in the order of creation. For the repeated SMBus the first
    // address, 0000:00:1f.4, is kept, and the unknown device 0x9999 gets no row.
    for (const probe::Row& r : c->rows) got.push_back(r.name + "=" + r.value + "@" + r.note);
    EXPECT_EQ(got, (Strings{
                       "Host bridge=Intel Corporation Raptor Lake-S 8+8 Host Bridge/DRAM Controller@0000:00:00.0",
                       "ISA bridge=Intel Corporation Z790 Chipset LPC/eSPI Controller@0000:00:1f.0",
                       "SMBus=Intel Corporation Raptor Lake-S PCH SMBus Controller@0000:00:1f.4",
                       "Host bridge=Advanced Micro Devices, Inc. [AMD] Starship/Matisse Root Complex@0001:00:00.0",
                   }));
    EXPECT_EQ(c->hint, "");

    // no database: only the hint; with a database but no bridge: no card
    t.remove("/usr/share/misc/pci.ids");
    // The devices are still in the tree, so the empty card comes from the missing names alone. It
    // also shows that the database is read again and not kept from the first collection.
    p = collect(t.root());
    ASSERT_NE(card(p, "sec.chipset"), nullptr);
    EXPECT_TRUE(card(p, "sec.chipset")->rows.empty());
    EXPECT_EQ(card(p, "sec.chipset")->hint, tr("msg.ids_missing"));
    fixture::Tree plain("/usr/share/misc/pci.ids = 8086  Intel Corporation\n");
    EXPECT_EQ(card(collect(plain.root()), "sec.chipset"), nullptr);
}

// ---- real machines -----------------------------------------------------------------

// The DMI attributes lstopo printed for the machine of a hwloc test.
std::map<std::string, std::string> lstopo_dmi(const std::string& console) {
    std::map<std::string, std::string> out;
    std::ifstream in(console);
    std::string line;
    // Group 1 is the name, group 2 the value as printed and group 3 the text between quotes.
    // DMIBoardName="X 1" gives X 1 through group 3; DMIChassisType=3) has no quotes, ends at the
    // bracket and gives 3 through group 2. An empty quoted value still matches group 3, so it
    // becomes an empty string and not two quotes.
    static const std::regex attr(R"re((DMI\w+)=("([^"]*)"|[^ )]*))re");
    while (std::getline(in, line)) {
        // rfind() with position 0 tests the start of the line. The attributes are taken from the
        // first such line alone, and the break below ends the search.
        if (line.rfind("Machine", 0) != 0) continue;
        for (std::sregex_iterator i(line.begin(), line.end(), attr), e; i != e; ++i)
            out[(*i)[1]] = (*i)[3].matched ? (*i)[3].str() : (*i)[2].str();
        break;
    }
    return out;
}

TEST_F(Board, DmiTreesAgreeWithLstopo) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    struct Field {
        const char* attr;
        const char* card;
        const char* row;
    } const fields[] = {
        {"DMIBoardVendor", "sec.mainboard", "Manufacturer"}, {"DMIBoardName", "sec.mainboard", "Model"},
        {"DMIBoardVersion", "sec.mainboard", "Version"},     {"DMIBoardAssetTag", "sec.mainboard", "Asset tag"},
        {"DMIBIOSVendor", "sec.firmware", "Vendor"},         {"DMIBIOSVersion", "sec.firmware", "Version"},
        {"DMIBIOSDate", "sec.firmware", "Date"},             {"DMISysVendor", "sec.machine", "Manufacturer"},
        {"DMIProductName", "sec.machine", "Model"},          {"DMIProductVersion", "sec.machine", "Version"},
        {"DMIChassisVendor", "sec.chassis", "Manufacturer"}, {"DMIChassisVersion", "sec.chassis", "Version"},
        {"DMIChassisAssetTag", "sec.chassis", "Asset tag"},  {"DMIChassisType", "sec.chassis", "Type"},
    };
    int agree = 0, compared = 0, machines = 0;
    for (const std::string& test : fixture::shared_files("hwloc-linux", ".console")) {
        // Cuts off ".console", which is eight characters, to get the name that the console text
        // and the archive share.
        std::string base = fixture::shared("hwloc-linux") + "/" + test.substr(0, test.size() - 8);
        std::map<std::string, std::string> want = lstopo_dmi(base + ".console");
        // Tests whose output has no DMI attributes, or which have no archive, are passed over and
        // not counted as machines.
        if (want.empty() || !std::ifstream(base + ".tar.bz2")) continue;
        SCOPED_TRACE(test);
        fixture::Archive a(base + ".tar.bz2");
        ASSERT_TRUE(a.ok());
        Page p = collect(a.root());
        ++machines;
        for (const Field& f : fields) {
            // An attribute that lstopo did not print is left out of the comparison, so an extra
            // row on the page goes unnoticed here.
            if (!want.count(f.attr)) continue;
            // lstopo prints the firmware's text with its blanks and placeholders. Both are removed
            // here by the page's own rules, and "-" is what value() gives for a row that was
            // dropped.
            std::string v = util::trim(want[f.attr]);
            if (probe::is_placeholder(v)) v = "-";
            // lstopo prints the bare number where the page adds the name: "3" becomes "Desktop
            // (3)". A code without a name stays a number.
            if (std::string(f.attr) == "DMIChassisType" && v != "-") {
                std::string n = probe::board::chassis_name(util::to_i64(v, 0));
                v = n.empty() ? v : n + " (" + v + ")";
            }
            std::string got = value(card(p, f.card), f.row);
            EXPECT_EQ(got, v) << f.attr;
            agree += got == v;
            ++compared;
        }
    }
    // The exact number of machines and the least number of comparisons keep the test from passing
    // when the fixtures are not found or the pattern no longer matches.
    EXPECT_EQ(machines, 6);
    EXPECT_GE(compared, 60);
    // Stored with the test's result in gtest's report; it has no effect on pass or fail.
    RecordProperty("agree", std::to_string(agree) + "/" + std::to_string(compared));
}

// The report of a tree, as fixture_report prints it.
std::string fixture_report(const std::string& root, bool elevated) {
    std::vector<std::string> args{root};
    if (elevated) args.push_back("--elevated");
    // The report is made in a process of its own, so an elevated run leaves the privileged record
    // of this test process untouched.
    spawn_kit::Result r = spawn_kit::run(FIXTURE_REPORT_BIN, args, {spawn_kit::clean_env(), "", false});
    // An ASSERT cannot be used in a function that returns a value. After a failure the output is
    // still returned and the caller goes on with it.
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// "Card/Row" -> value for the rows of the Mainboard section of a report.
std::map<std::string, std::string> board_rows(const std::string& report) {
    std::map<std::string, std::string> out;
    std::istringstream in(report);
    std::string line, card;
    bool inside = false;
    while (std::getline(in, line)) {
        // The heading of any section sets the flag anew, so the one that follows Mainboard
        // switches it off and its rows are not taken in.
        if (line.rfind("\u2550\u2550 ", 0) == 0) inside = line.find(" Mainboard ") != std::string::npos;
        if (!inside) continue;
        // The two line characters take three bytes each in UTF-8, and with the blank that makes
        // seven bytes before the card's title.
        if (line.rfind("\u2500\u2500 ", 0) == 0) card = line.substr(7);
        // The first ": " splits name and value, so a value may contain more of them. Under the
        // card "Chassis" the line "    Serial number: CH-9" is stored as "Chassis/Serial number"
        // with the value "CH-9". The four blanks are tested too, which puts the colon at 4 or
        // later and keeps colon - 4 from wrapping.
        size_t colon = line.find(": ");
        if (line.rfind("    ", 0) == 0 && colon != std::string::npos)
            out[card + "/" + line.substr(4, colon - 4)] = line.substr(colon + 2);
    }
    return out;
}

// The firmware's serial files exist and only root may read them; the table
// is all the privileged child has. Before elevation the rows are locked,
// afterwards they hold what dmidecode reads from the same table.
TEST_F(Board, SmbiosSerialsAfterElevationAgreeWithDmidecode) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    std::vector<std::string> dumps = smbios_kit::dump_bases();
    // An empty list would let the loop below pass without comparing anything.
    ASSERT_FALSE(dumps.empty());
    int agree = 0, fields = 0;
    for (const std::string& base : dumps) {
        SCOPED_TRACE(base);
        fixture::Tree t;
        smbios_kit::place_dump(t, smbios_kit::read_binary(base + ".bin"));
        // Hides the four attributes the way the kernel does for ordinary users: present, but not
        // readable.
        for (const char* f : {"board_serial", "product_serial", "product_uuid", "chassis_serial"})
            t.link(std::string("/sys/class/dmi/id/") + f, "/root-only");
        std::map<std::string, std::string> want;
        for (const smbios_kit::Block& b : smbios_kit::dmidecode_blocks(base + ".dmidecode.txt")) {
            // SMBIOS types 1, 2 and 3 are the system, the baseboard and the chassis. A table may
            // hold several blocks of one type; count() keeps the first, which is the one compared
            // with the page. The comma makes both assignments depend on this one condition.
            if (b.type == 1 && !want.count("Machine/Serial number"))
                want["Machine/Serial number"] = b.get("Serial Number"), want["Machine/UUID"] = b.get("UUID");
            if (b.type == 2 && !want.count("Mainboard/Serial number")) want["Mainboard/Serial number"] = b.get("Serial Number");
            if (b.type == 3 && !want.count("Chassis/Serial number")) want["Chassis/Serial number"] = b.get("Serial Number");
        }
        // Four keys mean that the dump had a block of each of the three types.
        ASSERT_EQ(want.size(), 4u);

        std::map<std::string, std::string> before = board_rows(fixture_report(t.root(), false));
        std::map<std::string, std::string> after = board_rows(fixture_report(t.root(), true));
        for (const auto& w : want) {
            // If the row is missing, the [] yields an empty text, and the comparison fails as it
            // should: before elevation the rows have to be there and locked.
            EXPECT_EQ(before[w.first], "not readable without root") << w.first;
            // what dmidecode calls "Not Present" (all FFh) the kernel leaves out
            std::string v = w.second == "Not Present" ? "" : smbios_kit::dmidecode_clean(w.second);
            // A row dropped after elevation counts as empty text, so it agrees with a dmidecode
            // value that also comes down to nothing.
            std::string got = after.count(w.first) ? after[w.first] : "";
            EXPECT_EQ(got, v) << w.first;
            ++fields;
            agree += got == v;
        }
    }
    EXPECT_EQ(agree, fields);
    RecordProperty("agree", std::to_string(agree) + "/" + std::to_string(fields));
}

// ---- this machine ------------------------------------------------------------------

std::string tool_output(const std::string& tool, const std::vector<std::string>& args) {
    // Looks in fixed directories, so the result does not depend on the PATH of whoever runs the
    // tests.
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
        std::string path = dir + tool;
        if (::access(path.c_str(), X_OK) != 0) continue;
        spawn_kit::Result r = spawn_kit::run(path, args, {spawn_kit::clean_env(), "", false});
        // The first executable found decides, even if it does not start. An empty result means no
        // tool, no start or no output. The exit status is ignored on purpose for callers:
        // systemd-detect-virt prints "none" and still ends with a status other than zero.
        return r.started ? util::trim(r.out) : std::string();
    }
    return std::string();
}

// Sets no fixture root, so the page is collected from the real system once for each test.
class ThisMachine : public ::testing::Test {
protected:
    void SetUp() override {
        tabs::apply_language("en");
        // Forces the answer "not root", so the tests expect the same page whoever runs them.
        hw::set_running_as_root(0);
        hw::RootData::instance() = hw::RootData();
        // Drops names that were loaded from a fixture's database in an earlier test. Like the
        // settings before it, this has to come before the page is collected.
        hw::Ids::reload();
        page = probe::collect_board();
    }
    // The forced answer is a setting of the whole process and would otherwise carry over into
    // later tests.
    void TearDown() override { hw::set_running_as_root(-1); }
    Page page;
};

TEST_F(ThisMachine, KernelAndUptimeAsUnameAndProcSayThem) {
    const probe::Card* k = card(page, "sec.kernel");
    ASSERT_NE(k, nullptr);
    std::string release = tool_output("uname", {"-r"});
    if (release.empty()) GTEST_SKIP() << "no uname tool";
    EXPECT_EQ(value(k, "Kernel"), tool_output("uname", {"-s"}) + " " + release);
    EXPECT_EQ(value(k, "Architecture"), tool_output("uname", {"-m"}));
    EXPECT_EQ(value(k, "Host name"), tool_output("uname", {"-n"}));
    // The first number in the file is the seconds since boot. If it cannot be read the result is
    // -1, and the check below stops the test.
    double up = util::to_double(util::split(util::read_file("/proc/uptime"), ' ')[0], -1);
    ASSERT_GT(up, 0);
    const probe::Row* r = board_kit::row(k, "Uptime");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->live, "uptime");
    // HH:MM:SS or "D d HH:MM:SS"; within two seconds of /proc/uptime
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r->value, m, std::regex(R"(^(?:(\d+) d )?(\d\d):(\d\d):(\d\d)$)"))) << r->value;
    // "1 d 01:02:05" gives 86400 + 3600 + 120 + 5 = 90125 seconds. Without a day part group 1 is
    // not matched, and stod() would throw on its empty text. The page was collected in SetUp(),
    // before the file was read here, and shows whole seconds, hence the tolerance below.
    double shown = (m[1].matched ? std::stod(m[1]) * 86400 : 0) + std::stod(m[2]) * 3600 + std::stod(m[3]) * 60 +
                   std::stod(m[4]);
    EXPECT_NEAR(shown, up, 2.0);
}

TEST_F(ThisMachine, CommandLineAndHypervisorAsTheSystemSaysThem) {
    std::string cmdline = util::read_file("/proc/cmdline");
    const probe::Card* s = card(page, "sec.security");
    if (!cmdline.empty()) {
        // The expected text goes through the same masking function as the page, so this checks
        // that the row holds the masked line, not how the masking works.
        EXPECT_EQ(value(s, "Command line"), probe::board::masked_cmdline(cmdline));
    }

    // systemd-detect-virt names the same hypervisor (its ids in lower case)
    std::string vm = tool_output("systemd-detect-virt", {"--vm"});
    if (vm.empty()) GTEST_SKIP() << "no systemd-detect-virt";
    const std::map<std::string, std::string> names = {
        {"kvm", "KVM"}, {"qemu", "QEMU"}, {"vmware", "VMware"}, {"oracle", "Oracle VirtualBox"}, {"xen", "Xen"},
        {"microsoft", "Microsoft Hyper-V"}, {"parallels", "Parallels"}, {"bochs", "Bochs"}, {"amazon", "Amazon EC2"},
        {"google", "Google Compute Engine"}, {"apple", "Apple Virtualization"}, {"bhyve", "bhyve"}, {"acrn", "ACRN"},
        {"qnx", "QNX"},
    };
    std::string shown = value(card(page, "sec.machine"), "Virtualization");
    // On real hardware the row has to be missing, not empty. An id that is not in the map is not
    // compared at all.
    if (vm == "none") {
        EXPECT_EQ(shown, "-");
    } else if (names.count(vm)) {
        EXPECT_EQ(shown, names.at(vm));
        // Searches instead of comparing the whole subline, because chassis and firmware type may
        // follow.
        EXPECT_NE(page.subline.find("Virtualization: " + names.at(vm)), std::string::npos) << page.subline;
    }
}

TEST_F(ThisMachine, NoBoardDataWhereTheFirmwareGivesNone) {
    // The opposite case cannot be built on the real system, so the test runs just where the kernel
    // offers no DMI directory, as in some containers or small virtual machines.
    if (util::is_dir("/sys/class/dmi/id")) GTEST_SKIP() << "this machine has DMI tables";
    EXPECT_EQ(card(page, "sec.mainboard"), nullptr);
    EXPECT_EQ(card(page, "sec.chassis"), nullptr);
    const probe::Card* m = card(page, "sec.machine");
    // The machine card may be missing altogether. If it is there without DMI, the hypervisor is
    // the one thing it can tell.
    if (m) {
        EXPECT_EQ(board_kit::names(m), Strings{"Virtualization"});
    }
    const probe::Card* fw = card(page, "sec.firmware");
    ASSERT_NE(fw, nullptr);
    EXPECT_EQ(fw->rows.front().name, "Firmware type");
    // Without board names the headline has to be the same line that machine_line() gives.
    EXPECT_EQ(page.headline, probe::machine_line());
}

}  // namespace
