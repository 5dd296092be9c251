// Page assembly, rows grid and slot tiles: the widget tree build_page makes
// of a page, what it registers for the tick, and its two callbacks.
#include <cmath>

#include "cards_draw.h"
#include "cards_parts.h"
#include "ui_kit.h"

namespace {

using namespace uikit;

// Turns a missing tooltip into "(none)", so a widget without one can be told apart from one whose
// tooltip is an empty string. GTK hands back a newly allocated copy, which is freed here once its
// text is in the std::string; g_free accepts null.
std::string tooltip(GtkWidget* w) {
    gchar* t = gtk_widget_get_tooltip_text(w);
    std::string s = t ? t : "(none)";
    g_free(t);
    return s;
}

// Grid cell (column, line) of a rows grid.
GtkWidget* cell(GtkWidget* grid, int col, int line) { return gtk_grid_get_child_at(GTK_GRID(grid), col, line); }

// Owns a page, the context it is registered in and the widget tree made from it. The page is
// stored before build_page runs, because the context keeps addresses of its stats and rows: tests
// must compare those with b.page, not with the page they passed in. A copy would share the tree
// and keep pointers into the other object's page, so copying is deleted.
struct Built {
    probe::Page page;
    ui::Context ctx;
    GtkWidget* top = nullptr;
    explicit Built(probe::Page p, ui::ClickedHandler elevate = nullptr, gpointer edata = nullptr,
                   ui::SelectorChanged select = nullptr, gpointer sdata = nullptr)
        : page(std::move(p)) {
        top = ui::build_page(page, ctx, elevate, edata, select, sdata);
        // A new widget starts with a floating reference. Sinking it gives this struct a reference
        // of its own, so the tree lives without a parent and also survives being put into a window
        // and taken out again.
        g_object_ref_sink(top);
    }
    ~Built() {
        // Destroying takes the tree apart and detaches it from a parent; the struct's own
        // reference keeps the memory valid until the unref that follows. In the other order the
        // destroy call could reach a freed widget.
        gtk_widget_destroy(top);
        g_object_unref(top);
    }
    Built(const Built&) = delete;
    Built& operator=(const Built&) = delete;
};

// Shared by the tests that count clicks, so each sets it to 0 right before its own click. The
// handler adds its data argument instead of 1, so the sum also proves that the data pointer
// arrived: with data 10, one click gives 10.
int clicks = 0;
void count_click(GtkWidget*, gpointer data) { clicks += GPOINTER_TO_INT(data); }

// ---- The page frame ----------------------------------------------------------------

TEST(PageAssembly, EmptyPageIsAnEmptyPageBox) {
    ASSERT_TRUE(gtk_ready());
    // The braces matter: with round brackets, Built b(probe::Page()) would declare a function.
    Built b{probe::Page()};
    ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(b.top));
    GtkPolicyType h, v;
    gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(b.top), &h, &v);
    EXPECT_EQ(h, GTK_POLICY_AUTOMATIC);
    EXPECT_EQ(v, GTK_POLICY_AUTOMATIC);
    GtkWidget* box = page_box_of(b.top);
    ASSERT_TRUE(box && GTK_IS_BOX(box));
    EXPECT_TRUE(has_class(box, "page"));
    EXPECT_TRUE(children(box).empty());
}

TEST(PageAssembly, HeadlineSublineAndStats) {
    ASSERT_TRUE(gtk_ready());
    probe::Page p;
    // With the headline still empty the page box must stay without children, although a subline is
    // set. The same page then gets a headline and shows both.
    p.subline = "shown only under a headline";
    {
        Built b{p};
        EXPECT_TRUE(children(page_box_of(b.top)).empty());
    }
    p.headline = "Head";
    // The last field is the live key and the third the unit. "Cores" has neither, so it gets no
    // unit label and is left out of live_stats, which ends up with two entries pointing at stats 0
    // and 2.
    p.stats = {{"Clock", "3.30", "GHz", "stat.freq"}, {"Cores", "8", "", ""}, {"Load", "…", "", "stat.load"}};
    Built b{p};
    EXPECT_EQ(texts_of(b.top, "headline"), std::vector<std::string>{"Head"});
    EXPECT_EQ(texts_of(b.top, "subline"), std::vector<std::string>{p.subline});
    EXPECT_EQ(texts_of(b.top, "stat-value"), (std::vector<std::string>{"3.30", "8", "…"}));
    EXPECT_EQ(texts_of(b.top, "stat-unit"), std::vector<std::string>{"GHz"}) << "no unit label for an empty unit";
    EXPECT_EQ(texts_of(b.top, "stat-label"), (std::vector<std::string>{"Clock", "Cores", "Load"}));
    ASSERT_EQ(b.ctx.live_stats.size(), 2u);
    EXPECT_EQ(b.ctx.live_stats[0].first, &b.page.stats[0]);
    EXPECT_EQ(label_text(b.ctx.live_stats[0].second), "3.30");
    EXPECT_EQ(b.ctx.live_stats[1].first, &b.page.stats[2]);
    EXPECT_TRUE(b.ctx.live_rows.empty());
    for (GtkWidget* tile : with_class(b.top, "stat")) {
        int w = 0;
        gtk_widget_get_size_request(tile, &w, nullptr);
        EXPECT_EQ(w, 132);
    }
}

