// The graphics page's decoder of a display's EDID base block, for its
// monitor cards. Internal to the graphics page's sources (probe_gpu.cpp,
// probe_edid.cpp), their tests, fuzz target and benchmarks; the page itself
// is probe::has_gpu, probe::collect_gpu and probe::refresh_live_gpu in
// probe.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace probe {

// One decoded EDID base block (the first 128 bytes of a connector's edid
// file). Numbers are 0 and texts empty when the block does not give them.
struct Edid {
    bool ok = false;          // a base block with a valid header was decoded
    std::string vendor;       // PnP manufacturer letters ("SAM"); empty unless all are A-Z
    uint16_t product = 0;     // the manufacturer's product code
    uint32_t serial_num = 0;  // numeric serial number; 0 = none
    std::string name;         // display-name descriptor: printable ASCII, trimmed
    std::string serial_text;  // serial-number descriptor: printable ASCII, trimmed
    int week = 0;             // week of manufacture as stored (0 = none, 255 = model year)
    int year = 0;             // year of manufacture (or model year); 0 = none
    int width_mm = 0;         // image width: the first detailed timing's, else byte 21 x 10
    int height_mm = 0;        // image height, likewise
    int h_active = 0;         // pixels of the first detailed timing with an active size
    int v_active = 0;         // its lines per frame (both fields of an interlaced mode)
    bool interlaced = false;  // that timing is interlaced
    double refresh_hz = 0;    // its vertical refresh (field rate when interlaced); 0 unknown
    int version = 0;          // EDID version and revision ("1.4")
    int revision = 0;
    size_t bytes = 0;         // size of the whole data given; 0 when not valid
    int extensions = 0;       // extension blocks the base block announces (byte 126)
};

// Decodes the base block of `raw`, the whole content of an edid file. Pure:
// reads nothing but the bytes given, never reads past them, never throws.
// Fewer than 128 bytes or a wrong header give a default record (ok false);
// the checksum is not verified and extension blocks are only counted.
Edid parse_edid(const std::string& raw);

// The three PnP letters of EDID bytes 8 and 9 (big-endian, 5 bits each,
// 1 = A); empty when one of them is not A to Z.
std::string edid_vendor(uint8_t hi, uint8_t lo);

// The screen diagonal in inches from the image size; 0 when a side is 0.
double edid_diagonal_inches(const Edid& e);

}  // namespace probe
