// The CPU page's notable-features, TLB, vulnerabilities and all-flags cards.
#include <algorithm>
#include <set>

#include "i18n.h"
#include "probe_cpu.h"
#include "util.h"

namespace probe {
namespace cpu {

namespace {

// Turns the processor's flag words, its CPUID TLB entries and the kernel's vulnerability files
// into cards. The list from cpu_flags has the form that both flag cards take: features_card picks
// the known flags from a fixed table, while flags_card shows the whole list sorted. The TLB and
// vulnerability cards fetch their own data. Each builder returns a card without a title when its
// source is empty.
struct Feature {
    const char* flag;   // as the kernel writes it in cpuinfo
    const char* label;  // shown, not translated
};

// Shared by the table and the test in features_card, so that the SMT exception cannot drift away
// from its entry.
const char SMT_FLAG[] = "ht";

// x86 flags, then Arm's ("Features" line).
const Feature NOTABLE_FEATURES[] = {
    {"lm", "64-Bit (x86-64)"},
    {"vmx", "Intel VT-x"},
    {"svm", "AMD-V (SVM)"},
    {"ept", "Intel EPT"},
    {"npt", "AMD NPT"},
    {"aes", "AES-NI"},
    {"sha_ni", "SHA Extensions"},
    {"rdrand", "RDRAND"},
    {"rdseed", "RDSEED"},
    {"sse4_2", "SSE4.2"},
    {"avx", "AVX"},
    {"avx2", "AVX2"},
    {"avx512f", "AVX-512 (Foundation)"},
    {"avx512bw", "AVX-512 BW"},
    {"avx512_vnni", "AVX-512 VNNI"},
    {"amx_tile", "Intel AMX"},
    {"fma", "FMA3"},
    {"bmi2", "BMI2"},
    {"smep", "SMEP"},
    {"smap", "SMAP"},
    {"tme", "Intel TME"},
    {"sme", "AMD SME"},
    {"sev", "AMD SEV"},
    {"tsc", "TSC"},
    {"constant_tsc", "Constant TSC"},
    {"hypervisor", "Hypervisor"},
    {SMT_FLAG, "Hyper-Threading / SMT"},
    {"pae", "PAE"},
    {"nx", "NX (Execute Disable)"},
    {"pdpe1gb", "1 GiB Pages"},
    {"hwp", "Intel HWP"},
    {"cppc", "AMD CPPC"},
    {"asimd", "NEON / ASIMD"},
    {"sve", "ARM SVE"},
    {"crc32", "CRC32"},
};

}  // namespace

// Takes the x86 line name first, then Arm's. Order and repeats are kept; empty items from doubled
// or trailing spaces are dropped.
std::vector<std::string> cpu_flags(const CpuInfoBlock& block) {
    std::vector<std::string> flags;
    for (const std::string& item : util::split(block.first_of({"flags", "Features"}), ' ')) {
        std::string f = util::trim(item);
        if (!f.empty()) flags.push_back(std::move(f));
    }
    return flags;
}

Card features_card(const std::vector<std::string>& flags, bool smt_active) {
    Card card;
    if (flags.empty()) return card;
    card.title = tr("sec.features");
    card.kind = CardKind::Chips;
    card.wide = true;
    // Whole words are matched, so "avx2" alone does not bring up the "avx" chip.
    std::set<std::string> flagset(flags.begin(), flags.end());
    // Chips follow the order of the table, not that of cpuinfo.
    for (const Feature& f : NOTABLE_FEATURES) {
        if (!flagset.count(f.flag)) continue;
        // x86 sets "ht" on every processor that can run several threads per
        // package, also on ones without SMT or with SMT switched off
        if (std::string(f.flag) == SMT_FLAG && !smt_active) continue;
        card.chips.push_back({f.label, f.flag});
    }
    return card;
}

Card tlb_card() {
    Card card;
    std::vector<cpuid::TlbEntry> entries = cpuid::tlbs();
    if (entries.empty()) return card;
    card.title = tr("sec.tlb");
    for (const cpuid::TlbEntry& e : entries) {
        std::string v = util::fmt_int(e.entries) + " " + tr("f.entries");
        // 255 marks full associativity and must be tested first, or it would read as "255-way".
        // With 0 or 1 ways only the entry count is shown.
        if (e.ways == 255)
            v += std::string(", ") + tr("value.fully_assoc");
        else if (e.ways > 1)
            v += ", " + util::fmt_int(e.ways) + "-way";
        card.rows.emplace_back(e.name, v, "CPUID 8000000[56]h", false, "", "");
    }
    return card;
}

// Prefixes are tested on a lower-case copy, but the rest is cut from the original to keep its
// case. The offsets 10 and 11 are the lengths of "vulnerable" and "mitigation:", so "Mitigation:
// PTI" becomes the translated verdict followed by ": PTI". After "Vulnerable" the kernel's own
// punctuation is kept. Unknown texts come back trimmed but untranslated.
std::string vuln_text(const std::string& raw) {
    std::string r = util::trim(raw);
    std::string l = util::lower(r);
    if (util::starts_with(l, "not affected")) return tr("vuln.not_affected");
    if (util::starts_with(l, "vulnerable")) return tr("vuln.vulnerable") + util::trim(r.substr(10));
    if (util::starts_with(l, "mitigation:")) return tr("vuln.mitigated") + (": " + util::trim(r.substr(11)));
    return r;
}

Card vulnerabilities_card() {
    Card card;
    const std::string vdir = CPU_DIR + "/vulnerabilities";
    std::vector<std::string> names = util::list_dir(vdir);
    if (names.empty()) return card;
    card.title = tr("sec.vulnerabilities");
    card.kind = CardKind::Vulns;
    card.wide = true;
    for (const std::string& name : names) {
        std::string raw = util::read_file(vdir + "/" + name);
        // An empty or unreadable file gets no row, though the card keeps its title.
        if (raw.empty()) continue;
        // The kernel's own words beside the translated verdict, so that the
        // text can be compared with the file and with other tools.
        std::string value = vuln_text(raw);
        // The raw text is passed only when it differs from the shown value, so the same words do
        // not appear twice.
        card.rows.emplace_back(name, value, "vulnerabilities/" + name, false, "", value != raw ? raw : std::string());
    }
    return card;
}

// The list is taken by value because it is sorted and its strings are moved out; the caller's copy
// keeps its order.
Card flags_card(std::vector<std::string> flags) {
    Card card;
    if (flags.empty()) return card;
    card.title = tr("sec.all_flags");
    // The number counts list items, so a repeated flag counts each time.
    card.subtitle = I18n::instance().trf("summary.n_flags", static_cast<int>(flags.size()));
    card.kind = CardKind::Chips;
    card.wide = true;
    std::sort(flags.begin(), flags.end());
    for (std::string& f : flags) card.chips.push_back({std::move(f), std::string()});
    return card;
}

}  // namespace cpu
}  // namespace probe
