// Helpers of the widget tests: GTK start-up, the style sheet as the shell
// installs it, Pango layouts without a window, walking widget trees, real
// windows that settle, screenshots, and sample pages with every card kind.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cards.h"
#include "i18n.h"
#include "probe.h"
#include "theme.h"
#include "util.h"

namespace uikit {

inline bool gtk_ready() {
    static bool ok = [] {
        I18n::instance().set_language("en");
        util::set_number_format(".", ",");
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ok;
}

// The sheet of `p` on the default screen for the object's lifetime.
struct Sheet {
    GtkCssProvider* provider = gtk_css_provider_new();
    explicit Sheet(const Palette& p) {
        gtk_css_provider_load_from_data(provider, build_css(p, I18n::instance().ui_font_family()).c_str(), -1,
                                        nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    ~Sheet() {
        gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider));
        g_object_unref(provider);
    }
};

// The language of the test and the default direction of new widgets, put
// back to English afterwards.
struct Language {
    explicit Language(const char* code) {
        I18n::instance().set_language(code);
        gtk_widget_set_default_direction(I18n::instance().is_rtl() ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
    }
    ~Language() {
        I18n::instance().set_language("en");
        util::set_number_format(".", ",");
        gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
    }
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;
};

// A Pango layout at a given resolution, no window needed.
struct TextLayout {
    PangoContext* context;
    PangoLayout* layout;
    explicit TextLayout(double dpi = 96) {
        context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_cairo_context_set_resolution(context, dpi);
        layout = pango_layout_new(context);
    }
    ~TextLayout() {
        g_object_unref(layout);
        g_object_unref(context);
    }
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;
};

// Runs the main loop until it has been quiet for `quiet_ms` (idle re-packs,
// resizes and frame-clock layouts and redraws included), at most 5 s.
inline void settle(int quiet_ms = 150) {
    gint64 start = g_get_monotonic_time(), quiet_since = start;
    while (g_get_monotonic_time() - start < 5000000) {
        if (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
            quiet_since = g_get_monotonic_time();
        } else if (g_get_monotonic_time() - quiet_since >= quiet_ms * 1000) {
            break;
        } else {
            g_usleep(2000);
        }
    }
}

// Every widget below `w` (w included), depth first.
inline void walk(GtkWidget* w, const std::function<void(GtkWidget*)>& fn) {
    fn(w);
    if (GTK_IS_CONTAINER(w)) {
        GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* k = kids; k; k = k->next) walk(GTK_WIDGET(k->data), fn);
        g_list_free(kids);
    }
}

// The children of a container, in order.
inline std::vector<GtkWidget*> children(GtkWidget* w) {
    std::vector<GtkWidget*> out;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* k = kids; k; k = k->next) out.push_back(GTK_WIDGET(k->data));
    g_list_free(kids);
    return out;
}

// The page box in a page's scrolled window (inside its viewport), or null.
inline GtkWidget* page_box_of(GtkWidget* scrolled) {
    GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scrolled));
    return viewport ? gtk_bin_get_child(GTK_BIN(viewport)) : nullptr;
}

inline bool has_class(GtkWidget* w, const char* c) {
    return gtk_style_context_has_class(gtk_widget_get_style_context(w), c);
}

inline std::vector<GtkWidget*> with_class(GtkWidget* root, const char* c) {
    std::vector<GtkWidget*> out;
    walk(root, [&](GtkWidget* w) {
        if (has_class(w, c)) out.push_back(w);
    });
    return out;
}

template <class Pred>
std::vector<GtkWidget*> find_all(GtkWidget* root, Pred pred) {
    std::vector<GtkWidget*> out;
    walk(root, [&](GtkWidget* w) {
        if (pred(w)) out.push_back(w);
    });
    return out;
}

inline std::string label_text(GtkWidget* w) { return GTK_IS_LABEL(w) ? gtk_label_get_text(GTK_LABEL(w)) : ""; }

inline std::vector<std::string> texts_of(GtkWidget* root, const char* style_class) {
    std::vector<std::string> out;
    for (GtkWidget* w : with_class(root, style_class)) out.push_back(label_text(w));
    return out;
}

// A real top-level window of the given size holding `child`, shown and settled.
struct Window {
    GtkWidget* window;
    Window(GtkWidget* child, int w, int h) {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), w, h);
        gtk_container_add(GTK_CONTAINER(window), child);
        gtk_widget_show_all(window);
        settle();
    }
    ~Window() {
        gtk_widget_destroy(window);
        settle(20);
    }
    void resize(int w, int h) {
        gtk_window_resize(GTK_WINDOW(window), w, h);
        settle();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
};

