// DDR5 SPD: the EEPROM every DDR5 module carries, as the kernel's SPD hub
// driver shows it (/sys/bus/i2c/devices/N/eeprom), decoded into the module's
// identity and its JEDEC base timings, and the card that shows one module.
#include <cmath>
#include <cstdio>
#include <map>

#include "i18n.h"
#include "probe_ram.h"
#include "util.h"

namespace probe {
namespace ram {

namespace {

const char I2C_DEVICES[] = "/sys/bus/i2c/devices";
const uint8_t DDR5_SDRAM = 0x12;

// Bytes of the base block covered by its CRC, which follows them.
const size_t CRC_COVERED = 510;

// Where the fields lie (byte offsets from the start of the EEPROM).
const size_t MODULE_MAKER = 512;   // bank byte, code byte
const size_t DATE = 515;           // year, week (BCD)
const size_t SERIAL = 517;         // 4 bytes
const size_t PART = 521;           // 30 bytes
const size_t PART_LEN = 30;
const size_t DRAM_MAKER = 552;     // bank byte, code byte

// A maker's JEP106 bank (1 for the first, n + 1 after n continuation codes)
// and its 7-bit code in that bank.
struct Entry {
    int bank;
    int id;
    const char* name;
};

const Entry TABLE[] = {
    {1, 0x2C, "Micron"},   {1, 0x4E, "Samsung"},    {1, 0x2D, "SK hynix"},   {2, 0x18, "Kingston"},
    {2, 0x4F, "Transcend"}, {2, 0x3A, "PNY"},       {3, 0x7E, "Elpida"},     {3, 0x1E, "Corsair"},
    {4, 0x0B, "Nanya"},    {6, 0x51, "Qimonda"},    {5, 0x43, "Ramaxel"},    {5, 0x4B, "ADATA"},
    {6, 0x1B, "Crucial"},  {5, 0x4D, "G.Skill"},    {6, 0x02, "Patriot"},    {5, 0x6F, "Team Group"},
};

uint8_t byte_of(const std::string& b, size_t i) { return static_cast<uint8_t>(b[i]); }

double le16(const std::string& b, size_t i) { return byte_of(b, i) | byte_of(b, i + 1) << 8; }

int bcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

std::string part_number(const std::string& b) {
    std::string out;
    for (size_t i = PART; i < PART + PART_LEN; ++i) {
        uint8_t c = byte_of(b, i);
        if (c == 0x00 || c == 0x20)
            out += ' ';
        else if (c < 0x20 || c > 0x7E)
            break;
        else
            out += static_cast<char>(c);
    }
    return util::trim(out);
}

// Whole clock cycles a time needs, allowing 0.02 cycles of rounding in the
// stored picoseconds. Only for a cycle time above 0.
uint64_t cycles(double ps, double tck_ps) {
    double c = std::ceil(ps / tck_ps - 0.02);
    return c > 0 ? static_cast<uint64_t>(c) : 0;
}

// The CAS latency: DDR5 supports only even ones.
uint64_t cas(double ps, double tck_ps) {
    uint64_t c = cycles(ps, tck_ps);
    return c % 2 ? c + 1 : c;
}

const char* module_type_name(uint8_t t) {
    switch (t) {
        case 1: return "RDIMM";
        case 2: return "UDIMM";
        case 3: return "SODIMM";
        case 4: return "LRDIMM";
        case 5: return "CUDIMM";
        default: return "";
    }
}

std::string ns_text(double ps, int decimals) { return util::fmt_double(ps / 1000.0, decimals) + " ns"; }

// Every eeprom file this run has read, by its real location (fixture root
// included), with what it decoded to.
std::map<std::string, Spd>& seen() {
    static std::map<std::string, Spd> cache;
    return cache;
}

}  // namespace

std::string jedec_vendor(uint8_t bank_byte, uint8_t id_byte) {
    const int bank = (bank_byte & 0x7F) + 1, id = id_byte & 0x7F;
    for (const Entry& e : TABLE)
        if (e.bank == bank && e.id == id) return e.name;
    return std::string();
}

// CRC-16 with polynomial 0x1021, start 0, no reflection.
uint16_t spd_crc(const std::string& b) {
    unsigned crc = 0;
    for (size_t i = 0; i < CRC_COVERED && i < b.size(); ++i) {
        crc ^= static_cast<unsigned>(byte_of(b, i)) << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        crc &= 0xFFFF;
    }
    return static_cast<uint16_t>(crc);
}

Spd decode_spd(const std::string& b, const std::string& path) {
    Spd s;
    // Exactly one SPD hub's worth: a larger EEPROM whose third byte happens
    // to be 0x12 is no DDR5 module, and neither is one whose checksum fails.
    if (b.size() != SPD_BYTES || byte_of(b, 2) != DDR5_SDRAM) return s;
    if (spd_crc(b) != static_cast<uint16_t>(le16(b, CRC_COVERED))) return s;
    s.ok = true;
    s.path = path;
    s.revision = byte_of(b, 1);
    s.type = byte_of(b, 2);
    s.module_type = byte_of(b, 3) & 0x0F;
    s.tck_min_ps = le16(b, 20);
    s.tck_max_ps = le16(b, 22);
    s.taa_ps = le16(b, 30);
    s.trcd_ps = le16(b, 32);
    s.trp_ps = le16(b, 34);
    s.tras_ps = le16(b, 36);
    s.trc_ps = le16(b, 38);
    s.twr_ps = le16(b, 40);
    s.manufacturer = jedec_vendor(byte_of(b, MODULE_MAKER), byte_of(b, MODULE_MAKER + 1));
    if (s.manufacturer.empty())
        s.manufacturer = util::to_hex(byte_of(b, MODULE_MAKER) * 256u + byte_of(b, MODULE_MAKER + 1), 4);
    s.dram_manufacturer = jedec_vendor(byte_of(b, DRAM_MAKER), byte_of(b, DRAM_MAKER + 1));
    if (uint8_t y = byte_of(b, DATE)) s.year = 2000 + bcd(y);
    if (uint8_t w = byte_of(b, DATE + 1)) s.week = bcd(w);
    char serial[9];
    std::snprintf(serial, sizeof serial, "%02X%02X%02X%02X", byte_of(b, SERIAL), byte_of(b, SERIAL + 1),
                  byte_of(b, SERIAL + 2), byte_of(b, SERIAL + 3));
    s.serial = serial;
    s.part_number = part_number(b);
    return s;
}

std::vector<Spd> collect_spd() {
    std::vector<Spd> out;
    for (const std::string& n : util::list_dir(I2C_DEVICES)) {
        const std::string path = std::string(I2C_DEVICES) + "/" + n + "/eeprom";
        if (!util::path_exists(path)) continue;
        // Reading an SPD hub goes over the SMBus, 1024 bytes at a time: once
        // a run is enough, the module does not change under a running system.
        const std::string key = util::fixture_root() + path;
        auto it = seen().find(key);
        if (it == seen().end()) it = seen().emplace(key, decode_spd(util::read_file_raw(path), path)).first;
        if (it->second.ok) out.push_back(it->second);
    }
    return out;
}

Card spd_card(const Spd& s, int k, int n) {
    Card c;
    c.title = tr("sec.modules");
    c.subtitle = util::fmt_int(static_cast<uint64_t>(k)) + " / " + util::fmt_int(static_cast<uint64_t>(n));
    auto add = [&](const std::string& label, const std::string& v, const std::string& note, const std::string& extra) {
        std::string value = util::trim(v);
        if (!value.empty()) c.rows.emplace_back(label, value, note, false, "", extra);
    };
    add(tr("f.type"), "DDR5", "SPD", module_type_name(s.module_type));
    add(tr("f.manufacturer"), s.manufacturer, "SPD", "");
    add(tr("f.part_number"), s.part_number, "SPD", "");
    add(tr("f.serial"), s.serial, "SPD", "");
    if (s.year != 0)
        add(tr("f.date"), std::to_string(s.year), "SPD",
            s.week != 0 ? std::string(tr("f.week")) + " " + std::to_string(s.week) : std::string());
    add(tr("sec.chip"), s.dram_manufacturer, "SPD", "");
    // Everything derived from the cycle time needs one.
    if (s.tck_min_ps > 0) {
        const double mts = 2000000.0 / s.tck_min_ps;
        const double rated = std::round(mts / 100.0) * 100.0;
        add(tr("f.speed_rated"), util::fmt_double(rated, 0) + " MT/s", "SPD", ns_text(s.tck_min_ps, 3));
        if (s.taa_ps > 0) {
            const double t = s.tck_min_ps;
            add("Timings",
                util::fmt_int(cas(s.taa_ps, t)) + "-" + util::fmt_int(cycles(s.trcd_ps, t)) + "-" +
                    util::fmt_int(cycles(s.trp_ps, t)) + "-" + util::fmt_int(cycles(s.tras_ps, t)),
                "SPD", "CL-tRCD-tRP-tRAS");
            add("tRC", ns_text(s.trc_ps, 1), "SPD", "");
            if (s.twr_ps > 0) add("tWR", ns_text(s.twr_ps, 1), "SPD", "");
        }
    }
    add(tr("f.version"), "SPD " + std::to_string(s.revision >> 4) + "." + std::to_string(s.revision & 0x0F), s.path,
        "");
    return c;
}

}  // namespace ram
}  // namespace probe
