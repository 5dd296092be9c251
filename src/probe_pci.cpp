// The PCI page: every function the kernel lists under /sys/bus/pci/devices,
// read into one record each (ids, names from the ID database, driver, PCI
// Express link, interrupts, IOMMU group, power, NUMA, ASPM, SR-IOV and what
// is attached: an NVMe drive's model or a network interface). Without a
// selection the page shows the slots, the links of the bridges with what is
// behind each and one card per base class (in the report followed by every
// function's card); with a base class selected, one card per function of
// that class. The tick rewrites the link texts.
//
// Addresses are parsed, never assumed to have a four-digit domain: domains
// of 32 bits exist (VMD, multi-segment servers: 10000:e1:00.0).
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hw/ids.h"
#include "i18n.h"
#include "probe.h"
#include "util.h"

namespace probe {

namespace {

const std::string PCI_DEVICES = "/sys/bus/pci/devices";
const std::string PCI_SLOTS = "/sys/bus/pci/slots";
const std::string LIVE_PREFIX = "pci.link:";
const std::string NOTE_SEP = "  \u00b7  ";  // "  ·  "
constexpr uint32_t BRIDGE_CLASS = 6;
// More empty slots than this are folded into one row.
constexpr size_t EMPTY_SLOTS_LISTED = 8;

// One PCI function.
struct Dev {
    std::string address;      // directory name: domain:bus:device.function, hex
    std::string dir;          // PCI_DEVICES + "/" + address
    uint32_t class_code = 0;  // base class << 16 | subclass << 8 | programming interface
    uint16_t vendor = 0;
    uint16_t device = 0;
    std::string driver;       // bound driver; empty when none
    std::string name;         // device name from the ID database
    std::string vendor_name;  // from the ID database
    std::string class_name;   // from the ID database (bridges by their subclass)
    double cur_gts = 0;       // current link speed per lane; 0 no link or down
    double max_gts = 0;       // highest link speed; 0 unknown
    uint32_t cur_width = 0;   // lanes; 0 unknown
    uint32_t max_width = 0;   // lanes; 0 unknown
    int numa = -1;            // NUMA node; -1 no affinity or unknown
    std::string irq;          // legacy interrupt line; empty when none (the kernel writes 0)
    std::string attached;     // NVMe model or network interface; empty when none
    uint32_t revision = 0;
    uint16_t sub_vendor = 0;
    uint16_t sub_device = 0;
    std::string sub_name;     // subsystem (or its vendor) from the ID database
    std::string msi;          // number of message-signalled vectors; empty when none
    std::string msi_kind;     // "MSI" or "MSI-X"; empty when none
    std::string iommu_group;  // group number; empty when none
    std::string power_state;  // "D0" ...
    std::string aspm;         // "L0s", "L1", "L0s + L1" or empty
    std::string local_cpus;   // processor list
    std::string sriov;        // "used / total" virtual functions; empty without SR-IOV
};

// ---- Addresses ---------------------------------------------------------------

// Domain, bus, device and function of an address; ok false for a text of
// another shape.
struct AddrKey {
    bool ok = false;
    uint32_t domain = 0;
    uint32_t bus = 0;
    uint32_t slot = 0;
    uint32_t function = 0;
};

// The hex number of s[from, to): 1 to 8 digits, nothing else.
bool hex_field(const std::string& s, size_t from, size_t to, uint32_t& out) {
    if (to <= from || to - from > 8) return false;
    uint32_t v = 0;
    for (size_t i = from; i < to; ++i) {
        int d = util::hex_digit(s[i]);
        if (d < 0) return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}

AddrKey parse_address(const std::string& a) {
    AddrKey k;
    size_t c1 = a.find(':');
    if (c1 == std::string::npos) return k;
    size_t c2 = a.find(':', c1 + 1);
    if (c2 == std::string::npos) return k;
    size_t dot = a.find('.', c2 + 1);
    if (dot == std::string::npos) return k;
    k.ok = hex_field(a, 0, c1, k.domain) && hex_field(a, c1 + 1, c2, k.bus) && hex_field(a, c2 + 1, dot, k.slot) &&
           hex_field(a, dot + 1, a.size(), k.function);
    return k;
}

// Numeric order of domain, bus, device and function; texts of another shape
// after all addresses, by their bytes.
bool address_less(const std::string& a, const std::string& b) {
    AddrKey ka = parse_address(a), kb = parse_address(b);
    if (ka.ok != kb.ok) return ka.ok;
    if (!ka.ok) return a < b;
    if (ka.domain != kb.domain) return ka.domain < kb.domain;
    if (ka.bus != kb.bus) return ka.bus < kb.bus;
    if (ka.slot != kb.slot) return ka.slot < kb.slot;
    if (ka.function != kb.function) return ka.function < kb.function;
    return a < b;
}

// The domain with its colon ("0000:", "10000:"); the whole text when it has no colon.
std::string domain_prefix(const std::string& address) {
    size_t c = address.find(':');
    return c == std::string::npos ? address : address.substr(0, c + 1);
}

// Bus, device and function: the address after its domain.
std::string short_address(const std::string& address) {
    size_t c = address.find(':');
    return c == std::string::npos ? address : address.substr(c + 1);
}

// ---- Attribute readers -----------------------------------------------------------

uint32_t read_hex(const std::string& path) { return util::parse_hex(util::read_file(path), 0); }

// Byte `at` of configuration space; 0 beyond what was read.
uint32_t config_byte(const std::string& config, size_t at) {
    return at < config.size() ? static_cast<unsigned char>(config[at]) : 0;
}

uint32_t top_class(uint32_t code) { return code >> 16 & 0xFF; }

std::string link_value(const Dev& d) { return pcie_link_text(d.cur_gts, d.cur_width); }

// "max PCIe 4.0 ×16" when the link runs below what it can; empty otherwise.
std::string link_limit(const Dev& d) { return pcie_link_max_extra(d.cur_gts, d.cur_width, d.max_gts, d.max_width); }

// What hangs off the function: the first NVMe drive's model, else the first
// network interface, directly below the function or below its virtio device.
std::string read_attached(const std::string& dir) {
    for (const std::string& ctrl : util::list_dir(dir + "/nvme", "nvme")) {
        std::string model = util::read_file(dir + "/nvme/" + ctrl + "/model");
        if (!model.empty()) return model;
    }
    std::vector<std::string> net = util::list_dir(dir + "/net");
    if (!net.empty()) return net.front();
    for (const std::string& v : util::list_dir(dir, "virtio")) {
        net = util::list_dir(dir + "/" + v + "/net");
        if (!net.empty()) return net.front();
    }
    return std::string();
}

Dev read_device(const PciFunction& f, const hw::Ids& ids, PcieLinks& links) {
    Dev d;
    d.address = f.address;
    d.dir = PCI_DEVICES + "/" + f.address;
    const std::string& dir = d.dir;
    d.class_code = f.class_code;
    d.vendor = f.vendor;
    d.device = f.device;
    d.driver = util::read_link_base(dir + "/driver");
    d.vendor_name = ids.pci_vendor(d.vendor);
    d.name = ids.pci_device(d.vendor, d.device);
    // a bridge is named by its subclass, never by its programming interface
    d.class_name = ids.pci_class(top_class(d.class_code) == BRIDGE_CLASS ? d.class_code & 0xFFFF00u : d.class_code);
    const PcieLink& link = links.of(f.address);
    d.cur_gts = link.cur_gts;
    d.max_gts = link.max_gts;
    d.cur_width = link.cur_width;
    d.max_width = link.max_width;
    std::string numa = util::read_file(dir + "/numa_node");
    if (!numa.empty()) {
        int64_t n = util::to_i64(numa, 0);
        d.numa = n < -1 || n > 0x7FFFFFFF ? -1 : static_cast<int>(n);
    }
    // 0 is the kernel's "no interrupt line", not the timer's line
    d.irq = util::read_file(dir + "/irq");
    if (d.irq == "0") d.irq.clear();
    // Kernels before 4.8 have no revision file; the revision is byte 8 of
    // the configuration header, which everyone may read.
    if (util::path_exists(dir + "/revision"))
        d.revision = read_hex(dir + "/revision") & 0xFF;
    else
        d.revision = config_byte(util::read_file_raw(dir + "/config"), 8);
    d.sub_vendor = static_cast<uint16_t>(read_hex(dir + "/subsystem_vendor"));
    d.sub_device = static_cast<uint16_t>(read_hex(dir + "/subsystem_device"));
    // subsystem vendor 0 or ffff: the function has no subsystem ids
    if (d.sub_vendor != 0 && d.sub_vendor != 0xFFFF)
        d.sub_name = ids.pci_subsystem(d.sub_vendor, d.sub_device, d.vendor, d.device);
    d.iommu_group = util::read_link_base(dir + "/iommu_group");
    d.power_state = util::read_file(dir + "/power_state");
    d.local_cpus = util::read_file(dir + "/local_cpulist");

    std::vector<std::string> vectors = util::list_dir(dir + "/msi_irqs");
    if (!vectors.empty()) {
        d.msi = util::fmt_int(vectors.size());
        // each vector's file names its kind: "msi" or "msix"
        d.msi_kind = util::read_file(dir + "/msi_irqs/" + vectors.front()) == "msix" ? "MSI-X" : "MSI";
    }

    std::vector<std::string> aspm;
    if (util::read_file(dir + "/link/l0s_aspm") == "1") aspm.push_back("L0s");
    if (util::read_file(dir + "/link/l1_aspm") == "1") aspm.push_back("L1");
    d.aspm = util::join(aspm, " + ");

    std::string total = util::read_file(dir + "/sriov_totalvfs");
    if (!total.empty() && total != "0") {
        std::string used = util::read_file(dir + "/sriov_numvfs");
        d.sriov = (used.empty() ? std::string("0") : used) + " / " + total;
    }
    d.attached = read_attached(dir);
    return d;
}

// Every function, in the order of the directory listing.
std::vector<Dev> collect_devices(const std::vector<PciFunction>& functions, PcieLinks& links) {
    const hw::Ids& ids = hw::Ids::instance();
    std::vector<Dev> out;
    out.reserve(functions.size());
    for (const PciFunction& f : functions) out.push_back(read_device(f, ids, links));
    return out;
}

// ---- Names -----------------------------------------------------------------------

std::string group_title(uint32_t cls, const std::string& fallback) {
    static const std::map<uint32_t, const char*> KEYS = {
        {0, "pciclass.unclassified"},   {1, "tree.storage"},          {2, "tree.network"},
        {3, "tree.graphics"},           {4, "sec.video"},             {5, "tree.memory"},
        {6, "sec.bridges"},             {7, "usbclass.communications"}, {8, "pciclass.peripheral"},
        {9, "tree.input"},              {10, "pciclass.docking"},     {11, "tree.cpu"},
        {12, "sec.bus_ctrl"},           {13, "sec.wireless"},         {14, "pciclass.intelligent"},
        {15, "pciclass.satellite"},     {16, "pciclass.encryption"},  {17, "pciclass.signal"},
        {18, "pciclass.accelerator"},   {19, "pciclass.instrumentation"}, {64, "pciclass.coprocessor"},
        {255, "pciclass.unassigned"},
    };
    auto it = KEYS.find(cls);
    if (it != KEYS.end()) return tr(it->second);
    return fallback.empty() ? std::string(tr("common.unknown")) : fallback;
}

std::string display_name(const Dev& d) {
    if (!d.attached.empty()) return d.attached;
    if (!d.name.empty()) return d.name;
    const uint32_t cls = top_class(d.class_code);
    std::string base;
    // The group title of bridges is a plural ("Bridges"); one bridge is
    // named by its class: "Host bridge", "PCI bridge".
    if (cls == BRIDGE_CLASS) base = d.class_name;
    if (base.empty()) {
        std::string t = group_title(cls, d.class_name);
        base = !t.empty() && t != tr("common.unknown") ? t : d.class_name;
    }
    if (base.empty()) base = d.address;
    if (d.vendor != 0 && d.device != 0) base += "  [" + util::to_hex(d.vendor, 4) + ":" + util::to_hex(d.device, 4) + "]";
    return base;
}

std::string device_note(const Dev& d) {
    std::string s = d.address;
    if (!d.vendor_name.empty()) s += NOTE_SEP + d.vendor_name;
    s += NOTE_SEP + (d.driver.empty() ? std::string(tr("value.no_driver")) : d.driver);
    return s;
}

// "5× MSI-X"; empty without message-signalled vectors.
std::string msi_text(const Dev& d) { return d.msi.empty() ? std::string() : d.msi + "\u00d7 " + d.msi_kind; }

// ---- Slots -----------------------------------------------------------------------

// A physical slot of /sys/bus/pci/slots (not the memory-slot tile probe::Slot).
struct Slot {
    std::string name;         // directory name: "1", "2-1"
    std::string addr;         // domain:bus:device, no function
    const Dev* dev = nullptr; // function 0 of the device in the slot; null when empty
};

// A decimal number at s[i...] (leading blanks, an optional sign); 0 without digits.
int64_t leading_number(const std::string& s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (v < (int64_t(1) << 40)) v = v * 10 + (s[i] - '0');
        ++i;
    }
    return negative ? -v : v;
}

// "12" gives (12, 0), "2-1" gives (2, 1); names without digits (0, 0).
std::pair<int64_t, int64_t> slot_key(const std::string& name) {
    size_t i = 0;
    int64_t first = leading_number(name, i);
    int64_t second = 0;
    if (i < name.size() && name[i] == '-') {
        ++i;
        second = leading_number(name, i);
    }
    return {first, second};
}

probe::Row table_row(const std::string& name, const std::string& note, const std::string& live,
                     std::vector<std::string> cols) {
    probe::Row r(name, "", note, false, live, "");
    r.cols = std::move(cols);
    return r;
}

Card slots_card(const std::vector<Dev>& devices) {
    Card card;
    card.title = tr("f.slots");
    std::vector<Slot> slots;
    for (const std::string& name : util::list_dir(PCI_SLOTS)) {
        Slot s;
        s.name = name;
        s.addr = util::read_file(PCI_SLOTS + "/" + name + "/address");
        if (s.addr.empty()) continue;
        const std::string prefix = s.addr + ".";
        for (const Dev& d : devices)
            if (util::starts_with(d.address, prefix)) {
                s.dev = &d;
                break;
            }
        slots.push_back(s);
    }
    std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
        if ((a.dev != nullptr) != (b.dev != nullptr)) return a.dev != nullptr;
        return slot_key(a.name) < slot_key(b.name);
    });
    size_t empty_n = 0;
    for (const Slot& s : slots) empty_n += s.dev == nullptr;
    const bool fold = empty_n > EMPTY_SLOTS_LISTED;
    for (const Slot& s : slots) {
        if (fold && !s.dev) continue;
        card.rows.push_back(table_row(s.name, s.addr, "",
                                      {s.dev ? display_name(*s.dev) : std::string(tr("value.slot_empty")),
                                       s.dev ? link_value(*s.dev) : std::string()}));
    }
    if (fold)
        card.rows.push_back(table_row(util::fmt_int(empty_n) + " \u00d7 " + tr("f.slots"), "", "",
                                      {tr("value.slot_empty"), ""}));
    return card;
}

