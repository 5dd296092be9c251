// Labels on right-to-left pages (Arabic, Persian, Hebrew, Urdu): values of
// left-to-right technical text read as they are written, a word such as
// "2-way" or "[8086:7ae0]" after translated words reads whole, the USB
// tree's indentation stands at the right, and copies of a label's text
// carry none of the marks the page adds; the PCI, USB and CPU pages in
// Hebrew and Arabic, with screenshots.
#include <algorithm>

#include "app_kit.h"
#include "bus_trees.h"
#include "cards_draw.h"
#include "hw/ids.h"

namespace {

using namespace uikit;

// The label showing `text` (without the page's marks) below `root`, or null.
GtkWidget* label_showing(GtkWidget* root, const std::string& text) {
    std::vector<GtkWidget*> found =
        find_all(root, [&](GtkWidget* w) { return GTK_IS_LABEL(w) && ui::without_marks(label_text(w)) == text; });
    return found.empty() ? nullptr : found.front();
}

// Left and right edge, px, of the characters of `part` (its first
// occurrence) in the label's line, whichever way each of them runs.
struct Span {
    double from = 1e9, to = -1e9;
};
Span span_of(GtkWidget* label, const std::string& part) {
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
    const std::string text = pango_layout_get_text(layout);
    const size_t at = text.find(part);
    Span s;
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << part << " in " << text;
        return s;
    }
    for (const char* p = text.data() + at; p < text.data() + at + part.size(); p = g_utf8_next_char(p)) {
        PangoRectangle r;
        pango_layout_index_to_pos(layout, static_cast<int>(p - text.data()), &r);
        s.from = std::min(s.from, std::min(r.x, r.x + r.width) / double(PANGO_SCALE));
        s.to = std::max(s.to, std::max(r.x, r.x + r.width) / double(PANGO_SCALE));
    }
    return s;
}

// The parts stand in this order from left to right, none inside another.
void expect_left_to_right(GtkWidget* label, const std::vector<std::string>& parts) {
    for (size_t i = 1; i < parts.size(); ++i)
        EXPECT_LE(span_of(label, parts[i - 1]).to, span_of(label, parts[i]).from + 0.5)
            << parts[i - 1] << " left of " << parts[i] << " in " << label_text(label);
}

// Columns [from, to) of the label's painted text in `frame`'s coordinates.
Span ink_in(GtkWidget* label, GtkWidget* frame) {
    cairo_surface_t* s = render(label);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int from = w, to = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pixel_at(s, x, y) >> 24) from = std::min(from, x), to = std::max(to, x + 1);
    cairo_surface_destroy(s);
    int dx = 0, dy = 0;
    gtk_widget_translate_coordinates(label, frame, 0, 0, &dx, &dy);
    return {double(dx + from), double(dx + to)};
}

// ---- Reading order --------------------------------------------------------------

// Each text as a row's name and as its value, in the real window of a page
// in `language`; returns after `check` looked at each label.
void with_rows(const char* language, const std::vector<std::string>& texts,
               const std::function<void(const std::string&, GtkWidget*)>& check) {
    Language lang(language);
    probe::Page page;
    probe::Card c = card("Rows");
    for (const std::string& t : texts) c.rows.push_back(row(t, t));
    page.cards = {c};
    ui::Context ctx;
    GtkWidget* top = ui::build_page(page, ctx, nullptr, nullptr, nullptr, nullptr);
    Window win(top, 900, 500);
    for (const std::string& t : texts) {
        std::vector<GtkWidget*> labels =
            find_all(top, [&](GtkWidget* w) { return GTK_IS_LABEL(w) && ui::without_marks(label_text(w)) == t; });
        ASSERT_EQ(labels.size(), 2u) << t << ": name and value";
        for (GtkWidget* l : labels) {
            check(t, l);
            // A long value is its own tooltip, shown as the label shows it.
            if (gchar* tip = gtk_widget_get_tooltip_text(l)) {
                EXPECT_EQ(tip, label_text(l));
                g_free(tip);
            }
        }
    }
}

