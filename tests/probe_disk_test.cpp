// The storage page: drive discovery on recorded-shape machines (SATA, NVMe
// pair, native multipath, VMD, USB, virtio), the mount table, the page frame
// and its selection, the cards, the NVMe health card from the privileged
// data, the partition card with df's usage, the live refresh, bad input, the
// golden reports, and this machine against lsblk and df.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "disk_fixtures.h"
#include "fixture_kit.h"
#include "golden_kit.h"
#include "hw/nvme.h"
#include "hw/root_data.h"
#include "i18n.h"
#include "page_kit.h"
#include "probe.h"
#include "probe_disk.h"
#include "report.h"
#include "spawn_kit.h"
#include "util.h"

namespace {

using probe::Card;
using probe::Page;
using probe::Row;
namespace disk = probe::disk;
using page_kit::card;
using page_kit::row;
using page_kit::value;

// Names and titles are looked up by key, so a test does not depend on the wording of a label.
std::string T(const char* key) { return tr(key); }

// The privileged data of a test, cleared afterwards; never as root.
struct Privileged {
    // Root is pinned to "no" so that hints come out the same for whoever runs the tests. RootData
    // is one object for the whole process: a log left in it would turn a hint card into rows.
    Privileged() {
        hw::set_running_as_root(0);
        hw::RootData::instance() = hw::RootData();
    }
    // Some tests parse logs or pin root to 1. Both states are put back here, even when an ASSERT
    // leaves the test early.
    ~Privileged() {
        hw::RootData::instance() = hw::RootData();
        hw::set_running_as_root(-1);
    }
};

// A fixture machine as the readers see it, with its recorded file-system
// usage, in English number format.
struct OnMachine {
    // The order of these members matters: `root` is built from `tree`, so the tree must be
    // declared first, and it then also outlives the root.
    fixture::Tree tree;
    fixture::Root root;
    fixture::Separators sep{".", ","};
    Privileged privileged;
    // Replaces the process-wide usage source, so "used" figures come from the machine's recorded
    // file and not from the disks of the host.
    explicit OnMachine(const std::string& description) : tree(description), root(tree.root()) {
        disk::set_fs_usage_source(fixture::fs_usage_from_file);
    }
    // Runs before the members are destroyed, so the fixture source is dropped while its tree still
    // exists.
    ~OnMachine() { disk::set_fs_usage_source(nullptr); }
};

// The result points into `all` and is valid only while that vector lives unchanged. A caller may
// subtract `all.data()` from it to get the drive's index.
const disk::Disk* find(const std::vector<disk::Disk>& all, const std::string& node) {
    for (const disk::Disk& d : all)
        if (d.node == node) return &d;
    return nullptr;
}

// Keeps the order of the list, so comparing the result also checks how drives are sorted.
std::vector<std::string> nodes(const std::vector<disk::Disk>& all) {
    std::vector<std::string> out;
    for (const disk::Disk& d : all) out.push_back(d.node);
    return out;
}

// Gives "title (subtitle)", or the bare title when there is no subtitle, so one comparison covers
// both which cards exist and their order.
std::vector<std::string> titles(const Page& p) {
    std::vector<std::string> out;
    for (const Card& c : p.cards) out.push_back(c.title + (c.subtitle.empty() ? "" : " (" + c.subtitle + ")"));
    return out;
}

// ---- Discovery ------------------------------------------------------------------

TEST(DiskDiscovery, DrivesOfEveryKindWithTheirFields) {
    struct Want {
        const char* node;
        const char* title;
        const char* transport;
        const char* pci;
        const char* driver;
        const char* rev;
        const char* nvme_name;  // "" for no NVMe drive
    };
    // `nodes` is the complete drive list in order; `want` holds the fields of the single drives,
    // which are looked up by node name.
    struct Machine {
        std::string tree;
        std::vector<std::string> nodes;
        std::vector<Want> want;
    } const machines[] = {
        {diskfix::sata_machine(),
         {"sda", "sdb", "sr0"},
         {{"sda", "Samsung SSD 870 EVO 1TB", "sata", "0000:00:17.0", "sd", "SVT02B6Q", ""},
          {"sdb", "WDC WD40EFRX-68N", "sata", "0000:00:17.0", "sd", "0A82", ""},
          {"sr0", "HL-DT-ST DVD-RW DH16NS10", "sata", "0000:00:17.0", "sr", "1.00", ""}}},
        {diskfix::nvme_pair_machine(),
         {"nvme0n1", "nvme1n1"},
         {{"nvme0n1", "Samsung SSD 980 PRO 1TB", "pcie", "0000:01:00.0", "nvme", "5B2QGXA7", "nvme0"},
          {"nvme1n1", "Samsung SSD 980 PRO 1TB", "pcie", "0000:02:00.0", "nvme", "5B2QGXA7", "nvme1"}}},
        // the head's controller is the subsystem's live one (nvme5, not "nvme2"
        // from its name); the VMD drive has its own function, not the VMD's
        {diskfix::nvme_multipath_machine(),
         {"nvme2n1", "nvme6n1"},
         {{"nvme2n1", "KIOXIA KCM6XRUL3T84", "pcie", "0000:04:00.0", "nvme", "0106", "nvme5"},
          {"nvme6n1", "WD_BLACK SN850X 2000GB", "pcie", "10000:e1:00.0", "nvme", "5B2QGXA7", "nvme6"}}},
        {diskfix::usb_virtio_machine(),
         {"sda", "sdb", "vda"},
         {{"sda", "SanDisk Ultra Fit", "usb", "0000:00:14.0", "sd", "1.00", ""},
          {"sdb", "Generic- SD/MMC", "usb", "0000:00:14.0", "", "1.00", ""},
          {"vda", "vda", "", "0000:00:02.0", "virtio_blk", "", ""}}},
    };
    for (const Machine& m : machines) {
        // Built inside the loop, so one machine's root is gone before the next one is set up.
        OnMachine on(m.tree);
        std::vector<disk::Disk> all = disk::collect_disks();
        EXPECT_EQ(nodes(all), m.nodes) << "loop, ram, zram, dm- and hidden nodes are no drives";
        for (const Want& w : m.want) {
            SCOPED_TRACE(w.node);
            const disk::Disk* d = find(all, w.node);
            // ASSERT, not EXPECT: the lines below dereference the pointer.
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(disk::title_of(*d), w.title);
            EXPECT_EQ(d->transport, w.transport);
            EXPECT_EQ(d->pci, w.pci);
            EXPECT_EQ(d->driver, w.driver);
            EXPECT_EQ(d->rev, w.rev);
            EXPECT_EQ(d->nvme_name, w.nvme_name);
            // The controller directory and the NVMe name must be set or empty together: both for
            // nvme0n1, neither for sda.
            EXPECT_EQ(d->nvme_ctrl.empty(), std::string(w.nvme_name).empty());
            EXPECT_EQ(d->dir, "/sys/block/" + d->node);
        }
    }
}

TEST(DiskDiscovery, SizesFlagsAndTheSerialOfAVirtioDisk) {
    OnMachine on(diskfix::usb_virtio_machine());
    std::vector<disk::Disk> all = disk::collect_disks();
    const disk::Disk* vda = find(all, "vda");
    ASSERT_NE(vda, nullptr);
    EXPECT_EQ(vda->sectors, 536870912u);
    // The size file counts units of 512 bytes whatever the sector sizes are: 536870912 * 512 =
    // 274877906944, although the physical sector here is 4096.
    EXPECT_EQ(vda->size_bytes, 274877906944u);
    EXPECT_EQ(vda->log_sector, 512u);
    EXPECT_EQ(vda->phys_sector, 4096u);
    EXPECT_TRUE(vda->rotational);
    EXPECT_FALSE(vda->removable);
    // The vendor is a bare id and there is no model, which is why this drive's title is just its
    // node name, "vda".
    EXPECT_EQ(vda->vendor, "0x1af4");
    EXPECT_EQ(vda->serial, "overlayblk");
    // Like the note on the firmware row, this tells where the value was read: the serial of a
    // virtio disk lies in the disk's own directory, not below device/.
    EXPECT_EQ(vda->serial_note, "serial");
    const disk::Disk* reader = find(all, "sdb");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->size_bytes, 0u) << "an empty card reader is still a drive";
    EXPECT_TRUE(reader->removable);
}