// The style sheet paints every GtkBox in the window colour: inside a card or
// a stat tile only boxes with a panel style of their own may stand.
TEST(PageAssembly, NoWindowColouredBoxesOnPanels) {
    ASSERT_TRUE(gtk_ready());
    probe::Page p = cpu_page();
    probe::Page m = memory_page();
    // Adding the memory cards to the CPU page puts both pages' kinds of content into one tree, so
    // a single walk covers them. The click handler is passed so that parts which need one are
    // built as well.
    for (probe::Card& c : m.cards) p.cards.push_back(c);
    Built b{p, count_click, nullptr};
    int checked = 0;
    for (const char* panel : {"card", "stat"})
        for (GtkWidget* w : with_class(b.top, panel))
            walk(w, [&](GtkWidget* inner) {
                // The panel itself is a box too and is skipped; what counts is a plain box nested
                // in it. Slot tiles are allowed because they carry a panel style of their own.
                if (inner == w || !GTK_IS_BOX(inner)) return;
                ++checked;
                EXPECT_TRUE(has_class(inner, "slot") || has_class(inner, "slot-empty"))
                    << G_OBJECT_TYPE_NAME(inner) << " inside ." << panel;
            });
    // Guards against an empty pass: if the walk met no inner box at all, the class check above
    // would never have run.
    EXPECT_GT(checked, 0) << "the slot tiles are boxes";

    // And on screen: no window colour where the inner containers lie: beside
    // a card's subtitle, and between a stat's value and its unit.
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Palette pal = dark ? Palette::dark_() : Palette::light();
        Sheet sheet(pal);
        probe::Page one;
        probe::Card c = card("Title");
        c.subtitle = "sub";
        c.rows = {row("Name", "Value")};
        one.cards.push_back(c);
        one.stats = {{"Label", "1", "unit", ""}};
        ui::Context ctx;
        GtkWidget* top = ui::build_page(one, ctx, nullptr, nullptr, nullptr, nullptr);
        Window win(top, 600, 400);
        const Rgb panel = ui::col(pal.panel);
        // Renders the frame alone and checks one horizontal line of pixels at half the height of
        // the given part. The range runs from from_x up to, but not including, to_x, both in the
        // coordinates of the allocations; expect_panel shifts them to the frame's own origin
        // itself.
        auto expect_panel = [&](GtkWidget* frame, GtkWidget* part, int from_x, int to_x) {
            GtkAllocation f, a;
            gtk_widget_get_allocation(frame, &f);
            gtk_widget_get_allocation(part, &a);
            cairo_surface_t* s = render(frame);
            // Allocations share one origin while the rendered surface starts at the frame's
            // corner, hence the subtraction. A part at y 50 and 16 high in a frame at y 30 is read
            // at 50 - 30 + 8 = 28.
            int y = a.y - f.y + a.height / 2, off = 0;
            for (int x = from_x - f.x; x < to_x - f.x; ++x) {
                uint32_t v = pixel_at(s, x, y);
                // Splits the pixel into red, green and blue bytes and scales them to 0..1, the
                // range of the panel colour; the top byte is ignored.
                Rgb got{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
                // The comparison adds 0 or 1, so off counts differing pixels. The tolerance
                // applies to the sum over the three channels: five steps of 1/255 give 0.0196 and
                // pass, six give 0.0235 and count.
                off += std::fabs(got.r - panel.r) + std::fabs(got.g - panel.g) + std::fabs(got.b - panel.b) > 0.02;
            }
            EXPECT_EQ(off, 0) << "pixels that are not the panel colour";
            cairo_surface_destroy(s);
        };
        GtkWidget* frame = with_class(top, "card")[0];
        GtkWidget* sub = with_class(frame, "dim-text")[0];
        GtkAllocation f, a;
        gtk_widget_get_allocation(frame, &f);
        gtk_widget_get_allocation(sub, &a);
        // Starts 40 pixels into the subtitle to get past the short text "sub", whose glyphs have
        // another colour, and stops 14 pixels before the card's right edge to stay clear of its
        // border.
        expect_panel(frame, sub, a.x + 40, f.x + f.width - 14);
        GtkWidget* tile = with_class(top, "stat")[0];
        GtkWidget* value = with_class(tile, "stat-value")[0];
        GtkWidget* unit = with_class(tile, "stat-unit")[0];
        GtkAllocation va, ua;
        gtk_widget_get_allocation(value, &va);
        gtk_widget_get_allocation(unit, &ua);
        // Besides fixing the layout, this shows that there is a gap to look at: the scan below
        // covers just these three pixels.
        EXPECT_EQ(ua.x - (va.x + va.width), 3) << "spacing between value and unit";
        expect_panel(tile, value, va.x + va.width, ua.x);
    }
}

