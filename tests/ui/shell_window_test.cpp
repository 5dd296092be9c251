// The shell of the real window: the menu bar and what each entry does,
// theme switching and the desktop portal's colour scheme (on a session bus
// of the test's own with a fake portal), language switching while running,
// and the window's geometry from a fresh start and a restart.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app_kit.h"
#include "portal_kit.h"
#include "util.h"

namespace {

using namespace uikit;
using Strings = std::vector<std::string>;

std::vector<GtkWidget*> items_of(GtkWidget* shell) { return children(shell); }

GtkWidget* submenu_of(GtkWidget* item) { return gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)); }

// The labels of a menu's entries, "-" for a separator; radio and check items
// marked "(o)" / "[x]" when active, "( )" / "[ ]" when not.
Strings labels_of(GtkWidget* menu) {
    Strings out;
    for (GtkWidget* w : items_of(menu)) {
        if (GTK_IS_SEPARATOR_MENU_ITEM(w)) {
            out.push_back("-");
            continue;
        }
        std::string label = gtk_menu_item_get_label(GTK_MENU_ITEM(w));
        if (GTK_IS_RADIO_MENU_ITEM(w))
            label = (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w)) ? "(o) " : "( ) ") + label;
        else if (GTK_IS_CHECK_MENU_ITEM(w))
            label = (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w)) ? "[x] " : "[ ] ") + label;
        out.push_back(label);
    }
    return out;
}

// The entry of `menu` labelled `label` (without the active mark), or null.
GtkWidget* item(GtkWidget* menu, const std::string& label) {
    for (GtkWidget* w : items_of(menu))
        if (GTK_IS_MENU_ITEM(w) && !GTK_IS_SEPARATOR_MENU_ITEM(w) && label == gtk_menu_item_get_label(GTK_MENU_ITEM(w)))
            return w;
    return nullptr;
}

struct Menus {
    GtkWidget *file, *view, *help, *theme, *language;
    explicit Menus(const AppTest& t) {
        std::vector<GtkWidget*> top = items_of(t.menubar);
        file = submenu_of(top.at(0));
        view = submenu_of(top.at(1));
        help = submenu_of(top.at(2));
        std::vector<GtkWidget*> v = items_of(view);
        theme = submenu_of(v.at(0));
        language = submenu_of(v.at(1));
    }
};

// Activates an entry as a click does: a radio or check item toggles.
void activate(GtkWidget* w) {
    ASSERT_NE(w, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(w));
    settle(30);
}

