// The CPUID reader: leaf decoding on made-up answers, every recorded dump of
// the shared corpus against its lstopo XML and the processor it came from,
// and the live instruction against /proc/cpuinfo.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cpudb.h"
#include "fixture_kit.h"
#include "util.h"
#include "x86id.h"

namespace {

// Answers CPUID from the dump text for the lifetime of the object.
class UseDump {
public:
    explicit UseDump(const std::string& text) : m_rec(cpuid::parse_recording(text)) {
        cpuid::set_source(cpuid::replay, &m_rec);
    }
    ~UseDump() { cpuid::set_source(nullptr, nullptr); }

private:
    cpuid::Recording m_rec;
};

// Leaf 0 with the given highest leaf and "GenuineIntel".
std::string leaf0(const char* max) { return std::string("1 0 0 0 0 => ") + max + " 756e6547 6c65746e 49656e69\n"; }

TEST(Cpuid, Leaf1FamilyModelSteppingAndLineSize) {
    struct Case {
        const char* eax;
        uint32_t stepping, base_family, base_model, family, model;
    } cases[] = {
        {"906ea", 10, 6, 14, 6, 0x9E},       // family 6 takes the extended model
        {"a60f12", 2, 15, 1, 0x19, 0x61},    // family 15 takes both extensions
        {"507b3", 3, 7, 11, 7, 0x5B},        // so does every family above 6 (Zhaoxin family 7: model 91)
        {"ff0543", 3, 5, 4, 5, 4},           // families below 6 ignore both
        {"f5a", 10, 15, 5, 15, 5},
    };
    for (const Case& c : cases) {
        UseDump d(leaf0("1") + "1 1 0 0 0 => " + c.eax + " 2010800 0 0\n");
        const cpuid::Info& in = cpuid::info();
        SCOPED_TRACE(c.eax);
        ASSERT_TRUE(in.valid);
        EXPECT_EQ(in.stepping, c.stepping);
        EXPECT_EQ(in.base_family, c.base_family);
        EXPECT_EQ(in.base_model, c.base_model);
        EXPECT_EQ(in.family, c.family);
        EXPECT_EQ(in.model, c.model);
        EXPECT_EQ(in.clflush_size, 64u);
        EXPECT_EQ(in.initial_apic, 2u);
        EXPECT_EQ(in.vendor, "GenuineIntel");
    }
}

int g_calls = 0;
bool counting(uint32_t leaf, uint32_t sub, cpuid::Regs& out, void* user) {
    ++g_calls;
    return cpuid::replay(leaf, sub, out, user);
}

TEST(Cpuid, ReadOnceAlsoWithoutCpuid) {
    cpuid::Recording rec = cpuid::parse_recording(leaf0("1") + "1 1 0 0 0 => 306f2 0 0 0\n");
    cpuid::set_source(counting, &rec);
    g_calls = 0;
    const cpuid::Info* first = &cpuid::info();
    int after_first = g_calls;
    EXPECT_GT(after_first, 0);
    EXPECT_EQ(&cpuid::info(), first);
    EXPECT_TRUE(cpuid::available());
    EXPECT_EQ(g_calls, after_first);

    // Highest basic leaf 0: not valid, and not asked again.
    cpuid::Recording zero = cpuid::parse_recording("1 0 0 0 0 => 0 756e6547 6c65746e 49656e69\n");
    cpuid::set_source(counting, &zero);
    g_calls = 0;
    EXPECT_FALSE(cpuid::info().valid);
    EXPECT_TRUE(cpuid::info().vendor.empty());
    EXPECT_FALSE(cpuid::available());
    EXPECT_EQ(g_calls, 1);

    cpuid::set_source(cpuid::no_cpuid, nullptr);
    EXPECT_FALSE(cpuid::info().valid);
    EXPECT_TRUE(cpuid::tlbs().empty());
    cpuid::Regs r;
    EXPECT_FALSE(cpuid::query(0, r));
    cpuid::set_source(nullptr, nullptr);
}

TEST(Cpuid, LeavesOutsideTheirRangeKeepDefaults) {
    // Highest basic leaf 15h, extended 80000000h without its top bit: no
    // clocks, no hybrid type, no brand, no address widths, no TLBs, although
    // the dump holds those leaves.
    UseDump d(leaf0("15") +
              "1 1 0 0 0 => 906ea 800 0 0\n"
              "1 16 0 0 0 => d48 1194 64 0\n"
              "5 1a 0 0 0 => 40000000 0 0 0\n"
              "1 80000000 0 0 0 => 8 0 0 0\n"
              "1 80000002 0 0 0 => 65746e49 2952286c 726f4320 4d542865\n"
              "1 80000005 0 0 0 => ff40ff40 ff40ff40 0 0\n"
              "1 80000006 0 0 0 => 36006400 56006400 0 0\n"
              "1 80000007 0 0 0 => 0 0 0 100\n"
              "1 80000008 0 0 0 => 3030 0 0 0\n"
              "1 8000001e 0 0 0 => 0 100 0 0\n");
    const cpuid::Info& in = cpuid::info();
    EXPECT_TRUE(in.valid);
    EXPECT_EQ(in.max_leaf, 0x15u);
    EXPECT_EQ(in.max_ext_leaf, 0u);
    EXPECT_EQ(in.base_mhz, 0u);
    EXPECT_EQ(in.max_mhz, 0u);
    EXPECT_EQ(in.bus_mhz, 0u);
    EXPECT_EQ(in.hybrid_core_type, 0u);
    EXPECT_EQ(in.brand, "");
    EXPECT_EQ(in.phys_addr_bits, 0u);
    EXPECT_EQ(in.virt_addr_bits, 0u);
    EXPECT_FALSE(in.invariant_tsc);
    EXPECT_EQ(in.amd_threads_per_unit, 0u);
    EXPECT_TRUE(cpuid::tlbs().empty());

    cpuid::Regs r{1, 2, 3, 4};
    EXPECT_FALSE(cpuid::query(0x16, r));
    EXPECT_FALSE(cpuid::query(0x80000005u, r));
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(r.edx, 4u);
    EXPECT_FALSE(cpuid::query(0x15, r));  // in range, but the dump lacks it
    EXPECT_TRUE(cpuid::query(1, r));
    EXPECT_EQ(r.eax, 0x906EAu);
}

TEST(Cpuid, ClocksHybridTypeAndExtendedLeaves) {
    UseDump d(leaf0("1a") +
              "1 1 0 0 0 => b06a2 800 0 0\n"
              "1 16 0 0 0 => 898 1450 64 0\n"
              "5 1a 0 0 0 => 40000001 0 0 0\n"
              "1 80000000 0 0 0 => 8000001e 0 0 0\n"
              "1 80000007 0 0 0 => 0 0 0 100\n"
              "1 80000008 0 0 0 => 302e 0 0 0\n"
              "1 8000001e 0 0 0 => 0 100 0 0\n");
    const cpuid::Info& in = cpuid::info();
    EXPECT_EQ(in.base_mhz, 2200u);
    EXPECT_EQ(in.max_mhz, 5200u);
    EXPECT_EQ(in.bus_mhz, 100u);
    EXPECT_EQ(in.hybrid_core_type, 0x40u);
    EXPECT_EQ(in.max_ext_leaf, 0x8000001Eu);
    EXPECT_EQ(in.phys_addr_bits, 46u);
    EXPECT_EQ(in.virt_addr_bits, 48u);
    EXPECT_TRUE(in.invariant_tsc);
    EXPECT_EQ(in.amd_threads_per_unit, 2u);
    EXPECT_EQ(in.brand, "");  // in range, but not recorded
}

TEST(Cpuid, BrandVendorAndHypervisorTexts) {
    // Brand "  Intel(R) CPU" with leading blanks and zero padding; a
    // hypervisor signature "KVMKVMKVM" padded with zero bytes.
    const std::string brand_leaves =
        "1 80000000 0 0 0 => 80000004 0 0 0\n"
        "1 80000002 0 0 0 => 6e492020 286c6574 43202952 5550\n"
        "1 80000003 0 0 0 => 0 0 0 0\n"
        "1 80000004 0 0 0 => 0 0 0 0\n";
    {
        UseDump d(leaf0("1") + "1 1 0 0 0 => 906ea 0 80000000 0\n" + brand_leaves +
                  "1 40000000 0 0 0 => 40000001 4b4d564b 564b4d56 4d\n");
        EXPECT_EQ(cpuid::info().brand, "Intel(R) CPU");
        EXPECT_EQ(cpuid::info().hypervisor, "KVMKVMKVM");
    }
    {
        // Hypervisor leaf present, but the hypervisor bit is clear.
        UseDump d(leaf0("1") + "1 1 0 0 0 => 906ea 0 0 0\n" + "1 40000000 0 0 0 => 40000001 4b4d564b 564b4d56 4d\n");
        EXPECT_EQ(cpuid::info().hypervisor, "");
    }
    {
        // Bit set, signature register 0.
        UseDump d(leaf0("1") + "1 1 0 0 0 => 906ea 0 80000000 0\n" + "1 40000000 0 0 0 => 40000001 0 0 0\n");
        EXPECT_EQ(cpuid::info().hypervisor, "");
    }
    {
        // Bit set, leaf not recorded.
        UseDump d(leaf0("1") + "1 1 0 0 0 => 906ea 0 80000000 0\n");
        EXPECT_EQ(cpuid::info().hypervisor, "");
    }
    {
        // Zero bytes inside the vendor registers never reach the text.
        UseDump d("1 0 0 0 0 => 1 41 0 42\n1 1 0 0 0 => 906ea 0 0 0\n");
        EXPECT_EQ(cpuid::info().vendor, "AB");
    }
}

TEST(Cpuid, TlbEntriesAndAssociativity) {
    // L1: iTLB 2M/4M 24 entries fully associative, dTLB 2M/4M none, iTLB 4K
    // 48 entries 4-way, dTLB 4K 32 entries direct-mapped.
    // L2: iTLB 2M/4M 512 entries code F, dTLB 2M/4M 1024 code 6, iTLB 4K none,
    //     dTLB 4K 1536 code 7 (reserved: 0), and code 5 nowhere.
    UseDump d(leaf0("1") +
              "1 1 0 0 0 => 600f12 0 0 0\n"
              "1 80000000 0 0 0 => 80000006 0 0 0\n"
              "1 80000005 0 0 0 => ff18 01200430 0 0\n"
              "1 80000006 0 0 0 => 6400f200 76000000 0 0\n");
    std::vector<cpuid::TlbEntry> t = cpuid::tlbs();
    std::vector<std::tuple<std::string, uint32_t, uint32_t>> got;
    for (const auto& e : t) got.emplace_back(e.name, e.entries, e.ways);
    std::vector<std::tuple<std::string, uint32_t, uint32_t>> want = {
        {"L1 iTLB 2M/4M", 24, 255}, {"L1 iTLB 4K", 48, 4}, {"L1 dTLB 4K", 32, 1},
        {"L2 iTLB 2M/4M", 512, 255}, {"L2 dTLB 2M/4M", 1024, 8}, {"L2 dTLB 4K", 1536, 0},
    };
    EXPECT_EQ(got, want);
}

TEST(Cpuid, RecordingFormat) {
    cpuid::Recording rec = cpuid::parse_recording(
        "# mask e[abcd]x => e[abcd]x\n"
        "1 0 0 0 0 => d 68747541 444d4163 69746e65\r\n"
        "5 d 0 1 0 => f 340 0 0\n"
        "5 d 0 0 0 => 7 340 340 0\n"
        "1 2 0 0 0 => 0 0 0\n"            // three registers: skipped
        "1 3 0 0 0 -> 1 2 3 4\n"          // no arrow: skipped
        "1 4 0 0 0 => 1 2 3 zz\n"         // not hexadecimal: skipped
        "1 5 0 0 0 => 123456789 0 0 0\n"  // above 32 bits: skipped
        "1 80000000 0 0 0 => 8000001f 0 0 0");
    ASSERT_EQ(rec.calls.size(), 4u);
    cpuid::Regs r;
    ASSERT_TRUE(cpuid::replay(0, 7, r, &rec));  // mask 1: the sub-leaf does not matter
    EXPECT_EQ(r.eax, 0xDu);
    EXPECT_EQ(r.ecx, 0x444D4163u);
    ASSERT_TRUE(cpuid::replay(0xD, 1, r, &rec));
    EXPECT_EQ(r.eax, 0xFu);
    ASSERT_TRUE(cpuid::replay(0xD, 0, r, &rec));
    EXPECT_EQ(r.eax, 7u);
    EXPECT_FALSE(cpuid::replay(0xD, 2, r, &rec));
    EXPECT_FALSE(cpuid::replay(2, 0, r, &rec));
    EXPECT_TRUE(cpuid::replay(0x80000000u, 0, r, &rec));
    EXPECT_FALSE(cpuid::replay(0, 0, r, nullptr));
    EXPECT_TRUE(cpuid::parse_recording("").calls.empty());
}

// ---- The recorded dumps of real processors ----------------------------------

std::string xml_info(const std::string& xml, const std::string& name) {
    std::string key = "name=\"" + name + "\" value=\"";
    size_t p = xml.find(key);
    if (p == std::string::npos) return std::string();
    p += key.size();
    return xml.substr(p, xml.find('"', p) - p);
}

std::string attr(const std::string& tag, const std::string& name) {
    std::string key = " " + name + "=\"";
    size_t p = tag.find(key);
    if (p == std::string::npos) return std::string();
    p += key.size();
    return tag.substr(p, tag.find('"', p) - p);
}

// (level, type letter D/I/U, bytes, line bytes, ways; -1 ways = fully associative)
using Cache = std::tuple<int, char, uint64_t, uint32_t, int>;

std::set<Cache> xml_caches(const std::string& xml) {
    std::set<Cache> out;
    size_t p = 0;
    while ((p = xml.find("<object type=\"L", p)) != std::string::npos) {
        size_t end = xml.find('>', p);
        std::string tag = xml.substr(p, end - p);
        p = end;
        std::string type = attr(tag, "type");
        int level = type[1] - '0';
        char kind = type == "L1iCache" ? 'I' : (type == "L1Cache" ? 'D' : 'U');
        out.emplace(level, kind, std::stoull(attr(tag, "cache_size")),
                    static_cast<uint32_t>(std::stoul(attr(tag, "cache_linesize"))),
                    std::stoi(attr(tag, "cache_associativity")));
    }
    return out;
}

uint32_t ways_code(uint32_t c) {
    static const uint32_t W[16] = {0, 1, 2, 3, 4, 6, 8, 0, 16, 0, 32, 48, 64, 96, 128, 255};
    return W[c & 15];
}

// The caches the dump describes: the deterministic cache leaf (4, or
// 8000001Dh on AMD and Hygon), else the legacy AMD leaves 80000005h/6h.
std::set<Cache> dump_caches(const cpuid::Info& in) {
    std::set<Cache> out;
    bool amd = in.vendor == "AuthenticAMD" || in.vendor == "HygonGenuine";
    uint32_t leaf = amd ? 0x8000001Du : 4u;
    cpuid::Regs r;
    if (!amd || in.max_ext_leaf >= 0x8000001Du) {
        for (uint32_t sub = 0; sub < 16 && cpuid::query_sub(leaf, sub, r) && (r.eax & 31) != 0; ++sub) {
            char kind = (r.eax & 31) == 1 ? 'D' : ((r.eax & 31) == 2 ? 'I' : 'U');
            uint64_t ways = (r.ebx >> 22) + 1, parts = ((r.ebx >> 12) & 0x3FF) + 1, line = (r.ebx & 0xFFF) + 1;
            uint64_t sets = static_cast<uint64_t>(r.ecx) + 1;
            bool fully = (r.eax >> 9) & 1;
            out.emplace((r.eax >> 5) & 7, kind, ways * parts * line * sets, static_cast<uint32_t>(line),
                        fully ? -1 : static_cast<int>(ways));
        }
        return out;
    }
    cpuid::Regs l1, l2;
    if (cpuid::query(0x80000005u, l1)) {
        out.emplace(1, 'D', uint64_t(l1.ecx >> 24) * 1024, l1.ecx & 0xFF, static_cast<int>((l1.ecx >> 16) & 0xFF));
        out.emplace(1, 'I', uint64_t(l1.edx >> 24) * 1024, l1.edx & 0xFF, static_cast<int>((l1.edx >> 16) & 0xFF));
    }
    if (cpuid::query(0x80000006u, l2)) {
        out.emplace(2, 'U', uint64_t(l2.ecx >> 16) * 1024, l2.ecx & 0xFF, static_cast<int>(ways_code(l2.ecx >> 12)));
        if (l2.edx >> 18)
            out.emplace(3, 'U', uint64_t(l2.edx >> 18) * 512 * 1024, l2.edx & 0xFF,
                        static_cast<int>(ways_code(l2.edx >> 12)));
    }
    return out;
}

// What each recorded processor is, beyond what its XML states: address
// widths from the processor's documentation, the TLB count of the AMD leaves,
// and the model-table entry ("" where the table has no row for it).
struct Known {
    const char* dump;
    uint32_t phys_bits, virt_bits;
    size_t tlbs;
    const char* codename;
    const char* uarch;
};

const Known KNOWN_DUMPS[] = {
    {"AMD-15h-Bulldozer-4xOpteron-6272", 48, 48, 7, "Bulldozer", "Bulldozer"},
    // Model 01h is the one die of Naples (this EPYC), Summit Ridge and
    // Whitehaven; the table names it after the desktop part.
    {"AMD-17h-Zen-2xEpyc-7451", 48, 48, 8, "Summit Ridge", "Zen"},
    {"AMD-19h-Zen3-2xEpyc-7763", 48, 48, 8, "Milan", "Zen 3"},
    {"AMD-K8-SantaRosa-2xOpteron-2218", 40, 48, 6, "", ""},
    {"AMD-K8-SledgeHammer-2xOpteron-250", 40, 48, 6, "", ""},
    {"Hygon-Dhyana-32cores", 48, 48, 8, "", ""},
    {"Intel-CPUID.1A-1p2co2t", 39, 48, 0, "Kaby / Amber Lake", "Skylake"},  // 806E9h
    {"Intel-CPUID.1F-Qemu-2p3d3c2t", 40, 48, 6, "", ""},
    {"Intel-Haswell-2xXeon-E5-2680v3", 46, 48, 0, "Haswell-E", "Haswell"},
    {"Intel-Nehalem-2xXeon-X5550", 40, 48, 0, "", ""},
    {"Intel-RaptorLake-Corei7-1370P", 46, 48, 0, "Raptor Lake", "Raptor Cove / Gracemont"},
    {"Intel-Skylake-2xXeon6140", 46, 48, 0, "Skylake-SP", "Skylake"},  // 50654h
    {"Intel-Westmere-2xXeon-X5650", 40, 48, 0, "", ""},
    {"Zhaoxin-CentaurHauls-ZXD-4600", 40, 48, 4, "", ""},
    {"Zhaoxin-Shanghai-KaiSheng-ZXC+-FC1081", 36, 48, 4, "", ""},
};

TEST(CpuidDumps, EveryRecordedProcessor) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    std::vector<std::string> archives = fixture::shared_files("cpuid", ".tar.bz2");
    ASSERT_FALSE(archives.empty());
    std::map<std::string, const Known*> known;
    for (const Known& k : KNOWN_DUMPS) known[k.dump] = &k;
    size_t checked = 0;
    for (const std::string& file : archives) {
        std::string name = file.substr(0, file.size() - 8);
        SCOPED_TRACE(name);
        ASSERT_TRUE(known.count(name)) << "new dump without expectations";
        const Known& k = *known[name];
        fixture::Archive a(fixture::shared("cpuid/" + file));
        ASSERT_TRUE(a.ok());
        std::string xml = util::read_file_raw(fixture::shared("cpuid/" + name + ".xml"));
        ASSERT_FALSE(xml.empty());
        UseDump d(util::read_file_raw(a.root() + "/pu0"));
        const cpuid::Info& in = cpuid::info();

        ASSERT_TRUE(in.valid);
        EXPECT_EQ(in.vendor, xml_info(xml, "CPUVendor"));
        EXPECT_EQ(in.brand, util::trim(xml_info(xml, "CPUModel")));
        EXPECT_EQ(std::to_string(in.family), xml_info(xml, "CPUFamilyNumber"));
        EXPECT_EQ(std::to_string(in.model), xml_info(xml, "CPUModelNumber"));
        EXPECT_EQ(std::to_string(in.stepping), xml_info(xml, "CPUStepping"));
        EXPECT_EQ(in.phys_addr_bits, k.phys_bits);
        EXPECT_EQ(in.virt_addr_bits, k.virt_bits);
        EXPECT_EQ(in.clflush_size, 64u);
        EXPECT_EQ(in.hypervisor, "");  // the QEMU dump sets the bit but holds no leaf 40000000h
        EXPECT_EQ(cpuid::tlbs().size(), k.tlbs);

        std::set<Cache> want = xml_caches(xml), got = dump_caches(in);
        EXPECT_FALSE(got.empty());
        for (const Cache& c : got) EXPECT_TRUE(want.count(c)) << "L" << std::get<0>(c) << std::get<1>(c) << " " << std::get<2>(c);
        std::set<std::pair<int, char>> kinds_want, kinds_got;
        for (const Cache& c : want) kinds_want.emplace(std::get<0>(c), std::get<1>(c));
        for (const Cache& c : got) kinds_got.emplace(std::get<0>(c), std::get<1>(c));
        EXPECT_EQ(kinds_got, kinds_want);

        cpudb::Model m = cpudb::lookup(in.vendor, in.family, in.model, in.stepping);
        EXPECT_EQ(m.found, *k.codename != 0);
        EXPECT_EQ(m.codename, k.codename);
        EXPECT_EQ(m.uarch, k.uarch);
        ++checked;
    }
    EXPECT_EQ(checked, sizeof KNOWN_DUMPS / sizeof KNOWN_DUMPS[0]);
}

