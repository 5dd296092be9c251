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

TEST(BusPagesWindow, PciPageAllViewAndClassView) {
    ASSERT_TRUE(gtk_ready());
    for (bool dark : {false, true}) {
        probe::Page all = collect(bustrees::workstation(), "en", probe::collect_pci, -1);
        ASSERT_EQ(rows_with_key(all), 5) << "two bridge links, three class rows with a link";
        show_page(all, "page_pci", dark, false);
        probe::Page storage = collect(bustrees::workstation(), "en", probe::collect_pci, 1);
        ASSERT_EQ(rows_with_key(storage), 0) << "device cards are not live";
        show_page(storage, "page_pci_storage", dark, false);
    }
    probe::Page he = collect(bustrees::workstation(), "he", probe::collect_pci, -1);
    EXPECT_NE(he.headline, "PCI devices") << "translated";
    show_page(he, "page_pci", false, true);
}

TEST(BusPagesWindow, UsbPage) {
    ASSERT_TRUE(gtk_ready());
    for (bool dark : {false, true}) {
        probe::Page page = collect(bustrees::desk(), "en", probe::collect_usb_page, -1);
        ASSERT_EQ(page.cards.size(), 7u);
        show_page(page, "page_usb", dark, false);
    }
    probe::Page he = collect(bustrees::desk(), "he", probe::collect_usb_page, -1);
    show_page(he, "page_usb", false, true);
}

}  // namespace
