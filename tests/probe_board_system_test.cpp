// What the running system sees around the board: sound cards, input
// devices, TPM, command line and lockdown, kernel and operating system; and
// the golden reports of the mainboard page's fixture machines.
#include <gtest/gtest.h>

#include "board_kit.h"
#include "fixture_kit.h"
#include "golden_kit.h"
#include "probe_board.h"
#include "util.h"

namespace {

using board_kit::card;
using board_kit::value;
using probe::Page;
using Strings = std::vector<std::string>;

class BoardSystem : public board_kit::BoardTest {};

// Every row of a card with its note.
Strings rows_of(const probe::Card* c) { return board_kit::rows_of(c, true); }

// The first line of an entry has number, short name, driver and card name, the second a longer
// description. The traps are card 1 beside card 10, a codec#2 without a Codec line, an entry
// without the dash, and lines that are no entry.
const char SOUND[] = R"TREE(
    /proc/asound/cards =  0 [HDMI           ]: HDA-Intel - HDA ATI HDMI\n                      HDA ATI HDMI at 0xfcb20000 irq 96\n 1 [Generic        ]: HDA-Intel - HD-Audio Generic\n                      HD-Audio Generic at 0xfcb00000 irq 97\n 2 [Device         ]: USB-Audio - USB Audio Device\n                      C-Media USB Audio Device at usb-0000:00:14.0-2, full speed\n10 [Loopback       ]: Loopback\n                      Loopback 1\nno colon here\n                      second line\n
    /proc/asound/card0/codec#0 = Codec: ATI R6xx HDMI\nAddress: 0\n
    /proc/asound/card1/codec#2 = Vendor Id: 0x10ec0897\n
    /proc/asound/card1/codec#10 = Codec:  Realtek ALC897  \n
    /proc/asound/devices =   1:        : sequencer\n  2: [ 0- 3]: digital audio playback\n  3: [ 0- 0]: hardware dependent\n  4: [ 1- 0]: digital audio playback\n  5: [ 1- 1]: digital audio playback\n  6: [ 1- 0]: digital audio capture\n  7: [10- 0]: digital audio playback\n  8: [10- 0]: digital audio capture\n  9: [10- 1]: digital audio capture\n 33:        : timer\n
)TREE";

// The counts are playback over capture devices. Card 0 has one playback device, and its hardware
// dependent one counts for neither; card 1 has two against one. A card without a codec file shows
// its driver instead, as the USB one does, and without a listed device it gets no counts. Loopback
// has no dash in its entry, so one text serves as name and as value.
TEST_F(BoardSystem, SoundCardsWithCodecAndDeviceCounts) {
    fixture::Tree t(SOUND);
    Page p = collect(t.root());
    EXPECT_EQ(rows_of(card(p, "tree.audio")),
              (Strings{
                  "HDA ATI HDMI=ATI R6xx HDMI [1 / 0] </proc/asound/card0>",
                  "HD-Audio Generic=Realtek ALC897 [2 / 1] </proc/asound/card1>",  // codec#2 names none
                  "USB Audio Device=USB-Audio </proc/asound/card2>",
                  "Loopback=Loopback [1 / 2] </proc/asound/card10>",  // card 1 never counts card 10's
              }));
    fixture::Tree none("/proc/asound/cards = --- no soundcards ---\n");
    EXPECT_EQ(card(collect(none.root()), "tree.audio"), nullptr);
}

