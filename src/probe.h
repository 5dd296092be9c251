// probe: the page model every page is built from, and the page builders.
//
// A page builder reads the machine into a fresh Page and returns it by value;
// the renderer turns it into widgets, the report prints it, and the refreshers
// rewrite its live values in place once a second. Pages hold finished display
// text: translation, number formatting and units are applied while building.
// Only the numbers of cache bars, cores, usage bars and slots become text
// later, in the renderer and the report.
//
// Refreshers never add, remove or reorder stats, cards, rows, cores, usage
// bars or tree nodes: the renderer holds pointers into the shown pages until
// the next rebuild.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gpu.h"
#include "hw/root_data.h"

namespace sensors {
struct Reading;
}

namespace probe {

namespace topo {
struct Snapshot;
class CurFreqs;
}  // namespace topo
namespace disk {
struct Disk;
}  // namespace disk
class PcieLinks;

// ---- Page model ------------------------------------------------------------

// One figure tile under the headline.
struct Stat {
    std::string label;  // translated
    std::string value;  // the figure
    std::string unit;   // drawn after the value ("°C"); may be empty
    std::string live;   // live key, empty when static
};

// One labelled value of a card.
struct Row {
    Row() = default;
    Row(std::string name, std::string value, std::string note, bool locked, std::string live,
        std::string extra);

    std::string name;   // translated label
    std::string value;  // display value; not shown when cols is not empty
    std::string note;   // where it comes from (tooltip; a column with sources on)
    bool locked = false;  // needs administrator rights: unlock button / msg.needs_root
    std::string live;   // live key or empty
    std::string extra;  // dim side text; the report prints it in brackets
    std::vector<std::string> cols;  // table row columns (at most 5); the last is live
};

// One pill of a Chips card.
struct Chip {
    std::string label;  // drawn text
    std::string note;   // source or detail; not shown
};

// One cache of a Caches card.
struct CacheBar {
    int32_t level = 0;             // 1, 2, 3 ...
    std::string label;             // "L1d", "L1i", "L2", "L3"
    std::string type;              // as the kernel names it: "Data", "Instruction", "Unified"
    uint64_t total = 0;            // bytes over all instances
    std::vector<uint64_t> blocks;  // bytes of each instance, in order
    std::string ways;              // associativity
    std::string line_size;         // bytes
    std::string shared_with;       // translated: per thread / shared by n
};

// One logical processor tile of a Cores card.
struct Core {
    int32_t index = 0;         // logical CPU number, the key of load::CpuLoad::of
    int32_t package = -1;      // physical package id; -1 unknown
    int32_t core_id = -1;      // core id in the package; -1 unknown
    bool online = true;
    bool first_thread = true;  // first logical CPU of its package and core
    uint64_t cur_khz = 0;      // current frequency; 0 unknown; rewritten every tick
    uint64_t min_khz = 0;      // lowest hardware frequency; 0 unknown
    uint64_t max_khz = 0;      // highest hardware frequency; 0 unknown
    std::string governor;      // may be empty
    std::string kind;          // "P" or "E" on hybrid processors, else empty
};

// One memory-slot tile of a Slots card.
struct Slot {
    hw::MemoryModule mod;  // size_bytes 0 = empty slot
    int32_t number = 0;    // 1-based position in the privileged module list
};

// One bar of a Usage card.
struct UsageBar {
    UsageBar() = default;
    UsageBar(std::string label, uint64_t used, uint64_t total, std::string note, std::string live = std::string());

    std::string label;   // translated; refreshers find their bars by it or by the live key
    uint64_t used = 0;   // bytes
    uint64_t total = 0;  // bytes; 0 = neither drawn nor printed
    std::string note;    // source; not shown
    std::string live;    // live key naming what the bar shows ("gpu.vram:1"); may be empty
};

// One node of a topology tree; the tree owns its children by value.
struct TopoNode {
    enum class Kind { Machine = 0, Numa = 1, Package = 2, Cache = 3, Core = 4, Thread = 5 };

