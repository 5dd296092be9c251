// Collection and one live refresh of the mainboard page on a large made-up
// machine: 32 hwmon chips of 24 channels each, 64 thermal zones with trip
// points, 48 cooling devices, 128 PCI functions, DMI, sound cards and input
// devices.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "fixture_kit.h"
#include "hw/ids.h"
#include "probe.h"
#include "x86id.h"

namespace {

// Times building the mainboard page and refreshing it against a fixture tree instead of the host's
// own files. The tree is built on the first call and kept in a static pointer, so the library's
// repeated runs of each benchmark share it. Both benchmarks start by making a Setup, which puts
// the tree's root in force and reloads the ID database before the timed loop starts. The Setup
// must outlive that loop, because collecting and refreshing read through the root it holds.
const fixture::Tree& machine() {
    static std::unique_ptr<fixture::Tree> t;
    if (t) return *t;
    // The fixed part, with one file or link per line. The serial numbers and the UUID are links to
    // /root-only, a path this list does not create, so they have no text here. The pci.ids text
    // names just the three devices that the first PCI functions below use.
    t = std::make_unique<fixture::Tree>(R"(
        /sys/class/dmi/id/board_vendor = ASUSTeK COMPUTER INC.\n
        /sys/class/dmi/id/board_name = Pro WS WRX90E-SAGE SE\n
        /sys/class/dmi/id/board_version = Rev 1.xx\n
        /sys/class/dmi/id/board_serial -> /root-only
        /sys/class/dmi/id/bios_vendor = American Megatrends Inc.\n
        /sys/class/dmi/id/bios_version = 0404\n
        /sys/class/dmi/id/bios_date = 12/22/2023\n
        /sys/class/dmi/id/sys_vendor = ASUS\n
        /sys/class/dmi/id/product_name = System Product Name\n
        /sys/class/dmi/id/product_serial -> /root-only
        /sys/class/dmi/id/product_uuid -> /root-only
        /sys/class/dmi/id/chassis_type = 17\n
        /sys/class/dmi/id/chassis_serial -> /root-only
        /sys/firmware/efi/fw_platform_size = 64\n
        /sys/firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c = \x06\0\0\0\x01
        /sys/class/tpm/tpm0/tpm_version_major = 2\n
        /sys/kernel/security/lockdown = [none] integrity confidentiality\n
        /proc/cmdline = BOOT_IMAGE=/vmlinuz root=UUID=1234 ro quiet splash\n
        /etc/os-release = PRETTY_NAME="Ubuntu 24.04.1 LTS"\n
        /proc/sys/kernel/ostype = Linux\n
        /proc/sys/kernel/osrelease = 6.8.0-45-generic\n
        /proc/sys/kernel/hostname = bench\n
        /proc/uptime = 93784.12 350000.00\n
        /usr/share/misc/pci.ids = 1022  Advanced Micro Devices, Inc. [AMD]\n\t14a4  Root Complex\n\t790b  FCH SMBus Controller\n\t790e  FCH LPC Bridge\n
    )");
    // Chip 0 is k10temp, the other multiples of 3 (3, 6 up to 30) are amdgpu, and the remaining 21
    // are nct6799.
    for (int c = 0; c < 32; ++c) {
        const std::string n = std::to_string(c);
        const std::string dir = "/sys/devices/platform/chip." + n + "/hwmon/hwmon" + n;
        t->file(dir + "/name", c == 0 ? "k10temp\n" : c % 3 ? "nct6799\n" : "amdgpu\n");
        // Eight each of temperatures, fans and voltages make the 24 channels of a chip, 768 in
        // all. Labels and limits are extra files of the temperature channels, not channels of
        // their own.
        for (int i = 1; i <= 8; ++i) {
            const std::string k = std::to_string(i);
            t->file(dir + "/temp" + k + "_input", std::to_string(40000 + 125 * i) + "\n");
            t->file(dir + "/temp" + k + "_label", "Temp " + k + "\n");
            t->file(dir + "/temp" + k + "_crit", "100000\n");
            t->file(dir + "/fan" + k + "_input", std::to_string(900 + i) + "\n");
            t->file(dir + "/in" + k + "_input", std::to_string(1000 + i) + "\n");
        }
        // The target is relative to /sys/class/hwmon: two steps up lead to /sys, then down into
        // devices. It must name the same directory as dir, or the chip's files cannot be reached
        // through the class path.
        t->link("/sys/class/hwmon/hwmon" + n, "../../devices/platform/chip." + n + "/hwmon/hwmon" + n);
    }
    for (int z = 0; z < 64; ++z) {
        const std::string d = "/sys/class/thermal/thermal_zone" + std::to_string(z);
        t->file(d + "/type", z % 2 ? "acpitz\n" : "Processor\n");
        t->file(d + "/temp", std::to_string(30000 + 100 * z) + "\n");
        // Trip points rise by 5000 from 90000, so the four are 90, 95, 100 and 105 degrees in
        // thousandths, and just the last is critical.
        for (int p = 0; p < 4; ++p) {
            const std::string tp = d + "/trip_point_" + std::to_string(p);
            t->file(tp + "_type", p == 3 ? "critical\n" : "passive\n");
            t->file(tp + "_temp", std::to_string(90000 + 5000 * p) + "\n");
        }
    }
    for (int c = 0; c < 48; ++c) {
        const std::string d = "/sys/class/thermal/cooling_device" + std::to_string(c);
        // The last 16 devices take their address from c % 8, so each of the eight names occurs
        // twice: 32 and 40 both end in 00.0.
        t->file(d + "/type", c < 32 ? "Processor\n" : "pcie_cooling_0000:00:0" + std::to_string(c % 8) + ".0\n");
        // Every fifth device, ten of the 48, is at state 2 of 10; the others are idle.
        t->file(d + "/cur_state", c % 5 ? "0\n" : "2\n");
        t->file(d + "/max_state", "10\n");
    }
    for (int f = 0; f < 128; ++f) {
        char addr[32];
        // Eight functions per bus, all in slot 0: f = 10 gives 0000:01:00.2 and the last, 127,
        // gives 0000:0f:00.7.
        std::snprintf(addr, sizeof addr, "0000:%02x:00.%d", f / 8, f % 8);
        const std::string d = std::string("/sys/bus/pci/devices/") + addr;
        t->file(d + "/class", f == 0 ? "0x060000\n" : f == 1 ? "0x0c0500\n" : f == 2 ? "0x060100\n" : "0x020000\n");
        t->file(d + "/vendor", "0x1022\n");
        // Functions 0 to 2 have names in the pci.ids text above. The other 125 share 0x1234, which
        // has no entry there, so their lookups find no device name.
        t->file(d + "/device", f == 0 ? "0x14a4\n" : f == 1 ? "0x790b\n" : f == 2 ? "0x790e\n" : "0x1234\n");
    }
    std::string cards, devices, input;
    for (int c = 0; c < 4; ++c) {
        cards += " " + std::to_string(c) + " [Generic" + std::to_string(c) + "      ]: HDA-Intel - HD-Audio Generic\n"
                 "                      HD-Audio Generic at 0xfcb00000 irq 97\n";
        devices += "  " + std::to_string(c + 2) + ": [ " + std::to_string(c) + "- 0]: digital audio playback\n";
        t->file("/proc/asound/card" + std::to_string(c) + "/codec#0", "Codec: Realtek ALC1220\n");
    }
    // The blank line at the end of each block is what separates one input device from the next.
    for (int i = 0; i < 40; ++i)
        input += "I: Bus=0003 Vendor=046d Product=c52b Version=0111\nN: Name=\"Device " + std::to_string(i) +
                 "\"\nH: Handlers=sysrq kbd leds event" + std::to_string(i) + "\n\n";
    t->file("/proc/asound/cards", cards);
    t->file("/proc/asound/devices", devices);
    t->file("/proc/bus/input/devices", input);
    return *t;
}

// The order matters: root is set up in the initialiser, so the reload in the body already reads
// the fixture's pci.ids. The first Setup also builds the tree, which keeps that cost out of the
// timed loops.
struct Setup {
    explicit Setup() : root(machine().root()) {
        cpuid::set_source(cpuid::no_cpuid, nullptr);
        hw::Ids::reload();
    }
    fixture::Root root;
};

// Each iteration builds a new page and destroys it, so freeing the page is part of the figure.
void BM_CollectBoard(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        probe::Page p = probe::collect_board();
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CollectBoard)->Unit(benchmark::kMillisecond);

void BM_RefreshBoard(benchmark::State& state) {
    Setup s;
    probe::Page p = probe::collect_board();
    // Called once untimed so that what the first call sets up is not counted in the loop.
    probe::refresh_live_board(p);  // the refresher's own channel list
    for (auto _ : state) probe::refresh_live_board(p);
}
BENCHMARK(BM_RefreshBoard)->Unit(benchmark::kMicrosecond);

}  // namespace
