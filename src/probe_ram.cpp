// The memory page.
#include "probe.h"

namespace probe {

// STUB until the memory page lands: the tab is there and empty.
Page collect_memory(int) { return Page(); }
void refresh_live_memory(Page&) {}

}  // namespace probe
