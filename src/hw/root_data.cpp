#include "hw/root_data.h"

#include <unistd.h>

#include <cmath>

#include "hw/nvme.h"
#include "hw/smbios.h"
#include "probe_board.h"
#include "util.h"

namespace hw {

namespace {

const char* const DMI_TABLE = "/sys/firmware/dmi/tables/DMI";
const char* const DMI_ENTRY_POINT = "/sys/firmware/dmi/tables/smbios_entry_point";
const char* const TABLE_NOT_READABLE = "SMBIOS table not readable";

// Fields of the lines of the transfer text (the body after letter and blank).
const size_t MODULE_FIELDS = 15;
const size_t NVME_FIELDS = 18;
// The unknown temperature in hundredths of a degree.
const int64_t NO_TEMPERATURE = -99900;

int g_root_answer = -1;  // set_running_as_root; -1 = ask the system

// What the privileged data hold besides the table verdict: a module, an NVMe
// log, a product or a board serial.
bool has_data(const RootData& d) {
    return !d.memory.empty() || !d.nvme.empty() || !d.product_serial.empty() || !d.board_serial.empty();
}

// The one rule of `available`, for collection and for the text alike: the
// table was read (collection sets `error` only when it was not), or there is
// data.
bool data_available(const RootData& d) { return d.error.empty() || has_data(d); }

// What one reading of the transfer text met.
struct Seen {
    bool version = false;
    bool array = false;    // the A line
    unsigned dmi = 0;      // bit per D key: product_serial, product_uuid, board_serial, chassis_serial
    static constexpr unsigned ALL_DMI = 0xF;
};

std::string escape_field(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '|') out += "\\p";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

std::string unescape_field(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char next = i + 1 < s.size() ? s[i + 1] : 0;
        if (s[i] == '\\' && (next == 'p' || next == 'n' || next == '\\')) {
            out += next == 'p' ? '|' : next == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A voltage as collection writes it: digits, a decimal separator ("." or ","
// or the one in force), two digits, " V". Gives the digits before and after
// the separator; false for any other text.
bool split_voltage(const std::string& v, std::string& whole, std::string& fraction) {
    if (!util::ends_with(v, " V") || v.size() < 6) return false;
    std::string number = v.substr(0, v.size() - 2);
    size_t digits = 0;
    while (digits < number.size() && number[digits] >= '0' && number[digits] <= '9') ++digits;
    if (digits == 0 || number.size() < digits + 3) return false;
    std::string sep = number.substr(digits, number.size() - digits - 2);
    fraction = number.substr(number.size() - 2);
    if (!util::all_digits(fraction) || (sep != "." && sep != "," && sep != util::decimal_separator()))
        return false;
    whole = number.substr(0, digits);
    return true;
}

// The privileged child applies no language, so its voltage carries the
// built-in decimal comma. The text carries it with a point, like every other
// number in it, and the reader shows it with its own separators.
std::string voltage_for_text(const std::string& v) {
    std::string whole, fraction;
    return split_voltage(v, whole, fraction) ? whole + "." + fraction + " V" : v;
}

std::string voltage_from_text(const std::string& v) {
    std::string whole, fraction;
    return split_voltage(v, whole, fraction) ? util::apply_format(whole + "." + fraction) + " V" : v;
}

// Degrees as hundredths. Rounded, not cut: kelvin - 273.15 is not exact in
// binary, and cutting turned 273 K (-0.15 °C) into -0.14.
std::string hundredths(double celsius) {
    double v = std::round(celsius * 100.0);
    if (!(v > -9.2e18 && v < 9.2e18)) return std::to_string(NO_TEMPERATURE);
    return std::to_string(static_cast<int64_t>(v));
}

double degrees(const std::string& field, int64_t def) {
    return static_cast<double>(util::to_i64(field, def)) / 100.0;
}

uint8_t low_byte(const std::string& field) { return static_cast<uint8_t>(util::to_u64(field, 0) & 0xFF); }

MemoryModule module_from(const std::vector<std::string>& f) {
    MemoryModule m;
    std::string* texts[] = {&m.type, &m.form_factor, &m.speed, &m.configured_speed, &m.manufacturer,
                            &m.part_number, &m.serial, &m.asset_tag, &m.rank, &m.data_width,
                            &m.total_width, &m.voltage};
    m.locator = unescape_field(f[0]);
    m.bank = unescape_field(f[1]);
    m.size_bytes = util::to_u64(f[2], 0);
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) *texts[i] = unescape_field(f[3 + i]);
    m.voltage = voltage_from_text(m.voltage);
    return m;
}

NvmeHealth nvme_from(const std::vector<std::string>& f) {
    NvmeHealth h;
    h.node = unescape_field(f[0]);
    h.critical_warning = low_byte(f[1]);
    h.temperature_c = degrees(f[2], NO_TEMPERATURE);
    h.available_spare = low_byte(f[3]);
    h.spare_threshold = low_byte(f[4]);
    h.percentage_used = low_byte(f[5]);
    uint64_t* counters[] = {&h.data_units_read, &h.data_units_written, &h.host_reads, &h.host_writes,
                            &h.busy_minutes, &h.power_cycles, &h.power_on_hours, &h.unsafe_shutdowns,
                            &h.media_errors, &h.error_entries, &h.warning_temp_minutes,
                            &h.critical_temp_minutes};
    for (size_t i = 0; i < sizeof counters / sizeof counters[0]; ++i) *counters[i] = util::to_u64(f[6 + i], 0);
    for (size_t i = NVME_FIELDS; i < f.size(); ++i) h.sensors_c.push_back(degrees(f[i], 0));
    return h;
}

// One line of the transfer text into `d`, noting in `seen` what it was.
void read_line(RootData& d, const std::string& line, Seen& seen) {
    if (line.size() < 2) return;
    char letter = line[0];
    std::string body = line.substr(2);  // the second character is skipped, whatever it is
    switch (letter) {
        case 'V': seen.version = true; break;
        case 'E': d.error = unescape_field(body); break;
        case 'D': {
            std::vector<std::string> f = util::split(body, '|');
            if (f.size() < 2) break;
            std::string value = unescape_field(f[1]);
            if (f[0] == "product_serial") d.product_serial = value, seen.dmi |= 1;
            else if (f[0] == "product_uuid") d.product_uuid = value, seen.dmi |= 2;
            else if (f[0] == "board_serial") d.board_serial = value, seen.dmi |= 4;
            else if (f[0] == "chassis_serial") d.chassis_serial = value, seen.dmi |= 8;
            break;
        }
        case 'A': {
            std::vector<std::string> f = util::split(body, '|');
            d.max_capacity = util::to_u64(f[0], 0);
            if (f.size() >= 2) d.num_slots = unescape_field(f[1]);
            seen.array = true;
            break;
        }
        case 'M': {
            std::vector<std::string> f = util::split(body, '|');
            if (f.size() >= MODULE_FIELDS) d.memory.push_back(module_from(f));
            break;
        }
        case 'N': {
            std::vector<std::string> f = util::split(body, '|');
            if (f.size() >= NVME_FIELDS) d.nvme.push_back(nvme_from(f));
            break;
        }
        default: break;  // unknown letters, lower case included
    }
}

}  // namespace

RootData& RootData::instance() {
    static RootData data;
    return data;
}

void RootData::collect_as_root() {
    available = false;
    error.clear();
    memory.clear();
    nvme.clear();

    for (const std::string& name : util::list_dir("/sys/class/nvme", "nvme")) {
        NvmeHealth h;
        if (read_nvme_health(name, h)) nvme.push_back(std::move(h));
    }

    // trimmed, with the firmware's placeholders ("To Be Filled By O.E.M.") dropped
    product_serial = probe::dmi("product_serial");
    product_uuid = probe::dmi("product_uuid");
    board_serial = probe::dmi("board_serial");
    chassis_serial = probe::dmi("chassis_serial");

    std::string table = util::read_file_raw(DMI_TABLE);
    if (table.empty()) {
        error = TABLE_NOT_READABLE;
    } else {
        smbios::EntryPoint entry = smbios::parse_entry_point(util::read_file_raw(DMI_ENTRY_POINT));
        std::vector<smbios::Structure> structures = smbios::parse(table, entry);
        smbios::decode_memory(structures, memory, max_capacity, num_slots);
        // The kernel fills the DMI files from this table; where a file gave
        // nothing (not offered, or hidden from this process) the table still
        // holds the value.
        smbios::Identity id = smbios::decode_identity(structures, entry);
        if (product_serial.empty()) product_serial = id.product_serial;
        if (product_uuid.empty()) product_uuid = id.product_uuid;
        if (board_serial.empty()) board_serial = id.board_serial;
        if (chassis_serial.empty()) chassis_serial = id.chassis_serial;
    }
    available = data_available(*this);
}

std::string RootData::serialize() const {
    std::string out = "V 1\n";
    if (!error.empty()) out += "E " + escape_field(error) + "\n";
    out += "D product_serial|" + escape_field(product_serial) + "\n";
    out += "D product_uuid|" + escape_field(product_uuid) + "\n";
    out += "D board_serial|" + escape_field(board_serial) + "\n";
    out += "D chassis_serial|" + escape_field(chassis_serial) + "\n";
    out += "A " + std::to_string(max_capacity) + "|" + escape_field(num_slots) + "\n";
    for (const MemoryModule& m : memory) {
        std::vector<std::string> f = {escape_field(m.locator), escape_field(m.bank), std::to_string(m.size_bytes)};
        for (const std::string* t : {&m.type, &m.form_factor, &m.speed, &m.configured_speed, &m.manufacturer,
                                     &m.part_number, &m.serial, &m.asset_tag, &m.rank, &m.data_width,
                                     &m.total_width})
            f.push_back(escape_field(*t));
        f.push_back(escape_field(voltage_for_text(m.voltage)));
        out += "M " + util::join(f, "|") + "\n";
    }
    for (const NvmeHealth& h : nvme) {
        std::vector<std::string> f = {escape_field(h.node), std::to_string(h.critical_warning),
                                      hundredths(h.temperature_c), std::to_string(h.available_spare),
                                      std::to_string(h.spare_threshold), std::to_string(h.percentage_used)};
        for (uint64_t c : {h.data_units_read, h.data_units_written, h.host_reads, h.host_writes, h.busy_minutes,
                           h.power_cycles, h.power_on_hours, h.unsafe_shutdowns, h.media_errors,
                           h.error_entries, h.warning_temp_minutes, h.critical_temp_minutes})
            f.push_back(std::to_string(c));
        for (double s : h.sensors_c) f.push_back(hundredths(s));
        out += "N " + util::join(f, "|") + "\n";
    }
    return out;
}

bool RootData::parse(const std::string& text) {
    // Read into a copy: a text without the version line (not ours, or empty)
    // must not wipe what an earlier child delivered.
    RootData next = *this;
    next.memory.clear();
    next.nvme.clear();
    next.error.clear();
    Seen seen;
    // the empty field after a last line feed is skipped like every short line
    for (const std::string& line : util::split(text, '\n')) read_line(next, line, seen);
    if (!seen.version) return false;
    // Without data, only a whole record (all four D lines and the A line, as
    // every child writes them) carries the child's "table read" verdict; a
    // stray text that merely starts with "V" is no answer.
    bool whole = seen.array && seen.dmi == Seen::ALL_DMI;
    next.available = has_data(next) || (whole && next.error.empty());
    *this = std::move(next);
    return available;
}

bool running_as_root() { return g_root_answer < 0 ? ::geteuid() == 0 : g_root_answer != 0; }

void set_running_as_root(int answer) { g_root_answer = answer < 0 ? -1 : answer; }

}  // namespace hw
