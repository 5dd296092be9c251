// The storage page's parts: drive discovery, the mount table, the card
// builders, the block-device counters and the file-system usage seam.
// Internal to the storage page's sources (probe_disk*.cpp) and their tests;
// the page itself is probe::has_disks, probe::collect_disk and
// probe::refresh_live_disk in probe.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "probe.h"

namespace probe {
namespace disk {

inline const std::string BLOCK = "/sys/block";
// Bytes per sector of the size and stat files, whatever the logical sector size.
constexpr uint64_t STAT_SECTOR = 512;

// ---- Drive discovery -------------------------------------------------------

// A sysfs value: the file's text, trimmed; empty when missing.
std::string read(const std::string& path);
// A sysfs number; 0 when missing or no number.
uint64_t read_u64(const std::string& path);

// One drive: an entry of /sys/block that is no loop, RAM, zram or
// device-mapper device and not hidden (a path of a multipath NVMe namespace).
// Texts are trimmed file contents, empty when the file is missing.
struct Disk {
    std::string node;       // sda, nvme0n1, mmcblk0
    std::string dir;        // BLOCK + "/" + node
    std::string model;      // device/model
    std::string vendor;     // device/vendor
    std::string serial;     // device/serial, else the drive directory's serial (virtio)
    std::string serial_note;  // the file the serial came from; empty without serial
    std::string firmware;   // device/firmware_rev
    std::string wwid;       // wwid
    std::string rev;        // device/rev, else a copy of firmware
    uint64_t size_bytes = 0;  // sectors × 512; 0 = no media
    uint64_t sectors = 0;     // the size file, in 512-byte sectors
    uint32_t log_sector = 512;   // queue/logical_block_size; 0 when unreadable
    uint32_t phys_sector = 512;  // queue/physical_block_size; 0 when unreadable
    bool rotational = false;     // queue/rotational reads 1
    bool removable = false;      // removable reads 1
    std::string transport;  // usb, sata, mmc, pcie, or an NVMe controller's transport file
    std::string driver;     // the device's driver (for NVMe the controller's PCI function's)
    std::string pci;        // the PCI function nearest to the drive (0000:01:00.0, 10000:e1:00.0)
    // The resolved device directory (for NVMe the controller's); empty when
    // the drive has no device link. The drive's hwmon device sits below it.
    std::string device;
    std::string nvme_ctrl;  // NVMe: the controller directory; empty for other drives
    std::string nvme_name;  // NVMe: the controller's name (nvme0), the key of its health log
    std::string nvme_state;  // NVMe: the controller's state file (live, resetting ...)
};

// The drives in natural order of their node names.
std::vector<Disk> collect_disks();
// The display title: vendor and model, the model alone (vendor "ATA", or
// already part of the model), or the node name without a model.
std::string title_of(const Disk& d);
// For a multipath NVMe head (a namespace whose device is its subsystem):
// the subsystem directory's first live controller (natural order), else its
// first controller; empty when the subsystem lists none. `state` becomes
// the chosen controller's state.
std::string subsystem_controller(const std::string& subsystem_dir, std::string& state);
// The last component of a device path that is a PCI function address:
// four or more hexadecimal digits of domain (VMD domains have five), ":",
// two of bus, ":", two of device, ".", one of function. Empty when none.
std::string nearest_pci(const std::string& device_path);

// ---- Mount table -----------------------------------------------------------

struct Mount {
    std::string point;   // mount point, escapes of the mount table decoded
    std::string fstype;  // file-system type
    std::string root;    // the mounted directory inside the file system ("/" = all of it)
};

// The mounts of /proc/self/mountinfo by device number and by source. For
// each device the first line that mounts the whole file system (root "/")
// wins, else the first line, so a bind mount of a subdirectory never hides
// the real mount point.
struct Mounts {
    std::map<std::string, Mount> by_dev;     // "259:3" -> mount
    std::map<std::string, Mount> by_source;  // "/dev/nvme0n1p3" -> mount (btrfs gives no real device number)
    // The mount of the block device `node` with device number `devnum`;
    // null when it is not mounted.
    const Mount* find(const std::string& devnum, const std::string& node) const;
    // The mount whose source is `source` ("/dev/mapper/cryptroot"); null when none.
    const Mount* find_source(const std::string& source) const;
};
Mounts read_mounts();
Mounts parse_mounts(const std::vector<std::string>& mountinfo_lines);
// The mount table's octal escapes ("\040" for a blank, "\011", "\012",
// "\134") decoded; any other backslash stays.
std::string decode_mount_escapes(const std::string& s);

// A udev link name with its "\xHH" escapes decoded (a blank is "\x20" in
// /dev/disk/by-label); escapes of control characters stay as they are.
std::string decode_udev_escapes(const std::string& s);

// The labels and UUIDs of /dev/disk/by-label and /dev/disk/by-uuid by the
// node they name (sda1), the first link (natural order) for each; read once
// per collection for all its partition cards.
struct DevLinks {
    std::map<std::string, std::string> labels;  // escapes as udev wrote them
    std::map<std::string, std::string> uuids;
};
DevLinks read_dev_links();

// ---- File-system usage -----------------------------------------------------

// What statvfs() tells of a mounted file system.
struct FsUsage {
    uint64_t block_bytes = 0;   // f_frsize
    uint64_t blocks = 0;        // f_blocks
    uint64_t free_blocks = 0;   // f_bfree (reserved blocks included)
    uint64_t avail_blocks = 0;  // f_bavail (what unprivileged users may still use)
};
// The usage of the file system mounted at `point` (already decoded); false
// when it cannot be queried.
using FsUsageFn = bool (*)(const std::string& point, FsUsage& out);
// Replaces the source of fs_usage; nullptr restores the default, which is
// statvfs() without a fixture root and "unknown" below one, so a fixture's
// page never shows the file systems of the machine that runs the test.
void set_fs_usage_source(FsUsageFn fn);
bool fs_usage(const std::string& point, FsUsage& out);

// Usage as df shows it: used = total − free, and the share of what users
// can have, used / (used + available), rounded up to a whole percent.
struct Usage {
    uint64_t total = 0;  // bytes
    uint64_t used = 0;   // bytes
    uint64_t avail = 0;  // bytes
    int percent = -1;    // -1 when used + available is 0
};
Usage usage_of(const FsUsage& f);
// "17.0 GiB of 252 GiB  18 % in use"; empty for a file system of 0 blocks.
std::string usage_text(const FsUsage& f);

// ---- Card builders (each appends at most one card) -------------------------

// The drive's temperature: the first temperature channel (in channel order)
// of the first hwmon device (natural order) registered on the drive's own
// device (an nvme controller, a drivetemp SCSI device), so that drives of one
// model each have their own. Gives the channel's input file and sets
// `celsius`; empty when the drive has none.
std::string drive_temperature(const Disk& d, double& celsius);
// The input file of each drive's temperature reading, by node, as the last
// build found it; the live refresh re-reads it.
std::map<std::string, std::string>& temperature_paths();

void add_identification(Page& page, const Disk& d);
void add_geometry(Page& page, const Disk& d);
// `links`: the collection's link readings (drives behind one host
// controller, and the PCI page, share them).
void add_link(Page& page, const Disk& d, PcieLinks& links);
void add_queue(Page& page, const Disk& d);
// NVMe drives only: the controller's health log from the privileged data,
// else a hint (elevation offered only while no privileged data are there).
void add_health(Page& page, const Disk& d);
void add_io(Page& page, const Disk& d);
void add_partitions(Page& page, const Disk& d, const Mounts& mounts, const DevLinks& links);

// The active entry of a scheduler list ("none [mq-deadline] kyber").
std::string active_scheduler(const std::string& text);
// The translated critical-warning bits of an NVMe health log, lowest bit
// first, reserved bits as one hexadecimal value; "none" alone for 0.
std::vector<std::string> critical_warnings(uint8_t bits);

// ---- Block-device counters -------------------------------------------------

// One reading of a drive's stat file.
struct Stats {
    uint64_t reads = 0;
    uint64_t read_sectors = 0;
    uint64_t read_ms = 0;
    uint64_t writes = 0;
    uint64_t write_sectors = 0;
    uint64_t write_ms = 0;
    uint64_t in_flight = 0;
    uint64_t io_ms = 0;
    bool ok = false;  // the file gave at least 11 numbers
};
// The stat file of a drive directory.
Stats read_stats(const std::string& dir);
Stats parse_stats(const std::string& text);

// The previous sample of a drive.
struct Last {
    uint64_t rs = 0;  // read sectors
    uint64_t ws = 0;  // written sectors
    double t = 0;     // seconds on the monotonic clock
};
// The samples by node, kept for the whole run: the I/O card seeds its
// drive's entry, every refresh updates the drives it read.
std::map<std::string, Last>& last_stats();
double now_seconds();

}  // namespace disk
}  // namespace probe
