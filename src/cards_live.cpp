// The drawn cards that follow the tick: what each shows that the tick
// changes, and the redraw of those on screen whose values changed.
//
// A redraw queued on the page stack does not reach the drawing areas inside
// the pages' scrolled windows, and a card that is not repainted as a whole
// gets repainted in strips when it is scrolled, each strip with the values
// of its moment. So every live card is invalidated whole, by itself, at the
// tick that changed what it shows, and not at all otherwise.
#include "cards.h"

#include "load.h"

namespace ui {

namespace {

void thread_loads(const probe::TopoNode& n, const load::CpuLoad* load, std::vector<double>& out) {
    if (n.kind == probe::TopoNode::Kind::Thread) out.push_back(load ? load->of(n.cpu) : -1);
    for (const probe::TopoNode& c : n.children) thread_loads(c, load, out);
}

}  // namespace

void Context::clear_live() {
    live_rows.clear();
    live_stats.clear();
    live_areas.clear();
}

std::vector<double> live_values(const probe::Card& card, const load::CpuLoad* load) {
    std::vector<double> out;
    switch (card.kind) {
        case probe::CardKind::Cores:
            out.reserve(2 * card.cores.size());
            for (const probe::Core& c : card.cores) {
                out.push_back(static_cast<double>(c.cur_khz));
                out.push_back(load ? load->of(c.index) : -1);
            }
            break;
        case probe::CardKind::Diagram: thread_loads(card.diagram, load, out); break;
        case probe::CardKind::Usage:
            out.reserve(2 * card.usage.size());
            for (const probe::UsageBar& u : card.usage) {
                out.push_back(static_cast<double>(u.used));
                out.push_back(static_cast<double>(u.total));
            }
            break;
        default: break;
    }
    return out;
}

void redraw_live_areas(Context& ctx) {
    for (Context::LiveArea& a : ctx.live_areas) {
        if (!a.card || !a.area) continue;
        std::vector<double> now = live_values(*a.card, ctx.cpu_load);
        if (now == a.shown) continue;
        a.shown = std::move(now);
        if (gtk_widget_is_drawable(a.area)) gtk_widget_queue_draw(a.area);
    }
}

}  // namespace ui
