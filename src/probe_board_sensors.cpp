// The mainboard page's measured values: the hwmon sensors card, the thermal
// zones and cooling devices card, and the live refresh of the page (uptime,
// sensors, thermal zones).
#include <cmath>
#include <map>
#include <utility>

#include "i18n.h"
#include "probe_board.h"
#include "util.h"

namespace probe {
namespace board {

namespace {

const std::string THERMAL_DIR = "/sys/class/thermal";
const char SENSOR_KEY[] = "sensor:";
const char THERMAL_KEY[] = "thermal:";

// The zone types the page translates; any other type is shown as read.
std::string zone_name(const std::string& type) {
    if (type == "Processor") return tr("tree.cpu");
    if (type == "Memory") return tr("tree.memory");
    if (type == "Battery") return tr("tree.power");
    return type;
}

// "max 100 °C" of the zone's first critical trip point; "" without one.
std::string zone_critical(const std::string& dir) {
    for (const std::string& f : util::list_dir(dir, "trip_point_")) {
        if (!util::ends_with(f, "_type") || util::read_file(dir + "/" + f) != "critical") continue;
        std::string temp_file = f.substr(0, f.size() - 5) + "_temp";
        double crit = util::to_double(util::read_file(dir + "/" + temp_file), 0) / 1000;
        return crit > 0 ? "max " + util::fmt_double(crit, 0) + " \u00b0C" : std::string();
    }
    return std::string();
}

std::string celsius_text(double c) { return util::fmt_double(c, 1) + " \u00b0C"; }

// The refresher's own copy of the hwmon channels, and the devices it was
// collected from.
struct SensorCache {
    std::vector<sensors::Reading> readings;
    std::map<std::string, size_t> by_key;  // sensor_key -> index into readings
    std::string devices;                   // sensors::devices_signature() at collection

