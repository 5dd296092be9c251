/*
 * Sends every CPUID call through one replaceable function pointer, so the processor, a recorded
 * dump or nothing at all can answer the same code. The first info() fills a cached record, and its
 * two highest-leaf values bound what query(), query_sub() and tlbs() may ask afterwards. A change
 * of source drops that record, because bounds learned from one source do not hold for another.
 * Source and record are shared without a lock, so a change must not overlap with a query.
 */
#include "x86id.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "util.h"

namespace cpuid {

namespace {

bool processor(uint32_t leaf, uint32_t subleaf, Regs& out, void*) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
#if defined(__i386__)
    // 32-bit processors older than the 486 lack the instruction.
    if (!__get_cpuid_max(0, nullptr)) return false;
#endif
    // The count form also loads ECX, which leaves with sub-leaves read as an input.
    __cpuid_count(leaf, subleaf, a, b, c, d);
    out.eax = a;
    out.ebx = b;
    out.ecx = c;
    out.edx = d;
    return true;
#else
    (void)leaf;
    (void)subleaf;
    (void)out;
    // On other architectures no leaf is answered, so info() stays invalid and callers need no
    // platform checks.
    return false;
#endif
}

Source g_source = processor;
void* g_user = nullptr;

struct State {
    Info info;
    bool filled = false;
};

State& state() {
    static State s;
    return s;
}

// One CPUID call without any range check.
bool raw(uint32_t leaf, uint32_t subleaf, Regs& out) { return g_source(leaf, subleaf, out, g_user); }

// Bit 31 selects the range. A bound of 0 refuses the whole range, and 40000000h is measured
// against the basic bound, which is why fill() asks for it through raw().
bool in_range(const Info& in, uint32_t leaf) {
    uint32_t bound = (leaf & 0x80000000u) ? in.max_ext_leaf : in.max_leaf;
    return bound != 0 && leaf <= bound;
}

// The range test comes first because a processor may answer a leaf above its maximum with another
// leaf's data instead of failing.
bool checked(const Info& in, uint32_t leaf, uint32_t subleaf, Regs& out) {
    return in_range(in, leaf) && raw(leaf, subleaf, out);
}

// The bytes of each register, lowest first, without zero bytes.
void append_regs(std::string& s, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // Lowest byte first: 756E6547h gives "Genu".
    for (uint32_t v : {a, b, c, d}) {
        for (int i = 0; i < 4; ++i) {
            char ch = static_cast<char>((v >> (8 * i)) & 0xFF);
            if (ch != 0) s += ch;
        }
    }
}

// `count` must stay below 32, or the shift is undefined.
uint32_t bits(uint32_t v, int lo, int count) { return (v >> lo) & ((1u << count) - 1u); }

void fill(Info& in) {
    Regs r;
    // Leaf 0 and leaf 80000000h bound their own ranges, so they are read
    // before any range is known.
    if (!raw(0, 0, r) || r.eax == 0) return;
    in.max_leaf = r.eax;
    in.valid = true;
    // Leaf 0 stores its text in the order EBX, EDX, ECX; the final 0 adds nothing.
    append_regs(in.vendor, r.ebx, r.edx, r.ecx, 0);

    Regs ext;
    // An answer below 80000000h means there is no extended range; the bound then stays 0 and every
    // extended leaf is refused.
    if (raw(0x80000000u, 0, ext) && ext.eax >= 0x80000000u) in.max_ext_leaf = ext.eax;

    bool hypervisor_bit = false;
    if (checked(in, 1, 0, r)) {
        in.stepping = bits(r.eax, 0, 4);
        in.base_model = bits(r.eax, 4, 4);
        in.base_family = bits(r.eax, 8, 4);
        in.family = in.base_family;
        in.model = in.base_model;
        // The extended family is added for base family 15 alone: EAX 00A20F10h gives family 15 +
        // 10 = 25 and model 2 * 16 + 1 = 33.
        if (in.base_family == 15) in.family = 15 + bits(r.eax, 20, 8);
        // The extended model counts from family 6 on, as the kernel takes it
        // for /proc/cpuinfo: Zhaoxin's family 7 uses it too (model 5Bh).
        if (in.base_family >= 6) in.model = bits(r.eax, 16, 4) * 16 + in.base_model;
        // The field counts units of 8 bytes: 8 means 64 bytes.
        in.clflush_size = bits(r.ebx, 8, 8) * 8;
        in.initial_apic = bits(r.ebx, 24, 8);
        hypervisor_bit = (r.ecx >> 31) & 1u;
    }

    if (in.max_ext_leaf >= 0x80000004u) {
        std::string b;
        for (uint32_t leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf) {
            Regs p;
            if (checked(in, leaf, 0, p)) append_regs(b, p.eax, p.ebx, p.ecx, p.edx);
        }
        in.brand = util::trim(b);
    }

    if (in.max_leaf >= 0x16 && checked(in, 0x16, 0, r)) {
        in.base_mhz = bits(r.eax, 0, 16);
        in.max_mhz = bits(r.ebx, 0, 16);
        in.bus_mhz = bits(r.ecx, 0, 16);
    }

    if (in.max_ext_leaf >= 0x80000008u && checked(in, 0x80000008u, 0, r)) {
        in.phys_addr_bits = bits(r.eax, 0, 8);
        in.virt_addr_bits = bits(r.eax, 8, 8);
    }
    if (in.max_ext_leaf >= 0x8000001Eu && checked(in, 0x8000001Eu, 0, r))
        in.amd_threads_per_unit = bits(r.ebx, 8, 8) + 1;

    if (in.max_ext_leaf >= 0x80000007u && checked(in, 0x80000007u, 0, r))
        in.invariant_tsc = (r.edx >> 8) & 1u;

    // The hypervisor range lies above every basic leaf a processor reports;
    // it is asked whenever leaf 1 says a hypervisor is present.
    if (hypervisor_bit && raw(0x40000000u, 0, r) && r.ebx != 0) {
        std::string h;
        // Unlike the vendor text of leaf 0, this signature runs EBX, ECX, EDX.
        append_regs(h, r.ebx, r.ecx, r.edx, 0);
        in.hypervisor = util::trim(h);
    }

    // Describes the core that ran this call, so on a hybrid processor the cached value does not
    // speak for the other cores.
    if (in.max_leaf >= 0x1A && checked(in, 0x1A, 0, r)) in.hybrid_core_type = bits(r.eax, 24, 8);
}

// Ways of the 4-bit level-2 associativity code of leaf 80000006h: the lowest
// count of each span; 0 for a disabled TLB and for codes that name no count.
uint32_t l2_ways(uint32_t code) {
    static const uint32_t WAYS[16] = {0, 1, 2, 3, 4, 6, 8, 0, 16, 0, 32, 48, 64, 96, 128, 255};
    return WAYS[code & 0xF];
}

struct TlbField {
    int reg;  // 0 EAX, 1 EBX
    // Lowest bit of the 16-bit half that holds this TLB: the entry count starts here, the
    // associativity lies above it.
    int pos;
    const char* l1;
    const char* l2;
};

const TlbField TLB_FIELDS[] = {
    {0, 0, "L1 iTLB 2M/4M", "L2 iTLB 2M/4M"},
    {0, 16, "L1 dTLB 2M/4M", "L2 dTLB 2M/4M"},
    {1, 0, "L1 iTLB 4K", "L2 iTLB 4K"},
    {1, 16, "L1 dTLB 4K", "L2 dTLB 4K"},
};

// Parses one hexadecimal field; false when it is not one.
bool hex_field(const std::string& s, uint32_t& v) {
    // Nine digits or more would shift the top ones out of 32 bits.
    if (s.empty() || s.size() > 8) return false;
    uint32_t r = 0;
    for (char c : s) {
        int d = util::hex_digit(c);
        if (d < 0) return false;
        r = (r << 4) | static_cast<uint32_t>(d);
    }
    v = r;
    return true;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) w.push_back(line.substr(start, i - start));
    }
    return w;
}

}  // namespace

