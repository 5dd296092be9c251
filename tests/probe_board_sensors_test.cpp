// The mainboard page's measured values: the sensors card, thermal zones and
// cooling devices, and the live refresh of uptime, sensors and zones.
#include <gtest/gtest.h>

#include "board_kit.h"
#include "fixture_kit.h"
#include "probe_board.h"
#include "util.h"

namespace {

using board_kit::card;
using board_kit::rows_of;
using board_kit::value;
using probe::Page;
using sensors::Kind;
using Strings = std::vector<std::string>;

class BoardSensors : public board_kit::BoardTest {};

// Builds a processor reading with a fixed place and path, so that the texts differ by kind and
// value. A crit of 0, the default, stands for a channel without a limit and leaves the bracketed
// maximum off its row.
sensors::Reading reading(Kind kind, double value, double crit = 0) {
    sensors::Reading r;
    r.kind = kind;
    r.place = "Processor";
    r.value = value;
    r.crit = crit;
    r.path = "/sys/class/hwmon/hwmon0/x_input";
    return r;
}

// The kind sets the unit and the decimals: one for temperature and power, two for current, three
// for voltage, none for a fan. A fan's fraction is cut off, so 1234.7 shows as 1,234 and not
// 1,235.
TEST_F(BoardSensors, ValueTextsByKindInTheLanguagesSeparators) {
    const struct {
        sensors::Reading r;
        const char* en;
        const char* de;
    } cases[] = {
        {reading(Kind::Temperature, 45), "45.0 \u00b0C", "45,0 \u00b0C"},
        {reading(Kind::Fan, 1234.7), "1,234 min\u207b\u00b9", "1.234 min\u207b\u00b9"},
        {reading(Kind::Voltage, 1.2), "1.200 V", "1,200 V"},
        {reading(Kind::Voltage, -12.1), "-12.100 V", "-12,100 V"},
        {reading(Kind::Current, 0.5), "0.50 A", "0,50 A"},
        {reading(Kind::Power, 12.34), "12.3 W", "12,3 W"},
    };
    for (const auto& c : cases) EXPECT_EQ(probe::board::sensor_text(c.r), c.en);
    // The first separator is the decimal sign, the second groups thousands. They apply from here
    // on, so the English texts have to be compared before this object is made.
    fixture::Separators de(",", ".");
    for (const auto& c : cases) EXPECT_EQ(probe::board::sensor_text(c.r), c.de);
}

// A row is named by place and label with two spaces between them; a label equal to the place is
// dropped, as in the second row. The limit 100 is shown without decimals. The braces hold the live
// key, which carries the channel's full path and so stays distinct when two channels share a
// place.
TEST_F(BoardSensors, OneRowPerChannelWithItsPlaceLabelAndLimit) {
    sensors::Reading tctl = reading(Kind::Temperature, 45, 100);
    tctl.label = "Tctl";
    tctl.path = "/sys/class/hwmon/hwmon2/temp1_input";
    sensors::Reading same = reading(Kind::Temperature, 45);
    same.label = "Processor";
    same.path = "/sys/class/hwmon/hwmon2/temp3_input";
    sensors::Reading fan = reading(Kind::Fan, 900, 2000);  // crit of a fan is no temperature limit
    fan.place = "nct6798";
    fan.label = "CPU_FAN";
    fan.path = "/sys/class/hwmon/hwmon4/fan1_input";
    probe::Card c = probe::board::sensors_card({tctl, same, fan});
    EXPECT_EQ(rows_of(&c), (Strings{
                               "Processor  Tctl=45.0 \u00b0C [max 100 \u00b0C] {sensor:/sys/class/hwmon/hwmon2/temp1_input}",
                               "Processor=45.0 \u00b0C {sensor:/sys/class/hwmon/hwmon2/temp3_input}",
                               "nct6798  CPU_FAN=900 min\u207b\u00b9 {sensor:/sys/class/hwmon/hwmon4/fan1_input}",
                           }));
    EXPECT_EQ(c.rows[0].note, "/sys/class/hwmon/hwmon2/temp1_input");
    EXPECT_TRUE(probe::board::sensors_card({}).empty());
}

// The text is thousandths of a degree with an optional sign and a trailing newline: 27800 gives
// 27.8. Zero counts as no reading, and so does what lies outside the plausible range: -273100
// passes, -273150 and 1000001 do not. 4294967291 is 2^32 - 5, which is how -5 looks as an unsigned
// 32-bit number.
TEST_F(BoardSensors, ZoneTemperatures) {
    const struct {
        const char* text;
        bool ok;
        double c;
    } cases[] = {
        {"27800", true, 27.8}, {"-5000\n", true, -5}, {"+1000", true, 1}, {"-273100", true, -273.1},
        {"0", false, 0},       {"", false, 0},        {"-273150", false, 0}, {"1000001", false, 0},
        {"4294967291", false, 0},  // a negative reading written unsigned
        {"27.8", false, 0},    {"abc", false, 0},     {"-", false, 0},
    };
    for (const auto& c : cases) {
        double v = 12345;
        EXPECT_EQ(probe::board::zone_celsius(c.text, v), c.ok) << c.text;
        if (c.ok) EXPECT_DOUBLE_EQ(v, c.c) << c.text;
        else EXPECT_EQ(v, 12345) << c.text;
    }
}

// Zones 10 and 9 stand in reverse so that the order of the tree cannot pass for the order of the
// rows. Zone 1 and cooling device 4 have an empty type, zone 4 reads 0, and cooling device 2 has
// no max_state.
const char ZONES[] = R"(
    /sys/class/thermal/thermal_zone0/type = acpitz\n
    /sys/class/thermal/thermal_zone0/temp = 27800\n
    /sys/class/thermal/thermal_zone0/trip_point_0_type = passive\n
    /sys/class/thermal/thermal_zone0/trip_point_0_temp = 90000\n
    /sys/class/thermal/thermal_zone0/trip_point_1_type = critical\n
    /sys/class/thermal/thermal_zone0/trip_point_1_temp = 105000\n
    /sys/class/thermal/thermal_zone1/type = \n
    /sys/class/thermal/thermal_zone1/temp = 40000\n
    /sys/class/thermal/thermal_zone2/type = Processor\n
    /sys/class/thermal/thermal_zone2/temp = 45000\n
    /sys/class/thermal/thermal_zone2/trip_point_0_type = critical\n
    /sys/class/thermal/thermal_zone2/trip_point_0_temp = 0\n
    /sys/class/thermal/thermal_zone2/trip_point_1_type = critical\n
    /sys/class/thermal/thermal_zone2/trip_point_1_temp = 99000\n
    /sys/class/thermal/thermal_zone3/type = outdoor-ambient\n
    /sys/class/thermal/thermal_zone3/temp = -12500\n
    /sys/class/thermal/thermal_zone4/type = iwlwifi_1\n
    /sys/class/thermal/thermal_zone4/temp = 0\n
    /sys/class/thermal/thermal_zone10/type = Battery\n
    /sys/class/thermal/thermal_zone10/temp = 31000\n
    /sys/class/thermal/thermal_zone9/type = Memory\n
    /sys/class/thermal/thermal_zone9/temp = 52000\n
    /sys/class/thermal/cooling_device0/type = Processor\n
    /sys/class/thermal/cooling_device0/cur_state = 0\n
    /sys/class/thermal/cooling_device0/max_state = 10\n
    /sys/class/thermal/cooling_device1/type = Processor\n
    /sys/class/thermal/cooling_device1/cur_state = 3\n
    /sys/class/thermal/cooling_device1/max_state = 10\n
    /sys/class/thermal/cooling_device2/type = pcie_cooling_0000:00:1c.0\n
    /sys/class/thermal/cooling_device2/cur_state = 0\n
    /sys/class/thermal/cooling_device3/type = pcie_cooling_0000:00:1d.0\n
    /sys/class/thermal/cooling_device3/cur_state = 1\n
    /sys/class/thermal/cooling_device3/max_state = 4\n
    /sys/class/thermal/cooling_device4/type = \n
    /sys/class/thermal/cooling_device5/type = Fan\n
)";

