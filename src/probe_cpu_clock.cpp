// The CPU page's clock, power-management and idle-state cards: frequency
// scaling of the online processors, the ACPI CPPC levels and the preferred
// core, and the share of time each cpuidle state has held since boot.
#include <algorithm>
#include <set>

#include "i18n.h"
#include "probe_cpu.h"
#include "util.h"

namespace probe {
namespace cpu {

namespace {

// Builds three cards from the cpufreq, acpi_cppc and cpuidle files in sysfs, combined with the
// topology, per-processor frequencies and CPUID figures that the caller has put into Build. The
// builders only read Build, keep nothing between calls and do not depend on each other, so they
// can run in any order. Figures that can differ between processors are gathered over the online
// ones; settings taken as common come from the first processor's directory. Most rows depend on a
// value that is neither zero nor empty, and where several sources give the same figure the first
// usable one wins.
std::string join_set(const std::set<std::string>& s) {
    return util::join(std::vector<std::string>(s.begin(), s.end()), ", ");
}

// One cpuidle state index, summed over the online processors.
struct State {
    // Name, description and latency come from the first processor that has this index; later
    // processors only add their time.
    std::string name;
    std::string desc;
    uint64_t time = 0;     // microseconds, all processors
    uint64_t latency = 0;  // microseconds, of the first processor with the state
};

}  // namespace

Card clock_card(const Build& b) {
    Card card;
    card.title = tr("sec.clock");
    uint64_t cur_min = 0, cur_max = 0, hw_min = 0, hw_max = 0;
    std::set<std::string> governors, drivers;
    for (int32_t cpu : b.topo.online) {
        std::string d = topo::cpu_path(cpu, "cpufreq");
        const Freq& f = b.freq_of(cpu);
        if (f.cur_khz) {
            // Zero stands for "no reading yet", so the first reading is taken as it is; a plain
            // std::min would keep the minimum at 0. Readings of 0, 2400000 and 800000 kHz give
            // 800000 to 2400000.
            cur_min = cur_min ? std::min(cur_min, f.cur_khz) : f.cur_khz;
            cur_max = std::max(cur_max, f.cur_khz);
        }
        // The same zero rule as above; the maximum needs no guard because a 0 can never raise it.
        if (f.min_khz) hw_min = hw_min ? std::min(hw_min, f.min_khz) : f.min_khz;
        hw_max = std::max(hw_max, f.max_khz);
        // The sets drop repeats, so processors that share a governor show its name once.
        if (!f.governor.empty()) governors.insert(f.governor);
        std::string drv = util::read_file(d + "/scaling_driver");
        if (!drv.empty()) drivers.insert(drv);
    }

    // Both bounds are set in the same branch, so a nonzero maximum means the minimum is valid too.
    if (cur_max) {
        std::string v = cur_min == cur_max ? util::fmt_khz(cur_min)
                                           : util::fmt_khz(cur_min) + " \u2013 " + util::fmt_khz(cur_max);
        add_row(card, "f.freq_current", v, "scaling_cur_freq", "cpu.freq");
    } else {
        // Without any cpufreq reading the clock comes from cpuinfo; the hint appears only when
        // that is missing as well.
        const std::string& mhz = b.block->get("cpu MHz");
        if (!mhz.empty())
            add_row(card, "f.freq_current", util::fmt_mhz(util::to_double(mhz, 0)), "/proc/cpuinfo");
        else
            card.hint = tr("msg.no_cpufreq");
    }

    // This figure is in MHz, while base_frequency below is in kHz, hence the different formatters.
    uint64_t nominal = b.nominal_cpu0;
    if (b.cid.valid && b.cid.base_mhz) {
        add_row(card, "f.freq_base", util::fmt_mhz(b.cid.base_mhz), "CPUID 16h");
    } else {
        // each processor's base_frequency only where CPUID gives none
        uint64_t base = 0;
        // The highest value is shown, so with cores of 3000000 and 2000000 kHz the row gives the
        // former.
        for (int32_t cpu : b.topo.online) base = std::max(base, number_in(topo::cpu_path(cpu, "cpufreq/base_frequency")));
        if (base)
            add_row(card, "f.freq_base", util::fmt_khz(base), "base_frequency");
        else if (nominal)
            add_row(card, "f.freq_base", util::fmt_mhz(static_cast<double>(nominal)), "acpi_cppc/nominal_freq");
    }

    // The highest limit over the online processors comes before the CPUID figure, which is used
    // only when no processor reported one.
    if (hw_max)
        add_row(card, "f.turbo_max", util::fmt_khz(hw_max), "cpuinfo_max_freq");
    else if (b.cid.valid && b.cid.max_mhz)
        add_row(card, "f.turbo_max", util::fmt_mhz(b.cid.max_mhz), "CPUID 16h");
    if (b.cid.valid && b.cid.bus_mhz) add_row(card, "f.bus_clock", util::fmt_mhz(b.cid.bus_mhz), "CPUID 16h");
    if (hw_min) add_row(card, "f.freq_hw_min", util::fmt_khz(hw_min), "cpuinfo_min_freq");
    add_row(card, "f.governor", join_set(governors), "scaling_governor");
    add_row(card, "f.freq_driver", join_set(drivers), "scaling_driver");

    // This file is a negative switch: "0" means turbo is on and shows yes. The boost file below
    // has the opposite sense, so the two tests must stay mirrored.
    std::string no_turbo = util::read_file(CPU_DIR + "/intel_pstate/no_turbo");
    if (!no_turbo.empty()) add_row(card, "f.turbo", tr(no_turbo == "0" ? "common.yes" : "common.no"), "intel_pstate/no_turbo");
    std::string boost = util::read_file(CPU_DIR + "/cpufreq/boost");
    if (!boost.empty()) add_row(card, "f.boost", tr(boost == "0" ? "common.no" : "common.yes"), "cpufreq/boost");
    add_row(card, "f.pstate_status", util::read_file(CPU_DIR + "/intel_pstate/status"), "intel_pstate/status");

    std::string first = topo::cpu_path(b.first_cpu, "cpufreq");
    // The file counts nanoseconds; 10000 is shown as 10 µs, and the integer division turns
    // anything below 1000 into 0 µs.
    uint64_t latency = number_in(first + "/cpuinfo_transition_latency");
    // The kernel writes CPUFREQ_ETERNAL when the driver does not know it.
    if (latency && latency != LATENCY_UNKNOWN_NS)
        add_row(card, "f.transition_latency", util::fmt_int(latency / 1000) + " \u00b5s", "cpuinfo_transition_latency");
    add_row(card, "f.energy_pref", util::read_file(first + "/energy_performance_preference"),
            "energy_performance_preference");

    const std::string cs = "/sys/devices/system/clocksource/clocksource0";
    std::string clocksource = util::read_file(cs + "/current_clocksource");
    if (!clocksource.empty()) {
        // The note lists the alternatives without the active one: "tsc hpet acpi_pm" with tsc in
        // use leaves "hpet acpi_pm".
        std::vector<std::string> others;
        for (const std::string& item : util::split(util::read_file(cs + "/available_clocksource"), ' '))
            if (!item.empty() && item != clocksource) others.push_back(item);
        add_row(card, "f.timer", clocksource, "clocksource0", "", util::join(others, " "));
    }
    return card;
}

Card power_card(const Build& b) {
    Card card;
    card.title = tr("sec.power");
    std::string cppc = topo::cpu_path(b.first_cpu, "acpi_cppc");
    // A level of "0" is compared as text and gets no row.
    auto add_perf = [&](const char* key, const char* file) {
        std::string v = util::read_file(cppc + "/" + file);
        if (v != "0") add_row(card, key, v, std::string("acpi_cppc/") + file);
    };
    add_perf("f.pstate_max_perf", "highest_perf");
    add_perf("f.perf_level", "nominal_perf");
    add_perf("f.pstate_min_perf", "lowest_perf");
    // Build holds the nominal frequency of processor 0 only, so another first processor needs its
    // own file read.
    uint64_t nominal = b.first_cpu == 0 ? b.nominal_cpu0 : number_in(cppc + "/nominal_freq");
    uint64_t lowest = number_in(cppc + "/lowest_freq");
    if (nominal) add_row(card, "f.freq_base", util::fmt_mhz(static_cast<double>(nominal)), "acpi_cppc/nominal_freq");
    if (lowest) add_row(card, "f.freq_hw_min", util::fmt_mhz(static_cast<double>(lowest)), "acpi_cppc/lowest_freq");

    const char* RANKING = "cpufreq/amd_pstate_prefcore_ranking";
    // The first processor's ranking decides whether the others are read at all; a missing file or
    // "0" there leaves the row out.
    std::string pref = util::read_file(topo::cpu_path(b.first_cpu, RANKING));
    if (!pref.empty() && pref != "0") {
        int32_t best_cpu = -1;
        uint64_t best = 0;
        for (int32_t cpu : b.topo.online) {
            uint64_t v = number_in(topo::cpu_path(cpu, RANKING));
            // The strict comparison keeps the earliest processor on a tie: rankings 166, 231, 231
            // choose the second one. If no ranking is above 0, best_cpu stays -1 and no row is
            // added.
            if (v > best) {
                best = v;
                best_cpu = cpu;
            }
        }
        if (best_cpu >= 0)
            add_row(card, "f.priority", "CPU " + util::fmt_int(static_cast<uint64_t>(best_cpu)),
                    "amd_pstate_prefcore_ranking", "", util::fmt_int(best));
    }
    return card;
}

Card idle_card(const Build& b) {
    Card card;
    card.title = tr("sec.cstates");
    card.subtitle = tr("msg.cstates_legend");
    const std::string idle_dir = CPU_DIR + "/cpuidle";
    // the first number of /proc/uptime: seconds since boot
    std::string up = util::read_file("/proc/uptime");
    // Without a space, find gives npos and substr keeps the whole text; an empty text falls back
    // to 0, which makes the shares 0 below.
    double uptime = util::to_double(up.substr(0, up.find(' ')), 0);

    std::vector<State> states;
    for (int32_t cpu : b.topo.online) {
        std::string dir = topo::cpu_path(cpu, "cpuidle");
        std::vector<std::string> entries = util::list_dir(dir, "state");
        for (size_t i = 0; i < entries.size(); ++i) {
            std::string p = dir + "/" + entries[i];
            // States are matched by their position in the listing, not by name. As i rises by one,
            // a new entry always lands at index i, even when a later processor has more states
            // than the earlier ones.
            if (i >= states.size()) {
                State s;
                s.name = util::read_file(p + "/name");
                s.desc = util::read_file(p + "/desc");
                s.latency = number_in(p + "/latency");
                states.push_back(std::move(s));
            }
            states[i].time += number_in(p + "/time");
        }
    }

    // The time available is the uptime of all online processors together: 1000 s on 4 processors
    // is 4e9 µs, so a state with a summed 1e9 µs shows 25.0 %.
    double total_us = uptime * 1e6 * static_cast<double>(b.topo.online.size());
    for (const State& s : states) {
        // Nameless states are dropped only here, since removing them earlier would shift the
        // indices used for summing.
        if (s.name.empty()) continue;
        double share = total_us > 0 ? static_cast<double>(s.time) * 100 / total_us : 0;
        std::string note = s.desc.empty() ? std::string() : s.desc + "  \u00b7  ";
        note += util::fmt_int(s.latency) + " \u00b5s";
        card.rows.emplace_back(s.name, util::fmt_double(share, 1) + " %", note, false, "", "");
    }
    // Without a state row an empty card without a title is returned. The test must come before the
    // driver and governor rows, which would otherwise count as content.
    if (card.rows.empty()) return Card();
    add_row(card, "f.driver", util::read_file(idle_dir + "/current_driver"), "cpuidle");
    add_row(card, "f.governor", util::read_file(idle_dir + "/current_governor"), "cpuidle");
    return card;
}

}  // namespace cpu
}  // namespace probe
