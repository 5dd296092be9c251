// Privileged data: what only the administrator may read (SMBIOS memory
// devices and array, DMI serial numbers and UUID, NVMe health logs).
// Filled by collect_as_root() as root, or by parse() of the text that a
// privileged copy of the program (--root-collect) writes with serialize().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hw {

// One SMBIOS memory device (type 17), empty slots included. Every field but
// the size is display text; empty = not reported (or a firmware placeholder).
struct MemoryModule {
    std::string locator;           // slot name on the board
    std::string bank;              // bank locator
    uint64_t size_bytes = 0;       // 0 = empty slot or no size reported
    std::string type;              // "DDR4", "DDR5", "LPDDR5" ...
    std::string form_factor;       // "DIMM", "SODIMM" ...
    std::string speed;             // rated, "4800 MT/s"
    std::string configured_speed;  // "4800 MT/s"
    std::string manufacturer;
    std::string part_number;
    std::string serial;
    std::string asset_tag;
    std::string rank;              // "1" .. "15"
    std::string data_width;        // "64 bit"
    std::string total_width;       // "72 bit" (with ECC bits)
    std::string voltage;           // "1.20 V", separators of the process that shows it
};

// One NVMe controller's SMART / health log page.
struct NvmeHealth {
    std::string node;                 // "nvme0"
    uint8_t critical_warning = 0;     // bit set of the log
    double temperature_c = -999;      // composite; -999 = none reported
    uint8_t available_spare = 0;      // percent
    uint8_t spare_threshold = 0;      // percent
    uint8_t percentage_used = 0;      // percent of rated endurance, may exceed 100
    uint64_t data_units_read = 0;     // units of 1000 x 512 bytes
    uint64_t data_units_written = 0;  // same unit
    uint64_t host_reads = 0;          // commands
    uint64_t host_writes = 0;         // commands
    uint64_t busy_minutes = 0;
    uint64_t power_cycles = 0;
    uint64_t power_on_hours = 0;
    uint64_t unsafe_shutdowns = 0;
    uint64_t media_errors = 0;
    uint64_t error_entries = 0;
    uint64_t warning_temp_minutes = 0;
    uint64_t critical_temp_minutes = 0;
    std::vector<double> sensors_c;    // sensors that report a value, in order
};

// The privileged data of the process (one instance).
//
// `available` means the same after collect_as_root() and after parse() of the
// text that collection's serialize() wrote: data is available when the SMBIOS
// table was read (`error` empty), or else when a module, an NVMe log, a
// product serial or a board serial is present. A child that succeeded is
// therefore never taken for a failure by the process that reads its text.
class RootData {
public:
    static RootData& instance();

    // As root: NVMe health logs, DMI serial files, SMBIOS table (in this order;
    // the table also gives the serials and the UUID the files did not).
    void collect_as_root();
    // The line-oriented transfer text of the privileged child.
    std::string serialize() const;
    // Reads the transfer text back; true when the data is available. A text
    // without the version line is refused whole and changes nothing.
    bool parse(const std::string& text);

    bool available = false;        // privileged data is present (rule above)
    std::string error;             // what could not be read; empty = nothing
    std::vector<MemoryModule> memory;   // SMBIOS type 17, table order
    std::vector<NvmeHealth> nvme;       // natural order of the controller names
    // /sys/class/dmi/id files of these names, else the same fields of the
    // SMBIOS table; "" = in neither, or a placeholder
    std::string product_serial;
    std::string product_uuid;
    std::string board_serial;
    std::string chassis_serial;
    uint64_t max_capacity = 0;     // bytes (SMBIOS type 16); 0 = unknown
    std::string num_slots;         // decimal text (SMBIOS type 16); empty = unknown
};

// The process runs with effective user id 0. Tests fix the answer with
// set_running_as_root(0) or (1); -1 asks the system again.
bool running_as_root();
void set_running_as_root(int answer);

}  // namespace hw
