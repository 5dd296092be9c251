// Processor lists, masks and cache attributes as a damaged sysfs tree may
// hold them: parsing any text stays within its caps and never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "probe_topology.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace probe::topo;
    std::string s(reinterpret_cast<const char*>(data), size);
    std::vector<int32_t> list = parse_cpu_list(s);
    if (list.size() > LIST_CAP) std::abort();
    std::vector<int32_t> mask = parse_cpu_mask(s);
    if (mask.size() > LIST_CAP) std::abort();
    to_ranges(list);
    to_ranges(mask);
    size_bytes(s);
    size_text(s);
    int32_t level = cache_level(s);
    if (level < 0 || level > MAX_CACHE_LEVEL) std::abort();
    return 0;
}
