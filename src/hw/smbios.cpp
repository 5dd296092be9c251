#include "hw/smbios.h"

#include <algorithm>

#include "probe_board.h"
#include "util.h"

namespace hw {
namespace smbios {

namespace {

const uint8_t SYSTEM = 1;
const uint8_t BASE_BOARD = 2;
const uint8_t CHASSIS = 3;
const uint8_t END_OF_TABLE = 127;
const uint8_t MEMORY_ARRAY = 16;
const uint8_t MEMORY_DEVICE = 17;

// Placeholders firmware writes into memory-device strings, lower case, on top
// of the ones probe::is_placeholder knows.
const char* const MEMORY_PLACEHOLDERS[] = {"no module installed", "not available"};

const char* const MEMORY_TYPES[] = {
    // 01h .. 24h; "" where the code has no name
    "Other", "Unknown", "DRAM", "EDRAM", "VRAM", "SRAM", "RAM", "ROM", "FLASH", "EEPROM",
    "FEPROM", "EPROM", "CDRAM", "3DRAM", "SDRAM", "SGRAM", "RDRAM", "DDR", "DDR2",
    "DDR2 FB-DIMM", "", "", "", "DDR3", "FBD2", "DDR4", "LPDDR", "LPDDR2", "LPDDR3", "LPDDR4",
    "Logical non-volatile", "HBM", "HBM2", "DDR5", "LPDDR5", "HBM3",
};

const char* const FORM_FACTORS[] = {
    // 01h .. 10h
    "Other", "Unknown", "SIMM", "SIP", "Chip", "DIP", "ZIP", "Proprietary Card", "DIMM", "TSOP",
    "Row of chips", "RIMM", "SODIMM", "SRIMM", "FB-DIMM", "Die",
};

static_assert(sizeof MEMORY_TYPES / sizeof MEMORY_TYPES[0] == 0x24, "memory types 01h to 24h");
static_assert(sizeof FORM_FACTORS / sizeof FORM_FACTORS[0] == 0x10, "form factors 01h to 10h");

uint8_t at(const std::string& s, size_t i) { return i < s.size() ? static_cast<uint8_t>(s[i]) : 0; }

uint16_t le16(const std::string& s, size_t i) {
    return static_cast<uint16_t>(at(s, i) | at(s, i + 1) << 8);
}

uint32_t le32(const std::string& s, size_t i) {
    return static_cast<uint32_t>(le16(s, i)) | static_cast<uint32_t>(le16(s, i + 2)) << 16;
}

bool checksum_ok(const std::string& s, size_t from, size_t n) {
    if (from + n > s.size()) return false;
    unsigned sum = 0;
    for (size_t i = from; i < from + n; ++i) sum += at(s, i);
    return (sum & 0xFF) == 0;
}

// Decimal + unit for values 1 to FFFEh; "" for 0 (none) and FFFFh (unknown).
std::string count_text(uint16_t v, const char* unit) {
    if (v == 0 || v == 0xFFFF) return std::string();
    return std::to_string(v) + unit;
}

}  // namespace

EntryPoint parse_entry_point(const std::string& raw) {
    EntryPoint e;
    if (raw.compare(0, 5, "_SM3_") == 0) {
        size_t len = at(raw, 6);
        if (len < 24 || !checksum_ok(raw, 0, len)) return e;
        e.major = at(raw, 7);
        e.minor = at(raw, 8);
        e.table_bytes = le32(raw, 12);
    } else if (raw.compare(0, 4, "_SM_") == 0) {
        // the fields that matter sit in the "_DMI_" part, which has its own checksum
        if (raw.size() < 31 || raw.compare(16, 5, "_DMI_") != 0 || !checksum_ok(raw, 16, 15)) return e;
        e.major = at(raw, 6);
        e.minor = at(raw, 7);
        e.table_bytes = le16(raw, 0x16);
        e.structures = le16(raw, 0x1C);
    } else if (raw.compare(0, 5, "_DMI_") == 0) {
        // legacy entry point without the "_SM_" part: BCD version
        if (!checksum_ok(raw, 0, 15)) return e;
        e.major = at(raw, 14) >> 4;
        e.minor = at(raw, 14) & 0x0F;
        e.table_bytes = le16(raw, 6);
        e.structures = le16(raw, 12);
    }
    return e;
}

uint8_t Structure::byte_at(size_t off) const { return off < length ? at(data, off) : 0; }

uint16_t Structure::word_at(size_t off) const { return off + 2 <= length ? le16(data, off) : 0; }

uint32_t Structure::dword_at(size_t off) const { return off + 4 <= length ? le32(data, off) : 0; }

std::string Structure::string_at(size_t off) const {
    uint8_t n = byte_at(off);
    if (n == 0 || n > strings.size()) return std::string();
    std::string s = util::trim(strings[n - 1]);
    if (probe::is_placeholder(s)) return std::string();
    std::string l = util::lower(s);
    for (const char* p : MEMORY_PLACEHOLDERS)
        if (l == p) return std::string();
    return s;
}

std::vector<Structure> parse(const std::string& table, const EntryPoint& entry) {
    std::vector<Structure> out;
    size_t size = table.size();
    if (entry.table_bytes > 0 && entry.table_bytes < size) size = static_cast<size_t>(entry.table_bytes);
    size_t pos = 0;
    while (pos + 4 <= size) {
        if (entry.structures > 0 && out.size() >= entry.structures) break;
        Structure s;
        s.type = at(table, pos);
        s.length = at(table, pos + 1);
        if (s.length < 4 || pos + s.length > size) break;
        s.data = table.substr(pos, s.length);
        // the string set: strings ended by NUL, the set ended by a second NUL
        size_t q = pos + s.length;
        size_t end = q;
        while (q < size) {
            if (table[q] != 0) {
                size_t stop = std::min(table.find('\0', q), size);
                s.strings.push_back(table.substr(q, stop - q));
                q = stop;  // at the terminator, or at the end of an unterminated string
                end = q;
                continue;
            }
            if (q + 1 >= size || table[q + 1] == 0) {
                end = std::min(q + 2, size);
                break;
            }
            ++q;  // the next string starts after this terminator
        }
        if (end <= pos) break;
        out.push_back(std::move(s));
        if (out.back().type == END_OF_TABLE) break;
        pos = end;
    }
    return out;
}

MemoryModule decode_memory_device(const Structure& s) {
    MemoryModule m;
    m.total_width = count_text(s.word_at(0x08), " bit");
    m.data_width = count_text(s.word_at(0x0A), " bit");
    uint16_t size = s.word_at(0x0C);
    if (size == 0x7FFF)
        m.size_bytes = static_cast<uint64_t>(s.dword_at(0x1C) & 0x7FFFFFFFu) << 20;
    else if (size != 0xFFFF && (size & 0x8000))
        m.size_bytes = static_cast<uint64_t>(size & 0x7FFF) << 10;
    else if (size != 0xFFFF)
        m.size_bytes = static_cast<uint64_t>(size) << 20;
    m.form_factor = form_factor_name(s.byte_at(0x0E));
    m.locator = s.string_at(0x10);
    m.bank = s.string_at(0x11);
    m.type = memory_type_name(s.byte_at(0x12));
    // An empty socket (size word 0) keeps only what describes the socket: the
    // speed, maker, serial and voltage words firmware leaves there describe no
    // module (dmidecode prints none of them either).
    if (s.length >= 0x0E && size == 0) return m;
    m.speed = count_text(s.word_at(0x15), " MT/s");
    m.manufacturer = s.string_at(0x17);
    m.serial = s.string_at(0x18);
    m.asset_tag = s.string_at(0x19);
    m.part_number = s.string_at(0x1A);
    if (uint8_t rank = s.byte_at(0x1B) & 0x0F) m.rank = std::to_string(rank);
    m.configured_speed = count_text(s.word_at(0x20), " MT/s");
    if (uint16_t mv = s.word_at(0x26)) m.voltage = util::fmt_double(mv / 1000.0, 2) + " V";
    return m;
}

void decode_memory(const std::vector<Structure>& table, std::vector<MemoryModule>& modules,
                   uint64_t& max_capacity, std::string& num_slots) {
    for (const Structure& s : table) {
        if (s.type == MEMORY_ARRAY) {
            uint32_t kib = s.dword_at(0x07);
            if (kib == 0x80000000u)
                max_capacity = static_cast<uint64_t>(s.dword_at(0x0F)) |
                               static_cast<uint64_t>(s.dword_at(0x13)) << 32;
            else if (kib != 0)
                max_capacity = static_cast<uint64_t>(kib) << 10;
            if (uint16_t devices = s.word_at(0x0D)) num_slots = std::to_string(devices);
        } else if (s.type == MEMORY_DEVICE) {
            modules.push_back(decode_memory_device(s));
        }
    }
}

namespace {

// The 16 UUID bytes at 08h of a system structure as the kernel prints them.
std::string uuid_text(const Structure& s, bool little_endian_fields) {
    if (s.length < 0x08 + 16) return std::string();
    uint8_t b[16];
    bool zero = true, ones = true;
    for (size_t i = 0; i < 16; ++i) {
        b[i] = s.byte_at(0x08 + i);
        zero = zero && b[i] == 0x00;
        ones = ones && b[i] == 0xFF;
    }
    if (zero || ones) return std::string();
    // the byte order of the printed text, field by field
    static const size_t LE[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string out;
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += util::to_hex(b[little_endian_fields ? LE[i] : i], 2);
    }
    return out;
}

}  // namespace

Identity decode_identity(const std::vector<Structure>& table, const EntryPoint& entry) {
    Identity id;
    bool system = false, board = false, chassis = false;
    // without a valid entry point the version is unknown: the order of every
    // table since 2.6, which the kernel calls the de facto standard
    bool little_endian = entry.major == 0 || entry.major > 2 || (entry.major == 2 && entry.minor >= 6);
    for (const Structure& s : table) {
        if (s.type == SYSTEM && !system) {
            system = true;
            id.product_serial = s.string_at(0x07);
            id.product_uuid = uuid_text(s, little_endian);
        } else if (s.type == BASE_BOARD && !board) {
            board = true;
            id.board_serial = s.string_at(0x07);
        } else if (s.type == CHASSIS && !chassis) {
            chassis = true;
            id.chassis_serial = s.string_at(0x07);
        }
    }
    return id;
}

std::string memory_type_name(uint8_t code) {
    if (code == 0 || code > sizeof MEMORY_TYPES / sizeof MEMORY_TYPES[0]) return std::string();
    return MEMORY_TYPES[code - 1];
}

std::string form_factor_name(uint8_t code) {
    if (code == 0 || code > sizeof FORM_FACTORS / sizeof FORM_FACTORS[0]) return std::string();
    return FORM_FACTORS[code - 1];
}

}  // namespace smbios
}  // namespace hw
