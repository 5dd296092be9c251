// DDR5 SPD decoding of outside bytes (an eeprom file of any size and
// content): no read past the input, no crash, and an accepted image gives
// a record and a card within their rules. The same bytes as a /proc/swaps
// path field: its escapes decode without growing it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "probe_ram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    probe::ram::Spd s = probe::ram::decode_spd(in, "/sys/bus/i2c/devices/0-0050/eeprom");
    if (s.ok) {
        if (in.size() != probe::ram::SPD_BYTES || s.type != 0x12 || s.manufacturer.empty() || s.serial.size() != 8)
            std::abort();
        for (char c : s.part_number)
            if (c < 0x20 || c > 0x7E) std::abort();
        if (s.part_number.size() > 30 || s.module_type > 0x0F) std::abort();
        probe::Card c = probe::ram::spd_card(s, 1, 1);
        if (c.empty() || c.rows.size() > 11) std::abort();
        for (const probe::Row& r : c.rows)
            if (r.value.empty()) std::abort();
    } else if (!s.path.empty() || !s.manufacturer.empty()) {
        std::abort();
    }
    if (probe::ram::swaps_path(in).size() > in.size()) std::abort();
    return 0;
}
