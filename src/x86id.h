// cpuid: identification of the x86 processor through the CPUID instruction.
//
// One cached identification record (info), the TLB descriptions of the AMD
// extended leaves (tlbs), and pass-through queries of single leaves. No file
// is read and nothing fails: a leaf the processor does not offer leaves its
// fields at their defaults.
//
// The instruction itself sits behind a source (set_source), so tests and the
// fixture report can answer from a recorded dump, or from no CPUID at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cpuid {

// The four result registers of one CPUID execution.
struct Regs {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// The processor's identification, read once per process.
struct Info {
    bool valid = false;             // a non-zero highest basic leaf; the rest means nothing otherwise
    std::string vendor;             // leaf 0: "GenuineIntel", "AuthenticAMD" (not trimmed)
    std::string brand;              // leaves 80000002h-80000004h, trimmed; empty when absent
    uint32_t max_leaf = 0;          // highest basic leaf
    uint32_t max_ext_leaf = 0;      // highest extended leaf; 0 when below 80000000h
    uint32_t family = 0;            // display family (extended family applied)
    uint32_t model = 0;             // display model (extended model applied from family 6 on)
    uint32_t stepping = 0;
    uint32_t base_family = 0;       // leaf 1 family field as stored
    uint32_t base_model = 0;        // leaf 1 model field as stored
    uint32_t base_mhz = 0;          // leaf 16h; 0 unknown
    uint32_t max_mhz = 0;           // leaf 16h; 0 unknown
    uint32_t bus_mhz = 0;           // leaf 16h; 0 unknown
    uint32_t phys_addr_bits = 0;    // leaf 80000008h; 0 unknown
    uint32_t virt_addr_bits = 0;    // leaf 80000008h; 0 unknown
    uint32_t clflush_size = 0;      // bytes (leaf 1); 0 unknown
    uint32_t initial_apic = 0;      // of the processor that ran the instruction (leaf 1)
    bool invariant_tsc = false;     // leaf 80000007h
    std::string hypervisor;         // leaf 40000000h signature, trimmed; empty on bare hardware
    uint32_t amd_threads_per_unit = 0;  // leaf 8000001Eh; 0 unknown
    uint32_t hybrid_core_type = 0;  // leaf 1Ah EAX[31:24] (20h efficiency, 40h performance); 0 unknown
};

// One TLB of leaves 80000005h/80000006h.
struct TlbEntry {
    std::string name;      // "L1 iTLB 2M/4M" ... "L2 dTLB 4K"
    uint32_t entries = 0;  // never 0 in a returned entry
    uint32_t ways = 0;     // 1 direct-mapped, 255 fully associative, 0 not stated
};

// The record, filled by the first call; the same record afterwards.
const Info& info();
// The TLBs in label order (level-1 iTLB 2M/4M, dTLB 2M/4M, iTLB 4K, dTLB 4K,
// then level 2 the same), read afresh on every call; empty without the
// extended leaves.
std::vector<TlbEntry> tlbs();
// A non-zero highest basic leaf.
bool available();
// CPUID of `leaf` (sub-leaf 0) into `out` when the leaf lies within its range
// (basic leaves up to info().max_leaf, extended ones up to max_ext_leaf);
// false and `out` unchanged otherwise.
bool query(uint32_t leaf, Regs& out);
bool query_sub(uint32_t leaf, uint32_t subleaf, Regs& out);

// ---- Where the answers come from -----------------------------------------

// Executes one CPUID call. False when the leaf cannot be asked at all (no
// instruction, or a recording that lacks the leaf); `out` is then untouched.
using Source = bool (*)(uint32_t leaf, uint32_t subleaf, Regs& out, void* user);

// Answers from now on come from `source` (nullptr: the processor's own
// instruction, the default). Also forgets the cached record, so the next
// info() reads again. For tests and the fixture report; the program never
// calls it.
void set_source(Source source, void* user);
// Forgets the cached record without changing the source.
void forget_info();

// A source that answers nothing: a machine without CPUID.
bool no_cpuid(uint32_t leaf, uint32_t subleaf, Regs& out, void* user);

// A recorded dump, one CPUID call a line:
//   <mask> <eax> <ebx> <ecx> <edx> => <eax> <ebx> <ecx> <edx>
// in hexadecimal without "0x"; `mask` tells which inputs matter (bit 0 eax,
// bit 1 ebx, bit 2 ecx, bit 3 edx). Lines starting with '#' and lines that
// do not have this form are skipped.
struct Recording {
    struct Call {
        uint32_t mask = 0;
        Regs in;
        Regs out;
    };
    std::vector<Call> calls;
};
Recording parse_recording(const std::string& text);
// Source over a Recording (`user` points to it; it must outlive its use): the
// first call whose significant inputs equal leaf (eax) and sub-leaf (ecx);
// a leaf the dump lacks is not available.
bool replay(uint32_t leaf, uint32_t subleaf, Regs& out, void* user);

}  // namespace cpuid