// Zones without a type or with a reading of 0 get no row, and the rest come in numeric order, 9
// before 10. The maximum is taken from the critical trip point: zone 0 shows 105, not the 90 of
// its passive one.
TEST_F(BoardSensors, ThermalZonesAndCoolingDevices) {
    fixture::Tree t(ZONES);
    Page p = collect(t.root());
    // Cooling devices are merged by type into one row of active devices over all of them: the two
    // Processor devices have states 0 and 3, which makes 1 / 2. The PCIe types lose their address
    // suffix and so share a row, whose maximum of 4 comes from the one device that has a
    // max_state.
    EXPECT_EQ(rows_of(card(p, "tree.thermal_zones")),
              (Strings{
                  "acpitz=27.8 \u00b0C [max 105 \u00b0C] {thermal:thermal_zone0}",
                  "Processor=45.0 \u00b0C {thermal:thermal_zone2}",  // its first critical point has no temperature
                  "outdoor-ambient=-12.5 \u00b0C {thermal:thermal_zone3}",
                  "Memory=52.0 \u00b0C {thermal:thermal_zone9}",
                  "Power supply=31.0 \u00b0C {thermal:thermal_zone10}",
                  "Fan=0 / 1",
                  "Processor=1 / 2 [max 10]",
                  "pcie_cooling=1 / 2 [max 4]",
              }));
    EXPECT_EQ(card(p, "tree.thermal_zones")->rows[0].note, "/sys/class/thermal/thermal_zone0");
    // Index 5 is the first cooling row, after five zones. Such a row may cover several
    // directories, so its note is the general name and not one path.
    EXPECT_EQ(card(p, "tree.thermal_zones")->rows[5].note, "cooling_device");
    EXPECT_EQ(card(p, "tree.sensors"), nullptr) << "no hwmon channels";

    fixture::Tree none("/sys/class/thermal/thermal_zone0/type = acpitz\n/sys/class/thermal/thermal_zone0/temp = 0\n");
    EXPECT_EQ(card(collect(none.root()), "tree.thermal_zones"), nullptr);
}

