// The topology page.
#include "probe.h"

namespace probe {

// STUB until the topology page builder lands: an empty page.
Page collect_topology(int) { return Page(); }

}  // namespace probe