TEST(DiskDiscovery, MissingFilesGiveEmptyFieldsAndZeroSectorSizes) {
    // nvme0c1n1: a multipath path of a kernel without the hidden attribute
    OnMachine on("/sys/block/md0/size = 12345678\n/sys/block/nbd0/\n/sys/block/nvme0c1n1/size = 8\n");
    // md0 has nothing but a size and nbd0 is an empty directory; both still count as drives.
    // nvme0c1n1 is left out by its name alone, as no hidden file marks it.
    std::vector<disk::Disk> all = disk::collect_disks();
    ASSERT_EQ(nodes(all), (std::vector<std::string>{"md0", "nbd0"}));
    // The ull is needed: 12345678 * 512 = 6320987136 does not fit an int.
    EXPECT_EQ(all[0].size_bytes, 12345678ull * 512);
    // 0 stands for "not reported"; no default of 512 is put in, so a reader of these fields must
    // expect 0.
    EXPECT_EQ(all[0].log_sector, 0u);
    EXPECT_EQ(all[0].phys_sector, 0u);
    EXPECT_EQ(all[0].transport, "");
    EXPECT_EQ(all[0].pci, "");
    EXPECT_EQ(all[0].device, "");
    EXPECT_EQ(disk::title_of(all[1]), "nbd0");
}

TEST(DiskDiscovery, TitlesAndPciAddressesOfDevicePaths) {
    struct Title {
        const char* vendor;
        const char* model;
        const char* want;
    } const titles_[] = {
        {"ATA", "Samsung SSD 870", "Samsung SSD 870"},
        {"SanDisk", "Ultra Fit", "SanDisk Ultra Fit"},
        {"WDC", "WDC WD40EFRX", "WDC WD40EFRX"},
        {"Kingston", "KINGSTON SA400", "Kingston KINGSTON SA400"},
        {"Samsung", "", "sdq"},
        {"", "Model", "Model"},
    };
    // The rules the table traces: "ATA" is dropped as a vendor; a vendor that the model already
    // starts with is not repeated, but the comparison minds case, so "Kingston KINGSTON SA400"
    // keeps both; without a model the node name is used even when a vendor is known.
    for (const Title& t : titles_) {
        disk::Disk d;
        d.node = "sdq";
        d.vendor = t.vendor;
        d.model = t.model;
        EXPECT_EQ(disk::title_of(d), t.want) << t.vendor << "/" << t.model;
    }
    struct Path {
        const char* path;
        const char* pci;
    } const paths[] = {
        {"/sys/devices/pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0", "0000:01:00.0"},
        {"/sys/devices/pci0000:00/0000:00:0e.0/pci10000:00/10000:e1:00.0/nvme/nvme1", "10000:e1:00.0"},
        {"/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0", "0000:00:17.0"},
        {"/sys/devices/virtual/block/loop0", ""},
        {"/sys/devices/pci0000:00/0000:0g:00.0/x", ""},
        {"/sys/devices/platform/soc/0000:00:00:0", ""},
        {"", ""},
    };
    // The last component shaped like a PCI address wins, so a drive behind a bridge gets
    // 0000:01:00.0 and not the bridge's 0000:00:01.1. A domain may have five digits. "0:0:0:0" and
    // "0000:00:00:0" lack the dot before the function, and "0g" is not hex, so none of them
    // matches.
    for (const Path& p : paths) EXPECT_EQ(disk::nearest_pci(p.path), p.pci) << p.path;
}

// ---- Mount table ---------------------------------------------------------------

TEST(DiskMounts, WholeMountsWinEscapesAreDecodedAndBadLinesSkipped) {
    // Fields of a mountinfo line: the third is the device number, the fourth the root within the
    // file system, the fifth the mount point. The number of optional fields before the lone "-"
    // varies (shared:4 or none), so type and source have to be found from the dash and not by
    // position.
    disk::Mounts m = disk::parse_mounts({
        "25 22 8:17 /exports /home/share rw shared:4 - ext4 /dev/sdb1 rw",
        "26 22 8:17 / /srv/backup rw shared:5 - ext4 /dev/sdb1 rw",
        "27 22 8:17 / /mnt/second rw - ext4 /dev/sdb1 rw",
        "28 22 8:18 / /mnt/my\\040data\\011tab rw - ext4 /dev/sdb2 rw",
        "29 22 0:27 /@ / rw - btrfs /dev/nvme0n1p2 rw,subvol=/@",
        "30 22 0:27 /@home /home rw - btrfs /dev/nvme0n1p2 rw",
        "31 22 8:19 / /short - ext4",
        "32 22 8:20 / /nodash rw a b c d e",
        "33 22 8:21 / /dashlast rw a b c d -",
        "34 22 8:22 /sub\\134dir /bad\\09x rw - xfs /dev/sdb6 rw",
        "",
    });
    ASSERT_NE(m.find("8:17", "sdb1"), nullptr);
    // Three lines share 8:17. The first has root /exports, so the next one with root "/" replaces
    // it; /mnt/second is a whole mount too but comes later and does not.
    EXPECT_EQ(m.find("8:17", "sdb1")->point, "/srv/backup") << "not the bind mount of /exports";
    EXPECT_EQ(m.find("8:18", "sdb2")->point, "/mnt/my data\ttab");
    // btrfs reports an anonymous device number, 0:27, so the lookup of 259:2 finds nothing and
    // falls back to the source's name. Both lines for that source mount a subvolume, /@ and
    // /@home, and the first one stays.
    EXPECT_EQ(m.find("259:2", "nvme0n1p2")->point, "/") << "btrfs: by the source";
    EXPECT_EQ(m.find("259:2", "nvme0n1p2")->fstype, "btrfs");
    // The three broken lines: 8:19 has no source after its type, 8:20 has no dash at all, and in
    // 8:21 nothing follows the dash. None may leave an entry behind.
    EXPECT_EQ(m.find("8:19", ""), nullptr);
    EXPECT_EQ(m.find("8:20", ""), nullptr);
    EXPECT_EQ(m.find("8:21", ""), nullptr);
    EXPECT_EQ(m.find("8:22", "")->point, "/bad\\09x") << "an escape of fewer than three octal digits stays";
    // The root is decoded like the mount point: octal 134 is the backslash.
    EXPECT_EQ(m.find("8:22", "")->root, "/sub\\dir");
    EXPECT_EQ(m.find("", "sdz9"), nullptr);
    // Octal 400 is 256, one more than a byte holds, so it stays as written, and so does a lone
    // backslash at the end.
    EXPECT_EQ(disk::decode_mount_escapes("\\040\\134\\400\\"), " \\\\400\\");
    // The udev form is hexadecimal: 20 becomes a space and 2f a slash. The control characters 0a
    // and 7f keep their escapes, so a label cannot put a line break into a row, and the cut-off
    // last escape stays too.
    EXPECT_EQ(disk::decode_udev_escapes("MY\\x20STICK\\x2fx\\x0a\\x7f\\x2"), "MY STICK/x\\x0a\\x7f\\x2");
}

// ---- The page frame ----------------------------------------------------------------

