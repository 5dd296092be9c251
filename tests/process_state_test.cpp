// ctest runs every test in a process of its own; a run of the whole test
// binary must not depend on the order of the tests either. After each test
// the process-wide state that tests commonly change goes back to what the
// program starts with: the number separators and the language "auto".
#include <gtest/gtest.h>

#include "i18n.h"
#include "util.h"

namespace {

class RestoreProcessState : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        util::set_number_format(",", ".");
        I18n::instance().set_language("auto");
        util::set_fixture_root("");
    }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreProcessState);
    return true;
}();

TEST(ProcessState, EveryTestStartsWithTheInitialSeparators) {
    EXPECT_TRUE(registered);
    EXPECT_EQ(util::decimal_separator(), ",");
    EXPECT_EQ(util::group_separator(), ".");
    EXPECT_EQ(util::fixture_root(), "");
}

}  // namespace
