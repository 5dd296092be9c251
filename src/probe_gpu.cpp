// The graphics page.
#include "probe.h"

namespace probe {

// STUB until the graphics page lands: no adapter, no tab.
bool has_gpu() { return false; }
Page collect_gpu(int) { return Page(); }
void refresh_live_gpu(Page&) {}

}  // namespace probe