// ---- Selector ------------------------------------------------------------------------

probe::Page selector_page() {
    probe::Page p;
    p.headline = "Sockets";
    p.selector.label = "Socket";
    // Options and values are matched by position: entry 2, "Socket 1", stands for value 1. The
    // fourth option has no counterpart in values, which gives the tests an entry that cannot be
    // reported. The selected field is an index into options, not a value.
    p.selector.options = {"All", "Socket 0", "Socket 1", "no value"};
    p.selector.values = {-1, 0, 1};
    p.selector.selected = 1;
    return p;
}

GtkWidget* combo_of(GtkWidget* top) {
    auto found = find_all(top, [](GtkWidget* w) { return GTK_IS_COMBO_BOX(w); });
    return found.empty() ? nullptr : found[0];
}

struct Picks {
    std::vector<int> values;
    // The callback is a plain function with a data pointer, so a static member casts the pointer
    // back to the object that records the values.
    static void on_pick(gpointer data, int value) { static_cast<Picks*>(data)->values.push_back(value); }
};

TEST(PageSelector, ShownOnlyWithOptionsAndACallback) {
    ASSERT_TRUE(gtk_ready());
    Picks picks;
    {
        Built b{selector_page()};
        EXPECT_EQ(combo_of(b.top), nullptr) << "no callback, no selector";
    }
    {
        probe::Page p = selector_page();
        p.selector.options.clear();
        Built b{p, nullptr, nullptr, Picks::on_pick, &picks};
        EXPECT_EQ(combo_of(b.top), nullptr);
    }
    // The recorder is declared before the page and so outlives the widgets that hold its address.
    Built b{selector_page(), nullptr, nullptr, Picks::on_pick, &picks};
    GtkWidget* combo = combo_of(b.top);
    ASSERT_TRUE(combo);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(combo)), 1);
    EXPECT_EQ(texts_of(b.top, "row-name"), std::vector<std::string>{"Socket"});
    // Picks are delivered later from the main loop, so a stray one from building would show up
    // only after the loop has run. Checking without this wait would prove nothing.
    settle(20);
    EXPECT_TRUE(picks.values.empty()) << "building fires nothing";

    // GTK emits the change signal inside this call, yet the callback must not have run when it
    // returns. It arrives while the loop runs, with value 1 for entry 2.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 2);
    EXPECT_TRUE(picks.values.empty()) << "not from inside the combo box's handler";
    settle(20);
    EXPECT_EQ(picks.values, std::vector<int>{1});
    // None of these three may report anything: entry 1 is what the page itself has selected, even
    // though entry 2 was picked in between; index 3 is past the three values; and -1 means no
    // active entry.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);  // the selected entry again
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 3);  // an entry without a value
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), -1);
    settle(20);
    EXPECT_EQ(picks.values, std::vector<int>{1});
}

// The shell re-collects the page and rebuilds every widget when an entry is
// picked: that must not touch the combo box, its record or the old page.
struct Shell {
    probe::Page page = selector_page();
    ui::Context ctx;
    GtkWidget* window = nullptr;
    GtkWidget* shown = nullptr;
    int rebuilds = 0;
    // Order matters here. The live records point at labels and page data of the previous build, so
    // they are cleared first; the old tree must leave the window before the new one is added,
    // since a GtkWindow holds a single child.
    void build() {
        ctx.clear_live();
        if (shown) gtk_widget_destroy(shown);
        shown = ui::build_page(page, ctx, nullptr, nullptr, on_select, this);
        gtk_container_add(GTK_CONTAINER(window), shown);
        gtk_widget_show_all(window);
    }
    static void on_select(gpointer data, int value) {
        auto* s = static_cast<Shell*>(data);
        probe::Page fresh = selector_page();  // the builder's new page
        // Turns the value back into an option index. The values -1, 0, 1 sit at indexes 0, 1, 2,
        // so value 1 selects entry 2.
        fresh.selector.selected = value + 1;
        fresh.stats.push_back({"Load", std::to_string(value), "", "stat.load"});
        // The page must be in its final place before build() runs, because the addresses of its
        // stats are registered there. Until build() clears them, the old records refer to replaced
        // data, so nothing may read the context between these two lines.
        s->page = std::move(fresh);
        s->build();
        ++s->rebuilds;
    }
};

