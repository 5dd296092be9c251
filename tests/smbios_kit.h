// SMBIOS test helpers: structures built by hand, the shared folder's table
// dumps placed in a fixture tree as the kernel shows them, and dmidecode's
// text read back per structure.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "fixture_kit.h"
#include "util.h"

namespace smbios_kit {

// One structure built by hand: the formatted area, then its string set.
struct Built {
    std::string area;
    std::vector<std::string> strings;

    Built(uint8_t type, size_t length) : area(length, '\0') {
        area[0] = static_cast<char>(type);
        area[1] = static_cast<char>(length);
    }
    Built& byte(size_t off, uint8_t v) {
        area.at(off) = static_cast<char>(v);
        return *this;
    }
    Built& word(size_t off, uint16_t v) { return byte(off, v & 0xFF).byte(off + 1, v >> 8); }
    Built& dword(size_t off, uint32_t v) { return word(off, v & 0xFFFF).word(off + 2, v >> 16); }
    Built& text(size_t off, const std::string& s) {
        strings.push_back(s);
        return byte(off, static_cast<uint8_t>(strings.size()));
    }
    std::string bytes() const {
        std::string out = area;
        for (const std::string& s : strings) out += s + '\0';
        if (strings.empty()) out += '\0';
        return out + '\0';
    }
};

inline std::string end_of_table() { return Built(127, 4).bytes(); }

// A `dmidecode --dump-bin` image (entry point, padding to 32, table) as the
// kernel shows it: smbios_entry_point and DMI under /sys/firmware/dmi/tables.
inline void place_dump(fixture::Tree& t, const std::string& raw) {
    size_t ep = raw.compare(0, 5, "_SM3_") == 0 ? 24 : 31;
    t.file("/sys/firmware/dmi/tables/smbios_entry_point", raw.substr(0, ep));
    t.file("/sys/firmware/dmi/tables/DMI", raw.size() > 32 ? raw.substr(32) : std::string());
}

inline std::string read_binary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The table dumps of the shared fixture folder, each as its path without
// ".bin" (dmidecode's text is that + ".dmidecode.txt"); empty when absent.
inline std::vector<std::string> dump_bases() {
    std::vector<std::string> out;
    for (const std::string& dump : fixture::shared_files("smbios", ".bin"))
        out.push_back(fixture::shared("smbios") + "/" + dump.substr(0, dump.size() - 4));
    return out;
}

// One structure of dmidecode's text: its type and "Field: value" lines.
struct Block {
    int type = -1;
    std::map<std::string, std::string> fields;
    std::string get(const char* k) const { return fields.count(k) ? fields.at(k) : std::string(); }
};

inline std::vector<Block> dmidecode_blocks(const std::string& path) {
    std::vector<Block> blocks;
    std::ifstream in(path);
    std::string line;
    std::regex handle(R"(^Handle 0x[0-9A-F]+, DMI type (\d+),)");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, handle)) {
            blocks.emplace_back();
            blocks.back().type = std::stoi(m[1]);
        } else if (!blocks.empty() && line.size() > 1 && line[0] == '\t' && line[1] != '\t') {
            size_t colon = line.find(':');
            if (colon != std::string::npos)
                blocks.back().fields[util::trim(line.substr(1, colon - 1))] = util::trim(line.substr(colon + 1));
        }
    }
    return blocks;
}

// dmidecode's words for "nothing here" as the empty text.
inline std::string dmidecode_clean(const std::string& v) {
    std::string l = util::lower(v);
    for (const char* p : {"not specified", "unknown", "none", "no module installed", "not provided", "",
                          "to be filled by o.e.m."})
        if (l == p) return "";
    return v;
}

// "8 GB", "512 MB" ... in bytes; 0 for any other text.
inline uint64_t dmidecode_size(const std::string& v) {
    std::smatch m;
    static const std::regex size(R"(^(\d+) (kB|MB|GB|TB))");
    if (!std::regex_search(v, m, size)) return 0;
    int shift = m[2] == "kB" ? 10 : m[2] == "MB" ? 20 : m[2] == "GB" ? 30 : 40;
    return std::stoull(m[1]) << shift;
}

// The leading number of `v` followed by `unit`; empty without a number.
inline std::string with_unit(const std::string& v, const char* unit) {
    std::smatch m;
    static const std::regex number(R"(^(\d+))");
    return std::regex_search(v, m, number) ? m[1].str() + unit : std::string();
}

}  // namespace smbios_kit
