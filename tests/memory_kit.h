// Test helpers of the memory page: /proc/meminfo texts, firmware memory maps
// and DDR5 SPD images built by hand (with their CRC made right).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fixture_kit.h"
#include "probe_ram.h"
#include "util.h"

namespace memory_kit {

// A /proc/meminfo text from (field, figure) pairs, as the kernel writes it:
// " kB" after every figure but the huge-page counts.
inline std::string meminfo(const std::vector<std::pair<std::string, uint64_t>>& fields) {
    std::string s;
    for (const auto& f : fields) {
        std::string pad(16 - std::min<size_t>(15, f.first.size()), ' ');
        s += f.first + ":" + pad + std::to_string(f.second) + (util::starts_with(f.first, "HugePages_") ? "" : " kB") + "\n";
    }
    return s;
}

constexpr uint64_t GiB_kB = 1024 * 1024;

// A firmware memory map: (start, end, type) ranges as the kernel lists them.
inline void memmap(fixture::Tree& t, const std::vector<std::tuple<uint64_t, uint64_t, std::string>>& ranges) {
    for (size_t i = 0; i < ranges.size(); ++i) {
        std::string d = "/sys/firmware/memmap/" + std::to_string(i);
        t.file(d + "/start", "0x" + util::to_hex(static_cast<uint32_t>(std::get<0>(ranges[i]) >> 32), 0) +
                                 util::to_hex(static_cast<uint32_t>(std::get<0>(ranges[i])), 8) + "\n");
        t.file(d + "/end", "0x" + util::to_hex(static_cast<uint32_t>(std::get<1>(ranges[i]) >> 32), 0) +
                               util::to_hex(static_cast<uint32_t>(std::get<1>(ranges[i])), 8) + "\n");
        t.file(d + "/type", std::get<2>(ranges[i]) + "\n");
    }
}

// A DDR5 SPD image of a Micron UDIMM at 4800 MT/s (CL40) with Samsung chips,
// made 2023 week 7, serial 01AB00FF; bytes() gives it with its CRC.
struct Image {
    std::string b = std::string(probe::ram::SPD_BYTES, '\0');
    Image() {
        at(1, 0x10).at(2, 0x12).at(3, 0x02).le16(20, 416).le16(22, 1000);
        le16(30, 16640).le16(32, 16640).le16(34, 16640).le16(36, 32000).le16(38, 48640).le16(40, 30000);
        at(512, 0x80).at(513, 0x2C).at(515, 0x23).at(516, 0x07);
        at(517, 0x01).at(518, 0xAB).at(519, 0x00).at(520, 0xFF);
        part("MTC8C1084S1SC48BA1");
        at(552, 0x80).at(553, 0xCE);
    }
    Image& at(size_t i, uint8_t v) {
        b.at(i) = static_cast<char>(v);
        return *this;
    }
    Image& le16(size_t i, uint16_t v) { return at(i, v & 0xFF).at(i + 1, v >> 8); }
    Image& text(size_t i, const std::string& s) {
        b.replace(i, s.size(), s);
        return *this;
    }
    // The part number field (bytes 521-550), padded with blanks.
    Image& part(const std::string& s) { return text(521, s + std::string(30 - std::min<size_t>(30, s.size()), ' ')); }
    std::string bytes() const {
        std::string out = b;
        uint16_t crc = probe::ram::spd_crc(out);
        out[510] = static_cast<char>(crc & 0xFF);
        out[511] = static_cast<char>(crc >> 8);
        return out;
    }
};

}  // namespace memory_kit
