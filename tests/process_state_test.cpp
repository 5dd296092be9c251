// ctest runs every test in a process of its own; a run of the whole test
// binary must not depend on the order of the tests either. After each test
// the process-wide state that tests commonly change goes back to what the
// program starts with: the number separators, the language "auto", no
// fixture root, and every seam answered by the system again (CPUID, DRM and
// NVMe requests, the root checks, the machine name, the package-power clock
// and its state, the helper folders). A test that stops half-way, before its
// own clean-up, so leaves no recording behind that a later test would read.
#include <gtest/gtest.h>

#include "drm_ioctl.h"
#include "elevate.h"
#include "hw/nvme.h"
#include "hw/root_data.h"
#include "i18n.h"
#include "probe_cpu.h"
#include "probe_cpu_power.h"
#include "util.h"
#include "x86id.h"

namespace {

class RestoreProcessState : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        util::set_number_format(",", ".");
        I18n::instance().set_language("auto");
        util::set_fixture_root("");
        cpuid::set_source(nullptr, nullptr);
        drm::set_handler(nullptr, nullptr);
        hw::set_nvme_admin(nullptr, nullptr);
        hw::set_running_as_root(-1);
        probe::cpu::set_machine_source(nullptr);
        probe::set_rapl_clock(nullptr);
        probe::reset_rapl();
        elevate::set_trusted_dirs({});
    }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreProcessState);
    return true;
}();

int g_calls = 0;
bool counting_no_cpuid(uint32_t, uint32_t, cpuid::Regs&, void*) {
    ++g_calls;
    return false;
}

TEST(ProcessState, EveryTestStartsWithTheInitialSeparators) {
    EXPECT_TRUE(registered);
    EXPECT_EQ(util::decimal_separator(), ",");
    EXPECT_EQ(util::group_separator(), ".");
    EXPECT_EQ(util::fixture_root(), "");
}

// The first leaves a CPUID source set on purpose; the second (in file order
// right after it, shuffled after any test) must not see it.
TEST(ProcessState, ASeamLeftSet) {
    cpuid::set_source(counting_no_cpuid, nullptr);
    g_calls = 0;
    EXPECT_FALSE(cpuid::available());
    EXPECT_EQ(g_calls, 1);
}

TEST(ProcessState, IsAnsweredByTheSystemInTheNextTest) {
    g_calls = 0;
    cpuid::forget_info();
    cpuid::available();
    EXPECT_EQ(g_calls, 0);
}

}  // namespace
