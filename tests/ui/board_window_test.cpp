// The mainboard tab in the real window: the uptime, sensor and thermal-zone
// labels after ticks with changed files, texts from the firmware and the
// kernel that are no UTF-8, the unlock buttons of the serial numbers, and
// screenshots in the light and the dark palette and in a right-to-left
// language.
#include <memory>

#include "app_kit.h"
#include "x86id.h"

namespace {

using namespace uikit;

// Serves both as the prefix of the files a tick rereads and as part of the live keys. It is the
// target of the /sys/class/hwmon/hwmon1 link, so the sensor keys carry the device path and not the
// class path.
const std::string CHIP = "/sys/devices/platform/nct6775.2592/hwmon/hwmon1";

// A desktop whose firmware wrote Latin-1 into its DMI strings, with a sound
// card, an input device and a thermal zone named the same way.
const char TREE[] = R"TREE(
/sys/class/dmi/id/board_vendor = Gigabyte Technology Co., Ltd.\xe9\n
/sys/class/dmi/id/board_name = B550 AORUS ELITE V2\n
/sys/class/dmi/id/board_serial -> /root-only
/sys/class/dmi/id/sys_vendor = Gigabyte Technology Co., Ltd.\n
/sys/class/dmi/id/product_name = B550 AORUS ELITE V2\n
/sys/class/dmi/id/product_serial -> /root-only
/sys/class/dmi/id/product_uuid -> /root-only
/sys/class/dmi/id/chassis_type = 3\n
/sys/class/dmi/id/chassis_serial -> /root-only
/sys/class/dmi/id/bios_vendor = American Megatrends International, LLC.\n
/sys/class/dmi/id/bios_version = F16d\n
/sys/firmware/efi/fw_platform_size = 64\n
/sys/devices/platform/nct6775.2592/hwmon/hwmon1/name = it8688\n
/sys/devices/platform/nct6775.2592/hwmon/hwmon1/temp1_input = 45000\n
/sys/devices/platform/nct6775.2592/hwmon/hwmon1/fan1_input = 1100\n
/sys/class/hwmon/hwmon1 -> ../../devices/platform/nct6775.2592/hwmon/hwmon1
/sys/class/thermal/thermal_zone0/type = acpitz\n
/sys/class/thermal/thermal_zone0/temp = 27800\n
/sys/class/thermal/thermal_zone1/type = Z\xf6ne\n
/sys/class/thermal/thermal_zone1/temp = 30000\n
/proc/asound/cards =  0 [Generic        ]: HDA-Intel - HD-Audio G\xe9n\xe9ric\n                      HD-Audio Generic at 0xfcb00000 irq 97\n
/proc/bus/input/devices = I: Bus=0003 Vendor=046d Product=c52b Version=0111\nN: Name="Souris \xe0 molette\xff"\nH: Handlers=mouse0 event4 \n\n
/etc/os-release = PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\n
/proc/sys/kernel/ostype = Linux\n
/proc/sys/kernel/osrelease = 6.1.0-28-amd64\n
/proc/sys/kernel/hostname = aorus\n
/proc/uptime = 3600.50 9000.00\n
)TREE";

// Owns the fixture tree, the root that points the probes at it, and the window. Members are
// destroyed in reverse order, so the declaration order keeps the files in place for as long as the
// root and the window exist.
struct BoardWindow {
    fixture::Tree tree{TREE};
    std::unique_ptr<fixture::Root> root;
    std::unique_ptr<AppTest> t;

    explicit BoardWindow(const std::string& theme = "light", const std::string& language = "en") {
        // The CPUID source and the root must be set before the window is built, so that what it
        // collects at the start doesn't come from the host.
        cpuid::set_source(cpuid::no_cpuid, nullptr);
        root = std::make_unique<fixture::Root>(tree.root());
        t = std::make_unique<AppTest>(theme, language);
        // With the periodic tick stopped, labels change only when a test calls tick(), after it
        // has written all its files.
        t->stop_tick();
        gtk_window_resize(GTK_WINDOW(t->window), 1400, 1000);
        gtk_button_clicked(GTK_BUTTON(t->tab_buttons[t->index_of("board")]));
        settle();
    }
    // The window goes first, while the replaced CPUID source and the root still stand; the source
    // is global to the process and has to be put back for later tests.
    ~BoardWindow() {
        t.reset();
        cpuid::set_source(nullptr, nullptr);
    }

    // The label the tick writes the row of this live key into.
    GtkWidget* live_label(const std::string& key) const {
        // Linear search in which the first row with the key wins; an unknown key gives null, which
        // the caller has to check.
        for (const auto& e : t->ctx.live_rows)
            if (e.first->live == key) return e.second;
        return nullptr;
    }
    void tick() {
        t->tick();
        settle(30);
    }
};

