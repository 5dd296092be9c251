// The topology diagram card: the topology tree as nested boxes (machine,
// NUMA nodes, packages, shared-cache groups, cores, threads), each thread
// tinted by the current load of its processor.
//
// The tree is measured once per draw, every node at the width its parent
// gives it, and painted from that one measurement; a node measured again
// with the width it came out at gives the same layout, so this is what
// measuring each node afresh while painting would give, without doing the
// work of a whole subtree again at every level.
#include <algorithm>

#include "cards_draw.h"
#include "load.h"

namespace ui {

namespace {

using Kind = probe::TopoNode::Kind;

// NUMA nodes and packages have bold titles in the accent colour.
bool strong(Kind k) { return k == Kind::Numa || k == Kind::Package; }

}  // namespace

namespace topo {

namespace {

// Between a title's label and its detail: kept as a gap of its own, not as
// blanks leading the detail, which a right-to-left line would put at the
// detail's far end.
const char* const GAP = "  ";

// The two title fonts at the diagram's size.
struct TitleFonts {
    std::string strong, regular;
};

TitleFonts title_fonts(const Metrics& m) { return {ui_font(m.font, true), ui_font(m.font, false)}; }

void measure_into(const probe::TopoNode& n, const Metrics& m, double avail, TextMeasure& text,
                  const TitleFonts& fonts, Measured& out) {
    Layout& L = out.layout;
    if (n.kind == Kind::Thread) {
        L.box = {m.thread_w, m.thread_h};
        return;
    }
    const double head = n.label.empty() ? 0 : m.title;
    const double inner = std::max(avail - 2 * m.pad, m.thread_w);
    out.kids.resize(n.children.size());
    L.child_box.reserve(n.children.size());
    L.child_x.reserve(n.children.size());
    L.child_y.reserve(n.children.size());
    double x = 0, y = 0, row_h = 0, used_w = 0;
    for (size_t i = 0; i < n.children.size(); ++i) {
        measure_into(n.children[i], m, inner, text, fonts, out.kids[i]);
        const Box b = out.kids[i].layout.box;
        // A row always takes its first child, however wide.
        if (x > 0 && x + b.w > inner) {
            x = 0;
            y += row_h + m.gap;
            row_h = 0;
        }
        L.child_box.push_back(b);
        L.child_x.push_back(x);
        L.child_y.push_back(y);
        x += b.w + m.gap;
        row_h = std::max(row_h, b.h);
        used_w = std::max(used_w, x - m.gap);
    }
    if (text.layout() && !n.label.empty()) {
        out.label_w = text.width(strong(n.kind) ? fonts.strong : fonts.regular, n.label);
        if (!n.detail.empty()) out.detail_w = text.width(fonts.regular, GAP) + text.width(fonts.regular, n.detail);
    }
    const double content = std::max({out.label_w + out.detail_w, used_w, 40.0});
    L.box.w = std::min(content + 2 * m.pad, std::max(avail, m.thread_w + 2 * m.pad));
    L.box.h = head + y + row_h + 2 * m.pad;
}

}  // namespace

unsigned count_threads(const probe::TopoNode& n) {
    if (n.kind == Kind::Thread) return 1;
    unsigned sum = 0;
    for (const probe::TopoNode& c : n.children) sum += count_threads(c);
    return sum;
}

Metrics metrics_for(unsigned threads) {
    if (threads <= 64) return {32, 22, 4, 6, 15, 8};
    if (threads <= 256) return {24, 18, 4, 4, 15, 7};
    if (threads <= 768) return {14, 12, 2, 3, 12, 7};
    return {8, 8, 1, 3, 12, 7};
}

Metrics fitted_metrics(unsigned threads, PangoLayout* layout) {
    Metrics m = metrics_for(threads);
    if (!layout) return m;
    // The title is drawn 2 px below the box's top and may use the top pad.
    const double line = std::max(line_height(layout, ui_font(m.font, true)), line_height(layout, ui_font(m.font, false)));
    m.title = std::max(m.title, 2 + line - m.pad);
    return m;
}

Measured measure_tree(const probe::TopoNode& n, const Metrics& m, double avail, PangoLayout* layout) {
    Measured out;
    TextMeasure text(layout);
    measure_into(n, m, avail, text, title_fonts(m), out);
    return out;
}

Layout measure(const probe::TopoNode& n, const Metrics& m, double avail, PangoLayout* layout) {
    return measure_tree(n, m, avail, layout).layout;
}

Rgb level_fill(const Palette& p, probe::TopoNode::Kind kind) {
    const Rgb text = col(p.text), accent = col(p.accent), panel = col(p.panel);
    switch (kind) {
        case Kind::Machine: return mix(text, panel, 0.04);
        case Kind::Numa: return mix(accent, panel, 0.09);
        case Kind::Package: return mix(accent, panel, 0.15);
        case Kind::Cache: return mix(accent, panel, 0.22);
        case Kind::Core: return mix(text, panel, 0.28);
        case Kind::Thread: break;
    }
    return mix(text, panel, 0.18);
}

}  // namespace topo

namespace {

using topo::Measured;
using topo::Metrics;

// What every box of one draw shares, and the painting of one node.
class Painter {
public:
    Painter(Drawing& d, const Metrics& m, const Context& ctx, PangoLayout* layout)
        : m_d(d), m_m(m), m_ctx(ctx), m_layout(layout) {
        const Palette& p = ctx.palette;
        m_text = col(p.text), m_dim = col(p.dim), m_accent = col(p.accent), m_panel = col(p.panel);
        m_thread_stroke = mix(m_text, m_panel, 0.22);
        m_box_stroke = mix(m_text, m_panel, 0.2);
        for (int k = 0; k < 6; ++k) m_fills[k] = topo::level_fill(p, static_cast<Kind>(k));
        m_strong_font = ui_font(m.font, true);
        m_regular_font = ui_font(m.font, false);
        if (layout) {
            m_line = std::max(line_height(layout, m_strong_font), line_height(layout, m_regular_font));
            m_ellipsis_w = text_width(layout, m_regular_font, "…");
            m_gap_w = text_width(layout, m_regular_font, topo::GAP);
        }
    }