std::string css_of(const AppTest& t) {
    gchar* text = gtk_css_provider_to_string(t.css);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// The font family the style sheet gives the row names.
std::string name_font(const AppTest& t) {
    std::string css = css_of(t);
    size_t at = css.find(".name-cell");
    size_t family = css.find("font-family:", at);
    if (at == std::string::npos || family == std::string::npos) return "";
    family += 12;
    size_t end = css.find(';', family);
    return util::trim(css.substr(family, end - family));
}

// The style sheet, as GTK holds it, names `colour` ("#RRGGBB").
bool css_has_colour(const AppTest& t, const std::string& colour) {
    Rgb c;
    if (!hex_to_rgb(colour, c)) return false;
    std::string rgb = "rgb(" + std::to_string(int(c.r * 255 + 0.5)) + "," + std::to_string(int(c.g * 255 + 0.5)) +
                      "," + std::to_string(int(c.b * 255 + 0.5)) + ")";
    return css_of(t).find(rgb) != std::string::npos;
}

std::string settings_file(const AppTest& t) {
    return util::read_file_raw(t.config.path() + "/Corvella/settings.json");
}

// ---- The menu bar ----------------------------------------------------------------

TEST(MenuBar, EntriesAsBuilt) {
    ASSERT_TRUE(gtk_ready());
    AppTest t("dark", "en");
    Strings top;
    for (GtkWidget* w : items_of(t.menubar)) {
        top.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(w)));
        EXPECT_TRUE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(w)));
    }
    EXPECT_EQ(top, (Strings{"_File", "_View", "_Help"}));
    Menus m(t);
    EXPECT_EQ(labels_of(m.file), (Strings{"_Refresh", "Read with _administrator rights…", "-", "_Save report…", "-",
                                          "_Quit"}));
    EXPECT_EQ(labels_of(m.view), (Strings{"_Theme", "_Language", "-", "[ ] Show _sources", "-", "_Colors…",
                                          "_Settings…"}));
    EXPECT_EQ(labels_of(m.help), (Strings{"Licenses", "-", "_About"})) << "outside a snap";
    EXPECT_EQ(labels_of(m.theme), (Strings{"( ) Follow system", "( ) Light", "(o) Dark"}));
    for (GtkWidget* w : items_of(m.theme)) EXPECT_FALSE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(w)));
    // Mnemonics only: no item carries an accelerator.
    for (GtkWidget* menu : {m.file, m.view, m.help})
        EXPECT_EQ(gtk_menu_get_accel_group(GTK_MENU(menu)), nullptr);

    // The languages in a grid of 16 rows on this 1080 px screen, filled
    // column by column after "Follow system".
    const std::vector<LanguageInfo> langs = I18n::available();
    std::vector<GtkWidget*> cells = items_of(m.language);
    ASSERT_EQ(cells.size(), langs.size() + 1) << "no separator in the grid";
    for (size_t i = 0; i < cells.size(); ++i) {
        guint left = 0, top_row = 0, right = 0;
        gtk_container_child_get(GTK_CONTAINER(m.language), cells[i], "left-attach", &left, "top-attach", &top_row,
                                "right-attach", &right, nullptr);
        EXPECT_EQ(left, i / 16) << i;
        EXPECT_EQ(top_row, i % 16) << i;
        EXPECT_EQ(right, left + 1);
        ASSERT_TRUE(GTK_IS_RADIO_MENU_ITEM(cells[i]));
        std::string want = i == 0 ? "Follow system" : langs[i - 1].native_name;
        EXPECT_EQ(gtk_menu_item_get_label(GTK_MENU_ITEM(cells[i])), want);
        EXPECT_EQ(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(cells[i])), i > 0 && langs[i - 1].code == "en");
    }
    EXPECT_EQ(menu_rows_for_screen(t.window), 16);
}

TEST(MenuBar, InsideASnapHelpOffersThePermissions) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    fixture::Env snap("SNAP_NAME", "corvella");
    t.rebuild_menubar();
    EXPECT_EQ(labels_of(Menus(t).help), (Strings{"_Permissions", "-", "Licenses", "-", "_About"}));
    std::vector<GtkWidget*> box = t.box_children();
    EXPECT_EQ(box.at(0), t.menubar) << "the new bar stands first";
    EXPECT_TRUE(gtk_widget_get_visible(t.menubar));
    fixture::Env empty("SNAP_NAME", "");
    t.rebuild_menubar();
    EXPECT_EQ(labels_of(Menus(t).help), (Strings{"Licenses", "-", "_About"}));
}