// The bracket holds a handler that says what the device is for: of sysrq kbd leds event0 that is
// kbd, and of event20 js0 it is js0. The PCBeep device, with nothing but an event handler and bus
// 0000, gets no row.
TEST_F(BoardSystem, InputDevicesByBusWithTheirHandlers) {
    fixture::Tree t(R"TREE(
        /proc/bus/input/devices = I: Bus=0019 Vendor=0000 Product=0001 Version=0000\nN: Name="Power Button"\nP: Phys=LNXPWRBN/button/input0\nH: Handlers=kbd event2 \nB: EV=3\n\nI: Bus=0000 Vendor=0000 Product=0000 Version=0000\nN: Name="HDA Digital PCBeep"\nH: Handlers=event7 \n\nI: Bus=0010 Vendor=001f Product=0001 Version=0100\nN: Name="PC Speaker"\nH: Handlers=kbd event3 \n\nI: Bus=0003 Vendor=046d Product=c52b Version=0111\nN: Name="Logitech USB Receiver"\nH: Handlers=sysrq kbd leds event0 \n\nI: Bus=0011 Vendor=0002 Product=0007 Version=01b1\nN: Name="SynPS/2 Synaptics TouchPad"\nH: Handlers=mouse0 event5 \n\nI: Bus=0018 Vendor=04f3 Product=3282 Version=0100\nN: Name="ELAN0001:00 04F3:3282 Touchpad"\nH: Handlers=mouse1 event9\nI: Bus=0005 Vendor=054c Product=0ce6 Version=8100\nN: Name="Wireless Controller"\nH: Handlers=event20 js0
    )TREE");
    Page p = collect(t.root());
    // Known bus numbers become names, such as USB for 0003 and Bluetooth for 0005; 0010 has none
    // here and is shown as it stands. An I: line has to begin a new device by itself, or the
    // touchpad and the controller would run together.
    EXPECT_EQ(rows_of(card(p, "tree.input")),
              (Strings{
                  "Power Button=Host [kbd] </proc/bus/input/devices>",
                  "PC Speaker=0010 [kbd] </proc/bus/input/devices>",
                  "Logitech USB Receiver=USB [kbd] </proc/bus/input/devices>",
                  "SynPS/2 Synaptics TouchPad=PS/2 [mouse0] </proc/bus/input/devices>",
                  // no empty line between the last two blocks, none at the end
                  "ELAN0001:00 04F3:3282 Touchpad=I\u00b2C [mouse1] </proc/bus/input/devices>",
                  "Wireless Controller=Bluetooth [js0] </proc/bus/input/devices>",
              }));
}

