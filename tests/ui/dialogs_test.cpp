// The window's dialogs in the real window, driven from inside their nested
// main loops: the about dialog with the licences dialog above it, the
// licences dialog's notes where the licence texts are or are not, the
// colours dialog restyling the window as colours are picked and reset, and
// the snap permission notice with its command on the clipboard. Screenshots
// of each in English and in Arabic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "about.h"
#include "app_kit.h"
#include "dialog_kit.h"
#include "header_kit.h"
#include "licenses_data.h"
#include "screen_kit.h"
#include "settings.h"
#include "theme.h"

namespace {

using namespace uikit;
using Strings = std::vector<std::string>;

Strings texts(const std::vector<GtkWidget*>& labels) {
    Strings out;
    for (GtkWidget* l : labels) out.push_back(label_text(l));
    return out;
}

// The type check also accepts derived types, so asking for GTK_TYPE_BUTTON finds toggle and colour
// buttons too. Callers that want one particular button have to narrow the result further, as
// button_labelled does by its text.
std::vector<GtkWidget*> of_type(GtkWidget* root, GType type) {
    return find_all(root, [type](GtkWidget* w) { return G_TYPE_CHECK_INSTANCE_TYPE(w, type) != FALSE; });
}

bool dim(GtkWidget* w) { return has_class(w, "dim-text"); }

// gtk_label_get_label gives the string as it was set, with its markup, where gtk_label_get_text
// would give only the visible characters. That is how the tests below can see a link's target or
// the tags around an interface name.
std::string markup(GtkWidget* label) { return gtk_label_get_label(GTK_LABEL(label)); }

// The settings as a fresh start would read them from the file.
Settings saved() {
    // A store of its own is loaded, so a value that was changed only in the memory of
    // SettingsStore::instance() does not show up here. A test that compares with saved() therefore
    // proves that the file was written.
    SettingsStore fresh;
    fresh.load();
    return fresh.get();
}

// ---- About and licences ----------------------------------------------------------

// The lines of the about dialog (the labels above its Licenses button).
std::vector<GtkWidget*> about_lines(GtkWidget* about) {
    // A button's caption is a label as well and would turn up among the lines. It is told apart by
    // its direct parent only, and the remaining labels keep their widget order, on which the
    // index-based checks below rely.
    std::vector<GtkWidget*> out;
    for (GtkWidget* l : labels_in(content_of(about)))
        if (!GTK_IS_BUTTON(gtk_widget_get_parent(l))) out.push_back(l);
    return out;
}

// The whole label has to match, a mnemonic's underscore included. Buttons without a label give
// null and are passed over, since comparing a string with null would crash. The first match wins,
// and null means there is none.
GtkWidget* button_labelled(GtkWidget* root, const std::string& text) {
    for (GtkWidget* b : of_type(root, GTK_TYPE_BUTTON))
        if (gtk_button_get_label(GTK_BUTTON(b)) && text == gtk_button_get_label(GTK_BUTTON(b))) return b;
    return nullptr;
}

// Values copied out of the dialog while it is open, so that the test can check them after the
// nested loop has ended and the strings' widgets may be gone. notes and dims run in parallel:
// dims[i] belongs to notes[i].
struct Licenses {
    Strings notes;            // the labels, in order
    std::vector<bool> dims;   // which of them are dim
    int rows = 0;
    Strings first_row, columns;
    GtkWindow* parent = nullptr;
};

Licenses read_licenses(GtkWidget* dialog) {
    Licenses l;
    for (GtkWidget* w : labels_in(content_of(dialog))) {
        l.notes.push_back(label_text(w));
        l.dims.push_back(dim(w));
    }
    std::vector<GtkWidget*> views = of_type(content_of(dialog), GTK_TYPE_TREE_VIEW);
    // With no tree view, or more than one, rows stays 0 and both string lists stay empty, so the
    // comparisons in the tests fail with a readable difference instead of an index running past
    // the end.
    if (views.size() == 1) {
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(views[0]));
        // With a null iterator the call counts the top-level rows, which in a flat list is the
        // number of components.
        l.rows = gtk_tree_model_iter_n_children(model, nullptr);
        GtkTreeIter it;
        if (gtk_tree_model_get_iter_first(model, &it)) {
            gchar *a = nullptr, *b = nullptr;
            // The model hands out copies of the two strings, which is why both are freed below,
            // and -1 ends the list of column and pointer pairs. A null cell becomes an empty
            // string.
            gtk_tree_model_get(model, &it, 0, &a, 1, &b, -1);
            l.first_row = {a ? a : "", b ? b : ""};
            g_free(a);
            g_free(b);
        }
        for (int i = 0; i < 2; ++i)
            l.columns.push_back(gtk_tree_view_column_get_title(gtk_tree_view_get_column(GTK_TREE_VIEW(views[0]), i)));
    }
    l.parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    return l;
}