// ---- Links of the bridges ----------------------------------------------------------

Card link_card(const std::vector<Dev>& devices) {
    Card card;
    card.title = tr("f.pcie_link");
    std::unordered_map<std::string, const Dev*> by_address;
    for (const Dev& d : devices) by_address.emplace(d.address, &d);  // the first of equal names
    for (const Dev& b : devices) {
        if (top_class(b.class_code) != BRIDGE_CLASS || !(b.cur_gts > 0)) continue;
        // the functions on its secondary bus, which share its domain
        std::vector<std::string> behind;
        for (const std::string& child : util::list_dir(b.dir, domain_prefix(b.address))) {
            auto it = by_address.find(child);
            if (it != by_address.end()) behind.push_back(display_name(*it->second));
        }
        std::string what;
        if (behind.empty())
            what = tr("value.slot_empty");
        else if (behind.size() == 1)
            what = behind[0];
        else if (behind.size() == 2)
            what = behind[0] + ", " + behind[1];
        else
            what = behind[0] + "  + " + util::fmt_int(behind.size() - 1);
        card.rows.push_back(table_row(short_address(b.address), b.address, LIVE_PREFIX + b.address,
                                      {what, link_value(b)}));
    }
    return card;
}

// ---- Class and device cards ----------------------------------------------------------