TEST(MenuBar, FileEntries) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    t.stop_tick();  // dialogs run nested loops, in which the tick would rewrite the status
    Menus m(t);
    {
        Gone page(t.page_widget("cpu"));
        t.cpu.headline = "stale";
        activate(item(m.file, "_Refresh"));
        EXPECT_TRUE(page.gone());
        EXPECT_NE(t.cpu.headline, "stale");
    }
    {
        // Inside a flatpak elevation is refused: said in the status line and
        // in a dialog.
        fixture::Env flatpak("FLATPAK_ID", "org.example.Corvella");
        Dialogs answer(t.window);
        // (Not settled: the answering poll never lets the loop go quiet.)
        gtk_menu_item_activate(GTK_MENU_ITEM(item(Menus(t).file, "Read with _administrator rights…")));
        EXPECT_EQ(t.status(), tr("status.elevate_unavailable"));
        EXPECT_EQ(answer.seen.size(), 1u);
    }
    {
        fixture::TempDir dir;
        Chooser c(dir.path(), "menu.txt", true);
        gtk_menu_item_activate(GTK_MENU_ITEM(item(Menus(t).file, "_Save report…")));
        EXPECT_TRUE(c.chosen);
        EXPECT_EQ(util::read_file_raw(dir.path() + "/menu.txt"), t.report_text());
    }
    // Quit stores the geometry and ends the main loop; the tick stays.
    t.select_tab(t.index_of("memory"));
    g_idle_add(
        [](gpointer w) {
            gtk_menu_item_activate(GTK_MENU_ITEM(w));
            return G_SOURCE_REMOVE;
        },
        item(Menus(t).file, "_Quit"));
    guint guard = g_timeout_add(5000, [](gpointer) { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    gtk_main();
    g_source_remove(guard);
    std::string saved = settings_file(t);
    EXPECT_NE(saved.find("\"start_tab\": 2"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"window_width\": 1000"), std::string::npos) << saved;
}

TEST(MenuBar, ThemeEntries) {
    ASSERT_TRUE(gtk_ready());
    AppTest t("light");
    const Palette dark = Palette::dark_();
    EXPECT_FALSE(t.dark);
    activate(item(Menus(t).theme, "Dark"));
    EXPECT_TRUE(t.dark);
    EXPECT_TRUE(t.ctx.palette.dark);
    EXPECT_TRUE(css_has_colour(t, dark.background));
    gboolean prefer = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer, nullptr);
    EXPECT_TRUE(prefer);
    EXPECT_EQ(SettingsStore::instance().get().theme, "dark");
    EXPECT_NE(settings_file(t).find("\"theme\": \"dark\""), std::string::npos) << "saved at once";
    EXPECT_EQ(labels_of(Menus(t).theme), (Strings{"( ) Follow system", "( ) Light", "(o) Dark"}));
    activate(item(Menus(t).theme, "Light"));
    EXPECT_FALSE(t.dark);
    EXPECT_FALSE(t.ctx.palette.dark);
    EXPECT_FALSE(css_has_colour(t, dark.background));
}

TEST(MenuBar, ShowSources) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    auto sources_shown = [&] {
        // A row's note (its tooltip) as a label of its own.
        int n = 0;
        walk(t.page_widget("cpu"), [&](GtkWidget* w) { n += label_text(w) == "/proc/cpuinfo"; });
        return n;
    };
    EXPECT_EQ(sources_shown(), 0);
    Gone page(t.page_widget("cpu"));
    activate(item(Menus(t).view, "Show _sources"));
    EXPECT_TRUE(page.gone()) << "pages built anew";
    EXPECT_TRUE(t.ctx.show_sources);
    EXPECT_GT(sources_shown(), 0);
    EXPECT_NE(settings_file(t).find("\"show_sources\": true"), std::string::npos);
    activate(item(Menus(t).view, "Show _sources"));
    EXPECT_FALSE(t.ctx.show_sources);
    EXPECT_EQ(sources_shown(), 0);
}

// ---- Language switching while running ----------------------------------------------

