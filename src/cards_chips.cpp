// Chips cards (pills that flow and wrap) and vulnerabilities cards (a list
// with a status dot per row).
//
// The pitches below are those of the smallest text scale; a larger text
// scale (or a taller fallback font) grows them with the measured text, so
// lines never overlap.
#include <algorithm>
#include <cmath>

#include "cards_draw.h"
#include "i18n.h"
#include "util.h"

namespace ui {

namespace {

constexpr double CHIP_H = 22;        // pill height at least
constexpr double CHIP_PAD_X = 9;     // text inset on each side
constexpr double CHIP_SPACING = 5;   // between pills, across and down
constexpr double VULN_PITCH = 21;    // row height at least

// Pill height for text `text_h` px high: 22, or the text with 5 px around.
double chip_height(double text_h) { return std::max(CHIP_H, text_h + 5); }

}  // namespace

std::vector<ChipBox> layout_chips(const probe::Card& card, PangoLayout* layout, double width, double* total_height) {
    const std::string font = num_font(9, false);
    std::vector<TextSize> sizes;
    double text_h = line_height(layout, font);
    for (const probe::Chip& c : card.chips) {
        sizes.push_back(text_size(layout, font, c.label));
        text_h = std::max(text_h, sizes.back().h);
    }
    const double h = chip_height(text_h);
    std::vector<ChipBox> boxes;
    double x = 0, y = 0;
    for (const TextSize& s : sizes) {
        // A pill wider than the card is cut to its width.
        double w = s.w + 2 * CHIP_PAD_X;
        if (width > 0) w = std::min(w, width);
        if (x > 0 && x + w > width) {
            x = 0;
            y += h + CHIP_SPACING;
        }
        boxes.push_back({x, y, w, h, s});
        x += w + CHIP_SPACING;
    }
    if (total_height) *total_height = y + h;
    return boxes;
}

Drawing layout_chips_card(const probe::Card& card, const Context& ctx, PangoLayout* layout, double width) {
    Drawing d;
    std::vector<ChipBox> boxes = layout_chips(card, layout, width, &d.height);
    const Rgb text = col(ctx.palette.text), panel = col(ctx.palette.panel);
    const Rgb fill = mix(text, panel, ctx.palette.dark ? 0.10 : 0.06);
    const Rgb stroke = mix(text, panel, 0.16);
    const std::string font = num_font(9, false);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const ChipBox& b = boxes[i];
        d.outlined_box(b.x, b.y, b.w, b.h, b.h / 2, fill, stroke, 1.0);
        const double room = b.w - 2 * CHIP_PAD_X;
        d.text(b.label, font, card.chips[i].label, b.x + CHIP_PAD_X, b.y + std::floor((b.h - b.label.h + 1) / 2), text,
               b.label.w > room ? std::max(room, 1.0) : 0);
    }
    return d;
}

int vuln_state(const std::string& value) {
    const std::string s = util::lower(value);
    if (util::starts_with(s, util::lower(tr("vuln.not_affected")))) return 0;
    if (s.find(util::lower(tr("vuln.vulnerable"))) != std::string::npos || s.find("vulnerable") != std::string::npos)
        return 2;
    return 1;
}

Drawing layout_vulns(const probe::Card& card, const Context& ctx, PangoLayout* layout, double width) {
    Drawing d;
    const Palette& p = ctx.palette;
    const Rgb text = col(p.text), dim = col(p.dim);
    const Rgb state[3] = {col(p.load_low), col(p.load_mid), col(p.load_high)};
    const std::string font = ui_font(9, false);
    const double line = line_height(layout, font);
    double y = 0;
    for (const probe::Row& r : card.rows) {
        TextSize name = text_size(layout, font, r.name), value = text_size(layout, font, r.value);
        double text_h = std::max({line, name.h, value.h});
        double pitch = std::max(VULN_PITCH, text_h + 4);
        double ty = y + std::floor((pitch - text_h) / 2);
        // The dot grows with text that is taller than the pitch was made for.
        double k = std::max(1.0, (pitch - 4) / (VULN_PITCH - 4));
        d.dot(5.5 * k, y + pitch / 2, 4 * k, state[vuln_state(r.value)]);
        double name_x = 16 * k;
        double nw = d.text(name, font, r.name, name_x, ty, text);
        double at = nw + name_x + 12;
        if (width - 40 > at) d.text(value, font, r.value, at, ty, dim, width - at);
        y += pitch;
    }
    d.height = y;
    return d;
}

}  // namespace ui