Card class_card(uint32_t cls, const std::string& fallback, const std::vector<const Dev*>& group) {
    Card card;
    card.title = group_title(cls, fallback);
    card.subtitle = util::fmt_int(group.size());
    for (const Dev* d : group) {
        std::string value = link_value(*d);
        if (value.empty()) value = d->class_name;
        if (value.empty()) value = tr("common.unknown");
        card.rows.emplace_back(display_name(*d), value, device_note(*d), false,
                               d->cur_gts > 0 ? LIVE_PREFIX + d->address : std::string(), link_limit(*d));
    }
    return card;
}

Card device_card(const Dev& d) {
    Card card;
    card.title = display_name(d);
    card.subtitle = d.address;
    auto add = [&card](const std::string& label, const std::string& v, const char* note, const std::string& extra) {
        std::string t = util::trim(v);
        if (!t.empty()) card.rows.emplace_back(label, t, note, false, "", extra);
    };
    add(tr("f.vendor"), d.vendor_name, "vendor", "");
    add(tr("f.model"), d.name, "device", util::to_hex(d.vendor, 4) + ":" + util::to_hex(d.device, 4));
    add(tr("f.subsystem"), d.sub_name, "subsystem_device",
        d.sub_vendor != 0 ? util::to_hex(d.sub_vendor, 4) + ":" + util::to_hex(d.sub_device, 4) : std::string());
    add(tr("f.class"), d.class_name, "class", util::to_hex(d.class_code, 6));
    add(tr("f.revision"), util::to_hex(d.revision, 2), "revision", "");
    add(tr("f.driver"), d.driver.empty() ? std::string(tr("value.no_driver")) : d.driver, "driver", "");
    add(tr("f.pcie_link"), link_value(d), "current_link_speed", link_limit(d));
    add("ASPM", d.aspm, "link", "");
    // the legacy line with the message-signalled vectors beside it; the
    // vectors alone when there is no line
    if (!d.irq.empty())
        add("IRQ", d.irq, "irq", msi_text(d));
    else
        add("IRQ", msi_text(d), "msi_irqs", "");
    add("IOMMU", d.iommu_group, "iommu_group", "");
    add(tr("f.power_state"), d.power_state, "power_state", "");
    if (d.numa >= 0) add(tr("f.numa_nodes"), util::fmt_int(static_cast<uint64_t>(d.numa)), "numa_node", "");
    add(tr("f.local_cpus"), d.local_cpus, "local_cpulist", "");
    add("SR-IOV", d.sriov, "sriov_numvfs", "");
    return card;
}

