// The network page.
#include "probe.h"

namespace probe {

// STUB until the network page lands: no interfaces, no tab.
bool has_net() { return false; }
Page collect_net(int) { return Page(); }
void refresh_live_net(Page&) {}

}  // namespace probe
