#include "probe_board.h"

#include <sys/utsname.h>

#include "i18n.h"
#include "probe.h"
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

// The host name as uname gives it; false when uname fails. Below a test's
// fixture root the fixture's /proc/sys/kernel/hostname (the kernel's own copy
// of that name) stands in for uname, and a fixture without it has no host
// name, so a fixture's report never shows the build machine's name.
bool host_name(std::string& name) {
    if (!util::fixture_root().empty()) {
        name = util::read_file("/proc/sys/kernel/hostname");
        return !name.empty();
    }
    struct utsname u {};
    if (::uname(&u) != 0) return false;
    name = u.nodename;
    return true;
}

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

std::string machine_line() {
    std::string line = util::trim(dmi("sys_vendor") + " " + dmi("product_name"));
    if (!line.empty()) return line;
    std::string host;
    if (!host_name(host)) return tr("common.unknown");
    return util::trim(host);
}

// STUB until the mainboard page lands: the tab is there and empty.
Page collect_board() { return Page(); }
void refresh_live_board(Page&) {}

}  // namespace probe