// The version file decides when it exists: a major number of 2 gives 2.0, followed by the
// description if there is one. Without that file a pcrs file, in tpm0 or in its device directory,
// tells a 1.2 chip, and with neither the version is Unknown. The tpmrm0 beside tpm0 adds nothing
// to the text.
TEST_F(BoardSystem, TpmVersionsLockdownAndCommandLine) {
    struct Case {
        const char* what;
        const char* tree;
        const char* tpm;  // "-" no row
    } cases[] = {
        {"no TPM", "/sys/class/tpm/\n", "-"},
        {"TPM 2.0", "/sys/class/tpm/tpm0/tpm_version_major = 2\n/sys/class/tpm/tpmrm0/x = 1\n", "2.0"},
        {"TPM 2.0 with a description",
         "/sys/class/tpm/tpm0/tpm_version_major = 2\n/sys/class/tpm/tpm0/device/description = TPM 2.0 Device\n",
         "2.0  TPM 2.0 Device"},
        {"TPM 1.2", "/sys/class/tpm/tpm0/tpm_version_major = 1\n/sys/class/tpm/tpm0/caps = x\n", "1.0"},
        {"TPM 1.2 on a kernel without tpm_version_major",
         "/sys/class/tpm/tpm0/pcrs = PCR-00: 00\n/sys/class/tpm/tpm0/caps = Manufacturer: 0x49465800\n", "1.2"},
        {"TPM 1.2 of an older kernel", "/sys/class/tpm/tpm0/device/pcrs = PCR-00: 00\n", "1.2"},
        {"TPM 2.0 on a kernel without tpm_version_major", "/sys/class/tpm/tpm0/dev = 10:224\n", "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Tree t(c.tree);
        Page p = collect(t.root());
        const probe::Card* s = card(p, "sec.security");
        // In the first case the card itself is missing, and value() still has to give the - that
        // stands for no row.
        EXPECT_EQ(value(s, "TPM"), c.tpm);
        // The note names the class directory even where the evidence came from the device
        // directory below it.
        if (board_kit::row(s, "TPM")) {
            EXPECT_EQ(board_kit::row(s, "TPM")->note, "/sys/class/tpm/tpm0");
        }
        // With neither TPM, command line nor lockdown in the tree the card has no rows, and a card
        // without rows is left off the page.
        if (std::string(c.tpm) == "-") {
            EXPECT_EQ(s, nullptr) << "nothing else on the card";
        }
    }

    fixture::Tree t(R"(
        /sys/kernel/security/lockdown = none [integrity] confidentiality\n
        /proc/cmdline = BOOT_IMAGE=/vmlinuz root=/dev/sda1 ro quiet\n
    )");
    Page p = collect(t.root());
    // The lockdown text is shown whole, as its brackets mark the mode in force, here integrity.
    // The command line comes first though the tree lists it second.
    EXPECT_EQ(rows_of(card(p, "sec.security")), (Strings{"Command line=BOOT_IMAGE=/vmlinuz root=/dev/sda1 ro quiet </proc/cmdline>",
                                  "Kernel lockdown=none [integrity] confidentiality </sys/kernel/security/lockdown>"}));
}

// An option is masked by its name, the part before the first =, when that contains a word such as
// pass, key, token or secret in either case: nfsrootpass and db.Secret both match. The whole value
// goes, further = signs included, so rd.luks.key=/etc/keys/root.key:UUID=12 becomes
// rd.luks.key=***, while intel_pstate=passive stays because its name holds none of these words.
TEST_F(BoardSystem, SecretsOfTheCommandLineAreMasked) {
    // Quotes decide where a value ends. For apikey="two words" both words go; where the quote
    // opens before the name, the closing one stays behind the asterisks. After an unclosed quote
    // the rest belongs to the first option, so key=1 is not an option there and stays. --pass x
    // has no = and stays as well.
    const std::pair<const char*, const char*> cases[] = {
        {"root=/dev/sda1 ro", "root=/dev/sda1 ro"},
        {"rd.luks.key=/etc/keys/root.key:UUID=12 quiet", "rd.luks.key=*** quiet"},
        {"ip=dhcp nfsrootpass=hunter2 splash", "ip=dhcp nfsrootpass=*** splash"},
        {"PASSWORD=x API_TOKEN=abc db.Secret=s", "PASSWORD=*** API_TOKEN=*** db.Secret=***"},
        {"systemd.setenv=A=1 apikey=\"two words\" quiet", "systemd.setenv=A=1 apikey=*** quiet"},
        {"\"vault.token=a b\" x", "\"vault.token=***\" x"},
        {"passive keyboard", "passive keyboard"},  // flags without a value stay
        {"intel_pstate=passive", "intel_pstate=passive"},  // the value's words do not count
        {"-- --auth-key=abc --pass x", "-- --auth-key=*** --pass x"},
        {"a=\"unclosed key=1", "a=\"unclosed key=1"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(probe::board::masked_cmdline(c.first), c.second) << c.first;

    // The same masking as it reaches the page. cryptkey is masked by its name although its value
    // says where a key lies and is not the key itself.
    fixture::Tree t("/proc/cmdline = root=/dev/nvme0n1p2 cryptkey=rootfs:/secret.bin luks.pass=letmein\n");
    EXPECT_EQ(value(card(collect(t.root()), "sec.security"), "Command line"),
              "root=/dev/nvme0n1p2 cryptkey=*** luks.pass=***");
}

// Each row has its own source and falls away without it. Of the os-release files the host's, seen
// from a flatpak or a snap, come before the one in /etc; the first with a non-empty PRETTY_NAME
// wins, and within a file the first such entry. Double quotes are taken off, single ones are kept.
TEST_F(BoardSystem, KernelCardFromUnameOsReleaseAndUptime) {
    // An uptime of 3725.99 is 1 hour, 2 minutes and 5 seconds with the fraction cut off; 0.40 is
    // cut to 0, which counts as no uptime. An ostype without an osrelease gives no kernel row.
    struct Case {
        const char* what;
        const char* tree;
        Strings rows;
    } cases[] = {
        {"a whole system",
         "/proc/sys/kernel/ostype = Linux\n/proc/sys/kernel/osrelease = 6.8.0-45-generic\n"
         "/proc/sys/kernel/hostname = desk\n/proc/sys/kernel/arch = x86_64\n/proc/uptime = 3725.99 1.00\n"
         "/etc/os-release = NAME=Ubuntu\\nPRETTY_NAME=\"Ubuntu 24.04.1 LTS\"\\nPRETTY_NAME=later\\n\n",
         {"Host name=desk <uname>", "Kernel=Linux 6.8.0-45-generic <uname>", "Architecture=x86_64 <uname>",
          "Operating system=Ubuntu 24.04.1 LTS <os-release>", "Uptime=01:02:05 {uptime} <sysinfo>"}},
        {"the flatpak's host file first, single quotes kept",
         "/run/host/os-release = PRETTY_NAME='Fedora Linux 40'\n/etc/os-release = PRETTY_NAME=\"GNOME 46\"\n",
         {"Operating system='Fedora Linux 40' <os-release>"}},
        {"an empty PRETTY_NAME lets the next file speak",
         "/var/lib/snapd/hostfs/etc/os-release = PRETTY_NAME=\n/etc/os-release = PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         {"Operating system=Debian GNU/Linux 12 (bookworm) <os-release>"}},
        {"uname fails without a release; no uptime", "/proc/sys/kernel/ostype = Linux\n/proc/uptime = 0.40 0\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Tree t(c.tree);
        Page p = collect(t.root());
        EXPECT_EQ(rows_of(card(p, "sec.kernel")), c.rows);
        // Some cases have no uptime, so the row may be missing. Where it exists it must carry the
        // live key.
        const probe::Row* up = board_kit::row(card(p, "sec.kernel"), "Uptime");
        if (up) {
            EXPECT_EQ(up->live, "uptime");
        }
    }
    // inside a snap without system-observe: only the hint
    fixture::Env snap("SNAP_NAME", "corvella");
    // The tree gives no row, so the card is there for its hint alone. SNAP_NAME has to be set
    // before the page is collected, since the hint is decided while collecting.
    fixture::Tree t("/proc/uptime = 0 0\n");
    Page p = collect(t.root());
    const probe::Card* k = card(p, "sec.kernel");
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->rows.empty());
    EXPECT_EQ(k->hint, probe::snap_hint("system-observe"));
}

// ---- golden reports -------------------------------------------------------------

// A desktop on UEFI with Secure Boot: DMI identity with protected serials,
// a chipset, three hwmon chips, thermal zones and cooling devices, two sound
// cards, input devices, a TPM 2.0, lockdown, a command line with a key.
const char DESKTOP[] = R"TREE(
/sys/class/dmi/id/board_vendor = Micro-Star International Co., Ltd.\n
/sys/class/dmi/id/board_name = MAG B650 TOMAHAWK WIFI (MS-7D75)\n
/sys/class/dmi/id/board_version = 1.0\n
/sys/class/dmi/id/board_asset_tag = To be filled by O.E.M.\n
/sys/class/dmi/id/board_serial -> /root-only
/sys/class/dmi/id/bios_vendor = American Megatrends International, LLC.\n
/sys/class/dmi/id/bios_version = 1.A0\n
/sys/class/dmi/id/bios_date = 02/22/2024\n
/sys/class/dmi/id/bios_release = 5.27\n
/sys/class/dmi/id/sys_vendor = Micro-Star International Co., Ltd.\n
/sys/class/dmi/id/product_name = MS-7D75\n
/sys/class/dmi/id/product_family = To be filled by O.E.M.\n
/sys/class/dmi/id/product_version = 1.0\n
/sys/class/dmi/id/product_sku = To be filled by O.E.M.\n
/sys/class/dmi/id/product_serial -> /root-only
/sys/class/dmi/id/product_uuid -> /root-only
/sys/class/dmi/id/chassis_type = 3\n
/sys/class/dmi/id/chassis_vendor = Micro-Star International Co., Ltd.\n
/sys/class/dmi/id/chassis_version = 1.0\n
/sys/class/dmi/id/chassis_asset_tag = To be filled by O.E.M.\n
/sys/class/dmi/id/chassis_serial -> /root-only
/sys/firmware/efi/fw_platform_size = 64\n
/sys/firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c = \x06\0\0\0\x01
/usr/share/misc/pci.ids = 1022  Advanced Micro Devices, Inc. [AMD]\n\t14d8  Family 17h-19h PCIe Root Complex\n\t790b  FCH SMBus Controller\n\t790e  FCH LPC Bridge\n
/sys/bus/pci/devices/0000:00:00.0/class = 0x060000\n
/sys/bus/pci/devices/0000:00:00.0/vendor = 0x1022\n
/sys/bus/pci/devices/0000:00:00.0/device = 0x14d8\n
/sys/bus/pci/devices/0000:00:14.0/class = 0x0c0500\n
/sys/bus/pci/devices/0000:00:14.0/vendor = 0x1022\n
/sys/bus/pci/devices/0000:00:14.0/device = 0x790b\n
/sys/bus/pci/devices/0000:00:14.3/class = 0x060100\n
/sys/bus/pci/devices/0000:00:14.3/vendor = 0x1022\n
/sys/bus/pci/devices/0000:00:14.3/device = 0x790e\n
/sys/devices/pci0000:00/0000:00:18.3/hwmon/hwmon1/name = k10temp\n
/sys/devices/pci0000:00/0000:00:18.3/hwmon/hwmon1/temp1_input = 48625\n
/sys/devices/pci0000:00/0000:00:18.3/hwmon/hwmon1/temp1_label = Tctl\n
/sys/devices/pci0000:00/0000:00:18.3/hwmon/hwmon1/temp3_input = 41250\n
/sys/devices/pci0000:00/0000:00:18.3/hwmon/hwmon1/temp3_label = Tccd1\n
/sys/devices/platform/nct6775.2592/hwmon/hwmon3/name = nct6687\n
/sys/devices/platform/nct6775.2592/hwmon/hwmon3/fan1_input = 1172\n
/sys/devices/platform/nct6775.2592/hwmon/hwmon3/fan1_label = CPU Fan\n
/sys/devices/platform/nct6775.2592/hwmon/hwmon3/in0_input = 1212\n
/sys/devices/platform/nct6775.2592/hwmon/hwmon3/in0_label = +12V\n
/sys/devices/platform/nct6775.2592/hwmon/hwmon3/temp1_input = 38000\n
/sys/devices/platform/nct6775.2592/hwmon/hwmon3/temp1_crit = 100000\n
/sys/devices/pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0/hwmon2/name = nvme\n
/sys/devices/pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0/hwmon2/temp1_input = 35850\n
/sys/devices/pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0/hwmon2/temp1_label = Composite\n
/sys/devices/pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0/hwmon2/temp1_crit = 84850\n
/sys/devices/pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0/model = Samsung SSD 980 PRO 1TB\n
/sys/devices/pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0/hwmon2/device -> ..
/sys/class/hwmon/hwmon1 -> ../../devices/pci0000:00/0000:00:18.3/hwmon/hwmon1
/sys/class/hwmon/hwmon2 -> ../../devices/pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0/hwmon2
/sys/class/hwmon/hwmon3 -> ../../devices/platform/nct6775.2592/hwmon/hwmon3
/sys/class/thermal/thermal_zone0/type = acpitz\n
/sys/class/thermal/thermal_zone0/temp = 16800\n
/sys/class/thermal/thermal_zone0/trip_point_0_type = critical\n
/sys/class/thermal/thermal_zone0/trip_point_0_temp = 105000\n
/sys/class/thermal/thermal_zone1/type = iwlwifi_1\n
/sys/class/thermal/thermal_zone1/temp = 39000\n
/sys/class/thermal/cooling_device0/type = Processor\n
/sys/class/thermal/cooling_device0/cur_state = 0\n
/sys/class/thermal/cooling_device0/max_state = 3\n
/sys/class/thermal/cooling_device1/type = Processor\n
/sys/class/thermal/cooling_device1/cur_state = 0\n
/sys/class/thermal/cooling_device1/max_state = 3\n
/proc/asound/cards =  0 [HDMI           ]: HDA-Intel - HDA ATI HDMI\n                      HDA ATI HDMI at 0xfcb20000 irq 96\n 1 [Generic        ]: HDA-Intel - HD-Audio Generic\n                      HD-Audio Generic at 0xfcb00000 irq 97\n
/proc/asound/card0/codec#0 = Codec: ATI R6xx HDMI\n
/proc/asound/card1/codec#0 = Codec: Realtek ALC897\n
/proc/asound/devices =   2: [ 0- 3]: digital audio playback\n  4: [ 1- 0]: digital audio playback\n  5: [ 1- 0]: digital audio capture\n
/proc/bus/input/devices = I: Bus=0019 Vendor=0000 Product=0001 Version=0000\nN: Name="Power Button"\nH: Handlers=kbd event1 \n\nI: Bus=0003 Vendor=046d Product=c52b Version=0111\nN: Name="Logitech USB Receiver"\nH: Handlers=sysrq kbd leds event4 \n\n
/sys/class/tpm/tpm0/tpm_version_major = 2\n
/sys/class/tpm/tpm0/device/description = TPM 2.0 Device\n
/sys/kernel/security/lockdown = [none] integrity confidentiality\n
/proc/cmdline = BOOT_IMAGE=/boot/vmlinuz-6.8.0 root=UUID=0f4c ro cryptkey=/dev/disk/by-label/keys:/root.key quiet splash\n
/etc/os-release = PRETTY_NAME="Ubuntu 24.04.1 LTS"\n
/proc/sys/kernel/ostype = Linux\n
/proc/sys/kernel/osrelease = 6.8.0-45-generic\n
/proc/sys/kernel/hostname = tomahawk\n
/proc/sys/kernel/arch = x86_64\n
/proc/uptime = 93784.12 350000.00\n
)TREE";

// The same desktop seen after an elevation: the privileged child read the
// serials that the firmware's table holds (a system, base board and chassis
// structure of SMBIOS 3.5), one of them a placeholder.
std::string desktop_with_table() {
    // DESKTOP ends in a line break, so each appended entry begins on a line of its own and adds to
    // the desktop's files. The backslashes are doubled because these are ordinary literals: the
    // tree must receive the text \x03, as it does from the raw literal, and turn it into a byte
    // itself.
    std::string t = DESKTOP;
    t += "/sys/firmware/dmi/tables/smbios_entry_point = _SM3_\\x4e\\x18\\x03\\x05\\x00\\x01\\x00"
         "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\n";
    // The adjacent literals join into one long entry. Just the last one holds a real line break;
    // one in between would cut the entry in two. Every structure ends with two zero bytes after
    // its strings, which part it from the next, so a string can change its length without a change
    // to the bytes before it.
    t += "/sys/firmware/dmi/tables/DMI = "
         // system: serial string 1 (a placeholder), the UUID
         "\\x01\\x1b\\x01\\x00\\x00\\x00\\x00\\x01"
         "\\x78\\x56\\x34\\x12\\x34\\x12\\x78\\x56\\x9a\\xbc\\xde\\xf0\\x12\\x34\\x56\\x78\\x06\\x00\\x00"
         "To be filled by O.E.M.\\0\\0"
         // base board: serial string 1
         "\\x02\\x08\\x02\\x00\\x00\\x00\\x00\\x01"
         "07D7511_N81E123456\\0\\0"
         // chassis: desktop, serial string 1 with blanks around it
         "\\x03\\x09\\x03\\x00\\x00\\x03\\x00\\x01\\x00"
         "  CH-2024-00042  \\0\\0"
         "\\x7f\\x04\\x04\\x00\\0\\0\n";
    return t;
}
// CASES below keeps a bare pointer into this string, so the string has to be a lasting object, not
// a temporary, and must be defined before CASES: objects at namespace scope in one source file are
// initialised in the order of their definitions.
const std::string DESKTOP_TABLE = desktop_with_table();

// An ARM single-board computer: no DMI and no UEFI, a device tree, a TPM 1.2
// of a kernel without tpm_version_major, a thermal zone below 0 °C (a cold
// outdoor box) and one without a reading.
const char ARM_BOARD[] = R"TREE(
/proc/device-tree/model = Raspberry Pi 4 Model B Rev 1.5\0
/proc/device-tree/compatible = raspberrypi,4-model-b\0brcm,bcm2711\0
/sys/class/thermal/thermal_zone0/type = cpu-thermal\n
/sys/class/thermal/thermal_zone0/temp = -7400\n
/sys/class/thermal/thermal_zone0/trip_point_0_type = critical\n
/sys/class/thermal/thermal_zone0/trip_point_0_temp = 110000\n
/sys/class/thermal/thermal_zone1/type = gpu-thermal\n
/sys/class/thermal/thermal_zone1/temp = 0\n
/sys/class/thermal/cooling_device0/type = gpio-fan\n
/sys/class/thermal/cooling_device0/cur_state = 1\n
/sys/class/thermal/cooling_device0/max_state = 1\n
/sys/class/tpm/tpm0/caps = Manufacturer: 0x49465800\nTCG version: 1.2\n
/sys/class/tpm/tpm0/pcrs = PCR-00: 00 00\n
/proc/asound/cards =  0 [Headphones     ]: bcm2835_headpho - bcm2835 Headphones\n                      bcm2835 Headphones\n
/proc/asound/devices =  16: [ 0- 0]: digital audio playback\n
/proc/cmdline = console=serial0,115200 root=PARTUUID=4e639091-02 rootwait\n
/etc/os-release = PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\n
/proc/sys/kernel/ostype = Linux\n
/proc/sys/kernel/osrelease = 6.6.31+rpt-rpi-v8\n
/proc/sys/kernel/hostname = garden-pi\n
/proc/sys/kernel/arch = aarch64\n
/proc/uptime = 512.00 1800.00\n
)TREE";

// Each case names its report and gives either an archive or a tree text, with null for the other.
// The elevated desktop has the same tree plus the firmware tables and sets the last field; the
// others leave it out.
const golden::Case CASES[] = {
    {"board-desktop", nullptr, DESKTOP},
    {"board-desktop-elevated", nullptr, DESKTOP_TABLE.c_str(), true},
    {"board-arm-devicetree", nullptr, ARM_BOARD},
    // hwloc-2pa-pcidomain32bits, a KVM guest's DMI, is one of the PCI page's machines
    {"hwloc-64amd64-4s2n4ca2co", "hwloc-linux/64amd64-4s2n4ca2co.tar.bz2", nullptr},
    {"hwloc-memorysidecaches", "hwloc-linux/memorysidecaches.tar.bz2", nullptr},
};

}  // namespace

// The unnamed namespace is closed, but its names stay visible to the end of the file, so the macro
// can use CASES as it stands.
GOLDEN_REPORTS(Board, CASES);