const Info& info() {
    State& s = state();
    if (!s.filled) {
        // Set even when the read fails, so a source without CPUID is not asked again until
        // forget_info().
        s.filled = true;
        fill(s.info);
    }
    return s.info;
}

bool available() { return info().valid; }

bool query(uint32_t leaf, Regs& out) { return query_sub(leaf, 0, out); }

bool query_sub(uint32_t leaf, uint32_t subleaf, Regs& out) {
    // A local copy keeps `out` unchanged even if a source writes before it fails.
    Regs r;
    if (!checked(info(), leaf, subleaf, r)) return false;
    out = r;
    return true;
}

std::vector<TlbEntry> tlbs() {
    std::vector<TlbEntry> list;
    const Info& in = info();
    if (!in.valid || in.max_ext_leaf < 0x80000006u) return list;
    Regs l1, l2;
    if (query(0x80000005u, l1)) {
        for (const TlbField& f : TLB_FIELDS) {
            uint32_t reg = f.reg == 0 ? l1.eax : l1.ebx;
            // Level 1 splits its half 8 + 8: FF40h is 64 entries, fully associative (255).
            uint32_t entries = bits(reg, f.pos, 8);
            if (entries != 0) list.push_back({f.l1, entries, bits(reg, f.pos + 8, 8)});
        }
    }
    if (query(0x80000006u, l2)) {
        for (const TlbField& f : TLB_FIELDS) {
            uint32_t reg = f.reg == 0 ? l2.eax : l2.ebx;
            // Level 2 splits it 12 + 4: 6800h is 2048 entries with code 6, so 8 ways.
            uint32_t entries = bits(reg, f.pos, 12);
            if (entries != 0) list.push_back({f.l2, entries, l2_ways(bits(reg, f.pos + 12, 4))});
        }
    }
    return list;
}

