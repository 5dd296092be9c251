// Processor temperature from hwmon and package power from the powercap
// energy counter, on made-up trees and a clock the test sets.
#include <gtest/gtest.h>

#include <string>

#include "fixture_kit.h"
#include "probe_cpu_power.h"
#include "sensors.h"

namespace {

// ---- Temperature ------------------------------------------------------------

struct TempCase {
    // Printed by SCOPED_TRACE, so a failing comparison names the case it came from.
    const char* what;
    // One "path = text" entry per line, in the form fixture::Tree takes.
    const char* tree;
    // Degrees Celsius, while the files hold thousandths: 55250 becomes 55.25. The value -300
    // stands for "no temperature found".
    double want;
    // The label expected afterwards. Where nothing is found it is the starting text, because the
    // function must then leave the caller's string alone.
    const char* label;
};

// Two rules meet here. Normally the highest channel of the first usable device wins, but a Tctl
// beside a Tdie is left out even when it is higher: 72000 against 45000 gives 45, not 72.
const TempCase TEMP_CASES[] = {
    {"hottest channel with its label",
     R"(/sys/class/hwmon/hwmon0/name = k10temp
        /sys/class/hwmon/hwmon0/temp1_input = 51000
        /sys/class/hwmon/hwmon0/temp1_label = Tctl
        /sys/class/hwmon/hwmon0/temp3_input = 55250
        /sys/class/hwmon/hwmon0/temp3_label = Tccd1)",
     55.25, "Tccd1"},
    {"tie: the lower channel wins",
     R"(/sys/class/hwmon/hwmon0/name = coretemp
        /sys/class/hwmon/hwmon0/temp2_input = 60000
        /sys/class/hwmon/hwmon0/temp2_label = Core 0
        /sys/class/hwmon/hwmon0/temp3_input = 60000
        /sys/class/hwmon/hwmon0/temp3_label = Core 1)",
     60, "Core 0"},
    {"no label file: the chip name",
     R"(/sys/class/hwmon/hwmon0/name = cpu_thermal
        /sys/class/hwmon/hwmon0/temp1_input = 48000)",
     48, "cpu_thermal"},
    {"the first device in hwmon order, whatever the driver list says",
     R"(/sys/class/hwmon/hwmon2/name = zenpower
        /sys/class/hwmon/hwmon2/temp1_input = 40000
        /sys/class/hwmon/hwmon10/name = k10temp
        /sys/class/hwmon/hwmon10/temp1_input = 70000)",
     40, "zenpower"},
    {"names match exactly",
     R"(/sys/class/hwmon/hwmon0/name = coretemp0
        /sys/class/hwmon/hwmon0/temp1_input = 90000
        /sys/class/hwmon/hwmon1/name = k8temp
        /sys/class/hwmon/hwmon1/temp1_input = 35000)",
     35, "k8temp"},
    {"a device without readable channel is skipped",
     R"(/sys/class/hwmon/hwmon0/name = coretemp
        /sys/class/hwmon/hwmon0/temp1_label = Package id 0
        /sys/class/hwmon/hwmon0/temp2_input = \n
        /sys/class/hwmon/hwmon1/name = coretemp
        /sys/class/hwmon/hwmon1/temp1_input = 44000)",
     44, "coretemp"},
    {"channels 1 to 16",
     R"(/sys/class/hwmon/hwmon0/name = coretemp
        /sys/class/hwmon/hwmon0/temp1_input = 70000
        /sys/class/hwmon/hwmon0/temp1_label = Package id 0
        /sys/class/hwmon/hwmon0/temp16_input = 71000
        /sys/class/hwmon/hwmon0/temp16_label = Core 14
        /sys/class/hwmon/hwmon0/temp17_input = 80000
        /sys/class/hwmon/hwmon0/temp17_label = Core 15)",
     71, "Core 14"},
    {"values no sensor gives are not shown",
     R"(/sys/class/hwmon/hwmon0/name = k10temp
        /sys/class/hwmon/hwmon0/temp1_input = abc
        /sys/class/hwmon/hwmon0/temp2_input = -5000
        /sys/class/hwmon/hwmon0/temp3_input = 99999999999999
        /sys/class/hwmon/hwmon0/temp4_input = 42000x
        /sys/class/hwmon/hwmon0/temp5_input = 0x10000
        /sys/class/hwmon/hwmon1/name = coretemp
        /sys/class/hwmon/hwmon1/temp1_input = 39000)",
     39, "coretemp"},
    {"Tctl with an offset gives way to Tdie",
     R"(/sys/class/hwmon/hwmon0/name = k10temp
        /sys/class/hwmon/hwmon0/temp1_input = 72000
        /sys/class/hwmon/hwmon0/temp1_label = Tctl
        /sys/class/hwmon/hwmon0/temp2_input = 45000
        /sys/class/hwmon/hwmon0/temp2_label = Tdie
        /sys/class/hwmon/hwmon0/temp3_input = 44000
        /sys/class/hwmon/hwmon0/temp3_label = Tccd1)",
     45, "Tdie"},
    {"the same with zenpower",
     R"(/sys/class/hwmon/hwmon0/name = zenpower
        /sys/class/hwmon/hwmon0/temp1_input = 41000
        /sys/class/hwmon/hwmon0/temp1_label = Tdie
        /sys/class/hwmon/hwmon0/temp2_input = 68000
        /sys/class/hwmon/hwmon0/temp2_label = Tctl)",
     41, "Tdie"},
    {"Tctl alone is the temperature",
     R"(/sys/class/hwmon/hwmon0/name = k10temp
        /sys/class/hwmon/hwmon0/temp1_input = 52000
        /sys/class/hwmon/hwmon0/temp1_label = Tctl
        /sys/class/hwmon/hwmon0/temp3_input = 50000
        /sys/class/hwmon/hwmon0/temp3_label = Tccd1)",
     52, "Tctl"},
    {"nothing at all",
     R"(/sys/class/hwmon/hwmon0/name = nvme
        /sys/class/hwmon/hwmon0/temp1_input = 40000)",
     -300, "untouched"},
};

