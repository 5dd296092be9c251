// The storage page in a real window (uikit::show_page): its cards, its
// selector, its table columns and its live labels on the fixture machines,
// in the light and the dark palette and in a right-to-left language, with
// screenshots.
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
        probe::Page page = storage_page(m.tree, m.index, m.elevated);
        ASSERT_FALSE(page.cards.empty()) << m.name;
        EXPECT_GT(rows_with_key(page), 0) << m.name;
        for (bool dark : {false, true}) show_page(page, m.name, dark, false);
    }
}

TEST(StorageWindow, RightToLeft) {
    ASSERT_TRUE(gtk_ready());
    I18n::instance().set_language("ar");
    util::set_number_format(tr("num.decimal"), tr("num.group"));
    probe::Page page = storage_page(diskfix::nvme_pair_machine(), 1, true);
    EXPECT_EQ(page.headline, tr("tree.storage"));
    show_page(page, "storage_nvme", false, true);
    I18n::instance().set_language("en");
    util::set_number_format(".", ",");
}

}  // namespace
