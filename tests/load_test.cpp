// The CPU load sampler over made-up /proc/stat files.
#include <gtest/gtest.h>

#include <string>

#include "fixture_kit.h"
#include "load.h"

namespace {

class Stat {
public:
    Stat() : m_root(m_tree.root()) {}
    void write(const std::string& text) { m_tree.file("/proc/stat", text); }
    load::CpuLoad s;

private:
    fixture::Tree m_tree;
    fixture::Root m_root;
};

const char* TAIL = "intr 12345 0 0 0\nctxt 999\nbtime 1700000000\n";

TEST(CpuLoad, UnknownUntilTwoSamplesWithElapsedTime) {
    Stat st;
    EXPECT_EQ(st.s.total(), -1);
    EXPECT_EQ(st.s.of(0), -1);
    std::string a = std::string("cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 100 0 100 800 0 0 0 0 0 0\n") + TAIL;
    st.write(a);
    st.s.sample();
    EXPECT_EQ(st.s.total(), -1);
    EXPECT_EQ(st.s.of(0), -1);
    st.s.sample();  // no tick elapsed
    EXPECT_EQ(st.s.total(), -1);
    EXPECT_EQ(st.s.of(0), -1);
    st.write(std::string("cpu  150 0 150 900 0 0 0 0 0 0\ncpu0 150 0 150 900 0 0 0 0 0 0\n") + TAIL);
    st.s.sample();
    EXPECT_DOUBLE_EQ(st.s.total(), 0.5);
    EXPECT_DOUBLE_EQ(st.s.of(0), 0.5);
    EXPECT_EQ(st.s.of(1), -1);  // never seen
}

// Readers such as the banner's history tell samples apart by their count:
// two samples with the same total are two samples.
TEST(CpuLoad, SamplesAreCountedEvenWhenTheTotalRepeats) {
    Stat st;
    EXPECT_EQ(st.s.samples(), 0u);
    st.write(std::string("cpu  100 0 0 100 0 0 0 0\n") + TAIL);
    st.s.sample();
    EXPECT_EQ(st.s.samples(), 0u) << "priming measures nothing";
    st.write(std::string("cpu  150 0 0 150 0 0 0 0\n") + TAIL);
    st.s.sample();
    EXPECT_DOUBLE_EQ(st.s.total(), 0.5);
    EXPECT_EQ(st.s.samples(), 1u);
    st.write(std::string("cpu  200 0 0 200 0 0 0 0\n") + TAIL);
    st.s.sample();
    EXPECT_DOUBLE_EQ(st.s.total(), 0.5);
    EXPECT_EQ(st.s.samples(), 2u);
    st.write("");  // unreadable: no sample
    st.s.sample();
    EXPECT_EQ(st.s.samples(), 2u);
}

TEST(CpuLoad, RatiosAcrossTheRange) {
    // cpu0 only idle and iowait grow, cpu1 only busy counters, cpu2 busy time
    // grows by more than the total (idle went back), cpu3 irq/softirq/steal.
    Stat st;
    st.write(std::string("cpu  0 0 0 0 0 0 0 0 0 0\n"
                         "cpu0 10 10 10 100 50 0 0 0\n"
                         "cpu1 10 10 10 100 50 0 0 0\n"
                         "cpu2 10 0 0 100 0 0 0 0\n"
                         "cpu3 0 0 0 100 0 0 0 0\n") + TAIL);
    st.s.sample();
    st.write(std::string("cpu  0 0 0 0 0 0 0 0 0 0\n"
                         "cpu0 10 10 10 160 90 0 0 0\n"
                         "cpu1 40 40 20 100 50 0 0 0\n"
                         "cpu2 100 0 0 50 0 0 0 0\n"
                         "cpu3 0 0 0 130 0 10 20 40\n") + TAIL);
    st.s.sample();
    EXPECT_DOUBLE_EQ(st.s.of(0), 0.0);
    EXPECT_DOUBLE_EQ(st.s.of(1), 1.0);
    EXPECT_DOUBLE_EQ(st.s.of(2), 1.0);  // busy delta 90 over total delta 40: clamped
    EXPECT_DOUBLE_EQ(st.s.of(3), 0.7);
    EXPECT_EQ(st.s.total(), -1);        // the all-processor line stood still
}

TEST(CpuLoad, GuestTimeIsNotCountedTwice) {
    // The kernel counts guest time inside user and guest_nice inside nice: a
    // processor running a guest half of the time shows 0.5, not 0.6.
    Stat st;
    st.write(std::string("cpu  10 0 0 10 0 0 0 0 0 0\ncpu0 0 0 0 0 0 0 0 0 0 0\n") + TAIL);
    st.s.sample();
    st.write(std::string("cpu  60 0 0 60 0 0 0 0 25 0\ncpu0 40 10 0 50 0 0 0 0 20 5\n") + TAIL);
    st.s.sample();
    EXPECT_DOUBLE_EQ(st.s.of(0), 0.5);
    EXPECT_DOUBLE_EQ(st.s.total(), 0.5);
}

TEST(CpuLoad, MalformedProcessorLinesAreSkipped) {
    Stat st;
    const char* first =
        "cpu  0 0 0 4\n"
        "cpu0 0 0 0 0\n"
        "cpu7 1 2 3\n"          // three counters
        "cpuX 0 0 0 0\n"        // no number
        "cpu-1 0 0 0 0\n"       // negative
        "cpu3x 0 0 0 0\n"       // trailing letter
        "cpu99999999999 0 0 0 0\n"  // beyond 32 bits
        "cpu1 0 0 0 0\n"
        "intr 1 2 3\n"
        "cpu2 0 0 0 0\n";       // after the processor lines: never read
    const char* second =
        "cpu  3 0 0 5\n"
        "cpu0 10 abc 0 10\n"    // a counter that is no number counts 0
        "cpu7 1 2 3\n"
        "cpuX 9 9 9 9\n"
        "cpu-1 9 9 9 9\n"
        "cpu3x 9 9 9 9\n"
        "cpu99999999999 9 9 9 9\n"
        "cpu1 0 0 5 5\n"
        "intr 1 2 3\n"
        "cpu2 9 9 9 9\n";
    st.write(first);
    st.s.sample();
    st.write(second);
    st.s.sample();
    EXPECT_DOUBLE_EQ(st.s.of(0), 0.5);
    EXPECT_DOUBLE_EQ(st.s.of(1), 0.5);
    EXPECT_DOUBLE_EQ(st.s.total(), 0.75);
    for (int cpu : {2, 3, 7, -1}) EXPECT_EQ(st.s.of(cpu), -1) << cpu;
}

TEST(CpuLoad, HotPlugAndBadFiles) {
    Stat st;
    st.write("cpu  0 0 0 0\ncpu0 0 0 0 10\ncpu1 0 0 0 10\ncpu2 0 0 0 10\nintr 0\n");
    st.s.sample();
    // cpu1 goes offline, cpu5 appears
    st.write("cpu  0 0 0 0\ncpu0 10 0 0 10\ncpu2 0 0 0 20\ncpu5 0 0 0 10\nintr 0\n");
    st.s.sample();
    EXPECT_DOUBLE_EQ(st.s.of(0), 1.0);
    EXPECT_EQ(st.s.of(1), -1);
    EXPECT_DOUBLE_EQ(st.s.of(2), 0.0);
    EXPECT_EQ(st.s.of(5), -1);
    // cpu1 comes back: its ratio covers the whole time since its last line
    st.write("cpu  0 0 0 0\ncpu0 10 0 0 20\ncpu1 30 0 0 20\ncpu2 0 0 0 20\ncpu5 10 0 0 10\nintr 0\n");
    st.s.sample();
    EXPECT_DOUBLE_EQ(st.s.of(1), 0.75);
    EXPECT_DOUBLE_EQ(st.s.of(5), 1.0);
    EXPECT_EQ(st.s.of(2), -1);  // stood still
    // cpu1 offline again: it keeps its last ratio
    st.write("cpu  0 0 0 0\ncpu0 10 0 0 30\nintr 0\n");
    st.s.sample();
    EXPECT_DOUBLE_EQ(st.s.of(1), 0.75);
    EXPECT_DOUBLE_EQ(st.s.of(0), 0.0);

    // empty, binary and missing files change nothing
    double before = st.s.of(0);
    for (const std::string& bad : {std::string(), std::string("\0\0\xff\n", 4), "cpu" + std::string(100000, 'x') + " 1 2 3 4\n"}) {
        st.write(bad);
        st.s.sample();
        EXPECT_EQ(st.s.of(0), before);
    }
}

TEST(CpuLoad, EnormousCountersGiveNoNonsense) {
    Stat st;
    st.write("cpu0 18446744073709551615 18446744073709551615 0 5\nintr 0\n");
    st.s.sample();
    st.write("cpu0 18446744073709551615 18446744073709551615 0 9\nintr 0\n");
    st.s.sample();
    double r = st.s.of(0);
    EXPECT_TRUE(r == -1 || (r >= 0 && r <= 1)) << r;
    st.write("cpu0 99999999999999999999999 0 0 5\nintr 0\n");
    st.s.sample();
    r = st.s.of(0);
    EXPECT_TRUE(r == -1 || (r >= 0 && r <= 1)) << r;
}

}  // namespace
