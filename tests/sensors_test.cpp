// hwmon sensors over made-up hwmon trees: places, channels, limits, order,
// refresh, and values no sensor can have.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fixture_kit.h"
#include "i18n.h"
#include "sensors.h"

namespace {

using sensors::Kind;

// Expected places are built from translation keys, so the tests hold in whichever language is
// active. Returning std::string lets a device name be joined on with +.
std::string T(const char* key) { return tr(key); }

// Three trees with nothing to report: no hwmon folder, an empty one, and chips that do not
// qualify. Each block has its own scope, so one tree and its root are gone before the next is set
// up.
TEST(Sensors, NoHwmonGivesNothing) {
    {
        fixture::Tree t("/sys/class/\n");
        fixture::Root r(t.root());
        EXPECT_TRUE(sensors::collect().empty());
    }
    {
        fixture::Tree t("/sys/class/hwmon/\n");
        fixture::Root r(t.root());
        EXPECT_TRUE(sensors::collect().empty());
    }
    {
        // no name, or an empty one: the channels do not count
        fixture::Tree t(R"(
            /sys/class/hwmon/hwmon0/temp1_input = 40000
            /sys/class/hwmon/hwmon1/name = \n
            /sys/class/hwmon/hwmon1/temp1_input = 40000
            /sys/class/hwmon/other/name = k10temp
            /sys/class/hwmon/other/temp1_input = 40000
        )");
        // The third chip has both a name and a channel, but its folder is not called hwmon plus a
        // number, so it is passed over as well.
        fixture::Root r(t.root());
        EXPECT_TRUE(sensors::collect().empty());
    }
}

// The place is chosen from the driver name and then made more exact from what lies below the
// chip's device folder. Each chip has one channel, so each gives exactly one reading.
TEST(Sensors, PlacesByDriver) {
    // In these trees "=" gives a file its text, "->" makes a link and a closing slash a bare
    // folder. The three nvme chips show the fallbacks: the model without its trailing blanks, else
    // the namespace that sorts first (nvme1n1, though nvme1n2 is listed before it), else the bare
    // storage text. A network name comes from a net folder one or two device levels down, or from
    // the last part of the attached_dev link.
    fixture::Tree t(R"(
        /sys/class/hwmon/hwmon0/name = k10temp\n
        /sys/class/hwmon/hwmon0/temp1_input = 45000
        /sys/class/hwmon/hwmon1/name = coretemp
        /sys/class/hwmon/hwmon1/temp1_input = 46000
        /sys/class/hwmon/hwmon2/name = BAT1
        /sys/class/hwmon/hwmon2/in0_input = 12500
        /sys/class/hwmon/hwmon3/name = nvme
        /sys/class/hwmon/hwmon3/device/model = Samsung SSD 980 PRO 1TB   \n
        /sys/class/hwmon/hwmon3/device/nvme0n1/
        /sys/class/hwmon/hwmon3/temp1_input = 38850
        /sys/class/hwmon/hwmon4/name = nvme
        /sys/class/hwmon/hwmon4/device/nvme1n2/
        /sys/class/hwmon/hwmon4/device/nvme1n1/
        /sys/class/hwmon/hwmon4/temp1_input = 30000
        /sys/class/hwmon/hwmon5/name = nvme
        /sys/class/hwmon/hwmon5/temp1_input = 31000
        /sys/class/hwmon/hwmon6/name = iwlwifi_1
        /sys/class/hwmon/hwmon6/device/subsystem -> ../../../../class/ieee80211
        /sys/class/hwmon/hwmon6/device/device/net/wlp2s0/
        /sys/class/hwmon/hwmon6/temp1_input = 41000
        /sys/class/hwmon/hwmon7/name = iwlwifi_2
        /sys/class/hwmon/hwmon7/device/subsystem -> ../../../class/ieee80211
        /sys/class/hwmon/hwmon7/temp1_input = 42000
        /sys/class/hwmon/hwmon8/name = e1000e_phy
        /sys/class/hwmon/hwmon8/device/attached_dev -> ../../net/eth7
        /sys/class/hwmon/hwmon8/temp1_input = 43000
        /sys/class/hwmon/hwmon9/name = r8169_0_100:00
        /sys/class/hwmon/hwmon9/device/net/enp3s0/
        /sys/class/hwmon/hwmon9/temp1_input = 44000
        /sys/class/hwmon/hwmon10/name = nct6798
        /sys/class/hwmon/hwmon10/temp1_input = 47000
        /sys/class/hwmon/hwmon11/name = acpitz
        /sys/class/hwmon/hwmon11/temp1_input = 27800
        /sys/class/hwmon/hwmon12/name = drivetemp
        /sys/class/hwmon/hwmon12/device/model = WDC WD40EFRX
        /sys/class/hwmon/hwmon12/temp1_input = 33000
    )");
    fixture::Root r(t.root());
    std::vector<sensors::Reading> got = sensors::collect();
    // Chip and place are compared as one list, so a wrong order fails as well as a wrong place.
    std::vector<std::pair<std::string, std::string>> places;
    for (const auto& g : got) places.emplace_back(g.chip, g.place);
    // The entries stand in device number order, 10 to 12 after 9, where sorting the folder names
    // as text would put hwmon10 before hwmon2. A driver that fits no group, here nct6798, has its
    // own name as its place.
    std::vector<std::pair<std::string, std::string>> want = {
        {"k10temp", T("tree.cpu")},
        {"coretemp", T("tree.cpu")},
        {"BAT1", T("tree.power")},
        {"nvme", T("tree.storage") + " Samsung SSD 980 PRO 1TB"},
        {"nvme", T("tree.storage") + " nvme1n1"},
        {"nvme", T("tree.storage")},
        {"iwlwifi_1", T("tree.wireless") + " wlp2s0"},
        {"iwlwifi_2", T("tree.wireless")},
        {"e1000e_phy", T("tree.network") + " eth7"},
        {"r8169_0_100:00", T("tree.network") + " enp3s0"},
        {"nct6798", "nct6798"},
        {"acpitz", T("sec.mainboard")},
        {"drivetemp", T("tree.storage") + " WDC WD40EFRX"},
    };
    EXPECT_EQ(places, want);
    // Stops the test before got[0] is read from an empty list.
    ASSERT_FALSE(got.empty());
    // The reported path starts at /sys and does not contain the folder in which the tree was made.
    EXPECT_EQ(got[0].path, "/sys/class/hwmon/hwmon0/temp1_input");
    // The file counts in thousandths of a degree: 45000 / 1000 = 45.
    EXPECT_DOUBLE_EQ(got[0].value, 45.0);
}

// One chip with all five kinds of channel, mixed with files that must not become readings. The
// tree lists them in roughly the reverse of the expected order, so the order has to come from the
// collecting code.
TEST(Sensors, ChannelsUnitsAndLimits) {
    // What is left out, and why: power2_average and curr1_average give way to the input of the
    // same channel, in3 reads 0 V, temp0 has a number too low for a temperature although in0 is a
    // valid voltage, temp1 and temp3 have no input, and in_input has no number. power1 has no
    // input, so its average is used.
    fixture::Tree t(R"(
        /sys/class/hwmon/hwmon0/name = nct6798
        /sys/class/hwmon/hwmon0/power1_average = 12500000
        /sys/class/hwmon/hwmon0/power2_input = 3000000
        /sys/class/hwmon/hwmon0/power2_average = 9000000
        /sys/class/hwmon/hwmon0/curr1_input = 2500
        /sys/class/hwmon/hwmon0/curr1_average = 1
        /sys/class/hwmon/hwmon0/in0_input = 1100
        /sys/class/hwmon/hwmon0/in0_label = Vcore
        /sys/class/hwmon/hwmon0/in0_max = 1500
        /sys/class/hwmon/hwmon0/in3_input = 0
        /sys/class/hwmon/hwmon0/in12_input = -12100
        /sys/class/hwmon/hwmon0/fan2_input = 1234
        /sys/class/hwmon/hwmon0/fan2_min = 300
        /sys/class/hwmon/hwmon0/temp10_input = 30000
        /sys/class/hwmon/hwmon0/temp2_input = 55500
        /sys/class/hwmon/hwmon0/temp2_crit = 105000
        /sys/class/hwmon/hwmon0/temp2_label = SYSTIN
        /sys/class/hwmon/hwmon0/temp0_input = 99000
        /sys/class/hwmon/hwmon0/temp1_max = 80000
        /sys/class/hwmon/hwmon0/temp3_label = no input
        /sys/class/hwmon/hwmon0/pwm1 = 128
        /sys/class/hwmon/hwmon0/intrusion0_alarm = 0
        /sys/class/hwmon/hwmon0/in_input = 5
    )");
    fixture::Root r(t.root());
    std::vector<sensors::Reading> got = sensors::collect();
    // Expected readings, by kind and then by channel number, so temp2 comes before temp10.
    // Temperature, voltage and current are divided by 1000, power by 1000000 (12500000 gives
    // 12.5), and fan speed is taken as it is. A max or crit of 0 means that the chip gives no such
    // limit; fan2_min shows up in neither.
    struct Want {
        Kind kind;
        const char* file;
        const char* label;
        double value, max, crit;
    } want[] = {
        {Kind::Temperature, "temp2_input", "SYSTIN", 55.5, 0, 105},
        {Kind::Temperature, "temp10_input", "", 30, 0, 0},
        {Kind::Fan, "fan2_input", "", 1234, 0, 0},
        {Kind::Voltage, "in0_input", "Vcore", 1.1, 1.5, 0},
        {Kind::Voltage, "in12_input", "", -12.1, 0, 0},
        {Kind::Current, "curr1_input", "", 2.5, 0, 0},
        {Kind::Power, "power1_average", "", 12.5, 0, 0},
        {Kind::Power, "power2_input", "", 3, 0, 0},
    };
    // Must be an ASSERT: the loop runs over got and uses the same index in want, so a surplus
    // reading would run past the end of the table.
    ASSERT_EQ(got.size(), sizeof want / sizeof want[0]);
    for (size_t i = 0; i < got.size(); ++i) {
        // Names the channel in a failure message, as the checks themselves only show the index
        // expression.
        SCOPED_TRACE(want[i].file);
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].path, std::string("/sys/class/hwmon/hwmon0/") + want[i].file);
        EXPECT_EQ(got[i].label, want[i].label);
        EXPECT_DOUBLE_EQ(got[i].value, want[i].value);
        EXPECT_DOUBLE_EQ(got[i].max, want[i].max);
        EXPECT_DOUBLE_EQ(got[i].crit, want[i].crit);
        EXPECT_EQ(got[i].chip, "nct6798");
    }
}

