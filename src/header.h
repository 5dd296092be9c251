// Header: the animated banner across the top of the main window. Over a
// green circuit board whose traces scroll slowly to the right it shows the
// logo, the product name, a subtitle (the processor or the machine) and a
// graph of the total CPU load of the last 90 samples with the smoothed load
// as a percentage. It animates itself from a 40 ms timer and reads the load
// sampler that the shell samples once a second.
//
// What is costly to draw is kept as surfaces: the background gradient (per
// size and scale factor), the circuit-board tile (per height; a frame only
// moves the pattern) and the scaled logo (per pixel size).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <string>

#include "theme.h"

namespace load {
class CpuLoad;
}

class Header {
public:
    Header() = default;
    // Removes the timer, frees the cached surfaces and disconnects its
    // handlers from the widget when that is still there (the widget is GTK's).
    ~Header();
    Header(const Header&) = delete;
    Header& operator=(const Header&) = delete;

    // Creates the drawing area (78 px high, expanding horizontally) and
    // starts the 40 ms animation. Copies the palette; keeps `load` (may be
    // null: no graph entries). Call once.
    GtkWidget* build(const Palette& palette, load::CpuLoad* load);
    // Shows `s` under the product name; redraws only when it changed.
    void set_subtitle(const std::string& s);
    // Stores the processor count (at least 1). Nothing draws it.
    void set_cpu_count(int n);
    // Copies the palette (the dark flag picks the background, the load
    // colours colour the graph), drops the cached drawings and redraws.
    // Harmless before build.
    void set_palette(const Palette& p);

    // GLib timer callback: one animation step (history, smoothed load,
    // scroll offset) and a redraw. Always TRUE.
    static gboolean on_animate(gpointer self);
    // GTK "draw" handler: paints every layer. Always FALSE.
    static gboolean on_draw(GtkWidget* w, cairo_t* cr, gpointer self);

    static constexpr int HEIGHT = 78;        // px
    static constexpr int FRAME_MS = 40;      // animation period
    static constexpr size_t HISTORY = 90;    // samples in the graph
    static constexpr double TILE_W = 640;    // px, the board repeats this often

private:
    friend struct HeaderAccess;  // tests read the state and run single steps

    void invalidate_cache();
    void queue_redraw();
    void paint_static(cairo_t* cr, int w, int h);
    cairo_surface_t* pcb_tile(cairo_t* cr, int h);
    void paint_wordmark(cairo_t* cr, int w, int h);
    void draw_logo(cairo_t* cr, double x, double y, double size);
    void draw_history(cairo_t* cr, double x, double y, double w, double h, PangoLayout* layout);

    GtkWidget* m_area = nullptr;        // null until build
    cairo_surface_t* m_cache = nullptr; // background at m_cache_w × m_cache_h × m_cache_scale; null: to make
    cairo_surface_t* m_pcb = nullptr;   // board tile, TILE_W × height; null: to make
    cairo_surface_t* m_logo = nullptr;  // logo at m_logo_px; null: to make
    int m_logo_px = 0;
    int m_logo_failed_px = 0;           // size whose decoding failed; not tried again; 0 none
    int m_cache_w = 0, m_cache_h = 0, m_cache_scale = 0;
    double m_scroll = 0;                // board offset, 0 <= m_scroll < TILE_W
    Palette m_palette = Palette::light();
    load::CpuLoad* m_load = nullptr;    // read only; may stay null
    std::string m_subtitle;
    int m_cpus = 8;
    std::deque<double> m_history;       // totals 0..1, oldest first, at most HISTORY
    double m_total_glow = 0;            // smoothed total: graph colour and percentage
    double m_last_sample = -1;          // last total taken into the history; -1 none
    uint64_t m_last_sample_no = 0;      // the sampler's sample count at that moment
    guint m_timer = 0;                  // animation timer; 0 none
};
