// Whole reports of fixture machines, byte for byte against the expected
// reports in tests/golden/report/<name>.txt. The report is printed by
// fixture_report in a fixed environment (language C, no display), as the
// comparison tools run it.
//
// A test file adds its own machines with
//     const golden::Case CASES[] = {{"storage-sata", nullptr, TREE}, ...};
//     GOLDEN_REPORTS(Storage, CASES);
// A machine that the fixture kit's builders lay out (fixture::DrmCard ...)
// gives its builder: {"gpu-amd", nullptr, "", false, &amd_machine}.
// After an intended change of a page or of the report, regenerate them with
//     CORVELLA_UPDATE_GOLDEN=1 build/tests/corvella_tests --gtest_filter='*ReportGolden*'
// and read the diff of tests/golden/ before committing it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "fixture_kit.h"

namespace golden {

struct Case {
    const char* name;     // golden file tests/golden/report/<name>.txt
    const char* archive;  // a dump of the shared fixture folder, or null
    const char* tree;     // else a fixture::Tree description
    // the report after a successful elevation: the privileged data of the
    // tree (SMBIOS table, DMI serials, recorded NVMe logs) are shown
    bool elevated = false;
    // adds to the tree of the description; null for none
    void (*build)(fixture::Tree& tree) = nullptr;
};

// gtest names a case by this instead of dumping its bytes
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

inline std::string test_name(const ::testing::TestParamInfo<Case>& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

}  // namespace golden

class ReportGolden : public ::testing::TestWithParam<golden::Case> {};

#define GOLDEN_REPORTS(Group, cases) \
    INSTANTIATE_TEST_SUITE_P(Group, ReportGolden, ::testing::ValuesIn(cases), golden::test_name)
