// The machine line: DMI vendor and model, else the host name, else "unknown".
#include <gtest/gtest.h>

#include "fixture_kit.h"
#include "i18n.h"
#include "probe.h"

namespace {

struct Case {
    const char* tree;
    std::string want;
};

TEST(MachineLine, VendorModelThenHostName) {
    const Case cases[] = {
        {"/sys/class/dmi/id/sys_vendor = LENOVO \n/sys/class/dmi/id/product_name = 21K5CTO1WW\n", "LENOVO 21K5CTO1WW"},
        // a missing or placeholder half leaves no stray blank
        {"/sys/class/dmi/id/sys_vendor = Dell Inc.\n/sys/class/dmi/id/product_name = System Product Name\n",
         "Dell Inc."},
        {"/sys/class/dmi/id/product_name = OptiPlex 7010\n/proc/sys/kernel/hostname = box\n", "OptiPlex 7010"},
        {"/sys/class/dmi/id/sys_vendor = default STRING\n/proc/sys/kernel/hostname =  box-7 \n", "box-7"},
        {"/sys/class/dmi/id/sys_vendor = \n", tr("common.unknown")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree);
        fixture::Tree t(c.tree);
        fixture::Root root(t.root());
        EXPECT_EQ(probe::machine_line(), c.want);
    }
}

}  // namespace
