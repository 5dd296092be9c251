// Number parsing and formatting of outside text: no crash, no overflow, and
// the formatters accept whatever the parsers give.
#include <cstddef>
#include <cstdint>
#include <string>

#include "util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    uint64_t u = util::to_u64(s, 0);
    int64_t i = util::to_i64(s, 0);
    double d = util::to_double(s, 0);
    uint32_t h = util::parse_hex(s, 0);
    util::fmt_int(u);
    util::fmt_bytes(u);
    util::fmt_bytes_pair(static_cast<uint64_t>(i), u);
    util::fmt_khz(u);
    util::fmt_hz(h);
    util::fmt_mhz(d);
    util::fmt_double(d, static_cast<int>(h % 20));
    util::fmt_percent(d, 1);
    util::fmt_duration(u);
    util::to_hex(h, static_cast<int>(u % 40));
    size_t half = size / 2;
    util::natural_less(s.substr(0, half), s.substr(half));
    util::split(s, ',');
    util::trim(s);
    return 0;
}
