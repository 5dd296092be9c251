/*
 * Names a CPU's generation from its CPUID values by walking one constant table from top to bottom.
 * The lookup compares the query with a row's vendor, family and model range, then with its
 * stepping range, and copies the row's three texts into the result at the first row that passes.
 * Most rows take the full stepping range, so stepping tells rows apart only for the Intel models
 * 55h, 8Eh and 9Eh. The table is constant, so lookups share no mutable state and need no set-up
 * call.
 */
#include "cpudb.h"

namespace cpudb {

namespace {

// The stepping in CPUID is a four-bit field, so 0 to Fh admits every value it can hold and the
// model range alone decides. The bounds are still tested like any others: a caller passing 10h
// would match no row, not even one with this range.
constexpr Steppings ALL = {0x0, 0xF};

}  // namespace

// Family and model numbers as CPUID reports them (extended fields applied).
const Entry ENTRIES[] = {
    // Bulldozer proper is model 01h only; 02h is Piledriver.
    {"AuthenticAMD", 0x15, 0x00, 0x01, ALL, "Bulldozer", "Bulldozer", "GlobalFoundries 32 nm"},
    {"AuthenticAMD", 0x15, 0x02, 0x02, ALL, "Vishera / Abu Dhabi", "Piledriver", "GlobalFoundries 32 nm"},
    {"AuthenticAMD", 0x15, 0x10, 0x1F, ALL, "Trinity", "Piledriver", "GlobalFoundries 32 nm"},
    {"AuthenticAMD", 0x15, 0x30, 0x3F, ALL, "Kaveri", "Steamroller", "GlobalFoundries 28 nm"},
    {"AuthenticAMD", 0x15, 0x60, 0x6F, ALL, "Carrizo", "Excavator", "GlobalFoundries 28 nm"},
    // Bristol Ridge shares the 60h-6Fh range with Carrizo; 70h-7Fh is Stoney Ridge.
    {"AuthenticAMD", 0x15, 0x70, 0x7F, ALL, "Stoney Ridge", "Excavator", "GlobalFoundries 28 nm"},
    {"AuthenticAMD", 0x16, 0x00, 0x0F, ALL, "Kabini", "Jaguar", "TSMC 28 nm"},
    {"AuthenticAMD", 0x16, 0x30, 0x3F, ALL, "Carrizo-L", "Puma", "TSMC 28 nm"},
    {"AuthenticAMD", 0x17, 0x01, 0x01, ALL, "Summit Ridge", "Zen", "GlobalFoundries 14 nm"},
    {"AuthenticAMD", 0x17, 0x08, 0x08, ALL, "Pinnacle Ridge", "Zen+", "GlobalFoundries 12 nm"},
    {"AuthenticAMD", 0x17, 0x11, 0x11, ALL, "Raven Ridge", "Zen", "GlobalFoundries 14 nm"},
    {"AuthenticAMD", 0x17, 0x18, 0x18, ALL, "Picasso", "Zen+", "GlobalFoundries 12 nm"},
    {"AuthenticAMD", 0x17, 0x20, 0x20, ALL, "Dali", "Zen", "GlobalFoundries 14 nm"},
    {"AuthenticAMD", 0x17, 0x31, 0x31, ALL, "Rome", "Zen 2", "TSMC N7 (7 nm)"},
    {"AuthenticAMD", 0x17, 0x47, 0x47, ALL, "Cardinal", "Zen 2", "TSMC N7 (7 nm)"},
    {"AuthenticAMD", 0x17, 0x60, 0x60, ALL, "Renoir", "Zen 2", "TSMC N7 (7 nm)"},
    {"AuthenticAMD", 0x17, 0x68, 0x68, ALL, "Lucienne", "Zen 2", "TSMC N7 (7 nm)"},
    {"AuthenticAMD", 0x17, 0x71, 0x71, ALL, "Matisse", "Zen 2", "TSMC N7 (7 nm)"},
    {"AuthenticAMD", 0x17, 0x90, 0x91, ALL, "Van Gogh", "Zen 2", "TSMC N7 (7 nm)"},
    {"AuthenticAMD", 0x17, 0xA0, 0xAF, ALL, "Mendocino", "Zen 2", "TSMC N6 (6 nm)"},
    {"AuthenticAMD", 0x19, 0x01, 0x01, ALL, "Milan", "Zen 3", "TSMC N7 (7 nm)"},
    {"AuthenticAMD", 0x19, 0x08, 0x08, ALL, "Chagall", "Zen 3", "TSMC N7 (7 nm)"},
    {"AuthenticAMD", 0x19, 0x11, 0x11, ALL, "Genoa", "Zen 4", "TSMC N5 (5 nm)"},
    {"AuthenticAMD", 0x19, 0x18, 0x18, ALL, "Storm Peak", "Zen 4", "TSMC N5 (5 nm)"},
    {"AuthenticAMD", 0x19, 0x1A, 0x1A, ALL, "Storm Peak", "Zen 4", "TSMC N5 (5 nm)"},
    {"AuthenticAMD", 0x19, 0x21, 0x21, ALL, "Vermeer", "Zen 3", "TSMC N7 (7 nm)"},
    {"AuthenticAMD", 0x19, 0x40, 0x44, ALL, "Rembrandt", "Zen 3+", "TSMC N6 (6 nm)"},
    {"AuthenticAMD", 0x19, 0x50, 0x5F, ALL, "Cezanne", "Zen 3", "TSMC N7 (7 nm)"},
    {"AuthenticAMD", 0x19, 0x60, 0x6F, ALL, "Raphael", "Zen 4", "TSMC N5 (5 nm)"},
    {"AuthenticAMD", 0x19, 0x70, 0x73, ALL, "Phoenix", "Zen 4", "TSMC N4 (4 nm)"},
    {"AuthenticAMD", 0x19, 0x74, 0x77, ALL, "Phoenix", "Zen 4", "TSMC N4 (4 nm)"},
    {"AuthenticAMD", 0x19, 0x78, 0x7B, ALL, "Phoenix 2", "Zen 4 / 4c", "TSMC N4 (4 nm)"},
    {"AuthenticAMD", 0x19, 0x7C, 0x7F, ALL, "Hawk Point", "Zen 4", "TSMC N4 (4 nm)"},
    {"AuthenticAMD", 0x19, 0xA0, 0xAF, ALL, "Bergamo", "Zen 4c", "TSMC N5 (5 nm)"},
    // 00h-0Fh is the EPYC 9005 server part with Zen 5 cores, 10h-1Fh the one with
    // Zen 5c cores (EPYC 9965: model 11h); the desktop Granite Ridge reports 40h-4Fh.
    {"AuthenticAMD", 0x1A, 0x00, 0x0F, ALL, "Turin", "Zen 5", "TSMC N4P (4 nm)"},
    {"AuthenticAMD", 0x1A, 0x10, 0x1F, ALL, "Turin Dense", "Zen 5c", "TSMC N3E (3 nm)"},
    {"AuthenticAMD", 0x1A, 0x20, 0x2F, ALL, "Strix Point", "Zen 5 / 5c", "TSMC N4P (4 nm)"},
    {"AuthenticAMD", 0x1A, 0x30, 0x3F, ALL, "Turin Dense", "Zen 5c", "TSMC N3E (3 nm)"},
    {"AuthenticAMD", 0x1A, 0x40, 0x4F, ALL, "Granite Ridge", "Zen 5", "TSMC N4P (4 nm)"},
    {"AuthenticAMD", 0x1A, 0x50, 0x5F, ALL, "Krackan Point", "Zen 5 / 5c", "TSMC N4P (4 nm)"},
    {"AuthenticAMD", 0x1A, 0x60, 0x6F, ALL, "Krackan Point", "Zen 5 / 5c", "TSMC N4P (4 nm)"},
    {"AuthenticAMD", 0x1A, 0x70, 0x77, ALL, "Strix Halo", "Zen 5", "TSMC N4P (4 nm)"},
    {"GenuineIntel", 0x06, 0x2A, 0x2A, ALL, "Sandy Bridge", "Sandy Bridge", "Intel 32 nm"},
    {"GenuineIntel", 0x06, 0x2D, 0x2D, ALL, "Sandy Bridge-E", "Sandy Bridge", "Intel 32 nm"},
    {"GenuineIntel", 0x06, 0x3A, 0x3A, ALL, "Ivy Bridge", "Ivy Bridge", "Intel 22 nm"},
    {"GenuineIntel", 0x06, 0x3E, 0x3E, ALL, "Ivy Bridge-E", "Ivy Bridge", "Intel 22 nm"},
    {"GenuineIntel", 0x06, 0x3C, 0x3C, ALL, "Haswell", "Haswell", "Intel 22 nm"},
    {"GenuineIntel", 0x06, 0x3F, 0x3F, ALL, "Haswell-E", "Haswell", "Intel 22 nm"},
    {"GenuineIntel", 0x06, 0x45, 0x46, ALL, "Haswell", "Haswell", "Intel 22 nm"},
    {"GenuineIntel", 0x06, 0x3D, 0x3D, ALL, "Broadwell", "Broadwell", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x47, 0x47, ALL, "Broadwell", "Broadwell", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x4F, 0x4F, ALL, "Broadwell-E", "Broadwell", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x56, 0x56, ALL, "Broadwell-DE", "Broadwell", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x4E, 0x4E, ALL, "Skylake", "Skylake", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x5E, 0x5E, ALL, "Skylake", "Skylake", "Intel 14 nm"},
    // Three model numbers span several generations told apart by stepping
    // (Intel's microcode release notes name each). Steppings below the first
    // known one are early samples of the first generation; those past the
    // last known one match nothing.
    {"GenuineIntel", 0x06, 0x55, 0x55, {0x0, 0x4}, "Skylake-SP", "Skylake", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x55, 0x55, {0x5, 0x7}, "Cascade Lake", "Skylake", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x55, 0x55, {0xA, 0xB}, "Cooper Lake", "Skylake", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x8E, 0x8E, {0x0, 0x9}, "Kaby / Amber Lake", "Skylake", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x8E, 0x8E, {0xA, 0xA}, "Kaby Lake R / Coffee Lake", "Skylake", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x8E, 0x8E, {0xB, 0xB}, "Whiskey Lake", "Skylake", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x8E, 0x8E, {0xC, 0xC}, "Comet / Whiskey / Amber Lake", "Skylake", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x9E, 0x9E, {0x0, 0x9}, "Kaby Lake", "Skylake", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x9E, 0x9E, {0xA, 0xD}, "Coffee Lake", "Skylake", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0xA5, 0xA6, ALL, "Comet Lake", "Skylake", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x66, 0x66, ALL, "Cannon Lake", "Palm Cove", "Intel 10 nm"},
    {"GenuineIntel", 0x06, 0x7D, 0x7E, ALL, "Ice Lake", "Sunny Cove", "Intel 10 nm"},
    {"GenuineIntel", 0x06, 0x6A, 0x6C, ALL, "Ice Lake-SP", "Sunny Cove", "Intel 10 nm"},
    {"GenuineIntel", 0x06, 0x8C, 0x8D, ALL, "Tiger Lake", "Willow Cove", "Intel 10 nm SuperFin"},
    {"GenuineIntel", 0x06, 0xA7, 0xA7, ALL, "Rocket Lake", "Cypress Cove", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x8F, 0x8F, ALL, "Sapphire Rapids", "Golden Cove", "Intel 7"},
    {"GenuineIntel", 0x06, 0xCF, 0xCF, ALL, "Emerald Rapids", "Raptor Cove", "Intel 7"},
    {"GenuineIntel", 0x06, 0x97, 0x97, ALL, "Alder Lake", "Golden Cove / Gracemont", "Intel 7"},
    {"GenuineIntel", 0x06, 0x9A, 0x9A, ALL, "Alder Lake", "Golden Cove / Gracemont", "Intel 7"},
    {"GenuineIntel", 0x06, 0xBE, 0xBE, ALL, "Alder Lake-N", "Gracemont", "Intel 7"},
    {"GenuineIntel", 0x06, 0xB7, 0xB7, ALL, "Raptor Lake", "Raptor Cove / Gracemont", "Intel 7"},
    {"GenuineIntel", 0x06, 0xBA, 0xBA, ALL, "Raptor Lake", "Raptor Cove / Gracemont", "Intel 7"},
    {"GenuineIntel", 0x06, 0xBF, 0xBF, ALL, "Raptor Lake", "Raptor Cove / Gracemont", "Intel 7"},
    {"GenuineIntel", 0x06, 0xAA, 0xAA, ALL, "Meteor Lake", "Redwood Cove / Crestmont", "Intel 4"},
    {"GenuineIntel", 0x06, 0xAC, 0xAC, ALL, "Meteor Lake", "Redwood Cove / Crestmont", "Intel 4"},
    {"GenuineIntel", 0x06, 0xBD, 0xBD, ALL, "Lunar Lake", "Lion Cove / Skymont", "TSMC N3B (3 nm)"},
    {"GenuineIntel", 0x06, 0xC5, 0xC6, ALL, "Arrow Lake", "Lion Cove / Skymont", "TSMC N3B (3 nm)"},
    {"GenuineIntel", 0x06, 0xAD, 0xAE, ALL, "Granite Rapids", "Redwood Cove", "Intel 3"},
    {"GenuineIntel", 0x06, 0xDD, 0xDD, ALL, "Clearwater Forest", "Darkmont", "Intel 18A"},
    {"GenuineIntel", 0x06, 0x5C, 0x5C, ALL, "Apollo Lake", "Goldmont", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x5F, 0x5F, ALL, "Denverton", "Goldmont", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x7A, 0x7A, ALL, "Gemini Lake", "Goldmont Plus", "Intel 14 nm"},
    {"GenuineIntel", 0x06, 0x96, 0x96, ALL, "Elkhart Lake", "Tremont", "Intel 10 nm"},
    {"GenuineIntel", 0x06, 0x9C, 0x9C, ALL, "Jasper Lake", "Tremont", "Intel 10 nm"},
};

// The size is taken here because the header declares the array without its length, so sizeof would
// not compile in a file that sees just the header. Dividing the whole array by one row keeps the
// count right when rows are added or removed, with no end marker needed.
const size_t ENTRY_COUNT = sizeof ENTRIES / sizeof ENTRIES[0];

// Expects family and model with the extended CPUID fields already joined in, as the table holds
// them. Base family Fh with extended family Ah is passed as 19h, and base model 1 with extended
// model 6 as 61h; with AuthenticAMD that falls in the row 60h to 6Fh and gives Raphael. The raw
// family Fh would find nothing. The search is linear and needs no sorted rows, so a new row can
// stand anywhere as long as it overlaps no other.
Model lookup(const std::string& vendor, uint32_t family, uint32_t model, uint32_t stepping) {
    // Starts with empty texts and found false from the member defaults, so a miss needs no branch
    // of its own.
    Model m;
    for (size_t i = 0; i < ENTRY_COUNT; ++i) {
        const Entry& e = ENTRIES[i];
        // The vendor is compared by content and length, so a trailing blank makes it differ. Both
        // model ends belong to the range: AuthenticAMD, 19h, model 77h still passes the row 74h to
        // 77h, while 78h goes on to the next one. A gap between ranges is a miss: family 17h with
        // model 02h passes no row and does not take a neighbour's name.
        if (vendor != e.vendor || family != e.family || model < e.model_lo || model > e.model_hi) continue;
        // A failure here must go on to the next row and not end the search, since a later row may
        // hold the same model with other steppings. GenuineIntel, 06h, 8Eh, stepping Bh is refused
        // by the ranges 0 to 9 and Ah to Ah, then accepted by Bh to Bh as Whiskey Lake. Model 55h
        // with stepping 8 lies between 7 and Ah and ends without a match.
        if (stepping < e.steppings.lo || stepping > e.steppings.hi) continue;
        // Copies into the result's own strings, so a caller may change them without touching the
        // table. A row must supply all three texts, as assigning a null pointer to a std::string
        // is undefined.
        m.codename = e.codename;
        m.uarch = e.uarch;
        m.process = e.process;
        // Set together with the texts, so a true value means that all three come from one row.
        m.found = true;
        break;
    }
    return m;
}

}  // namespace cpudb