// The artifacts folder of the test run, or empty.
inline std::string artifacts_dir() {
    const char* d = std::getenv("CORVELLA_ARTIFACTS");
    if (!d || !*d) return {};
    g_mkdir_with_parents(d, 0755);
    return d;
}

// Paints `w` (and its children) into an image surface of its allocated size.
inline cairo_surface_t* render(GtkWidget* w) {
    int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
    cairo_t* cr = cairo_create(s);
    gtk_widget_draw(w, cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
}

// Saves a PNG of `w` under the artifacts folder; false when there is none.
inline bool screenshot(GtkWidget* w, const std::string& name) {
    std::string dir = artifacts_dir();
    if (dir.empty()) return false;
    cairo_surface_t* s = render(w);
    bool ok = cairo_surface_write_to_png(s, (dir + "/" + name).c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// Screenshots of `window` as it stands (NAME.png) and with the scrolled
// page `page` taken to its end (NAME_lower.png).
inline void screenshots_to_end(GtkWidget* window, GtkWidget* page, const std::string& name) {
    screenshot(window, name + ".png");
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(page));
    gtk_adjustment_set_value(adj, gtk_adjustment_get_upper(adj));
    settle();
    screenshot(window, name + "_lower.png");
}

// The lowest pixel row (from 0) with anything painted on it, -1 for none.
inline int lowest_painted_row(cairo_surface_t* s) {
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = h - 1; y >= 0; --y) {
        const uint32_t* line = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x)
            if (line[x] >> 24) return y;
    }
    return -1;
}

// Pixel (x, y) of an ARGB32 image surface as stored: alpha in the top byte,
// then red, green and blue.
inline uint32_t pixel_at(cairo_surface_t* s, int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

// How far two ARGB32 pictures of one size are apart: the mean difference
// per channel (0..255), the largest, and the pixels with a channel more
// than `far_above` apart. Red, green and blue count, and alpha with
// `with_alpha`.
struct Difference {
    double mean = 0;
    int most = 0;
    int far = 0;
};
inline Difference difference(cairo_surface_t* a, cairo_surface_t* b, int far_above, bool with_alpha) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    const int channels = with_alpha ? 4 : 3;
    Difference d;
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t pa = pixel_at(a, x, y), pb = pixel_at(b, x, y);
            int worst = 0;
            for (int c = 0; c < channels; ++c) {
                const int shift = 8 * c;
                const int diff = std::abs(static_cast<int>((pa >> shift) & 255) - static_cast<int>((pb >> shift) & 255));
                sum += diff;
                worst = std::max(worst, diff);
            }
            d.most = std::max(d.most, worst);
            d.far += worst > far_above;
        }
    d.mean = sum / (static_cast<double>(channels) * w * h);
    return d;
}

// Runs a drawing area's "draw" handlers on a surface `extra` px taller than
// the area and without a clip, and returns the lowest painted row: what a
// painter draws beyond the area's height shows up here.
inline int lowest_drawn_row(GtkWidget* area, int extra) {
    int w = gtk_widget_get_allocated_width(area), h = gtk_widget_get_allocated_height(area);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), h + extra);
    cairo_t* cr = cairo_create(s);
    gboolean done = FALSE;
    g_signal_emit_by_name(area, "draw", cr, &done);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    int row = lowest_painted_row(s);
    cairo_surface_destroy(s);
    return row;
}

// ---- Sample pages ------------------------------------------------------------

inline probe::Row row(const std::string& name, const std::string& value, const std::string& note = "",
                      const std::string& live = "", const std::string& extra = "") {
    return probe::Row(name, value, note, false, live, extra);
}

inline probe::Row table_row(const std::string& name, std::vector<std::string> cols, const std::string& live = "",
                            const std::string& note = "") {
    probe::Row r(name, "", note, false, live, "");
    r.cols = std::move(cols);
    return r;
}

inline probe::Card card(const std::string& title, probe::CardKind kind = probe::CardKind::Rows, bool wide = false) {
    probe::Card c;
    c.title = title;
    c.kind = kind;
    c.wide = wide;
    return c;
}

inline probe::CacheBar cache(const std::string& label, uint64_t each, int count, const std::string& shared,
                             const std::string& ways, const std::string& line) {
    probe::CacheBar c;
    c.label = label;
    c.total = each * static_cast<uint64_t>(count);
    c.blocks.assign(count, each);
    c.shared_with = shared;
    c.ways = ways;
    c.line_size = line;
    return c;
}

