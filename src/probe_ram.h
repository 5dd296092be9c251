// The memory page's readers and decoders that the tests, the benchmarks and
// the fuzz target reach: the kernel's memory counters, the firmware memory
// map, the swap list and the DDR5 SPD EEPROMs. The page builder and the
// refresher (probe.h) are their only callers in the program.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "probe.h"

namespace probe {
namespace ram {

// ---- Kernel counters -------------------------------------------------------

// /proc/meminfo: field name -> the figure as the kernel prints it (kB for
// most fields, a plain count for HugePages_Total/Free/Rsvd/Surp). A field
// that is missing is absent from the map, which is not the same as 0.
// Empty when the file cannot be read.
using Meminfo = std::map<std::string, uint64_t>;
Meminfo read_meminfo_kb();

// Bytes of a kB figure (saturating, so a damaged figure never wraps).
uint64_t kb(uint64_t v);

// a − b, or 0 when b is not below a: a used part that never wraps.
inline uint64_t used_part(uint64_t a, uint64_t b) { return b < a ? a - b : 0; }

// Bytes of the "System RAM" ranges of the firmware memory map
// (/sys/firmware/memmap): the memory the firmware hands to the kernel. 0
// without the map.
uint64_t system_ram_bytes();

// The firmware memory map lists clearly more RAM than
// the kernel counts in MemTotal, beyond what the kernel itself keeps at boot
// (a 64-byte record per 4 KiB page, the crash-kernel area and a 256 MiB
// margin for the kernel image and early allocations). Only "System RAM"
// ranges count: reserved ranges are mostly device windows, not memory.
// False without the map.
bool firmware_reserves_memory(uint64_t memtotal_bytes);

// A path field of /proc/swaps with the kernel's octal escapes ("\040" for a
// blank, "\011", "\012", "\134") decoded; other text unchanged.
std::string swaps_path(const std::string& field);

// ---- DDR5 SPD ----------------------------------------------------------------

// One decoded DDR5 SPD EEPROM. Times in ps, as stored (0 = not given).
struct Spd {
    bool ok = false;               // accepted as a DDR5 SPD
    std::string path;              // the eeprom file as the program names it
    uint8_t revision = 0;          // byte 1: high nibble major, low nibble minor
    uint8_t type = 0;              // byte 2: 0x12 in every accepted record
    uint8_t module_type = 0;       // byte 3 & 0x0F: 1 RDIMM ... 5 CUDIMM
    std::string manufacturer;      // module maker (table name, else 4 hex digits)
    std::string dram_manufacturer; // DRAM maker; empty when not in the table
    std::string part_number;       // printable ASCII, trimmed; may be empty
    std::string serial;            // 8 upper-case hex digits
    int year = 0;                  // 0 = not given
    int week = 0;                  // 0 = not given
    double tck_min_ps = 0;
    double tck_max_ps = 0;
    double taa_ps = 0;
    double trcd_ps = 0;
    double trp_ps = 0;
    double tras_ps = 0;
    double trc_ps = 0;
    double twr_ps = 0;
};

// Size of a DDR5 SPD: the SPD hub holds exactly this many bytes.
constexpr size_t SPD_BYTES = 1024;

// Decodes the bytes of one eeprom file. Accepted (ok) only when they are
// exactly SPD_BYTES long, byte 2 is 0x12 (DDR5 SDRAM) and the CRC of the base
// block (bytes 0-509, stored in 510-511) matches; else the default record.
Spd decode_spd(const std::string& bytes, const std::string& path);
// The CRC-16 of the base block (bytes 0-509 of `bytes`, fewer when shorter)
// that a DDR5 SPD stores in bytes 510-511, low byte first.
uint16_t spd_crc(const std::string& bytes);

// The maker of a JEP106 code as an SPD stores it: bank byte (continuation
// codes, bit 7 parity) and code byte (bit 7 parity). Empty when the maker
// table has no such row.
std::string jedec_vendor(uint8_t bank_byte, uint8_t id_byte);

// The accepted SPDs of /sys/bus/i2c/devices/*/eeprom in device order. Each
// file is read once per run; later calls list the devices again and read
// only eeprom files not seen before.
std::vector<Spd> collect_spd();

// The card of record k (from 1) of n.
Card spd_card(const Spd& s, int k, int n);

}  // namespace ram
}  // namespace probe
