// The cores card: one tile per logical processor, grouped by package, with
// its number, current clock, load bar and percentage, a corner mark for
// second threads and hybrid kinds, and a dimmed look when offline.
#include <algorithm>

#include "cards_draw.h"
#include "i18n.h"
#include "load.h"
#include "util.h"

namespace ui {

namespace {

// The part of a text line below its glyphs (digits, units, percentages have
// no descenders) that may reach into what lies below it.
constexpr double SLACK = 3;
// Both offsets count from the tile's top edge. NUMBER_Y also feeds line2_y and needed_height, so
// raising it moves the second line down and can make tiles taller.
constexpr double NUMBER_Y = 3;
constexpr double MARK_Y = 4;
constexpr double MARK_SPACE = 3;  // between the number and a corner mark
constexpr double PAIR_SPACE = 4;  // between frequency and percentage

// The starting size of a tile. The width is final, since the text fitting and the column count
// rest on it, while layout_with may raise the height.
struct TileSize {
    double w, h;
    double margin;  // texts keep this far from the sides
};
// By cores in the largest package group. The middle size keeps its texts
// 3 px from the sides, so a frequency still fits at 7 points.
TileSize tile_size(size_t largest) {
    // The largest group decides, not the total: two packages of 48 cores give 48 and so the middle
    // size, although the card shows 96 tiles.
    if (largest >= 97) return {30, 28, 5};
    if (largest >= 33) return {52, 38, 3};
    return {96, 50, 5};
}

// The fitted look of tiles `t` for these cores (see TileLook).
TileLook fit_tiles(const std::vector<probe::Core>& cores, const TileSize& t, bool tiny, TextMeasure& m) {
    // The fonts start empty, and the loops below read an empty font as "nothing fits yet".
    // Whatever is still empty at the end is not drawn on any tile.
    TileLook look;
    look.margin = t.margin;
    look.bar_h = tiny ? 3 : 5;

    // The number: digits are one width in the number font, so the longest
    // number is the widest.
    std::string longest;
    // One second thread or one named kind anywhere on the card reserves room for its mark on every
    // tile, because all tiles share one look.
    bool ht = false, kinds = false;
    std::string widest_kind;
    std::string widest_freq = util::fmt_khz(8880000);  // the widest common form, so the look stays put
    for (const probe::Core& c : cores) {
        std::string n = std::to_string(c.index);
        if (n.size() > longest.size()) longest = n;
        if (!c.first_thread) ht = true;
        else if (!c.kind.empty()) kinds = true;
        // The kind of a second thread is not measured, since layout_cores puts "HT" in that corner
        // instead.
        if (!c.first_thread || c.kind.empty()) continue;
        if (widest_kind.empty() || m(ui_font(7, true), c.kind).w > m(ui_font(7, true), widest_kind).w)
            widest_kind = c.kind;
    }
    for (const probe::Core& c : cores)
        if (c.cur_khz != 0) {
            std::string f = util::fmt_khz(c.cur_khz);
            if (m(num_font(9, false), f).w > m(num_font(9, false), widest_freq).w) widest_freq = f;
        }

    const int base = tiny ? 7 : 9;
    const double number_right = t.w - (tiny ? 2 : t.margin);
    double number_h = 0;
    // The marks shrink from 7 to 6 before the number loses a size. The breaks inside leave only
    // the mark loop; the outer loop then stops because number_font is set.
    for (int size = base; size >= base - 2 && look.number_font.empty(); --size) {
        const std::string font = num_font(size, true);
        const double end = t.margin + m(font, longest).w;
        if (end > number_right) continue;
        if (tiny || (!ht && !kinds)) {
            look.number_font = font;
            break;
        }
        // The corner marks, where they are, or further left when wider.
        for (int mark = 7; mark >= 6; --mark) {
            const std::string hf = ui_font(mark, false), kf = ui_font(mark, true);
            // On a 96 px tile the mark normally starts at 76. An "HT" 22 px wide would come too
            // close to the right side there, so it starts at 96 - 3 - 22 = 71.
            const double hx = std::min(t.w - 20, t.w - MARK_SPACE - m(hf, "HT").w);
            const double kx = kinds ? std::min(t.w - 14, t.w - MARK_SPACE - m(kf, widest_kind).w) : t.w;
            // The number must clear both marks even though a tile shows at most one of them. A
            // mark the card doesn't have counts as t.w and so sets no tighter limit.
            if (end + MARK_SPACE <= std::min(ht ? hx : t.w, kx)) {
                look.number_font = font;
                if (ht) look.ht_font = hf, look.ht_x = hx;
                if (kinds) look.kind_font = kf, look.kind_x = kx;
                break;
            }
        }
    }
    if (look.number_font.empty() && !tiny) {
        // No room for number and marks together: the number alone.
        for (int size = base; size >= base - 2 && look.number_font.empty(); --size)
            if (t.margin + m(num_font(size, true), longest).w <= number_right) look.number_font = num_font(size, true);
    }
    // Without a number font the height stays 0, and the second line keeps its minimum place at 19.
    if (!look.number_font.empty()) number_h = m.line(look.number_font);
    // Tiny tiles have no second line: its fonts stay empty, and needed_height leaves line2_y out
    // for them.
    if (tiny) return look;

    // The second line: frequency and percentage side by side, else the
    // frequency alone, else the percentage alone.
    const double inner = t.w - 2 * t.margin;
    // The widest percentage that can appear, as layout_cores caps the load at 1 before formatting
    // it.
    const std::string pct = util::fmt_percent(100, 0);
    auto fw = [&](int size) { return m(num_font(size, false), widest_freq).w; };
    auto pw = [&](int size) { return m(num_font(size, false), pct).w; };
    // Tried in order, so the percentage gives up size before the frequency does. On a 52 px tile,
    // inner is 52 - 6 = 46, and both texts with the 4 px between them must fit in that.
    static const int PAIRS[][2] = {{9, 9}, {9, 8}, {9, 7}, {8, 8}, {8, 7}, {7, 7}};
    for (const auto& p : PAIRS)
        if (fw(p[0]) + PAIR_SPACE + pw(p[1]) <= inner) {
            look.freq_font = num_font(p[0], false);
            look.pct_font = num_font(p[1], false);
            break;
        }
    for (int size = 9; size >= 6 && look.freq_font.empty(); --size)
        if (fw(size) <= inner) look.freq_font = num_font(size, false);
    // Runs only when no frequency size fitted. After a fitting pair or a lone frequency, freq_font
    // is set and the loop is skipped.
    for (int size = 9; size >= 7 && look.freq_font.empty() && look.pct_font.empty(); --size)
        if (pw(size) <= inner) look.pct_font = num_font(size, false);
    // Fitted to the full inner width, because this text takes the frequency's place and an offline
    // tile shows no percentage beside it.
    const std::string offline = tr("value.offline");
    for (int size = 7; size >= 6 && look.offline_font.empty(); --size)
        if (m(ui_font(size, false), offline).w <= inner) look.offline_font = ui_font(size, false);

    look.line2_y = std::max(19.0, NUMBER_Y + number_h - SLACK);
    return look;
}

// Height a tile needs for its texts above the bar.
double needed_height(const TileLook& look, bool tiny, TextMeasure& m) {
    double above;
    if (tiny) {
        above = look.number_font.empty() ? 0 : NUMBER_Y + m.line(look.number_font) - SLACK;
    } else {
        double line2 = 0;
        for (const std::string* f : {&look.freq_font, &look.pct_font, &look.offline_font})
            if (!f->empty()) line2 = std::max(line2, m.line(*f));
        above = look.line2_y + line2 - SLACK;
    }
    return above + 1 + look.bar_h + 2;
}

std::string heading(int package) {
    // A negative package id has no number to show, so its group gets the general heading.
    return package >= 0 ? I18n::instance().trf("tree.socket_n", package) : std::string(tr("f.sockets"));
}

// Both the height request and the painting go through here, so they agree on grouping, tile size
// and columns. With a null `m` nothing is measured and the plain sizes stand.
CoresLayout layout_with(const probe::Card& card, int width, TextMeasure* m) {
    CoresLayout l;
    for (const probe::Core& c : card.cores)
        if (std::find(l.packages.begin(), l.packages.end(), c.package) == l.packages.end())
            l.packages.push_back(c.package);
    std::sort(l.packages.begin(), l.packages.end());
    l.by_package.resize(l.packages.size());
    for (const probe::Core& c : card.cores) {
        // The search relies on `packages` being sorted and holding the id of every core, so the
        // position found is always that core's own group.
        size_t at = std::lower_bound(l.packages.begin(), l.packages.end(), c.package) - l.packages.begin();
        l.by_package[at].push_back(&c);
    }
    size_t largest = 0;
    for (auto& group : l.by_package) {
        // Ordering by core id first puts threads of one core next to each other even when their
        // indexes are far apart.
        std::stable_sort(group.begin(), group.end(), [](const probe::Core* a, const probe::Core* b) {
            return a->core_id != b->core_id ? a->core_id < b->core_id : a->index < b->index;
        });
        largest = std::max(largest, group.size());
    }
    const TileSize t = tile_size(largest);
    l.tile_w = t.w, l.tile_h = t.h;
    l.look.margin = t.margin;
    const bool tiny = t.w < 40;
    l.look.bar_h = tiny ? 3 : 5;
    if (m && !card.cores.empty()) {
        l.look = fit_tiles(card.cores, t, tiny, *m);
        l.tile_h = std::max(l.tile_h, needed_height(l.look, tiny, *m));
        if (l.packages.size() > 1)
            for (int p : l.packages) l.head_h = std::max(l.head_h, (*m)(ui_font(9, true), heading(p)).h + 1);
    }
    // The last tile of a row needs no gap after it, hence the added gap: four 96 px tiles take 399
    // px, and (399 + 5) / 101 is exactly 4. At least one column remains however narrow the card,
    // which also keeps the divisions by `columns` valid.
    l.columns = std::max(1, static_cast<int>((width + l.gap) / (l.tile_w + l.gap)));
    for (auto& group : l.by_package) {
        // Rounds up: 10 cores in 4 columns give 13 / 4 = 3 rows.
        int rows = (static_cast<int>(group.size()) + l.columns - 1) / l.columns;
        // These steps must equal the ones by which layout_cores advances y, or the requested
        // height would differ from what is painted.
        l.height += (l.packages.size() > 1 ? l.head_h : 0) + rows * (l.tile_h + l.gap) + 6;
    }
    return l;
}

}  // namespace

CoresLayout compute_cores_layout(const probe::Card& card, int width, PangoLayout* layout) {
    if (!layout) return layout_with(card, width, nullptr);
    TextMeasure m(layout);
    return layout_with(card, width, &m);
}

Drawing layout_cores(const probe::Card& card, const Context& ctx, PangoLayout* layout, double width) {
    Drawing d;
    TextMeasure m(layout);
    const CoresLayout l = layout_with(card, static_cast<int>(width), &m);
    d.height = l.height;
    // With no cores there are no groups, so the height returned is 0.
    if (card.cores.empty()) return d;

    const Palette& p = ctx.palette;
    const Rgb text = col(p.text), dim = col(p.dim), accent = col(p.accent), panel = col(p.panel);
    const Rgb tile_bg = mix(text, panel, 0.07), border = mix(text, panel, 0.18);
    const Rgb track = mix(text, tile_bg, 0.14);
    const TileLook& look = l.look;
    const bool heads = l.packages.size() > 1;
    const double bar_h = look.bar_h;
    const std::string offline = tr("value.offline");

    double y = 0;
    for (size_t g = 0; g < l.packages.size(); ++g) {
        if (heads) {
            const std::string font = ui_font(9, true), head = heading(l.packages[g]);
            d.text(m(font, head), font, head, 0, y, accent, width > 0 ? width : 0);
            y += l.head_h;
        }
        const auto& group = l.by_package[g];
        for (size_t i = 0; i < group.size(); ++i) {
            const probe::Core& c = *group[i];
            // With 4 columns of 96 px tiles, the sixth core (i = 5) lands in column 1 of row 1, so
            // x is 101.
            const double x = static_cast<double>(i % l.columns) * (l.tile_w + l.gap);
            const double ty = y + static_cast<double>(i / l.columns) * (l.tile_h + l.gap);
            d.outlined_box(x, ty, l.tile_w, l.tile_h, 4, tile_bg, border, 1);
            // A negative load means unknown, as when there is no load source. Such a tile gets
            // neither bar nor percentage.
            const double load = ctx.cpu_load ? ctx.cpu_load->of(c.index) : -1;
            const bool shows_load = load >= 0 && c.online;
            if (shows_load) {
                const double bar_y = ty + l.tile_h - bar_h - 2;
                d.box(x + 4, bar_y, l.tile_w - 8, bar_h, bar_h / 2, track, 1);
                // A load of 0 leaves the bare track. Anything above it is at least as wide as the
                // bar is high, so 1 % of 88 px shows as 5 px rather than 0.88.
                if (load > 0)
                    d.box(x + 4, bar_y, std::max((l.tile_w - 8) * std::min(load, 1.0), bar_h), bar_h, bar_h / 2,
                          load_color(p, load), 1);
            }
            // Shapes paint in order, so this veil dims the tile while the texts added after it
            // keep their full colour.
            if (!c.online) d.box(x, ty, l.tile_w, l.tile_h, 4, dim, 0.3);

            if (!look.number_font.empty()) {
                const std::string n = std::to_string(c.index);
                d.text(m(look.number_font, n), look.number_font, n, x + look.margin, ty + NUMBER_Y, text);
            }
            if (!c.first_thread && !look.ht_font.empty()) {
                d.text(m(look.ht_font, "HT"), look.ht_font, "HT", x + look.ht_x, ty + MARK_Y, dim);
            } else if (c.first_thread && !c.kind.empty() && !look.kind_font.empty()) {
                d.text(m(look.kind_font, c.kind), look.kind_font, c.kind, x + look.kind_x, ty + MARK_Y, accent);
            }
            const double y2 = ty + look.line2_y;
            // A known frequency is shown even on an offline tile. The offline text appears only
            // when there is none, and an online core without a frequency leaves the place empty.
            if (c.cur_khz != 0) {
                if (!look.freq_font.empty()) {
                    const std::string f = util::fmt_khz(c.cur_khz);
                    d.text(m(look.freq_font, f), look.freq_font, f, x + look.margin, y2, text);
                }
            } else if (!c.online && !look.offline_font.empty()) {
                d.text(m(look.offline_font, offline), look.offline_font, offline, x + look.margin, y2, dim);
            }
            if (shows_load && !look.pct_font.empty()) {
                const std::string t = util::fmt_percent(std::min(load, 1.0) * 100, 0);
                const TextSize s = m(look.pct_font, t);
                d.text(s, look.pct_font, t, x + l.tile_w - s.w - look.margin, y2, dim);
            }
        }
        const int rows = (static_cast<int>(group.size()) + l.columns - 1) / l.columns;
        y += rows * (l.tile_h + l.gap) + 6;
    }
    return d;
}

}  // namespace ui