TEST(DiskPage, SelectionOverviewAndWhichDrivesGetDetails) {
    OnMachine on(diskfix::many_drives(5, 5));
    const std::string identification = "ST500DM009-2F110A";
    // `selected` is a position in the selector, where 0 is "all"; drive 3 is therefore position 4.
    struct Case {
        int index;
        int selected;
        std::vector<std::string> detailed;  // subtitles of the capacity cards
        bool select_card;
    } const cases[] = {
        {-1, 0, {"sda", "sdb"}, true},
        {3, 4, {"sdd"}, false},
        {0, 1, {"sda"}, false},
        {5, 0, {"sda", "sdb"}, false},  // a drive gone since the choice
        {99, 0, {"sda", "sdb"}, false},
        {-7, 0, {"sda", "sdb"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // A negative index asks for the All view, here the cards of the first two drives plus a
        // closing card that points to the selector. An index past the end, 5 or 99 of five drives,
        // shows the same two drives but without that closing card.
        Page p = probe::collect_disk(c.index);
        EXPECT_EQ(p.headline, T("tree.storage"));
        EXPECT_EQ(p.subline, I18n::instance().trf("summary.n_disks", 5));
        ASSERT_EQ(p.stats.size(), 2u);
        EXPECT_EQ(p.stats[0].value, "5");
        // The total covers all five drives whichever is chosen: 5 * 976773168 * 512 =
        // 2500539310080 bytes.
        EXPECT_EQ(p.stats[1].value, util::fmt_bytes(5ull * 976773168 * 512));
        ASSERT_EQ(p.selector.options.size(), 6u);
        EXPECT_EQ(p.selector.options[0], T("value.all"));
        // The values are what is passed back to collect_disk: -1 for "all", then the drive
        // indexes, so they run one behind the positions.
        EXPECT_EQ(p.selector.values, (std::vector<int32_t>{-1, 0, 1, 2, 3, 4}));
        EXPECT_EQ(p.selector.selected, c.selected);
        ASSERT_FALSE(p.cards.empty());
        EXPECT_EQ(p.cards[0].title, T("sec.overview"));
        // The overview keeps a row for every drive even when the cards below it belong to one.
        EXPECT_EQ(p.cards[0].rows.size(), 5u);
        std::vector<std::string> detailed;
        for (const Card& k : p.cards)
            if (k.title == T("f.capacity")) detailed.push_back(k.subtitle);
        EXPECT_EQ(detailed, c.detailed);
        const Card& last = p.cards.back();
        // The closing card has the same title as the overview at the top; only its hint tells the
        // two apart.
        EXPECT_EQ(last.title == T("sec.overview") && last.hint == T("msg.select_disk"), c.select_card);
    }
}

// The report has no selector: its All view gives every drive, after the
// overview, the cards that choosing it gives, and no card pointing to the
// selector; a chosen drive reads the same for both.
TEST(DiskPage, ReportDetailsEveryDrive) {
    OnMachine on(diskfix::many_drives(5, 5));
    // Pages are compared as printed text, so one comparison covers cards, rows and their order.
    auto printed = [](const Page& p) { return report::render({{"Storage", &p}}, ""); };
    const Page window = probe::collect_disk(-1);
    // The expected page starts as a copy of the window's, to keep its headline and totals;
    // resizing then drops the drive cards and the closing card together.
    Page want = window;
    want.cards.resize(1);  // the overview
    for (int k = 0; k < 5; ++k) {
        const Page one = probe::collect_disk(k);
        // The first card of each single-drive page is the overview again, so it is skipped; the
        // rest is appended in drive order.
        want.cards.insert(want.cards.end(), one.cards.begin() + 1, one.cards.end());
    }
    const std::vector<disk::Disk> drives = disk::collect_disks();
    probe::PcieLinks links;
    // This overload takes a drive list and a link store from the caller instead of collecting them
    // itself; the text must not differ for that.
    const Page full = probe::collect_disk(-1, drives, links, probe::Audience::Report);
    EXPECT_EQ(printed(full), printed(want));
    EXPECT_EQ(full.selector.options, window.selector.options);
    EXPECT_EQ(full.selector.selected, 0);
    for (const Card& c : full.cards) EXPECT_NE(c.hint, T("msg.select_disk"));
    // With a drive chosen, the audience changes nothing.
    EXPECT_EQ(printed(probe::collect_disk(3, drives, links, probe::Audience::Report)),
              printed(probe::collect_disk(3)));
}

TEST(DiskPage, OneDriveHasNoSelectorNoOverviewAndTheCardsInOrder) {
    OnMachine on(diskfix::usb_virtio_machine());
    // Of the three drives only vda is left, and the index 4 below is then out of range; it must
    // still give this drive's cards.
    on.tree.remove("/sys/block/sda");
    on.tree.remove("/sys/block/sdb");
    Page p = probe::collect_disk(4);
    EXPECT_TRUE(p.selector.options.empty());
    EXPECT_EQ(p.stats.size(), 2u);
    EXPECT_EQ(p.stats[0].value, "1");
    // The identification card carries the drive's title and no subtitle, while the others name the
    // node. No health card appears, as vda is not an NVMe drive.
    EXPECT_EQ(titles(p), (std::vector<std::string>{"vda", T("f.capacity") + " (vda)", T("sec.connection") + " (vda)",
                                                   T("sec.queue") + " (vda)", T("sec.io_stats") + " (vda)",
                                                   T("sec.partition") + " (vda)"}));
}

TEST(DiskPage, OverviewColumnsAndAMachineWithoutDrives) {
    OnMachine on(diskfix::usb_virtio_machine());
    Page p = probe::collect_disk(-1);
    const Card* o = card(p, T("sec.overview"));
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->rows.size(), 3u);
    EXPECT_EQ(o->rows[0].name, "SanDisk Ultra Fit");
    EXPECT_EQ(o->rows[0].note, "/dev/sda");
    // 60063744 sectors * 512 = 30752636928 bytes, which is 28.6 GiB.
    EXPECT_EQ(o->rows[0].cols, (std::vector<std::string>{"28.6 GiB", "SSD", "usb"}));
    // A reader without a card has no size to show and its type is left blank, but the bus is known
    // all the same.
    EXPECT_EQ(o->rows[1].cols, (std::vector<std::string>{T("value.no_media"), "", "usb"}));
    EXPECT_EQ(o->rows[2].cols, (std::vector<std::string>{"256 GiB", "HDD", ""}));
    EXPECT_EQ(p.stats[1].value, util::fmt_bytes(274877906944ull + 60063744ull * 512)) << "the empty reader adds nothing";

    // /sys/block exists here but is empty, which is not the same as having no such directory; the
    // end of this test covers that. This root takes over from the one in `on` until it goes out of
    // scope.
    fixture::Tree none("/sys/block/\n");
    fixture::Root root(none.root());
    {
        // The inner block ends this setting before the same variable is set again below, so the
        // two never overlap.
        fixture::Env snap("SNAP_NAME", nullptr);
        EXPECT_FALSE(probe::has_disks());
        Page empty = probe::collect_disk(-1);
        EXPECT_TRUE(empty.headline.empty());
        EXPECT_TRUE(empty.cards.empty());
    }
    fixture::Env snap("SNAP_NAME", "corvella");
    EXPECT_TRUE(probe::has_disks()) << "inside a snap the tab tells what is missing";
    Page hinted = probe::collect_disk(-1);
    EXPECT_EQ(hinted.headline, T("tree.storage"));
    ASSERT_EQ(hinted.cards.size(), 1u);
    EXPECT_EQ(hinted.cards[0].hint, probe::snap_hint("hardware-observe"));
    // The hint is about a snap interface, so the card must not offer elevation.
    EXPECT_FALSE(hinted.cards[0].hint_elevates);
    // SNAP_NAME is still set here, so the missing directory alone decides the result.
    fixture::Tree no_sys("");
    fixture::Root no_root(no_sys.root());
    EXPECT_FALSE(probe::has_disks()) << "no /sys/block: no tab, even in a snap";
}

// ---- Identification, capacity, connection and queue cards ----------------------

TEST(DiskCards, TwoDrivesOfOneModelEachShowTheirOwnTemperature) {
    OnMachine on(diskfix::nvme_pair_machine());
    Page p = probe::collect_disk(-1);
    const std::string model = "Samsung SSD 980 PRO 1TB";
    // Both cards have the same title, so a lookup by title could not tell them apart; they are
    // gathered in page order, nvme0n1 first.
    std::vector<const Card*> ident;
    for (const Card& c : p.cards)
        if (c.title == model) ident.push_back(&c);
    ASSERT_EQ(ident.size(), 2u);
    const Row* t0 = row(ident[0], T("f.temperature"));
    const Row* t1 = row(ident[1], T("f.temperature"));
    ASSERT_NE(t0, nullptr);
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t0->value, "44.9 \u00b0C");
    EXPECT_EQ(t1->value, "61.9 \u00b0C");
    // The live key carries the node name and not the model, or a refresh would write one drive's
    // reading into both rows.
    EXPECT_EQ(t0->live, "disk.temp:nvme0n1");
    EXPECT_EQ(t1->live, "disk.temp:nvme1n1");
    // The path kept for the refresh runs through the drive's own PCI function and hwmon1; that is
    // what ties the sensor to this drive.
    EXPECT_EQ(disk::temperature_paths().at("nvme1n1"), diskfix::PCI0 + "/0000:00:01.2/0000:02:00.0/nvme/nvme1/hwmon1/temp1_input");
}