TEST(LanguageSwitch, EverythingChangesAtOnce) {
    ASSERT_TRUE(gtk_ready());
    AppTest t;
    Gone old_bar(t.menubar);
    activate(item(Menus(t).language, "Deutsch"));
    EXPECT_TRUE(old_bar.gone()) << "menu bar built anew";
    EXPECT_EQ(I18n::instance().effective_language(), "de");
    EXPECT_EQ(t.tab_titles().at(0), "Prozessor");
    EXPECT_EQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items_of(t.menubar).at(0))), std::string(tr("menu.file")));
    EXPECT_STREQ(tr("menu.file"), "_Datei");
    EXPECT_EQ(util::fmt_double(1234.5, 1), "1.234,5") << "German separators";
    EXPECT_NE(settings_file(t).find("\"language\": \"de\""), std::string::npos);
    EXPECT_EQ(gtk_widget_get_direction(t.stack), GTK_TEXT_DIR_LTR);
    EXPECT_EQ(name_font(t), "\"monospace\"");

    // Arabic: right to left, its separators, and the sheet's font family.
    activate(item(Menus(t).language, "العربية"));
    EXPECT_EQ(gtk_widget_get_default_direction(), GTK_TEXT_DIR_RTL);
    EXPECT_EQ(gtk_widget_get_direction(t.window), GTK_TEXT_DIR_RTL);
    EXPECT_EQ(gtk_widget_get_direction(t.menubar), GTK_TEXT_DIR_RTL);
    EXPECT_EQ(gtk_widget_get_direction(t.tab_buttons.at(0)), GTK_TEXT_DIR_RTL);
    EXPECT_EQ(util::fmt_double(1.5, 1), std::string("1") + tr("num.decimal") + "5");
    EXPECT_EQ(name_font(t), "\"sans-serif\"") << "the sheet names Arabic's family";
    // The tab bar mirrors: the first tab stands at the right.
    settle();
    GtkAllocation first, second;
    gtk_widget_get_allocation(t.tab_buttons.at(0), &first);
    gtk_widget_get_allocation(t.tab_buttons.at(1), &second);
    EXPECT_GT(first.x, second.x);

    activate(item(Menus(t).language, tr("language.auto")));
    EXPECT_EQ(SettingsStore::instance().get().language, "auto");
    // The radio group shows the choice: "Follow system" only.
    int active = 0;
    for (GtkWidget* w : items_of(Menus(t).language)) active += gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w));
    EXPECT_EQ(active, 1);
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(items_of(Menus(t).language).at(0))));
    t.change_language("en");
    EXPECT_EQ(gtk_widget_get_default_direction(), GTK_TEXT_DIR_LTR);
}

// The window in Arabic, German and Japanese, in both palettes, switched
// while it runs.
TEST(LanguageSwitch, Screenshots) {
    ASSERT_TRUE(gtk_ready());
    if (artifacts_dir().empty()) GTEST_SKIP() << "no artifacts folder";
    for (const char* theme : {"light", "dark"}) {
        AppTest t(theme, "en");
        for (const char* lang : {"ar", "de", "ja"}) {
            t.change_language(lang);
            settle();
            EXPECT_TRUE(screenshot(t.window, std::string("shell-") + lang + "-" + theme + ".png"));
        }
        // The language grid as it pops up (the window is in Japanese now).
        GtkWidget* languages = Menus(t).language;
        gtk_menu_popup_at_widget(GTK_MENU(languages), t.menubar, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST,
                                 nullptr);
        settle();
        EXPECT_TRUE(screenshot(gtk_widget_get_toplevel(languages), std::string("shell-languages-") + theme + ".png"));
        gtk_menu_popdown(GTK_MENU(languages));
        settle(30);
        t.change_language("en");
    }
}

// ---- Theme and the desktop portal ------------------------------------------------

struct PortalTest {
    portalkit::Bus bus;
    portalkit::Portal portal;
    explicit PortalTest(const std::string& reply) : portal(bus, reply) {}
};

TEST(ThemePortal, FollowsTheColourSchemeReadOnceThenSignalled) {
    ASSERT_TRUE(gtk_ready());
    PortalTest p("u:1");
    ASSERT_TRUE(p.portal.ready);
    AppTest t("auto");
    EXPECT_TRUE(t.dark) << "the portal prefers dark";
    EXPECT_EQ(p.portal.count(), 1);

    ASSERT_TRUE(p.portal.send("emit org.freedesktop.appearance color-scheme u:2"));
    EXPECT_TRUE(wait_until([&] { return !t.dark; }, 3000)) << "light at the signal";
    EXPECT_FALSE(t.ctx.palette.dark);
    // Another namespace or key changes nothing.
    ASSERT_TRUE(p.portal.send("emit org.freedesktop.appearance accent-color u:1"));
    ASSERT_TRUE(p.portal.send("emit org.gnome.desktop.interface color-scheme u:1"));
    ASSERT_TRUE(p.portal.send("emit-wrong"));
    settle(100);
    EXPECT_FALSE(t.dark);
    ASSERT_TRUE(p.portal.send("emit org.freedesktop.appearance color-scheme u:1"));
    EXPECT_TRUE(wait_until([&] { return t.dark; }, 3000));
    // A colour change applies the theme again without asking the portal.
    t.app.apply_theme();
    EXPECT_TRUE(t.dark);
    EXPECT_EQ(p.portal.count(), 1) << "read once a run";

    // While the theme is chosen, the signal is noted but not followed.
    activate(item(Menus(t).theme, "Light"));
    ASSERT_TRUE(p.portal.send("emit org.freedesktop.appearance color-scheme u:1"));
    settle(100);
    EXPECT_FALSE(t.dark);
    activate(item(Menus(t).theme, "Follow system"));
    EXPECT_TRUE(t.dark) << "the last value signalled";
    EXPECT_EQ(p.portal.count(), 1);
}

