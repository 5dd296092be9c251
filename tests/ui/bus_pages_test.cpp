// The PCI and USB pages in a real window: their cards, table rows, selector
// and live labels as the pages say, in the light and the dark palette and in
// a right-to-left language, with screenshots of each.
#include <memory>

#include "bus_trees.h"
#include "fixture_kit.h"
#include "hw/ids.h"
#include "ui_kit.h"

namespace {

using namespace uikit;

// The page of a fixture tree, collected in `language` with its separators.
probe::Page collect(const std::string& tree_text, const std::string& language, probe::Page (*builder)(int),
                    int selection) {
    fixture::Tree tree(tree_text);
    fixture::Root root(tree.root());
    fixture::Env snap("SNAP_NAME", nullptr);
    I18n::instance().set_language(language);
    util::set_number_format(tr("num.decimal"), tr("num.group"));
    hw::Ids::reload();
    probe::Page page = builder(selection);
    I18n::instance().set_language("en");
    util::set_number_format(".", ",");
    return page;
}

int rows_with_key(const probe::Page& page) {
    int n = 0;
    for (const probe::Card& c : page.cards)
        for (const probe::Row& r : c.rows) n += !r.live.empty();
    return n;
}

// The page in a window of its own; its table rows have one label per
// column, its live rows are registered, its selector is there.
void show(probe::Page& page, const std::string& name, bool dark, bool rtl) {
    SCOPED_TRACE(name);
    gtk_widget_set_default_direction(rtl ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
    {
        Sheet sheet(dark ? Palette::dark_() : Palette::light());
        ui::Context ctx;
        ctx.palette = dark ? Palette::dark_() : Palette::light();
        GtkWidget* top = ui::build_page(page, ctx, nullptr, nullptr, [](gpointer, int) {}, nullptr);
        Window win(top, 1280, 900);
        EXPECT_EQ(texts_of(top, "headline"), std::vector<std::string>{page.headline});
        int cards = 0;
        for (const probe::Card& c : page.cards) cards += !c.empty();
        EXPECT_EQ(static_cast<int>(with_class(top, "card").size()), cards);
        EXPECT_EQ(find_all(top, [](GtkWidget* x) { return GTK_IS_COMBO_BOX(x); }).size(),
                  page.selector.options.empty() ? 0u : 1u);
        EXPECT_EQ(static_cast<int>(ctx.live_rows.size()), rows_with_key(page));
        for (const auto& entry : ctx.live_rows) {
            EXPECT_TRUE(gtk_widget_get_mapped(entry.second));
            EXPECT_EQ(label_text(entry.second), entry.first->cols.empty() ? entry.first->value : entry.first->cols.back());
        }
        // every column of every table row is a label of its own
        for (const probe::Card& c : page.cards)
            for (const probe::Row& r : c.rows)
                for (const std::string& col : r.cols) {
                    if (col.empty()) continue;
                    auto same = [&](GtkWidget* w) { return GTK_IS_LABEL(w) && label_text(w) == col; };
                    EXPECT_FALSE(find_all(top, same).empty()) << col;
                }
        screenshot(win.window, name + (dark ? "_dark" : "_light") + (rtl ? "_rtl" : "") + ".png");
    }
    gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
}

TEST(BusPagesWindow, PciPageAllViewAndClassView) {
    ASSERT_TRUE(gtk_ready());
    for (bool dark : {false, true}) {
        probe::Page all = collect(bustrees::workstation(), "en", probe::collect_pci, -1);
        ASSERT_EQ(rows_with_key(all), 5) << "two bridge links, three class rows with a link";
        show(all, "page_pci", dark, false);
        probe::Page storage = collect(bustrees::workstation(), "en", probe::collect_pci, 1);
        ASSERT_EQ(rows_with_key(storage), 0) << "device cards are not live";
        show(storage, "page_pci_storage", dark, false);
    }
    probe::Page he = collect(bustrees::workstation(), "he", probe::collect_pci, -1);
    EXPECT_NE(he.headline, "PCI devices") << "translated";
    show(he, "page_pci", false, true);
}

TEST(BusPagesWindow, UsbPage) {
    ASSERT_TRUE(gtk_ready());
    for (bool dark : {false, true}) {
        probe::Page page = collect(bustrees::desk(), "en", probe::collect_usb_page, -1);
        ASSERT_EQ(page.cards.size(), 7u);
        show(page, "page_usb", dark, false);
    }
    probe::Page he = collect(bustrees::desk(), "he", probe::collect_usb_page, -1);
    show(he, "page_usb", false, true);
}

}  // namespace