TEST(Sensors, ManyChannelsAreAllFound) {
    // A many-core package temperature driver numbers its channels far beyond
    // a few dozen, with gaps where cores are absent.
    fixture::Tree t("/sys/class/hwmon/hwmon0/name = coretemp\n");
    // Counts 1 to 100 one by one, then in steps of 7: 107, 114 and so on up to 296, because 303 is
    // past the end.
    for (int i = 1; i <= 300; i += (i < 100 ? 1 : 7)) {
        // The value grows with the channel number, so a reading can be traced to its file: channel
        // 296 holds 30000 + 2960 = 32960.
        t.file("/sys/class/hwmon/hwmon0/temp" + std::to_string(i) + "_input", std::to_string(30000 + i * 10));
        t.file("/sys/class/hwmon/hwmon0/temp" + std::to_string(i) + "_label", "Core " + std::to_string(i - 2));
    }
    fixture::Root r(t.root());
    std::vector<sensors::Reading> got = sensors::collect();
    // 99 channels from 1 to 99, and 29 from 100 to 296, as (296 - 100) / 7 + 1 = 29.
    ASSERT_EQ(got.size(), 99u + 29u);
    // Channel 1 is labelled with 1 - 2 = -1. The label is passed on as text, however odd it looks.
    EXPECT_EQ(got.front().label, "Core -1");
    // Index 32 is channel 33 only if the channels are sorted by number; sorted as text, temp10
    // would follow temp1.
    EXPECT_EQ(got[32].path, "/sys/class/hwmon/hwmon0/temp33_input");
    EXPECT_EQ(got.back().path, "/sys/class/hwmon/hwmon0/temp296_input");
    EXPECT_DOUBLE_EQ(got.back().value, 32.96);
}