// ---- live refresh ---------------------------------------------------------------

const std::string K10 = "/sys/devices/pci0000:00/0000:00:18.3/hwmon/hwmon0";
const std::string NCT = "/sys/devices/platform/nct6775.656/hwmon/hwmon1";
// The path sorts between the two others: 18.3 before 1d.0, and pci before platform. The hot-plug
// test needs this to put new channels in the middle of the list.
const std::string EGPU = "/sys/devices/pci0000:00/0000:00:1d.0/0000:05:00.0/hwmon/hwmon2";

// A processor's chip and a board's chip in their device directories (which
// end in the hwmonN of their class links): a temperature, a fan, a voltage.
void chips(fixture::Tree& t, const std::string& k10, const std::string& nct, const char* temp, const char* fan,
           const char* volt) {
    t.file(k10 + "/name", "k10temp\n");
    t.file(k10 + "/temp1_input", temp);
    t.file(k10 + "/temp1_label", "Tctl\n");
    t.file(nct + "/name", "nct6798\n");
    // The board's chip has no label files, so its fan and its voltage rows are both called nct6798
    // and just their live keys tell them apart.
    t.file(nct + "/fan1_input", fan);
    t.file(nct + "/in0_input", volt);
    // The link takes the directory's last name, and its target drops the 12 characters of
    // /sys/devices: K10 becomes ../../devices/pci0000:00/0000:00:18.3/hwmon/hwmon0, seen from
    // /sys/class/hwmon. Both paths therefore have to begin with /sys/devices and end in hwmonN.
    for (const std::string& dir : {k10, nct})
        t.link("/sys/class/hwmon/" + dir.substr(dir.rfind('/') + 1), "../../devices" + dir.substr(12));
}