TEST(RightToLeftLabels, TechnicalWordsReadAsTheyAreWritten) {
    ASSERT_TRUE(gtk_ready());
    struct Case {
        std::string text;
        std::vector<std::string> left_to_right;
    };
    // Left-to-right values read left to right on their own: GTK takes a
    // label's direction from its first letter.
    const std::vector<Case> hebrew = {
        {"PCIe 4.0 \u00d716", {"PCIe", "4.0", "\u00d716"}},
        {"AD102 [GeForce RTX 4090]", {"AD102", "[GeForce", "4090]"}},
        {"USB 3.1 SuperSpeed+", {"USB", "SuperSpeed", "+"}},
        // A translated class name and the device's ids: the ids read
        // whole, at the left of the name.
        {"בקרי אפיק  [8086:7ae0]", {"[", "8086", ":", "7ae0", "]", "אפיק", "בקרי"}},
        // A count before a translated word reads from the right.
        {"9 × חריצים", {"חריצים", "×", "9"}},
    };
    std::vector<std::string> texts;
    for (const Case& c : hebrew) texts.push_back(c.text);
    with_rows("he", texts, [&](const std::string& t, GtkWidget* l) {
        for (const Case& c : hebrew)
            if (c.text == t) expect_left_to_right(l, c.left_to_right);
    });

    // A TLB row: "64 entries, 2-way" reads from the right, and "2-way" whole.
    std::string tlb, entries;
    {
        Language ar("ar");
        entries = tr("f.entries");
        tlb = "64 " + entries + ", 2-way";
    }
    with_rows("ar", {tlb},
              [&](const std::string&, GtkWidget* l) { expect_left_to_right(l, {"2", "-way", entries, "64"}); });
    // A translated text that begins with a left-to-right word still reads
    // from the right: that word first, at the right.
    with_rows("ar", {"TSC ثابت", "SMT نشط"}, [&](const std::string& t, GtkWidget* l) {
        expect_left_to_right(l, {t.substr(4), t.substr(0, 3)});
    });
    // A comma after such a word parts it from the next word, at its left;
    // a bracket pair around left- and right-to-left words stays a pair.
    const std::string comma = "إدخال 2-way, ترابطية", pair = "صلاحيات root (SMBIOS النوع 17)";
    with_rows("ar", {comma, pair}, [&](const std::string& t, GtkWidget* l) {
        if (t == comma)
            expect_left_to_right(l, {"ترابطية", ",", "2", "-way", "إدخال"});
        else
            expect_left_to_right(l, {")", "17", "النوع", "SMBIOS", "(", "root", "صلاحيات"});
    });

    // A size before a count (the topology page's cache rows): the number
    // and its unit read together, at the right, and the count stays apart.
    std::string cache, shared;
    {
        Language ar("ar");
        shared = I18n::instance().trf("cache.shared_by", 1);
        cache = "48,0 KiB  \u2014  15 \u00d7 " + shared;
    }
    with_rows("ar", {cache}, [&](const std::string&, GtkWidget* l) {
        expect_left_to_right(l, {shared, "15", "\u2014", "48,0", "KiB"});
    });

    // Left-to-right pages show every text as it is.
    texts.insert(texts.end(), {tlb, "TSC ثابت", cache});
    with_rows("en", texts, [](const std::string& t, GtkWidget* l) { EXPECT_EQ(label_text(l), t); });
}

// ---- Copies ---------------------------------------------------------------------

// A copy of a value's text, by Ctrl+C or the primary selection, is the
// value itself, without the marks its right-to-left label shows.
TEST(RightToLeftLabels, CopiesLeaveTheMarksOut) {
    ASSERT_TRUE(gtk_ready());
    Language ar("ar");
    const std::string tlb = "64 " + std::string(tr("f.entries")) + ", 2-way";
    const std::string ranges = "0–7, 16–23";
    probe::Page page;
    probe::Card c = card("Rows");
    c.rows = {row("TLB", tlb), row("CPUs", ranges), row("Link", "PCIe 4.0 \u00d716")};
    page.cards = {c};
    ui::Context ctx;
    GtkWidget* top = ui::build_page(page, ctx, nullptr, nullptr, nullptr, nullptr);
    Window win(top, 900, 500);
    GtkClipboard* clipboard = gtk_widget_get_clipboard(win.window, GDK_SELECTION_CLIPBOARD);
    GtkClipboard* primary = gtk_widget_get_clipboard(win.window, GDK_SELECTION_PRIMARY);
    auto text_of = [](GtkClipboard* cb) {
        gchar* t = gtk_clipboard_wait_for_text(cb);
        std::string s = t ? t : "";
        g_free(t);
        return s;
    };
    for (const std::string& value : {tlb, ranges, std::string("PCIe 4.0 \u00d716")}) {
        SCOPED_TRACE(value);
        GtkWidget* l = label_showing(top, value);
        ASSERT_NE(l, nullptr);
        ASSERT_TRUE(gtk_label_get_selectable(GTK_LABEL(l)));
        gtk_label_select_region(GTK_LABEL(l), 0, -1);
        settle(20);
        EXPECT_EQ(text_of(primary), value);
        g_signal_emit_by_name(l, "copy-clipboard");
        EXPECT_EQ(text_of(clipboard), value);
        EXPECT_TRUE(gtk_label_get_selection_bounds(GTK_LABEL(l), nullptr, nullptr)) << "still selected";
    }
    GtkWidget* first = label_showing(top, tlb);
    ASSERT_NE(label_text(first), tlb) << "the label shows marks";
    // A part: what follows the comma of "64 entries, 2-way".
    const std::string shown = label_text(first);
    const int comma = static_cast<int>(g_utf8_pointer_to_offset(shown.c_str(), shown.c_str() + shown.find(',')));
    gtk_label_select_region(GTK_LABEL(first), comma + 1, -1);
    settle(20);
    g_signal_emit_by_name(first, "copy-clipboard");
    EXPECT_EQ(text_of(clipboard), " 2-way");
    EXPECT_EQ(text_of(primary), " 2-way");
    // Another label's selection takes the primary one; the first lets go of
    // its selection, as with GTK's own.
    gtk_label_select_region(GTK_LABEL(label_showing(top, ranges)), 0, -1);
    settle(20);
    EXPECT_FALSE(gtk_label_get_selection_bounds(GTK_LABEL(first), nullptr, nullptr));
    EXPECT_EQ(text_of(primary), ranges);
}