// Device numbers alone would give amdgpu, nvme, zenpower, acpitz, i915, k10temp. The two processor
// chips must move to the front and the two graphics chips behind them, each group still in number
// order, which puts hwmon2 before hwmon10.
TEST(Sensors, ProcessorsFirstThenGraphicsThenDeviceOrder) {
    fixture::Tree t(R"(
        /sys/class/hwmon/hwmon0/name = amdgpu
        /sys/class/hwmon/hwmon0/temp1_input = 50000
        /sys/class/hwmon/hwmon0/fan1_input = 900
        /sys/class/hwmon/hwmon1/name = nvme
        /sys/class/hwmon/hwmon1/temp1_input = 40000
        /sys/class/hwmon/hwmon2/name = zenpower
        /sys/class/hwmon/hwmon2/temp1_input = 60000
        /sys/class/hwmon/hwmon10/name = k10temp
        /sys/class/hwmon/hwmon10/temp1_input = 61000
        /sys/class/hwmon/hwmon3/name = acpitz
        /sys/class/hwmon/hwmon3/temp1_input = 30000
        /sys/class/hwmon/hwmon4/name = i915
        /sys/class/hwmon/hwmon4/in0_input = 900
    )");
    fixture::Root r(t.root());
    std::vector<std::string> chips;
    for (const auto& g : sensors::collect()) chips.push_back(g.chip);
    // amdgpu stands here twice because it has a temperature and a fan, and one entry is made per
    // reading, not per chip.
    std::vector<std::string> want = {"zenpower", "k10temp", "amdgpu", "amdgpu", "i915", "nvme", "acpitz"};
    EXPECT_EQ(chips, want);
}