TEST(PageSelector, APickRebuildsThePageSafely) {
    ASSERT_TRUE(gtk_ready());
    Shell shell;
    shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    shell.build();
    settle(20);
    // The page starts with entry 1 selected, so each pick differs from the current one and
    // triggers a rebuild. The loop must run before the next round, and the combo box is looked up
    // afresh each time because the previous one has been destroyed.
    for (int pick : {2, 1, 2}) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo_of(shell.shown)), pick);
        settle(20);
    }
    EXPECT_EQ(shell.rebuilds, 3);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(combo_of(shell.shown))), 2);
    // A single entry after four builds shows that the records are cleared and do not pile up; its
    // address must lie in the page the shell holds now.
    ASSERT_EQ(shell.ctx.live_stats.size(), 1u);
    EXPECT_EQ(shell.ctx.live_stats[0].first, &shell.page.stats[0]);
    gtk_widget_destroy(shell.window);
    // Runs whatever is still queued after the widgets are gone, while the shell that the callback
    // points to still exists.
    settle(20);
}

// ---- Cards and their placement -----------------------------------------------------

TEST(PageAssembly, CardsBecomeColumnGroupsAndFullWidthCards) {
    ASSERT_TRUE(gtk_ready());
    probe::Page p;
    p.cards = {card("A"), card("empty"), card("B"), card("Wide", probe::CardKind::Rows, true), card("C")};
    // Index 1 is left out on purpose: the card "empty" has no content. A and B therefore share the
    // first group, "Wide" stands alone, and C opens a second group after it.
    for (int i : {0, 2, 3, 4}) p.cards[i].rows = {row("n", "v")};
    Built b{p};
    std::vector<GtkWidget*> parts = children(page_box_of(b.top));
    ASSERT_EQ(parts.size(), 3u) << "group, wide card, group";
    EXPECT_FALSE(has_class(parts[0], "card"));
    EXPECT_EQ(ui::columns_count(parts[0]), 1) << "one column until allocated";
    EXPECT_EQ(with_class(parts[0], "card").size(), 2u) << "the empty card neither shows nor closes the group";
    EXPECT_TRUE(has_class(parts[1], "card"));
    EXPECT_EQ(texts_of(parts[1], "card-title"), std::vector<std::string>{"Wide"});
    EXPECT_EQ(texts_of(parts[2], "card-title"), std::vector<std::string>{"C"});
}

TEST(PageAssembly, CardFrameHintAndElevation) {
    ASSERT_TRUE(gtk_ready());
    probe::Page p;
    probe::Card c = card("Health");
    c.subtitle = "nvme0";
    c.hint = "Only the administrator can read the health log.";
    // The button needs both this flag and an elevation handler. The blocks below take away first
    // the handler and then the flag, and each time no button may appear.
    c.hint_elevates = true;
    p.cards = {c};
    {
        Built b{p};
        EXPECT_EQ(texts_of(b.top, "dim-text"), (std::vector<std::string>{"nvme0", c.hint}));
        EXPECT_TRUE(find_all(b.top, [](GtkWidget* w) { return GTK_IS_BUTTON(w); }).empty())
            << "no elevation callback, no button";
    }
    Built b{p, count_click, GINT_TO_POINTER(1)};
    auto buttons = find_all(b.top, [](GtkWidget* w) { return GTK_IS_BUTTON(w); });
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(buttons[0]))), tr("menu.elevate_short"));
    clicks = 0;
    gtk_button_clicked(GTK_BUTTON(buttons[0]));
    EXPECT_EQ(clicks, 1);
    // The subtitle uses the same style class and comes first, so the hint is the second match.
    GtkWidget* hint = with_class(b.top, "dim-text")[1];
    EXPECT_TRUE(gtk_label_get_line_wrap(GTK_LABEL(hint)));
    EXPECT_EQ(gtk_label_get_max_width_chars(GTK_LABEL(hint)), 60);

    // Built keeps its own copy of the page, so this changes nothing in the tree already made from
    // p.
    p.cards[0].hint_elevates = false;
    Built plain{p, count_click, GINT_TO_POINTER(1)};
    EXPECT_TRUE(find_all(plain.top, [](GtkWidget* w) { return GTK_IS_BUTTON(w); }).empty());
}