TEST(AboutDialog, LinesLogoAndTheLicencesDialogAboveIt) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    Strings lines;
    std::vector<bool> dims;
    std::string web_markup, mail_markup;
    bool modal_on_main = false, resizable = true, still_open = false;
    int logo = 0;
    Licenses lic;
    GtkWidget* about_dialog = nullptr;
    // The steps have to exist before t.about() is called, because that call returns only when the
    // dialog is closed. The order of the list is the order in which the dialogs appear: the first
    // step opens the licences dialog, whose step then runs while the first is still waiting inside
    // its button click.
    DialogSteps steps({
        [&](GtkWidget* about) {
            about_dialog = about;
            modal_on_main = modal_above(about, t.window);
            resizable = gtk_window_get_resizable(GTK_WINDOW(about));
            for (GtkWidget* l : about_lines(about)) {
                lines.push_back(label_text(l));
                dims.push_back(dim(l));
            }
            std::vector<GtkWidget*> all = about_lines(about);
            // Places 7 and 8 are the website and the support mail in the list of lines expected
            // below. The size check keeps the access in range; with fewer lines both strings stay
            // empty and the two href checks fail.
            if (all.size() >= 9) web_markup = markup(all[7]), mail_markup = markup(all[8]);
            // gtk_image_get_pixbuf gives null for an image that does not hold a pixbuf, an icon
            // set by name for example. Such images leave logo as it is, and without a pixbuf it
            // stays 0 and misses the expected 128.
            for (GtkWidget* img : of_type(content_of(about), GTK_TYPE_IMAGE))
                if (GdkPixbuf* p = gtk_image_get_pixbuf(GTK_IMAGE(img))) logo = gdk_pixbuf_get_width(p);
            EXPECT_EQ(of_type(content_of(about), GTK_TYPE_SEPARATOR).size(), 3u);
            EXPECT_NE(response_button(about, GTK_RESPONSE_CLOSE), nullptr);
            dialog_screenshot(about, "dialog_about_en.png");
            GtkWidget* licenses = button_labelled(content_of(about), "Licenses");
            ASSERT_NE(licenses, nullptr);
            gtk_button_clicked(GTK_BUTTON(licenses));  // returns when that dialog is closed
            // Read after the nested loop of the licences dialog has ended and before this dialog
            // is answered, so it tells whether closing the upper dialog left the lower one alone.
            still_open = gtk_widget_get_visible(about);
            gtk_dialog_response(GTK_DIALOG(about), GTK_RESPONSE_CLOSE);
        },
        [&](GtkWidget* licenses) {
            lic = read_licenses(licenses);
            dialog_screenshot(licenses, "dialog_licenses_en.png");
            gtk_dialog_response(GTK_DIALOG(licenses), GTK_RESPONSE_CLOSE);
        },
    });
    t.about();
    // done() asks for more than an empty list: each step that was started must also have returned.
    // A dialog that never appeared leaves its step in the list and fails here.
    EXPECT_TRUE(steps.done());
    EXPECT_EQ(steps.unexpected(), 0);
    EXPECT_EQ(steps.titles(), (Strings{"About", "Licenses"}));
    EXPECT_TRUE(modal_on_main);
    EXPECT_FALSE(resizable);
    EXPECT_EQ(logo, 128);
    // Built from the build folder, outside any package: a development build.
    EXPECT_EQ(lines, (Strings{"Corvella", "Version 1.0  ·  Build 35", "Entwicklungsstand",
                              "Shows every detail of the processor, mainboard and memory.", about::author(),
                              "Tannfeld Software", about::copyright(), about::without_scheme(about::website()),
                              about::support_mail(), "Disclaimer", tr("about.disclaimer")}));
    // One entry for each of the eleven lines above. The four that are not dim are 0 (the name), 4
    // (the author), 7 (the website) and 8 (the mail); a line added or moved has to be added or
    // moved in both lists.
    EXPECT_EQ(dims, (std::vector<bool>{false, true, true, true, false, true, true, false, false, true, true}));
    // The closing quote is part of the text searched for, so an address that merely begins with
    // the expected one does not pass.
    EXPECT_NE(web_markup.find(std::string("href=\"") + about::website() + "\""), std::string::npos) << web_markup;
    EXPECT_NE(mail_markup.find(std::string("href=\"mailto:") + about::support_mail() + "\""), std::string::npos)
        << mail_markup;
    EXPECT_TRUE(still_open) << "the about dialog stays open below the licences dialog";

    // The licences dialog, stacked above the about dialog.
    EXPECT_EQ(lic.parent, GTK_WINDOW(about_dialog));
    // Needed beside the comparison above: if the first step never ran, about_dialog would be null,
    // and a null parent would equal it.
    EXPECT_NE(lic.parent, nullptr);
    EXPECT_EQ(lic.rows, licenses_data::COMPONENT_COUNT);
    EXPECT_EQ(lic.first_row, (Strings{"GTK 3", "LGPL-2.1-or-later"}));
    EXPECT_EQ(lic.columns, (Strings{"Component", "License"}));
    // The first two and the last are checked against fixed or translated texts in their order on
    // screen. The number 32 is written out here, while the Arabic test below builds the same
    // sentence from licenses_data::OTHER_COUNT, so a change of that count needs this literal
    // changed too.
    EXPECT_EQ(lic.notes, (Strings{tr("about.disclaimer"), tr("licenses.intro"),
                                  "Another 32 components are under MIT, BSD and similar licenses; their license texts "
                                  "ship with the package.",
                                  "The full license texts are in /usr/share/doc."}));
    EXPECT_EQ(lic.dims, (std::vector<bool>{true, false, true, true}));
}

TEST(AboutDialog, PackageTextsShowLiterallyAndTheTitleKeepsNoMnemonic) {
    ASSERT_TRUE(gtk_ready());
    // Texts from the environment are no markup, however they look.
    fixture::Env snap("SNAP", "/snap/corvella/4"), version("SNAP_VERSION", "1.0 <b>beta</b> & more"),
        revision("SNAP_REVISION", "4&amp;5");
    // Constructed after the environment is set, and destroyed before it is restored, since locals
    // go in reverse order. The window thus sees the same package variables for its whole life.
    AppTest t("dark", "ar");
    Strings lines;
    std::string title;
    DialogSteps steps({
        [&](GtkWidget* about) {
            // Copied into a std::string at once: the title belongs to the window, and the pointer
            // would dangle when it is destroyed after the step.
            title = gtk_window_get_title(GTK_WINDOW(about));
            lines = texts(about_lines(about));
            dialog_screenshot(about, "dialog_about_ar_dark.png");
            // The response GTK gives when a dialog is closed by its window frame or the Escape
            // key, so this test leaves the dialog by another way than the Close button used
            // elsewhere.
            gtk_dialog_response(GTK_DIALOG(about), GTK_RESPONSE_DELETE_EVENT);
        },
    });
    t.about();
    EXPECT_TRUE(steps.done());
    EXPECT_EQ(title, "حول");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Snap 1.0 <b>beta</b> & more (rev 4&amp;5)");
}

TEST(LicensesDialog, WhereTheLicenceTextsAre) {
    ASSERT_TRUE(gtk_ready());
    AppTest t("light", "ar");
    t.stop_tick();  // no page reads below the fake root
    fixture::Tree tree(R"(
        /snap/c/1/usr/share/doc/
        /app/usr/share/doc/
        /usr/share/doc/
    )");
    // The cases go down the order of places. In the first both folders exist and the one below
    // SNAP wins; in the second SNAP names a folder the tree lacks, so APPDIR's is taken; in the
    // third neither variable has a value and the system folder is gone, which leaves the online
    // text.
    struct Case {
        const char *snap, *appdir;
        bool system;
        std::string last;
    } cases[] = {
        // in a right-to-left sentence the path is isolated as left-to-right text
        {"/snap/c/1", "/app", true, I18n::instance().trf("licenses.texts_at", "\u2066/snap/c/1/usr/share/doc\u2069")},
        {"/snap/none", "/app", true, I18n::instance().trf("licenses.texts_at", "\u2066/app/usr/share/doc\u2069")},
        {nullptr, nullptr, false, tr("licenses.texts_online")},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        // The tree is shared by all cases and the removal is not undone, so a case with system set
        // to false has to come after those that want the folder to exist.
        if (!c.system) tree.remove("/usr/share/doc");
        fixture::Env snap("SNAP", c.snap), appdir("APPDIR", c.appdir);
        fixture::Root root(tree.root());
        Licenses lic;
        DialogSteps steps({[&](GtkWidget* d) {
            lic = read_licenses(d);
            if (first) dialog_screenshot(d, "dialog_licenses_ar.png");
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
        }});
        t.licenses(GTK_WINDOW(t.window));
        first = false;
        EXPECT_TRUE(steps.done());
        EXPECT_EQ(lic.parent, GTK_WINDOW(t.window));
        EXPECT_EQ(lic.rows, licenses_data::COMPONENT_COUNT);
        // An assertion, not an expectation, because the next lines index up to 3. It ends the test
        // here instead of reading past the end.
        ASSERT_EQ(lic.notes.size(), 4u);
        EXPECT_EQ(lic.notes[2], I18n::instance().trf("licenses.others", licenses_data::OTHER_COUNT));
        EXPECT_EQ(lic.notes[3], c.last);
    }
}

