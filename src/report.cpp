/*
 * Turns collected pages into one plain-text string. render walks the sections and hands their
 * non-empty cards to card_block, which calls the small line helpers; those return a line without
 * its line feed, and the caller adds it. system_report collects the pages itself after prepare,
 * while window_report starts from pages already on show, collects some of them anew and carries
 * their live values over. A section holds only a pointer to its page, so the page storage has to
 * outlive the render call.
 */
#include "report.h"

#include <array>
#include <clocale>
#include <map>

#include "hw/root_data.h"
#include "i18n.h"
#include "util.h"
#include "version.h"

namespace report {

namespace {

const char STAT_SEP[] = "   \u00b7   ";  // "   ·   "

// The 38 bars follow the title whatever its length, so the full width varies. The bar is a
// multi-byte UTF-8 string, hence the loop instead of a repeated char.
std::string page_rule(const std::string& title) {
    std::string s = "\u2550\u2550 " + title + " ";  // "══ "
    for (int i = 0; i < 38; ++i) s += "\u2550";
    return s;
}

std::string stat_line(const std::vector<probe::Stat>& stats) {
    std::vector<std::string> parts;
    parts.reserve(stats.size());
    for (const probe::Stat& s : stats)
        parts.push_back(s.label + ": " + s.value + (s.unit.empty() ? "" : " " + s.unit));
    return util::join(parts, STAT_SEP);
}

// The columns up to the last one with text: no separator that nothing
// follows (a NUMA node without memory).
std::vector<std::string> without_empty_tail(std::vector<std::string> cols) {
    while (!cols.empty() && cols.back().empty()) cols.pop_back();
    // Only the tail goes: {"a", "", "c"} keeps its empty middle column and both separators, while
    // {"a", "", ""} shrinks to {"a"}.
    return cols;
}

// The first case that applies wins: a locked row prints the root message even if it has data, and
// a row with columns never prints its value. The extra text is added in all three cases.
std::string row_line(const probe::Row& r) {
    std::string text;
    if (r.locked)
        text = tr("msg.needs_root");
    else if (!r.cols.empty())
        text = util::join(without_empty_tail(r.cols), STAT_SEP);
    else
        text = r.value;
    std::string s = "    " + r.name + ": " + text;
    if (!r.extra.empty()) s += "  (" + r.extra + ")";
    return s;
}

// The total comes first and the split only for two or more blocks, since a single block would
// repeat the total. Eight equal blocks read "(8 × size)"; unequal ones are listed as "(a + b)".
std::string cache_line(const probe::CacheBar& c) {
    std::string s = "    " + c.label + ": " + util::fmt_bytes(c.total);
    if (c.blocks.size() >= 2) {
        bool equal = true;
        for (uint64_t b : c.blocks) equal = equal && b == c.blocks.front();
        if (equal) {
            s += "  (" + util::fmt_int(c.blocks.size()) + " \u00d7 " + util::fmt_bytes(c.blocks.front()) + ")";
        } else {
            std::vector<std::string> sizes;
            for (uint64_t b : c.blocks) sizes.push_back(util::fmt_bytes(b));
            s += "  (" + util::join(sizes, " + ") + ")";
        }
    }
    if (!c.shared_with.empty()) s += "  " + c.shared_with;
    return s;
}

// Zero is a real package or core id, so only negative ids are left out. For the frequency it is 0
// that means nothing to print.
std::string core_line(const probe::Core& c) {
    std::string s = "    CPU " + std::to_string(c.index);
    if (c.package >= 0) s += std::string("  ") + tr("f.package_id") + " " + std::to_string(c.package);
    if (c.core_id >= 0) s += std::string("  ") + tr("f.core_id") + " " + std::to_string(c.core_id);
    if (c.cur_khz != 0) s += "  " + util::fmt_khz(c.cur_khz);
    if (!c.governor.empty()) s += "  " + c.governor;
    if (!c.kind.empty()) s += "  [" + c.kind + "]";
    if (!c.online) s += std::string("  ") + tr("value.offline");
    return s;
}

std::string slot_line(const probe::Slot& slot) {
    const hw::MemoryModule& m = slot.mod;
    // "Slot" is not translated in the report (the window's tile is)
    std::string s = "    " + (m.locator.empty() ? "Slot " + std::to_string(slot.number) : m.locator) + ": ";
    // A size of 0 marks an empty slot: the line ends here and the other module fields are not
    // looked at.
    if (m.size_bytes == 0) return s + tr("value.slot_empty");
    s += util::fmt_bytes(m.size_bytes);
    if (!m.type.empty()) s += " " + m.type;
    if (!m.configured_speed.empty()) s += " @ " + m.configured_speed;
    if (!m.manufacturer.empty()) s += "  " + m.manufacturer;
    if (!m.part_number.empty()) s += " " + m.part_number;
    return s;
}

// Appends to `out`, which already ends in a line feed, so the leading "\n" leaves a blank line
// above the card title.
void card_block(std::string& out, const probe::Card& card) {
    out += "\n\u2500\u2500 " + card.title;  // "── "
    if (!card.subtitle.empty()) out += "  (" + card.subtitle + ")";
    out += "\n";
    for (const probe::Row& r : card.rows) out += row_line(r) + "\n";
    for (const probe::CacheBar& c : card.caches) out += cache_line(c) + "\n";
    // Chips share one line, unlike the other parts of a card.
    if (!card.chips.empty()) {
        std::vector<std::string> labels;
        for (const probe::Chip& c : card.chips) labels.push_back(c.label);
        out += "    " + util::join(labels, ", ") + "\n";
    }
    for (const probe::Core& c : card.cores) out += core_line(c) + "\n";
    for (const probe::Slot& s : card.slots) out += slot_line(s) + "\n";
    for (const probe::UsageBar& u : card.usage)
        if (u.total != 0) out += "    " + u.label + ": " + util::fmt_bytes_pair(u.used, u.total) + "\n";
    if (!card.hint.empty()) out += "    (" + card.hint + ")\n";
}

// The page shows its All view through a selector set on "All" (a page
// without a selector leaves nothing to select).
bool selects_all(const probe::Page& p) {
    // A negative value stands for All, as in the USB page, where All is -1 and bus numbers start
    // at 0. The index is checked for its sign before the cast and against `values`, the list it is
    // used on.
    const probe::Selector& s = p.selector;
    return !s.options.empty() && s.selected >= 0 && static_cast<size_t>(s.selected) < s.values.size() &&
           s.values[static_cast<size_t>(s.selected)] < 0;
}

// Each row of `fresh` whose live key a row of `shown` carries takes that
// row's value and columns (the n-th row of a key the n-th one's).
void keep_live_values(const probe::Page& shown, probe::Page& fresh) {
    // Holds pointers into `shown`, which stays unchanged while they are used. Rows that share a
    // key queue up in page order.
    std::map<std::string, std::vector<const probe::Row*>> live;
    for (const probe::Card& c : shown.cards)
        for (const probe::Row& r : c.rows)
            if (!r.live.empty()) live[r.live].push_back(&r);
    std::map<std::string, size_t> taken;
    for (probe::Card& c : fresh.cards)
        for (probe::Row& r : c.rows) {
            if (r.live.empty()) continue;
            auto it = live.find(r.live);
            if (it == live.end()) continue;
            // Starts at 0 for a new key, and the reference lets n++ below advance the stored
            // count. With a key twice in `shown` and three times in `fresh`, the third fresh row
            // keeps its newly collected value.
            size_t& n = taken[r.live];
            if (n >= it->second.size()) continue;
            const probe::Row& was = *it->second[n++];
            // Name, extra text and lock state stay as newly collected; only these two fields come
            // from the window.
            r.value = was.value;
            r.cols = was.cols;
        }
}

}  // namespace

// Page pointers are followed without a null check, so callers must set them. Empty cards are
// skipped here, before card_block would print their title.
std::string render(const std::vector<Section>& sections, const std::string& machine) {
    std::string out = std::string(APP_NAME) + " " + APP_VERSION + " (Build " + APP_BUILD + ") \u2014 " + machine + "\n";
    for (const Section& sec : sections) {
        const probe::Page& p = *sec.page;
        out += "\n" + page_rule(sec.title) + "\n";
        if (!p.headline.empty()) out += p.headline + "\n";
        if (!p.subline.empty()) out += p.subline + "\n";
        if (!p.stats.empty()) out += stat_line(p.stats) + "\n";
        for (const probe::Card& c : p.cards)
            if (!c.empty()) card_block(out, c);
    }
    out += "\n";
    return out;
}

// The result points at the pages the caller passed in and copies none of them. `pages` is indexed
// by tab id, while the order of the sections comes from tabs::shown.
std::vector<Section> sections(const tabs::Pages& pages, const tabs::Present& present) {
    std::vector<Section> out;
    for (tabs::Id id : tabs::shown(present))
        out.push_back({tr(tabs::info(id).title_key), pages[static_cast<int>(id)], id});
    return out;
}

// Works on a copy of `shown`, so the caller's sections keep pointing at the window's pages.
// `store` lives until the text has been built, which is as long as the swapped pointers are
// needed.
std::string window_report(const std::vector<Section>& shown, const std::string& machine) {
    std::array<probe::Page, tabs::COUNT> store;
    tabs::Pages pages;
    for (int i = 0; i < tabs::COUNT; ++i) pages[i] = &store[i];
    // Starts all false, so a tab absent from `shown` is not collected anew.
    tabs::Present again{};
    for (const Section& s : shown)
        again[static_cast<int>(s.id)] = tabs::has_report_view(s.id) && selects_all(*s.page);
    tabs::collect_report_views(pages, again);
    std::vector<Section> sections = shown;
    for (Section& s : sections) {
        const int i = static_cast<int>(s.id);
        if (!again[i]) continue;
        // Must run before the pointer is swapped: until then s.page is still the window's page
        // with the live values.
        keep_live_values(*s.page, store[i]);
        s.page = &store[i];
    }
    return render(sections, machine);
}

// Must come before collecting, because the pages take translated text while they are built. The
// locale call affects the whole process and makes the decimal sign a point.
void prepare(bool as_root) {
    std::setlocale(LC_NUMERIC, "C");
    tabs::apply_language("auto");
    if (as_root) hw::RootData::instance().collect_as_root();
}

std::string system_report(bool as_root) {
    prepare(as_root);
    std::array<probe::Page, tabs::COUNT> store;
    tabs::Pages pages;
    // The collector writes through these pointers into `store`, and the sections rendered below
    // read the same pages.
    for (int i = 0; i < tabs::COUNT; ++i) pages[i] = &store[i];
    tabs::Present present = tabs::collect_all(pages, tabs::ALL, probe::Audience::Report);
    return render(sections(pages, present), probe::machine_line());
}

}  // namespace report