TEST(DiskCards, SataIdentificationCapacityConnectionAndQueue) {
    OnMachine on(diskfix::sata_machine());
    Page p = probe::collect_disk(0);
    const Card* id = card(p, "Samsung SSD 870 EVO 1TB");
    ASSERT_NE(id, nullptr);
    // The title drops "ATA", but the vendor row shows the value as reported.
    EXPECT_EQ(value(id, T("f.vendor")), "ATA");
    EXPECT_EQ(value(id, T("f.firmware")), "SVT02B6Q");
    EXPECT_EQ(row(id, T("f.firmware"))->note, "device/rev") << "the note names the file the value came from";
    EXPECT_EQ(value(id, T("f.wwid")), "naa.5002538f42a1b2c3");
    EXPECT_EQ(value(id, T("f.type")), "SSD");
    EXPECT_EQ(value(id, T("f.temperature")), "38.0 \u00b0C") << "drivetemp, matched by its device";
    // 1953525168 * 512 = 1000204886016 bytes, or 931.5 GiB, shown with three significant digits.
    EXPECT_EQ(value(id, T("f.capacity")), "932 GiB");
    // A flag that is off reads "-"; the optical drive below shows the "yes" of one that is on.
    EXPECT_EQ(value(id, T("f.removable")), "-");

    const Card* cap = card(p, T("f.capacity"), "sda");
    EXPECT_EQ(value(cap, T("f.sectors")), "1,953,525,168");
    EXPECT_EQ(value(cap, T("f.sector_physical")), "512 B");
    EXPECT_EQ(value(cap, T("f.optimal_io")), "-") << "0 means not reported";

    const Card* link = card(p, T("sec.connection"), "sda");
    EXPECT_EQ(value(link, T("f.transport")), "sata");
    // This 32 and the 64 of the queue card come from different files. The values differ on
    // purpose, so that mixing up the two sources would show.
    EXPECT_EQ(value(link, T("f.nr_requests")), "32") << "the SCSI device's queue depth";
    EXPECT_EQ(value(link, T("f.pcie_link")), "-") << "the AHCI function reports no link speed";

    const Card* q = card(p, T("sec.queue"), "sda");
    EXPECT_EQ(value(q, T("f.scheduler")), "mq-deadline");
    EXPECT_EQ(value(q, T("f.request_queue")), "64") << "the block layer's request count";
    EXPECT_EQ(value(q, T("f.read_ahead")), "128 KiB");
    // The limit in force and the hardware's own are separate rows: 1280 KiB is 1.25 MiB, 32768 KiB
    // is 32.0 MiB.
    EXPECT_EQ(value(q, T("f.max_sectors_kb")), "1.25 MiB");
    EXPECT_EQ(value(q, T("f.max_sectors_kb") + " (HW)"), "32.0 MiB");
    EXPECT_EQ(value(q, T("f.write_cache")), T("value.write_back"));
    EXPECT_EQ(value(q, T("f.zoned")), "-");
    EXPECT_EQ(value(q, "FUA"), "-");

    // the optical drive without a disc
    Page opt = probe::collect_disk(2);
    // With no disc the size is 0: the identification card stays and says so, while the capacity
    // and partition cards are left out. The type is "-", neither SSD nor HDD.
    const Card* sr = card(opt, "HL-DT-ST DVD-RW DH16NS10");
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(value(sr, T("f.capacity")), T("value.no_media"));
    EXPECT_EQ(value(sr, T("f.type")), "-");
    EXPECT_EQ(value(sr, T("f.removable")), T("common.yes"));
    EXPECT_EQ(card(opt, T("f.capacity"), "sr0"), nullptr);
    EXPECT_EQ(card(opt, T("sec.partition"), "sr0"), nullptr);
}

TEST(DiskCards, NvmeConnectionLinkBelowItsMaximumAndTheThreeQueueSizes) {
    OnMachine on(diskfix::nvme_pair_machine());
    Page p = probe::collect_disk(-1);
    const Card* c0 = card(p, T("sec.connection"), "nvme0n1");
    const Card* c1 = card(p, T("sec.connection"), "nvme1n1");
    EXPECT_EQ(value(c0, T("f.pcie_link")), "PCIe 4.0 \u00d74");
    // The extra text holds the maximum and is filled only when the link runs below it, as for the
    // second drive: PCIe 3.0 now, 4.0 possible.
    EXPECT_EQ(row(c0, T("f.pcie_link"))->extra, "") << "at its maximum (the bridge's wider link is not the drive's)";
    EXPECT_EQ(value(c1, T("f.pcie_link")), "PCIe 3.0 \u00d74");
    EXPECT_EQ(row(c1, T("f.pcie_link"))->extra, "max PCIe 4.0 \u00d74");
    EXPECT_EQ(value(c0, T("f.driver")), "nvme");
    EXPECT_EQ(value(c0, T("f.nvme_state")), "live");
    EXPECT_EQ(value(c0, T("f.sq_size")), "1,024");
    EXPECT_EQ(value(c0, T("f.numa_nodes")), "-");
    // This row is the queue depth of a SCSI device, which an NVMe drive does not have.
    EXPECT_EQ(value(c0, T("f.nr_requests")), "-");
    EXPECT_EQ(value(c0, "NQN"), "nqn.2014.08.org.nvmexpress:144dS5GXNF0R100001");
    // three different quantities, three different labels
    std::set<std::string> labels{T("f.sq_size"), T("f.nr_requests"), T("f.request_queue")};
    // Two labels translated alike would fall together in the set and leave fewer than three.
    EXPECT_EQ(labels.size(), 3u);
}

TEST(DiskCards, MultipathHeadAndVmdDriveTakeTheirControllersLinks) {
    OnMachine on(diskfix::nvme_multipath_machine());
    Page p = probe::collect_disk(-1);
    // nvme2n1 is served by controller nvme5, so address, link, state and temperature must come
    // from nvme5; reading the number in the node name would lead to nvme2.
    const Card* head = card(p, T("sec.connection"), "nvme2n1");
    EXPECT_EQ(value(head, T("f.pci_address")), "0000:04:00.0");
    EXPECT_EQ(value(head, T("f.pcie_link")), "PCIe 4.0 \u00d72");
    EXPECT_EQ(value(head, T("f.nvme_state")), "live");
    EXPECT_EQ(value(head, T("f.transport")), "pcie");
    const Card* vmd = card(p, T("sec.connection"), "nvme6n1");
    EXPECT_EQ(value(vmd, T("f.pci_address")), "10000:e1:00.0");
    EXPECT_EQ(value(vmd, T("f.pcie_link")), "PCIe 4.0 \u00d74") << "not the VMD controller's 2.5 GT/s";
    EXPECT_EQ(value(card(p, "KIOXIA KCM6XRUL3T84"), T("f.temperature")), "39.9 \u00b0C");
    EXPECT_EQ(value(card(p, "KIOXIA KCM6XRUL3T84"), T("f.serial")), "X0A1B2C3D4E5");
    // The health card is named after the controller, not the drive, because the log belongs to the
    // controller.
    EXPECT_NE(card(p, T("f.health"), "nvme5"), nullptr);
    EXPECT_EQ(card(p, T("f.health"), "nvme2"), nullptr) << "the head's name is no controller's";
}

