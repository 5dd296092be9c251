// The CPU page.
#include "probe.h"

namespace probe {

// STUB until the CPU page builder lands: an empty page.
Page collect_cpu(int) { return Page(); }

}  // namespace probe