void set_source(Source source, void* user) {
    g_source = source ? source : processor;
    g_user = source ? user : nullptr;
    forget_info();
}

void forget_info() {
    State& s = state();
    // Overwritten in place: references from info() stay valid but show defaults until the next
    // info().
    s.info = Info();
    s.filled = false;
}

bool no_cpuid(uint32_t, uint32_t, Regs&, void*) { return false; }

Recording parse_recording(const std::string& text) {
    Recording rec;
    for (const std::string& line : util::split(text, '\n')) {
        std::vector<std::string> w = words(line);
        if (w.size() != 10 || w[5] != "=>") continue;
        uint32_t v[9];
        bool ok = true;
        for (int i = 0; i < 10 && ok; ++i) {
            if (i == 5) continue;
            // Words after the arrow move down one place, so words 6 to 9 fill v[5] to v[8].
            ok = hex_field(w[i], v[i < 5 ? i : i - 1]);
        }
        if (!ok) continue;
        Recording::Call c;
        c.mask = v[0];
        c.in = {v[1], v[2], v[3], v[4]};
        c.out = {v[5], v[6], v[7], v[8]};
        rec.calls.push_back(c);
    }
    return rec;
}

bool replay(uint32_t leaf, uint32_t subleaf, Regs& out, void* user) {
    const Recording* rec = static_cast<const Recording*>(user);
    if (!rec) return false;
    // The first match wins, so order in the dump matters. Mask 1 answers every sub-leaf of its
    // leaf; mask 5 needs leaf and sub-leaf to match.
    for (const Recording::Call& c : rec->calls) {
        // An input the mask leaves out does not matter; this reader passes
        // 0 in EBX and EDX.
        if ((c.mask & 1u) && c.in.eax != leaf) continue;
        if ((c.mask & 2u) && c.in.ebx != 0) continue;
        if ((c.mask & 4u) && c.in.ecx != subleaf) continue;
        if ((c.mask & 8u) && c.in.edx != 0) continue;
        out = c.out;
        return true;
    }
    return false;
}

}  // namespace cpuid