    // Thread numbers on the two larger size sets, in the diagram font or
    // smaller so that the widest fits its box; else none.
    void fit_thread_numbers(const std::string& longest) {
        if (!m_layout || m_m.thread_w < 20 || longest.empty()) return;
        for (int size = m_m.font; size >= 6; --size) {
            const TextSize s = text_size(m_layout, num_font(size, false), longest);
            if (s.w <= m_m.thread_w - 4 && s.h - 3 <= m_m.thread_h) {
                m_thread_font = num_font(size, false);
                m_thread_text = s;
                m_thread_chars = longest.size();
                return;
            }
        }
    }

    void node(const probe::TopoNode& n, const Measured& M, double x, double y) {
        const topo::Box& b = M.layout.box;
        if (n.kind == Kind::Thread) {
            thread(n, b, x, y);
            return;
        }
        m_d.outlined_box(x, y, b.w, b.h, 5, m_fills[std::clamp(static_cast<int>(n.kind), 0, 5)], m_box_stroke, 1);
        double head = 0;
        if (!n.label.empty()) {
            head = m_m.title;
            title(n, M, x, y);
        }
        const topo::Layout& L = M.layout;
        for (size_t i = 0; i < n.children.size() && i < M.kids.size() && i < L.child_x.size(); ++i)
            node(n.children[i], M.kids[i], x + m_m.pad + L.child_x[i], y + head + m_m.pad + L.child_y[i]);
    }

private:
    void thread(const probe::TopoNode& n, const topo::Box& b, double x, double y) {
        const double lv = m_ctx.cpu_load ? m_ctx.cpu_load->of(n.cpu) : -1;
        Rgb fill = m_fills[static_cast<int>(Kind::Thread)];
        if (lv >= 0 && n.online)
            fill = mix(load_color(m_ctx.palette, lv), m_panel, 0.25 + 0.55 * std::min(lv, 1.0));
        m_d.outlined_box(x, y, b.w, b.h, 3, fill, m_thread_stroke, 1);
        if (m_thread_font.empty() || n.label.empty() || n.label.size() > m_thread_chars) return;
        // Digits are one width in the number font: a number as long as the
        // widest is as wide.
        const TextSize s =
            n.label.size() == m_thread_chars ? m_thread_text : text_size(m_layout, m_thread_font, n.label);
        m_d.text(s, m_thread_font, n.label, x + (b.w - s.w) * 0.5, y + (b.h - s.h) * 0.5, n.online ? m_text : m_dim);
    }

    // The label, then the dim detail right after it, both cut at the box's
    // inner edge; a text left with no room is left out, not drawn past the box.
    void title(const probe::TopoNode& n, const Measured& M, double x, double y) {
        const double room = M.layout.box.w - 2 * m_m.pad;
        if (room <= 0 || room < std::min(m_ellipsis_w, M.label_w)) return;
        const double drawn = m_d.text(TextSize{M.label_w, m_line}, strong(n.kind) ? m_strong_font : m_regular_font,
                                      n.label, x + m_m.pad, y + 2, strong(n.kind) ? m_accent : m_text,
                                      M.label_w > room ? room : 0);
        if (n.detail.empty()) return;
        const double start = x + m_m.pad + drawn + m_gap_w;
        const double left = x + M.layout.box.w - m_m.pad - start;
        const double w = M.detail_w - m_gap_w;
        if (left <= 0 || left < std::min(m_ellipsis_w, w)) return;
        m_d.text(TextSize{w, m_line}, m_regular_font, n.detail, start, y + 2, m_dim, w > left ? left : 0);
    }

    Drawing& m_d;
    const Metrics& m_m;
    const Context& m_ctx;
    PangoLayout* m_layout;
    Rgb m_text, m_dim, m_accent, m_panel, m_thread_stroke, m_box_stroke;
    Rgb m_fills[6];
    std::string m_strong_font, m_regular_font;
    double m_line = 0;        // height of a title line
    double m_ellipsis_w = 0;  // the least room a cut text needs
    double m_gap_w = 0;       // between a title's label and its detail
    std::string m_thread_font;  // empty: no thread numbers
    TextSize m_thread_text;     // the widest thread number
    size_t m_thread_chars = 0;  // its length
};

// The longest label of the tree's threads.
void longest_thread_label(const probe::TopoNode& n, std::string& out) {
    if (n.kind == Kind::Thread && n.label.size() > out.size()) out = n.label;
    for (const probe::TopoNode& c : n.children) longest_thread_label(c, out);
}

}  // namespace

Drawing layout_topo(const probe::Card& card, const Context& ctx, PangoLayout* layout, double width) {
    Drawing d;
    const probe::TopoNode& root = card.diagram;
    const Metrics m = topo::fitted_metrics(topo::count_threads(root), layout);
    const Measured M = topo::measure_tree(root, m, width, layout);
    d.height = M.layout.box.h;

    Painter paint(d, m, ctx, layout);
    std::string longest;
    longest_thread_label(root, longest);
    paint.fit_thread_numbers(longest);
    paint.node(root, M, 0, 0);
    return d;
}

}  // namespace ui
