#include "probe_board.h"

#include "util.h"

namespace probe {

namespace {

const char* const PLACEHOLDERS[] = {
    "to be filled by o.e.m.", "to be filled by oem", "system manufacturer", "system product name",
    "system version",         "default string",      "none",                "not specified",
    "not applicable",         "unknown",             "o.e.m.",              "oem",
    "x.x.",                   "0123456789",          "system serial number", "chassis manufacture",
    "empty",
};

}  // namespace

bool is_placeholder(const std::string& value) {
    if (value.empty()) return true;
    std::string l = util::lower(value);
    for (const char* p : PLACEHOLDERS)
        if (l == p) return true;
    return false;
}

std::string dmi(const std::string& attr) {
    std::string v = util::read_file("/sys/class/dmi/id/" + attr);
    return is_placeholder(v) ? std::string() : v;
}

}  // namespace probe
