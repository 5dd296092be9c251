// EDIDs for the tests: base blocks made up field by field, and a reader of
// the edid-decode text that the shared fixture folder keeps beside each real
// EDID.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "util.h"

namespace edidkit {

// A 128-byte base block with a valid header and nothing else set.
class Block {
public:
    Block() {
        const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        for (int i = 0; i < 8; ++i) m_b[i] = static_cast<char>(header[i]);
    }
    Block& set(size_t at, uint8_t v) {
        m_b[at] = static_cast<char>(v);
        return *this;
    }
    // Detailed timing descriptor `slot` (0-3): pixel clock in 10 kHz units,
    // active and blanking sizes, image size in mm, flags byte 17.
    Block& timing(int slot, unsigned clock, unsigned h_act, unsigned h_blank, unsigned v_act, unsigned v_blank,
                  unsigned w_mm, unsigned h_mm, uint8_t flags = 0x18) {
        size_t d = 54 + 18 * static_cast<size_t>(slot);
        set(d, clock & 0xFF).set(d + 1, (clock >> 8) & 0xFF);
        set(d + 2, h_act & 0xFF).set(d + 3, h_blank & 0xFF).set(d + 4, ((h_act >> 8) << 4) | ((h_blank >> 8) & 0xF));
        set(d + 5, v_act & 0xFF).set(d + 6, v_blank & 0xFF).set(d + 7, ((v_act >> 8) << 4) | ((v_blank >> 8) & 0xF));
        set(d + 12, w_mm & 0xFF).set(d + 13, h_mm & 0xFF).set(d + 14, ((w_mm >> 8) << 4) | ((h_mm >> 8) & 0xF));
        set(d + 17, flags);
        return *this;
    }
    // Display descriptor `slot` with `tag` (0xFC name, 0xFF serial) and up to
    // 13 text bytes as given (a shorter text is padded as monitors do).
    Block& text(int slot, uint8_t tag, const std::string& s) {
        size_t d = 54 + 18 * static_cast<size_t>(slot);
        for (size_t i = 0; i < 18; ++i) set(d + i, 0);
        set(d + 3, tag);
        std::string t = s.substr(0, 13);
        if (t.size() < 13 && t.find('\n') == std::string::npos) t += "\n";
        while (t.size() < 13) t += ' ';
        for (size_t i = 0; i < 13; ++i) m_b[d + 5 + i] = t[i];
        return *this;
    }
    std::string bytes() const { return m_b; }

private:
    std::string m_b = std::string(128, '\0');
};

// What an edid-decode text says about the base block. A field that the text
// does not state (masked serial numbers, no name descriptor) stays empty.
struct Decoded {
    bool parsed = false;  // a version line was found
    std::optional<std::string> vendor;
    std::optional<int> product;
    std::optional<uint32_t> serial;
    std::optional<int> week;  // only with "week W of Y"
    std::optional<int> year;  // year of manufacture or model year
    bool model_year = false;
    std::optional<std::string> version;  // "1.3"
    std::optional<int> width_mm, height_mm;  // the first detailed timing's, else the centimetres
    std::optional<int> h_active, v_active;
    bool interlaced = false;
    std::optional<double> refresh_hz;
    std::optional<std::string> name, serial_text;
    std::optional<int> extensions;
};

inline bool take_prefix(const std::string& line, const char* prefix, std::string& rest) {
    if (!util::starts_with(line, prefix)) return false;
    rest = util::trim(line.substr(std::char_traits<char>::length(prefix)));
    return true;
}

// 'text' -> text; "..." and "--" (masked) -> nothing
inline std::optional<std::string> unquoted(const std::string& v) {
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return util::trim(v.substr(1, v.size() - 2));
    return std::nullopt;
}

// Reads both the current layout ("Block 0, Base EDID:" ...) and the one old
// layout in the corpus ("Extracted contents:", "Detailed mode: ...").
inline Decoded parse_decoded_text(const std::string& text) {
    Decoded d;
    std::istringstream in(text);
    std::string raw;
    bool body = false;  // past the hex blocks
    bool old_layout = text.find("Extracted contents:") != std::string::npos;
    int old_mode_line = 0;  // lines after "Detailed mode:"
    std::optional<int> cm_w, cm_h;
    double old_clock_mhz = 0;
    int h_total = 0;
    while (std::getline(in, raw)) {
        std::string line = util::trim(raw), v;
        if (old_layout) {
            if (take_prefix(line, "EDID version:", v)) body = true;
        } else if (util::starts_with(line, "Block 0, Base EDID:")) {
            body = true;
            continue;
        }
        if (!body) continue;
        if (util::starts_with(line, "Checksum:")) break;  // the end of the base block
        if (old_mode_line > 0) {
            // "3440 3488 3520 3600 hborder 0", then the vertical line
            std::istringstream nums(line);
            int active = 0, a = 0, b = 0, total = 0;
            nums >> active >> a >> b >> total;
            if (old_mode_line == 1) {
                d.h_active = active;
                h_total = total;
                old_mode_line = 2;
            } else {
                d.v_active = active;
                if (h_total && total) d.refresh_hz = old_clock_mhz * 1e6 / (double(h_total) * total);
                old_mode_line = 0;
            }
            continue;
        }
        if (take_prefix(line, "EDID Structure Version & Revision:", v) || take_prefix(line, "EDID version:", v)) {
            d.version = v;
            d.parsed = true;
        } else if (take_prefix(line, "Manufacturer:", v)) {
            // old: "GSM Model 7720 Serial Number --", the model in hex
            std::istringstream w(v);
            std::string maker, word, model;
            w >> maker >> word >> model;
            d.vendor = maker;
            if (word == "Model") d.product = static_cast<int>(std::strtol(model.c_str(), nullptr, 16));
        } else if (take_prefix(line, "Model:", v)) {
            d.product = std::atoi(v.c_str());
        } else if (take_prefix(line, "Serial Number:", v)) {
            if (util::all_digits(v)) d.serial = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
        } else if (take_prefix(line, "Made in:", v) || take_prefix(line, "Made in", v)) {
            // "week 42 of 2009" or "2016"
            if (take_prefix(v, "week", v)) {
                d.week = std::atoi(v.c_str());
                size_t of = v.find("of ");
                if (of != std::string::npos) d.year = std::atoi(v.c_str() + of + 3);
            } else {
                d.year = std::atoi(v.c_str());
            }
        } else if (take_prefix(line, "Model year:", v)) {
            d.year = std::atoi(v.c_str());
            d.model_year = true;
        } else if (take_prefix(line, "Maximum image size:", v)) {
            // "34 cm x 19 cm"
            int w = 0, h = 0;
            if (std::sscanf(v.c_str(), "%d cm x %d cm", &w, &h) == 2) {
                cm_w = w * 10;
                cm_h = h * 10;
            }
        } else if (take_prefix(line, "DTD 1:", v) || take_prefix(line, "DTD  1:", v)) {
            // "1920x1080i  60.000000 Hz  16:9 ... (597 mm x 336 mm)"
            int w = 0, h = 0;
            char i = 0;
            double hz = 0;
            if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &i) >= 2) {
                d.h_active = w;
                d.v_active = h;
                d.interlaced = i == 'i';
                std::istringstream rest(v);
                std::string mode;
                rest >> mode >> hz;
                d.refresh_hz = hz;
            }
            // "(597 mm x 336 mm)", "(analog composite, sync-on-green, 510 mm x 286 mm)"
            size_t x = v.find(" mm x ");
            size_t start = x == std::string::npos ? x : v.find_last_not_of("0123456789", x - 1);
            int mw = 0, mh = 0;
            if (start != std::string::npos && std::sscanf(v.c_str() + start + 1, "%d mm x %d mm", &mw, &mh) == 2 &&
                mw && mh) {
                d.width_mm = mw;
                d.height_mm = mh;
            }
        } else if (take_prefix(line, "Detailed mode: Clock", v)) {
            // old: "319.750 MHz, 800 mm x 330 mm"
            int mw = 0, mh = 0;
            if (std::sscanf(v.c_str(), "%lf MHz, %d mm x %d mm", &old_clock_mhz, &mw, &mh) == 3 && mw && mh) {
                d.width_mm = mw;
                d.height_mm = mh;
            }
            if (!d.h_active) old_mode_line = 1;
        } else if (take_prefix(line, "Display Product Name:", v)) {
            // several name descriptors: the last one that says something
            std::optional<std::string> n = unquoted(v);
            if (n && (!n->empty() || !d.name)) d.name = n;
        } else if (take_prefix(line, "Monitor name:", v)) {
            d.name = v;
        } else if (take_prefix(line, "Display Product Serial Number:", v)) {
            std::optional<std::string> n = unquoted(v);
            if (n && (!n->empty() || !d.serial_text)) d.serial_text = n;
        } else if (take_prefix(line, "Extension blocks:", v)) {
            d.extensions = std::atoi(v.c_str());
        } else if (take_prefix(line, "Has", v) && v.find("extension block") != std::string::npos) {
            d.extensions = std::atoi(v.c_str());
        }
    }
    if (!d.width_mm && cm_w && cm_h) {
        d.width_mm = cm_w;
        d.height_mm = cm_h;
    }
    if (d.parsed && !d.extensions) d.extensions = 0;  // stated by leaving the line out
    return d;
}

}  // namespace edidkit