TEST(PageAssembly, ContentByKind) {
    ASSERT_TRUE(gtk_ready());
    probe::Page p = cpu_page();
    probe::Page m = memory_page();
    Built b{p};
    size_t drawn = 0;
    // Adds 1 for each card that is not of the Rows kind; on this page every such card is drawn in
    // one drawing area.
    for (const probe::Card& c : p.cards) drawn += c.kind != probe::CardKind::Rows;
    EXPECT_EQ(find_all(b.top, [](GtkWidget* w) { return GTK_IS_DRAWING_AREA(w); }).size(), drawn);
    Built mem{m};
    EXPECT_EQ(find_all(mem.top, [](GtkWidget* w) { return GTK_IS_DRAWING_AREA(w); }).size(), 1u) << "usage bars";
    // Stat tiles and slot tiles both sit in flow boxes, so the expected number is their sum.
    EXPECT_EQ(find_all(mem.top, [](GtkWidget* w) { return GTK_IS_FLOW_BOX_CHILD(w); }).size(),
              m.stats.size() + m.cards[1].slots.size());
    // Rows under the usage bars and under the slot tiles, with their margins.
    auto is_rows_grid = [](GtkWidget* w) {
        // A slot tile holds a details grid whose first cell also looks like a row name, so grids
        // directly inside a tile are ruled out before the first cell is checked.
        if (!GTK_IS_GRID(w) || has_class(gtk_widget_get_parent(w), "slot")) return false;
        GtkWidget* first = gtk_grid_get_child_at(GTK_GRID(w), 0, 0);
        return first && has_class(first, "row-name");
    };
    auto grids = find_all(mem.top, is_rows_grid);
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(gtk_widget_get_margin_top(grids[0]), 6);
    EXPECT_EQ(gtk_widget_get_margin_top(grids[1]), 8);
    // Vulnerability rows are drawn: no labels, nothing registered.
    for (const auto& r : b.ctx.live_rows) EXPECT_NE(r.first->name, "Meltdown");
}

// ---- Rows grid --------------------------------------------------------------------------

TEST(RowsGrid, NumericLooks) {
    // A leading digit is not enough: "3200 MT/s", "1 / 2" and "2.4 GHz" have one and are still
    // refused, while a hexadecimal number is accepted. The rows grid uses a separate style class
    // for numeric values.
    struct Case {
        const char* text;
        bool numeric;
    } cases[] = {{"2.4 GHz", false}, {"4800 MHz", true}, {"3200 MT/s", false}, {"100 %", true},
                 {"1 / 2", false},   {"", false},        {"0x0a704104", true}, {"µs 12", false}};
    for (const Case& c : cases) EXPECT_EQ(ui::looks_numeric(c.text), c.numeric) << c.text;
}

