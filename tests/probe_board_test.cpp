// Shared mainboard helpers: DMI attributes without firmware placeholders.
#include <gtest/gtest.h>

#include "fixture_kit.h"
#include "probe_board.h"

namespace {

TEST(Dmi, PlaceholdersAreDroppedInAnyCase) {
    fixture::Tree t(R"(
        /sys/class/dmi/id/sys_vendor = LENOVO\n
        /sys/class/dmi/id/board_vendor = To Be Filled By O.E.M. \n
        /sys/class/dmi/id/board_name = DEFAULT STRING\n
        /sys/class/dmi/id/product_name = \n
        /sys/class/dmi/id/board_version = None \n
        /sys/class/dmi/id/chassis_vendor = Nonesuch\n
    )");
    fixture::Root root(t.root());
    EXPECT_EQ(probe::dmi("sys_vendor"), "LENOVO");
    EXPECT_EQ(probe::dmi("board_vendor"), "");
    EXPECT_EQ(probe::dmi("board_name"), "");
    EXPECT_EQ(probe::dmi("product_name"), "");
    EXPECT_EQ(probe::dmi("board_version"), "");
    EXPECT_EQ(probe::dmi("chassis_vendor"), "Nonesuch");
    EXPECT_EQ(probe::dmi("missing"), "");
}

TEST(Dmi, PlaceholderTestIsExactAndUntrimmed) {
    EXPECT_TRUE(probe::is_placeholder(""));
    EXPECT_TRUE(probe::is_placeholder("System Serial Number"));
    EXPECT_TRUE(probe::is_placeholder("0123456789"));
    EXPECT_FALSE(probe::is_placeholder(" none"));
    EXPECT_FALSE(probe::is_placeholder("To be filled"));
    EXPECT_FALSE(probe::is_placeholder("PF1ABCDE"));
}

}  // namespace