TEST(DiskCards, SchedulerTexts) {
    struct Case {
        const char* text;
        const char* want;
    } const cases[] = {
        {"none", "none"},
        {"[none] mq-deadline", "none"},
        {"mq-deadline kyber [bfq] none", "bfq"},
        {"a] [b", "a] [b"},
        {"  [x  ", "[x"},
        {"[]", ""},
    };
    // The name in brackets is the active one. Without a "[" that is closed later, the whole text
    // is returned, trimmed: "a] [b" has its "]" too early and "[x" has none. "[]" gives an empty
    // name.
    for (const Case& c : cases) EXPECT_EQ(disk::active_scheduler(c.text), c.want) << c.text;
}

// ---- NVMe health ----------------------------------------------------------------------

TEST(DiskHealth, CriticalWarningBitsEachSayWhatTheyMean) {
    struct Case {
        uint8_t bits;
        std::vector<const char*> keys;
        const char* rest;
    } const cases[] = {
        {0x00, {"value.none"}, nullptr},
        {0x09, {"nvme.warn_spare", "nvme.warn_read_only"}, nullptr},
        {0x12, {"nvme.warn_temperature", "nvme.warn_backup"}, nullptr},
        {0x24, {"nvme.warn_reliability", "nvme.warn_pmr"}, nullptr},
        {0xC1, {"nvme.warn_spare"}, "0xc0"},
        {0x80, {}, "0x80"},
    };
    // The bits are taken from the lowest up: 0x09 is 0x01 + 0x08, spare and read-only; 0x12 is
    // 0x02 + 0x10, temperature and backup. Bits without a label are joined into one hex text at
    // the end, so 0xC1 gives spare and "0xc0". "None" appears only for 0, not for 0x80.
    for (const Case& c : cases) {
        std::vector<std::string> parts;
        for (const char* k : c.keys) parts.push_back(T(k));
        if (c.rest) parts.push_back(c.rest);
        EXPECT_EQ(disk::critical_warnings(c.bits), parts) << int(c.bits);
    }
    // Two bits with the same translation would leave fewer than six texts.
    std::set<std::string> texts;
    for (const char* k : {"nvme.warn_spare", "nvme.warn_temperature", "nvme.warn_reliability", "nvme.warn_read_only",
                          "nvme.warn_backup", "nvme.warn_pmr"})
        texts.insert(T(k));
    EXPECT_EQ(texts.size(), 6u) << "six bits, six labels";
}

TEST(DiskHealth, LogRowsAfterElevationWithZeroSpareShown) {
    OnMachine on(diskfix::nvme_pair_machine());
    // From here to the parse the test plays an elevated run: a second RootData reads the logs
    // through the fixture's admin function, and its serialized text is parsed into the shared
    // instance. The values below have therefore passed through the transfer format.
    hw::set_nvme_admin(fixture::nvme_admin_from_file, nullptr);
    hw::RootData child;
    child.collect_as_root();
    ASSERT_TRUE(hw::RootData::instance().parse(child.serialize()));
    // The admin source is removed before the page is collected, so the page can only show what was
    // parsed.
    hw::set_nvme_admin(nullptr, nullptr);
    Page p = probe::collect_disk(-1);
    const Card* ok = card(p, T("f.health"), "nvme0");
    const Card* worn = card(p, T("f.health"), "nvme1");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(worn, nullptr);
    EXPECT_TRUE(ok->hint.empty());
    EXPECT_EQ(value(ok, T("f.critical_warning")), T("value.none"));
    EXPECT_EQ(row(ok, T("f.critical_warning"))->note, "SMART 0x00");
    EXPECT_EQ(value(ok, T("f.spare")), "100 %");
    EXPECT_EQ(row(ok, T("f.spare"))->extra, "min 10 %");
    EXPECT_EQ(value(ok, T("f.temperature")), "44.9 \u00b0C");
    EXPECT_EQ(value(ok, T("sec.temperatures")), "44.9 \u00b0C   \u00b7   51.9 \u00b0C");
    // NVMe counts data in units of 1000 * 512 = 512000 bytes; the 500 KiB of the worn drive below
    // is exactly one unit.
    EXPECT_EQ(value(ok, T("f.read_bytes")), util::fmt_bytes(23456789ull * 512000));
    EXPECT_EQ(value(ok, T("f.power_on_hours")), "9,876");
    EXPECT_EQ(value(ok, T("f.media_errors")), "0") << "the error counters show 0 too";
    // A time of 0 above the warning temperature reads "-", unlike the error counters.
    EXPECT_EQ(value(ok, T("f.warning_temp_time")), "-");

    // Several rows share this name, so they are collected by a loop rather than looked up one at a
    // time.
    std::vector<std::string> warnings;
    for (const Row& r : worn->rows)
        if (r.name == T("f.critical_warning")) warnings.push_back(r.value);
    EXPECT_EQ(warnings, (std::vector<std::string>{T("nvme.warn_spare"), T("nvme.warn_reliability"), T("nvme.warn_pmr")}))
        << "one row per warning, lowest bit first";
    // The warnings fill rows 0 to 2, so wear comes directly after them and no row for unknown bits
    // lies between.
    EXPECT_EQ(worn->rows[3].name, T("f.wear"));
    EXPECT_EQ(value(worn, T("f.spare")), "0 %") << "the most alarming value is shown, not dropped";
    // Wear may go past 100 and is not capped.
    EXPECT_EQ(value(worn, T("f.wear")), "104 %");
    EXPECT_EQ(value(worn, T("sec.temperatures")), "-") << "one sensor only";
    EXPECT_EQ(value(worn, T("f.read_bytes")), "500 KiB");
    // The log counts this in minutes: 95 minutes are 1 hour 35.
    EXPECT_EQ(value(worn, T("f.warning_temp_time")), "01:35:00");
    EXPECT_EQ(value(worn, T("f.critical_temp_time")), "00:02:00");
    EXPECT_EQ(value(worn, T("f.error_entries")), "3,051");
}

TEST(DiskHealth, HintOffersElevationOnlyBeforeItAndSaysWhenTheLogIsMissing) {
    OnMachine on(diskfix::nvme_multipath_machine());
    Page before = probe::collect_disk(-1);
    for (const char* ctrl : {"nvme5", "nvme6"}) {
        const Card* h = card(before, T("f.health"), ctrl);
        ASSERT_NE(h, nullptr) << ctrl;
        // While no privileged data has been parsed, both controllers get a card with nothing but
        // this hint and the offer to elevate.
        EXPECT_EQ(h->hint, T("msg.smart_needs_root"));
        EXPECT_TRUE(h->hint_elevates);
        EXPECT_TRUE(h->rows.empty());
    }
    hw::set_nvme_admin(fixture::nvme_admin_from_file, nullptr);
    hw::RootData child;
    child.collect_as_root();
    hw::set_nvme_admin(nullptr, nullptr);
    // Once this parse is done the page knows that an elevated run took place. That changes what a
    // missing log means: "unavailable" instead of "needs root".
    ASSERT_TRUE(hw::RootData::instance().parse(child.serialize()));
    Page after = probe::collect_disk(-1);
    const Card* head = card(after, T("f.health"), "nvme5");
    ASSERT_NE(head, nullptr) << "the multipath head's log is its live controller's";
    // Only nvme5 has a recorded log on this machine, so one page shows both outcomes.
    EXPECT_EQ(value(head, T("f.temperature")), "39.9 \u00b0C");
    const Card* vmd = card(after, T("f.health"), "nvme6");
    ASSERT_NE(vmd, nullptr);
    EXPECT_EQ(vmd->hint, T("msg.smart_unavailable"));
    EXPECT_FALSE(vmd->hint_elevates) << "elevating again would read nothing more";

    // running as root without any log: no elevation offered either
    hw::RootData::instance() = hw::RootData();
    // The parsed data was emptied first, so root itself is the only reason left not to offer
    // elevation. The destructor in `on` undoes the pin.
    hw::set_running_as_root(1);
    Page root_page = probe::collect_disk(-1);
    const Card* as_root = card(root_page, T("f.health"), "nvme6");
    ASSERT_NE(as_root, nullptr);
    EXPECT_FALSE(as_root->hint_elevates);
}

