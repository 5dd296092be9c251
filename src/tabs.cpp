#include "tabs.h"

#include "i18n.h"
#include "probe_disk.h"
#include "probe_topology.h"
#include "sensors.h"
#include "util.h"

namespace tabs {

const Info INFO[COUNT] = {
    {Id::Cpu, "tree.cpu", "cpu", false},
    {Id::Topo, "sec.topology", "topo", false},
    {Id::Gpu, "tree.graphics", "gpu", true},
    {Id::Board, "sec.mainboard", "board", false},
    {Id::Memory, "tree.memory", "memory", false},
    {Id::Disk, "tree.storage", "disk", true},
    {Id::Pci, "tree.pci", "pci", true},
    {Id::Usb, "tree.usb", "usb", true},
    {Id::Net, "tree.network", "net", true},
};

namespace {

// Collection order: the fixed pages, then the optional ones. Storage comes
// after PCI here although its tab stands before the PCI tab.
constexpr Id FIXED[] = {Id::Cpu, Id::Topo, Id::Board, Id::Memory};
constexpr Id OPTIONAL[] = {Id::Gpu, Id::Pci, Id::Disk, Id::Usb, Id::Net};

// The graphics and storage tabs are decided by collect_all from the
// adapters and the drives it reads for their pages.
bool has(Id id) {
    switch (id) {
        case Id::Pci: return probe::has_pci();
        case Id::Usb: return probe::has_usb();
        case Id::Net: return probe::has_net();
        default: return true;
    }
}

}  // namespace

probe::Page collect(Id id, int selection) {
    switch (id) {
        case Id::Cpu: return probe::collect_cpu(selection);
        case Id::Topo: return probe::collect_topology(selection);
        case Id::Gpu: return probe::collect_gpu(selection);
        case Id::Board: return probe::collect_board();
        case Id::Memory: return probe::collect_memory(selection);
        case Id::Disk: return probe::collect_disk(selection);
        case Id::Pci: return probe::collect_pci(selection);
        case Id::Usb: return probe::collect_usb_page(selection);
        case Id::Net: return probe::collect_net(selection);
    }
    return probe::Page();
}

Present collect_all(const Pages& pages, const Selections& selections, probe::Audience audience) {
    Present present{};
    // one enumeration of the graphics adapters for every page that shows
    // them, one read of the processors' files for both processor pages, one
    // of the hwmon channels for the CPU and the mainboard page, one of the
    // PCI functions' ids for the mainboard and the PCI page, and one of each
    // PCIe link for the PCI page and the drives' cards
    const std::vector<gpu::Device> adapters = gpu::collect();
    const probe::topo::Snapshot cpus = probe::topo::read_snapshot();
    const std::vector<sensors::Reading> channels = sensors::collect();
    const std::vector<probe::PciFunction> pci = probe::pci_functions();
    probe::PcieLinks links;
    for (Id id : FIXED) {
        int i = static_cast<int>(id);
        if (id == Id::Cpu)
            *pages[i] = probe::collect_cpu(selections[i], cpus, adapters, channels);
        else if (id == Id::Board)
            *pages[i] = probe::collect_board(channels, pci);
        else if (id == Id::Topo)
            *pages[i] = probe::collect_topology(selections[i], cpus);
        else
            *pages[i] = collect(id, selections[i]);
        present[i] = true;
    }
    for (Id id : OPTIONAL) {
        int i = static_cast<int>(id);
        if (id == Id::Gpu) {
            present[i] = !adapters.empty();
            if (present[i]) *pages[i] = probe::collect_gpu(adapters, selections[i]);
            continue;
        }
        if (id == Id::Disk) {
            // one scan of the drives decides on the tab and builds the page
            const std::vector<probe::disk::Disk> drives = probe::disk::collect_disks();
            present[i] = probe::has_disks(drives);
            if (present[i]) *pages[i] = probe::collect_disk(selections[i], drives, links, audience);
            continue;
        }
        present[i] = has(id);
        if (!present[i]) continue;
        if (id == Id::Pci)
            *pages[i] = probe::collect_pci(selections[i], pci, links, audience);
        else if (id == Id::Net)
            *pages[i] = probe::collect_net(selections[i], audience);
        else
            *pages[i] = collect(id, selections[i]);
    }
    return present;
}

bool has_report_view(Id id) { return id == Id::Pci || id == Id::Disk || id == Id::Net; }

void collect_report_views(const Pages& pages, const Present& which) {
    const probe::Audience report = probe::Audience::Report;
    auto marked = [&which](Id id) { return which[static_cast<int>(id)]; };
    auto page = [&pages](Id id) -> probe::Page& { return *pages[static_cast<int>(id)]; };
    probe::PcieLinks links;  // the PCI functions' and the drives' links
    if (marked(Id::Pci)) page(Id::Pci) = probe::collect_pci(-1, probe::pci_functions(), links, report);
    if (marked(Id::Disk)) page(Id::Disk) = probe::collect_disk(-1, probe::disk::collect_disks(), links, report);
    if (marked(Id::Net)) page(Id::Net) = probe::collect_net(-1, report);
}

void refresh_live(const Pages& pages) {
    auto page = [&pages](Id id) -> probe::Page& { return *pages[static_cast<int>(id)]; };
    probe::topo::CurFreqs freqs;
    probe::refresh_live_cpu(page(Id::Cpu), freqs);
    probe::refresh_live_topology(page(Id::Topo), freqs);
    probe::refresh_live_board(page(Id::Board));
    probe::refresh_live_memory(page(Id::Memory));
    if (!page(Id::Gpu).cards.empty()) probe::refresh_live_gpu(page(Id::Gpu));
    if (!page(Id::Pci).cards.empty()) probe::refresh_live_pci(page(Id::Pci));
    if (!page(Id::Disk).cards.empty()) probe::refresh_live_disk(page(Id::Disk));
    if (!page(Id::Net).cards.empty()) probe::refresh_live_net(page(Id::Net));
}

std::vector<Id> shown(const Present& present) {
    std::vector<Id> ids;
    for (const Info& t : INFO)
        if (present[static_cast<int>(t.id)]) ids.push_back(t.id);
    return ids;
}

void apply_language(const std::string& code) {
    I18n::instance().set_language(code);
    util::set_number_format(tr("num.decimal"), tr("num.group"));
}

}  // namespace tabs
