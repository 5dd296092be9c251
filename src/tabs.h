// tabs: the nine pages in tab order, which builder fills each, which exist
// only with their hardware, and collecting them all. Shared by the window
// and the text report, so both show the same tabs in the same order.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "probe.h"

namespace tabs {

// In display order.
enum class Id { Cpu = 0, Topo, Gpu, Board, Memory, Disk, Pci, Usb, Net };
constexpr int COUNT = 9;

struct Info {
    Id id;
    const char* title_key;  // translation key of the tab title
    const char* name;       // stack child name ("cpu", "topo" ...)
    bool optional;          // shown only while its has-function says so
};
// One entry per Id, in display order (INFO[int(id)].id == id).
extern const Info INFO[COUNT];
inline const Info& info(Id id) { return INFO[static_cast<int>(id)]; }

// Indexed by int(Id): the caller's page of each tab (never null), the stored
// selection of each (-1 = all; the mainboard's is ignored), and which tabs
// exist after a collection.
using Pages = std::array<probe::Page*, COUNT>;
using Selections = std::array<int, COUNT>;
using Present = std::array<bool, COUNT>;

constexpr Selections ALL = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

// The page builder of one tab (collect_board takes no selection).
probe::Page collect(Id id, int selection);

// Collects every page into `pages`: CPU, topology, mainboard and memory, then
// graphics, PCI, storage, USB and network each only when its has-function
// (called exactly once) is true. A page whose hardware is absent is left as
// it was. The CPU and topology pages are built from one snapshot of the
// processors; the graphics adapters are enumerated once, for the CPU page,
// the graphics tab's existence (at least one adapter) and its page. Returns
// which tabs exist: the fixed four always. `audience` decides how much the
// All views of the PCI, storage and network pages detail (probe::Audience).
Present collect_all(const Pages& pages, const Selections& selections,
                    probe::Audience audience = probe::Audience::Window);

// Whether the tab's All view reads otherwise in the report than in the
// window: the PCI, storage and network pages, which detail every device
// there (probe::Audience).
bool has_report_view(Id id);
// Collects the page of each tab that `which` marks, among those of
// has_report_view, anew with the selection "all" for the report, into
// `pages`; the PCI functions, the PCIe links and the drives are read once
// for them all. Pages of other tabs are left as they are.
void collect_report_views(const Pages& pages, const Present& which);

// One tick's refresh of the pages' live values, in place: the CPU,
// topology, mainboard and memory pages always, the graphics, PCI, storage
// and network pages while they have cards (the USB page has no live
// values). Each processor's current frequency is read once for both
// processor pages.
void refresh_live(const Pages& pages);

// The tabs that exist, in display order.
std::vector<Id> shown(const Present& present);

// Applies a language to everything but widgets: translations ("auto" or ""
// follows the system) and the number separators of that language.
void apply_language(const std::string& code);

}  // namespace tabs
