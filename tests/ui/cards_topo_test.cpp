// The topology diagram without a window: size sets, measuring, the single
// measurement against measuring every node again while painting, thread
// tints, and titles that stay inside their boxes at two text scales.
#include <cmath>
#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <memory>

#include "cards_draw.h"
#include "drawing_kit.h"
#include "fake_cpus.h"
#include "fixture_kit.h"
#include "load_kit.h"
#include "ui_kit.h"

namespace {

using namespace uikit;
using ui::Drawing;
using ui::Shape;
using Kind = probe::TopoNode::Kind;
namespace topo = ui::topo;

// Sets only the kind and the two texts, and leaves the other fields at the defaults of TopoNode.
// An empty label matters to the layout: such a box gets no title line, so its children start right
// under the top pad.
probe::TopoNode node(Kind k, const std::string& label = "", const std::string& detail = "") {
    probe::TopoNode n;
    n.kind = k;
    n.label = label;
    n.detail = detail;
    return n;
}

// The label is the CPU number in decimal, and the same number goes into cpu, so the text painted
// in the box and the load looked up for it belong to one CPU.
probe::TopoNode thread(int cpu, bool online = true) {
    probe::TopoNode n = node(Kind::Thread, std::to_string(cpu));
    n.cpu = cpu;
    n.online = online;
    return n;
}

// numa × packages × groups × cores × threads, numbered in order.
probe::TopoNode tree(int numa, int packages, int groups, int cores, int threads) {
    // Both counters run through the whole machine and never restart in a socket or group, so
    // numbers stay unique. tree(2, 1, 2, 4, 2) gives cores 0 to 15 and CPUs 0 to 31.
    probe::TopoNode root = node(Kind::Machine, "Computer");
    int cpu = 0, core_id = 0;
    for (int a = 0; a < numa; ++a) {
        // A single NUMA node stays without title and detail, so trees with one node also cover a
        // box that has no title line between titled ones.
        probe::TopoNode nn = node(Kind::Numa, numa > 1 ? "NUMA " + std::to_string(a) : "", numa > 1 ? "64.0 GiB" : "");
        for (int p = 0; p < packages; ++p) {
            // Sockets are numbered across the NUMA nodes: with two packages per node, the second
            // package of node 1 is 1 * 2 + 1 = "Socket 3".
            probe::TopoNode pk = node(Kind::Package, "Socket " + std::to_string(a * packages + p),
                                      std::to_string(groups * cores) + " cores");
            for (int g = 0; g < groups; ++g) {
                probe::TopoNode l3 = node(Kind::Cache, "L3", "32.0 MiB");
                for (int c = 0; c < cores; ++c) {
                    probe::TopoNode co = node(Kind::Core, std::to_string(core_id++), "1.00 MiB");
                    // Threads of one core get consecutive CPU numbers: with two threads, core 3
                    // holds CPUs 6 and 7. Each node is copied into its parent, so its children
                    // must be complete before it is pushed; later changes would miss the copy in
                    // the tree.
                    for (int t = 0; t < threads; ++t) co.children.push_back(thread(cpu++));
                    l3.children.push_back(co);
                }
                pk.children.push_back(l3);
            }
            nn.children.push_back(pk);
        }
        root.children.push_back(nn);
    }
    return root;
}

// Takes the tree by value and moves that copy into the card, so a caller that passes a named tree
// keeps it whole and can use it again at the next width.
probe::Card diagram_card(probe::TopoNode root) {
    probe::Card c = card("Topology", probe::CardKind::Diagram, true);
    c.diagram = std::move(root);
    return c;
}

// The pointers lead into the shapes of the drawing, so it must outlive the result and stay
// unchanged. They keep the order of painting, outer levels first, which lets the tests address
// boxes by index.
std::vector<const Shape*> boxes_of(const Drawing& d) { return drawkit::shapes_of(d, Shape::Kind::Box); }

TEST(TopoDiagram, SizeSetsStepDownWithTheThreadCount) {
    // Apart from the two ends, the counts come in pairs on both sides of a limit: 64 and 65, 256
    // and 257, 768 and 769. A limit moved by one thread fails here.
    struct Case {
        unsigned threads;
        double thread_w;
        int font;
    } cases[] = {{1, 32, 8}, {64, 32, 8}, {65, 24, 7}, {256, 24, 7}, {257, 14, 7}, {768, 14, 7}, {769, 8, 7}, {4096, 8, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        topo::Metrics m = topo::metrics_for(c.threads);
        EXPECT_EQ(m.thread_w, c.thread_w);
        EXPECT_EQ(m.font, c.font);
    }
    topo::Metrics small = topo::metrics_for(1000);
    EXPECT_EQ(small.thread_h, 8);
    EXPECT_EQ(small.gap, 1);
    EXPECT_EQ(small.pad, 3);
    EXPECT_EQ(small.title, 12);

    probe::TopoNode t = tree(2, 1, 2, 4, 2);
    // The path runs NUMA node, package, L3, core, thread, so this is CPU 1. The count must still
    // be 2 * 1 * 2 * 4 * 2 = 32.
    t.children[0].children[0].children[0].children[0].children[1].online = false;
    EXPECT_EQ(topo::count_threads(t), 32u) << "offline threads count";
    // Only thread nodes count; a core without children adds nothing for itself.
    EXPECT_EQ(topo::count_threads(node(Kind::Core, "0")), 0u);
}

TEST(TopoDiagram, MeasuringBoxes) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    const topo::Metrics m = topo::metrics_for(16);
    // A core with two threads and a short title.
    probe::TopoNode core = node(Kind::Core, "0");
    core.children = {thread(0), thread(1)};
    // Two threads 32 wide with a gap of 4 and pads of 6 on both sides make 2 * 32 + 4 + 12 = 80.
    // The height is 15 for the title, 22 for the thread row and 12 for the pads, 49 in all. Child
    // positions are counted from inside the pads and below the title, hence the first one at 0, 0.
    topo::Layout L = topo::measure(core, m, 1000, t.layout);
    EXPECT_EQ(L.box.w, 80);
    EXPECT_EQ(L.box.h, 49);
    EXPECT_EQ(L.child_x, (std::vector<double>{0, 36}));
    EXPECT_EQ(L.child_y, (std::vector<double>{0, 0}));

    // A leaf that is no thread: 40 + 2 pad wide, 2 pad high; never narrower
    // than a thread box with its pads.
    probe::TopoNode empty = node(Kind::Cache);
    EXPECT_EQ(topo::measure(empty, m, 1000, t.layout).box.w, 52);
    EXPECT_EQ(topo::measure(empty, m, 1000, t.layout).box.h, 12);
    // The width offered limits the box only down to the minimum of 32 + 2 * 6 = 44: an offer of 30
    // is raised to 44, while 48 lies between the minimum and the wished 52 and is taken as it is.
    EXPECT_EQ(topo::measure(empty, m, 30, t.layout).box.w, 44);
    EXPECT_EQ(topo::measure(empty, m, 48, t.layout).box.w, 48);

    // A child wider than the room (never narrower than a thread and its
    // pads) starts a row of its own at the left, and makes its parent as
    // wide as allowed.
    probe::TopoNode parent = node(Kind::Package);
    probe::TopoNode wide = node(Kind::Core);
    wide.children = {thread(1), thread(2)};
    parent.children = {thread(9), wide};
    // The offer of 40 is raised to 44, which leaves 32 inside the pads. The core cannot get below
    // 44 even with its threads stacked, so it does not fit beside thread 9 and goes one thread
    // height and one gap down, to 26.
    L = topo::measure(parent, m, 40, t.layout);
    EXPECT_EQ(L.child_box[1].w, 44);
    EXPECT_EQ(L.child_x[1], 0);
    EXPECT_EQ(L.child_y[1], 22 + 4);
    EXPECT_EQ(L.box.w, 44);

    // Without a layout titles count nothing.
    probe::TopoNode titled = node(Kind::Numa, "A rather long NUMA title", "with a detail");
    // The label and detail are set, yet the width stays at the 40 + 12 of an untitled leaf,
    // because text can be measured only with a layout. The next check shows that the same title
    // widens the box once there is one.
    EXPECT_EQ(topo::measure(titled, m, 1000, nullptr).box.w, 52);
    EXPECT_GT(topo::measure(titled, m, 1000, t.layout).box.w, 52);
}

// The boxes the plain painting gives: every node measured again with the
// width its parent's measurement gave it.
void boxes_by_remeasuring(const probe::TopoNode& n, const topo::Metrics& m, PangoLayout* layout, double x, double y,
                          double avail, std::vector<std::array<double, 4>>& out) {
    // Children are placed from this box's corner by adding the pad, the title line if there is a
    // label, and the child's own offset. A titled core at 0, 0 with the sizes for 16 threads has
    // its second thread at x = 6 + 36 = 42 and y = 15 + 6 = 21.
    topo::Layout L = topo::measure(n, m, avail, layout);
    out.push_back({x, y, L.box.w, L.box.h});
    // A thread's label is written inside its box and reserves no title line, and a thread has no
    // children to place.
    if (n.kind == Kind::Thread) return;
    double head = n.label.empty() ? 0 : m.title;
    for (size_t i = 0; i < n.children.size() && i < L.child_x.size(); ++i)
        boxes_by_remeasuring(n.children[i], m, layout, x + m.pad + L.child_x[i], y + head + m.pad + L.child_y[i],
                             L.child_box[i].w, out);
}

// Trees the topology page builds for fake machines of many shapes.
std::vector<probe::TopoNode> page_trees() {
    std::vector<probe::TopoNode> out;
    // This local type hides ui::Shape within the function; it describes a machine, not something
    // drawn.
    struct Shape {
        int packages, cores, threads, l3;
        std::set<int> offline;
    } shapes[] = {{1, 8, 2, 0, {}}, {1, 15, 1, 0, {3}}, {2, 16, 2, 8, {}}, {4, 32, 2, 8, {5, 70}}, {8, 64, 2, 16, {}}};
    for (const Shape& s : shapes) {
        fake::Cpus f;
        f.packages = s.packages;
        f.cores = s.cores;
        f.threads = s.threads;
        f.l3_cores = s.l3;
        f.offline = s.offline;
        fixture::Tree t;
        fake::add(t, f);
        // The fake tree has to be in place before the topology is collected. It goes away at the
        // end of each round, so the diagrams are copied out before that.
        fixture::Root root(t.root());
        probe::Page p = probe::collect_topology(-1);
        for (const probe::Card& c : p.cards)
            if (c.kind == probe::CardKind::Diagram) out.push_back(c.diagram);
    }
    return out;
}

TEST(TopoDiagram, OneMeasurementEqualsMeasuringEveryNodeAgain) {
    ASSERT_TRUE(gtk_ready());
    std::vector<probe::TopoNode> trees = page_trees();
    // One diagram for each fake machine. Without this check, a machine that yielded no diagram
    // would silently drop out of the comparison below.
    ASSERT_EQ(trees.size(), 5u);
    trees.push_back(tree(2, 2, 2, 3, 2));
    trees.push_back(tree(1, 1, 1, 1, 1));
    probe::TopoNode odd = tree(1, 1, 1, 5, 2);
    odd.children[0].children[0].label = "A package with a title far wider than its few cores";
    trees.push_back(odd);
    for (double dpi : {96.0, 144.0}) {
        TextLayout t(dpi);
        for (size_t k = 0; k < trees.size(); ++k) {
            // The widths 0 and 90 are narrow enough to bring in the minimum widths and much
            // wrapping; the large ones let boxes stand side by side.
            for (double width : {0.0, 90.0, 333.0, 800.0, 1920.0}) {
                SCOPED_TRACE("tree " + std::to_string(k) + " at " + std::to_string(int(width)) + " px, " +
                             std::to_string(int(dpi)) + " dpi");
                probe::Card c = diagram_card(trees[k]);
                ui::Context ctx;
                Drawing d = ui::layout_topo(c, ctx, t.layout, width);
                // The sizes depend on the text scale too, so they are taken with the same layout
                // that the drawing used; otherwise the two sets of boxes could not agree at 144
                // dpi.
                topo::Metrics m = topo::fitted_metrics(topo::count_threads(c.diagram), t.layout);
                std::vector<std::array<double, 4>> want;
                boxes_by_remeasuring(c.diagram, m, t.layout, 0, 0, width, want);
                // The same boxes (the drawing paints them level by level).
                const double root_h = want[0][3];
                std::vector<std::array<double, 4>> got;
                for (const Shape* b : boxes_of(d)) got.push_back({b->x, b->y, b->w, b->h});
                // The drawing lists boxes level by level, while the recursion lists each box
                // followed by everything inside it. Sorting both by x, y, width and height removes
                // that difference in order.
                std::sort(got.begin(), got.end());
                std::sort(want.begin(), want.end());
                ASSERT_EQ(got.size(), want.size());
                // Compared without tolerance: the single measurement must give the very same
                // numbers, not merely close ones.
                for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << i;
                EXPECT_EQ(d.height, root_h);
                // The height a card asks for before it is drawn must equal the height of the
                // drawing, or the diagram would be cut or leave an empty band.
                EXPECT_EQ(ui::wanted_height(c, ctx, ui::HeightRule::Kind::Diagram, t.layout, int(width)), int(root_h));
            }
        }
    }
}

TEST(TopoDiagram, ThreadsAreTintedByTheirLoad) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    FakeLoad fake(4);
    fake.sample({1.0, 0.0, 0.5, 1.0}, 0.6);
    probe::TopoNode root = node(Kind::Machine, "Computer");
    probe::TopoNode core = node(Kind::Core, "0");
    // CPU 3 has a full load in the sample but is offline, and CPU 7 lies beyond the four sampled
    // CPUs. Both must keep the plain thread colour, for different reasons.
    core.children = {thread(0), thread(1), thread(2), thread(3, false), thread(7)};
    root.children.push_back(core);
    probe::Card c = diagram_card(root);
    ui::Context ctx;
    ctx.cpu_load = &fake.load;
    const Palette& p = ctx.palette;
    const Rgb panel = ui::col(p.panel);
    Drawing d = ui::layout_topo(c, ctx, t.layout, 600);
    std::vector<const Shape*> b = boxes_of(d);
    // The machine, the core and five threads. The indices below follow that order, so b[2] is CPU
    // 0 and b[6] is CPU 7.
    ASSERT_EQ(b.size(), 7u);
    auto near = [](const Rgb& a, const Rgb& e) {
        return std::fabs(a.r - e.r) < 1e-9 && std::fabs(a.g - e.g) < 1e-9 && std::fabs(a.b - e.b) < 1e-9;
    };
    EXPECT_TRUE(near(b[0]->fill, topo::level_fill(p, Kind::Machine)));
    EXPECT_TRUE(near(b[1]->fill, topo::level_fill(p, Kind::Core)));
    EXPECT_TRUE(near(b[2]->fill, mix(ui::col(p.load_high), panel, 0.8))) << "full load";
    EXPECT_TRUE(near(b[3]->fill, mix(ui::col(p.load_low), panel, 0.25))) << "idle";
    // The strength of the tint grows evenly with the load, from 0.25 when idle to 0.8 at full
    // load: half load gives 0.25 + 0.5 * 0.55 = 0.525.
    EXPECT_TRUE(near(b[4]->fill, mix(ui::col(p.load_mid), panel, 0.525)));
    EXPECT_TRUE(near(b[5]->fill, topo::level_fill(p, Kind::Thread))) << "offline: never tinted";
    EXPECT_TRUE(near(b[6]->fill, topo::level_fill(p, Kind::Thread))) << "unknown load";
    // The corner radius tells a thread box from the boxes around it; the test of the texts below
    // relies on 3 meaning a thread.
    EXPECT_EQ(b[2]->r, 3);
    EXPECT_EQ(b[1]->r, 5);
    // Numbers in the middle of their boxes; the offline one dim.
    for (const Shape& s : d.shapes) {
        // No other node here carries the label "3", so this finds just the number of the offline
        // CPU, whose box is b[5].
        if (s.kind != Shape::Kind::Text || s.text != "3") continue;
        EXPECT_DOUBLE_EQ(s.x + s.w / 2, b[5]->x + b[5]->w / 2);
        EXPECT_TRUE(near(s.fill, ui::col(p.dim)));
    }

