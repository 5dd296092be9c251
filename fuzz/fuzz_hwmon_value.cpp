// hwmon file text of any shape: a value is accepted only as a finite number
// inside the range of its kind.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sensors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    const sensors::Kind kinds[] = {sensors::Kind::Temperature, sensors::Kind::Fan, sensors::Kind::Voltage,
                                   sensors::Kind::Current, sensors::Kind::Power};
    for (sensors::Kind k : kinds) {
        double v = 12345;
        if (!sensors::parse_value(k, s, v)) {
            if (v != 12345) std::abort();
            continue;
        }
        if (!std::isfinite(v) || std::fabs(v) > 100000) std::abort();
        if ((k == sensors::Kind::Temperature || k == sensors::Kind::Fan || k == sensors::Kind::Power) && v < 0)
            std::abort();
    }
    return 0;
}
