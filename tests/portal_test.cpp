// The desktop portal's colour-scheme values and change signals, as the
// window reads them.
#include <gtest/gtest.h>

#include "portal.h"

namespace {

using portal::Scheme;

// Takes ownership of a floating variant.
struct Value {
    GVariant* v;
    // g_variant_ref_sink turns the floating reference into an owned one, so the single unref in
    // the destructor balances it. A null stays null and is passed over at the end.
    explicit Value(GVariant* value) : v(value ? g_variant_ref_sink(value) : nullptr) {}
    ~Value() {
        if (v) g_variant_unref(v);
    }
};

// Each g_variant_new_variant takes over the floating value it wraps, so whoever gets the outermost
// one has to sink that one alone. A depth of 3 puts a uint32 2 inside three variants; a depth of 0
// returns v as it came.
GVariant* nest(GVariant* v, int depth) {
    for (int i = 0; i < depth; ++i) v = g_variant_new_variant(v);
    return v;
}

// The type counts as well as the number: a uint32 1 means Dark, while an int32 1 gives None.
// Variants around the value are unwrapped, a tuple is not.
TEST(Portal, ColourSchemeValues) {
    struct Case {
        const char* what;
        GVariant* value;
        Scheme want;
    } cases[] = {
        {"1 prefers dark", g_variant_new_uint32(1), Scheme::Dark},
        {"2 prefers light", g_variant_new_uint32(2), Scheme::Light},
        {"0 no preference", g_variant_new_uint32(0), Scheme::None},
        {"3 unknown", g_variant_new_uint32(3), Scheme::None},
        {"in one variant", nest(g_variant_new_uint32(1), 1), Scheme::Dark},
        {"in three variants", nest(g_variant_new_uint32(2), 3), Scheme::Light},
        {"a signed 1", g_variant_new_int32(1), Scheme::None},
        {"a text", nest(g_variant_new_string("dark"), 1), Scheme::None},
        {"a boolean", g_variant_new_boolean(TRUE), Scheme::None},
        {"a tuple holding 1", g_variant_new("(u)", 1u), Scheme::None},
    };
    for (Case& c : cases) {
        Value v(c.value);
        EXPECT_EQ(portal::scheme_of(v.v), c.want) << c.what;
    }
    EXPECT_EQ(portal::scheme_of(nullptr), Scheme::None);
}

// The same s runs through the steps, so each one starts from what the one before left: the text
// value must turn Dark back into None and still count as a change.
TEST(Portal, ChangeSignalsOfTheColourSchemeOnly) {
    Scheme s = Scheme::None;
    {
        Value p(g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1)));
        EXPECT_TRUE(portal::scheme_change(p.v, s));
        EXPECT_EQ(s, Scheme::Dark);
    }
    {
        Value p(g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_string("x")));
        EXPECT_TRUE(portal::scheme_change(p.v, s)) << "the scheme changed to something unknown";
        EXPECT_EQ(s, Scheme::None);
    }
    // The parameters below carry 1, which would read as Dark, or have no usable form. Starting
    // from Light shows at the end whether a refused signal wrote to s.
    s = Scheme::Light;
    const char* others[][2] = {{"org.freedesktop.appearance", "accent-color"},
                               {"org.gnome.desktop.interface", "color-scheme"}};
    for (auto& o : others) {
        Value p(g_variant_new("(ssv)", o[0], o[1], g_variant_new_uint32(1)));
        EXPECT_FALSE(portal::scheme_change(p.v, s)) << o[0] << " " << o[1];
    }
    // Parameters of other types, as a damaged or foreign sender sends them.
    for (GVariant* bad : {g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                          g_variant_new("(ssu)", "org.freedesktop.appearance", "color-scheme", 1u),
                          g_variant_new("(s)", "x"), g_variant_new_uint32(1)}) {
        Value p(bad);
        EXPECT_FALSE(portal::scheme_change(p.v, s));
    }
    EXPECT_FALSE(portal::scheme_change(nullptr, s));
    EXPECT_EQ(s, Scheme::Light) << "left alone";
}

TEST(Portal, NoBusNoAnswer) {
    EXPECT_EQ(portal::read_scheme(nullptr), Scheme::None);
    EXPECT_EQ(portal::watch(nullptr, nullptr, nullptr), 0u);
}

}  // namespace