// Each case is one channel of the same chip, and the test compares which channels are listed at
// all. Negative numbers are accepted for voltage and current but not for temperature, fan or
// power. Zero is accepted for a temperature and a fan. The number must be plain decimal with
// nothing but white space after it.
TEST(Sensors, ValuesNoSensorCanHaveAreNotShown) {
    // Some of the numbers are well formed but impossible: 1000001 is 1000.001 degrees, and
    // 5000000000 is five million volts. 4294967295 and 18446744073709551615 are what -1 looks like
    // as an unsigned 32-bit and 64-bit number.
    struct Case {
        const char* file;
        const char* text;
        bool shown;
    } cases[] = {
        {"temp1_input", "abc", false},
        {"temp2_input", "-5000", false},
        {"temp3_input", "99999999999999999999999", false},
        {"temp4_input", "1000001", false},
        {"temp5_input", "12abc", false},
        {"temp6_input", "inf", false},
        {"temp7_input", "nan", false},
        {"temp8_input", "0x1F", false},
        {"temp9_input", "1e5", false},
        {"temp10_input", "\\xff\\xfe", false},
        {"temp11_input", "\\n", false},
        {"temp12_input", "0", true},
        {"temp13_input", "125000\\n", true},
        {"fan1_input", "-1", false},
        {"fan2_input", "4294967295", false},
        {"fan3_input", "0", true},
        {"in1_input", "-12000", true},
        {"in2_input", "5000000000", false},
        {"curr1_input", "-1500", true},
        {"power1_input", "-1", false},
        {"power2_input", "18446744073709551615", false},
        {"power3_input", "250000000", true},
    };
    fixture::Tree t("/sys/class/hwmon/hwmon0/name = it8686\n");
    // The text goes through the tree's own notation, so the doubled backslashes in the table reach
    // it as escapes such as \n and \xff.
    for (const Case& c : cases) t.add(std::string("/sys/class/hwmon/hwmon0/") + c.file + " = " + c.text);
    // limits that are no number count as absent
    t.add("/sys/class/hwmon/hwmon0/temp12_max = hot\n/sys/class/hwmon/hwmon0/temp12_crit = -1\n");
    fixture::Root r(t.root());
    std::vector<sensors::Reading> got = sensors::collect();
    std::set<std::string> shown, want;
    // Cuts the path down to the file name, the form in which the table names its channels.
    for (const auto& g : got) shown.insert(g.path.substr(g.path.rfind('/') + 1));
    for (const Case& c : cases)
        if (c.shown) want.insert(c.file);
    EXPECT_EQ(shown, want);
    ASSERT_FALSE(got.empty());
    // got[0] is temp12, the lowest temperature channel that is accepted. Its limits "hot" and -1
    // must both end up as 0, the value for no limit, without costing the reading itself.
    EXPECT_EQ(got[0].max, 0);
    EXPECT_EQ(got[0].crit, 0);
}