// Two chips behind their class links, two thermal zones, an uptime.
void machine(fixture::Tree& t) {
    chips(t, K10, NCT, "45250\n", "900\n", "1200\n");
    t.file("/sys/class/thermal/thermal_zone0/type", "acpitz\n");
    t.file("/sys/class/thermal/thermal_zone0/temp", "27800\n");
    t.file("/sys/class/thermal/thermal_zone1/type", "x86_pkg_temp\n");
    t.file("/sys/class/thermal/thermal_zone1/temp", "44000\n");
    t.file("/proc/uptime", "86399.99 1.00\n");
}

TEST_F(BoardSensors, RefreshRewritesUptimeSensorsAndZonesInPlace) {
    fixture::Tree t;
    machine(t);
    Page p = collect(t.root());
    // refresh_live_board takes the page but no root, so this object has to stay alive while the
    // refreshes run, or they would not read the fixture tree.
    fixture::Root root(t.root());
    probe::refresh_live_board(p);  // whatever an earlier test left in the refresher
    const probe::Card* s = card(p, "tree.sensors");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->rows.size(), 3u);
    // The address of the row storage, compared after the refresh: a refresher that rebuilt the
    // vector could show the right texts and still fail.
    const probe::Row* rows = s->rows.data();
    EXPECT_EQ(value(card(p, "sec.kernel"), "Uptime"), "23:59:59");

    t.file("/proc/uptime", "86400.20 1.00\n");
    t.file(K10 + "/temp1_input", "51000\n");
    t.file(NCT + "/fan1_input", "1234\n");
    t.file(NCT + "/in0_input", "garbage\n");  // keeps its value
    t.file("/sys/class/thermal/thermal_zone0/temp", "-3000\n");
    t.file("/sys/class/thermal/thermal_zone1/temp", "0\n");  // no reading: keeps its value
    probe::refresh_live_board(p);
    EXPECT_EQ(value(card(p, "sec.kernel"), "Uptime"), "1 d 00:00:00");
    EXPECT_EQ(rows_of(card(p, "tree.sensors")),
              (Strings{"Processor  Tctl=51.0 \u00b0C {sensor:" + K10 + "/temp1_input}",
                       "nct6798=1,234 min\u207b\u00b9 {sensor:" + NCT + "/fan1_input}",
                       "nct6798=1.200 V {sensor:" + NCT + "/in0_input}"}));
    EXPECT_EQ(value(card(p, "tree.thermal_zones"), "acpitz"), "-3.0 \u00b0C") << "below zero, never unsigned";
    EXPECT_EQ(value(card(p, "tree.thermal_zones"), "x86_pkg_temp"), "44.0 \u00b0C");
    EXPECT_EQ(card(p, "tree.sensors")->rows.data(), rows) << "rows rewritten in place";

    // the zone's number now belongs to another zone (one went, another came)
    t.file("/sys/class/thermal/thermal_zone1/type", "iwlwifi_1\n");
    // The temperature is valid this time, so the changed type is the sole reason to leave the row
    // alone: a refresh has to match the zone's type as well as its number, or 38.0 would appear
    // under x86_pkg_temp.
    t.file("/sys/class/thermal/thermal_zone1/temp", "38000\n");
    probe::refresh_live_board(p);
    EXPECT_EQ(value(card(p, "tree.thermal_zones"), "x86_pkg_temp"), "44.0 \u00b0C");

    // unreadable files and a vanished uptime keep what the rows show
    t.remove(NCT + "/fan1_input");
    t.remove("/proc/uptime");
    t.remove("/sys/class/thermal/thermal_zone0");
    probe::refresh_live_board(p);
    EXPECT_EQ(value(card(p, "tree.sensors"), "nct6798"), "1,234 min\u207b\u00b9");
    EXPECT_EQ(value(card(p, "sec.kernel"), "Uptime"), "1 d 00:00:00");
    EXPECT_EQ(value(card(p, "tree.thermal_zones"), "acpitz"), "-3.0 \u00b0C");
}

