// Finding the cards and rows of a page, shared by the page tests.
#pragma once

#include <string>

#include "probe.h"

namespace page_kit {

// The first card titled `title` with subtitle `subtitle` (any subtitle when
// it is empty); null when the page has none.
inline const probe::Card* card(const probe::Page& p, const std::string& title, const std::string& subtitle = "") {
    for (const probe::Card& c : p.cards)
        if (c.title == title && (subtitle.empty() || c.subtitle == subtitle)) return &c;
    return nullptr;
}

// The first row named `name` of the card; null when there is none or no card.
inline const probe::Row* row(const probe::Card* c, const std::string& name) {
    if (c)
        for (const probe::Row& r : c->rows)
            if (r.name == name) return &r;
    return nullptr;
}

// The value of that row; "-" when there is none.
inline std::string value(const probe::Card* c, const std::string& name) {
    const probe::Row* r = row(c, name);
    return r ? r->value : "-";
}

}  // namespace page_kit