TEST(RowsGrid, ValuesTooltipsAndRegistration) {
    ASSERT_TRUE(gtk_ready());
    probe::Card c = card("Rows");
    // The first three rows pin down the tooltip rule: a value of 20 bytes gets none, one of 21
    // bytes shows its full text, and a note takes precedence over a long value. The locked rows
    // test the unlock button with and without a note.
    c.rows = {row("Twenty", "12345678901234567890"),
              row("TwentyOne", "123456789012345678901"),
              row("Noted", "123456789012345678901", "/sys/x"),
              row("Live", "4800 MHz", "", "cpu.freq", "side"),
              row("Empty", ""),
              probe::Row("Locked", "secret", "", true, "locked.live", ""),
              probe::Row("LockedNote", "", "SMBIOS 1", true, "", "")};
    ui::Context ctx;
    GtkWidget* grid = g_object_ref_sink(ui::rows_grid(c, ctx, count_click, GINT_TO_POINTER(10)));
    EXPECT_EQ(gtk_grid_get_row_spacing(GTK_GRID(grid)), 3u);
    EXPECT_EQ(gtk_grid_get_column_spacing(GTK_GRID(grid)), 14u);
    EXPECT_EQ(tooltip(cell(grid, 1, 0)), "(none)") << "20 bytes";
    EXPECT_EQ(tooltip(cell(grid, 1, 1)), "123456789012345678901");
    EXPECT_EQ(tooltip(cell(grid, 1, 2)), "/sys/x");
    EXPECT_TRUE(has_class(cell(grid, 1, 3), "row-value-num"));
    EXPECT_EQ(label_text(cell(grid, 2, 3)), "side");
    EXPECT_EQ(cell(grid, 3, 2), nullptr) << "no source column with sources off";
    EXPECT_TRUE(has_class(cell(grid, 1, 4), "row-value"));
    EXPECT_EQ(label_text(cell(grid, 1, 4)), "");
    GtkWidget* unlock = cell(grid, 1, 5);
    ASSERT_TRUE(GTK_IS_BUTTON(unlock));
    EXPECT_TRUE(has_class(unlock, "link-button"));
    EXPECT_EQ(tooltip(unlock), tr("msg.click_to_unlock"));
    EXPECT_EQ(tooltip(cell(grid, 1, 6)), "SMBIOS 1");
    clicks = 0;
    gtk_button_clicked(GTK_BUTTON(unlock));
    EXPECT_EQ(clicks, 10);
    ASSERT_EQ(ctx.live_rows.size(), 1u) << "locked rows are never registered";
    // The record holds the address of the row in c and the value label in column 1, not the side
    // text in column 2. The row "Locked" has a live key too, but its value cell is a button.
    EXPECT_EQ(ctx.live_rows[0].first, &c.rows[3]);
    EXPECT_EQ(ctx.live_rows[0].second, cell(grid, 1, 3));
    GtkLabel* v = GTK_LABEL(cell(grid, 1, 3));
    EXPECT_TRUE(gtk_label_get_selectable(v));
    EXPECT_EQ(gtk_label_get_ellipsize(v), PANGO_ELLIPSIZE_END);
    EXPECT_EQ(gtk_label_get_max_width_chars(v), 46);
    EXPECT_FLOAT_EQ(gtk_label_get_xalign(v), 1.0f);
    g_object_unref(grid);

    // Sources on: a fourth column for rows with a note; inert unlock buttons.
    ctx.show_sources = true;
    c.wide = true;
    grid = g_object_ref_sink(ui::rows_grid(c, ctx, nullptr, nullptr));
    EXPECT_EQ(label_text(cell(grid, 3, 2)), "/sys/x");
    EXPECT_EQ(cell(grid, 3, 0), nullptr);
    EXPECT_EQ(gtk_widget_get_halign(grid), GTK_ALIGN_START);
    int w = 0;
    gtk_widget_get_size_request(grid, &w, nullptr);
    EXPECT_EQ(w, 460);
    // Without a handler the unlock button is still built, but a click on it must have no effect.
    clicks = 0;
    gtk_button_clicked(GTK_BUTTON(cell(grid, 1, 5)));
    EXPECT_EQ(clicks, 0);
    g_object_unref(grid);
}

TEST(RowsGrid, TableRows) {
    ASSERT_TRUE(gtk_ready());
    probe::Card c = card("Table");
    // Column 0 holds the name, so the first value stands in column 1. The row "Six" has a live key
    // as well, yet adds no record: the label to update would be that of its last column, and the
    // sixth is not shown.
    c.rows = {table_row("Three", {"1 µs", "2", "12.4 %"}, "idle.c1", "cpuidle/state1"),
              table_row("Six", {"1", "2", "3", "4", "5", "6"}, "idle.c2"),
              table_row("Short", {"a"}, "")};
    // A locked row normally gets an unlock button; giving it columns makes it an ordinary table
    // line, with "one" as text in column 1.
    probe::Row locked("Locked", "x", "", true, "", "");
    locked.cols = {"one", "two"};
    c.rows.push_back(locked);
    ui::Context ctx;
    ctx.show_sources = true;
    GtkWidget* grid = g_object_ref_sink(ui::rows_grid(c, ctx, nullptr, nullptr));
    ASSERT_EQ(ctx.live_rows.size(), 1u);
    EXPECT_EQ(ctx.live_rows[0].second, cell(grid, 3, 0)) << "the label of the last column";
    EXPECT_EQ(label_text(cell(grid, 3, 0)), "12.4 %");
    EXPECT_EQ(tooltip(cell(grid, 2, 0)), "cpuidle/state1");
    EXPECT_EQ(cell(grid, 4, 0), nullptr) << "no source column in a table";
    EXPECT_EQ(label_text(cell(grid, 5, 1)), "5");
    EXPECT_EQ(cell(grid, 6, 1), nullptr) << "five columns at most";
    GtkLabel* first = GTK_LABEL(cell(grid, 1, 0));
    // In this table the first value column is right-aligned and takes the spare width, while the
    // next one is left-aligned. The width limit is 28 characters here, against 46 for the single
    // value of a plain row.
    EXPECT_FLOAT_EQ(gtk_label_get_xalign(first), 1.0f);
    EXPECT_TRUE(gtk_widget_get_hexpand(GTK_WIDGET(first)));
    EXPECT_FLOAT_EQ(gtk_label_get_xalign(GTK_LABEL(cell(grid, 2, 0))), 0.0f);
    EXPECT_EQ(gtk_label_get_max_width_chars(first), 28);
    EXPECT_EQ(label_text(cell(grid, 1, 3)), "one") << "a locked table row is a table line";
    EXPECT_FALSE(GTK_IS_BUTTON(cell(grid, 1, 3)));
    g_object_unref(grid);
}

