// Load samplers over a made-up /proc/stat, for painters that show loads:
// each sample measures the busy shares the test asks for.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "fixture_kit.h"
#include "load.h"

namespace uikit {

// A made-up /proc/stat in a fixture tree: `cpus` processors, and each
// next() advances every counter line by 1000 ticks with the busy shares it
// is given, so a sampler reading it next measures exactly those shares
// (down to 0.001).
class StatFile {
public:
    StatFile(fixture::Tree& tree, int cpus) : m_tree(tree), m_busy(cpus + 1, 1000), m_idle(cpus + 1, 1000) {
        write();
    }
    // Every processor and the machine `busy` (0..1).
    void next(double busy) { next(std::vector<double>(m_busy.size() - 1, busy), busy); }
    // Processor i `busy[i]` (0 past the list's end), the machine `total`.
    void next(const std::vector<double>& busy, double total) {
        for (size_t i = 0; i + 1 < m_busy.size(); ++i) advance(i + 1, i < busy.size() ? busy[i] : 0);
        advance(0, total);
        write();
    }

private:
    void advance(size_t line, double share) {
        auto b = static_cast<uint64_t>(std::lround(share * 1000));
        m_busy[line] += b;
        m_idle[line] += 1000 - b;
    }
    void write() {
        std::string text;
        for (size_t i = 0; i < m_busy.size(); ++i)
            text += (i == 0 ? std::string("cpu ") : "cpu" + std::to_string(i - 1)) + " " + std::to_string(m_busy[i]) +
                    " 0 0 " + std::to_string(m_idle[i]) + " 0 0 0 0\n";
        m_tree.file("/proc/stat", text + "intr 1\n");
    }
    fixture::Tree& m_tree;
    std::vector<uint64_t> m_busy, m_idle;  // line 0: the machine, then each processor
};

// A load sampler over a StatFile of its own.
class FakeLoad {
public:
    // `cpus` processors, primed (no loads known until the first sample).
    explicit FakeLoad(int cpus = 1) : m_root(m_tree.root()), m_stat(m_tree, cpus) { load.sample(); }
    // The next sample: every processor and the machine `busy` (0..1).
    void sample(double busy) {
        m_stat.next(busy);
        load.sample();
    }
    // The next sample: processor i `busy[i]`, the machine `total`.
    void sample(const std::vector<double>& busy, double total) {
        m_stat.next(busy, total);
        load.sample();
    }
    load::CpuLoad load;

private:
    fixture::Tree m_tree;
    fixture::Root m_root;
    StatFile m_stat;
};

}  // namespace uikit