// ---- Colours ----------------------------------------------------------------------

// The colour buttons of the dialog's grids, top to bottom.
std::vector<GtkWidget*> color_buttons(GtkWidget* dialog) {
    // Each grid is walked down column 1 until the first empty cell, so a gap in a grid would hide
    // the buttons below it. The lists of the grids are joined: the tests use 0 to 4 for the
    // theme's own colours and 5 to 7 for the load colours.
    std::vector<GtkWidget*> out;
    for (GtkWidget* grid : of_type(content_of(dialog), GTK_TYPE_GRID))
        for (int row = 0; GtkWidget* b = gtk_grid_get_child_at(GTK_GRID(grid), 1, row); ++row) out.push_back(b);
    return out;
}

std::string shown_colour(GtkWidget* button) {
    GdkRGBA c{};
    // The chooser's channels are fractions from 0 to 1. Its alpha is left out, so the result has
    // the six-digit form in which the settings and the palette hold colours.
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button), &c);
    return rgb_to_hex(Rgb{c.red, c.green, c.blue});
}

// What the user does in the colour chooser: picks a colour and confirms it.
void pick(GtkWidget* button, double r, double g, double b, double alpha = 1) {
    GdkRGBA c{r, g, b, alpha};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(button), &c);
    // Setting the colour from code does not emit this signal; GTK keeps it for a choice made by
    // the user. Without it the button would change its swatch and the dialog's handler would never
    // hear of the pick.
    g_signal_emit_by_name(button, "color-set");
}

std::string sheet_of(AppTest& t) {
    // GTK writes the parsed style sheet out anew, so the text has GTK's own layout and notation
    // and not those of the source that was loaded. The string is newly allocated and has to be
    // freed.
    gchar* text = gtk_css_provider_to_string(t.css);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// The pixels of the picture whose red, green and blue satisfy `pred`.
template <class Pred>
int pixels_where(cairo_surface_t* s, Pred pred) {
    // Drawing that cairo still holds back is written to the image first; otherwise the pixel
    // memory read below could lag behind.
    cairo_surface_flush(s);
    int n = 0;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
            // The channels are packed as red in bits 16 to 23, green in 8 to 15 and blue in 0 to
            // 7, so 0xFFFF0000 reaches pred as (255, 0, 0). The answer counts as 1 or 0 when it is
            // added.
            uint32_t p = pixel_at(s, x, y);
            n += pred(static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255));
        }
    return n;
}

// Fixed limits: pure red (255, 0, 0) passes, while a light grey fails on green and blue. They suit
// a plain filled area.
int reddish(cairo_surface_t* s) {
    return pixels_where(s, [](int r, int g, int b) { return r > 200 && g < 60 && b < 60; });
}
// Blue is measured against the other two channels, so it still counts when mixed with the ground
// behind it: (100, 100, 200) passes, because 200 is more than 160, while a grey of any brightness
// fails.
int bluish(cairo_surface_t* s) {
    return pixels_where(s, [](int r, int g, int b) { return b > r + 60 && b > g + 60; });
}

GtkWidget* banner_of(AppTest& t) {
    for (GtkWidget* w : t.box_children())
        if (GTK_IS_DRAWING_AREA(w)) return w;
    return nullptr;
}

// Goes through the table of member pointers instead of naming the fields, so a colour added to
// COLOR_FIELDS is covered by the reset checks without a change here.
Strings all_overrides(const Settings& s) {
    Strings out;
    for (const ColorField& f : COLOR_FIELDS) out.push_back(s.*f.field);
    return out;
}