TEST(CpuidDumps, TlbDetailsOfTheAmdLeaves) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    // EPYC 7763 (Zen 3): 64-entry fully associative L1 TLBs, L2 TLBs of 512
    // (iTLB) and 2048 (dTLB) entries.
    fixture::Archive a(fixture::shared("cpuid/AMD-19h-Zen3-2xEpyc-7763.tar.bz2"));
    ASSERT_TRUE(a.ok());
    UseDump d(util::read_file_raw(a.root() + "/pu0"));
    std::vector<std::tuple<std::string, uint32_t, uint32_t>> got;
    for (const auto& e : cpuid::tlbs()) got.emplace_back(e.name, e.entries, e.ways);
    std::vector<std::tuple<std::string, uint32_t, uint32_t>> want = {
        {"L1 iTLB 2M/4M", 64, 255}, {"L1 dTLB 2M/4M", 64, 255}, {"L1 iTLB 4K", 64, 255},
        {"L1 dTLB 4K", 64, 255},    {"L2 iTLB 2M/4M", 512, 2},  {"L2 dTLB 2M/4M", 2048, 4},
        {"L2 iTLB 4K", 512, 4},     {"L2 dTLB 4K", 2048, 8},
    };
    EXPECT_EQ(got, want);
    // That machine ran with SMT off: 128 cores, 128 threads.
    EXPECT_EQ(cpuid::info().amd_threads_per_unit, 1u);
    EXPECT_TRUE(cpuid::info().invariant_tsc);
}

