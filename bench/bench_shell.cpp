// The window's theme and language switching on a window with every page this
// machine has built: one apply_theme (the style sheet loaded anew, every
// widget restyled and the window drawn again) alternating light and dark;
// one apply_language alternating English and German, and English and Arabic
// (a change of text direction); and a whole language change from the menu
// (language, style sheet, every page collected and built again, a new menu
// bar). Each includes the frame that follows it. Needs a display for GTK
// (run under Xvfb); skips without one.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <string>

#include "app.h"
#include "fixture_kit.h"
#include "settings.h"
#include "ui/header_kit.h"

// The window as the program opens it, with reach into its private parts
// (the same friend as the window tests).
struct AppTest {
    fixture::TempDir config;
    fixture::Env xdg{"XDG_CONFIG_HOME", config.path().c_str()};
    fixture::Env bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvella-bench-bus"};
    App app;
    AppTest() {
        g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
        SettingsStore::instance().mutable_get().language = "en";
        SettingsStore::instance().mutable_get().theme = "light";
        char arg0[] = "corvella";
        char* argv[] = {arg0, nullptr};
        app.open_window(1, argv);
        HeaderAccess::stop(app.m_header);
        g_source_remove(app.m_timer);
        app.m_timer = 0;
        frame();
    }
    void apply_language(const std::string& code) { app.apply_language(code); }
    void change_language(const std::string& code) { app.change_language(code); }
    // Runs the main loop until nothing is pending: the restyle, layout and
    // drawing that a change queues.
    static void frame() {
        for (int quiet = 0; quiet < 3;) {
            if (gtk_events_pending()) {
                gtk_main_iteration_do(FALSE);
                quiet = 0;
            } else {
                ++quiet;
                g_usleep(1000);
            }
        }
    }
};

namespace {

AppTest* window() {
    static AppTest* w = gtk_init_check(nullptr, nullptr) ? new AppTest() : nullptr;
    return w;
}

// Runs `change` once an iteration, alternating between its two states
// (true first), each with the frame that follows it, then once more with
// false to leave the window as it was; skips without a display.
template <class Change>
void alternate(benchmark::State& state, Change change) {
    AppTest* w = window();
    if (!w) {
        state.SkipWithError("no display");
        return;
    }
    bool there = false;
    for (auto _ : state) {
        there = !there;
        change(*w, there);
        AppTest::frame();
    }
    change(*w, false);
}

void BM_ApplyTheme(benchmark::State& state) {
    alternate(state, [](AppTest& w, bool dark) {
        SettingsStore::instance().mutable_get().theme = dark ? "dark" : "light";
        w.app.apply_theme();
    });
}
BENCHMARK(BM_ApplyTheme)->Unit(benchmark::kMillisecond);

void apply_language(benchmark::State& state, const char* other) {
    alternate(state, [other](AppTest& w, bool there) { w.apply_language(there ? other : "en"); });
}
void BM_ApplyLanguageGerman(benchmark::State& state) { apply_language(state, "de"); }
BENCHMARK(BM_ApplyLanguageGerman)->Unit(benchmark::kMillisecond);
void BM_ApplyLanguageArabic(benchmark::State& state) { apply_language(state, "ar"); }
BENCHMARK(BM_ApplyLanguageArabic)->Unit(benchmark::kMillisecond);

void BM_LanguageChangeFromTheMenu(benchmark::State& state) {
    alternate(state, [](AppTest& w, bool there) { w.change_language(there ? "de" : "en"); });
}
BENCHMARK(BM_LanguageChangeFromTheMenu)->Unit(benchmark::kMillisecond);

}  // namespace