    ctx.cpu_load = nullptr;
    Drawing plain = ui::layout_topo(c, ctx, t.layout, 600);
    EXPECT_TRUE(near(boxes_of(plain)[2]->fill, topo::level_fill(p, Kind::Thread))) << "no sampler";
}

TEST(TopoDiagram, LevelFills) {
    Palette p = Palette::dark_();
    Rgb text = ui::col(p.text), accent = ui::col(p.accent), panel = ui::col(p.panel);
    // The accent colour gets stronger from NUMA node to package to cache, so nested boxes stand
    // out from each other. Machine, core and thread are mixed from the text colour instead, a
    // thread with less of it than its core.
    struct Case {
        Kind k;
        Rgb want;
    } cases[] = {{Kind::Machine, mix(text, panel, 0.04)}, {Kind::Numa, mix(accent, panel, 0.09)},
                 {Kind::Package, mix(accent, panel, 0.15)}, {Kind::Cache, mix(accent, panel, 0.22)},
                 {Kind::Core, mix(text, panel, 0.28)}, {Kind::Thread, mix(text, panel, 0.18)}};
    for (const Case& c : cases) {
        Rgb got = topo::level_fill(p, c.k);
        EXPECT_NEAR(got.r, c.want.r, 1e-12);
        EXPECT_NEAR(got.b, c.want.b, 1e-12);
    }
}

