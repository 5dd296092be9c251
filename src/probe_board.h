// Helpers of the mainboard page that other modules share.
#pragma once

#include <string>

namespace probe {

// Trimmed /sys/class/dmi/id/<attr>; empty when missing, unreadable or a
// firmware placeholder ("To Be Filled By O.E.M.", "Default string" ...).
std::string dmi(const std::string& attr);
// The value is empty or, lower-cased, one of the placeholder texts firmware
// leaves in unfilled fields (compared exactly, not trimmed).
bool is_placeholder(const std::string& value);

}  // namespace probe