TEST(ThemePortal, AChosenThemeNeverAsks) {
    ASSERT_TRUE(gtk_ready());
    PortalTest p("u:1");
    ASSERT_TRUE(p.portal.ready);
    AppTest t("light");
    EXPECT_FALSE(t.dark);
    EXPECT_EQ(p.portal.count(), 0);
    activate(item(Menus(t).theme, "Dark"));
    EXPECT_EQ(p.portal.count(), 0);
    activate(item(Menus(t).theme, "Follow system"));
    EXPECT_TRUE(t.dark) << "asked at the switch to follow the system";
    EXPECT_EQ(p.portal.count(), 1);
}

// Whatever the portal answers but 1 or 2, the desktop theme seen at start-up
// decides; 1 and 2 win over it.
TEST(ThemePortal, AnswersOtherThanDarkOrLightFallBackToTheDesktopTheme) {
    ASSERT_TRUE(gtk_ready());
    GtkSettings* gs = gtk_settings_get_default();
    gchar* was = nullptr;
    g_object_get(gs, "gtk-theme-name", &was, nullptr);
    g_object_set(gs, "gtk-theme-name", "Adwaita-dark", nullptr);
    const struct {
        const char* reply;
        bool dark;
    } cases[] = {{"u:0", true}, {"u:2", false}, {"u:1", true}, {"u:7", true},
                 {"s:light", true}, {"wrong", true}, {"error", true}, {"none", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        portalkit::Bus bus;
        std::unique_ptr<portalkit::Portal> portal;
        if (std::string(c.reply) != "none") portal = std::make_unique<portalkit::Portal>(bus, c.reply);
        AppTest t("auto");
        EXPECT_EQ(t.dark, c.dark);
    }
    g_object_set(gs, "gtk-theme-name", was, nullptr);
    g_free(was);
}

// A portal that never answers costs start-up its time-out once; the window
// goes on following its signals.
TEST(ThemePortal, AHangingPortalDelaysStartUpByItsTimeOutOnly) {
    ASSERT_TRUE(gtk_ready());
    PortalTest p("hang");
    ASSERT_TRUE(p.portal.ready);
    gint64 start = g_get_monotonic_time();
    AppTest t("auto");
    // The window's own start-up (collection, settling) comes on top; far
    // less than a blocked call would cost (GDBus's default is 25 s).
    EXPECT_LT((g_get_monotonic_time() - start) / 1000, portal::READ_TIMEOUT_MS + 4000);
    EXPECT_EQ(p.portal.count(), 1);
    EXPECT_FALSE(t.dark);
    // Colour and theme changes never wait on it again.
    t.app.apply_theme();
    activate(item(Menus(t).theme, "Dark"));
    activate(item(Menus(t).theme, "Follow system"));
    EXPECT_EQ(p.portal.count(), 1);
    ASSERT_TRUE(p.portal.send("emit org.freedesktop.appearance color-scheme u:1"));
    EXPECT_TRUE(wait_until([&] { return t.dark; }, 3000));
    EXPECT_EQ(p.portal.count(), 1);
}

// ---- Window geometry ---------------------------------------------------------------

struct Place {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Place& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
void PrintTo(const Place& p, std::ostream* os) { *os << p.w << "x" << p.h << "+" << p.x << "+" << p.y; }
Place place_of(const AppTest& t) {
    Place p;
    gtk_window_get_position(GTK_WINDOW(t.window), &p.x, &p.y);
    gtk_window_get_size(GTK_WINDOW(t.window), &p.w, &p.h);
    return p;
}

TEST(AppGeometry, FreshStartAndRestart) {
    ASSERT_TRUE(gtk_ready());
    fixture::TempDir config;
    const std::string file = config.path() + "/Corvella/settings.json";
    {
        // 1920 × 1080 without panels: 1000 × 860, centred at the top.
        AppTest t(AppTest::Start{config.path()});
        EXPECT_EQ(place_of(t), (Place{460, 0, 1000, 860}));
        EXPECT_EQ(t.shown(), "cpu");
        EXPECT_FALSE(util::is_dir(config.path() + "/Corvella")) << "start-up alone writes nothing";
        gtk_window_move(GTK_WINDOW(t.window), 200, 90);
        gtk_window_resize(GTK_WINDOW(t.window), 1300, 900);
        settle();
        t.select_tab(t.index_of("memory"));
        t.remember_geometry();
    }
    std::string saved = util::read_file_raw(file);
    for (const char* want : {"\"window_x\": 200", "\"window_y\": 90", "\"window_width\": 1300",
                             "\"window_height\": 900", "\"window_maximized\": false", "\"start_tab\": 2"})
        EXPECT_NE(saved.find(want), std::string::npos) << want << "\n" << saved;
    {
        AppTest t(AppTest::Start{config.path()});
        EXPECT_EQ(place_of(t), (Place{200, 90, 1300, 900}));
        EXPECT_EQ(t.shown(), "memory");
        EXPECT_EQ(util::read_file_raw(file), saved) << "start-up alone writes nothing";
        // Maximized: the state is stored, the size and place it returns to stay.
        gtk_window_resize(GTK_WINDOW(t.window), 1100, 800);
        settle();
        t.maximized = true;
        t.select_tab(t.index_of("topo"));
        t.remember_geometry();
        std::string now = util::read_file_raw(file);
        EXPECT_NE(now.find("\"window_maximized\": true"), std::string::npos);
        EXPECT_NE(now.find("\"window_width\": 1300"), std::string::npos);
        EXPECT_NE(now.find("\"start_tab\": 0"), std::string::npos) << "the topology view opens as the CPU view";
    }
}

// A place stored for a monitor that is gone is dropped: the window is
// centred on the monitor there is, at a size that fits it.
TEST(AppGeometry, APlaceOnAMonitorThatIsGoneIsDropped) {
    ASSERT_TRUE(gtk_ready());
    fixture::TempDir config;
    SettingsStore s0;
    {
        fixture::Env xdg("XDG_CONFIG_HOME", config.path().c_str());
        s0.mutable_get().window_x = 2200;
        s0.mutable_get().window_y = 100;
        s0.mutable_get().window_width = 2400;
        s0.mutable_get().window_height = 1300;
        s0.save();
    }
    AppTest t(AppTest::Start{config.path()});
    EXPECT_EQ(place_of(t), (Place{0, 0, 1920, 1080}));
}

// A start view chosen in the settings dialog is the next start's, whatever
// tab the window shows when it closes.
TEST(AppGeometry, AChosenStartViewOutlivesTheClose) {
    ASSERT_TRUE(gtk_ready());
    fixture::TempDir config;
    const std::string file = config.path() + "/Corvella/settings.json";
    {
        AppTest t(AppTest::Start{config.path()});
        t.choose_start_view(2);
        t.select_tab(t.index_of("cpu"));
        t.remember_geometry();
    }
    EXPECT_NE(util::read_file_raw(file).find("\"start_tab\": 2"), std::string::npos);
    {
        AppTest t(AppTest::Start{config.path()});
        EXPECT_EQ(t.shown(), "memory");
        t.select_tab(t.index_of("board"));
        t.remember_geometry();
    }
    EXPECT_NE(util::read_file_raw(file).find("\"start_tab\": 2"), std::string::npos);
}

TEST(AppGeometry, TraceLine) {
    ASSERT_TRUE(gtk_ready());
    fixture::Env debug("CRVL_GEOM_DEBUG", "");
    testing::internal::CaptureStderr();
    AppTest t;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("GEOM: monitor=1920x1080+0+0  workarea=1920x1080+0+0 (have=1)\n"), std::string::npos) << err;
}

}  // namespace