// Runs each tree through both overloads, the one that reads the files itself and the one that
// takes collected channels, so the two cannot drift apart.
TEST(CpuTemperature, Cases) {
    for (const TempCase& c : TEMP_CASES) {
        SCOPED_TRACE(c.what);
        fixture::Tree t(c.tree);
        fixture::Root r(t.root());
        std::string label = "untouched";
        // The label starts with a known text, which makes an unwanted write visible in the case
        // that finds nothing.
        EXPECT_DOUBLE_EQ(probe::cpu_temperature(&label), c.want);
        EXPECT_EQ(label, c.label);
        // A null label is allowed and must not change the figure.
        EXPECT_DOUBLE_EQ(probe::cpu_temperature(nullptr), c.want);
        // the same from the channels a page collection read once for all pages
        std::string from_list = "untouched";
        // sensors::collect() runs while the Root of this case is in force, so it reads the same
        // made-up tree.
        EXPECT_DOUBLE_EQ(probe::cpu_temperature(sensors::collect(), &from_list), c.want);
        EXPECT_EQ(from_list, c.label);
    }
    // A tree without any hwmon directory gives the same -300 as one with foreign drivers only.
    fixture::Tree empty("/sys/\n");
    fixture::Root r(empty.root());
    EXPECT_EQ(probe::cpu_temperature(nullptr), -300);
}

// ---- Package power ----------------------------------------------------------

int64_t g_now = 0;
// A plain function, so that it can be handed to set_rapl_clock; tests move time by writing g_now.
int64_t test_clock() { return g_now; }

