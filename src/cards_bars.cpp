// Cache bars (length by the square root of the size) and usage bars (filled
// to the used share in the load colours).
//
// The offsets and pitches below are those of the smallest text scale; with
// larger text (a text scale, a taller fallback font) they grow by what the
// measured text needs, and the label and size columns widen to the widest
// text, so nothing overlaps and the height still matches the painting.
#include <algorithm>
#include <cmath>

#include "cards_draw.h"
#include "util.h"

namespace ui {

namespace {

// Caches
constexpr double CACHE_PITCH = 34;       // per bar, at least
constexpr double CACHE_LABEL_COL = 34;   // the track starts here, at least
constexpr double CACHE_SIZE_COL = 78;    // room for the size on the right, at least
constexpr double CACHE_TRACK_H = 13;
constexpr double CACHE_LABEL_H = 19;     // label line the offsets are made for
constexpr double CACHE_DETAIL_Y = 18;

// Usage
constexpr double USAGE_BAR_H = 12;
constexpr double USAGE_BAR_Y = 18;       // bar top below a one-line head, at least
constexpr double USAGE_LINE2_Y = 16;     // second line of a two-line head, at least
constexpr double USAGE_BELOW = 12;       // space under a bar

std::string block_detail(const std::vector<uint64_t>& blocks) {
    if (blocks.size() <= 1) return {};
    bool equal = std::all_of(blocks.begin(), blocks.end(), [&](uint64_t b) { return b == blocks[0]; });
    if (equal) return util::fmt_int(blocks.size()) + " × " + util::fmt_bytes(blocks[0]);
    std::vector<std::string> parts;
    for (uint64_t b : blocks) parts.push_back(util::fmt_bytes(b));
    return util::join(parts, " + ");
}

// The details as one line; on a right-to-left page each stands apart, so
// that the words of the language and the figures keep their order.
std::string cache_detail(const probe::CacheBar& c, bool rtl) {
    std::vector<std::string> parts;
    std::string blocks = block_detail(c.blocks);
    if (!blocks.empty()) parts.push_back(blocks);
    if (!c.shared_with.empty()) parts.push_back(c.shared_with);
    if (!c.ways.empty()) parts.push_back(c.ways + "-way");
    if (!c.line_size.empty()) parts.push_back(c.line_size + " B");
    return isolated_join(parts, ", ", rtl);
}

}  // namespace

Drawing layout_caches(const probe::Card& card, const Context& ctx, PangoLayout* layout, double width) {
    Drawing d;
    uint64_t biggest = 0;
    for (const probe::CacheBar& c : card.caches) biggest = std::max(biggest, c.total);
    if (card.caches.empty() || biggest == 0) return d;

    const Palette& p = ctx.palette;
    const Rgb text = col(p.text), dim = col(p.dim), accent = col(p.accent), panel = col(p.panel);
    const Rgb track = mix(text, panel, 0.1);
    const std::string big = num_font(10, true), small = ui_font(8, false);

    // Columns and line heights over the whole card, so the bars line up.
    double label_w = 0, size_w = 0, label_h = line_height(layout, big), detail_h = line_height(layout, small);
    std::vector<TextSize> labels, sizes;  // parallel to card.caches
    for (const probe::CacheBar& c : card.caches) {
        TextSize l = text_size(layout, big, c.label), s = text_size(layout, big, util::fmt_bytes(c.total));
        label_w = std::max(label_w, l.w);
        size_w = std::max(size_w, s.w);
        label_h = std::max({label_h, l.h, s.h});
        labels.push_back(l);
        sizes.push_back(s);
    }
    const double x0 = std::max(CACHE_LABEL_COL, label_w + 8);
    const double size_col = std::max(CACHE_SIZE_COL, size_w + 14);
    const double grow = std::max(0.0, label_h - CACHE_LABEL_H);
    const double track_y = 3 + grow / 2;
    const double detail_y = CACHE_DETAIL_Y + grow;
    const double tw = std::max(width - x0 - size_col - 8, 20.0);

    double y = 0;
    for (size_t i = 0; i < card.caches.size(); ++i) {
        const probe::CacheBar& c = card.caches[i];
        std::string detail = cache_detail(c, is_rtl(layout));
        TextSize ds = detail.empty() ? TextSize{} : text_size(layout, small, detail);
        double dh = std::max(detail_h, ds.h);
        double pitch = std::max(CACHE_PITCH, detail_y + dh);
        d.text(labels[i], big, c.label, 0, y + 1, accent);
        d.box(x0, y + track_y, tw, CACHE_TRACK_H, 3, track, 1);
        double share = std::sqrt(static_cast<double>(c.total) / static_cast<double>(biggest));
        d.box(x0, y + track_y, std::max(tw * share, 4.0), CACHE_TRACK_H, 3, accent, 0.85);
        d.text(sizes[i], big, util::fmt_bytes(c.total), width - sizes[i].w, y + 1, text);
        if (!detail.empty()) d.text(ds, small, detail, x0, y + detail_y, dim, width - x0);
        y += pitch;
    }
    d.height = y;
    return d;
}

Drawing layout_usage(const probe::Card& card, const Context& ctx, PangoLayout* layout, double width) {
    Drawing d;
    const Palette& p = ctx.palette;
    const Rgb text = col(p.text), dim = col(p.dim), panel = col(p.panel);
    const Rgb track = mix(text, panel, 0.1);
    const std::string label_font = ui_font(9, false), num = num_font(9, false);
    double y = 0;
    for (const probe::UsageBar& u : card.usage) {
        if (u.total == 0) continue;
        double frac = std::min(static_cast<double>(u.used) / static_cast<double>(u.total), 1.0);
        std::string pct = util::fmt_percent(frac * 100, 1);
        std::string pair = util::fmt_bytes_pair(u.used, u.total);
        std::string value = pair + "   " + pct;
        TextSize label = text_size(layout, label_font, u.label);
        TextSize v = text_size(layout, num, value);
        double line = std::max(label.h, v.h);
        d.text(label, label_font, u.label, 0, y, text);
        double top;
        if (width >= 12 + label.w + v.w) {
            d.text(v, num, value, width - v.w, y, dim);
            top = y + std::max(USAGE_BAR_Y, line + 1);
        } else {
            TextSize ps = text_size(layout, num, pct);
            d.text(ps, num, pct, width - ps.w, y, dim);
            double line2 = y + std::max(USAGE_LINE2_Y, line - 1);
            TextSize second = text_size(layout, num, pair);
            d.text(second, num, pair, 0, line2, dim);
            top = line2 + std::max(USAGE_BAR_Y, second.h + 1);
        }
        d.box(0, top, width, USAGE_BAR_H, 3, track, 1);
        d.box(0, top, std::max(width * frac, 3.0), USAGE_BAR_H, 3, load_color(p, frac), 0.9);
        y = top + USAGE_BAR_H + USAGE_BELOW;
    }
    d.height = y;
    return d;
}

}  // namespace ui