TEST(BoardWindow, UptimeSensorAndZoneLabelsFollowTheFilesAtEveryTick) {
    // Has to come before the BoardWindow, whose constructor already creates widgets; a failed
    // ASSERT leaves the test here.
    ASSERT_TRUE(gtk_ready());
    BoardWindow w;
    ASSERT_EQ(w.t->shown(), "board");
    // The four labels are looked up once and read again after each tick, so the test also requires
    // a tick to update them in place and not to rebuild the page.
    GtkWidget* uptime = w.live_label("uptime");
    GtkWidget* temp = w.live_label("sensor:" + CHIP + "/temp1_input");
    GtkWidget* fan = w.live_label("sensor:" + CHIP + "/fan1_input");
    GtkWidget* zone = w.live_label("thermal:thermal_zone0");
    ASSERT_TRUE(uptime && temp && fan && zone);
    // 3600.50 seconds show as one full hour, and 45000 thousandths of a degree as 45.0.
    EXPECT_EQ(label_text(uptime), "01:00:00");
    EXPECT_EQ(label_text(temp), "45.0 \u00b0C");
    EXPECT_EQ(label_text(fan), "1,100 min\u207b\u00b9");
    EXPECT_EQ(label_text(zone), "27.8 \u00b0C");

    // The first step covers cutting and signs: 3601.90 s gives 01:00:01, not :02, 50125 gives
    // 50.1, and -2500 stays negative. The second crosses limits: 86400 s is exactly one day and
    // adds the day part, while 980 is too small for a group separator.
    const struct {
        const char* uptime;
        const char* temp;
        const char* fan;
        const char* zone;
        const char* want_uptime;
        const char* want_temp;
        const char* want_fan;
        const char* want_zone;
    } steps[] = {
        {"3601.90 1\n", "50125\n", "1250\n", "-2500\n", "01:00:01", "50.1 \u00b0C", "1,250 min\u207b\u00b9", "-2.5 \u00b0C"},
        {"86400.00 1\n", "52000\n", "980\n", "31000\n", "1 d 00:00:00", "52.0 \u00b0C", "980 min\u207b\u00b9", "31.0 \u00b0C"},
    };
    for (const auto& s : steps) {
        w.tree.file("/proc/uptime", s.uptime);
        w.tree.file(CHIP + "/temp1_input", s.temp);
        w.tree.file(CHIP + "/fan1_input", s.fan);
        w.tree.file("/sys/class/thermal/thermal_zone0/temp", s.zone);
        w.tick();
        EXPECT_EQ(label_text(uptime), s.want_uptime);
        EXPECT_EQ(label_text(temp), s.want_temp);
        EXPECT_EQ(label_text(fan), s.want_fan);
        EXPECT_EQ(label_text(zone), s.want_zone);
    }
}

TEST(BoardWindow, OutsideTextsReachTheLabelsAsUtf8AndSerialsAsUnlockButtons) {
    ASSERT_TRUE(gtk_ready());
    BoardWindow w;
    GtkWidget* page = w.t->page_widget("board");
    ASSERT_NE(page, nullptr);
    int replaced = 0;
    for (GtkWidget* l : find_all(page, [](GtkWidget* x) { return GTK_IS_LABEL(x); })) {
        std::string text = label_text(l);
        EXPECT_TRUE(g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) << text;
        // These bytes are U+FFFD, the replacement character. Labels are counted, not characters:
        // the mouse name has two bad bytes but adds one.
        if (text.find("\xEF\xBF\xBD") != std::string::npos) ++replaced;
    }
    // the headline and the manufacturer row, the zone, the sound card and the mouse
    EXPECT_GE(replaced, 5);
    // A GtkToggleButton is also a GtkButton, so toggles have to be excluded by hand.
    auto unlock = find_all(page, [](GtkWidget* x) { return GTK_IS_BUTTON(x) && !GTK_IS_TOGGLE_BUTTON(x); });
    // One button for each of the four DMI files that the tree links to /root-only.
    EXPECT_EQ(unlock.size(), 4u) << "board, product and chassis serial, UUID";
}

TEST(BoardWindow, Screenshots) {
    ASSERT_TRUE(gtk_ready());
    struct Case {
        const char* theme;
        const char* language;
        const char* name;
    } cases[] = {{"light", "en", "board_light"}, {"dark", "en", "board_dark"}, {"light", "he", "board_rtl"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per case, destroyed at the end of the pass, so theme and language are
        // applied from construction on.
        BoardWindow w(c.theme, c.language);
        EXPECT_EQ(w.t->shown(), "board");
        // Comparing two booleans checks both ways: Hebrew must be right-to-left, and English must
        // not be.
        EXPECT_EQ(gtk_widget_get_direction(w.t->window) == GTK_TEXT_DIR_RTL, std::string(c.language) == "he");
        w.tick();
        screenshots_to_end(w.t->window, w.t->page_widget("board"), c.name);
    }
}

}  // namespace
