// The CPU model table: its shape, and lookups at the edges of its ranges.
#include <gtest/gtest.h>

#include <string>

#include "cpudb.h"

namespace {

TEST(Cpudb, TableShape) {
    ASSERT_EQ(cpudb::ENTRY_COUNT, 82u);
    size_t amd = 0, intel = 0;
    for (size_t i = 0; i < cpudb::ENTRY_COUNT; ++i) {
        const cpudb::Entry& a = cpudb::ENTRIES[i];
        std::string v = a.vendor;
        amd += v == "AuthenticAMD";
        intel += v == "GenuineIntel";
        EXPECT_LE(a.model_lo, a.model_hi) << i;
        EXPECT_NE(std::string(a.codename), "") << i;
        EXPECT_NE(std::string(a.uarch), "") << i;
        EXPECT_NE(std::string(a.process), "") << i;
        for (size_t j = i + 1; j < cpudb::ENTRY_COUNT; ++j) {
            const cpudb::Entry& b = cpudb::ENTRIES[j];
            if (v != b.vendor || a.family != b.family) continue;
            EXPECT_TRUE(a.model_hi < b.model_lo || b.model_hi < a.model_lo) << "rows " << i << " and " << j << " overlap";
        }
    }
    EXPECT_EQ(amd, 41u);
    EXPECT_EQ(intel, 41u);
}

TEST(Cpudb, Lookups) {
    struct Case {
        const char* vendor;
        uint32_t family, model;
        const char* codename;
        const char* uarch;
        const char* process;
    } cases[] = {
        {"AuthenticAMD", 0x19, 0x61, "Raphael", "Zen 4", "TSMC N5 (5 nm)"},
        {"AuthenticAMD", 0x19, 0x74, "Phoenix", "Zen 4", "TSMC N4 (4 nm)"},
        {"AuthenticAMD", 0x19, 0x78, "Phoenix 2", "Zen 4 / 4c", "TSMC N4 (4 nm)"},
        {"AuthenticAMD", 0x19, 0x1A, "Storm Peak", "Zen 4", "TSMC N5 (5 nm)"},
        {"AuthenticAMD", 0x19, 0x11, "Genoa", "Zen 4", "TSMC N5 (5 nm)"},
        {"AuthenticAMD", 0x1A, 0x77, "Strix Halo", "Zen 5", "TSMC N4P (4 nm)"},
        {"AuthenticAMD", 0x1A, 0x44, "Granite Ridge", "Zen 5", "TSMC N4P (4 nm)"},
        {"AuthenticAMD", 0x1A, 0x02, "Turin", "Zen 5", "TSMC N4P (4 nm)"},
        {"AuthenticAMD", 0x1A, 0x11, "Turin Dense", "Zen 5c", "TSMC N3E (3 nm)"},
        {"AuthenticAMD", 0x15, 0x01, "Bulldozer", "Bulldozer", "GlobalFoundries 32 nm"},
        {"AuthenticAMD", 0x15, 0x70, "Stoney Ridge", "Excavator", "GlobalFoundries 28 nm"},
        {"AuthenticAMD", 0x15, 0x65, "Carrizo", "Excavator", "GlobalFoundries 28 nm"},
        {"GenuineIntel", 0x06, 0x9E, "Coffee Lake", "Skylake", "Intel 14 nm"},
        {"GenuineIntel", 0x06, 0x97, "Alder Lake", "Golden Cove / Gracemont", "Intel 7"},
        {"GenuineIntel", 0x06, 0xAE, "Granite Rapids", "Redwood Cove", "Intel 3"},
        {"GenuineIntel", 0x06, 0x9C, "Jasper Lake", "Tremont", "Intel 10 nm"},
        // misses: between rows, past an inclusive bound, wrong family, vendor
        // text not exactly equal
        {"GenuineIntel", 0x06, 0x9F, "", "", ""},
        // the FX-8350 (Vishera, model 02h) is a Piledriver, not a Bulldozer
        {"AuthenticAMD", 0x15, 0x02, "", "", ""},
        {"AuthenticAMD", 0x17, 0x02, "", "", ""},
        {"AuthenticAMD", 0x1A, 0x78, "", "", ""},
        {"AuthenticAMD", 0x18, 0x00, "", "", ""},
        {"authenticamd", 0x19, 0x61, "", "", ""},
        {" AuthenticAMD", 0x19, 0x61, "", "", ""},
        {"GenuineIntel ", 0x06, 0x9E, "", "", ""},
        {"", 0x06, 0x9E, "", "", ""},
    };
    for (const Case& c : cases) {
        cpudb::Model m = cpudb::lookup(c.vendor, c.family, c.model);
        SCOPED_TRACE(std::string(c.vendor) + " " + std::to_string(c.family) + " " + std::to_string(c.model));
        EXPECT_EQ(m.found, *c.codename != 0);
        EXPECT_EQ(m.codename, c.codename);
        EXPECT_EQ(m.uarch, c.uarch);
        EXPECT_EQ(m.process, c.process);
    }
    cpudb::Model none;
    EXPECT_FALSE(none.found);
    EXPECT_TRUE(none.codename.empty() && none.uarch.empty() && none.process.empty());
}

}  // namespace