// refresh works on a list that collect made: it reads each path again and may change nothing but
// the value. A file that is unreadable or holds no number leaves the last value in place.
TEST(Sensors, RefreshRewritesValuesOnly) {
    fixture::Tree t(R"(
        /sys/class/hwmon/hwmon0/name = k10temp
        /sys/class/hwmon/hwmon0/temp1_input = 45000
        /sys/class/hwmon/hwmon0/temp1_label = Tctl
        /sys/class/hwmon/hwmon0/in0_input = 1200
        /sys/class/hwmon/hwmon0/fan1_input = 1000
        /sys/class/hwmon/hwmon0/power1_average = 65000000
    )");
    fixture::Root r(t.root());
    std::vector<sensors::Reading> list = sensors::collect();
    // The order is temperature, fan, voltage, power; the indexes 0 to 3 below rely on it.
    ASSERT_EQ(list.size(), 4u);
    std::vector<sensors::Reading> before = list;
    // Kept to show that refresh works in place: a rebuilt or regrown list would normally have
    // another address.
    const sensors::Reading* data = list.data();

    t.file("/sys/class/hwmon/hwmon0/temp1_input", "47125\n");
    t.file("/sys/class/hwmon/hwmon0/in0_input", "0\n");           // stays, now 0 V
    t.file("/sys/class/hwmon/hwmon0/fan1_input", "garbage\n");    // keeps 1000
    t.file("/sys/class/hwmon/hwmon0/power1_average", "70500000");
    t.file("/sys/class/hwmon/hwmon0/temp2_input", "99000");       // not seen until collect
    sensors::refresh(list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.data(), data);
    EXPECT_DOUBLE_EQ(list[0].value, 47.125);
    EXPECT_DOUBLE_EQ(list[1].value, 1000);
    // collect leaves out a voltage of 0, as in3 shows above, but refresh must keep the entry, or
    // the entries after it would move up.
    EXPECT_DOUBLE_EQ(list[2].value, 0);
    EXPECT_DOUBLE_EQ(list[3].value, 70.5);
    // All that identifies a reading must be as it was before the refresh.
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].kind, before[i].kind);
        EXPECT_EQ(list[i].chip, before[i].chip);
        EXPECT_EQ(list[i].place, before[i].place);
        EXPECT_EQ(list[i].label, before[i].label);
        EXPECT_EQ(list[i].path, before[i].path);
    }

    // the whole device vanished: every reading keeps its last value
    t.remove("/sys/class/hwmon/hwmon0");
    sensors::refresh(list);
    EXPECT_DOUBLE_EQ(list[0].value, 47.125);
    EXPECT_DOUBLE_EQ(list[3].value, 70.5);
}