// A processor page with every kind of card the CPU page shows.
inline probe::Page cpu_page() {
    probe::Page p;
    p.headline = "AMD Ryzen 7 7840U w/ Radeon 780M Graphics";
    p.subline = "Zen 4 (Phoenix)   ·   4 nm   ·   8 cores   ·   16 threads";
    p.stats = {{"Sockets", "1", "", ""},
               {"Physical cores", "8", "", ""},
               {"Logical processors", "16", "", ""},
               {"Clock", "3.30", "GHz", "stat.freq"},
               {"Temperature", "47", "°C", "stat.temp"},
               {"CPU load", "…", "", "stat.load"}};

    probe::Card id = card("Identification");
    id.subtitle = "CPUID";
    id.rows = {row("Vendor", "AuthenticAMD", "CPUID 0h"),
               row("Name", "AMD Ryzen 7 7840U w/ Radeon 780M Graphics", "CPUID 80000002h"),
               row("Codename", "Phoenix", "", "", "Zen 4"),
               row("Family", "25 (19h)", "CPUID 1h"),
               row("Model", "116 (74h)", "CPUID 1h"),
               row("Stepping", "1", "CPUID 1h"),
               row("Microcode", "0x0a704104", "/proc/cpuinfo"),
               row("Process", "4 nm", "model table")};
    p.cards.push_back(id);

    probe::Card clocks = card("Clocks");
    clocks.rows = {row("Current", "3.30 GHz", "scaling_cur_freq", "cpu.freq"),
                   row("Minimum", "400 MHz", "cpuinfo_min_freq"),
                   row("Maximum", "5.13 GHz", "cpuinfo_max_freq"),
                   row("Governor", "powersave", "scaling_governor", "", "amd-pstate-epp"),
                   row("Boost", "on", "cpufreq/boost")};
    p.cards.push_back(clocks);

    probe::Card caches = card("Caches", probe::CardKind::Caches);
    caches.caches = {cache("L1d", 32 << 10, 8, "per core", "8", "64"), cache("L1i", 32 << 10, 8, "per core", "8", "64"),
                     cache("L2", 1 << 20, 8, "shared by 2 threads", "8", "64"),
                     cache("L3", 16 << 20, 1, "shared by 16 threads", "16", "64")};
    p.cards.push_back(caches);

    probe::Card cores = card("Cores", probe::CardKind::Cores, true);
    for (int i = 0; i < 16; ++i) {
        probe::Core c;
        c.index = i;
        c.package = 0;
        c.core_id = i / 2;
        c.first_thread = i % 2 == 0;
        c.cur_khz = 1400000 + 200000 * static_cast<uint64_t>(i % 5);
        cores.cores.push_back(c);
    }
    p.cards.push_back(cores);

    probe::Card features = card("Features", probe::CardKind::Chips);
    for (const char* f : {"sse4_2", "avx", "avx2", "fma", "avx512f", "avx512_vnni", "avx512_bf16", "aes", "sha_ni",
                          "vaes", "vpclmulqdq", "rdrand", "rdseed", "smt", "svm", "sev"})
        features.chips.push_back({f, ""});
    p.cards.push_back(features);

    probe::Card tlb = card("TLB");
    tlb.rows = {table_row("", {"Entries", "Ways", "Page"}), table_row("L1 data", {"72", "full", "4 KiB"}),
                table_row("L1 instruction", {"64", "full", "4 KiB"}), table_row("L2 data", {"3072", "6", "4 KiB"}),
                table_row("L2 instruction", {"512", "4", "2 MiB"})};
    p.cards.push_back(tlb);

    probe::Card vulns = card("Vulnerabilities", probe::CardKind::Vulns);
    vulns.rows = {row("Gather data sampling", "Not affected"),
                  row("Meltdown", "Not affected"),
                  row("Speculative store bypass", "Mitigated: Speculative Store Bypass disabled via prctl"),
                  row("Spectre v1", "Mitigated: usercopy/swapgs barriers and __user pointer sanitization"),
                  row("Spectre v2", "Mitigated: Enhanced / Automatic IBRS; IBPB: conditional; STIBP: always-on"),
                  row("Srbds", "Not affected"),
                  row("Retbleed", "Vulnerable: untrained return thunk; SMT enabled")};
    p.cards.push_back(vulns);

    probe::Card idle = card("Idle states");
    idle.rows = {table_row("", {"Latency", "Residency", "Time"}),
                 table_row("C1", {"1 µs", "2 µs", "12.4 %"}, "cpuidle.c1"),
                 table_row("C2", {"18 µs", "36 µs", "30.1 %"}, "cpuidle.c2"),
                 table_row("C3", {"350 µs", "700 µs", "48.0 %"}, "cpuidle.c3")};
    p.cards.push_back(idle);

    probe::Card power = card("Power");
    power.rows = {row("Package power", "…", "powercap energy_uj", "cpu.power"), probe::Row("Energy counter", "", "", true, "", "")};
    power.hint = "The energy counter of the package can only be read by the administrator.";
    power.hint_elevates = true;
    p.cards.push_back(power);
    return p;
}

