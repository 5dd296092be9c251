/*
 * Reads the sensor channels under the hwmon directory of sysfs into a flat list of readings.
 * collect names the place of each device, lets scan_device find its channels, and sorts the result
 * by place rank. parse_value scales and range-checks the text of a file for the first scan, the
 * limits and later updates alike. After that, refresh rereads only the stored paths, and
 * devices_signature yields a string to compare when the set of devices may have changed.
 */
#include "sensors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

#include "i18n.h"
#include "util.h"

namespace sensors {

namespace {

// A raw file number is divided by `divisor` first and then held against the range, so both bounds
// are in the scaled unit.
struct Group {
    Kind kind;
    const char* prefix;
    double divisor;
    uint32_t first;  // lowest channel number the hwmon interface gives this kind
    double lowest;   // plausible range of the scaled value
    double highest;
};

// The order here is the order of the readings within one device. Example: "45500" in a temperature
// file becomes 45.5, and "15000000" in a power file becomes 15.
const Group GROUPS[] = {
    {Kind::Temperature, "temp", 1000, 1, 0, 1000},
    {Kind::Fan, "fan", 1, 1, 0, 100000},
    {Kind::Voltage, "in", 1000, 0, -1000, 1000},
    {Kind::Current, "curr", 1000, 1, -10000, 10000},
    {Kind::Power, "power", 1000000, 1, 0, 100000},
};

const Group& group_of(Kind k) {
    for (const Group& g : GROUPS)
        if (g.kind == k) return g;
    // Reached only for a kind without a table entry; returning the first one keeps the reference
    // valid.
    return GROUPS[0];
}

// `driver` is matched as a prefix of the chip name, and `key` is a translation key that also
// decides the sort rank.
struct Known {
    const char* driver;
    const char* key;
};

// The first matching prefix wins, so a more specific name would have to stand before a shorter
// one. "BAT" covers "BAT0" and "BAT1".
const Known KNOWN[] = {
    {"k10temp", "tree.cpu"},      {"zenpower", "tree.cpu"},      {"coretemp", "tree.cpu"},
    {"cpu_thermal", "tree.cpu"},  {"amdgpu", "tree.graphics"},   {"i915", "tree.graphics"},
    {"nouveau", "tree.graphics"}, {"spd5118", "tree.memory"},    {"jc42", "tree.memory"},
    {"nvme", "tree.storage"},     {"drivetemp", "tree.storage"}, {"acpitz", "sec.mainboard"},
    {"BAT", "tree.power"},
};

const std::string HWMON = "/sys/class/hwmon";

// The place of a device and its sort rank: 0 processor, 1 graphics, 2 else.
std::string place_of(const std::string& dir, const std::string& name, int& rank) {
    const char* key = nullptr;
    for (const Known& k : KNOWN) {
        if (util::starts_with(name, k.driver)) {
            key = k.key;
            break;
        }
    }
    // An unknown chip gives an empty string, as a std::string must not be built from a null
    // pointer.
    std::string key_s = key ? key : "";
    rank = key_s == "tree.cpu" ? 0 : (key_s == "tree.graphics" ? 1 : 2);
    std::string place = key ? tr(key) : "";

    // Several drives can share a driver name, so the model, or else the nvme entry, tells them
    // apart.
    if (key_s == "tree.storage") {
        std::string model = util::read_file(dir + "/device/model");
        if (!model.empty()) {
            place += " " + model;
        } else {
            std::vector<std::string> ns = util::list_dir(dir + "/device", "nvme");
            if (!ns.empty()) place += " " + ns.front();
        }
    }
    if (place.empty() && util::read_link_base(dir + "/device/subsystem") == "ieee80211") {
        place = tr("tree.wireless");
        std::vector<std::string> net = util::list_dir(dir + "/device/device/net");
        if (!net.empty()) place += " " + net.front();
    }
    // Reached by chips neither in the table nor recognised as wireless. The attached_dev link is
    // tried before the net directory.
    if (place.empty()) {
        std::string dev = util::read_link_base(dir + "/device/attached_dev");
        if (dev.empty()) {
            std::vector<std::string> net = util::list_dir(dir + "/device/net");
            if (!net.empty()) dev = net.front();
        }
        if (!dev.empty()) place = std::string(tr("tree.network")) + " " + dev;
    }
    // The chip name is the last resort; collect skips devices without one, so the place does not
    // end up empty.
    if (place.empty()) place = name;
    return place;
}

// "temp12_input" -> prefix "temp", number 12, suffix "input". False for any
// name of another shape.
bool split_name(const std::string& n, std::string& prefix, uint32_t& number, std::string& suffix) {
    // Example: "in0_input" gives "in", 0 and "input"; "temp1_crit_alarm" gives "crit_alarm" as
    // suffix, because only the first underscore after the number splits.
    size_t i = 0;
    while (i < n.size() && n[i] >= 'a' && n[i] <= 'z') ++i;
    size_t digits = i;
    while (i < n.size() && n[i] >= '0' && n[i] <= '9') ++i;
    // At most six digits keeps the number below 1000000, well inside uint32_t. The outputs are
    // untouched on failure.
    if (i == digits || i - digits > 6 || i >= n.size() || n[i] != '_') return false;
    prefix = n.substr(0, digits);
    number = 0;
    for (size_t d = digits; d < i; ++d) number = number * 10 + static_cast<uint32_t>(n[d] - '0');
    suffix = n.substr(i + 1);
    return true;
}

// 0 stands for no limit, whether the file is absent, unreadable or out of range.
double scaled_limit(Kind kind, const std::string& file, bool present) {
    if (!present) return 0;
    double v = 0;
    return parse_value(kind, util::read_file(file), v) ? v : 0;
}

void scan_device(const std::string& dir, const std::string& name, const std::string& place,
                 std::vector<Reading>& out) {
    // One listing gives every channel, however many the driver numbers.
    std::set<std::string> files;
    // The set sorts by number, so channel 2 comes before 10, and it merges a power channel that
    // has both an input and an average file.
    std::map<std::string, std::set<uint32_t>> numbers;  // prefix -> channels with an input
    for (const std::string& e : util::list_dir(dir)) {
        files.insert(e);
        std::string prefix, suffix;
        uint32_t n = 0;
        if (!split_name(e, prefix, n, suffix)) continue;
        if (suffix == "input" || (prefix == "power" && suffix == "average")) numbers[prefix].insert(n);
    }
    for (const Group& g : GROUPS) {
        auto it = numbers.find(g.prefix);
        if (it == numbers.end()) continue;
        for (uint32_t n : it->second) {
            if (n < g.first) continue;
            std::string stem = std::string(g.prefix) + std::to_string(n);
            std::string input = stem + "_input";
            if (!files.count(input)) input = stem + "_average";  // only power lists those
            double v = 0;
            // A channel that cannot be read now is left out of the list, so refresh will not pick
            // it up later; that takes a new collect.
            if (!parse_value(g.kind, util::read_file(dir + "/" + input), v)) continue;
            if (g.kind == Kind::Voltage && v == 0) continue;
            Reading r;
            r.kind = g.kind;
            r.chip = name;
            r.place = place;
            if (files.count(stem + "_label")) r.label = util::read_file(dir + "/" + stem + "_label");
            r.value = v;
            r.path = dir + "/" + input;
            // Looking the name up in the listing avoids trying to open limit files the driver does
            // not offer.
            r.max = scaled_limit(g.kind, dir + "/" + stem + "_max", files.count(stem + "_max") > 0);
            r.crit = scaled_limit(g.kind, dir + "/" + stem + "_crit", files.count(stem + "_crit") > 0);
            out.push_back(std::move(r));
        }
    }
}

}  // namespace

// Accepts an optional sign, at least one digit and an optional fraction, with nothing after it:
// "12." passes, ".5" and an empty text do not. `out` is written only on success.
bool parse_value(Kind kind, const std::string& text, double& out) {
    std::string t = util::trim(text);
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    size_t int_digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++int_digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    }
    if (int_digits == 0 || i != t.size() || int_digits > 18) return false;
    const Group& g = group_of(kind);
    double v = util::to_double(t, 0) / g.divisor;
    // The finite test has to be there because NaN compares false with both bounds and would pass
    // them.
    if (!std::isfinite(v) || v < g.lowest || v > g.highest) return false;
    out = v;
    return true;
}