TEST(CpuidDumps, HybridCoreTypeOfTheExecutingProcessor) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    fixture::Archive a(fixture::shared("cpuid/Intel-RaptorLake-Corei7-1370P.tar.bz2"));
    ASSERT_TRUE(a.ok());
    std::set<uint32_t> types;
    for (const std::string& pu : util::list_dir(a.root(), "pu")) {
        UseDump d(util::read_file_raw(a.root() + "/" + pu));
        const cpuid::Info& in = cpuid::info();
        types.insert(in.hybrid_core_type);
        // Leaf 16h answers for the core type: 5.2 GHz P-cores, 3.9 GHz E-cores.
        EXPECT_EQ(in.base_mhz, 2200u);
        EXPECT_EQ(in.max_mhz, in.hybrid_core_type == 0x40 ? 5200u : 3900u);
        EXPECT_EQ(in.bus_mhz, 100u);
    }
    EXPECT_EQ(types, (std::set<uint32_t>{0x20, 0x40}));
}

// ---- The live processor -----------------------------------------------------

TEST(CpuidLive, AgreesWithProcCpuinfo) {
    cpuid::set_source(nullptr, nullptr);
    std::map<std::string, std::string> cpu0;
    for (const std::string& line : util::read_lines("/proc/cpuinfo")) {
        if (util::trim(line).empty()) break;
        size_t colon = line.find(':');
        if (colon != std::string::npos) cpu0[util::trim(line.substr(0, colon))] = util::trim(line.substr(colon + 1));
    }
    if (!cpu0.count("vendor_id")) GTEST_SKIP() << "not an x86 kernel";
    const cpuid::Info& in = cpuid::info();
    ASSERT_TRUE(in.valid);
    EXPECT_EQ(in.vendor, cpu0["vendor_id"]);
    EXPECT_EQ(std::to_string(in.family), cpu0["cpu family"]);
    EXPECT_EQ(std::to_string(in.model), cpu0["model"]);
    EXPECT_EQ(std::to_string(in.stepping), cpu0["stepping"]);
    if (!in.brand.empty()) {
        EXPECT_EQ(in.brand, cpu0["model name"]);
    }
    EXPECT_EQ(std::to_string(in.clflush_size), cpu0["clflush size"]);
    // "48 bits physical, 48 bits virtual"; memory encryption makes the kernel
    // report fewer physical bits than the processor.
    std::string sizes = cpu0["address sizes"];
    uint64_t phys = util::to_u64(sizes, 0);
    uint64_t virt = util::to_u64(sizes.substr(sizes.find(',') + 1), 0);
    EXPECT_EQ(in.virt_addr_bits, virt);
    std::string flags = " " + cpu0["flags"] + " ";
    if (flags.find(" sme ") != std::string::npos || flags.find(" tme ") != std::string::npos) {
        EXPECT_LE(phys, in.phys_addr_bits);
    } else {
        EXPECT_EQ(in.phys_addr_bits, phys);
    }
    if (flags.find(" hypervisor ") == std::string::npos) {
        EXPECT_EQ(in.hypervisor, "");
    } else {
        EXPECT_NE(in.hypervisor, "");
    }
}

}  // namespace