    Kind kind = Kind::Machine;
    std::string label;
    std::string detail;     // dim second text (a size, a count)
    int32_t cpu = -1;       // logical CPU of a Thread node; -1 otherwise
    bool online = true;     // false only for an offline thread
    std::vector<TopoNode> children;
};

// A page's choice box. Option 0 is tr("value.all") with value -1 (all).
struct Selector {
    std::string label;                 // translated, in front of the box
    std::vector<std::string> options;  // display texts; empty = no selector
    int32_t selected = 0;              // index into options
    std::vector<int32_t> values;       // one per option, handed back to the builder
};

// How a card's content is drawn (the report ignores the kind).
enum class CardKind { Rows = 0, Chips = 1, Caches = 2, Cores = 3, Slots = 4, Vulns = 5, Usage = 6, Diagram = 7 };

struct Card {
    std::string title;
    std::string subtitle;  // dim text beside the title
    CardKind kind = CardKind::Rows;
    bool wide = false;     // spans the page instead of one column
    std::vector<Row> rows;
    std::vector<Chip> chips;
    std::vector<CacheBar> caches;
    std::vector<Core> cores;
    std::vector<Slot> slots;
    std::vector<UsageBar> usage;
    TopoNode diagram;      // root of the tree of a Diagram card
    std::string hint;      // dim text under the content
    bool hint_elevates = false;  // the hint offers a button that starts elevation

