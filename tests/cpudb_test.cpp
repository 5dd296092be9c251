// The CPU model table: its shape, and lookups at the edges of its ranges.
#include <gtest/gtest.h>

#include <string>

#include "cpudb.h"

namespace {

TEST(Cpudb, TableShape) {
    ASSERT_EQ(cpudb::ENTRY_COUNT, 89u);
    size_t amd = 0, intel = 0;
    for (size_t i = 0; i < cpudb::ENTRY_COUNT; ++i) {
        const cpudb::Entry& a = cpudb::ENTRIES[i];
        std::string v = a.vendor;
        amd += v == "AuthenticAMD";
        intel += v == "GenuineIntel";
        EXPECT_LE(a.model_lo, a.model_hi) << i;
        EXPECT_LE(a.steppings.lo, a.steppings.hi) << i;
        EXPECT_LE(a.steppings.hi, 0xFu) << i;
        EXPECT_NE(std::string(a.codename), "") << i;
        EXPECT_NE(std::string(a.uarch), "") << i;
        EXPECT_NE(std::string(a.process), "") << i;
        for (size_t j = i + 1; j < cpudb::ENTRY_COUNT; ++j) {
            const cpudb::Entry& b = cpudb::ENTRIES[j];
            if (v != b.vendor || a.family != b.family) continue;
            bool apart = a.model_hi < b.model_lo || b.model_hi < a.model_lo || a.steppings.hi < b.steppings.lo ||
                         b.steppings.hi < a.steppings.lo;
            EXPECT_TRUE(apart) << "rows " << i << " and " << j << " overlap";
        }
    }
    EXPECT_EQ(amd, 42u);
    EXPECT_EQ(intel, 47u);
}

TEST(Cpudb, Lookups) {
    struct Case {
        const char* vendor;
        uint32_t family, model, stepping;
        const char* codename;
        const char* uarch;
        const char* process;
    } cases[] = {
        {"AuthenticAMD", 0x19, 0x61, 0, "Raphael", "Zen 4", "TSMC N5 (5 nm)"},
        {"AuthenticAMD", 0x19, 0x74, 0, "Phoenix", "Zen 4", "TSMC N4 (4 nm)"},
        {"AuthenticAMD", 0x19, 0x78, 0, "Phoenix 2", "Zen 4 / 4c", "TSMC N4 (4 nm)"},
        {"AuthenticAMD", 0x19, 0x1A, 0, "Storm Peak", "Zen 4", "TSMC N5 (5 nm)"},
        {"AuthenticAMD", 0x19, 0x11, 0, "Genoa", "Zen 4", "TSMC N5 (5 nm)"},
        {"AuthenticAMD", 0x1A, 0x77, 0, "Strix Halo", "Zen 5", "TSMC N4P (4 nm)"},
        {"AuthenticAMD", 0x1A, 0x44, 0, "Granite Ridge", "Zen 5", "TSMC N4P (4 nm)"},
        {"AuthenticAMD", 0x1A, 0x02, 0, "Turin", "Zen 5", "TSMC N4P (4 nm)"},
        {"AuthenticAMD", 0x1A, 0x11, 0, "Turin Dense", "Zen 5c", "TSMC N3E (3 nm)"},
        {"AuthenticAMD", 0x15, 0x01, 0, "Bulldozer", "Bulldozer", "GlobalFoundries 32 nm"},
        {"AuthenticAMD", 0x15, 0x70, 0, "Stoney Ridge", "Excavator", "GlobalFoundries 28 nm"},
        {"AuthenticAMD", 0x15, 0x65, 0, "Carrizo", "Excavator", "GlobalFoundries 28 nm"},
        {"GenuineIntel", 0x06, 0x9E, 10, "Coffee Lake", "Skylake", "Intel 14 nm"},
        {"GenuineIntel", 0x06, 0x97, 0, "Alder Lake", "Golden Cove / Gracemont", "Intel 7"},
        {"GenuineIntel", 0x06, 0xAE, 0, "Granite Rapids", "Redwood Cove", "Intel 3"},
        {"GenuineIntel", 0x06, 0x9C, 0, "Jasper Lake", "Tremont", "Intel 10 nm"},
        // misses: between rows, past an inclusive bound, wrong family, vendor
        // text not exactly equal
        {"GenuineIntel", 0x06, 0x9F, 0, "", "", ""},
        {"AuthenticAMD", 0x17, 0x02, 0, "", "", ""},
        {"AuthenticAMD", 0x1A, 0x78, 0, "", "", ""},
        {"AuthenticAMD", 0x18, 0x00, 0, "", "", ""},
        {"authenticamd", 0x19, 0x61, 0, "", "", ""},
        {" AuthenticAMD", 0x19, 0x61, 0, "", "", ""},
        {"GenuineIntel ", 0x06, 0x9E, 10, "", "", ""},
        {"", 0x06, 0x9E, 10, "", "", ""},
    };
    for (const Case& c : cases) {
        cpudb::Model m = cpudb::lookup(c.vendor, c.family, c.model, c.stepping);
        SCOPED_TRACE(std::string(c.vendor) + " " + std::to_string(c.family) + " " + std::to_string(c.model) + " " +
                     std::to_string(c.stepping));
        EXPECT_EQ(m.found, *c.codename != 0);
        EXPECT_EQ(m.codename, c.codename);
        EXPECT_EQ(m.uarch, c.uarch);
        EXPECT_EQ(m.process, c.process);
    }
    cpudb::Model none;
    EXPECT_FALSE(none.found);
    EXPECT_TRUE(none.codename.empty() && none.uarch.empty() && none.process.empty());
}

// The rows that generations sharing a model number split by stepping, each
// generation at its first and last stepping, the gaps between them, and
// AMD's Piledriver server and desktop die at family 15h model 02h.
TEST(Cpudb, GenerationsThatShareAModelNumber) {
    struct Case {
        uint32_t model, stepping;
        const char* codename;  // "" when no row matches
    } intel[] = {
        {0x55, 0, "Skylake-SP"},  {0x55, 4, "Skylake-SP"},  // Xeon Gold 6140: 50654h
        {0x55, 5, "Cascade Lake"}, {0x55, 7, "Cascade Lake"},  // Xeon Gold 6248: 50657h
        {0x55, 8, ""},             {0x55, 9, ""},
        {0x55, 10, "Cooper Lake"}, {0x55, 11, "Cooper Lake"},  // Xeon Platinum 8380H: 5065Bh
        {0x55, 12, ""},
        {0x8E, 9, "Kaby / Amber Lake"},  // Core i7-7500U: 806E9h
        {0x8E, 10, "Kaby Lake R / Coffee Lake"},  // Core i5-8250U: 806EAh
        {0x8E, 11, "Whiskey Lake"},  // Core i7-8565U: 806EBh
        {0x8E, 12, "Comet / Whiskey / Amber Lake"},  // Core i5-10210U: 806ECh
        {0x8E, 13, ""},
        {0x9E, 9, "Kaby Lake"},    // Core i7-7700K: 906E9h
        {0x9E, 10, "Coffee Lake"},  // Core i7-8700K: 906EAh
        {0x9E, 13, "Coffee Lake"},  // Core i9-9900K: 906EDh
        {0x9E, 14, ""},
    };
    for (const Case& c : intel) {
        SCOPED_TRACE(std::to_string(c.model) + " stepping " + std::to_string(c.stepping));
        cpudb::Model m = cpudb::lookup("GenuineIntel", 6, c.model, c.stepping);
        EXPECT_EQ(m.codename, c.codename);
        EXPECT_EQ(m.found, *c.codename != 0);
        if (m.found) {
            EXPECT_EQ(m.uarch, "Skylake");
            EXPECT_EQ(m.process, "Intel 14 nm");
        }
    }
    // FX-8350 (600F20h) and Opteron 6380: not the Bulldozer of model 01h
    for (uint32_t stepping : {0u, 15u}) {
        cpudb::Model pd = cpudb::lookup("AuthenticAMD", 0x15, 0x02, stepping);
        EXPECT_EQ(pd.codename, "Vishera / Abu Dhabi");
        EXPECT_EQ(pd.uarch, "Piledriver");
        EXPECT_EQ(pd.process, "GlobalFoundries 32 nm");
    }
    EXPECT_EQ(cpudb::lookup("AuthenticAMD", 0x15, 0x01, 2).codename, "Bulldozer");
}

}  // namespace