// The figure of the best link: the (speed, width) pair of the fastest
// device, the widest among equally fast ones; empty when no device has a
// maximum speed.
std::string best_link(const std::vector<Dev>& devices) {
    const Dev* best = nullptr;
    for (const Dev& d : devices) {
        if (!(d.max_gts > 0)) continue;
        if (!best || d.max_gts > best->max_gts || (d.max_gts == best->max_gts && d.max_width > best->max_width))
            best = &d;
    }
    return best ? pcie_link_text(best->max_gts, best->max_width) : std::string();
}

}  // namespace

bool has_pci() {
    if (!util::is_dir(PCI_DEVICES)) return false;
    // an empty listing inside a snap means the interface is not connected
    return !util::list_dir(PCI_DEVICES).empty() || !snap_hint("hardware-observe").empty();
}

std::vector<PciFunction> pci_functions() {
    std::vector<PciFunction> out;
    for (const std::string& e : util::list_dir(PCI_DEVICES)) {
        const std::string dir = PCI_DEVICES + "/" + e;
        PciFunction f;
        f.address = e;
        f.class_code = read_hex(dir + "/class") & 0xFFFFFFu;
        f.vendor = static_cast<uint16_t>(read_hex(dir + "/vendor"));
        f.device = static_cast<uint16_t>(read_hex(dir + "/device"));
        out.push_back(std::move(f));
    }
    return out;
}

