// cpudb: the built-in CPU model table. Turns the CPUID vendor text, the
// display family and model and the stepping into the generation's code name,
// its microarchitecture and its manufacturing process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cpudb {

// The result of a lookup; all texts empty and found false when no row matches.
struct Model {
    std::string codename;  // "Raphael"
    std::string uarch;     // "Zen 4"; both core types on hybrid designs ("Golden Cove / Gracemont")
    std::string process;   // "TSMC N5 (5 nm)"
    bool found = false;
};

// A range of steppings, both ends inclusive; 0 ... Fh for all.
struct Steppings {
    uint32_t lo;
    uint32_t hi;
};

// One table row: a model range of one vendor and display family, and the
// steppings it covers where generations share a model number.
struct Entry {
    const char* vendor;  // CPUID vendor text, compared exactly
    uint32_t family;     // display family
    uint32_t model_lo;   // lowest display model, inclusive
    uint32_t model_hi;   // highest display model, inclusive
    Steppings steppings;
    const char* codename;
    const char* uarch;
    const char* process;
};

// The rows in the order they are tried; no two rows of one vendor and family
// overlap in both model and stepping.
extern const Entry ENTRIES[];
extern const size_t ENTRY_COUNT;

// The first row whose vendor equals `vendor` (case and blanks included), whose
// family equals `family` and whose ranges hold `model` and `stepping`.
Model lookup(const std::string& vendor, uint32_t family, uint32_t model, uint32_t stepping);

}  // namespace cpudb
