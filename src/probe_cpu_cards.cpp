// The CPU page's power-draw, integrated-graphics, cache and cores cards.
#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include "gpu.h"
#include "hw/root_data.h"
#include "i18n.h"
#include "probe_cpu.h"
#include "probe_cpu_power.h"
#include "util.h"

namespace probe {
namespace cpu {

namespace {

// Appends `value` to the "/"-separated list `into` ("12/8") unless it is
// empty or already there.
void add_distinct(std::string& into, const std::string& value) {
    if (value.empty()) return;
    for (const std::string& v : util::split(into, '/'))
        if (v == value) return;
    into += into.empty() ? value : "/" + value;
}

}  // namespace

Card power_draw_card(const Build& b, const gpu::Device* igpu) {
    Card card;
    card.title = tr("sec.power_draw");
    if (b.temperature_c > -300)
        card.rows.emplace_back(tr("f.temperature"), util::fmt_double(b.temperature_c, 1) + " \u00b0C",
                               b.temperature_label.empty() ? std::string("hwmon") : b.temperature_label, false,
                               "cpu.temp", "");
    sample_rapl();
    const RaplState& r = rapl();
    bool measured = false;
    if (r.readable) {
        card.rows.emplace_back(tr("f.power_now"), r.watt >= 0 ? util::fmt_double(r.watt, 1) + " W" : "\u2026",
                               "powercap energy_uj", false, "cpu.power", "");
        measured = true;
    }
    if (igpu && igpu->power_w >= 0) {
        card.rows.emplace_back(tr("f.power_package"), util::fmt_double(igpu->power_w, 1) + " W",
                               "amdgpu hwmon power1_average", false, "soc.power", "");
        measured = true;
    }
    // The root-only text only where it is true: a package zone exists, its
    // counter could not be read, and the process is not root.
    bool root_only = !r.path.empty() && !r.readable && !hw::running_as_root();
    if (card.rows.empty()) {
        std::string snap = snap_hint("hardware-observe");
        card.hint = !snap.empty() ? snap : root_only ? std::string(tr("msg.power_needs_root")) : std::string();
    } else if (!measured && root_only) {
        card.hint = tr("msg.power_needs_root");
    }
    if (!r.path.empty()) {
        struct Limit {
            const char* file;
            const char* key;
        };
        for (const Limit& l : {Limit{"constraint_0_power_limit_uw", "f.power_limit_long"},
                               Limit{"constraint_1_power_limit_uw", "f.power_limit_short"}}) {
            uint64_t uw = number_in(r.path + "/" + l.file);
            if (uw)
                card.rows.emplace_back(tr(l.key), util::fmt_double(static_cast<double>(uw) / 1e6, 1) + " W", l.file,
                                       false, "", "");
        }
    }
    return card;
}

Card igpu_card(const Build& b, const gpu::Device& g) {
    Card card;
    card.title = tr("sec.igpu");
    std::string name = g.name, name_src = g.pci;
    if (name.empty()) {
        size_t p = b.model.find(" w/ ");
        if (p != std::string::npos && p + 4 < b.model.size()) {
            name = util::trim(b.model.substr(p + 4));
            if (!name.empty()) name_src = "model name";
        }
    }
    if (name.empty()) name = util::to_hex(g.vendor_id, 4) + ":" + util::to_hex(g.device_id, 4);
    auto add = [&card](const std::string& label, const std::string& value, const std::string& note, const char* live) {
        if (!value.empty()) card.rows.emplace_back(label, value, note, false, live, "");
    };
    add(tr("f.model"), name, name_src, "");
    // execution units or compute units, never i915's subslices
    const gpu::Units units = gpu::units(g);
    if (units.count)
        add(units.label.empty() ? std::string(tr("f.compute_units")) : units.label, util::fmt_int(units.count), "DRM", "");
    if (g.shader_cores && g.shader_label == "Compute Units")
        add(tr("f.shader_cores"), util::fmt_int(g.shader_cores), "DRM (" + util::fmt_int(g.compute_units) + " \u00d7 64)",
            "");
    if (g.cur_khz) add(tr("f.gpu_freq_cur"), util::fmt_khz(g.cur_khz), "DRM", "gpu.freq");
    if (g.busy_percent >= 0) add(tr("f.gpu_load"), util::fmt_percent(g.busy_percent, 0), "DRM", "gpu.busy");
    return card;
}

Card cache_card(const Build& b) {
    Card card;
    card.title = tr("sec.cache");
    card.kind = CardKind::Caches;
    std::set<std::pair<std::string, std::string>> seen;
    std::map<std::string, CacheBar> bars;
    std::map<std::string, std::set<size_t>> widths;  // label -> processors per instance
    std::vector<std::string> order;
    std::vector<bool> met;  // instances met through an earlier sharer
    for (int32_t cpu : b.topo.online) {
        for (const topo::CacheIndex& e : b.snap.caches_of(cpu)) {
            if (topo::met_before(e, met)) continue;
            // a cache whose size or level the kernel does not give (or gives
            // out of all reason) is left out, not shown as 0 bytes or "L0"
            uint64_t size = topo::size_bytes(e.size);
            if (size == 0 || e.level == 0) continue;
            std::string label = topo::cache_label(e);
            if (!seen.insert({label, e.shared}).second) continue;  // an instance already counted
            auto it = bars.find(label);
            if (it == bars.end()) {
                CacheBar bar;
                bar.level = e.level;
                bar.label = label;
                bar.type = e.type;
                it = bars.emplace(label, std::move(bar)).first;
                order.push_back(label);
            }
            CacheBar& bar = it->second;
            // and every associativity and line size: the cores of a hybrid
            // processor have caches of their own build
            add_distinct(bar.ways, e.ways);
            add_distinct(bar.line_size, e.line_size);
            bar.total = size > UINT64_MAX - bar.total ? UINT64_MAX : bar.total + size;
            bar.blocks.push_back(size);
            if (size_t sharers = topo::parse_cpu_list(e.shared).size()) widths[label].insert(sharers);
        }
    }
    // Every width the instances have: a hybrid processor's performance and
    // efficiency cores share their caches differently.
    I18n& i18n = I18n::instance();
    for (auto& w : widths) {
        std::vector<std::string> texts;
        for (size_t n : w.second)
            texts.push_back(n == 1 ? std::string(tr("cache.per_thread"))
                                   : i18n.trf("cache.shared_by", n > INT_MAX ? INT_MAX : static_cast<int>(n)));
        bars.at(w.first).shared_with = util::join(texts, " / ");
    }
    std::stable_sort(order.begin(), order.end(), [&bars](const std::string& x, const std::string& y) {
        int32_t lx = bars.at(x).level, ly = bars.at(y).level;
        return lx != ly ? lx < ly : x < y;
    });
    for (const std::string& label : order) card.caches.push_back(bars.at(label));
    if (card.caches.empty()) {
        card.kind = CardKind::Rows;
        const std::string& size = b.block->get("cache size");
        if (!size.empty()) card.rows.emplace_back(tr("f.cache_size"), size, "/proc/cpuinfo", false, "", "");
    }
    return card;
}

Card cores_card(const Build& b) {
    Card card;
    if (b.scope.empty()) return card;
    card.title = tr("tree.cores");
    if (b.scope.size() > MANY_CPUS) {
        card.hint = tr("msg.many_cpus");
        return card;
    }
    card.kind = CardKind::Cores;
    card.wide = true;
    const topo::Topo& t = b.topo;

    // Peak speed of each processor: its highest frequency, or, when no
    // processor of the selection has one (Arm without cpufreq), the
    // scheduler's capacity. One measure for all: a capacity (about 1024)
    // beside frequencies in kHz would make any processor without cpufreq
    // look like the slowest.
    std::map<int32_t, uint64_t> peak;
    bool freqs = false;
    for (int32_t cpu : b.scope) {
        peak[cpu] = b.freq_of(cpu).max_khz;
        freqs = freqs || peak[cpu] != 0;
    }
    uint64_t best = 0, worst = 0;
    for (int32_t cpu : b.scope) {
        if (!freqs) peak[cpu] = number_in(topo::cpu_path(cpu, "cpu_capacity"));
        uint64_t v = peak[cpu];
        best = std::max(best, v);
        if (v) worst = worst ? std::min(worst, v) : v;
    }
    // Hybrid only when some processor is markedly slower than the fastest:
    // a few favoured cores a little faster than their siblings are no second
    // core type.
    auto efficient = [best](uint64_t v) { return static_cast<double>(v) < EFFICIENCY_SHARE * static_cast<double>(best); };
    bool hybrid = worst != 0 && best != 0 && efficient(worst);

    card.cores = topo::core_tiles(t, b.scope);
    for (Core& c : card.cores) {
        const Freq& f = b.freq_of(c.index);
        c.cur_khz = f.cur_khz;
        c.min_khz = f.min_khz;
        c.max_khz = f.max_khz;
        c.governor = f.governor;
        uint64_t v = peak[c.index];
        if (hybrid && v) c.kind = efficient(v) ? "E" : "P";
    }
    if (hybrid) card.subtitle = tr("msg.hybrid_cores");
    return card;
}

}  // namespace cpu
}  // namespace probe