TEST(DiskHealth, GarbageLogsAndRecordsGiveTheirDefaults) {
    OnMachine on(diskfix::nvme_pair_machine());
    // a transfer text with a short and a garbage N line, and one for another controller
    ASSERT_TRUE(hw::RootData::instance().parse(
        "V 1\nN nvme0|x\nN nvme1|999|abc|300|-1|18446744073709551616|z|z|z|z|z|z|z|z|z|z|z|z\n"
        "N nvme7|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0\n"));
    // A bad record does not make the whole parse fail. The nvme0 line is too short and is dropped,
    // so that drive has no log; the nvme1 line has enough fields and is kept, with a default for
    // each value it cannot use, such as 18446744073709551616, which is one more than 64 bits hold.
    Page p = probe::collect_disk(-1);
    const Card* n0 = card(p, T("f.health"), "nvme0");
    ASSERT_NE(n0, nullptr);
    EXPECT_EQ(n0->hint, T("msg.smart_unavailable"));
    const Card* n1 = card(p, T("f.health"), "nvme1");
    ASSERT_NE(n1, nullptr);
    EXPECT_TRUE(n1->hint.empty());
    EXPECT_EQ(value(n1, T("f.unsafe_shutdowns")), "0");
    // An unusable temperature becomes "-", not a figure worked out from the default.
    EXPECT_EQ(value(n1, T("f.temperature")), "-");
}

// ---- Partitions and usage ------------------------------------------------------------------

TEST(DiskPartitions, MountsHoldersLabelsAndUsageAsDfShowsIt) {
    OnMachine on(diskfix::sata_machine());
    // Counts how often a directory is opened from here on, so it has to exist before the page is
    // collected.
    fixture::OpenLog log;
    Page p = probe::collect_disk(-1);
    // one listing of the link directories for all partition cards
    EXPECT_EQ(log.dirs("/dev/disk/by-label"), 1);
    EXPECT_EQ(log.dirs("/dev/disk/by-uuid"), 1);
    const Card* a = card(p, T("sec.partition"), "sda");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->wide);
    ASSERT_EQ(a->rows.size(), 3u);
    EXPECT_EQ(a->rows[0].name, "sda1  EFI");
    EXPECT_EQ(a->rows[0].note, "/dev/sda1  \u00b7  0A1B-2C3D");
    // The first column is the size of the partition, the total in the last that of the file system
    // inside it. 42.2 of 511 MiB is 8.3 %, shown as 9 % because df rounds up.
    EXPECT_EQ(a->rows[0].cols, (std::vector<std::string>{"512 MiB", "vfat", "/boot/efi",
                                                          "42.2 MiB of 511 MiB  9 % " + T("disk.in_use")}));
    // Two volumes lie on this partition, so there is no single mount point or usage and the row
    // ends after the second column.
    EXPECT_EQ(a->rows[1].cols, (std::vector<std::string>{"763 GiB", "LVM \u2192 vg0-root, vg0-home"}));
    // With one mapping on top, the row follows it and shows that file system's mount and usage. 95
    // % is more than 151 / 168 = 90 % because the share is taken of used plus available, which
    // leaves out reserved blocks.
    EXPECT_EQ(a->rows[2].cols, (std::vector<std::string>{"168 GiB", "LUKS \u2192 cryptdata (ext4)", "/mnt/my data",
                                                          "151 GiB of 168 GiB  95 % " + T("disk.in_use")}));
    const Card* b = card(p, T("sec.partition"), "sdb");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->rows.size(), 1u);
    EXPECT_EQ(b->rows[0].name, "sdb1  backup disk");
    EXPECT_EQ(b->rows[0].cols[2], "/srv/backup") << "the real mount, not the bind mount listed first";
    EXPECT_EQ(b->rows[0].cols[3], "1.82 TiB of 3.64 TiB  53 % " + T("disk.in_use"));
}

TEST(DiskPartitions, WholeDiskFileSystemIsShownWithTheHint) {
    OnMachine on(diskfix::usb_virtio_machine());
    // The index follows the order sda, sdb, vda.
    Page p = probe::collect_disk(2);
    const Card* v = card(p, T("sec.partition"), "vda");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->hint, T("disk.no_partitions"));
    ASSERT_EQ(v->rows.size(), 1u);
    // The file system lies on the disk itself, so the row has the node's own name where a
    // partition's would be.
    EXPECT_EQ(v->rows[0].name, "vda");
    EXPECT_EQ(v->rows[0].cols,
              (std::vector<std::string>{"256 GiB", "ext4", "/", "78.8 GiB of 252 GiB  50 % " + T("disk.in_use")}));
    Page stick = probe::collect_disk(0);
    const Card* s = card(stick, T("sec.partition"), "sda");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rows[0].name, "sda1  MY STICK");
    EXPECT_EQ(s->rows[0].cols[2], "/media/user/MY STICK");
    // 6.61 of 28.0 GiB is 23.6 %, rounded up to 24.
    EXPECT_EQ(s->rows[0].cols[3], "6.61 GiB of 28.0 GiB  24 % " + T("disk.in_use"))
        << "the point reaches statvfs decoded";
}

TEST(DiskPartitions, UsageFollowsDf) {
    struct Case {
        disk::FsUsage f;
        uint64_t used;
        int percent;
    } const cases[] = {
        // 10 % reserved: 40 of 100 used, 50 available -> 40 / 90 = 44.4 %, df says 45 %
        {{1024, 100, 60, 50}, 40 * 1024, 45},
        {{4096, 10, 10, 10}, 0, 0},
        {{4096, 10, 0, 0}, 40960, 100},
        {{4096, 10, 10, 0}, 0, -1},   // nothing used, nothing available: df shows "-"
        {{4096, 10, 20, 20}, 0, 0},   // free above total
        {{512, 3, 0, 1}, 1536, 75},   // 3 / 4 exactly: no rounding up
        {{UINT64_MAX, 2, 1, 1}, 0, 0},
    };
    // Used is total minus free, in bytes, and the percentage is used / (used + available), rounded
    // up. A free count above the total gives 0 used instead of wrapping round, and byte counts
    // that overflow, 2 * UINT64_MAX here, give 0 as well. Only when used and available are both 0
    // is the percentage -1.
    for (const Case& c : cases) {
        disk::Usage u = disk::usage_of(c.f);
        EXPECT_EQ(u.used, c.used) << c.f.blocks;
        EXPECT_EQ(u.percent, c.percent) << c.f.blocks;
    }
    fixture::Separators sep(".", ",");
    // With a percentage of -1 the text ends after the total: 10 * 4096 bytes = 40.0 KiB.
    EXPECT_EQ(disk::usage_text({4096, 10, 10, 0}), "0 B " + T("disk.of") + " 40.0 KiB");
    // A file system with a total of 0, as pseudo file systems report, gets no text at all.
    EXPECT_EQ(disk::usage_text({4096, 0, 0, 0}), "");
}

TEST(DiskPartitions, UsageOfTheBuildMachineNeverShowsBelowAFixtureRoot) {
    // Set up by hand and not with OnMachine, which would install the recorded usage and hide what
    // is tested here.
    fixture::Tree t(diskfix::usb_virtio_machine());
    fixture::Root root(t.root());
    disk::FsUsage f;
    // "/" exists on the host too, so asking the system would succeed with the wrong disk's
    // numbers; under a fixture root the function has to refuse.
    EXPECT_FALSE(disk::fs_usage("/", f));
    Page p = probe::collect_disk(2);
    const Card* v = card(p, T("sec.partition"), "vda");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->rows[0].cols.size(), 3u) << "type and mount point, no usage";
}

// ---- Live refresh ----------------------------------------------------------------------------------

// The row with live key `key` in the page.
Row* live_row(Page& p, const std::string& key) {
    // The pointer leads into the page, so a test can hold it and watch the text change over
    // refreshes. It is valid until the row list of that card, or the list of cards, grows or is
    // rebuilt.
    for (Card& c : p.cards)
        for (Row& r : c.rows)
            if (r.live == key) return &r;
    return nullptr;
}

