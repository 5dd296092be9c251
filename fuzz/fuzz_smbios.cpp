// SMBIOS table walk, identity and memory decoding of outside bytes: no read
// past the input, no crash, a UUID of the one shape, and what was decoded
// survives the transfer text unchanged.
// Input: an entry point of 32 bytes when it starts with "_", then the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hw/root_data.h"
#include "hw/smbios.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    hw::smbios::EntryPoint entry;
    if (!in.empty() && in[0] == '_') {
        entry = hw::smbios::parse_entry_point(in.substr(0, 32));
        in.erase(0, 32);
    }
    std::vector<hw::smbios::Structure> table = hw::smbios::parse(in, entry);
    size_t bytes = 0;
    for (const hw::smbios::Structure& s : table) {
        if (s.length < 4 || s.data.size() != s.length) std::abort();
        bytes += s.length;
        for (size_t off = 0; off < 260; ++off) {
            s.byte_at(off);
            s.word_at(off);
            s.dword_at(off);
            s.string_at(off);
        }
    }
    if (bytes > in.size()) std::abort();

    // the identity: a UUID is empty or 36 characters of lower-case hex and dashes
    hw::smbios::Identity id = hw::smbios::decode_identity(table, entry);
    if (!id.product_uuid.empty()) {
        if (id.product_uuid.size() != 36) std::abort();
        for (size_t i = 0; i < 36; ++i) {
            char c = id.product_uuid[i];
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
        }
    }

    hw::RootData d;
    d.available = true;
    hw::smbios::decode_memory(table, d.memory, d.max_capacity, d.num_slots);
    hw::RootData back;
    if (!back.parse(d.serialize()) || back.memory.size() != d.memory.size() ||
        back.max_capacity != d.max_capacity || back.num_slots != d.num_slots)
        std::abort();
    for (size_t i = 0; i < d.memory.size(); ++i) {
        const hw::MemoryModule& a = d.memory[i];
        const hw::MemoryModule& b = back.memory[i];
        if (a.locator != b.locator || a.bank != b.bank || a.size_bytes != b.size_bytes || a.type != b.type ||
            a.form_factor != b.form_factor || a.speed != b.speed || a.configured_speed != b.configured_speed ||
            a.manufacturer != b.manufacturer || a.part_number != b.part_number || a.serial != b.serial ||
            a.asset_tag != b.asset_tag || a.rank != b.rank || a.data_width != b.data_width ||
            a.total_width != b.total_width || a.voltage != b.voltage)
            std::abort();
    }
    return 0;
}
