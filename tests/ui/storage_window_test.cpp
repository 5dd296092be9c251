// The storage page in a real window: its cards, its selector and its live
// labels on recorded-shape machines, in the light and the dark palette and
// in a right-to-left language, with screenshots.
#include "disk_fixtures.h"
#include "fixture_kit.h"
#include "hw/nvme.h"
#include "hw/root_data.h"
#include "probe_disk.h"
#include "ui_kit.h"

namespace {

using namespace uikit;

// The storage page of a fixture machine, collected with its recorded usage
// and, when `elevated`, its recorded NVMe logs.
probe::Page storage_page(const std::string& description, int index, bool elevated) {
    fixture::Tree tree(description);
    fixture::Root root(tree.root());
    hw::set_running_as_root(0);
    hw::RootData::instance() = hw::RootData();
    if (elevated) {
        hw::set_nvme_admin(fixture::nvme_admin_from_file, nullptr);
        hw::RootData child;
        child.collect_as_root();
        hw::set_nvme_admin(nullptr, nullptr);
        hw::RootData::instance().parse(child.serialize());
    }
    probe::disk::set_fs_usage_source(fixture::fs_usage_from_file);
    probe::Page page = probe::collect_disk(index);
    probe::disk::set_fs_usage_source(nullptr);
    hw::RootData::instance() = hw::RootData();
    hw::set_running_as_root(-1);
    return page;
}

int live_rows_of(const probe::Page& page) {
    int n = 0;
    for (const probe::Card& c : page.cards)
        for (const probe::Row& r : c.rows) n += !r.live.empty();
    return n;
}

void shoot(probe::Page& page, const Palette& palette, const std::string& name) {
    Sheet sheet(palette);
    ui::Context ctx;
    ctx.palette = palette;
    GtkWidget* top = ui::build_page(page, ctx, nullptr, nullptr, [](gpointer, int) {}, nullptr);
    Window win(top, 1400, 1000);
    EXPECT_EQ(texts_of(top, "headline"), std::vector<std::string>{page.headline});
    int cards = 0;
    for (const probe::Card& c : page.cards) cards += !c.empty();
    EXPECT_EQ(static_cast<int>(with_class(top, "card").size()), cards);
    EXPECT_EQ(find_all(top, [](GtkWidget* x) { return GTK_IS_COMBO_BOX(x); }).size(),
              page.selector.options.empty() ? 0u : 1u);
    EXPECT_EQ(static_cast<int>(ctx.live_rows.size()), live_rows_of(page));
    // every live label shows its row's text
    for (const auto& e : ctx.live_rows)
        EXPECT_EQ(label_text(e.second), e.first->cols.empty() ? e.first->value : e.first->cols.back());
    // the partition table's columns: each is a label of its own
    for (const probe::Card& c : page.cards) {
        if (c.title != tr("sec.partition")) continue;
        for (const probe::Row& r : c.rows)
            for (const std::string& col : r.cols) {
                if (col.empty()) continue;
                EXPECT_FALSE(find_all(top, [&](GtkWidget* w) { return label_text(w) == col; }).empty()) << col;
            }
    }
    screenshot(win.window, name);
}

TEST(StorageWindow, PagesInBothPalettes) {
    ASSERT_TRUE(gtk_ready());
    struct Machine {
        const char* name;
        std::string tree;
        int index;
        bool elevated;
    } const machines[] = {
        {"storage_sata", diskfix::sata_machine(), -1, false},
        {"storage_nvme_elevated", diskfix::nvme_pair_machine(), 1, true},
        {"storage_virtio", diskfix::usb_virtio_machine(), 2, false},
    };
    for (const Machine& m : machines) {
        SCOPED_TRACE(m.name);
        probe::Page page = storage_page(m.tree, m.index, m.elevated);
        ASSERT_FALSE(page.cards.empty());
        shoot(page, Palette::light(), std::string(m.name) + "_light.png");
        shoot(page, Palette::dark_(), std::string(m.name) + "_dark.png");
    }
}

TEST(StorageWindow, RightToLeft) {
    ASSERT_TRUE(gtk_ready());
    I18n::instance().set_language("ar");
    util::set_number_format(tr("num.decimal"), tr("num.group"));
    gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
    probe::Page page = storage_page(diskfix::nvme_pair_machine(), 1, true);
    EXPECT_EQ(page.headline, tr("tree.storage"));
    shoot(page, Palette::light(), "storage_nvme_rtl.png");
    gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
    I18n::instance().set_language("en");
    util::set_number_format(".", ",");
}

}  // namespace