std::string stat_line(uint64_t read_sectors, uint64_t write_sectors, uint64_t in_flight = 0) {
    // The 17 fields of a block stat file. Those that matter here are the third, sectors read, the
    // seventh, sectors written, the ninth, requests in flight, and the tenth, busy time in
    // milliseconds: 3000 is the 00:00:03 expected below.
    return "100 0 " + std::to_string(read_sectors) + " 10 50 0 " + std::to_string(write_sectors) + " 20 " +
           std::to_string(in_flight) + " 3000 30 0 0 0 0 0 0\n";
}

TEST(DiskLive, RatesFromTheStatFileWithoutSpikes) {
    OnMachine on(diskfix::nvme_pair_machine());
    const std::string stat0 = on.tree.real("/sys/devices/pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0/nvme0n1/stat");
    auto write_stat = [&](const std::string& text) {
        // "w" empties the file first, so no rest of a longer line stays behind. An ASSERT in here
        // leaves only the lambda, not the test.
        FILE* f = std::fopen(stat0.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    // Has to come before the page is collected, because collecting takes the first sample, the
    // base of the later rates.
    write_stat(stat_line(1000, 2000));
    Page p = probe::collect_disk(-1);
    Row* rrate = live_row(p, "disk.rrate:nvme0n1");
    Row* wrate = live_row(p, "disk.wrate:nvme0n1");
    Row* flight = live_row(p, "disk.flight:nvme0n1");
    Row* other = live_row(p, "disk.wrate:nvme1n1");
    ASSERT_TRUE(rrate && wrate && flight && other);
    // A rate needs two samples, so a dash stands in until the first refresh.
    EXPECT_EQ(rrate->value, "\u2014") << "before the second sample";
    EXPECT_EQ(row(card(p, T("sec.io_stats"), "nvme0n1"), T("f.io_time"))->value, "00:00:03");

    // 100 s later (long enough that the time the test takes does not count):
    // 150 MiB written, 150 KiB read
    auto seconds_ago = [](double s) { disk::last_stats().at("nvme0n1").t = disk::now_seconds() - s; };
    // Moves the stored sample back in time instead of waiting, so the next refresh sees about 100
    // s between the two.
    seconds_ago(100);
    // 307200 sectors * 512 = 150 MiB, over 100 s 1.50 MiB/s; 300 * 512 = 150 KiB gives 1.50 KiB/s.
    // A few milliseconds of run time do not change the third digit.
    write_stat(stat_line(1000 + 300, 2000 + 307200, 7));
    probe::refresh_live_disk(p);
    EXPECT_EQ(wrate->value, "1.50 MiB/s");
    EXPECT_EQ(rrate->value, "1.50 KiB/s");
    EXPECT_EQ(flight->value, "7");
    // The total is the counter itself, not the difference between samples.
    EXPECT_EQ(live_row(p, "disk.write:nvme0n1")->value, util::fmt_bytes((2000 + 307200) * 512ull));
    EXPECT_EQ(other->value, "\u2014") << "the other drive's own file: nothing moved";

    // a counter that went back: no spike, the text stays, the new count is the base
    seconds_ago(1);
    // Both counters are now below the stored ones; an unsigned difference would wrap to a huge
    // rate. The number in flight is no rate and is updated all the same.
    write_stat(stat_line(10, 20, 1));
    probe::refresh_live_disk(p);
    EXPECT_EQ(wrate->value, "1.50 MiB/s");
    EXPECT_EQ(flight->value, "1");
    EXPECT_EQ(disk::last_stats().at("nvme0n1").ws, 20u);

    // a short file and a vanished drive: every row keeps its text, the sample stays
    for (const std::string& bad : {std::string("1 2 3 4\n"), std::string()}) {
        seconds_ago(1);
        // A copy, not a reference, as the refresh could change the stored sample and the
        // comparison below would then prove nothing.
        const disk::Last before = disk::last_stats().at("nvme0n1");
        if (bad.empty())
            on.tree.remove("/sys/devices/pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0/nvme0n1/stat");
        else
            write_stat(bad);
        probe::refresh_live_disk(p);
        EXPECT_EQ(wrate->value, "1.50 MiB/s");
        EXPECT_EQ(flight->value, "1");
        EXPECT_EQ(disk::last_stats().at("nvme0n1").ws, before.ws);
    }

    // dt of 0 or less (a sample stamped in the future) keeps the rates
    write_stat(stat_line(10, 20 + 100000));
    // The drive's file is back, with 100000 more sectors written, so there is a difference to
    // show; but the time since the sample is about -100 s and no rate can be worked out from it.
    disk::last_stats().at("nvme0n1").t = disk::now_seconds() + 100;
    probe::refresh_live_disk(p);
    EXPECT_EQ(wrate->value, "1.50 MiB/s");
    // below 1 KiB/s is a dash again
    seconds_ago(10);
    // One sector read in 10 s is 51 bytes per second, too little for a figure.
    write_stat(stat_line(10 + 1, 20 + 100000));
    probe::refresh_live_disk(p);
    EXPECT_EQ(rrate->value, "\u2014");
}

TEST(DiskLive, TemperatureRowsFollowTheirOwnReadings) {
    OnMachine on(diskfix::nvme_pair_machine());
    Page p = probe::collect_disk(-1);
    // Taken before the page is changed. They stay valid because the row added below goes into the
    // overview, while these two lie in the drives' own cards.
    Row* t0 = live_row(p, "disk.temp:nvme0n1");
    Row* t1 = live_row(p, "disk.temp:nvme1n1");
    ASSERT_TRUE(t0 && t1);
    // Sensors give thousandths of a degree, so 50000 is 50.0. The file is written by its class
    // path, while the refresh reads the path kept when the page was collected.
    on.tree.file("/sys/class/hwmon/hwmon0/temp1_input", "50000\n");
    on.tree.file("/sys/class/hwmon/hwmon1/temp1_input", "garbage\n");
    // a row that is no storage key is left alone
    Row foreign("x", "keep", "", false, "net.rx:eth0", "");
    // Its key belongs to another page; the refresh must go by the prefix and pass over it without
    // failing.
    p.cards[0].rows.push_back(foreign);
    probe::refresh_live_disk(p);
    EXPECT_EQ(t0->value, "50.0 \u00b0C");
    EXPECT_EQ(t1->value, "61.9 \u00b0C") << "an unreadable reading keeps the text";
    EXPECT_EQ(p.cards[0].rows.back().value, "keep");
}

TEST(DiskLive, ADrivePluggedInLaterHasItsTemperatureRefreshed) {
    OnMachine on(diskfix::nvme_pair_machine());
    const std::string target = diskfix::relative("/sys/block/nvme1n1", diskfix::PCI0 +
                                                  "/0000:00:01.2/0000:02:00.0/nvme/nvme1/nvme1n1");
    // Only the link in /sys/block goes; the device's directory and its sensor stay, so linking it
    // again brings the whole drive back.
    on.tree.remove("/sys/block/nvme1n1");
    Page before = probe::collect_disk(-1);
    // Collecting and refreshing once without the drive fills whatever is remembered about sensor
    // paths. If the later collection did not add to that, t1 would keep its old text.
    probe::refresh_live_disk(before);
    EXPECT_EQ(live_row(before, "disk.temp:nvme1n1"), nullptr);
    on.tree.link("/sys/block/nvme1n1", target);  // plugged in; the page is collected again
    Page after = probe::collect_disk(-1);
    Row* t1 = live_row(after, "disk.temp:nvme1n1");
    ASSERT_NE(t1, nullptr);
    on.tree.file("/sys/class/hwmon/hwmon1/temp1_input", "48000\n");
    probe::refresh_live_disk(after);
    EXPECT_EQ(t1->value, "48.0 \u00b0C");
}

// ---- This machine ------------------------------------------------------------------------------

// The text a command prints, or empty when it cannot run.
std::string output_of(const std::vector<std::string>& argv) {
    // The first entry is the program and the rest its arguments, so `argv` must not be empty.
    spawn_kit::Result r = spawn_kit::run(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()),
                                         {spawn_kit::clean_env(), "", false});
    // A failed exit status counts as no output, so half a listing is not compared.
    return r.started && r.status == 0 ? r.out : std::string();
}

// lsblk -P: KEY="value" pairs of one line.
std::map<std::string, std::string> pairs_of(const std::string& line) {
    std::map<std::string, std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        // Each round takes the text before =" as the key and the text up to the next quote as the
        // value. For `SIZE="512" RM="0"` the second key is read as " RM", and trimming removes the
        // space. A pair without its closing quote ends the loop and keeps those before it.
        size_t eq = line.find("=\"", i);
        if (eq == std::string::npos) break;
        size_t end = line.find('"', eq + 2);
        if (end == std::string::npos) break;
        out[util::trim(line.substr(i, eq - i))] = line.substr(eq + 2, end - eq - 2);
        // Goes past the closing quote, so every round moves forward and the loop ends.
        i = end + 1;
    }
    return out;
}