// The counter state outlives a single test, so this fixture resets it on both sides and puts the
// test clock under it.
class Rapl : public ::testing::Test {
protected:
    void SetUp() override {
        probe::reset_rapl();
        probe::set_rapl_clock(test_clock);
        // Any start but 0 will do: a last_ms of 0 is what the tests read as "no sample taken yet".
        g_now = 5000;
    }
    void TearDown() override {
        probe::reset_rapl();
        // The clock is taken out again so that later tests do not run on a g_now that stands
        // still.
        probe::set_rapl_clock(nullptr);
    }
    // A package zone with the given counter, its maximum, and a core zone.
    void zone(const std::string& max = "262143328850") {
        // The core zone intel-rapl:0:0 and the bare intel-rapl directory are decoys: the search
        // has to settle on the zone named package-0.
        t.add("/sys/class/powercap/intel-rapl/enabled = 1\n"
              "/sys/class/powercap/intel-rapl:0:0/name = core\n"
              "/sys/class/powercap/intel-rapl:0:0/energy_uj = 5\n"
              "/sys/class/powercap/intel-rapl:0/name = package-0\n");
        // An empty max leaves the file out, which is the case of an unknown maximum.
        if (!max.empty()) t.file("/sys/class/powercap/intel-rapl:0/max_energy_range_uj", max + "\n");
        counter("1000000");
    }
    void counter(const std::string& text) { t.file("/sys/class/powercap/intel-rapl:0/energy_uj", text + "\n"); }
    // Sets the counter, moves the clock on and samples.
    double at(int64_t ms, const std::string& uj) {
        // Counter and clock are both set before the sample, since one sample pairs the energy with
        // the time of that moment.
        counter(uj);
        g_now = ms;
        probe::sample_rapl();
        // This is the figure held after the sample: -1 while unknown, and the previous figure when
        // the new sample was of no use.
        return probe::rapl().watt;
    }
    // Each test puts its own Root over this tree, and files changed later are seen by the next
    // sample.
    fixture::Tree t;
};

TEST_F(Rapl, FindsThePackageZoneOnce) {
    zone();
    fixture::Root r(t.root());
    const probe::RaplState& st = probe::rapl();
    EXPECT_EQ(st.path, "/sys/class/powercap/intel-rapl:0");
    EXPECT_TRUE(st.readable);
    EXPECT_EQ(st.max_uj, 262143328850u);
    EXPECT_EQ(st.watt, -1);
    // The same object comes back on every call, so a reference such as st follows later changes.
    EXPECT_EQ(&probe::rapl(), &st);

    // Without the reset the zone found above would be kept, and the empty tree would never be
    // searched.
    probe::reset_rapl();
    fixture::Tree none("/sys/class/\n");
    fixture::Root r2(none.root());
    EXPECT_EQ(probe::rapl().path, "");
    probe::sample_rapl();
    EXPECT_EQ(probe::rapl().watt, -1);
    EXPECT_EQ(probe::rapl().last_ms, 0);
    // searched once: a zone that appears later is not seen
    fixture::Root r3(t.root());
    EXPECT_EQ(probe::rapl().path, "");
}

TEST_F(Rapl, UnreadableCounterStaysUnknown) {
    zone();
    // Emptied before the first call of rapl(), because that call decides whether the counter is
    // readable. The good texts written later no longer change the answer.
    counter("");
    fixture::Root r(t.root());
    EXPECT_FALSE(probe::rapl().readable);
    EXPECT_EQ(at(6000, "1000"), -1);
    EXPECT_EQ(at(7000, "26000000"), -1);
    EXPECT_EQ(probe::rapl().last_ms, 0);
}

TEST_F(Rapl, PowerBetweenTwoSamples) {
    zone();
    fixture::Root r(t.root());
    EXPECT_EQ(at(5000, "1000000"), -1);    // primes
    // 26000000 - 1000000 microjoules are 25 J, in one second 25 W.
    EXPECT_DOUBLE_EQ(at(6000, "26000000"), 25.0);
    // 20 J over two seconds, so the time between the samples counts and not a fixed tick.
    EXPECT_DOUBLE_EQ(at(8000, "46000000"), 10.0);
}