// The signature tells whether the set of chips has changed since it was last taken, so it must
// stay equal while only values move.
TEST(Sensors, DevicesSignatureFollowsThePluggedChipsNotTheirValues) {
    // Here the class folder holds links into the device tree, as on a real system, and the
    // signature is built from those links.
    fixture::Tree t(R"(
        /sys/devices/platform/nct6775.656/hwmon/hwmon1/name = nct6798
        /sys/devices/platform/nct6775.656/hwmon/hwmon1/fan1_input = 900
        /sys/devices/pci0000:00/0000:00:18.3/hwmon/hwmon0/name = k10temp
        /sys/devices/pci0000:00/0000:00:18.3/hwmon/hwmon0/temp1_input = 45000
        /sys/class/hwmon/hwmon0 -> ../../devices/pci0000:00/0000:00:18.3/hwmon/hwmon0
        /sys/class/hwmon/hwmon1 -> ../../devices/platform/nct6775.656/hwmon/hwmon1
    )");
    fixture::Root r(t.root());
    const std::string plugged = sensors::devices_signature();
    // Each entry joins the hwmon name and its link target with "=". The name alone would not tell
    // which device is behind the number.
    EXPECT_NE(plugged.find("hwmon1=../../devices/platform/nct6775.656/hwmon/hwmon1"), std::string::npos) << plugged;

    t.file("/sys/devices/pci0000:00/0000:00:18.3/hwmon/hwmon0/temp1_input", "52000\n");
    EXPECT_EQ(sensors::devices_signature(), plugged) << "new values, same chips";

    // a USB sensor plugged in takes the next number
    t.file("/sys/class/hwmon/hwmon2/name", "corsairpsu\n");
    // hwmon2 is a plain folder here, not a link, and must still change the signature.
    const std::string more = sensors::devices_signature();
    EXPECT_NE(more, plugged);
    t.remove("/sys/class/hwmon/hwmon2");
    // With the chip gone the text is the same as at first, so it depends on the present state and
    // not on the changes in between.
    EXPECT_EQ(sensors::devices_signature(), plugged);

    // the same numbers, the chips found in the other order (a reboot, a
    // driver loaded later)
    t.remove("/sys/class/hwmon/hwmon0");
    t.remove("/sys/class/hwmon/hwmon1");
    // Both names exist again but with their targets swapped. A signature made of names only, or of
    // the targets without their names in sorted order, would miss this.
    t.link("/sys/class/hwmon/hwmon0", "../../devices/platform/nct6775.656/hwmon/hwmon1");
    t.link("/sys/class/hwmon/hwmon1", "../../devices/pci0000:00/0000:00:18.3/hwmon/hwmon0");
    EXPECT_NE(sensors::devices_signature(), plugged);

    // A second tree and root are set up while the first are still there. Without a hwmon folder
    // the signature is empty.
    fixture::Tree none("/sys/class/\n");
    fixture::Root r2(none.root());
    EXPECT_EQ(sensors::devices_signature(), "");
}

// parse_value turns a file's text into the unit of its kind, returns whether that worked, and
// writes the result only on success.
TEST(Sensors, ParseValue) {
    double v = -7;
    // White space around the number is allowed, since such files usually end in a line break.
    EXPECT_TRUE(sensors::parse_value(Kind::Temperature, " 45000\n", v));
    EXPECT_DOUBLE_EQ(v, 45);
    // A fraction is kept: 1500000.5 / 1000000 = 1.5000005.
    EXPECT_TRUE(sensors::parse_value(Kind::Power, "1500000.5", v));
    EXPECT_DOUBLE_EQ(v, 1.5000005);
    EXPECT_TRUE(sensors::parse_value(Kind::Voltage, "+3300", v));
    EXPECT_DOUBLE_EQ(v, 3.3);
    v = -7;
    // A digit must come first after the optional sign, so ".5", "-" and "- 1" fail. Fan is used
    // because its numbers are not scaled.
    for (const char* bad : {"", "-", ".5", "1..2", "1 2", "- 1", "0b1"})
        EXPECT_FALSE(sensors::parse_value(Kind::Fan, bad, v)) << bad;
    // v is shared by the whole loop, so this one check shows that none of the failed calls wrote
    // to it.
    EXPECT_DOUBLE_EQ(v, -7);
}

}  // namespace
