// Helpers every page shares: the snap hints, the permission check and the
// PCIe link text.
#include <gtest/gtest.h>

#include "fixture_kit.h"
#include "i18n.h"
#include "probe.h"
#include "probe_board.h"

namespace {

using Names = std::vector<std::string>;

// A snap whose three interfaces are connected (the drive comes per case).
const char CONNECTED[] = R"(
    /sys/block/
    /sys/class/dmi/id/board_vendor = ASUSTeK COMPUTER INC.\n
    /var/lib/snapd/hostfs/etc/os-release = NAME="Debian GNU/Linux"\n
    /sys/class/net/lo/operstate = unknown\n
    /sys/class/net/enp3s0/operstate = up\n
    /sys/class/net/wlp4s0/operstate = down\n
)";

TEST(SnapHint, OnlyInsideASnapWithAValidName) {
    {
        fixture::Env e("SNAP_NAME", nullptr);
        EXPECT_EQ(probe::snap_name(), "");
        EXPECT_EQ(probe::snap_hint("hardware-observe"), "");
    }
    const char* valid[] = {"corvella", "corvella-beta", "cpu-x2", "0ad", "a", "abcdefghijklmnopqrstuvwxyz0123456789abcd"};
    for (const char* name : valid) {
        SCOPED_TRACE(name);
        fixture::Env e("SNAP_NAME", name);
        EXPECT_EQ(probe::snap_name(), name);
        std::string hint = probe::snap_hint("network-observe");
        EXPECT_NE(hint, "");
        // With the translation tables in place the hint ends in the command.
        if (std::string(tr("msg.snap_connect")) != "msg.snap_connect") {
            EXPECT_NE(hint.find(std::string("snap connect ") + name + ":network-observe"), std::string::npos)
                << hint;
        }
    }
    // Whatever reaches the hint is pasted into a shell: anything snapd would
    // not name a snap is treated as no snap name at all.
    const char* invalid[] = {"",
                             "corvella; rm -rf ~",
                             "$(reboot)",
                             "Corvella",
                             "corvella_beta",
                             "-corvella",
                             "corvella-",
                             "cor--vella",
                             "12345",
                             "corvella\nsudo reboot",
                             "cor vella",
                             "abcdefghijklmnopqrstuvwxyz0123456789abcde"};
    for (const char* name : invalid) {
        SCOPED_TRACE(name);
        fixture::Env e("SNAP_NAME", name);
        EXPECT_EQ(probe::snap_name(), "");
        EXPECT_EQ(probe::snap_hint("hardware-observe"), "");
        fixture::Tree t;  // nothing visible: every interface would be missing
        fixture::Root root(t.root());
        EXPECT_EQ(probe::missing_snap_permissions(), Names{});
    }
}

TEST(SnapPermissions, FoundMissingFromWhatIsHidden) {
    struct Case {
        const char* what;
        const char* snap;    // SNAP_NAME, nullptr unset
        bool block;          // /sys/block lists a drive
        std::string change;  // tree lines replacing or adding to CONNECTED
        Names missing;
    };
    const std::string hidden_all =
        "/sys/class/dmi/id/board_vendor =\n/var/lib/snapd/hostfs/etc/os-release =\n"
        "/sys/class/net/enp3s0/operstate =\n";
    const Case cases[] = {
        {"outside a snap", nullptr, false, hidden_all, {}},
        {"an empty snap name is no snap", "", false, hidden_all, {}},
        {"everything connected", "corvella", true, "", {}},
        {"nothing connected", "corvella", false, hidden_all,
         {"hardware-observe", "system-observe", "network-observe"}},
        {"no block devices", "corvella", false, "", {"hardware-observe"}},
        {"DMI hidden", "corvella", true, "/sys/class/dmi/id/board_vendor =", {"hardware-observe"}},
        {"DMI unreadable", "corvella", true, "/sys/class/dmi/id/board_vendor -> /denied", {"hardware-observe"}},
        {"host release hidden", "corvella", true, "/var/lib/snapd/hostfs/etc/os-release =", {"system-observe"}},
        {"first interface state hidden", "corvella", true, "/sys/class/net/enp3s0/operstate =",
         {"network-observe"}},
        {"only the first interface besides lo counts", "corvella", true, "/sys/class/net/wlp4s0/operstate =", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Env e("SNAP_NAME", c.snap);
        fixture::Tree t(CONNECTED);
        if (c.block) t.link("/sys/block/sda", "../devices/pci0000:00/0000:00:17.0/ata1/host0/block/sda");
        t.add(c.change);
        fixture::Root root(t.root());
        EXPECT_EQ(probe::missing_snap_permissions(), c.missing);
    }
}

TEST(SnapPermissions, NoInterfaceIsClaimedThatWouldNotHelp) {
    fixture::Env e("SNAP_NAME", "corvella");
    // A machine without DMI (a small board, most virtual machines) and with
    // only the loopback interface: connecting an interface changes nothing.
    fixture::Tree t(R"(
        /sys/block/vda/
        /var/lib/snapd/hostfs/etc/os-release = ID=debian\n
        /sys/class/net/lo/operstate = unknown\n
    )");
    fixture::Root root(t.root());
    EXPECT_EQ(probe::missing_snap_permissions(), Names{});
}

}  // namespace

