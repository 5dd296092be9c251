// The CPU page: selection, headline, figures and the order of the cards, the
// /proc/cpuinfo reader, the identification and topology cards, and the live
// refresh.
#include "probe_cpu.h"

#include <sys/utsname.h>

#include <algorithm>
#include <set>

#include "gpu.h"
#include "i18n.h"
#include "probe_cpu_power.h"
#include "sensors.h"
#include "util.h"

namespace probe {
namespace cpu {

namespace {

// CpuInfoBlock::get and first_of return references, so a miss needs a string that outlives the
// call; returning a temporary would leave the caller with a dangling reference.
const std::string& empty_text() {
    static const std::string s;
    return s;
}

// A failed call gives an empty string, which add_row drops, so the architecture row disappears
// instead of showing blank.
std::string system_machine() {
    struct utsname u;
    return ::uname(&u) == 0 ? std::string(u.machine) : std::string();
}

// Never null, because set_machine_source turns a null argument back into system_machine;
// uname_machine therefore calls it without a test.
MachineSource g_machine = system_machine;

// The first non-empty of the block's keys, with the key that gave it.
std::pair<std::string, std::string> value_of(const CpuInfoBlock& b, std::initializer_list<const char*> keys) {
    // The order of the list is the order of preference, and the key that matched becomes the row's
    // note: with only "BogoMIPS" in the block, the bogomips row carries the note "BogoMIPS".
    for (const char* k : keys) {
        const std::string& v = b.get(k);
        if (!v.empty()) return {v, k};
    }
    return {std::string(), std::string()};
}

}  // namespace

// Dropping empty values here lets the builders pass whatever they have without testing it first.
// Only `key` goes through tr; a note or value that needs translating must arrive translated, as
// the "value.from_table" notes do.
void add_row(Card& card, const char* key, const std::string& value, const std::string& note,
             const std::string& live, const std::string& extra) {
    if (!value.empty()) card.rows.emplace_back(tr(key), value, note, false, live, extra);
}

// A file that really holds 0 cannot be told from a missing one, so use this only where 0 can mean
// "no value".
uint64_t number_in(const std::string& path) { return util::to_u64(util::read_file(path), 0); }

// The match is exact, so "model" does not find "model name". The reference points into `fields`
// and lasts only as long as the block stays unchanged.
const std::string& CpuInfoBlock::get(const std::string& key) const {
    for (const auto& f : fields)
        if (f.first == key) return f.second;
    return empty_text();
}

// A key that is present with an empty value is passed over like an absent one, and the next key is
// tried.
const std::string& CpuInfoBlock::first_of(std::initializer_list<const char*> keys) const {
    for (const char* k : keys) {
        const std::string& v = get(k);
        if (!v.empty()) return v;
    }
    return empty_text();
}

std::vector<CpuInfoBlock> parse_cpuinfo(const std::string& text) {
    std::vector<CpuInfoBlock> blocks;
    CpuInfoBlock cur;
    // line by line in place: a large machine's file is megabytes
    for (size_t start = 0; start < text.size();) {
        // The clamp handles a last line without a newline, where find returns npos.
        size_t end = std::min(text.find('\n', start), text.size());
        // The search is not limited to this line, so a colon found at or past `end` belongs to a
        // later line; npos also lands there. Both cases mean that this line has no colon.
        size_t colon = text.find(':', start);
        if (colon >= end) {
            if (util::trim(text, start, end).empty()) {
                // Testing for fields keeps a run of several blank lines from adding empty blocks.
                // The moved-from block is then replaced by a new one, since its contents are
                // unspecified after the move.
                if (!cur.fields.empty()) blocks.push_back(std::move(cur));
                cur = CpuInfoBlock();
            }
        } else {
            // Later colons stay in the value: "a: b:c" gives the key "a" and the value "b:c".
            cur.fields.emplace_back(util::trim(text, start, colon), util::trim(text, colon + 1, end));
        }
        start = end + 1;
    }
    // The last block is stored here when the text does not end with a blank line.
    if (!cur.fields.empty()) blocks.push_back(std::move(cur));
    return blocks;
}

std::vector<CpuInfoBlock> read_cpuinfo() { return parse_cpuinfo(util::read_file_raw("/proc/cpuinfo")); }

std::string uname_machine() { return g_machine(); }
void set_machine_source(MachineSource source) { g_machine = source ? source : system_machine; }

// Needs the counts in `b` filled when the kernel gives no answer. It compares placed processors,
// not all logical ones: 16 placed on 8 cores means active, while 8 placed on 8 cores does not,
// even if 8 more are switched off.
bool smt_active(const Build& b) {
    const std::string& active = b.snap.smt_active;
    if (!active.empty()) return active != "0";
    return b.n_cores != 0 && b.n_placed > b.n_cores;
}

// Needs `b.block` set, as it is dereferenced at once. Each row's note names the source its value
// came from, so a fallback must pass its own note.
Card identification_card(const Build& b) {
    Card card;
    card.title = tr("sec.identification");
    const CpuInfoBlock& blk = *b.block;
    auto add_key = [&](const char* label, std::initializer_list<const char*> keys) {
        auto v = value_of(blk, keys);
        add_row(card, label, v.first, v.second);
    };
    // Without a cpuinfo value, the number CPUID gives (a recorded dump, a
    // sandbox that hides /proc).
    auto add_or_cpuid = [&](const char* label, const char* key, uint32_t v, const char* leaf) {
        // The fallback depends on the record being valid, not on the number being nonzero: a
        // stepping of 0 is a real value and is shown as "0".
        const std::string& text = blk.get(key);
        if (!text.empty())
            add_row(card, label, text, key);
        else if (b.cid.valid)
            add_row(card, label, std::to_string(v), leaf);
    };
    add_row(card, "f.model", b.model, "model name");
    if (!blk.get("vendor_id").empty())
        add_row(card, "f.vendor", blk.get("vendor_id"), "vendor_id");
    else if (b.cid.valid)
        add_row(card, "f.vendor", util::trim(b.cid.vendor), "CPUID 0h");
    // The table is looked up only with a valid CPUID record, so without one these three rows are
    // absent.
    if (b.db.found) {
        add_row(card, "f.codename", b.db.codename, tr("value.from_table"));
        add_row(card, "f.uarch", b.db.uarch, tr("value.from_table"));
        add_row(card, "f.process", b.db.process, tr("value.from_table"));
    }
    add_row(card, "f.architecture", b.machine, "uname");
    add_or_cpuid("f.family", "cpu family", b.cid.family, "CPUID 1h");
    add_or_cpuid("f.model_id", "model", b.cid.model, "CPUID 1h");
    add_or_cpuid("f.stepping", "stepping", b.cid.stepping, "CPUID 1h");
    add_key("f.microcode", {"microcode"});
    add_key("f.bogomips", {"bogomips", "BogoMIPS", "bogomips per cpu"});
    add_key("f.address_sizes", {"address sizes", "Address Sizes"});
    if (b.cid.valid) {
        add_row(card, "f.hypervisor", b.cid.hypervisor, "CPUID 40000000h");
        // The size is tested before formatting because "0 B" is not an empty string and add_row
        // would keep it.
        if (b.cid.clflush_size != 0) add_row(card, "f.cache_line", util::fmt_int(b.cid.clflush_size) + " B", "CPUID 1h");
        add_row(card, "f.invariant_tsc", tr(b.cid.invariant_tsc ? "common.yes" : "common.no"), "CPUID 80000007h");
    }
    // x86 kernels do not write these keys. Absent keys add no row, so the list needs no test of
    // the architecture.
    add_key("f.cpu_implementer", {"CPU implementer"});
    add_key("f.cpu_architecture", {"CPU architecture"});
    add_key("f.cpu_variant", {"CPU variant"});
    add_key("f.cpu_part", {"CPU part"});
    add_key("f.cpu_revision", {"CPU revision"});
    add_key("f.isa", {"isa"});
    add_key("f.mmu", {"mmu"});
    return card;
}

Card topology_card(const Build& b) {
    Card card;
    card.title = tr("sec.topology");
    if (b.n_sockets) add_row(card, "f.sockets", util::fmt_int(b.n_sockets), "physical_package_id");
    if (b.n_cores) add_row(card, "f.cores_physical", util::fmt_int(b.n_cores), "core_id");
    add_row(card, "f.threads_logical", util::fmt_int(b.n_threads), "present");
    // Shown only when the division is exact, so no rounded average appears: 24 cores in 2 sockets
    // give 12, 17 cores give no row. The threads row below works alike: 24 placed processors on 16
    // cores, a mix of one and two threads per core, give none.
    if (b.n_sockets && b.n_cores && b.n_cores % b.n_sockets == 0)
        add_row(card, "f.cores_per_socket", util::fmt_int(b.n_cores / b.n_sockets), "");
    // Over the processors whose core is known, as the topology page counts:
    // processors switched off (SMT off) do not add threads to their core.
    if (b.n_cores && b.n_placed % b.n_cores == 0)
        add_row(card, "f.threads_per_core", util::fmt_int(b.n_placed / b.n_cores), "");
    // This and the rows after it describe the whole machine; choosing one package changes
    // `b.scope` but not these values.
    add_row(card, "f.cpus_online", util::fmt_int(b.topo.online.size()), "online");
    add_row(card, "f.cpu_list_offline", b.snap.offline_list, "offline");
    const std::string& active = b.snap.smt_active;
    // Shows only what the kernel states; the fallback on counts in smt_active is not used for this
    // row.
    if (!active.empty()) add_row(card, "f.smt", tr(active != "0" ? "common.yes" : "common.no"), "smt/active");
    add_row(card, "f.smt_control", b.snap.smt_control, "smt/control");
    size_t nodes = b.topo.node_entries;
    if (nodes) add_row(card, "f.numa_nodes", util::fmt_int(nodes), "system/node");
    return card;
}

}  // namespace cpu

namespace {

using cpu::Build;
using cpu::CpuInfoBlock;
using cpu::Freq;

const CpuInfoBlock& empty_block() {
    static const CpuInfoBlock b;
    return b;
}

// The block of the selection's first processor (else the first block), with
// the fields of the blocks that describe no single processor appended: older
// Arm kernels print the processor's features and the board once, after the
// per-processor blocks.
CpuInfoBlock page_block(const std::vector<CpuInfoBlock>& blocks, const std::vector<int32_t>& scope) {
    // Returning here also keeps the front() call below from being made on an empty vector.
    if (blocks.empty()) return empty_block();
    const CpuInfoBlock* own = &blocks.front();
    if (!scope.empty()) {
        for (const CpuInfoBlock& b : blocks)
            if (util::to_i64(b.get("processor"), -1) == scope.front()) {
                // If no block has that processor's number, for instance because it is offline,
                // `own` stays at the first block. A block without a number reads as -1 and does
                // not match a processor.
                own = &b;
                break;
            }
    }
    // A copy, so the parsed blocks stay as they were. Shared fields go after the processor's own,
    // and since get returns the first match, the processor's own value wins when both have a key.
    CpuInfoBlock out = *own;
    for (const CpuInfoBlock& b : blocks)
        if (&b != own && b.get("processor").empty())
            out.fields.insert(out.fields.end(), b.fields.begin(), b.fields.end());
    return out;
}

std::string headline_of(const CpuInfoBlock& blk, const cpuid::Info& cid) {
    // "Model Name" (LoongArch), "cpu" (POWER) and "uarch" (RISC-V) name the
    // processor where other kernels write "model name".
    std::string model = blk.first_of({"model name", "Model", "Hardware", "Model Name", "cpu", "uarch"});
    // Each source is tried only when the ones before it gave nothing; the translated "unknown"
    // comes last so that the headline has a text.
    if (model.empty() && cid.valid) model = cid.brand;
    if (model.empty()) model = util::read_file("/proc/device-tree/model");
    if (model.empty()) model = tr("common.unknown");
    return model;
}

std::string subline_of(const Build& b) {
    std::vector<std::string> parts;
    for (const std::string* s : {&b.db.uarch, &b.db.codename, &b.db.process})
        if (!s->empty()) parts.push_back(*s);
    std::string vendor = util::trim(b.cid.vendor);
    // The vendor stands in only when the model table gave no name at all.
    if (parts.empty() && b.cid.valid && !vendor.empty()) parts.push_back(vendor);
    return util::join(parts, "   \u00b7   ");
}

// The first integrated graphics adapter, if any.
bool find_igpu(const std::vector<gpu::Device>& adapters, gpu::Device& out) {
    // `out` is written only when an adapter is found; on false it keeps the caller's value.
    for (const gpu::Device& d : adapters)
        if (d.integrated) {
            out = d;
            return true;
        }
    return false;
}

// The integrated adapter of the last CPU page collected. The tick reads only
// its live values again: enumerating every adapter once a second would also
// ask, and wake, a discrete adapter that its driver has put to sleep.
struct CollectedIgpu {
    bool found = false;
    gpu::Device device;
};
// One record for the whole process, so the page collected last decides which adapter
// refresh_live_cpu reads.
CollectedIgpu& collected_igpu() {
    static CollectedIgpu c;
    return c;
}

}  // namespace

Page collect_cpu(int socket) { return collect_cpu(socket, topo::read_snapshot(), gpu::collect()); }

Page collect_cpu(int socket, const topo::Snapshot& snapshot, const std::vector<gpu::Device>& adapters) {
    return collect_cpu(socket, snapshot, adapters, sensors::collect());
}

// The order of the steps matters: the scope picks the cpuinfo block, the CPUID record picks the
// table entry, and both feed the headline, the counts and the cards. `b` keeps a reference to
// `snapshot` and a pointer to the local `blk`, so it must not outlive this call.
Page collect_cpu(int socket, const topo::Snapshot& snapshot, const std::vector<gpu::Device>& adapters,
                 const std::vector<sensors::Reading>& sensors) {
    Page page;
    Build b(snapshot);
    std::vector<CpuInfoBlock> blocks = cpu::read_cpuinfo();

    b.machine = cpu::uname_machine();

    const topo::Topo& t = b.topo;
    b.first_cpu = t.online.empty() ? 0 : t.online.front();
    b.nominal_cpu0 = cpu::number_in(topo::cpu_path(0, "acpi_cppc/nominal_freq"));

    // Packages the kernel names; without any topology, the "physical id"
    // values of cpuinfo count the sockets (a choice between them would
    // select no processor, so there is none).
    std::set<std::string> cpuinfo_ids;
    // A set, because every thread of a socket repeats the same id: 16 blocks with the ids 0 and 1
    // count as two sockets.
    if (t.by_package.empty())
        for (const CpuInfoBlock& blk : blocks)
            if (!blk.get("physical id").empty()) cpuinfo_ids.insert(blk.get("physical id"));

    page.selector = topo::package_selector(t, socket);
    // A negative or unknown socket, or a machine with a single package, selects all present
    // processors. The count test also guarantees that at() below finds its entry.
    bool one = t.by_package.size() > 1 && socket >= 0 && t.by_package.count(socket);
    b.package = one ? socket : -1;
    b.scope = one ? t.by_package.at(socket) : t.present;

    CpuInfoBlock blk = page_block(blocks, b.scope);
    b.block = &blk;
    b.cid = cpuid::info();
    if (b.cid.valid) b.db = cpudb::lookup(b.cid.vendor, b.cid.family, b.cid.model, b.cid.stepping);
    b.model = headline_of(blk, b.cid);
    page.headline = b.model;

    // May be 0 when neither the topology nor cpuinfo names a package; the socket figure and rows
    // are then left out.
    b.n_sockets = one ? 1u : static_cast<unsigned>(t.by_package.empty() ? cpuinfo_ids.size() : topo::socket_count(t));
    b.n_cores = topo::count_cores(t, b.scope);
    // With SMT switched off on an 8-core, 16-thread processor, `n_threads` is 16 but `n_placed` is
    // 8, which gives one thread per core.
    b.n_placed = topo::count_placed(t, b.scope);
    b.n_threads = static_cast<unsigned>(b.scope.size());
    page.subline = subline_of(b);

    auto stat = [&page](const char* key, const std::string& value, const char* unit, const char* live) {
        page.stats.push_back({tr(key), value, unit, live});
    };
    if (b.n_sockets) stat("f.sockets", util::fmt_int(b.n_sockets), "", "");
    if (b.n_cores) stat("f.cores_physical", util::fmt_int(b.n_cores), "", "");
    if (b.n_threads) stat("f.threads_logical", util::fmt_int(b.n_threads), "", "");
    uint64_t peak = 0;
    for (int32_t c : t.online) peak = std::max(peak, b.freq_of(c).cur_khz);
    if (peak) stat("f.freq_current", util::fmt_khz(peak), "", "stat.freq");
    b.temperature_c = cpu_temperature(sensors, &b.temperature_label);
    // -300 lies below absolute zero, so no real temperature can be mistaken for "none".
    if (b.temperature_c > -300) stat("f.temperature", util::fmt_double(b.temperature_c, 0), "\u00b0C", "stat.temp");
    stat("monitor.cpu", "\u2026", "", "stat.load");

    gpu::Device igpu;
    bool have_igpu = find_igpu(adapters, igpu);
    // Written even when no adapter was found, so that one from an earlier page is not read again
    // by the refresh.
    collected_igpu() = {have_igpu, igpu};
    std::vector<std::string> flags = cpu::cpu_flags(blk);

    auto append = [&page](Card c) {
        if (!c.empty()) page.cards.push_back(std::move(c));
    };
    append(cpu::identification_card(b));
    append(cpu::topology_card(b));
    append(cpu::clock_card(b));
    append(cpu::power_card(b));
    append(cpu::idle_card(b));
    append(cpu::power_draw_card(b, have_igpu ? &igpu : nullptr));
    if (have_igpu) append(cpu::igpu_card(b, igpu));
    append(cpu::cache_card(b));
    append(cpu::cores_card(b));
    append(cpu::features_card(flags, cpu::smt_active(b)));
    append(cpu::tlb_card());
    append(cpu::vulnerabilities_card());
    // `flags` is moved away here, so this must stay after features_card, which reads the same
    // list.
    append(cpu::flags_card(std::move(flags)));
    return page;
}

void refresh_live_cpu(Page& page) {
    topo::CurFreqs freqs;
    refresh_live_cpu(page, freqs);
}

// Changes texts in place and adds no rows or figures: what was missing at collection stays
// missing. The core tiles come first because their lowest and highest frequencies feed the figures
// and the "cpu.freq" row.
void refresh_live_cpu(Page& page, topo::CurFreqs& freqs) {
    uint64_t lo = 0, hi = 0;
    auto take = [&lo, &hi](uint64_t khz) {
        // 0 means no reading. Letting it through would pull the low end down to 0, which `lo` also
        // uses for "not set yet": 3200000, 0 and 800000 kHz give 800000 to 3200000.
        if (khz == 0) return;
        hi = std::max(hi, khz);
        lo = lo == 0 ? khz : std::min(lo, khz);
    };
    std::set<int32_t> tiled;
    for (Card& card : page.cards) {
        if (card.kind != CardKind::Cores) continue;
        for (Core& c : card.cores) {
            c.cur_khz = freqs.of(c.index);
            take(c.cur_khz);
            tiled.insert(c.index);
        }
    }
    // Without a frequency from the tiles, the online processors; the tiles'
    // own files were read just now.
    if (hi == 0)
        for (int32_t c : topo::parse_cpu_list(util::read_file(cpu::CPU_DIR + "/online")))
            if (!tiled.count(c)) take(freqs.of(c));

    double t = cpu_temperature(nullptr);
    // Must run before the rows are filled, as they show this sample's power. While `watt` is
    // negative the row keeps its earlier text, at first the ellipsis from power_draw_card.
    sample_rapl();
    const RaplState& st = rapl();

    for (Stat& s : page.stats) {
        // A failed reading leaves the last text in place instead of blanking it.
        if (s.live == "stat.freq" && hi != 0) s.value = util::fmt_khz(hi);
        if (s.live == "stat.temp" && t > -300) s.value = util::fmt_double(t, 0);
    }

    // The integrated adapter's live values, only when a row shows one of
    // them; an adapter asleep keeps its rows' last texts.
    bool igpu_rows = false;
    for (const Card& card : page.cards)
        for (const Row& r : card.rows)
            igpu_rows = igpu_rows || r.live == "gpu.freq" || r.live == "gpu.busy" || r.live == "soc.power";
    gpu::Device igpu;
    bool have_igpu = false;
    if (igpu_rows && collected_igpu().found) {
        // The live values go into a copy, so the collected record stays as it was whether or not
        // the reading succeeds.
        igpu = collected_igpu().device;
        have_igpu = gpu::reread_live(igpu);
    }
    for (Card& card : page.cards)
        for (Row& r : card.rows) {
            // The processor's keys are tested before the `!have_igpu` branch, so they are updated
            // without an adapter too; moved below it, they would freeze on machines that have
            // none.
            const std::string& key = r.live;
            if (key == "cpu.freq") {
                if (hi != 0) r.value = lo == hi ? util::fmt_khz(lo) : util::fmt_khz(lo) + " \u2013 " + util::fmt_khz(hi);
            } else if (key == "cpu.temp") {
                if (t > -300) r.value = util::fmt_double(t, 1) + " \u00b0C";
            } else if (key == "cpu.power") {
                if (st.watt >= 0) r.value = util::fmt_double(st.watt, 1) + " W";
            } else if (!have_igpu) {
                // the adapter's rows keep their texts
            } else if (key == "gpu.freq") {
                if (igpu.cur_khz != 0) r.value = util::fmt_khz(igpu.cur_khz);
            } else if (key == "gpu.busy") {
                // An idle adapter at 0 percent is a valid reading, so only negative values are
                // skipped, while a frequency of 0 means there is none.
                if (igpu.busy_percent >= 0) r.value = util::fmt_percent(igpu.busy_percent, 0);
            } else if (key == "soc.power") {
                if (igpu.power_w >= 0) r.value = util::fmt_double(igpu.power_w, 1) + " W";
            }
        }
}

}  // namespace probe
