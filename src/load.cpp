#include "load.h"

#include <limits>

#include "util.h"

namespace load {

namespace {

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A field of decimal digits only; false for anything else and for values
// beyond 64 bits.
bool digits_u64(const char* p, size_t n, uint64_t& v) {
    if (n == 0) return false;
    uint64_t r = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        uint64_t d = static_cast<uint64_t>(p[i] - '0');
        constexpr uint64_t LIMIT = std::numeric_limits<uint64_t>::max() / 10;
        if (r > LIMIT || (r == LIMIT && d > std::numeric_limits<uint64_t>::max() % 10)) return false;
        r = r * 10 + d;
    }
    v = r;
    return true;
}

bool starts_cpu(const char* p, size_t n) { return n >= 3 && p[0] == 'c' && p[1] == 'p' && p[2] == 'u'; }

// The entry for `key`, found from `hint` onwards first: the processor lines
// come in ascending order, so the next entry is usually the one wanted.
template <class Map, class Value>
typename Map::iterator upsert(Map& m, typename Map::iterator& hint, int32_t key, const Value& v, bool& inserted) {
    if (hint == m.end() || hint->first != key) hint = m.lower_bound(key);
    inserted = hint == m.end() || hint->first != key;
    if (inserted) hint = m.emplace_hint(hint, key, v);
    typename Map::iterator found = hint;
    ++hint;
    return found;
}

uint64_t add_sat(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace

bool CpuLoad::parse_line(const char* p, size_t n, int32_t& cpu, Snapshot& snap) {
    if (!starts_cpu(p, n)) return false;
    // Fields split at blanks, empty ones dropped ("cpu  1 2" has three).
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
    // One read; the lines are parsed in place.
    const std::string all = util::read_file_raw("/proc/stat");
    auto prev_hint = m_prev.begin();
    auto load_hint = m_load.begin();
    size_t start = 0;
    while (start < all.size()) {
        size_t nl = all.find('\n', start);
        size_t end = nl == std::string::npos ? all.size() : nl;
        const char* line = all.data() + start;
        size_t len = end - start;
        start = end + 1;
        int32_t cpu = 0;
        Snapshot snap;
        if (!parse_line(line, len, cpu, snap)) {
            // The processor lines come first; the first line of another kind
            // ends them.
            if (starts_cpu(line, len)) continue;
            break;
        }
        if (cpu < 0) {
            if (m_prev_total.total != 0) {
                m_total = ratio(m_prev_total, snap);
                ++m_samples;
            }
            m_prev_total = snap;
            continue;
        }
        bool is_new = false;
        auto prev = upsert(m_prev, prev_hint, cpu, snap, is_new);
        if (!is_new) {
            bool unused = false;
            upsert(m_load, load_hint, cpu, -1.0, unused)->second = ratio(prev->second, snap);
            prev->second = snap;
        }
    }
}

double CpuLoad::of(int cpu) const {
    auto it = m_load.find(cpu);
    return it == m_load.end() ? -1 : it->second;
}

}  // namespace load
