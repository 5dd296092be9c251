// SMBIOS: the raw structure table of /sys/firmware/dmi/tables/DMI, its entry
// point, and the memory array (type 16) and memory devices (type 17) in it.
// Pure functions of the bytes they are given; nothing is read past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hw/root_data.h"

namespace hw {
namespace smbios {

// What the entry point (/sys/firmware/dmi/tables/smbios_entry_point) says
// about the table. A missing, short or damaged entry point gives the default:
// no limits.
struct EntryPoint {
    int major = 0;              // SMBIOS version; 0 = no valid entry point
    int minor = 0;
    uint64_t table_bytes = 0;   // table length (for 3.x its maximum); 0 = no limit
    uint32_t structures = 0;    // number of structures (2.x only); 0 = no limit
};

EntryPoint parse_entry_point(const std::string& raw);

// One structure of the table. The accessors give 0 or "" for anything that
// lies outside the formatted area.
struct Structure {
    uint8_t type = 0;                  // byte 0
    uint8_t length = 0;                // formatted area, at least 4
    std::string data;                  // copy of the formatted area (`length` bytes)
    std::vector<std::string> strings;  // string set; string number 1 is strings[0]

    uint8_t byte_at(size_t off) const;
    uint16_t word_at(size_t off) const;    // little-endian
    uint32_t dword_at(size_t off) const;   // little-endian
    // The string whose number is the byte at `off`, trimmed; "" for number 0,
    // a number beyond the set, or a firmware placeholder ("Not Specified",
    // "To Be Filled By O.E.M." ...).
    std::string string_at(size_t off) const;
};

// The structures in table order. The walk stops at the first structure that
// is shorter than 4 bytes or runs past the table, after the end-of-table
// structure (type 127, kept), and where the entry point's length or count ends.
std::vector<Structure> parse(const std::string& table, const EntryPoint& entry = EntryPoint());

// Type 16 and 17 structures: appends one module per memory device in table
// order; max_capacity and num_slots change only where an array gives a value.
void decode_memory(const std::vector<Structure>& table, std::vector<MemoryModule>& modules,
                   uint64_t& max_capacity, std::string& num_slots);
// One memory device (type 17).
MemoryModule decode_memory_device(const Structure& s);

// The serial numbers and the UUID of the first system (type 1), base board
// (type 2) and chassis (type 3) structure, as the kernel shows them in
// /sys/class/dmi/id: strings trimmed, placeholders dropped, the UUID in lower
// case with its first three fields little-endian from SMBIOS 2.6 on (as
// stored before), none for all zero or all FFh bytes. "" where absent.
struct Identity {
    std::string product_serial;
    std::string product_uuid;
    std::string board_serial;
    std::string chassis_serial;
};
Identity decode_identity(const std::vector<Structure>& table, const EntryPoint& entry);

// Names of the type 17 memory type (byte 12h) and form factor (byte 0Eh);
// "" for codes without a name.
std::string memory_type_name(uint8_t code);
std::string form_factor_name(uint8_t code);

}  // namespace smbios
}  // namespace hw
