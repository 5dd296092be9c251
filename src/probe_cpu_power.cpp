#include "probe_cpu_power.h"

#include <glib.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "sensors.h"
#include "util.h"

namespace probe {

namespace {

const char* const DRIVERS[] = {"k10temp", "coretemp", "zenpower", "cpu_thermal", "k8temp"};

bool is_cpu_sensor(const std::string& name) {
    for (const char* d : DRIVERS)
        if (name == d) return true;
    return false;
}

// Channels temp1 to temp16: every processor sensor above puts its package
// or control temperature first, and reading more on every tick would cost a
// file each.
constexpr int TEMP_CHANNELS = 16;

int64_t glib_ms() { return g_get_monotonic_time() / 1000; }

ClockMs g_clock = glib_ms;

struct Rapl {
    RaplState st;
    bool searched = false;
    std::string found_reading;  // the counter as the search read it
};

Rapl& rapl_state() {
    static Rapl r;
    return r;
}

// A counter text of decimal digits only; false for anything else.
bool counter(const std::string& text, uint64_t& v) {
    std::string t = util::trim(text);
    if (t.size() > 20 || !util::all_digits(t)) return false;
    uint64_t r = util::to_u64(t, std::numeric_limits<uint64_t>::max());
    if (r == std::numeric_limits<uint64_t>::max()) return false;
    v = r;
    return true;
}

}  // namespace

namespace {

// One temperature channel of a processor's chip.
struct Channel {
    int number;         // N of tempN_input
    double value;       // °C
    std::string label;  // tempN_label; may be empty
};

// The chip's temperature by the rule of cpu_temperature (its label to
// `label_out` when not null); -300 without a channel.
double chip_temperature(const std::string& name, const std::vector<Channel>& channels, std::string* label_out) {
    // AMD's Tctl is a control value that carries an offset on some models;
    // k10temp (temp2) and zenpower (temp1) then give the real die
    // temperature as Tdie beside it, and Tctl is passed over.
    int tdie = name == "k10temp" ? 2 : name == "zenpower" ? 1 : 0;
    bool skip_tctl = false;
    for (const Channel& c : channels) skip_tctl = skip_tctl || (c.number == tdie && c.label == "Tdie");
    const Channel* best = nullptr;
    for (const Channel& c : channels) {
        if (c.number < 1 || c.number > TEMP_CHANNELS || (best && c.value <= best->value)) continue;
        if (skip_tctl && c.label == "Tctl") continue;
        best = &c;
    }
    if (!best) return -300;
    if (label_out) *label_out = best->label.empty() ? name : best->label;
    return best->value;
}

// N of a path ending in "/tempN_input"; 0 for any other.
int temp_number(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string f = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!util::starts_with(f, "temp") || !util::ends_with(f, "_input")) return 0;
    std::string n = f.substr(4, f.size() - 10);
    return util::all_digits(n) && n.size() <= 3 ? std::stoi(n) : 0;
}

}  // namespace

double cpu_temperature(std::string* label_out) {
    const std::string hwmon = "/sys/class/hwmon";
    for (const std::string& entry : util::list_dir(hwmon, "hwmon")) {
        std::string dir = hwmon + "/" + entry;
        std::string name = util::read_file(dir + "/name");
        if (!is_cpu_sensor(name)) continue;
        std::vector<Channel> channels;
        for (int j = 1; j <= TEMP_CHANNELS; ++j) {
            std::string base = dir + "/temp" + std::to_string(j);
            double v = 0;
            if (!sensors::parse_value(sensors::Kind::Temperature, util::read_file(base + "_input"), v)) continue;
            channels.push_back({j, v, util::read_file(base + "_label")});
        }
        double t = chip_temperature(name, channels, label_out);
        if (t > -300) return t;
    }
    return -300;
}

double cpu_temperature(const std::vector<sensors::Reading>& readings, std::string* label_out) {
    // the readings of one chip share its directory; chips in hwmon order
    std::vector<std::string> dirs;
    for (const sensors::Reading& r : readings) {
        std::string dir = r.path.substr(0, r.path.rfind('/'));
        if (is_cpu_sensor(r.chip) && std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }
    std::sort(dirs.begin(), dirs.end(), util::natural_less);
    for (const std::string& dir : dirs) {
        std::string name;
        std::vector<Channel> channels;
        for (const sensors::Reading& r : readings) {
            if (r.kind != sensors::Kind::Temperature || r.path.compare(0, dir.size() + 1, dir + "/") != 0) continue;
            name = r.chip;
            if (int n = temp_number(r.path)) channels.push_back({n, r.value, r.label});
        }
        double t = chip_temperature(name, channels, label_out);
        if (t > -300) return t;
    }
    return -300;
}

const RaplState& rapl() {
    Rapl& r = rapl_state();
    if (!r.searched) {
        r.searched = true;
        const std::string powercap = "/sys/class/powercap";
        for (const std::string& entry : util::list_dir(powercap)) {
            std::string zone = powercap + "/" + entry;
            if (!util::starts_with(util::read_file(zone + "/name"), "package")) continue;
            r.st.path = zone;
            uint64_t max = 0;
            r.st.max_uj = counter(util::read_file(zone + "/max_energy_range_uj"), max) ? max : 0;
            r.found_reading = util::read_file(zone + "/energy_uj");
            r.st.readable = !r.found_reading.empty();
            break;
        }
    }
    return r.st;
}

void sample_rapl() {
    Rapl& r = rapl_state();
    const bool searching = !r.searched;
    rapl();
    RaplState& st = r.st;
    if (st.path.empty() || !st.readable) return;
    // The search has just read the counter: that reading is this sample.
    uint64_t uj = 0;
    if (!counter(searching ? r.found_reading : util::read_file(st.path + "/energy_uj"), uj)) return;  // no reading, no sample
    int64_t now = g_clock();

    bool primed = st.last_ms != 0;
    if (primed && now >= st.last_ms && now - st.last_ms < RAPL_MIN_INTERVAL_MS) return;
    if (primed && now > st.last_ms) {
        // The energy since the reference; a wrap is only undone with a
        // maximum that both samples respect. Without one, or when nothing
        // moved (a stalled counter), nothing is measured.
        bool wrap_known = st.max_uj != 0 && st.last_uj <= st.max_uj && uj <= st.max_uj;
        uint64_t energy = 0;
        bool measured = false;
        if (uj > st.last_uj) {
            energy = uj - st.last_uj;
            measured = true;
        } else if (uj < st.last_uj && wrap_known) {
            energy = st.max_uj - st.last_uj + uj;
            measured = true;
        }
        if (uj == st.last_uj) return;  // keep the reference until the counter moves
        if (measured) {
            double w = (static_cast<double>(energy) / 1000.0) / static_cast<double>(now - st.last_ms);
            if (w <= RAPL_MAX_WATT) st.watt = w;
        }
    }
    st.last_uj = uj;
    st.last_ms = now;
}

void set_rapl_clock(ClockMs clock) { g_clock = clock ? clock : glib_ms; }

void reset_rapl() {
    Rapl& r = rapl_state();
    r = Rapl();
}

}  // namespace probe
