// Recorded CPUID dumps: parsing any text, then identifying the processor it
// describes, never crashes or reads out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "x86id.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    cpuid::Recording rec = cpuid::parse_recording(s);
    cpuid::set_source(cpuid::replay, &rec);
    const cpuid::Info& in = cpuid::info();
    (void)in.brand.size();
    cpuid::tlbs();
    cpuid::Regs r;
    for (uint32_t sub = 0; sub < 4; ++sub) cpuid::query_sub(4, sub, r);
    cpuid::query(0x80000008u, r);
    cpuid::set_source(cpuid::no_cpuid, nullptr);
    return 0;
}