    void collect(std::string signature) {
        readings = sensors::collect();
        by_key.clear();
        for (size_t i = 0; i < readings.size(); ++i) by_key.emplace(sensor_key(readings[i]), i);
        devices = std::move(signature);
    }
};

}  // namespace

std::string sensor_text(const sensors::Reading& r) {
    switch (r.kind) {
        case sensors::Kind::Temperature: return celsius_text(r.value);
        case sensors::Kind::Fan:
            return util::fmt_int(r.value > 0 ? static_cast<uint64_t>(r.value) : 0) + " min\u207b\u00b9";
        case sensors::Kind::Voltage: return util::fmt_double(r.value, 3) + " V";
        case sensors::Kind::Current: return util::fmt_double(r.value, 2) + " A";
        case sensors::Kind::Power: return util::fmt_double(r.value, 1) + " W";
    }
    return std::string();
}

std::string sensor_key(const sensors::Reading& r) {
    // /sys/class/hwmon/hwmonN is a number handed out in the order the chips
    // were found; the device's own directory is what names the chip.
    std::string device_path = util::real_path(r.path);
    return SENSOR_KEY + (device_path.empty() ? r.path : device_path);
}

std::string thermal_key(const std::string& zone) { return THERMAL_KEY + zone; }

bool zone_celsius(const std::string& text, double& out) {
    std::string t = util::trim(text);
    std::string digits = !t.empty() && (t[0] == '-' || t[0] == '+') ? t.substr(1) : t;
    if (!util::all_digits(digits) || digits.size() > 9) return false;
    double c = static_cast<double>(util::to_i64(t, 0)) / 1000;
    if (c == 0 || c <= -273.15 || c > 1000) return false;
    out = c;
    return true;
}

Card sensors_card(const std::vector<sensors::Reading>& readings) {
    Card c;
    c.title = tr("tree.sensors");
    for (const sensors::Reading& r : readings) {
        std::string name = r.place;
        if (!r.label.empty() && r.label != r.place) name += "  " + r.label;
        std::string extra;
        if (r.kind == sensors::Kind::Temperature && r.crit > 0)
            extra = "max " + util::fmt_double(r.crit, 0) + " \u00b0C";
        c.rows.emplace_back(name, sensor_text(r), r.path, false, sensor_key(r), extra);
    }
    return c;
}

Card thermal_card() {
    Card c;
    c.title = tr("tree.thermal_zones");
    for (const std::string& z : util::list_dir(THERMAL_DIR, "thermal_zone")) {
        const std::string d = THERMAL_DIR + "/" + z;
        std::string type = util::read_file(d + "/type");
        double temp = 0;
        if (type.empty() || !zone_celsius(util::read_file(d + "/temp"), temp)) continue;
        c.rows.emplace_back(zone_name(type), celsius_text(temp), d, false, thermal_key(z), zone_critical(d));
    }

    // Cooling devices by kind; one per PCIe port ("..._0000:00:1c.0") fold into one.
    std::map<std::string, std::pair<uint64_t, uint64_t>> kinds;  // kind -> (total, active)
    std::map<std::string, uint64_t> max_state;
    for (const std::string& cd : util::list_dir(THERMAL_DIR, "cooling_device")) {
        const std::string d = THERMAL_DIR + "/" + cd;
        std::string kind = util::read_file(d + "/type");
        if (kind.empty()) continue;
        kind = kind.substr(0, kind.find("_0000:"));
        auto& counts = kinds[kind];
        ++counts.first;
        if (util::to_u64(util::read_file(d + "/cur_state"), 0) > 0) ++counts.second;
        max_state[kind] = util::to_u64(util::read_file(d + "/max_state"), 0);
    }
    for (const auto& k : kinds) {
        uint64_t max = max_state[k.first];
        c.rows.emplace_back(k.first, util::fmt_int(k.second.second) + " / " + util::fmt_int(k.second.first),
                            "cooling_device", false, "", max ? "max " + util::fmt_int(max) : std::string());
    }
    return c;
}

}  // namespace board

void refresh_live_board(Page& page) {
    using namespace board;
    uint64_t up = 0;
    const bool have_uptime = uptime_seconds(up);
    const std::string uptime = have_uptime ? util::fmt_duration(up) : std::string();

    // The channels are read from the refresher's own list, collected again
    // whenever the hwmon devices changed (a chip plugged in, removed or
    // renumbered), so that every row is fed by the file it names. A page
    // without sensor rows has nothing to read them for.
    const size_t sensor_prefix = sizeof SENSOR_KEY - 1, thermal_prefix = sizeof THERMAL_KEY - 1;
    bool sensor_rows = false;
    for (const Card& card : page.cards)
        for (const Row& row : card.rows) sensor_rows = sensor_rows || row.live.compare(0, sensor_prefix, SENSOR_KEY) == 0;
    static SensorCache cache;
    if (sensor_rows) {
        std::string devices = sensors::devices_signature();
        if (cache.readings.empty() || devices != cache.devices)
            cache.collect(std::move(devices));
        else
            sensors::refresh(cache.readings);
    }

    for (Card& card : page.cards) {
        for (Row& row : card.rows) {
            if (row.live.empty()) continue;
            if (row.live == "uptime") {
                if (have_uptime) row.value = uptime;
            } else if (row.live.compare(0, sensor_prefix, SENSOR_KEY) == 0) {
                auto it = cache.by_key.find(row.live);
                if (it != cache.by_key.end()) row.value = sensor_text(cache.readings[it->second]);
            } else if (row.live.compare(0, thermal_prefix, THERMAL_KEY) == 0) {
                // A zone name is a directory entry, never a path of its own;
                // a number the kernel gave to another zone since (one
                // removed, another added) shows another type.
                const std::string zone = row.live.substr(thermal_prefix);
                if (zone.empty() || zone.find('/') != std::string::npos) continue;
                const std::string dir = THERMAL_DIR + "/" + zone;
                double t = 0;
                if (zone_name(util::read_file(dir + "/type")) == row.name &&
                    zone_celsius(util::read_file(dir + "/temp"), t))
                    row.value = celsius_text(t);
            }
        }
    }
}

}  // namespace probe