// The rows follow their own channels whatever happens to the chips: a chip
// plugged in, the chips found in the other order, a chip unplugged. A row
// never shows another channel's value or unit.
TEST_F(BoardSensors, RowsFollowTheirChannelThroughHotPlugAndRenumbering) {
    fixture::Tree t;
    machine(t);
    Page p = collect(t.root());
    fixture::Root root(t.root());
    probe::refresh_live_board(p);
    // Looks the card up afresh on each call, through a reference to p, so it still works after p
    // is replaced by a newly collected page.
    auto sensor_rows = [&] { return rows_of(card(p, "tree.sensors")); };
    const Strings first = sensor_rows();

    // a graphics card plugged in (over Thunderbolt) as hwmon2: its channels
    // sort before the fan's, and the page built before knows nothing of them
    t.file(EGPU + "/name", "amdgpu\n");
    t.file(EGPU + "/temp1_input", "70000\n");
    t.link("/sys/class/hwmon/hwmon2", "../../devices/pci0000:00/0000:00:1d.0/0000:05:00.0/hwmon/hwmon2");
    probe::refresh_live_board(p);
    // The new temperature now stands second among the channels. Matching rows to channels by
    // position would put 70.0 °C into the fan's row; matching by path leaves the rows as they
    // were.
    EXPECT_EQ(sensor_rows(), first);

    // after a reboot the same chips come up in the other order; a page built
    // then names the paths of the new order
    t.remove("/sys/class/hwmon/hwmon0");
    t.remove("/sys/class/hwmon/hwmon1");
    t.remove("/sys/class/hwmon/hwmon2");
    const std::string K10b = "/sys/devices/pci0000:00/0000:00:18.3/hwmon/hwmon1";
    const std::string NCTb = "/sys/devices/platform/nct6775.656/hwmon/hwmon0";
    t.remove(K10);
    t.remove(NCT);
    chips(t, K10b, NCTb, "60000\n", "1500\n", "3300\n");
    p = collect(t.root());
    probe::refresh_live_board(p);
    t.file(K10b + "/temp1_input", "61500\n");
    t.file(NCTb + "/fan1_input", "1600\n");
    probe::refresh_live_board(p);
    EXPECT_EQ(sensor_rows(), (Strings{"Processor  Tctl=61.5 \u00b0C {sensor:" + K10b + "/temp1_input}",
                                      "nct6798=1,600 min\u207b\u00b9 {sensor:" + NCTb + "/fan1_input}",
                                      "nct6798=3.300 V {sensor:" + NCTb + "/in0_input}"}));

    // the fan's chip unplugged: its rows keep their last values
    t.remove("/sys/class/hwmon/hwmon0");
    t.remove(NCTb);
    t.file(K10b + "/temp1_input", "62000\n");
    probe::refresh_live_board(p);
    EXPECT_EQ(sensor_rows(), (Strings{"Processor  Tctl=62.0 \u00b0C {sensor:" + K10b + "/temp1_input}",
                                      "nct6798=1,600 min\u207b\u00b9 {sensor:" + NCTb + "/fan1_input}",
                                      "nct6798=3.300 V {sensor:" + NCTb + "/in0_input}"}));
}

TEST_F(BoardSensors, ChannelsThatAppearLaterAreFoundByTheRefresher) {
    fixture::Tree t("/proc/uptime = 10.00 1.00\n");
    fixture::Root root(t.root());
    Page p;
    probe::refresh_live_board(p);  // no hwmon at all: nothing to do, and no failure
    // a page built with a sensor while the refresher still has none
    t.file("/sys/class/hwmon/hwmon0/name", "k10temp\n");
    t.file("/sys/class/hwmon/hwmon0/temp1_input", "40000\n");
    // The fixture root is already set, so the page is collected without naming it. The row starts
    // at 40.0, and the 41.0 below can come from the refresh alone.
    p = probe::collect_board();
    t.file("/sys/class/hwmon/hwmon0/temp1_input", "41000\n");
    probe::refresh_live_board(p);
    EXPECT_EQ(value(card(p, "tree.sensors"), "Processor"), "41.0 \u00b0C");
}

}  // namespace
