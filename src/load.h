// load::CpuLoad: how busy each logical processor and the whole machine were
// between the last two samples of the kernel's time counters (/proc/stat).
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace load {

class CpuLoad {
public:
    // Reads /proc/stat once and updates the ratios; the first sample only
    // primes. An unreadable file changes nothing.
    void sample();
    // Busy share 0..1 of logical processor `cpu` over the last interval; -1
    // while unknown (never sampled twice, no time elapsed, counters went back).
    double of(int cpu) const;
    // Busy share 0..1 of the whole machine; -1 while unknown.
    double total() const { return m_total; }
    // How many samples have measured the machine total so far (the priming
    // one not counted). Grows by one per such sample, even when the total
    // came out the same as before, so a reader can tell a new sample from
    // an old one.
    uint64_t samples() const { return m_samples; }

    // Cumulative clock ticks of one processor line.
    struct Snapshot {
        uint64_t busy = 0;   // not idle: total minus idle and iowait
        uint64_t total = 0;  // user, nice, system, idle, iowait, irq, softirq, steal
    };

private:
    // One /proc/stat line: its CPU number (-1 for the all-processor line) and
    // counters; false when it is no processor line with at least 4 counters.
    static bool parse_line(const char* line, size_t len, int32_t& cpu, Snapshot& snap);
    static double ratio(const Snapshot& prev, const Snapshot& cur);

    std::map<int32_t, Snapshot> m_prev;  // counters of each processor's last read line
    std::map<int32_t, double> m_load;    // last ratio of each processor
    Snapshot m_prev_total;
    double m_total = -1;
    uint64_t m_samples = 0;
};

}  // namespace load