// ---- Slot tiles --------------------------------------------------------------------------

TEST(SlotTiles, InstalledAndEmptySlots) {
    ASSERT_TRUE(gtk_ready());
    probe::Slot s;
    s.number = 3;
    // A size other than zero marks the slot as installed. The ull suffix is needed, since 16
    // shifted by 30 bits does not fit a 32-bit int.
    s.mod.size_bytes = 16ull << 30;
    s.mod.manufacturer = "Micron";
    s.mod.serial = "1234";
    GtkWidget* tile = g_object_ref_sink(ui::slot_tile(s));
    EXPECT_TRUE(has_class(tile, "slot"));
    EXPECT_EQ(texts_of(tile, "card-title"), std::vector<std::string>{"Slot 3"});
    EXPECT_EQ(texts_of(tile, "slot-size"), std::vector<std::string>{util::fmt_bytes(16ull << 30)}) << "no type";
    GtkWidget* details = find_all(tile, [](GtkWidget* w) { return GTK_IS_GRID(w); })[0];
    EXPECT_EQ(label_text(cell(details, 0, 0)), tr("f.manufacturer"));
    EXPECT_EQ(label_text(cell(details, 1, 0)), "Micron");
    EXPECT_EQ(label_text(cell(details, 0, 1)), tr("f.serial"));
    EXPECT_EQ(label_text(cell(details, 1, 1)), "1234");
    EXPECT_EQ(cell(details, 0, 2), nullptr);
    g_object_unref(tile);

    s.mod.type = "DDR4";
    // A locator replaces the numbered title "Slot 3", although the number is still set.
    s.mod.locator = "ChannelA-DIMM0";
    s.mod.manufacturer = s.mod.serial = "";
    tile = g_object_ref_sink(ui::slot_tile(s));
    EXPECT_EQ(texts_of(tile, "card-title"), std::vector<std::string>{"ChannelA-DIMM0"});
    EXPECT_EQ(texts_of(tile, "slot-size"), std::vector<std::string>{util::fmt_bytes(16ull << 30) + "  DDR4"});
    EXPECT_TRUE(texts_of(tile, "row-name").empty()) << "an empty grid";
    g_object_unref(tile);

    // Size alone decides that the slot is empty: the type and manufacturer still present in the
    // record must not show up in the tile.
    s.mod.size_bytes = 0;
    s.mod.manufacturer = "leftover";
    tile = g_object_ref_sink(ui::slot_tile(s));
    EXPECT_TRUE(has_class(tile, "slot-empty"));
    EXPECT_EQ(texts_of(tile, "dim-text"), std::vector<std::string>{tr("value.slot_empty")});
    EXPECT_TRUE(texts_of(tile, "slot-size").empty());
    EXPECT_TRUE(texts_of(tile, "row-value").empty());
    g_object_unref(tile);
}