// One link reads the same on every page: the generation from the rate's
// lower bound (7.9 belongs to 3.0, 7.89 does not), the raw rate below 2.4.
TEST(PcieLinkText, GenerationAndWidthFromRateAndLanes) {
    fixture::Separators english(".", ",");
    const struct {
        double gts;
        unsigned int width;
        const char* text;
    } CASES[] = {
        {0, 16, ""},
        {-2.5, 4, ""},
        {2.5, 0, "PCIe 1.0"},
        {5.0, 0, "PCIe 2.0"},
        {8.0, 0, "PCIe 3.0"},
        {16.0, 16, "PCIe 4.0 \u00D716"},
        {32.0, 0, "PCIe 5.0"},
        {64.0, 0, "PCIe 6.0"},
        {128.0, 0, "PCIe 6.0"},
        {7.9, 0, "PCIe 3.0"},
        {7.89, 0, "PCIe 2.0"},
        {63, 0, "PCIe 6.0"},
        {62.9, 0, "PCIe 5.0"},
        {2.4, 0, "PCIe 1.0"},
        {2.39, 0, "2.4 GT/s"},
        {1.0, 1, "1.0 GT/s \u00D71"},
        {8.0, 1000, "PCIe 3.0 \u00D71000"},
    };
    for (const auto& c : CASES)
        EXPECT_EQ(probe::pcie_link_text(c.gts, c.width), c.text) << c.gts << " " << c.width;

    fixture::Separators german(",", ".");
    EXPECT_EQ(probe::pcie_link_text(2.0, 4), "2,0 GT/s \u00D74");
    EXPECT_EQ(probe::pcie_link_text(16.0, 8), "PCIe 4.0 \u00D78");
}

// The "max" side text of a link row: only for a link below a maximum that
// reads otherwise, never for a maximum below the link in speed or width.
TEST(PcieLinkText, MaximumOnlyAboveTheLink) {
    fixture::Separators english(".", ",");
    const struct {
        double cur_gts;
        unsigned cur_width;
        double max_gts;
        unsigned max_width;
        const char* extra;
    } cases[] = {
        {16, 8, 16, 16, "max PCIe 4.0 \u00D716"},
        {2.5, 8, 16, 8, "max PCIe 4.0 \u00D78"},
        {2.5, 4, 32, 16, "max PCIe 5.0 \u00D716"},
        {16, 16, 16, 16, ""},   // at its maximum
        {16.0, 16, 15.5, 16, ""},  // the same text from another rate
        {16, 16, 8, 16, ""},    // a maximum slower than the link
        {8, 16, 16, 8, ""},     // a maximum narrower than the link
        {16, 16, 0, 0, ""},     // no maximum
        {0, 0, 16, 16, ""},     // the link down
        {8, 0, 16, 0, "max PCIe 4.0"},  // widths unknown
    };
    for (const auto& c : cases)
        EXPECT_EQ(probe::pcie_link_max_extra(c.cur_gts, c.cur_width, c.max_gts, c.max_width), c.extra)
            << c.cur_gts << " x" << c.cur_width << " / " << c.max_gts << " x" << c.max_width;
}