TEST(ColorsDialog, EachPickRestylesTheWindowAtOnceAndResetClearsAll) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    t.stop_tick();
    // A graph across the banner's load panel, as high on an idle machine as
    // on a busy one.
    HeaderAccess::fill_history(t.header, 0.6);
    HeaderAccess::step(t.header);
    // Overrides without a row (the search highlight, the other variant), and
    // one that is no colour: it reaches neither the style sheet nor a button.
    Settings& s = SettingsStore::instance().mutable_get();
    s.hit_light = "#123456";
    s.bg_dark = "#654321";
    s.text_light = "red; } * { color: #000";
    t.app.apply_theme();
    const std::string builtin_text = "label {\n  color: rgb(46,52,54);\n}";  // #2E3436
    // The malformed text colour set above would, if pasted into the label rule, close it early and
    // start one for every widget. Finding the built-in rule whole shows that the default was used
    // in its place.
    EXPECT_NE(sheet_of(t).find(builtin_text), std::string::npos);

    GtkWidget* cores = t.live_area("cpu", probe::CardKind::Cores);
    GtkWidget* banner = banner_of(t);
    ASSERT_NE(cores, nullptr);
    ASSERT_NE(banner, nullptr);
    const GdkRectangle whole{0, 0, gtk_widget_get_allocated_width(cores), gtk_widget_get_allocated_height(cores)};
    // Both pictures are taken before the dialog opens, because t.colors() does not return until it
    // is closed. The counts in the step subtract them, so pixels that were red or blue from the
    // start do not add to the result.
    Picture card_before(painted_now(cores, whole)), banner_before(render(banner));

    // The built-in palette, asked for directly: the one in t.ctx takes up overrides, as the dark
    // theme's test below shows, and would be no independent measure.
    const Palette light = Palette::light();
    Strings sections, rows, shown, after_reset;
    bool modal_on_main = false, swatches = true, reset_then_close = false;
    // Starting at -1 makes the two checks with EXPECT_GT fail when the step ends before it reaches
    // the pictures.
    int card_red = -1, banner_blue = -1;
    Settings after_picks, in_file;
    std::string sheet;
    DialogSteps steps({
        [&](GtkWidget* d) {
            modal_on_main = modal_above(d, t.window);
            reset_then_close = response_button(d, GTK_RESPONSE_REJECT) && response_button(d, GTK_RESPONSE_CLOSE);
            sections = texts_of(content_of(d), "section-title");
            // The same walk as in color_buttons, but along column 0, so rows[i] is the caption of
            // button i.
            for (GtkWidget* grid : of_type(content_of(d), GTK_TYPE_GRID))
                for (int row = 0; GtkWidget* l = gtk_grid_get_child_at(GTK_GRID(grid), 0, row); ++row)
                    rows.push_back(label_text(l));
            std::vector<GtkWidget*> b = color_buttons(d);
            // Guards the fixed indexes below, which go up to 7.
            ASSERT_EQ(b.size(), 8u);
            for (GtkWidget* w : b) {
                shown.push_back(shown_colour(w));
                swatches = swatches && has_class(w, "color-swatch");
            }
            dialog_screenshot(d, "dialog_colors_en.png");

            pick(b[1], 1, 0, 0);  // List background: pure red
            Picture card_after(painted_now(cores, whole));
            card_red = reddish(card_after.s) - reddish(card_before.s);
            for (int i = 5; i < 8; ++i) pick(b[i], 0, 0, 1);  // every load colour blue
            Picture banner_after(render(banner));
            banner_blue = bluish(banner_after.s) - bluish(banner_before.s);
            // a colour with alpha from the chooser is stored without it
            gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(b[3]), TRUE);
            // Worked out per channel: 0.2 × 255 = 51 = 0x33, 0.4 × 255 = 102 = 0x66 and 0.6 × 255
            // = 153 = 0x99. So #336699 is expected in the settings and rgb(51,102,153) in the
            // style sheet, with no trace of the alpha of 0.5.
            pick(b[3], 0.2, 0.4, 0.6, 0.5);
            // The settings, the file and the style sheet are all copied before the answer below,
            // since Reset clears the overrides and the checks run only after t.colors() has
            // returned.
            after_picks = SettingsStore::instance().get();
            in_file = saved();
            sheet = sheet_of(t);
            // REJECT is the Reset button. The dialog opens again within the same t.colors() call,
            // and that second one goes to the next step, which reads the buttons after the reset.
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_REJECT);
        },
        [&](GtkWidget* d) {
            for (GtkWidget* w : color_buttons(d)) after_reset.push_back(shown_colour(w));
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
        },
    });
    t.colors();
    EXPECT_TRUE(steps.done());
    EXPECT_EQ(steps.titles(), (Strings{"Colors", "Colors"})) << "Reset opens the dialog anew";
    EXPECT_TRUE(modal_on_main);
    EXPECT_TRUE(reset_then_close);
    EXPECT_TRUE(swatches);
    EXPECT_EQ(sections, (Strings{"Colors of the light theme", "Load colours (both themes)"}));
    EXPECT_EQ(rows, (Strings{"Window background", "List background", "Text", "Accent (headings, selection)",
                             "Secondary text", "Load: low", "Load: medium", "Load: high"}));
    // In the order of the rows, so that a swapped pair of buttons shows up as a difference. The
    // same list serves for the state before the picks and after the reset.
    const Strings builtin = {light.background, light.panel, light.text, light.accent,
                             light.dim, light.load_low, light.load_mid, light.load_high};
    EXPECT_EQ(shown, builtin) << "no override, or one that is no colour: the colour in use";

    EXPECT_EQ(after_picks.panel_light, "#FF0000");
    EXPECT_EQ(after_picks.accent_light, "#336699");
    EXPECT_EQ(after_picks.load_low, "#0000FF");
    EXPECT_EQ(after_picks.load_high, "#0000FF");
    EXPECT_EQ(after_picks.panel_dark, "") << "the dark variant is not touched";
    EXPECT_EQ(in_file.panel_light, "#FF0000") << "each pick is saved at once";
    EXPECT_EQ(in_file.accent_light, "#336699");
    EXPECT_EQ(in_file.load_mid, "#0000FF");
    // The installed sheet as GTK reads it back (colours as rgb()).
    EXPECT_NE(sheet.find("rgb(255,0,0)"), std::string::npos);
    EXPECT_NE(sheet.find("rgb(51,102,153)"), std::string::npos);
    EXPECT_NE(sheet.find(builtin_text), std::string::npos) << "the override that is no colour stays out";
    // A lower limit and not an exact number, because the count depends on the size of the card and
    // on the text drawn over the panel.
    EXPECT_GT(card_red, 5000) << "the drawn cards paint with the new panel colour";
    EXPECT_GT(banner_blue, 500) << "the banner's graph takes the new load colour";

    // Reset: every override gone, those without a row too, in the file as well.
    EXPECT_EQ(all_overrides(SettingsStore::instance().get()), Strings(COLOR_FIELD_COUNT, ""));
    // The round brackets make a list of COLOR_FIELD_COUNT empty strings, one for each field.
    // Reading the file again proves that the reset was saved and not only applied in memory.
    EXPECT_EQ(all_overrides(saved()), Strings(COLOR_FIELD_COUNT, ""));
    EXPECT_EQ(after_reset, builtin);
    EXPECT_EQ(sheet_of(t).find("rgb(255,0,0)"), std::string::npos);
    EXPECT_EQ(t.ctx.palette.panel, light.panel);
}

TEST(ColorsDialog, TheDarkThemeEditsTheDarkColours) {
    ASSERT_TRUE(gtk_ready());
    AppTest t("dark", "ar");
    Strings sections;
    DialogSteps steps({[&](GtkWidget* d) {
        sections = texts_of(content_of(d), "section-title");
        dialog_screenshot(d, "dialog_colors_ar_dark.png");
        pick(color_buttons(d)[0], 0.1, 0.1, 0.1);
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
    }});
    t.colors();
    EXPECT_TRUE(steps.done());
    EXPECT_EQ(sections, (Strings{tr("color.head_dark"), tr("color.head_load")}));
    const Settings& s = saved();
    // 0.1 × 255 is 25.5, which rounds up to 26, or 1A in hexadecimal. Cutting it off instead would
    // give 19.
    EXPECT_EQ(s.bg_dark, "#1A1A1A");
    EXPECT_EQ(s.bg_light, "");
    EXPECT_EQ(t.ctx.palette.background, "#1A1A1A");
}

// ---- Snap permission notice ---------------------------------------------------------