TEST(SlotTiles, SevenSlotsFlowInLinesOfSix) {
    ASSERT_TRUE(gtk_ready());
    Sheet sheet(Palette::light());
    probe::Page p;
    probe::Card c = card("Modules", probe::CardKind::Slots, true);
    for (int i = 1; i <= 7; ++i) {
        probe::Slot s;
        s.number = i;
        // Odd slots get 8 GiB and even ones stay empty, so four installed and three empty tiles
        // share the flow box.
        s.mod.size_bytes = i % 2 ? 8ull << 30 : 0;
        s.mod.part_number = "M425R1GB4BB0-CQKOL";
        c.slots.push_back(s);
    }
    c.rows = {row("Maximum capacity", "64 GiB", "", "mem.max")};
    p.cards = {c};
    Built b{p};
    EXPECT_TRUE(b.ctx.live_rows.size() == 1u && b.ctx.live_rows[0].first == &b.page.cards[0].rows[0])
        << "only the row below the tiles";
    GtkWidget* flow = find_all(b.top, [](GtkWidget* w) { return GTK_IS_FLOW_BOX(w); })[0];
    EXPECT_EQ(gtk_flow_box_get_max_children_per_line(GTK_FLOW_BOX(flow)), 6u);
    EXPECT_EQ(gtk_flow_box_get_selection_mode(GTK_FLOW_BOX(flow)), GTK_SELECTION_NONE);
    // Counts lines by collecting the distinct y positions of the flow box children, as tiles of
    // one line start at the same height.
    auto lines = [&] {
        std::vector<int> ys;
        for (GtkWidget* ch : find_all(flow, [](GtkWidget* w) { return GTK_IS_FLOW_BOX_CHILD(w); })) {
            GtkAllocation a;
            gtk_widget_get_allocation(ch, &a);
            if (std::find(ys.begin(), ys.end(), a.y) == ys.end()) ys.push_back(a.y);
        }
        return ys.size();
    };
    // There is room for more than six tiles, but the limit breaks the seventh onto a second line.
    // At 500 pixels fewer fit side by side, and three or more lines must result. The window is
    // declared after b and is therefore destroyed before it.
    Window win(b.top, 1800, 600);
    EXPECT_EQ(lines(), 2u);
    win.resize(500, 600);
    EXPECT_GE(lines(), 3u);
}

// ---- Outside text -------------------------------------------------------------------------

TEST(OutsideText, RepairedBeforeItReachesGtk) {
    struct Case {
        // These are std::string and not char pointers because one input has a NUL inside: its
        // length of 4 is given explicitly, where a pointer would end after the "n". Some literals
        // are split because a hex escape would otherwise swallow a following letter such as "e".
        // Each bad byte becomes one replacement character, so a sequence cut after two bytes gives
        // two.
        std::string in, out;
    } cases[] = {
        {"Kingston", "Kingston"},
        {"Gr\xc3\xbc\xc3\x9f" "e", "Gr\xc3\xbc\xc3\x9f" "e"},
        {"Kingst\xff" "on", "Kingst\xEF\xBF\xBD" "on"},
        {"\xc3", "\xEF\xBF\xBD"},                            // cut short
        {"a\xe2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},          // two bytes of three
        {std::string("n\0ul", 4), "n\xEF\xBF\xBDul"},        // a NUL inside
        {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"<b>&amp;</b>", "<b>&amp;</b>"},                    // text, not markup
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string got = ui::valid_utf8(c.in);
        EXPECT_EQ(got, c.out);
        // The length is passed explicitly, so the check covers the whole string and would reject a
        // NUL left inside it.
        EXPECT_TRUE(g_utf8_validate(got.data(), static_cast<gssize>(got.size()), nullptr));
    }
}

TEST(OutsideText, ShownAsText) {
    ASSERT_TRUE(gtk_ready());
    probe::Page p;
    p.headline = "<i>Board</i> \xff";
    probe::Card c = card("Vendor <b>");
    // The live key is there so that the tests below can reach the value label through the context;
    // the note comes back as its tooltip and has to be repaired as well.
    c.rows = {row("Name & co", "A<B>&C \xfe", "note \xfd", "live")};
    p.cards = {c};
    p.stats = {{"x", "1\xff", "", ""}};
    Built b{p};
    EXPECT_EQ(texts_of(b.top, "headline"), std::vector<std::string>{"<i>Board</i> \xEF\xBF\xBD"});
    EXPECT_EQ(texts_of(b.top, "card-title"), std::vector<std::string>{"Vendor <b>"});
    EXPECT_EQ(label_text(b.ctx.live_rows[0].second), "A<B>&C \xEF\xBF\xBD");
    EXPECT_EQ(tooltip(b.ctx.live_rows[0].second), "note \xEF\xBF\xBD");
    // With markup on, GTK would parse the angle brackets and ampersands from outside as tags and
    // entities instead of showing them.
    for (GtkWidget* l : find_all(b.top, [](GtkWidget* w) { return GTK_IS_LABEL(w); }))
        EXPECT_FALSE(gtk_label_get_use_markup(GTK_LABEL(l)));

    // The tick's writer: repaired, and only when the text changes.
    GtkWidget* label = b.ctx.live_rows[0].second;
    ui::set_label_text(label, "5 \xff");
    EXPECT_EQ(label_text(label), "5 \xEF\xBF\xBD");
    // A null label must be accepted without effect.
    ui::set_label_text(nullptr, "ignored");
}

}  // namespace
