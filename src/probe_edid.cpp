// EDID base block decoding for the graphics page's monitor cards.
#include <cmath>

#include "probe_gpu.h"
#include "util.h"

namespace probe {

namespace {

constexpr size_t BLOCK = 128;
constexpr size_t DESCRIPTOR = 18;
constexpr size_t DESCRIPTORS[] = {54, 72, 90, 108};
constexpr uint8_t TAG_NAME = 0xFC;
constexpr uint8_t TAG_SERIAL = 0xFF;

// The text of a display descriptor: up to 13 bytes from offset 5, ended by a
// line feed. Only printable ASCII is kept, so whatever a monitor sends is
// valid UTF-8 and prints as one line.
std::string descriptor_text(const uint8_t* d) {
    std::string s;
    for (size_t i = 5; i < DESCRIPTOR; ++i) {
        if (d[i] == 0x0A) break;
        if (d[i] >= 0x20 && d[i] <= 0x7E) s += static_cast<char>(d[i]);
    }
    return util::trim(s);
}

// A detailed timing descriptor (pixel clock not 0). Its image size replaces
// the centimetre bytes; its active size is taken only while none is known.
void detailed_timing(const uint8_t* d, Edid& e) {
    const int w_mm = d[12] | ((d[14] >> 4) << 8);
    const int h_mm = d[13] | ((d[14] & 0x0F) << 8);
    if (w_mm != 0 && h_mm != 0) {
        e.width_mm = w_mm;
        e.height_mm = h_mm;
    }
    const double clock_hz = (d[0] | (d[1] << 8)) * 10000.0;
    const int h_act = d[2] | ((d[4] >> 4) << 8);
    const int h_blank = d[3] | ((d[4] & 0x0F) << 8);
    const int v_act = d[5] | ((d[7] >> 4) << 8);  // per field when interlaced
    const int v_blank = d[6] | ((d[7] & 0x0F) << 8);
    if (h_act == 0 || v_act == 0) return;
    const bool interlaced = (d[17] & 0x80) != 0;
    e.h_active = h_act;
    e.interlaced = interlaced;
    // An interlaced frame is two fields, and its blanking holds half a line
    // more than the descriptor can say: 1920x1080i at 74.25 MHz stores 540
    // active and 22 blank lines a field, 1125 lines a frame, 60 fields a second.
    e.v_active = interlaced ? 2 * v_act : v_act;
    const double frame_lines = interlaced ? 2.0 * (v_act + v_blank) + 1 : static_cast<double>(v_act + v_blank);
    const double total = static_cast<double>(h_act + h_blank) * frame_lines;
    e.refresh_hz = total > 0 ? clock_hz / total * (interlaced ? 2 : 1) : 0;
}

}  // namespace

std::string edid_vendor(uint8_t hi, uint8_t lo) {
    const unsigned w = (static_cast<unsigned>(hi) << 8) | lo;
    std::string s;
    for (int shift : {10, 5, 0}) {
        const unsigned letter = (w >> shift) & 31;
        if (letter < 1 || letter > 26) return std::string();
        s += static_cast<char>('A' + letter - 1);
    }
    return s;
}

Edid parse_edid(const std::string& raw) {
    static const uint8_t HEADER[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    Edid e;
    if (raw.size() < BLOCK) return e;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(raw.data());
    for (size_t i = 0; i < sizeof HEADER; ++i)
        if (b[i] != HEADER[i]) return e;
    e.bytes = raw.size();
    e.vendor = edid_vendor(b[8], b[9]);
    e.product = static_cast<uint16_t>(b[10] | (b[11] << 8));
    e.serial_num = static_cast<uint32_t>(b[12]) | (static_cast<uint32_t>(b[13]) << 8) |
                   (static_cast<uint32_t>(b[14]) << 16) | (static_cast<uint32_t>(b[15]) << 24);
    e.week = b[16];
    e.year = b[17] == 0 ? 0 : b[17] + 1990;
    e.version = b[18];
    e.revision = b[19];
    e.width_mm = b[21] * 10;
    e.height_mm = b[22] * 10;
    e.extensions = b[126];
    for (size_t off : DESCRIPTORS) {
        const uint8_t* d = b + off;
        if (d[0] != 0 || d[1] != 0) {
            if (e.h_active == 0) detailed_timing(d, e);
        } else if (d[3] == TAG_NAME || d[3] == TAG_SERIAL) {
            // A later descriptor replaces the text, but a blank one does not
            // wipe it: monitors fill spare descriptors with empty names.
            std::string text = descriptor_text(d);
            if (!text.empty()) (d[3] == TAG_NAME ? e.name : e.serial_text) = text;
        }
    }
    e.ok = true;
    return e;
}

double edid_diagonal_inches(const Edid& e) {
    if (e.width_mm == 0 || e.height_mm == 0) return 0;
    return std::sqrt(static_cast<double>(e.width_mm) * e.width_mm + static_cast<double>(e.height_mm) * e.height_mm) /
           25.4;
}

}  // namespace probe