Page collect_pci(int filter) {
    PcieLinks links;
    return collect_pci(filter, pci_functions(), links);
}

Page collect_pci(int filter, const std::vector<PciFunction>& functions, PcieLinks& links, Audience audience) {
    if (!util::is_dir(PCI_DEVICES)) return Page();
    const std::vector<Dev> devices = collect_devices(functions, links);
    if (devices.empty()) return snap_hint_page(tr("tree.pci"), "hardware-observe");
    Page page;

    std::map<uint32_t, size_t> counts;
    std::map<uint32_t, std::string> class_names;
    for (const Dev& d : devices) {
        uint32_t cls = top_class(d.class_code);
        ++counts[cls];
        std::string& n = class_names[cls];
        if (n.empty()) n = d.class_name;
    }

    Selector& sel = page.selector;
    sel.label = tr("f.type");
    sel.options.push_back(tr("value.all"));
    sel.values.push_back(-1);
    for (const auto& c : counts) {
        sel.options.push_back(group_title(c.first, class_names[c.first]) + "  (" + util::fmt_int(c.second) + ")");
        sel.values.push_back(static_cast<int32_t>(c.first));
    }
    sel.selected = 0;
    bool offered = false;
    if (filter >= 0)
        for (size_t i = 1; i < sel.values.size(); ++i)
            if (sel.values[i] == filter) {
                sel.selected = static_cast<int32_t>(i);
                offered = true;
            }
    if (!offered) filter = -1;

    page.headline = tr("tree.pci");
    page.subline = I18n::instance().trf("summary.n_devices", static_cast<int>(devices.size()));
    page.stats.push_back({tr("tree.pci"), util::fmt_int(devices.size()), "", ""});
    std::string best = best_link(devices);
    if (!best.empty()) page.stats.push_back({tr("f.pcie_link"), best, "", ""});

    if (filter < 0) {
        Card slots = slots_card(devices);
        if (!slots.empty()) page.cards.push_back(std::move(slots));
        Card links = link_card(devices);
        if (!links.empty()) page.cards.push_back(std::move(links));
    }

    // The report's All view goes on with the device cards of every class
    // view, bridges included: what the window reaches through the selector.
    const bool every_device = filter < 0 && audience == Audience::Report;
    std::map<uint32_t, std::vector<const Dev*>> groups;
    for (const Dev& d : devices) {
        uint32_t cls = top_class(d.class_code);
        if ((filter < 0 && (cls != BRIDGE_CLASS || every_device)) || static_cast<int64_t>(cls) == filter)
            groups[cls].push_back(&d);
    }
    for (auto& g : groups)
        std::sort(g.second.begin(), g.second.end(),
                  [](const Dev* a, const Dev* b) { return address_less(a->address, b->address); });
    if (filter < 0)
        for (const auto& g : groups) {
            if (g.first == BRIDGE_CLASS) continue;
            Card c = class_card(g.first, class_names[g.first], g.second);
            if (!c.empty()) page.cards.push_back(std::move(c));
        }
    if (filter >= 0 || every_device)
        for (const auto& g : groups)
            for (const Dev* d : g.second) {
                Card c = device_card(*d);
                if (!c.empty()) page.cards.push_back(std::move(c));
            }
    return page;
}

void refresh_live_pci(Page& page) {
    for (Card& card : page.cards) {
        for (Row& row : card.rows) {
            if (!util::starts_with(row.live, LIVE_PREFIX)) continue;
            const std::string dir = PCI_DEVICES + "/" + row.live.substr(LIVE_PREFIX.size());
            std::string now =
                pcie_link_text(read_link_gts(dir + "/current_link_speed"), read_link_width(dir + "/current_link_width"));
            if (now.empty()) continue;  // down or gone: the last text stays
            if (row.cols.empty()) {
                size_t pos = row.value.rfind(NOTE_SEP);
                row.value = pos == std::string::npos ? now : row.value.substr(0, pos + NOTE_SEP.size()) + now;
            } else if (row.cols.size() >= 2) {
                row.cols.back() = now;
            }
        }
    }
}

}  // namespace probe