std::vector<Reading> collect() {
    std::vector<Reading> list;
    if (!util::is_dir(HWMON)) return list;
    // Positions rather than pointers, since `list` may reallocate while devices are added.
    std::vector<std::pair<int, size_t>> order;  // (rank, position) of each reading
    for (const std::string& entry : util::list_dir(HWMON, "hwmon")) {
        std::string dir = HWMON + "/" + entry;
        std::string name = util::read_file(dir + "/name");
        if (name.empty()) continue;
        int rank = 2;
        std::string place = place_of(dir, name, rank);
        size_t before = list.size();
        scan_device(dir, name, place, list);
        for (size_t i = before; i < list.size(); ++i) order.emplace_back(rank, i);
    }
    // Stability keeps the scan order within a rank, so the channels of one device stay together.
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<int, size_t>& a, const std::pair<int, size_t>& b) { return a.first < b.first; });
    std::vector<Reading> sorted;
    sorted.reserve(list.size());
    // Each position occurs once in `order`, so no reading is moved from twice.
    for (const auto& o : order) sorted.push_back(std::move(list[o.second]));
    return sorted;
}

std::string devices_signature() {
    std::string sig;
    for (const std::string& entry : util::list_dir(HWMON, "hwmon")) {
        std::string dir = HWMON + "/" + entry;
        std::string target = util::read_link_full(dir);
        // Without a link target the chip name still tells whether an entry now belongs to another
        // chip.
        if (target.empty()) target = util::read_file(dir + "/name");
        sig += entry + "=" + target + "\n";
    }
    return sig;
}

// A failed or implausible read keeps the previous value. Rows are neither added nor removed, and
// labels and limits stay as collected.
void refresh(std::vector<Reading>& list) {
    for (Reading& r : list) {
        double v = 0;
        if (parse_value(r.kind, util::read_file(r.path), v)) r.value = v;
    }
}

}  // namespace sensors
