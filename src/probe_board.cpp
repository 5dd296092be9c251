#include "probe_board.h"

#include <cstdlib>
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

// A snap's name as snapd allows it: 1 to 40 lower-case letters, digits and
// hyphens, at least one letter, no hyphen at either end or next to another.
bool valid_snap_name(const std::string& name) {
    if (name.empty() || name.size() > 40) return false;
    if (name.front() == '-' || name.back() == '-') return false;
    bool letter = false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z')
            letter = true;
        else if (c == '-') {
            if (name[i - 1] == '-') return false;
        } else if (c < '0' || c > '9')
            return false;
    }
    return letter;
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

std::string snap_name() {
    const char* v = std::getenv("SNAP_NAME");
    std::string name = v ? v : "";
    return valid_snap_name(name) ? name : std::string();
}

std::string snap_hint(const std::string& iface) {
    // The hint ends in a command the user pastes into a terminal: only a
    // name snapd could have given reaches it.
    std::string name = snap_name();
    if (name.empty()) return {};
    return I18n::instance().trf("msg.snap_connect", iface, name, iface);
}

std::vector<std::string> missing_snap_permissions() {
    std::vector<std::string> missing;
    if (snap_name().empty()) return missing;
    // Without hardware-observe the block devices and the DMI identity are
    // hidden. A machine without DMI (no board_vendor at all) gains nothing
    // from the interface, so only an attribute that exists but reads empty
    // counts.
    const std::string vendor = "/sys/class/dmi/id/board_vendor";
    if (util::list_dir("/sys/block").empty() ||
        (util::path_exists(vendor) && util::read_file(vendor).empty()))
        missing.push_back("hardware-observe");
    if (util::read_file("/var/lib/snapd/hostfs/etc/os-release").empty()) missing.push_back("system-observe");
    for (const std::string& name : util::list_dir("/sys/class/net")) {
        if (name == "lo") continue;
        if (util::read_file("/sys/class/net/" + name + "/operstate").empty())
            missing.push_back("network-observe");
        break;  // only the first interface besides lo is tested
    }
    return missing;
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