    // No rows, chips, caches, cores, slots, usage bars, diagram children and
    // no hint. Builders append only cards that are not empty.
    bool empty() const;
};

struct Page {
    std::string headline;
    std::string subline;   // parts joined with "   ·   "
    std::vector<Stat> stats;
    std::vector<Card> cards;
    Selector selector;
};
// An empty page (no headline, no cards) means the page's base source is missing.

// ---- Page builders ---------------------------------------------------------
// Every collect function but collect_board takes a selection, -1 = all: a
// package id (CPU, topology), an index (graphics, memory, storage, network),
// a PCI base class (PCI) or a bus number (USB). A value the selector does not
// offer counts as all.
//
// The graphics adapters serve three pages (the CPU page's integrated
// graphics, the graphics tab's existence and its page): a collection of every
// page enumerates them once (gpu::collect) and hands the list to the forms
// that take it. Likewise both processor pages are built from one snapshot of
// the processors (topo::read_snapshot), and one tick reads each processor's
// current frequency once for both refreshers (topo::CurFreqs). The hwmon
// channels (sensors::collect) serve the CPU page's temperature and the
// mainboard page's sensors, the PCI functions' ids (pci_functions) the PCI
// page and the mainboard page's chipset, the PCIe links (PcieLinks) the PCI
// page and the drives' connection cards, the drives (disk::collect_disks)
// the storage tab's existence and its page: one reading per collection for
// each. The forms without these read everything themselves.

// Whom a page is built for. The All views of the PCI, storage and network
// pages give the window a few devices in detail and leave the others to the
// selector; the report has no selector, so its All views detail every
// device: the PCI page adds the device card of every function (bridges
// too) after its class cards, the storage and network pages give every
// drive and every interface its cards and no card pointing to the
// selector. Every other view, and every other page, reads the same for both.
enum class Audience { Window, Report };

// The identity of one PCI function, which the PCI page and the mainboard
// page's chipset card both need: one reading per collection for both.
struct PciFunction {
    std::string address;      // directory name under /sys/bus/pci/devices
    uint32_t class_code = 0;  // base class, subclass, programming interface (24 bits)
    uint16_t vendor = 0;
    uint16_t device = 0;
};
// Every function under /sys/bus/pci/devices, in the listing's natural order;
// unreadable ids are 0.
std::vector<PciFunction> pci_functions();

Page collect_cpu(int package);
Page collect_cpu(int package, const topo::Snapshot& snapshot, const std::vector<gpu::Device>& adapters);
Page collect_cpu(int package, const topo::Snapshot& snapshot, const std::vector<gpu::Device>& adapters,
                 const std::vector<sensors::Reading>& sensors);
void refresh_live_cpu(Page& page);
void refresh_live_cpu(Page& page, topo::CurFreqs& freqs);
Page collect_topology(int package);
Page collect_topology(int package, const topo::Snapshot& snapshot);
void refresh_live_topology(Page& page);
void refresh_live_topology(Page& page, topo::CurFreqs& freqs);

bool has_gpu();
Page collect_gpu(int adapter);
Page collect_gpu(const std::vector<gpu::Device>& adapters, int adapter);
// Reads again only the live values of the adapters whose keys the page
// carries, as the last collect_gpu found them; an adapter whose driver has
// put it to sleep is not woken (its values keep their texts).
void refresh_live_gpu(Page& page);

Page collect_board();
Page collect_board(const std::vector<sensors::Reading>& sensors, const std::vector<PciFunction>& pci);
void refresh_live_board(Page& page);

Page collect_memory(int index);
void refresh_live_memory(Page& page);

bool has_disks();
Page collect_disk(int index);
// The same for drives already scanned (disk::collect_disks), so that one
// collection reads each drive's files once.
bool has_disks(const std::vector<disk::Disk>& drives);
Page collect_disk(int index, const std::vector<disk::Disk>& drives, PcieLinks& links,
                  Audience audience = Audience::Window);
void refresh_live_disk(Page& page);

bool has_pci();
Page collect_pci(int base_class);
Page collect_pci(int base_class, const std::vector<PciFunction>& functions, PcieLinks& links,
                 Audience audience = Audience::Window);
void refresh_live_pci(Page& page);

bool has_usb();
Page collect_usb_page(int bus);

bool has_net();
Page collect_net(int index, Audience audience = Audience::Window);
void refresh_live_net(Page& page);

// ---- Shared helpers --------------------------------------------------------

// PCIe generation and width of a link ("PCIe 4.0 ×16"); empty for gts <= 0.
std::string pcie_link_text(double gts, unsigned int width);
// The side text of a link row: "max " and the maximum link's text when the
// link runs below a maximum that reads otherwise (neither its speed nor its
// width above the maximum's); else empty. Speeds in GT/s, 0 when unknown.
std::string pcie_link_max_extra(double cur_gts, unsigned int cur_width, double max_gts, unsigned int max_width);

// A PCI function's address as sysfs names it: a domain of 4 to 8 hex
// digits (VMD and other host bridges give 5 and more), ":", two of bus, ":",
// two of device, ".", one of function.
bool is_pci_address(const std::string& s);

// The link of a PCI Express function as sysfs publishes it.
struct PcieLink {
    double cur_gts = 0;      // current_link_speed's leading number; 0 = down, missing or damaged
    double max_gts = 0;      // max_link_speed, the same way
    uint32_t cur_width = 0;  // current_link_width; 0 = missing or damaged
    uint32_t max_width = 0;  // max_link_width
};
// A link-speed file's rate in GT/s, the leading number of "16.0 GT/s PCIe";
// 0 for "Unknown" (a link that is down), a missing file or a damaged value.
double read_link_gts(const std::string& path);
// A link-width file's lanes; 0 when missing or damaged.
uint32_t read_link_width(const std::string& path);
// The links of one collection by PCI address (0000:01:00.0): each
// function's four link files are read once, however many pages show them
// (the PCI page, a drive's connection card).
class PcieLinks {
public:
    const PcieLink& of(const std::string& address);

private:
    std::map<std::string, PcieLink> m_read;
};

// SNAP_NAME when it is a name snapd gives (lower-case letters, digits and
// single inner hyphens, at most 40); empty outside a snap and for any other
// value. Use it, never SNAP_NAME itself, in a command the user is shown.
std::string snap_name();
// Inside a snap: the translated hint to connect interface `iface`, with the
// command to run; "" outside a snap (or when snap_name() is empty).
std::string snap_hint(const std::string& iface);
// Inside a snap (snap_name() not empty): the interfaces found missing, in the
// order hardware-observe, system-observe, network-observe; else empty.
std::vector<std::string> missing_snap_permissions();
// The page of a tab whose hardware a snap hides: inside a snap (snap_hint
// not empty) the title as headline and one card of that title holding only
// the hint to connect `iface`; the empty page outside a snap.
Page snap_hint_page(const std::string& title, const std::string& iface);
// Vendor and model of the computer, else its host name (common.unknown when
// the system does not name itself).
std::string machine_line();

}  // namespace probe
