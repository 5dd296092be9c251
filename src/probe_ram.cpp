// The memory page: usage from /proc/meminfo, the modules and slots of the
// privileged SMBIOS data, the modules' own DDR5 SPD data, swap, the kernel's
// use of memory and huge pages; and its live refresh.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "hw/root_data.h"
#include "i18n.h"
#include "probe.h"
#include "probe_ram.h"
#include "util.h"

namespace probe {

namespace ram {

namespace {

const char MEMMAP[] = "/sys/firmware/memmap";
const char CRASH_KERNEL[] = "/sys/kernel/kexec_crash_size";
const uint64_t MARGIN_BYTES = 256ull << 20;

bool is_octal(char c) { return c >= '0' && c <= '7'; }

}  // namespace

Meminfo read_meminfo_kb() {
    Meminfo m;
    for (const std::string& line : util::read_lines("/proc/meminfo")) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        m[util::trim(line.substr(0, colon))] = util::to_u64(util::trim(line.substr(colon + 1)), 0);
    }
    return m;
}

uint64_t kb(uint64_t v) {
    const uint64_t most = std::numeric_limits<uint64_t>::max() / 1024;
    return v > most ? std::numeric_limits<uint64_t>::max() : v * 1024;
}

uint64_t system_ram_bytes() {
    uint64_t ram = 0;
    for (const std::string& e : util::list_dir(MEMMAP)) {
        const std::string d = std::string(MEMMAP) + "/" + e;
        std::string start_text = util::read_file(d + "/start"), end_text = util::read_file(d + "/end");
        if (start_text.empty() || end_text.empty()) continue;
        uint64_t start = std::strtoull(start_text.c_str(), nullptr, 16);
        uint64_t end = std::strtoull(end_text.c_str(), nullptr, 16);
        if (end < start || util::read_file(d + "/type") != "System RAM") continue;
        uint64_t size = end - start + 1;  // 0 only for a range over the whole address space
        ram = size == 0 || ram > std::numeric_limits<uint64_t>::max() - size ? std::numeric_limits<uint64_t>::max()
                                                                              : ram + size;
    }
    return ram;
}

bool firmware_reserves_memory(uint64_t memtotal_bytes) {
    const uint64_t ram = system_ram_bytes();
    if (ram == 0) return false;
    // What the kernel keeps of the RAM for itself at boot and never counts in
    // MemTotal: a 64-byte page record per 4 KiB page (1/64 of the RAM), the
    // crash-kernel area when one is set aside, and the margin for its image
    // and early allocations.
    uint64_t allowance = ram / 64 + util::to_u64(util::read_file(CRASH_KERNEL), 0) + MARGIN_BYTES;
    return ram > memtotal_bytes && ram - memtotal_bytes > allowance;
}

std::string swaps_path(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) && is_octal(field[i + 2]) &&
            is_octal(field[i + 3])) {
            int v = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (v <= 0xFF) {
                out += static_cast<char>(v);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

}  // namespace ram

namespace {

using ram::kb;
using ram::used_part;

// One meminfo field and the key of its row label.
struct MemField {
    const char* key;
    const char* label;
};

const MemField KERNEL_FIELDS[] = {
    {"Active", "mem.active"},          {"Inactive", "mem.inactive"},
    {"Dirty", "mem.dirty"},            {"Writeback", "mem.writeback"},
    {"AnonPages", "mem.anon_pages"},   {"Mapped", "mem.mapped"},
    {"Slab", "mem.slab"},              {"SReclaimable", "mem.slab_recl"},
    {"SUnreclaim", "mem.slab_unrecl"}, {"KernelStack", "mem.kernel_stack"},
    {"PageTables", "mem.page_tables"}, {"CommitLimit", "mem.commit_limit"},
    {"Committed_AS", "mem.committed"}, {"VmallocUsed", "mem.vmalloc_used"},
    {"Percpu", "mem.percpu"},
};

using HpField = MemField;
const HpField HP_FIELDS[] = {
    {"HugePages_Total", "mem.hp_total"},
    {"HugePages_Free", "mem.hp_free"},
    {"HugePages_Rsvd", "mem.hp_rsvd"},
    {"HugePages_Surp", "mem.hp_surp"},
};

const char SEP[] = "   \u00b7   ";  // "   ·   "

// The memory counters of one reading, in bytes; 0 when missing.
struct Figures {
    uint64_t total = 0, available = 0, free_ = 0, swap_tot = 0, swap_free = 0;
};

// get(key): the figure of a field, 0 when missing.
uint64_t get(const ram::Meminfo& m, const char* key) {
    auto it = m.find(key);
    return it == m.end() ? 0 : it->second;
}

Figures figures_of(const ram::Meminfo& m) {
    Figures f;
    f.total = kb(get(m, "MemTotal"));
    f.available = kb(get(m, "MemAvailable"));
    f.free_ = kb(get(m, "MemFree"));
    f.swap_tot = kb(get(m, "SwapTotal"));
    f.swap_free = kb(get(m, "SwapFree"));
    return f;
}

// The share of the memory in use, for the Used stat.
std::string used_percent(uint64_t total, uint64_t available) {
    return util::fmt_percent(static_cast<double>(used_part(total, available)) * 100.0 / static_cast<double>(total), 0);
}

// SMBIOS names that have a translation; every other name passes unchanged.
std::string smbios_text(const std::string& raw) {
    static const struct {
        const char* raw;
        const char* key;
    } NAMES[] = {
        {"Other", "common.other"},           {"Unknown", "common.unknown"},   {"Logical non-volatile", "mem.logical_nv"},
        {"Chip", "ff.chip"},                 {"Row of chips", "ff.row_of_chips"},
        {"Proprietary Card", "ff.proprietary_card"}, {"Die", "ff.die"},
    };
    for (const auto& n : NAMES)
        if (raw == n.raw) return tr(n.key);
    return raw;
}

// The label a slot is grouped by: its bank, else its locator.
const std::string& bank_label(const hw::MemoryModule& m) { return m.bank.empty() ? m.locator : m.bank; }

Card usage_card(const Figures& f, const ram::Meminfo& mi, uint64_t installed, bool elevated) {
    Card c;
    c.title = tr("sec.usage");
    c.kind = CardKind::Usage;
    c.wide = true;
    if (f.total != 0 && f.available != 0)
        c.usage.push_back({tr("tree.memory"), used_part(f.total, f.available), f.total, "MemTotal - MemAvailable"});
    if (f.swap_tot != 0)
        c.usage.push_back({tr("sec.swap"), used_part(f.swap_tot, f.swap_free), f.swap_tot, "/proc/meminfo"});
    if (installed > f.total) c.rows.emplace_back(tr("f.installed"), util::fmt_bytes(installed), "SMBIOS 17", false, "", "");
    auto add = [&](const char* label, uint64_t bytes, const char* note, const char* live) {
        if (bytes != 0) c.rows.emplace_back(tr(label), util::fmt_bytes(bytes), note, false, live, "");
    };
    add("f.total", f.total, "MemTotal", "");
    add("f.available", f.available, "MemAvailable", "MemAvailable");
    add("f.free", f.free_, "MemFree", "MemFree");
    add("f.buffers", kb(get(mi, "Buffers")), "Buffers", "Buffers");
    add("f.cached", kb(get(mi, "Cached")), "Cached", "Cached");
    add("f.shared", kb(get(mi, "Shmem")), "Shmem", "Shmem");
    if (installed > f.total) {
        // What the firmware hands the kernel as RAM is all it does not hold
        // back; the rest of the gap to MemTotal the kernel keeps for itself.
        // Without the firmware map only the whole gap is known.
        const uint64_t map_ram = ram::system_ram_bytes();
        const uint64_t reserved = map_ram != 0 ? used_part(installed, map_ram) : installed - f.total;
        if (reserved != 0)
            c.rows.emplace_back(tr("f.reserved_firmware"), util::fmt_bytes(reserved), map_ram != 0 ? "/sys/firmware/memmap" : "",
                                false, "", util::fmt_percent(static_cast<double>(reserved) * 100.0 / static_cast<double>(installed), 1));
    } else if (!elevated && ram::firmware_reserves_memory(f.total)) {
        // The hint sends the user to elevation for the exact figure: once the
        // privileged data are in (or we are root) it would promise nothing.
        c.hint = tr("msg.installed_needs_root");
        c.hint_elevates = true;
    }
    return c;
}

Card modules_card(const hw::RootData& rd, bool have_slots, bool elevated, int bank, const std::vector<std::string>& banks,
                  uint64_t used_slots) {
    Card c;
    c.title = tr("sec.modules");
    c.kind = CardKind::Slots;
    c.wide = true;
    const int n = static_cast<int>(rd.memory.size());
    if (!have_slots) {
        // Not yet elevated: the privileged data can tell. Elevated (or root)
        // and still nothing: the firmware does not describe its modules, and
        // another elevation would bring the same answer.
        c.hint = tr(elevated ? "msg.memory_modules_none" : "msg.memory_modules_root");
        c.hint_elevates = !elevated;
        c.subtitle = rd.error;
        return c;
    }
    const bool filtered = bank >= 0 && bank < static_cast<int>(banks.size());
    for (int i = 0; i < n; ++i) {
        const hw::MemoryModule& m = rd.memory[static_cast<size_t>(i)];
        if (filtered && bank_label(m) != banks[static_cast<size_t>(bank)]) continue;
        Slot s;
        s.mod = m;
        s.number = i + 1;
        c.slots.push_back(std::move(s));
    }
    if (rd.max_capacity != 0)
        c.rows.emplace_back(tr("f.max_capacity"), util::fmt_bytes(rd.max_capacity), "SMBIOS 16", false, "", "");
    c.rows.emplace_back(tr("f.slots_used"), util::fmt_int(used_slots) + " / " + util::fmt_int(static_cast<uint64_t>(n)),
                        "SMBIOS 17", false, "", "");
    return c;
}

// `known`: SwapTotal is in meminfo. Without it nothing is said, not "0 B".
Card swap_card(const Figures& f, bool known) {
    Card c;
    c.title = tr("sec.swap");
    if (!known) return c;
    if (f.swap_tot == 0) {
        c.rows.emplace_back(tr("f.total"), util::fmt_bytes(0), "SwapTotal", false, "", "");
        return c;
    }
    c.rows.emplace_back(tr("f.total"), util::fmt_bytes(f.swap_tot), "SwapTotal", false, "", "");
    c.rows.emplace_back(tr("f.used"), util::fmt_bytes(used_part(f.swap_tot, f.swap_free)), "", false, "", "");
    c.rows.emplace_back(tr("f.free"), util::fmt_bytes(f.swap_free), "SwapFree", false, "", "");
    std::vector<std::string> lines = util::read_lines("/proc/swaps");
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> cols;
        std::string cur;
        for (char ch : lines[i] + " ") {
            if (ch == ' ' || ch == '\t') {
                if (!cur.empty()) cols.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
        if (cols.size() < 5) continue;
        std::string kind = cols[1] == "partition" ? tr("sec.partition") : cols[1] == "file" ? tr("value.file") : cols[1];
        c.rows.emplace_back(ram::swaps_path(cols[0]),
                            kind + ", " + util::fmt_bytes(kb(util::to_u64(cols[2], 0))) + ", " + tr("f.priority") + " " +
                                cols[4],
                            "/proc/swaps", false, "", "");
    }
    return c;
}

Card kernel_card(const ram::Meminfo& mi) {
    Card c;
    c.title = tr("sec.kernel_memory");
    for (const MemField& f : KERNEL_FIELDS) {
        auto it = mi.find(f.key);
        if (it == mi.end() || it->second == 0) continue;
        c.rows.emplace_back(f.label ? tr(f.label) : f.key, util::fmt_bytes(kb(it->second)), "/proc/meminfo", false, "", "");
    }
    return c;
}

Card hugepages_card(const ram::Meminfo& mi) {
    Card c;
    c.title = tr("sec.hugepages");
    for (const HpField& f : HP_FIELDS) {
        auto it = mi.find(f.key);  // presence decides: a pool of 0 pages is shown
        if (it != mi.end()) c.rows.emplace_back(tr(f.label), util::fmt_int(it->second), "/proc/meminfo", false, "", "");
    }
    if (uint64_t size = get(mi, "Hugepagesize"))
        c.rows.emplace_back(tr("mem.hp_size"), util::fmt_bytes(kb(size)), "/proc/meminfo", false, "", "");
    if (uint64_t anon = get(mi, "AnonHugePages"))
        c.rows.emplace_back(tr("mem.hp_anon"), util::fmt_bytes(kb(anon)), "/proc/meminfo", false, "", "");
    std::string thp = util::read_file("/sys/kernel/mm/transparent_hugepage/enabled");
    if (!thp.empty())
        c.rows.emplace_back(tr("f.transparent_hugepages"), thp, "transparent_hugepage/enabled", false, "", "");
    return c;
}

}  // namespace

Page collect_memory(int bank) {
    const ram::Meminfo mi = ram::read_meminfo_kb();
    const Figures f = figures_of(mi);

    const hw::RootData& rd = hw::RootData::instance();
    uint64_t installed = 0, used_slots = 0;
    for (const hw::MemoryModule& m : rd.memory) {
        // the sizes come from the privileged child's text: a damaged one must not wrap the sum
        installed = m.size_bytes > std::numeric_limits<uint64_t>::max() - installed ? std::numeric_limits<uint64_t>::max()
                                                                                    : installed + m.size_bytes;
        used_slots += m.size_bytes != 0;
    }
    const bool have_slots = !rd.memory.empty() && rd.available;
    // The privileged data were looked for: received from the privileged
    // child, or this process is root itself.
    const bool elevated = rd.available || hw::running_as_root();
    const int n = static_cast<int>(rd.memory.size());

    Page p;
    // Neither meminfo nor the modules tell the size: no figure rather than 0 B.
    if (std::max(f.total, installed) != 0) p.headline = util::fmt_bytes(std::max(f.total, installed));

    std::string type, speed;
    for (const hw::MemoryModule& m : rd.memory) {
        if (m.size_bytes == 0) continue;
        if (type.empty()) type = smbios_text(m.type);
        if (speed.empty()) speed = m.configured_speed.empty() ? m.speed : m.configured_speed;
    }

    std::vector<std::string> parts;
    if (!type.empty()) parts.push_back(type);
    if (!speed.empty()) parts.push_back(speed);
    if (have_slots) parts.push_back(I18n::instance().trf("summary.n_of_m_slots", static_cast<int>(used_slots), n));
    p.subline = util::join(parts, SEP);

    if (!type.empty()) p.stats.push_back({tr("f.type"), type, "", ""});
    if (!speed.empty()) {
        size_t blank = speed.find(' ');
        p.stats.push_back({tr("f.speed_configured"), speed.substr(0, blank),
                           blank == std::string::npos ? std::string() : speed.substr(blank + 1), ""});
    }
    if (have_slots)
        p.stats.push_back({tr("f.slots_used"), util::fmt_int(used_slots) + " / " + util::fmt_int(static_cast<uint64_t>(n)), "", ""});
    if (f.total != 0 && f.available != 0) p.stats.push_back({tr("f.used"), used_percent(f.total, f.available), "", "stat.usage"});
    if (f.swap_tot != 0) p.stats.push_back({tr("sec.swap"), util::fmt_bytes(f.swap_tot), "", ""});

    Card usage = usage_card(f, mi, installed, elevated);
    if (!usage.empty()) p.cards.push_back(std::move(usage));

    std::vector<std::string> banks;
    if (have_slots && n >= 9) {
        for (const hw::MemoryModule& m : rd.memory) {
            const std::string& label = bank_label(m);
            if (!label.empty() && std::find(banks.begin(), banks.end(), label) == banks.end()) banks.push_back(label);
        }
    }
    if (banks.size() >= 2) {
        p.selector.label = tr("f.bank");
        p.selector.options.push_back(tr("value.all"));
        p.selector.values.push_back(-1);
        for (size_t i = 0; i < banks.size(); ++i) {
            p.selector.options.push_back(banks[i]);
            p.selector.values.push_back(static_cast<int32_t>(i));
            if (static_cast<int>(i) == bank) p.selector.selected = static_cast<int32_t>(i + 1);
        }
    } else {
        banks.clear();
        bank = -1;
    }
    p.cards.push_back(modules_card(rd, have_slots, elevated, bank, banks, used_slots));

    const std::vector<ram::Spd> spds = ram::collect_spd();
    for (size_t i = 0; i < spds.size(); ++i) {
        Card c = ram::spd_card(spds[i], static_cast<int>(i + 1), static_cast<int>(spds.size()));
        if (!c.empty()) p.cards.push_back(std::move(c));
    }

    Card swap = swap_card(f, mi.count("SwapTotal") != 0);
    if (!swap.empty()) p.cards.push_back(std::move(swap));
    Card kernel = kernel_card(mi);
    if (!kernel.empty()) p.cards.push_back(std::move(kernel));
    Card huge = hugepages_card(mi);
    if (!huge.empty()) p.cards.push_back(std::move(huge));
    return p;
}

void refresh_live_memory(Page& page) {
    const ram::Meminfo mi = ram::read_meminfo_kb();
    const Figures f = figures_of(mi);
    // A field the kernel (or a sandbox) no longer shows keeps what it showed:
    // a missing MemAvailable is no memory in full use, a missing row no 0 B.
    const bool have_available = mi.count("MemAvailable") != 0;
    const bool have_swap_free = mi.count("SwapFree") != 0;
    const std::string memory_label = tr("tree.memory"), swap_label = tr("sec.swap");
    for (Card& c : page.cards) {
        for (UsageBar& u : c.usage) {
            if (f.total != 0 && have_available && u.label == memory_label) {
                u.total = f.total;
                u.used = used_part(f.total, f.available);
            } else if (f.swap_tot != 0 && have_swap_free && u.label == swap_label) {
                u.total = f.swap_tot;
                u.used = used_part(f.swap_tot, f.swap_free);
            }
        }
        for (Row& r : c.rows) {
            if (r.live.empty()) continue;
            auto it = mi.find(r.live);
            if (it != mi.end()) r.value = util::fmt_bytes(kb(it->second));
        }
    }
    if (f.total == 0 || f.available == 0) return;
    for (Stat& s : page.stats)
        if (s.live == "stat.usage") s.value = used_percent(f.total, f.available);
}

}  // namespace probe
