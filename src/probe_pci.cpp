// The PCI page.
#include "probe.h"

namespace probe {

// STUB until the PCI page lands: no PCI bus, no tab.
bool has_pci() { return false; }
Page collect_pci(int) { return Page(); }
void refresh_live_pci(Page&) {}

}  // namespace probe