// A snap's view of the machine: every interface connected but those named.
std::string snap_machine(bool hardware, bool system, bool network) {
    // Builds the text of a file tree, one path a line. A flag that is off takes the content away
    // but mostly keeps the path: the block folder is then empty and the vendor and interface state
    // files hold nothing. Only the host's os-release is left out altogether. The loopback
    // interface is there in every case, so it alone does not tell whether the network is
    // connected.
    std::string tree = "/sys/class/net/lo/operstate = unknown\n";
    tree += hardware ? "/sys/block/sda -> ../devices/pci0000:00/0000:00:17.0/ata1/host0/block/sda\n"
                       "/sys/class/dmi/id/board_vendor = ASUSTeK COMPUTER INC.\n"
                     : "/sys/block/\n/sys/class/dmi/id/board_vendor =\n";
    tree += system ? "/var/lib/snapd/hostfs/etc/os-release = ID=debian\n" : "";
    tree += network ? "/sys/class/net/enp3s0/operstate = up\n" : "/sys/class/net/enp3s0/operstate =\n";
    return tree;
}

// Several defaults are the opposite of what the tests expect, such as resizable and editable being
// true and monospace being false. A notice that was never read, or one without an entry, therefore
// fails the checks instead of passing by luck.
struct Notice {
    std::string title;
    bool resizable = true, modal_on_main = false, copy_then_skip = false;
    Strings paragraphs, marks, names, areas;
    std::vector<bool> area_dim;
    std::string command;
    bool editable = true, monospace = false;
};

Notice read_notice(GtkWidget* d, GtkWidget* main) {
    Notice n;
    n.title = gtk_window_get_title(GTK_WINDOW(d));
    n.resizable = gtk_window_get_resizable(GTK_WINDOW(d));
    n.modal_on_main = modal_above(d, main);
    GtkWidget* copy = response_button(d, GTK_RESPONSE_APPLY);
    GtkWidget* skip = response_button(d, GTK_RESPONSE_CLOSE);
    // The wanted text is made a std::string so that == compares characters; two C strings would
    // only have their addresses compared. The null checks come first because a missing button has
    // no label to ask for.
    n.copy_then_skip = copy && skip && gtk_button_get_label(GTK_BUTTON(copy)) == std::string(tr("dialog.copy")) &&
                       gtk_button_get_label(GTK_BUTTON(skip)) == std::string(tr("dialog.skip"));
    for (GtkWidget* w : children(content_of(d))) {
        if (GTK_IS_LABEL(w)) n.paragraphs.push_back(label_text(w));
        if (GTK_IS_GRID(w)) {
            for (int row = 0; row < 3; ++row) {
                GtkWidget* name = gtk_grid_get_child_at(GTK_GRID(w), 0, row);
                GtkWidget* area = gtk_grid_get_child_at(GTK_GRID(w), 1, row);
                GtkWidget* mark = gtk_grid_get_child_at(GTK_GRID(w), 2, row);
                // A row that lacks one of its cells is skipped as a whole, so names, areas,
                // area_dim and marks keep equal lengths and the same index means the same
                // interface in each.
                if (!name || !area || !mark) continue;
                n.names.push_back(markup(name));
                n.areas.push_back(label_text(area));
                // Both classes are looked at: an area counts as dim only if it has the dim class
                // and lacks that of an ordinary value. In the tests this is so for connected
                // interfaces and not for the missing one.
                n.area_dim.push_back(dim(area) && !has_class(area, "row-value"));
                n.marks.push_back(label_text(mark));
            }
        }
        if (GTK_IS_ENTRY(w)) {
            n.command = gtk_entry_get_text(GTK_ENTRY(w));
            n.editable = gtk_editable_get_editable(GTK_EDITABLE(w));
            n.monospace = has_class(w, "row-value-num");
        }
    }
    return n;
}

GtkWidget* entry_of(GtkWidget* d) {
    for (GtkWidget* w : children(content_of(d)))
        if (GTK_IS_ENTRY(w)) return w;
    return nullptr;
}

std::string clipboard(GdkAtom which) {
    // GTK runs a main loop of its own until the clipboard's owner has answered, so timers and idle
    // callbacks can fire during this call. Null, for a clipboard without text, becomes an empty
    // string.
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(which));
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

std::string icon_of(GtkWidget* entry) {
    // The icon at the end of the field tells whether the command has been copied. A field without
    // a named icon gives null, which must not go into a std::string.
    const char* name = gtk_entry_get_icon_name(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY);
    return name ? name : "";
}

bool all_selected(GtkWidget* entry) {
    int start = 0, end = 0;
    // Selection bounds count characters, not bytes, hence g_utf8_strlen for the end. The call
    // returns false when nothing is selected, so an empty field is not taken for a fully selected
    // one.
    return gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end) && start == 0 &&
           end == static_cast<int>(g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(entry)), -1));
}

// A click into the entry as the window system delivers it.
gboolean click(GtkWidget* entry) {
    GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
    // The event owns a reference to its window and gdk_event_free gives it back. Without taking
    // one here, the free would drop a reference that belongs to the widget.
    e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(entry)));
    e->button.button = 1;
    e->button.x = 20;
    e->button.y = 5;
    // A real click names the device it came from, and an event made by hand has none until it is
    // set.
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    // Delivered directly and not through the event queue, so the field's handlers have run by the
    // time this returns and the caller can look at the result at once.
    gboolean handled = gtk_widget_event(entry, e);
    gdk_event_free(e);
    return handled;
}

// Runs `fn` `ms` from now, from the main loop (inside a dialog's nested one).
void later(int ms, std::function<void()> fn) {
    // The timer takes only a plain pointer, so the function moves to the heap and is deleted after
    // its single run. Nothing cancels it: whatever fn captured by reference has to live until it
    // has run.
    auto* f = new std::function<void()>(std::move(fn));
    g_timeout_add(ms, [](gpointer data) {
        auto* g = static_cast<std::function<void()>*>(data);
        (*g)();
        delete g;
        // Ends the timer after one call. Kept alive, it would call the function that has just been
        // deleted.
        return G_SOURCE_REMOVE;
    }, f);
}

// The tests expect the same command whether one interface is missing or none: it names all three
// and does not depend on the marks.
const char COMMAND[] =
    "sudo sh -c 'for i in hardware-observe system-observe network-observe; do snap connect corvella:$i; done'";

TEST(PermissionNotice, NothingOutsideASnapOrForANameSnapdWouldNotGive) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    t.stop_tick();
    fixture::Tree tree(snap_machine(false, false, false));  // everything would be missing
    fixture::Root root(tree.root());
    // No name at all, an empty one, and two with characters of the shell in them. The name would
    // become part of a command meant for sudo, so with each of these the notice has to stay away.
    // The cast gives the null the type of the strings, without which the list would have no common
    // type.
    for (const char* name : {(const char*)nullptr, "", "corvella; reboot", "$(id)"}) {
        SCOPED_TRACE(name ? name : "(unset)");
        fixture::Env e("SNAP_NAME", name);
        // With no steps, a dialog that did open would be closed by the poll and its title noted,
        // so an empty list of titles means that neither of the two calls showed anything.
        DialogSteps none({});
        t.permission_notice(true);
        t.permission_notice(false);
        settle(50);
        EXPECT_EQ(none.titles(), Strings{});
    }
}