TEST(DiskThisMachine, AgreesWithLsblk) {
    // -b asks for plain bytes, so sizes compare exactly and not as rounded text; -d leaves the
    // partitions out.
    std::string out = output_of({"/usr/bin/lsblk", "-b", "-d", "-P", "-o",
                                 "KNAME,SIZE,LOG-SEC,PHY-SEC,SCHED,RA,ROTA,RM,MODEL,SERIAL,TYPE"});
    if (out.empty()) GTEST_SKIP() << "no lsblk here";
    std::vector<disk::Disk> all = disk::collect_disks();
    if (all.empty()) GTEST_SKIP() << "no drives here";
    int compared = 0;
    for (const std::string& line : util::split(out, '\n')) {
        std::map<std::string, std::string> l = pairs_of(line);
        // An empty line has no KNAME; the lookup then gives an empty name, which matches no drive,
        // and the line is passed over like one for a loop device.
        const disk::Disk* d = find(all, l["KNAME"]);
        if (!d) continue;
        SCOPED_TRACE(d->node);
        ++compared;
        EXPECT_EQ(std::to_string(d->size_bytes), l["SIZE"]);
        EXPECT_EQ(std::to_string(d->log_sector), l["LOG-SEC"]);
        EXPECT_EQ(std::to_string(d->phys_sector), l["PHY-SEC"]);
        EXPECT_EQ(d->rotational ? "1" : "0", l["ROTA"]);
        EXPECT_EQ(d->removable ? "1" : "0", l["RM"]);
        // lsblk can leave model or serial blank where the drive's own files have one, so a blank
        // is not taken as a difference.
        if (!l["MODEL"].empty()) { EXPECT_EQ(d->model, util::trim(l["MODEL"])); }
        if (!l["SERIAL"].empty()) { EXPECT_EQ(d->serial, l["SERIAL"]); }
        // collect_disk takes a position in the same list, so the distance from the start of the
        // vector is the index.
        Page p = probe::collect_disk(static_cast<int>(d - all.data()));
        const Card* q = card(p, T("sec.queue"), d->node);
        if (!l["SCHED"].empty()) { EXPECT_EQ(value(q, T("f.scheduler")), l["SCHED"]); }
        // lsblk gives read-ahead in KiB while the formatter takes bytes; 0 is shown as "-".
        uint64_t ra = util::to_u64(l["RA"], 0);
        EXPECT_EQ(value(q, T("f.read_ahead")), ra ? util::fmt_bytes(ra * 1024) : "-");
        const Card* cap = card(p, T("f.capacity"), d->node);
        // A drive without a medium has no capacity card to compare.
        if (d->size_bytes) {
            EXPECT_EQ(value(cap, T("f.capacity")), util::fmt_bytes(util::to_u64(l["SIZE"], 0)));
            EXPECT_EQ(value(cap, T("f.sector_logical")), util::fmt_int(util::to_u64(l["LOG-SEC"], 0)) + " B");
            EXPECT_EQ(value(cap, T("f.sector_physical")), util::fmt_int(util::to_u64(l["PHY-SEC"], 0)) + " B");
        }
    }
    EXPECT_EQ(compared, static_cast<int>(all.size())) << "lsblk lists every drive the page lists";
}

TEST(DiskThisMachine, MountedFileSystemsAgreeWithDf) {
    std::vector<disk::Disk> all = disk::collect_disks();
    disk::Mounts mounts = disk::read_mounts();
    int compared = 0;
    for (const disk::Disk& d : all) {
        // The disk itself comes first, as a file system may lie on it without any partition.
        std::vector<std::pair<std::string, std::string>> devs{{d.node, d.dir}};
        // Partitions are the subdirectories named after the disk that hold a file called
        // partition, as in sda/sda1/partition.
        for (const std::string& part : util::list_dir(d.dir, d.node))
            if (util::path_exists(d.dir + "/" + part + "/partition")) devs.push_back({part, d.dir + "/" + part});
        for (const auto& dev : devs) {
            // The device number is tried first, and the node name then catches file systems with
            // an anonymous number, such as btrfs.
            const disk::Mount* m = mounts.find(util::read_file(dev.second + "/dev"), dev.first);
            if (!m) continue;
            std::string out = output_of({"/usr/bin/df", "-B1", "--output=fstype,size,used,avail,pcent,target",
                                         m->point});
            if (out.empty()) continue;
            disk::FsUsage f;
            // df could read this mount point, so failing here is an error and no reason to skip.
            ASSERT_TRUE(disk::fs_usage(m->point, f)) << m->point;
            // The first line is df's heading; the values are on the second.
            std::vector<std::string> lines = util::split(out, '\n');
            ASSERT_GE(lines.size(), 2u);
            std::vector<std::string> cols;
            // df pads its columns with runs of spaces, which split into empty pieces. The mount
            // point was asked for last because one with spaces in it gives extra pieces; the five
            // columns before it keep their places.
            for (const std::string& c : util::split(lines[1], ' '))
                if (!c.empty()) cols.push_back(c);
            ASSERT_GE(cols.size(), 6u) << lines[1];
            SCOPED_TRACE(dev.first + " at " + m->point);
            ++compared;
            EXPECT_EQ(m->fstype, cols[0]);
            disk::Usage u = disk::usage_of(f);
            // The total does not move while the tests run, so it has to match exactly, unlike the
            // figures below.
            EXPECT_EQ(std::to_string(u.total), cols[1]);
            // the file system is in use while the tests run: a few MiB may move
            const double slack = 64.0 * 1024 * 1024;
            EXPECT_NEAR(static_cast<double>(u.used), util::to_double(cols[2], 0), slack);
            EXPECT_NEAR(static_cast<double>(u.avail), util::to_double(cols[3], 0), slack);
            // The percentage is rounded up, so a few blocks written between the two readings can
            // move it by a whole point.
            EXPECT_NEAR(u.percent, util::to_double(cols[4], 0), 1.0);
        }
    }
    if (compared == 0) GTEST_SKIP() << "no mounted drive or no df here";
}

// ---- Golden reports -------------------------------------------------------------------------------

const std::string SATA = diskfix::sata_machine();
const std::string NVME_PAIR = diskfix::nvme_pair_machine();
const std::string MULTIPATH = diskfix::nvme_multipath_machine();
const std::string USB_VIRTIO = diskfix::usb_virtio_machine();

// The cases hold bare pointers into the strings above. Those are defined first in the same source
// file and so are initialised first; moving the table above them would leave the pointers
// dangling. The NVMe pair appears twice, without and with the privileged data.
const golden::Case CASES[] = {
    {"storage-sata", nullptr, SATA.c_str()},
    {"storage-nvme-pair", nullptr, NVME_PAIR.c_str()},
    {"storage-nvme-pair-elevated", nullptr, NVME_PAIR.c_str(), true},
    {"storage-nvme-multipath-vmd-elevated", nullptr, MULTIPATH.c_str(), true},
    {"storage-usb-virtio", nullptr, USB_VIRTIO.c_str()},
};

}  // namespace

GOLDEN_REPORTS(Storage, CASES);
