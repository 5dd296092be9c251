// The storage page.
#include "probe.h"

namespace probe {

// STUB until the storage page lands: no drives, no tab.
bool has_disks() { return false; }
Page collect_disk(int) { return Page(); }
void refresh_live_disk(Page&) {}

}  // namespace probe