TEST(PermissionNotice, TheMissingInterfacesAndTheCommandOnTheClipboard) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    t.stop_tick();  // the status line keeps what the notice writes
    fixture::Env snap("SNAP_NAME", "corvella");
    fixture::Tree tree(snap_machine(true, true, false));  // only network-observe missing
    fixture::Root root(tree.root());
    // Known text goes onto the clipboard first, so finding the command there later can only come
    // from the Copy answer and not from an earlier test.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "before", -1);
    Notice n;
    std::string copied, primary, icon_after_copy, status_after_copy, clicked, icon_after_click;
    bool open_after_copy = false, selected_after_copy = false, click_handled = false, focused = false,
         selected_after_click = false;
    DialogSteps steps({[&](GtkWidget* d) {
        n = read_notice(d, t.window);
        dialog_screenshot(d, "dialog_permissions_en.png");
        GtkWidget* entry = entry_of(d);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(icon_of(entry), "edit-copy-symbolic");
        // Copy: the notice stays, the command is on the clipboard.
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_APPLY);
        // The step returns while the dialog is still open and this part runs afterwards from the
        // dialog's loop. The locals of the test are captured by reference, as they live until
        // permission_notice returns, but d and entry belong to the step and are gone by then, so
        // they are copied.
        later(30, [&, d, entry] {
            open_after_copy = gtk_widget_get_visible(d);
            copied = clipboard(GDK_SELECTION_CLIPBOARD);
            // Text selected in another test's window takes the primary
            // selection from us, and the field then lets go of its own
            // selection: read both only while the primary one is ours.
            const bool primary_ours = gdk_selection_owner_get(GDK_SELECTION_PRIMARY) != nullptr;
            primary = primary_ours ? clipboard(GDK_SELECTION_PRIMARY) : COMMAND;
            icon_after_copy = icon_of(entry);
            selected_after_copy = primary_ours ? all_selected(entry) : true;
            status_after_copy = t.status();
            // A click into the field copies as well.
            gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "between", -1);
            // Together with the clipboard text above, these lines undo what Copy did: the
            // selection is emptied, the icon set back and the focus moved to another widget. What
            // is read after the click is then the click's own work.
            gtk_editable_select_region(GTK_EDITABLE(entry), 0, 0);
            gtk_entry_set_icon_from_icon_name(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY, "edit-copy-symbolic");
            gtk_widget_grab_focus(response_button(d, GTK_RESPONSE_CLOSE));
            click_handled = click(entry);
            clicked = clipboard(GDK_SELECTION_CLIPBOARD);
            icon_after_click = icon_of(entry);
            selected_after_click = gdk_selection_owner_get(GDK_SELECTION_PRIMARY) ? all_selected(entry) : true;
            focused = gtk_widget_is_focus(entry);  // the dialog's focus, whichever window the server has active
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
        });
    }});
    t.permission_notice(true);
    EXPECT_TRUE(steps.done());
    EXPECT_EQ(steps.titles(), Strings{"Missing permissions"});
    EXPECT_FALSE(n.resizable);
    EXPECT_TRUE(n.modal_on_main);
    EXPECT_TRUE(n.copy_then_skip);
    // The intro is one translated text with paragraphs split by blank lines. The notice shows its
    // first and last paragraph as labels of their own, with permissions_what between them: find
    // cuts before the first blank line, and rfind plus 2 starts just after the last one.
    std::string intro = tr("msg.permissions_intro");
    EXPECT_EQ(n.paragraphs, (Strings{intro.substr(0, intro.find("\n\n")), tr("msg.permissions_what"),
                                     intro.substr(intro.rfind("\n\n") + 2), tr("msg.permissions_after"),
                                     tr("msg.permissions_skip")}));
    EXPECT_EQ(n.names, (Strings{"<tt>hardware-observe</tt>", "<tt>system-observe</tt>", "<tt>network-observe</tt>"}));
    EXPECT_EQ(n.areas, (Strings{"Mainboard, Sensors, Storage, USB devices, Memory modules", "Distribution", "Network"}));
    EXPECT_EQ(n.marks, (Strings{"✓", "✓", "✗"}));
    // The third area, the network, is the one this machine lacks. It stays undimmed so that the
    // missing permission stands out, matching the cross in the marks.
    EXPECT_EQ(n.area_dim, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(n.command, COMMAND);
    EXPECT_FALSE(n.editable);
    EXPECT_TRUE(n.monospace);

    EXPECT_TRUE(open_after_copy) << "Copy keeps the notice open";
    EXPECT_EQ(copied, COMMAND);
    EXPECT_EQ(primary, COMMAND);
    EXPECT_EQ(icon_after_copy, "object-select-symbolic");
    EXPECT_TRUE(selected_after_copy);
    EXPECT_EQ(status_after_copy, "Copy");
    EXPECT_TRUE(click_handled);
    EXPECT_EQ(clicked, COMMAND);
    EXPECT_EQ(icon_after_click, "object-select-symbolic");
    EXPECT_TRUE(selected_after_click);
    EXPECT_TRUE(focused);
}

TEST(PermissionNotice, EverythingConnectedOnlyOnRequest) {
    ASSERT_TRUE(gtk_ready());
    AppTest t("light", "ar");
    t.stop_tick();
    fixture::Env snap("SNAP_NAME", "corvella");
    fixture::Tree tree(snap_machine(true, true, true));
    fixture::Root root(tree.root());
    {
        // The block ends this object, and with it its poll timer, before the next one starts. Two
        // at once would compete for the same dialog, and this one, having no steps, could close
        // the notice that the later test step wants to read.
        DialogSteps none({});
        t.permission_notice(true);  // as at start-up: nothing missing, nothing shown
        settle(50);
        EXPECT_EQ(none.titles(), Strings{});
    }
    Notice n;
    DialogSteps steps({[&](GtkWidget* d) {
        n = read_notice(d, t.window);
        dialog_screenshot(d, "dialog_permissions_ar.png");
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
    }});
    t.permission_notice(false);  // Help → Permissions
    EXPECT_TRUE(steps.done());
    EXPECT_EQ(n.title, tr("dialog.permissions"));
    EXPECT_EQ(n.marks, (Strings{"✓", "✓", "✓"}));
    EXPECT_EQ(n.area_dim, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(n.command, COMMAND);
}

// ---- Settings ---------------------------------------------------------------------

// The menu entry labelled `label` anywhere below `shell` (menus of entries
// included), or null.
GtkWidget* menu_entry(GtkWidget* shell, const std::string& label) {
    // Depth first: an entry's own label is compared before its submenu is searched. The label must
    // match exactly, with the underscore of its mnemonic, as in "Show _sources". Separators are
    // passed over, for they have no text to compare.
    for (GtkWidget* w : children(shell)) {
        if (!GTK_IS_MENU_ITEM(w) || GTK_IS_SEPARATOR_MENU_ITEM(w)) continue;
        const char* l = gtk_menu_item_get_label(GTK_MENU_ITEM(w));
        if (l && label == l) return w;
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w)))
            if (GtkWidget* found = menu_entry(sub, label)) return found;
    }
    return nullptr;
}

