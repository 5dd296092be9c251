// The USB page.
#include "probe.h"

namespace probe {

// STUB until the USB page lands: no devices, no tab.
bool has_usb() { return false; }
Page collect_usb_page(int) { return Page(); }

}  // namespace probe