// ---- The window in Hebrew and Arabic ---------------------------------------------

// The USB tree's rows indented by depth: in a right-to-left window the
// indentation is space at the right of each name, in a left-to-right one
// at its left. The PCI page's ids read whole; the report carries no mark.
TEST(RightToLeftLabels, TheBusPagesInHebrewAndArabic) {
    ASSERT_TRUE(gtk_ready());
    fixture::Tree tree(bustrees::workstation() + bustrees::desk());
    fixture::Root root(tree.root());
    hw::Ids::reload();
    for (const char* code : {"en", "he", "ar"}) {
        SCOPED_TRACE(code);
        AppTest t("light", code);
        t.stop_tick();
        Language keep(code);  // English again afterwards
        const bool rtl = std::string(code) != "en";
        gtk_window_resize(GTK_WINDOW(t.window), 1400, 1000);
        settle();
        ASSERT_GE(t.index_of("usb"), 0);
        gtk_button_clicked(GTK_BUTTON(t.tab_buttons[t.index_of("usb")]));
        settle();
        GtkWidget* page = t.page_widget("usb");
        const std::string hub = tr("usb.controller") + std::string(" 1");
        GtkWidget* depth0 = label_showing(page, hub);
        GtkWidget* depth1 = label_showing(page, "    GenesysLogic USB2.1 Hub");
        GtkWidget* depth2 = label_showing(page, "        Logitech USB Keyboard");
        ASSERT_TRUE(depth0 && depth1 && depth2);
        GtkWidget* frame = gtk_widget_get_ancestor(depth0, GTK_TYPE_GRID);
        const Span s0 = ink_in(depth0, frame), s1 = ink_in(depth1, frame), s2 = ink_in(depth2, frame);
        // Where each name starts: its right end in a right-to-left window.
        const double step1 = rtl ? s0.to - s1.to : s1.from - s0.from;
        const double step2 = rtl ? s1.to - s2.to : s2.from - s1.from;
        EXPECT_GE(step1, 8) << "px of indentation";
        EXPECT_NEAR(step2, step1, 2) << "the same for each level";
        screenshot(t.window, std::string("rtl_labels_usb_") + code + ".png");

        gtk_button_clicked(GTK_BUTTON(t.tab_buttons[t.index_of("pci")]));
        settle();
        page = t.page_widget("pci");
        std::vector<GtkWidget*> ids = find_all(page, [](GtkWidget* w) {
            return GTK_IS_LABEL(w) && label_text(w).find("[8086:7ae0]") != std::string::npos;
        });
        ASSERT_FALSE(ids.empty());
        for (GtkWidget* l : ids)
            expect_left_to_right(l, rtl ? std::vector<std::string>{"[", "8086", ":", "7ae0", "]", "  "}
                                        : std::vector<std::string>{"  ", "[", "8086", ":", "7ae0", "]"});
        screenshot(t.window, std::string("rtl_labels_pci_") + code + ".png");
        if (t.index_of("cpu") >= 0) {
            gtk_button_clicked(GTK_BUTTON(t.tab_buttons[t.index_of("cpu")]));
            settle();
            screenshot(t.window, std::string("rtl_labels_cpu_") + code + ".png");
        }
        const std::string report = t.report_text();
        EXPECT_EQ(ui::without_marks(report), report) << "no mark in the report";
    }
}

}  // namespace
