// The page model and the privileged-data records: defaults and the empty rule.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "hw/root_data.h"
#include "probe.h"

namespace {

using probe::Card;
using probe::TopoNode;

// Pins down the plain data types that pages are built from, and the record that holds privileged
// data. The tests cover default values, the rule for when a card counts as empty, the argument
// order of the row and usage bar constructors, and what copying and moving do to nested diagram
// trees. Two small helpers build and count a tree for the copy test. The last test reads the
// process-wide RootData instance, so it needs that instance to be still unfilled when it runs.
TEST(PageModel, DefaultsAreAsDocumented) {
    Card c;
    EXPECT_EQ(c.kind, probe::CardKind::Rows);
    EXPECT_FALSE(c.wide);
    EXPECT_FALSE(c.hint_elevates);
    EXPECT_EQ(c.diagram.kind, TopoNode::Kind::Machine);
    EXPECT_EQ(c.diagram.cpu, -1);
    EXPECT_TRUE(c.diagram.online);
    EXPECT_TRUE(c.diagram.children.empty());

    probe::Core core;
    EXPECT_EQ(core.package, -1);
    EXPECT_EQ(core.core_id, -1);
    EXPECT_TRUE(core.online);
    EXPECT_TRUE(core.first_thread);
    EXPECT_EQ(core.cur_khz + core.min_khz + core.max_khz, 0u);

    probe::Selector sel;
    EXPECT_EQ(sel.selected, 0);
    EXPECT_TRUE(sel.options.empty());
    EXPECT_EQ(static_cast<int>(probe::CardKind::Diagram), 7);
    EXPECT_EQ(static_cast<int>(TopoNode::Kind::Thread), 5);
}

TEST(PageModel, EmptyCardRule) {
    Card c;
    EXPECT_TRUE(c.empty());
    c.title = "T";
    c.subtitle = "S";
    c.kind = probe::CardKind::Diagram;
    c.wide = true;
    c.diagram.label = "machine";
    EXPECT_TRUE(c.empty()) << "titles, kind and the root's own texts do not count";

    // Each call starts from a fresh card, so the one field filled in has to make it non-empty by
    // itself.
    auto non_empty = [](void (*fill)(Card&)) {
        Card k;
        fill(k);
        return !k.empty();
    };
    EXPECT_TRUE(non_empty([](Card& k) { k.hint = "needs root"; }));
    EXPECT_TRUE(non_empty([](Card& k) { k.rows.emplace_back("n", "v", "", false, "", ""); }));
    EXPECT_TRUE(non_empty([](Card& k) { k.chips.push_back({"avx2", ""}); }));
    EXPECT_TRUE(non_empty([](Card& k) { k.caches.emplace_back(); }));
    EXPECT_TRUE(non_empty([](Card& k) { k.cores.emplace_back(); }));
    EXPECT_TRUE(non_empty([](Card& k) { k.slots.emplace_back(); }));
    EXPECT_TRUE(non_empty([](Card& k) { k.usage.push_back({"swap", 0, 0, ""}); }));  // total 0 still counts
    // A child node counts as content, whereas the label set on the root above did not.
    EXPECT_TRUE(non_empty([](Card& k) { k.diagram.children.emplace_back(); }));
}

// Five of the six arguments are strings, so the compiler would accept a swapped pair. Distinct
// texts make it visible.
TEST(PageModel, RowTakesItsSixValuesInOrder) {
    probe::Row r("name", "value", "note", true, "live", "extra");
    EXPECT_EQ(r.name, "name");
    EXPECT_EQ(r.value, "value");
    EXPECT_EQ(r.note, "note");
    EXPECT_TRUE(r.locked);
    EXPECT_EQ(r.live, "live");
    EXPECT_EQ(r.extra, "extra");
    EXPECT_TRUE(r.cols.empty());
}

TEST(PageModel, UsageBarTakesItsValuesInOrder) {
    probe::UsageBar b("VRAM", 1, 2, "DRM", "gpu.vram:1");
    EXPECT_EQ(b.label, "VRAM");
    EXPECT_EQ(b.used, 1u);
    EXPECT_EQ(b.total, 2u);
    EXPECT_EQ(b.note, "DRM");
    EXPECT_EQ(b.live, "gpu.vram:1");
    // This form with `=` also stops compiling if the constructor taking these values is made
    // explicit.
    probe::UsageBar plain = {"RAM", 3, 4, ""};  // as the pages without keys write them
    EXPECT_EQ(plain.live, "");
    EXPECT_EQ(probe::UsageBar().total, 0u);
}

// Builds a full binary tree whose labels carry the levels left below: with depth 8 the root is
// "d8", its children "d7" and its grandchildren "d6". The node count is 2^(depth + 1) - 1, thus
// 511 for depth 8.
TopoNode deep_tree(int depth) {
    TopoNode n;
    n.label = "d" + std::to_string(depth);
    if (depth > 0) {
        n.children.push_back(deep_tree(depth - 1));
        n.children.push_back(deep_tree(depth - 1));
    }
    return n;
}

// Counts the node itself plus its whole subtree, so a leaf gives 1.
int count_nodes(const TopoNode& n) {
    int c = 1;
    for (const auto& k : n.children) c += count_nodes(k);
    return c;
}

TEST(PageModel, CopiesAreDeepAndMovesLeaveValidSources) {
    Card a;
    a.diagram = deep_tree(8);
    Card b = a;
    // Changes a grandchild rather than the root, because a copy that shared its children would
    // pass a check on the top level.
    b.diagram.children[0].children[0].label = "changed";
    EXPECT_EQ(a.diagram.children[0].children[0].label, "d6");
    EXPECT_EQ(count_nodes(b.diagram), 511);

    probe::Page p;
    p.headline = "CPU";
    p.cards.push_back(std::move(a));
    // Taken only once the card sits in the page. Moving a vector hands over its storage, so the
    // node must keep this address; copied cards would have new ones.
    const TopoNode* inner = &p.cards[0].diagram.children[1];
    probe::Page moved = std::move(p);
    EXPECT_EQ(&moved.cards[0].diagram.children[1], inner) << "a move must not copy the cards";
    EXPECT_TRUE(p.cards.empty());  // NOLINT: a moved-from page is empty but valid
    // Fails the build as soon as a member is added to Page whose move assignment may throw.
    static_assert(std::is_nothrow_move_assignable<probe::Page>::value, "pages move into place");
}

TEST(RootDataRecords, StartEmpty) {
    const hw::RootData& d = hw::RootData::instance();
    EXPECT_EQ(&d, &hw::RootData::instance());
    EXPECT_FALSE(d.available);
    EXPECT_TRUE(d.error.empty());
    EXPECT_TRUE(d.memory.empty());
    EXPECT_TRUE(d.nvme.empty());
    EXPECT_TRUE(d.product_serial.empty() && d.product_uuid.empty() && d.board_serial.empty() &&
                d.chassis_serial.empty());
    EXPECT_EQ(d.max_capacity, 0u);
    EXPECT_TRUE(d.num_slots.empty());

    hw::NvmeHealth n;
    // Zero degrees is a real temperature, so "no reading" needs a value outside the possible
    // range.
    EXPECT_EQ(n.temperature_c, -999);
    EXPECT_EQ(n.critical_warning, 0);
    EXPECT_EQ(n.power_on_hours, 0u);
    EXPECT_TRUE(n.sensors_c.empty());

    hw::MemoryModule m;
    EXPECT_EQ(m.size_bytes, 0u);
    EXPECT_TRUE(m.locator.empty() && m.voltage.empty());
}

}  // namespace