TEST_F(Rapl, WrapWithAndWithoutKnownMaximum) {
    zone("100000000");  // wraps at 100 J
    fixture::Root r(t.root());
    at(5000, "90000000");
    EXPECT_DOUBLE_EQ(at(6000, "5000000"), 15.0);  // 10 J to the wrap, 5 J after it

    probe::reset_rapl();
    // Removed after the reset, so that the new search finds the zone without a maximum.
    t.remove("/sys/class/powercap/intel-rapl:0/max_energy_range_uj");
    at(10000, "90000000");
    EXPECT_DOUBLE_EQ(at(11000, "95000000"), 5.0);
    // wrapped, maximum unknown: no false 0 W, the last figure stays
    EXPECT_DOUBLE_EQ(at(12000, "3000000"), 5.0);
    // 10 J - 3 J in one second: the wrapped sample gave no figure but did become the new
    // reference.
    EXPECT_DOUBLE_EQ(at(13000, "10000000"), 7.0);

    // a counter beyond the stated maximum: the maximum is not trusted
    probe::reset_rapl();
    t.file("/sys/class/powercap/intel-rapl:0/max_energy_range_uj", "1000");
    at(20000, "90000000");
    // A reset came before, so there is no last figure to keep and the answer is -1.
    EXPECT_EQ(at(21000, "5000000"), -1);
}

TEST_F(Rapl, NoSpikes) {
    zone("262143328850");
    fixture::Root r(t.root());
    at(5000, "200000000000");
    EXPECT_DOUBLE_EQ(at(6000, "200030000000"), 30.0);
    // the counter started again from nearly 0: as a wrap that would be 62 kW
    EXPECT_DOUBLE_EQ(at(7000, "1000"), 30.0);
    // 20001000 - 1000 is 20 J. The restarted counter was taken as reference although its own
    // figure was refused.
    EXPECT_DOUBLE_EQ(at(8000, "20001000"), 20.0);
}

TEST_F(Rapl, ShortIntervalsAndStalledCounters) {
    zone();
    fixture::Root r(t.root());
    at(5000, "1000000");
    // 40 ms later: too short, and the reference stays where it was
    EXPECT_EQ(at(5040, "2000000"), -1);
    EXPECT_EQ(probe::rapl().last_ms, 5000);
    // 10 J since the sample at 5000, one full second; measured from 5040 it would be 9 J over 960
    // ms.
    EXPECT_DOUBLE_EQ(at(6000, "11000000"), 10.0);
    // the counter did not move for a second: not a 0 W measurement
    EXPECT_DOUBLE_EQ(at(7000, "11000000"), 10.0);
    EXPECT_DOUBLE_EQ(at(8000, "19000000"), 4.0);  // 8 J over the two seconds
    // the clock went back: primes again
    EXPECT_DOUBLE_EQ(at(1000, "20000000"), 4.0);
    EXPECT_EQ(probe::rapl().last_ms, 1000);
    // 6 J over the second since the clock went back, which shows that the sample at 1000 was taken
    // as reference.
    EXPECT_DOUBLE_EQ(at(2000, "26000000"), 6.0);
}

TEST_F(Rapl, BadCounterTextIsNoSample) {
    zone();
    fixture::Root r(t.root());
    at(5000, "1000000");
    EXPECT_DOUBLE_EQ(at(6000, "3000000"), 2.0);
    // Texts such as "12abc" and "1e9" begin with digits and must not be read as 12 or 1; the long
    // one does not fit 64 bits.
    for (const char* bad : {"", "garbage", "-5", "12abc", "99999999999999999999999", "1e9"}) {
        SCOPED_TRACE(bad);
        // The time moves on with each bad text, from 7000 to 12000, while the reference stays at
        // 6000.
        EXPECT_DOUBLE_EQ(at(g_now + 1000, bad), 2.0);
        EXPECT_EQ(probe::rapl().last_uj, 3000000u);
    }
    EXPECT_DOUBLE_EQ(at(g_now + 1000, "10000000"), 1.0);  // 7 J over the seven seconds since
}

}  // namespace
