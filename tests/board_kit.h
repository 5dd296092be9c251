// Helpers of the mainboard page tests: the fixed surroundings every test
// runs in, and finding cards and rows by their texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture_kit.h"
#include "hw/ids.h"
#include "hw/root_data.h"
#include "i18n.h"
#include "probe.h"
#include "tabs.h"
#include "x86id.h"

namespace board_kit {

// English with its separators, no CPUID (the build machine's hypervisor
// must not show), not root, no privileged data.
class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        tabs::apply_language("en");
        cpuid::set_source(cpuid::no_cpuid, nullptr);
        hw::set_running_as_root(0);
        hw::RootData::instance() = hw::RootData();
    }
    void TearDown() override {
        cpuid::set_source(nullptr, nullptr);
        hw::set_running_as_root(-1);
        hw::RootData::instance() = hw::RootData();
        if (m_ids_moved) hw::Ids::reload();  // the build machine's database again
    }

    // The page of the tree below `root`, with the tree's own PCI ID database
    // (none when the tree has no pci.ids).
    probe::Page collect(const std::string& root) {
        fixture::Root r(root);
        hw::Ids::reload();
        m_ids_moved = true;
        return probe::collect_board();
    }

private:
    bool m_ids_moved = false;
};

// The card titled tr(key); null when the page has none.
inline const probe::Card* card(const probe::Page& p, const char* key) {
    for (const probe::Card& c : p.cards)
        if (c.title == tr(key)) return &c;
    return nullptr;
}

// The first row named `name` of the card; null when there is none.
inline const probe::Row* row(const probe::Card* c, const std::string& name) {
    if (c)
        for (const probe::Row& r : c->rows)
            if (r.name == name) return &r;
    return nullptr;
}

// The value of that row, "-" when there is no such row, "<locked>" for a
// locked one.
inline std::string value(const probe::Card* c, const std::string& name) {
    const probe::Row* r = row(c, name);
    if (!r) return "-";
    return r->locked ? "<locked>" : r->value;
}

inline std::vector<std::string> titles(const probe::Page& p) {
    std::vector<std::string> v;
    for (const probe::Card& c : p.cards) v.push_back(c.title);
    return v;
}

// Every row of a card as "name=value [extra] {live}", each part only when
// it is not empty, and " <note>" when `notes`.
inline std::vector<std::string> rows_of(const probe::Card* c, bool notes = false) {
    std::vector<std::string> v;
    if (c)
        for (const probe::Row& r : c->rows)
            v.push_back(r.name + "=" + r.value + (r.extra.empty() ? "" : " [" + r.extra + "]") +
                        (r.live.empty() ? "" : " {" + r.live + "}") + (notes ? " <" + r.note + ">" : ""));
    return v;
}

inline std::vector<std::string> names(const probe::Card* c) {
    std::vector<std::string> v;
    if (c)
        for (const probe::Row& r : c->rows) v.push_back(r.name);
    return v;
}

}  // namespace board_kit