bool checked(GtkWidget* menu_item) {
    // An entry that was not found counts as unchecked, since menu_entry may return null and the
    // result is passed in directly.
    return menu_item && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(menu_item));
}

struct Combo {
    Strings ids, texts;
    std::string active;
};

// Reads the entries through the combo box's own id and text columns, so the order of columns in
// its model does not matter. Ids and texts run in parallel, and active is empty when no entry is
// chosen.
Combo read_combo(GtkWidget* combo) {
    Combo c;
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    int id_col = gtk_combo_box_get_id_column(GTK_COMBO_BOX(combo));
    int text_col = gtk_combo_box_get_entry_text_column(GTK_COMBO_BOX(combo));
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        gchar *id = nullptr, *text = nullptr;
        gtk_tree_model_get(model, &it, id_col, &id, text_col, &text, -1);
        c.ids.push_back(id ? id : "");
        c.texts.push_back(text ? text : "");
        g_free(id);
        g_free(text);
    }
    const char* active = gtk_combo_box_get_active_id(GTK_COMBO_BOX(combo));
    c.active = active ? active : "";
    return c;
}

// The settings dialog's controls, by row.
struct SettingsRows {
    Strings labels;
    GtkWidget *language = nullptr, *theme = nullptr, *start = nullptr, *sources = nullptr, *colors = nullptr;
    std::string hint;
    bool hint_dim = false;
    explicit SettingsRows(GtkWidget* dialog) {
        // Rows 0 to 2 have a caption in column 0 and its control in column 1, whereas the check
        // box and the colours button in rows 3 and 4 begin in column 0. The pointers are valid
        // only while the dialog lives. A dialog without a grid makes at() throw.
        GtkWidget* grid = of_type(content_of(dialog), GTK_TYPE_GRID).at(0);
        for (int row = 0; row < 3; ++row) labels.push_back(label_text(gtk_grid_get_child_at(GTK_GRID(grid), 0, row)));
        language = gtk_grid_get_child_at(GTK_GRID(grid), 1, 0);
        theme = gtk_grid_get_child_at(GTK_GRID(grid), 1, 1);
        start = gtk_grid_get_child_at(GTK_GRID(grid), 1, 2);
        sources = gtk_grid_get_child_at(GTK_GRID(grid), 0, 3);
        colors = gtk_grid_get_child_at(GTK_GRID(grid), 0, 4);
        for (GtkWidget* w : children(content_of(dialog)))
            if (GTK_IS_LABEL(w)) hint = label_text(w), hint_dim = dim(w);
    }
};

TEST(SettingsDialog, RowsAsStoredAndEveryChangeSavedAndAppliedAtOnce) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;  // light, English
    Strings labels, theme_texts, start_texts;
    Combo language0, theme0, start0;
    std::string sources_label, colors_label, hint;
    bool sources0 = true, hint_dim = false, modal_on_main = false, colors_on_main = false;
    bool dark_in_menu = false, light_in_menu = true, sources_in_menu = false, sources_back = true;
    bool dark_now = false, ctx_sources = false;
    Settings after_theme, after_sources, after_start, after_language;
    Strings tabs_after_language, own_labels_after_language;
    std::string file_menu_after_language;
    DialogSteps steps({
        [&](GtkWidget* d) {
            modal_on_main = modal_above(d, t.window);
            SettingsRows r(d);
            labels = r.labels;
            language0 = read_combo(r.language);
            theme0 = read_combo(r.theme);
            start0 = read_combo(r.start);
            sources_label = gtk_button_get_label(GTK_BUTTON(r.sources));
            // Two questions in one value: it is false only if the box is unchecked and its label
            // uses a mnemonic. A checked box, or one that would show the underscore as plain text,
            // makes it true.
            sources0 = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(r.sources)) ||
                       !gtk_button_get_use_underline(GTK_BUTTON(r.sources));
            colors_label = gtk_button_get_label(GTK_BUTTON(r.colors));
            hint = r.hint;
            hint_dim = r.hint_dim;
            dialog_screenshot(d, "dialog_settings_en.png");

            // Choosing an entry emits the combo box's change signal before the call returns. The
            // handler has therefore finished when the next lines read the file, the window and the
            // menus, with no need to run the main loop in between.
            gtk_combo_box_set_active_id(GTK_COMBO_BOX(r.theme), "dark");
            after_theme = saved();
            dark_now = t.dark;
            dark_in_menu = checked(menu_entry(t.menubar, "Dark"));
            light_in_menu = checked(menu_entry(t.menubar, "Light"));

            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r.sources), TRUE);
            after_sources = saved();
            ctx_sources = t.ctx.show_sources;
            sources_in_menu = checked(menu_entry(t.menubar, "Show _sources"));
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r.sources), FALSE);  // twice: as before
            // Either a stored true or a tick left in the menu makes this true, so the expected
            // false covers both places.
            sources_back = saved().show_sources || checked(menu_entry(t.menubar, "Show _sources"));

            gtk_combo_box_set_active_id(GTK_COMBO_BOX(r.start), "2");
            after_start = saved();

            gtk_button_clicked(GTK_BUTTON(r.colors));  // the colours dialog above, until it closes

            // Left until last because the menu lookups above search for English labels, which the
            // window no longer has after this change.
            gtk_combo_box_set_active_id(GTK_COMBO_BOX(r.language), "de");
            after_language = saved();
            tabs_after_language = t.tab_titles();
            file_menu_after_language = gtk_menu_item_get_label(GTK_MENU_ITEM(children(t.menubar).at(0)));
            // Read from the open dialog a second time, not taken from r, whose labels are copies
            // made before the language changed.
            own_labels_after_language = SettingsRows(d).labels;
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
        },
        [&](GtkWidget* colors) {
            colors_on_main = gtk_window_get_transient_for(GTK_WINDOW(colors)) == GTK_WINDOW(t.window);
            gtk_dialog_response(GTK_DIALOG(colors), GTK_RESPONSE_CLOSE);
        },
    });
    t.settings();
    EXPECT_TRUE(steps.done());
    EXPECT_EQ(steps.titles(), (Strings{"Settings", "Colors"}));
    EXPECT_TRUE(modal_on_main);

    // As stored, before any change.
    EXPECT_EQ(labels, (Strings{"Language", "Theme", "View at startup"}));
    // One more than the languages on offer, for the "auto" entry in front of them. That shifts the
    // rest by one: entry 1 of the combo box is language 0 of the list.
    ASSERT_EQ(language0.ids.size(), I18n::available().size() + 1);
    EXPECT_EQ(language0.ids[0], "auto");
    EXPECT_EQ(language0.texts[0], "Follow system");
    EXPECT_EQ(language0.ids[1], I18n::available()[0].code);
    EXPECT_EQ(language0.texts[1], I18n::available()[0].native_name);
    EXPECT_EQ(language0.active, "en");
    EXPECT_EQ(theme0.ids, (Strings{"auto", "light", "dark"}));
    EXPECT_EQ(theme0.texts, (Strings{"Follow system", "Light", "Dark"}));
    EXPECT_EQ(theme0.active, "light");
    EXPECT_EQ(start0.ids, (Strings{"0", "1", "2"}));
    EXPECT_EQ(start0.texts, (Strings{"Processor", "Mainboard", "Memory"}));
    EXPECT_EQ(start0.active, "0");
    EXPECT_EQ(sources_label, "Show _sources");
    EXPECT_FALSE(sources0) << "unchecked, with its mnemonic";
    EXPECT_EQ(colors_label, "Customise colors…");
    EXPECT_EQ(hint, "Settings are saved immediately and apply to the next start as well.");
    EXPECT_TRUE(hint_dim);

    // Each change in the file at once, and in the window.
    EXPECT_EQ(after_theme.theme, "dark");
    EXPECT_TRUE(dark_now);
    EXPECT_TRUE(dark_in_menu) << "View → Theme shows the choice";
    EXPECT_FALSE(light_in_menu);
    EXPECT_TRUE(after_sources.show_sources);
    EXPECT_TRUE(ctx_sources);
    EXPECT_TRUE(sources_in_menu);
    EXPECT_FALSE(sources_back);
    EXPECT_EQ(after_start.start_tab, 2);
    EXPECT_TRUE(colors_on_main);
    EXPECT_EQ(after_language.language, "de");
    // The theme was changed three saves earlier, so finding it here shows that later changes write
    // the whole set of settings and do not lose an earlier one.
    EXPECT_EQ(after_language.theme, "dark");
    {
        // The expected texts come from tr(), which answers in the language in force, so German has
        // to be set while they are looked up.
        Language german("de");
        EXPECT_EQ(tabs_after_language.at(0), tr("tree.cpu")) << "the pages in German at once";
        EXPECT_EQ(file_menu_after_language, tr("menu.file")) << "and the menus";
    }
    EXPECT_EQ(own_labels_after_language, labels) << "the dialog keeps its own texts";

    // The start view chosen here is the next start's, whatever tab is shown
    // when the window closes.
    t.select_tab(t.index_of("topo"));
    t.remember_geometry();
    EXPECT_EQ(saved().start_tab, 2);
}

