// Fixture machines of the storage page: block devices as sysfs shows them
// (SATA behind libata, NVMe with and without native multipath, NVMe behind a
// VMD domain, a USB stick, virtio, loop, zram and device-mapper nodes), hwmon
// drive temperatures, the mount table, /dev/disk links, recorded file-system
// usage (/statvfs) and recorded NVMe health logs (/dev/nvmeN), written as
// fixture::Tree descriptions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util.h"

namespace diskfix {

// Every byte of `bytes` that a description cannot hold as it is, as \xHH.
inline std::string escape(const std::string& bytes) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x20 || c > 0x7e || c == '\\') {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The relative link text from the link at `from` to the absolute `to`.
inline std::string relative(const std::string& from, const std::string& to) {
    auto parts = [](const std::string& p) {
        std::vector<std::string> out;
        for (const std::string& part : util::split(p, '/'))
            if (!part.empty()) out.push_back(part);
        return out;
    };
    std::vector<std::string> a = parts(from), b = parts(to);
    a.pop_back();  // the link's own name
    size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
    std::string rel;
    for (size_t i = common; i < a.size(); ++i) rel += "../";
    for (size_t i = common; i < b.size(); ++i) rel += b[i] + (i + 1 < b.size() ? "/" : "");
    return rel.empty() ? "." : rel;
}

// One SMART / health log page, the fields the page shows.
struct HealthLog {
    uint8_t critical_warning = 0;
    uint16_t kelvin = 0;  // composite temperature; 0 = none
    uint8_t spare = 100, threshold = 10, used = 0;
    uint64_t units_read = 0, units_written = 0, power_cycles = 0, hours = 0, unsafe = 0, media = 0, errors = 0;
    uint32_t warn_minutes = 0, crit_minutes = 0;
    std::vector<uint16_t> sensors_kelvin;
};

inline std::string log_bytes(const HealthLog& h) {
    std::string p(512, '\0');
    auto put = [&](size_t at, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) p[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(0, h.critical_warning, 1);
    put(1, h.kelvin, 2);
    put(3, h.spare, 1);
    put(4, h.threshold, 1);
    put(5, h.used, 1);
    put(32, h.units_read, 8);
    put(48, h.units_written, 8);
    put(112, h.power_cycles, 8);
    put(128, h.hours, 8);
    put(144, h.unsafe, 8);
    put(160, h.media, 8);
    put(176, h.errors, 8);
    put(192, h.warn_minutes, 4);
    put(196, h.crit_minutes, 4);
    for (size_t i = 0; i < h.sensors_kelvin.size() && i < 8; ++i) put(200 + 2 * i, h.sensors_kelvin[i], 2);
    // the rest of the page is zero: the recording may end after the last field
    return p.substr(0, 216);
}

// What a drive's directory holds besides its device link.
struct Block {
    std::string node;
    std::string dir;     // the directory below /sys/devices the /sys/block entry points to
    std::string device;  // the directory its device link points to; empty for none
    std::string majmin;
    uint64_t sectors = 0;
    bool rotational = false, removable = false;
    uint32_t logical = 512, physical = 512;
    std::string scheduler = "[none] mq-deadline";
    std::string stat = "100 0 2048 10 50 0 4096 20 0 30 30 0 0 0 0 0 0";
};

// A fixture machine under construction.
class Machine {
public:
    std::string text;  // the fixture::Tree description

    Machine& file(const std::string& path, const std::string& content) {
        text += path + " = " + escape(content) + "\n";
        return *this;
    }
    // A symbolic link at `path` to the absolute `target`, stored relative.
    Machine& link(const std::string& path, const std::string& target) {
        text += path + " -> " + relative(path, target) + "\n";
        return *this;
    }
    Machine& dir(const std::string& path) {
        text += path + "/\n";
        return *this;
    }

    // The drive directory with its attributes, the /sys/block entry, the
    // /sys/class/block entry and the device link.
    Machine& block(const Block& b) {
        const std::string& d = b.dir;
        file(d + "/size", std::to_string(b.sectors) + "\n");
        file(d + "/dev", b.majmin + "\n");
        file(d + "/removable", b.removable ? "1\n" : "0\n");
        file(d + "/hidden", "0\n");
        file(d + "/alignment_offset", "0\n");
        file(d + "/stat", b.stat + "\n");
        file(d + "/queue/rotational", b.rotational ? "1\n" : "0\n");
        file(d + "/queue/logical_block_size", std::to_string(b.logical) + "\n");
        file(d + "/queue/physical_block_size", std::to_string(b.physical) + "\n");
        file(d + "/queue/minimum_io_size", std::to_string(b.physical) + "\n");
        file(d + "/queue/optimal_io_size", "0\n");
        file(d + "/queue/scheduler", b.scheduler + "\n");
        file(d + "/queue/nr_requests", "64\n");
        file(d + "/queue/read_ahead_kb", "128\n");
        file(d + "/queue/max_sectors_kb", "1280\n");
        file(d + "/queue/max_hw_sectors_kb", "32767\n");
        file(d + "/queue/write_cache", "write back\n");
        file(d + "/queue/zoned", "none\n");
        file(d + "/queue/rq_affinity", "1\n");
        file(d + "/queue/nomerges", "0\n");
        dir(d + "/holders");
        link("/sys/block/" + b.node, d);
        link("/sys/class/block/" + b.node, d);
        if (!b.device.empty()) link(d + "/device", b.device);
        return *this;
    }
    // A partition directory of a drive directory.
    Machine& partition(const std::string& drive_dir, const std::string& node, const std::string& majmin,
                       uint64_t sectors, unsigned number) {
        const std::string d = drive_dir + "/" + node;
        file(d + "/partition", std::to_string(number) + "\n");
        file(d + "/size", std::to_string(sectors) + "\n");
        file(d + "/dev", majmin + "\n");
        file(d + "/stat", "10 0 80 1 0 0 0 0 0 1 1 0 0 0 0 0 0\n");
        dir(d + "/holders");
        link("/sys/class/block/" + node, d);
        return *this;
    }
    // A device-mapper node held by `held_dir` (a partition or drive directory).
    Machine& mapper(const std::string& held_dir, const std::string& node, const std::string& majmin,
                    const std::string& name, const std::string& uuid) {
        const std::string d = "/sys/devices/virtual/block/" + node;
        file(d + "/dev", majmin + "\n");
        file(d + "/size", "2097152\n");
        file(d + "/dm/name", name + "\n");
        file(d + "/dm/uuid", uuid + "\n");
        file(d + "/stat", "1 0 8 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
        link("/sys/block/" + node, d);
        link(held_dir + "/holders/" + node, d);
        return *this;
    }
    // A hwmon device of `chip` registered on `device`, with one temperature,
    // where the kernel puts it: below a class device (an nvme controller)
    // directly, below a bus device (a SCSI disk, a PCI function) in a
    // directory "hwmon"; /sys/class/hwmon/hwmonN links to it.
    Machine& hwmon(unsigned n, const std::string& chip, const std::string& device, int millidegrees,
                   const std::string& label = std::string()) {
        const std::string name = "hwmon" + std::to_string(n);
        const bool class_device = device.find("/nvme/") != std::string::npos;
        const std::string d = device + (class_device ? "/" : "/hwmon/") + name;
        file(d + "/name", chip + "\n");
        file(d + "/temp1_input", std::to_string(millidegrees) + "\n");
        if (!label.empty()) file(d + "/temp1_label", label + "\n");
        link(d + "/device", device);
        link("/sys/class/hwmon/" + name, d);
        return *this;
    }
    // A PCI function with the link of `cur` and `max` ("8.0 GT/s PCIe", width).
    Machine& pci(const std::string& dir, const std::string& cur_speed, unsigned cur_width,
                 const std::string& max_speed, unsigned max_width, const std::string& driver) {
        size_t slash = dir.rfind('/');
        const std::string address = dir.substr(slash + 1);
        file(dir + "/current_link_speed", cur_speed + "\n");
        file(dir + "/current_link_width", std::to_string(cur_width) + "\n");
        file(dir + "/max_link_speed", max_speed + "\n");
        file(dir + "/max_link_width", std::to_string(max_width) + "\n");
        if (!driver.empty()) link(dir + "/driver", "/sys/bus/pci/drivers/" + driver);
        dir_once("/sys/bus/pci/drivers/" + driver);
        link("/sys/bus/pci/devices/" + address, dir);
        return *this;
    }
    // An NVMe controller below the PCI function `pci_dir` (nvme/<name>).
    Machine& nvme_controller(const std::string& pci_dir, const std::string& name, const std::string& model,
                             const std::string& serial, const std::string& state = "live") {
        const std::string d = pci_dir + "/nvme/" + name;
        file(d + "/model", model + "\n");
        file(d + "/serial", serial + "\n");
        file(d + "/firmware_rev", "5B2QGXA7\n");
        file(d + "/transport", "pcie\n");
        file(d + "/state", state + "\n");
        file(d + "/queue_count", "9\n");
        file(d + "/sqsize", "1023\n");
        file(d + "/numa_node", "-1\n");
        file(d + "/subsysnqn", "nqn.2014.08.org.nvmexpress:144d" + serial + "\n");
        link(d + "/device", pci_dir);
        link("/sys/class/nvme/" + name, d);
        return *this;
    }
    Machine& mounts(const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        return file("/proc/self/mountinfo", all);
    }
    // statvfs answers: mount point, fragment size, blocks, free, available.
    Machine& usage(const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        return file("/statvfs", all);
    }

private:
    std::vector<std::string> m_dirs;
    void dir_once(const std::string& path) {
        for (const std::string& d : m_dirs)
            if (d == path) return;
        m_dirs.push_back(path);
        dir(path);
    }
};

// ---- The machines ------------------------------------------------------------

const std::string PCI0 = "/sys/devices/pci0000:00";

// A desktop with two SATA disks (each with its drivetemp reading), an empty
// optical drive, LVM and LUKS on partitions, a bind mount of a subdirectory
// listed before the real mount, a mount point with a blank, and the loop,
// zram and device-mapper nodes that are no drives.
inline std::string sata_machine() {
    Machine m;
    const std::string host = PCI0 + "/0000:00:17.0";
    auto scsi = [&](unsigned n) {
        return host + "/ata" + std::to_string(n + 1) + "/host" + std::to_string(n) + "/target" + std::to_string(n) +
               ":0:0/" + std::to_string(n) + ":0:0:0";
    };
    m.pci(host, "", 0, "", 0, "ahci");
    // sda: an SSD with an EFI partition, LVM and LUKS
    const std::string a = scsi(0), sda = a + "/block/sda";
    m.block({"sda", sda, a, "8:0", 1953525168, false, false, 512, 512, "[mq-deadline] kyber bfq none",
             "81234 1200 9876543 30000 45678 2300 8765432 40000 0 52000 70000 0 0 0 0 0 0"});
    m.file(a + "/model", "Samsung SSD 870 EVO 1TB\n").file(a + "/vendor", "ATA     \n");
    m.file(a + "/rev", "SVT02B6Q\n").file(a + "/queue_depth", "32\n");
    m.file(sda + "/wwid", "naa.5002538f42a1b2c3\n");
    m.link(a + "/driver", "/sys/bus/scsi/drivers/sd").dir("/sys/bus/scsi/drivers/sd");
    m.partition(sda, "sda1", "8:1", 1048576, 1);
    m.partition(sda, "sda2", "8:2", 1600000000, 2);
    m.partition(sda, "sda3", "8:3", 352474592, 3);
    m.mapper(sda + "/sda2", "dm-0", "253:0", "vg0-root", "LVM-Wq2cJ0aVnFh1dm0root");
    m.mapper(sda + "/sda2", "dm-1", "253:1", "vg0-home", "LVM-Wq2cJ0aVnFh1dm1home");
    m.mapper(sda + "/sda3", "dm-2", "253:2", "cryptdata", "CRYPT-LUKS2-5e3f0c1d9a8b4c7e-cryptdata");
    m.hwmon(0, "drivetemp", a, 38000);
    // sdb: a hard disk whose file system is also bind-mounted from a subdirectory
    const std::string b = scsi(1), sdb = b + "/block/sdb";
    m.block({"sdb", sdb, b, "8:16", 7814037168, true, false, 512, 4096, "[mq-deadline] none",
             "5000 10 400000 9000 2000 30 160000 7000 1 12000 16000 0 0 0 0 0 0"});
    m.file(b + "/model", "WDC WD40EFRX-68N\n").file(b + "/vendor", "ATA     \n");
    m.file(b + "/rev", "0A82\n").file(b + "/queue_depth", "32\n");
    m.link(b + "/driver", "/sys/bus/scsi/drivers/sd");
    m.partition(sdb, "sdb1", "8:17", 7814035087, 1);
    m.hwmon(1, "drivetemp", b, 41000);
    // sr0: an optical drive without a disc
    const std::string c = scsi(2);
    m.block({"sr0", c + "/block/sr0", c, "11:0", 0, false, true});
    m.file(c + "/model", "DVD-RW DH16NS10\n").file(c + "/vendor", "HL-DT-ST\n").file(c + "/rev", "1.00\n");
    m.link(c + "/driver", "/sys/bus/scsi/drivers/sr").dir("/sys/bus/scsi/drivers/sr");
    // nodes that are no drives
    m.block({"loop0", "/sys/devices/virtual/block/loop0", "", "7:0", 204800});
    m.block({"zram0", "/sys/devices/virtual/block/zram0", "", "252:0", 8388608});
    m.hwmon(2, "k10temp", PCI0 + "/0000:00:18.3", 55000, "Tctl");
    m.link("/dev/disk/by-label/EFI", "/dev/sda1").link("/dev/disk/by-label/backup\\x20disk", "/dev/sdb1");
    m.link("/dev/disk/by-uuid/0A1B-2C3D", "/dev/sda1").link("/dev/disk/by-uuid/9f1c2d3e-4b5a-6978-8695-a4b3c2d1e0f9",
                                                             "/dev/sdb1");
    m.mounts({"22 1 253:0 / / rw,relatime shared:1 - ext4 /dev/mapper/vg0-root rw",
              "23 22 8:1 / /boot/efi rw,relatime shared:2 - vfat /dev/sda1 rw,fmask=0077",
              "24 22 253:1 / /home rw,relatime shared:3 - ext4 /dev/mapper/vg0-home rw",
              "25 22 8:17 /exports/media /home/share rw,relatime shared:4 - ext4 /dev/sdb1 rw",
              "26 22 8:17 / /srv/backup rw,relatime shared:5 - ext4 /dev/sdb1 rw",
              "27 22 253:2 / /mnt/my\\040data rw,relatime shared:6 - ext4 /dev/mapper/cryptdata rw",
              "28 22 0:25 / /proc rw,nosuid - proc proc rw"});
    m.usage({"/\t4096\t61000000\t40000000\t36950000", "/boot/efi\t4096\t130812\t120000\t120000",
             "/home\t4096\t137000000\t27400000\t20550000", "/srv/backup\t4096\t976754385\t488377192\t439539472",
             "/mnt/my data\t4096\t44059324\t4405932\t2202966"});
    return m.text;
}

// Two NVMe drives of one model, each with its own hwmon temperature and its
// recorded health log: the second runs its link below its maximum and its
// log is alarming. The root file system is btrfs, whose mount lines carry
// no real device number.
inline std::string nvme_pair_machine() {
    Machine m;
    const std::string p0 = PCI0 + "/0000:00:01.1/0000:01:00.0", p1 = PCI0 + "/0000:00:01.2/0000:02:00.0";
    m.pci(PCI0 + "/0000:00:01.1", "16.0 GT/s PCIe", 4, "16.0 GT/s PCIe", 16, "pcieport");  // the bridge
    m.pci(p0, "16.0 GT/s PCIe", 4, "16.0 GT/s PCIe", 4, "nvme");
    m.pci(p1, "8.0 GT/s PCIe", 4, "16.0 GT/s PCIe", 4, "nvme");
    const std::string model = "Samsung SSD 980 PRO 1TB";
    m.nvme_controller(p0, "nvme0", model, "S5GXNF0R100001");
    m.nvme_controller(p1, "nvme1", model, "S5GXNF0R100002");
    const std::string c0 = p0 + "/nvme/nvme0", c1 = p1 + "/nvme/nvme1";
    m.block({"nvme0n1", c0 + "/nvme0n1", c0, "259:0", 1953525168});
    m.file(c0 + "/nvme0n1/wwid", "eui.002538b111b00001\n");
    m.partition(c0 + "/nvme0n1", "nvme0n1p1", "259:1", 1048576, 1);
    m.partition(c0 + "/nvme0n1", "nvme0n1p2", "259:2", 1952474112, 2);
    m.block({"nvme1n1", c1 + "/nvme1n1", c1, "259:3", 1953525168, false, false, 512, 512, "[none] mq-deadline",
             "900 0 7200 40 12 0 96 3 0 50 43 0 0 0 0 0 0"});
    m.partition(c1 + "/nvme1n1", "nvme1n1p1", "259:4", 1953521664, 1);
    m.hwmon(0, "nvme", c0, 44850, "Composite");
    m.hwmon(1, "nvme", c1, 61850, "Composite");
    HealthLog ok;
    ok.kelvin = 318;
    ok.used = 3;
    ok.units_read = 23456789;
    ok.units_written = 34567890;
    ok.power_cycles = 812;
    ok.hours = 9876;
    ok.unsafe = 41;
    ok.sensors_kelvin = {318, 325};
    HealthLog worn;
    worn.critical_warning = 0x25;  // spare below threshold, reliability degraded, PMR read-only
    worn.kelvin = 345;
    worn.spare = 0;
    worn.used = 104;
    worn.units_read = 1;
    worn.units_written = 987654321;
    worn.power_cycles = 3;
    worn.hours = 40123;
    worn.media = 12;
    worn.errors = 3051;
    worn.warn_minutes = 95;
    worn.crit_minutes = 2;
    worn.sensors_kelvin = {345};
    m.file("/dev/nvme0", log_bytes(ok)).file("/dev/nvme1", log_bytes(worn));
    m.link("/dev/disk/by-uuid/5c1f8e2a-0b7d-4c3e-9a61-2f4d8b7c6e50", "/dev/nvme0n1p2");
    m.mounts({"30 1 0:27 /@ / rw,relatime shared:1 - btrfs /dev/nvme0n1p2 rw,subvol=/@",
              "31 30 0:27 /@home /home rw,relatime shared:2 - btrfs /dev/nvme0n1p2 rw,subvol=/@home",
              "32 30 259:1 / /boot/efi rw,relatime - vfat /dev/nvme0n1p1 rw"});
    m.usage({"/\t4096\t244059264\t150000000\t149990000", "/boot/efi\t4096\t130812\t100000\t100000"});
    return m.text;
}

// A dual-ported NVMe drive with native multipath (subsystem nvme-subsys2,
// controllers nvme4, resetting, and nvme5, live; head nvme2n1, hidden paths
// nvme2c4n1 and nvme2c5n1), and a drive behind a VMD domain (10000:e1:00.0)
// whose VMD controller's own link differs. Logs: nvme5 answers, nvme4's
// recording is empty, nvme6 has none.
inline std::string nvme_multipath_machine() {
    Machine m;
    const std::string pa = PCI0 + "/0000:00:02.0/0000:03:00.0", pb = PCI0 + "/0000:00:03.0/0000:04:00.0";
    m.pci(pa, "8.0 GT/s PCIe", 2, "16.0 GT/s PCIe", 2, "nvme");
    m.pci(pb, "16.0 GT/s PCIe", 2, "16.0 GT/s PCIe", 2, "nvme");
    const std::string model = "KIOXIA KCM6XRUL3T84", serial = "X0A1B2C3D4E5";
    m.nvme_controller(pa, "nvme4", model, serial, "resetting");
    m.nvme_controller(pb, "nvme5", model, serial);
    const std::string sub = "/sys/devices/virtual/nvme-subsystem/nvme-subsys2";
    m.file(sub + "/model", model + "\n").file(sub + "/serial", serial + "\n");
    m.file(sub + "/firmware_rev", "0106\n").file(sub + "/iopolicy", "numa\n");
    m.file(sub + "/subsysnqn", "nqn.2019-10.com.kioxia:KCM6XRUL3T84:" + serial + "\n");
    m.link(sub + "/nvme4", pa + "/nvme/nvme4").link(sub + "/nvme5", pb + "/nvme/nvme5");
    m.link("/sys/class/nvme-subsystem/nvme-subsys2", sub);
    m.block({"nvme2n1", sub + "/nvme2n1", sub, "259:0", 7501476528});
    m.partition(sub + "/nvme2n1", "nvme2n1p1", "259:3", 7501474480, 1);
    for (const char* c : {"4", "5"}) {
        const std::string ctrl = (c[0] == '4' ? pa : pb) + "/nvme/nvme" + c, node = std::string("nvme2c") + c + "n1";
        m.block({node, ctrl + "/" + node, ctrl, std::string("259:") + (c[0] == '4' ? "1" : "2"), 7501476528});
        m.file(ctrl + "/" + node + "/hidden", "1\n");
    }
    const std::string vmd = PCI0 + "/0000:00:0e.0", p6 = vmd + "/pci10000:00/10000:e1:00.0";
    m.pci(vmd, "2.5 GT/s PCIe", 1, "2.5 GT/s PCIe", 1, "vmd");
    m.pci(p6, "16.0 GT/s PCIe", 4, "16.0 GT/s PCIe", 4, "nvme");
    m.nvme_controller(p6, "nvme6", "WD_BLACK SN850X 2000GB", "23456Q800123");
    const std::string c6 = p6 + "/nvme/nvme6";
    m.block({"nvme6n1", c6 + "/nvme6n1", c6, "259:4", 3907029168});
    m.hwmon(0, "nvme", pb + "/nvme/nvme5", 39850, "Composite");
    m.hwmon(1, "nvme", c6, 47850, "Composite");
    HealthLog h;
    h.kelvin = 313;
    h.used = 1;
    h.units_read = 4000000;
    h.units_written = 9000000;
    h.power_cycles = 20;
    h.hours = 1500;
    m.file("/dev/nvme5", log_bytes(h)).file("/dev/nvme4", "");
    m.mounts({"40 1 8:1 / / rw - ext4 /dev/sdz1 rw", "41 40 259:3 / /var/lib/data rw - xfs /dev/nvme2n1p1 rw"});
    m.usage({"/var/lib/data\t4096\t937684310\t900000000\t900000000"});
    return m.text;
}

// A virtual machine: its virtio disk holds the root file system without a
// partition table (the serial in the disk's own directory), a USB stick with
// a label and a mount point with a blank, an empty USB card reader, and
// loop, RAM-disk and zram nodes.
inline std::string usb_virtio_machine() {
    Machine m;
    const std::string v = PCI0 + "/0000:00:02.0/virtio1", vda = v + "/block/vda";
    m.pci(PCI0 + "/0000:00:02.0", "", 0, "", 0, "virtio-pci");
    m.block({"vda", vda, v, "254:0", 536870912, true, false, 512, 4096, "none [mq-deadline] kyber"});
    m.file(v + "/vendor", "0x1af4\n").file(vda + "/serial", "overlayblk\n");
    m.link(v + "/driver", "/sys/bus/virtio/drivers/virtio_blk").dir("/sys/bus/virtio/drivers/virtio_blk");
    const std::string usb = PCI0 + "/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0", sda = usb + "/block/sda";
    m.block({"sda", sda, usb, "8:0", 60063744, false, true, 512, 512, "[mq-deadline] none",
             "300 2 24000 500 40 0 3200 900 0 1300 1400 0 0 0 0 0 0"});
    m.file(usb + "/model", "Ultra Fit\n").file(usb + "/vendor", "SanDisk \n").file(usb + "/rev", "1.00\n");
    m.file(usb + "/queue_depth", "1\n");
    m.link(usb + "/driver", "/sys/bus/scsi/drivers/sd").dir("/sys/bus/scsi/drivers/sd");
    m.partition(sda, "sda1", "8:1", 60061696, 1);
    const std::string reader = PCI0 + "/0000:00:14.0/usb1/1-3/1-3:1.0/host7/target7:0:0/7:0:0:0";
    m.block({"sdb", reader + "/block/sdb", reader, "8:16", 0, false, true});
    m.file(reader + "/model", "SD/MMC\n").file(reader + "/vendor", "Generic-\n").file(reader + "/rev", "1.00\n");
    for (const char* n : {"loop0", "loop1", "ram0", "zram0"})
        m.block({n, std::string("/sys/devices/virtual/block/") + n, "", "7:0", 1024});
    m.link("/dev/disk/by-label/MY\\x20STICK", "/dev/sda1").link("/dev/disk/by-uuid/3A5F-91C2", "/dev/sda1");
    m.mounts({"32 2 254:0 / / rw,relatime - ext4 /dev/vda rw,discard",
              "33 32 8:1 / /media/user/MY\\040STICK rw,nosuid,nodev - vfat /dev/sda1 rw,uid=1000"});
    // reserved blocks: used counts them, the percentage does not (as df)
    m.usage({"/\t4096\t66053021\t45398227\t20655219", "/media/user/MY STICK\t32768\t916480\t700000\t700000"});
    return m.text;
}

// `drives` SATA disks with `partitions` partitions spread over them, none
// mounted; for the page's selection and for the benchmarks.
inline std::string many_drives(unsigned drives, unsigned partitions) {
    Machine m;
    for (unsigned i = 0; i < drives; ++i) {
        const std::string dev = PCI0 + "/0000:00:17.0/ata" + std::to_string(i + 1) + "/host" + std::to_string(i) +
                                "/target" + std::to_string(i) + ":0:0/" + std::to_string(i) + ":0:0:0";
        std::string node = "sd";
        if (i >= 26) node += static_cast<char>('a' + i / 26 - 1);
        node += static_cast<char>('a' + i % 26);
        const std::string d = dev + "/block/" + node;
        m.block({node, d, dev, std::to_string(8 + i / 16) + ":" + std::to_string((i % 16) * 16), 976773168});
        m.file(dev + "/model", "ST500DM009-2F110A\n").file(dev + "/vendor", "ATA     \n");
        m.file(dev + "/rev", "CC41\n").file(dev + "/queue_depth", "32\n");
        const unsigned here = partitions / drives + (i < partitions % drives ? 1 : 0);
        for (unsigned p = 1; p <= here; ++p)
            m.partition(d, node + std::to_string(p), "259:" + std::to_string(i * 64 + p), 2048000, p);
    }
    return m.text;
}

}  // namespace diskfix
