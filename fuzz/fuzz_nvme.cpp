// The NVMe SMART / health page from outside: any length, never a read past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "hw/nvme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hw::NvmeHealth h = hw::decode_smart_log(data, size);
    if (h.sensors_c.size() > 8) std::abort();
    if (size == 0 && (h.temperature_c != -999 || h.critical_warning != 0)) std::abort();
    return 0;
}