// Every text lies inside the box it belongs to, away from the boxes inside
// that; no thread numbers from 257 threads on.
TEST(TopoDiagram, TextsStayInsideTheirBoxes) {
    ASSERT_TRUE(gtk_ready());
    std::vector<probe::TopoNode> trees = page_trees();
    probe::TopoNode odd = tree(2, 1, 1, 3, 2);
    // The first package gets an overlong label and the second an overlong detail, so each of the
    // two texts has to be held inside its box on its own.
    odd.children[0].children[0].label = "A package with a title far wider than its few cores";
    odd.children[1].children[0].detail = "and a detail that is far too long for its box as well";
    trees.push_back(odd);
    for (double dpi : {96.0, 144.0}) {
        TextLayout t(dpi);
        for (size_t k = 0; k < trees.size(); ++k)
            for (double width : {200.0, 640.0, 1400.0}) {
                SCOPED_TRACE("tree " + std::to_string(k) + " at " + std::to_string(int(width)) + " px, " +
                             std::to_string(int(dpi)) + " dpi");
                probe::Card c = diagram_card(trees[k]);
                ui::Context ctx;
                Drawing d = ui::layout_topo(c, ctx, t.layout, width);
                std::vector<const Shape*> boxes = boxes_of(d);
                const bool numbers = topo::count_threads(c.diagram) <= 256;
                int thread_numbers = 0;
                for (const Shape& s : d.shapes) {
                    if (s.kind != Shape::Kind::Text) continue;
                    // The innermost box holding the start of the text's
                    // middle line.
                    const Shape* owner = nullptr;
                    const double mid = s.y + s.h / 2;
                    // The last match wins. Outer boxes come before the boxes inside them in the
                    // drawing, so the box left in owner is the innermost one; another order of
                    // painting would break this search.
                    for (const Shape* b : boxes)
                        if (s.x >= b->x && s.x < b->x + b->w && mid >= b->y && mid < b->y + b->h) owner = b;
                    ASSERT_TRUE(owner) << s.text;
                    EXPECT_GE(s.x, owner->x + 1) << s.text;
                    EXPECT_LE(s.x + s.w, owner->x + owner->w - 1) << s.text << " runs past its box";
                    EXPECT_GE(s.y, owner->y - 1) << s.text;
                    // The bottom 3 px of the text's height may reach over the edge. A text at y =
                    // 10 with height 14 needs its box to end at 21 or lower. The check against
                    // inner boxes below allows the same.
                    EXPECT_LE(s.y + s.h - 3, owner->y + owner->h) << s.text;
                    bool is_thread = owner->r == 3;
                    thread_numbers += is_thread;
                    if (is_thread) continue;
                    // A title stays above the boxes inside its own.
                    for (const Shape* b : boxes) {
                        // Keeps only boxes whose top left corner lies within the owner. Boxes
                        // around it start further left and higher, and neighbours start outside
                        // it, so both are passed over.
                        if (b == owner || b->x < owner->x || b->y < owner->y || b->x >= owner->x + owner->w ||
                            b->y >= owner->y + owner->h)
                            continue;
                        // The two rectangles meet only if they overlap in both directions. The
                        // comparisons are strict, so a title that just touches the box below it
                        // passes.
                        bool meet = s.x < b->x + b->w && b->x < s.x + s.w && s.y + s.h - 3 > b->y && b->y + b->h > s.y;
                        EXPECT_FALSE(meet) << s.text << " meets a box inside its own";
                    }
                }
                if (!numbers) {
                    EXPECT_EQ(thread_numbers, 0);
                } else if (dpi == 96) {  // larger text may leave them out of the smaller boxes
                    EXPECT_GT(thread_numbers, 0);
                }
            }
    }
}

// Painted, the diagram stays inside its height.
TEST(TopoDiagram, PaintsInsideItsHeight) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    // More CPUs than the 32 of the tree, so every thread has a load and is painted with its tint.
    FakeLoad fake(64);
    fake.sample(0.3);
    ui::Context ctx;
    ctx.cpu_load = &fake.load;
    probe::Card c = diagram_card(tree(2, 1, 2, 4, 2));
    Drawing d = ui::layout_topo(c, ctx, t.layout, 700);
    int h = static_cast<int>(d.height);
    cairo_surface_t* s = drawkit::painted(d, t.layout, 700, 40);
    // Rows count from 0, so a drawing of height h ends in row h - 1. Equality checks both ways:
    // nothing is painted lower, and no empty band is left at the foot.
    EXPECT_EQ(lowest_painted_row(s), h - 1) << "the machine box ends at the height";
    cairo_surface_destroy(s);
}

}  // namespace