// A memory page: usage bars with rows below, and seven slot tiles.
inline probe::Page memory_page() {
    probe::Page p;
    p.headline = "Memory";
    p.subline = "32.0 GiB installed   ·   6 of 8 slots in use";
    p.stats = {{"Installed", "32.0", "GiB", ""}, {"In use", "41.2", "%", "mem.used_pct"}};
    p.selector.label = "Bank";
    p.selector.options = {"All", "BANK 0", "BANK 1"};
    p.selector.values = {-1, 0, 1};

    probe::Card usage = card("Usage", probe::CardKind::Usage);
    usage.usage = {{"RAM", 13ull << 30, 31ull << 30, ""}, {"Swap", 512ull << 20, 8ull << 30, ""}, {"Huge pages", 0, 0, ""}};
    usage.rows = {row("Available", "17.8 GiB", "MemAvailable", "MemAvailable"), row("Cached", "9.12 GiB", "Cached", "Cached")};
    p.cards.push_back(usage);

    probe::Card slots = card("Modules", probe::CardKind::Slots, true);
    for (int i = 1; i <= 7; ++i) {
        probe::Slot s;
        s.number = i;
        if (i != 3 && i != 6) {
            s.mod.locator = i == 2 ? "" : "DIMM " + std::string(1, static_cast<char>('A' + (i - 1) / 2)) + std::to_string(1 + (i - 1) % 2);
            s.mod.size_bytes = 8ull << 30;
            s.mod.type = "DDR5";
            s.mod.speed = "5600 MT/s";
            s.mod.configured_speed = "4800 MT/s";
            s.mod.manufacturer = i == 4 ? std::string("Kingst\xff" "on") : "Samsung";  // damaged firmware string
            s.mod.part_number = "M425R1GB4BB0-CQKOL";
            s.mod.form_factor = "SODIMM";
            s.mod.rank = "1";
            s.mod.voltage = "1.10 V";
        }
        slots.slots.push_back(s);
    }
    slots.rows = {row("Maximum capacity", "64.0 GiB", "SMBIOS 16"), probe::Row("Serial numbers", "", "", true, "", "")};
    p.cards.push_back(slots);
    return p;
}

// The rows of a page that carry a live key.
inline int rows_with_key(const probe::Page& page) {
    int n = 0;
    for (const probe::Card& c : page.cards)
        for (const probe::Row& r : c.rows) n += !r.live.empty();
    return n;
}

// The page in a window of its own, in the light or dark palette, left to
// right or right to left: its cards, its selector, its live rows registered
// and showing their texts, a label for every column of its table rows; then
// a screenshot NAME_light.png, NAME_dark.png (+ _rtl).
inline void show_page(probe::Page& page, const std::string& name, bool dark, bool rtl) {
    SCOPED_TRACE(name);
    gtk_widget_set_default_direction(rtl ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
    {
        Sheet sheet(dark ? Palette::dark_() : Palette::light());
        ui::Context ctx;
        ctx.palette = dark ? Palette::dark_() : Palette::light();
        GtkWidget* top = ui::build_page(page, ctx, nullptr, nullptr, [](gpointer, int) {}, nullptr);
        Window win(top, 1280, 900);
        EXPECT_EQ(texts_of(top, "headline"), std::vector<std::string>{page.headline});
        int cards = 0;
        for (const probe::Card& c : page.cards) cards += !c.empty();
        EXPECT_EQ(static_cast<int>(with_class(top, "card").size()), cards);
        EXPECT_EQ(find_all(top, [](GtkWidget* x) { return GTK_IS_COMBO_BOX(x); }).size(),
                  page.selector.options.empty() ? 0u : 1u);
        EXPECT_EQ(static_cast<int>(ctx.live_rows.size()), rows_with_key(page));
        for (const auto& entry : ctx.live_rows) {
            EXPECT_TRUE(gtk_widget_get_mapped(entry.second));
            EXPECT_EQ(label_text(entry.second), entry.first->cols.empty() ? entry.first->value : entry.first->cols.back());
        }
        // every column of every table row is a label of its own
        for (const probe::Card& c : page.cards)
            for (const probe::Row& r : c.rows)
                for (const std::string& col : r.cols) {
                    if (col.empty()) continue;
                    auto same = [&](GtkWidget* w) { return GTK_IS_LABEL(w) && label_text(w) == col; };
                    EXPECT_FALSE(find_all(top, same).empty()) << col;
                }
        screenshot(win.window, name + (dark ? "_dark" : "_light") + (rtl ? "_rtl" : "") + ".png");
    }
    gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
}

}  // namespace uikit