TEST(SettingsDialog, StoredChoicesInArabicAndFollowSystem) {
    ASSERT_TRUE(gtk_ready());
    AppTest t("auto", "ar");
    // These values are changed in memory alone and not saved, which the last check of this test
    // depends on: it expects that there is no settings file at all.
    Settings& s = SettingsStore::instance().mutable_get();
    s.start_tab = 1;
    s.show_sources = true;
    Combo language, theme, start;
    bool sources = false;
    // One step for each of the two calls of t.settings(). The second overwrites language with what
    // the dialog shows after the stored value has become "auto".
    DialogSteps steps({
        [&](GtkWidget* d) {
            SettingsRows r(d);
            language = read_combo(r.language), theme = read_combo(r.theme), start = read_combo(r.start);
            sources = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(r.sources));
            dialog_screenshot(d, "dialog_settings_ar.png");
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
        },
        [&](GtkWidget* d) {
            language = read_combo(SettingsRows(d).language);
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
        },
    });
    t.settings();
    EXPECT_EQ(language.active, "ar");
    EXPECT_EQ(theme.active, "auto");
    EXPECT_EQ(start.active, "1");
    EXPECT_TRUE(sources);
    // A stored language of "auto" shows as Follow system (in the language in use).
    s.language = "auto";
    t.settings();
    EXPECT_TRUE(steps.done());
    EXPECT_EQ(language.active, "auto");
    EXPECT_EQ(language.texts.at(0), tr("language.auto"));
    EXPECT_FALSE(g_file_test(SettingsStore::instance().path().c_str(), G_FILE_TEST_EXISTS))
        << "opening and closing saves nothing";
}

// ---- The menu entries ---------------------------------------------------------------

TEST(DialogMenus, EachEntryOpensItsDialog) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    t.stop_tick();
    fixture::Env snap("SNAP_NAME", "corvella");
    fixture::Tree tree(snap_machine(true, true, true));
    fixture::Root root(tree.root());
    t.rebuild_menubar();  // inside a snap: Help → Permissions
    struct Opened {
        std::string title;
        GtkWindow* parent;
    };
    std::vector<Opened> opened;
    // Notes what can be told only while the dialog is open, then closes it. A new DialogSteps for
    // each entry holds this as its single step, so an entry that opens nothing fails its own
    // done() check under its own trace.
    auto note_and_close = [&](GtkWidget* d) {
        opened.push_back({gtk_window_get_title(GTK_WINDOW(d)), gtk_window_get_transient_for(GTK_WINDOW(d))});
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
    };
    const char* entries[] = {"_Colors…", "_Settings…", "_Permissions", "Licenses", "_About"};
    for (const char* entry : entries) {
        SCOPED_TRACE(entry);
        DialogSteps steps({note_and_close});
        GtkWidget* item = menu_entry(t.menubar, entry);
        ASSERT_NE(item, nullptr);
        gtk_menu_item_activate(GTK_MENU_ITEM(item));  // returns when the dialog is closed
        EXPECT_TRUE(steps.done());
    }
    // Guards the indexing below, since titles has exactly five entries in the order of the menu
    // entries above.
    ASSERT_EQ(opened.size(), 5u);
    const Strings titles = {"Colors", "Settings", "Missing permissions", "Licenses", "About"};
    for (size_t i = 0; i < opened.size(); ++i) {
        EXPECT_EQ(opened[i].title, titles[i]);
        EXPECT_EQ(opened[i].parent, GTK_WINDOW(t.window)) << titles[i];
    }
}

}  // namespace
