// EDID base block decoding of outside bytes (a monitor's edid file): no read
// past the input, no crash, and a record that holds only what a page can
// show: printable texts, finite numbers within what the fields can store.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "probe_gpu.h"

namespace {

bool printable(const std::string& s) {
    for (char c : s)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    probe::Edid e = probe::parse_edid(in);
    const bool header = size >= 128 && in.compare(0, 8, std::string("\0\xff\xff\xff\xff\xff\xff\0", 8)) == 0;
    if (e.ok != header) std::abort();
    if (!e.ok) {
        if (e.bytes != 0 || !e.vendor.empty() || !e.name.empty() || e.h_active != 0) std::abort();
        return 0;
    }
    if (e.bytes != size) std::abort();
    if (!printable(e.vendor) || !printable(e.name) || !printable(e.serial_text)) std::abort();
    if (e.vendor.size() != 0 && e.vendor.size() != 3) std::abort();
    if (e.name.size() > 13 || e.serial_text.size() > 13) std::abort();
    if (!std::isfinite(e.refresh_hz) || e.refresh_hz < 0) std::abort();
    if (e.h_active < 0 || e.h_active > 4095 || e.v_active < 0 || e.v_active > 2 * 4095) std::abort();
    if ((e.h_active == 0) != (e.v_active == 0)) std::abort();
    if (e.width_mm < 0 || e.width_mm > 4095 || e.height_mm < 0 || e.height_mm > 4095) std::abort();
    double d = probe::edid_diagonal_inches(e);
    if (!std::isfinite(d) || d < 0) std::abort();
    return 0;
}
