#include "load.h"

#include <limits>

#include "util.h"

namespace load {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A field of decimal digits only; false for anything else and for values
// beyond 64 bits.
bool digits_u64(const char* p, size_t n, uint64_t& v) {
    if (n == 0) return false;
    uint64_t r = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        uint64_t d = static_cast<uint64_t>(p[i] - '0');
        if (r > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
        r = r * 10 + d;
    }
    v = r;
    return true;
}

uint64_t add_sat(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace

bool CpuLoad::parse_line(const std::string& line, int32_t& cpu, Snapshot& snap) {
    if (!util::starts_with(line, "cpu")) return false;
    // Fields split at blanks, empty ones dropped ("cpu  1 2" has three).
    const char* p = line.data();
    const size_t n = line.size();
    size_t i = 0;
    auto next = [&](const char*& start, size_t& len) {
        while (i < n && is_blank(p[i])) ++i;
        size_t s = i;
        while (i < n && !is_blank(p[i])) ++i;
        start = p + s;
        len = i - s;
        return len > 0;
    };
    const char* tag;
    size_t tag_len;
    next(tag, tag_len);

    // Counters 1 to 8: user, nice, system, idle, iowait, irq, softirq, steal.
    // Guest and guest_nice (9 and 10) are already part of user and nice, so
    // adding them would count guest time twice; fields past them are
    // ignored. A counter that is no number counts 0.
    uint64_t total = 0, idle = 0;
    int fields = 0;
    const char* f;
    size_t len;
    while (next(f, len)) {
        ++fields;
        if (fields > 8) continue;
        uint64_t v = 0;
        if (!digits_u64(f, len, v)) v = 0;
        total = add_sat(total, v);
        if (fields == 4 || fields == 5) idle = add_sat(idle, v);
    }
    if (fields < 4) return false;

    if (tag_len == 3) {
        cpu = -1;
    } else {
        uint64_t num = 0;
        if (!digits_u64(tag + 3, tag_len - 3, num) || num > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            return false;
        cpu = static_cast<int32_t>(num);
    }
    snap.total = total;
    snap.busy = total > idle ? total - idle : 0;
    return true;
}

double CpuLoad::ratio(const Snapshot& prev, const Snapshot& cur) {
    if (cur.total <= prev.total) return -1;
    double d_total = static_cast<double>(cur.total - prev.total);
    double d_busy = cur.busy > prev.busy ? static_cast<double>(cur.busy - prev.busy) : 0.0;
    double r = d_busy / d_total;
    return r < 0 ? 0 : (r > 1 ? 1 : r);
}

void CpuLoad::sample() {
    for (const std::string& line : util::read_lines("/proc/stat")) {
        int32_t cpu = 0;
        Snapshot snap;
        if (!parse_line(line, cpu, snap)) {
            // The processor lines come first; the first line of another kind
            // ends them.
            if (util::starts_with(line, "cpu")) continue;
            break;
        }
        if (cpu < 0) {
            if (m_prev_total.total != 0) m_total = ratio(m_prev_total, snap);
            m_prev_total = snap;
            continue;
        }
        auto prev = m_prev.find(cpu);
        if (prev != m_prev.end()) {
            m_load[cpu] = ratio(prev->second, snap);
            prev->second = snap;
        } else {
            m_prev.emplace(cpu, snap);
        }
    }
}

double CpuLoad::of(int cpu) const {
    auto it = m_load.find(cpu);
    return it == m_load.end() ? -1 : it->second;
}

}  // namespace load
