// Header: the animated banner across the top of the main window. Over a
// green circuit board whose traces scroll slowly to the right it shows the
// logo, the product name, a subtitle (the processor or the machine) and a
// graph of the total CPU load of the last 90 samples with the smoothed load
// as a percentage. It animates itself from a 40 ms timer and reads the load
// sampler that the shell samples once a second.
//
// It redraws 25 times a second, so a frame only composites surfaces made
// before: the circuit-board tile on its background gradient (per height and
// palette; a frame only moves the pattern), the layer of what stands still
// in front of it (shade, product name, subtitle, bottom edge and logo; per
// size, scale factor, subtitle and font) and the load graph (made again only
// when its history, its percentage or its colour as shown on screen
// changes). The painting steps below build these layers; drawing them one
// after the other straight onto the area gives the same picture.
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

    // The logo, scaled to `size` px (below 1: as stored, 128 px); a new
    // reference the caller releases, or null when it cannot be decoded.
    static GdkPixbuf* logo(int size);

    // One animation frame (history, smoothed load, scroll offset) and a
    // redraw of what it changed on screen: the whole banner when the board
    // has moved on by a pixel, else the graph when it looks otherwise, else
    // nothing. Always TRUE.
    static gboolean on_animate(gpointer self);
    // The animation's timer: the frames due since it was set (on_animate),
    // then set again for the next frame that moves the board on by a pixel,
    // so that it wakes up only for frames that change the picture. While the
    // banner cannot be seen (hidden, minimized, fully covered, on another
    // workspace) it runs one frame a second for the load samples and draws
    // nothing, until the banner is asked to draw again (shown), a check a
    // second later finds it showing, or X reports it uncovered.
    static gboolean on_timer(gpointer self);
    // GTK "draw" handler: paints every layer. Always FALSE.
    static gboolean on_draw(GtkWidget* w, cairo_t* cr, gpointer self);

    static constexpr int HEIGHT = 78;        // px
    static constexpr int FRAME_MS = 40;      // animation period
    static constexpr int HIDDEN_MS = 1000;   // frame period while it cannot be seen
    static constexpr size_t HISTORY = 90;    // samples in the graph
    static constexpr double TILE_W = 640;    // px, the board repeats this often

private:
    friend struct HeaderAccess;  // tests read the state and run single steps

    // What the cached load graph was drawn from; drawn again when it differs.
    struct GraphKey {
        uint64_t history = 0;     // m_history_rev
        uint32_t colour = 0;      // the graph colour as 8-bit red, green, blue
        std::string percent;      // the percentage shown
        std::string label;        // its label (language)
        std::string family;       // the font family (language)
        double x = 0, y = 0, w = 0, h = 0;  // the panel, px
        bool same_place(const GraphKey& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
        bool operator==(const GraphKey& o) const {
            return history == o.history && colour == o.colour && percent == o.percent && label == o.label &&
                   family == o.family && same_place(o);
        }
    };

    void invalidate_cache();
    void queue_redraw();
    // Whether the banner can be seen: drawn on a viewable window that is not
    // minimized and not fully covered.
    bool showing() const;
    // The timer in `ms`, for `frames` frames, replacing the one set.
    void arm(int ms, int frames);
    // Back to the animation after resting.
    void wake();
    // Frames until the board's drawn offset changes (1 to 3).
    int frames_to_next_step() const;
    // The board's offset as it is drawn: whole pixels, so a frame that has
    // not moved it on by a pixel draws the same board.
    int board_offset() const { return static_cast<int>(m_scroll); }
    // What the load graph would be drawn from now, at the given place.
    GraphKey graph_key(double x, double y, double w, double h) const;
    // The layers a frame is composited from.
    cairo_surface_t* board(cairo_t* cr, int h);
    cairo_surface_t* front(cairo_t* cr, int w, int h, double* used_w);
    void paint_graph(cairo_t* cr, double x, double y, double w, double h);
    void free_graph();
    // The painting steps, in the order a frame shows them.
    void paint_static(cairo_t* cr, int w, int h);
    cairo_surface_t* pcb_tile(cairo_t* cr, int h);
    double paint_wordmark(cairo_t* cr, int w, int h);  // returns the right edge of its texts, px
    void draw_logo(cairo_t* cr, double x, double y, double size);
    // The graph's percentage and label are set on their own layouts (which
    // may be one and the same). Its parts: the panel; the clip and path of
    // the curve (two entries or more); the curve's fill; the texts.
    void draw_history(cairo_t* cr, double x, double y, double w, double h, PangoLayout* percent_layout,
                      PangoLayout* label_layout);
    void graph_panel(cairo_t* cr, double x, double y, double w, double h);
    void curve_path(cairo_t* cr, double x, double y, double w, double h);
    static cairo_pattern_t* curve_fill(double y, double h, const Rgb& c);
    void graph_texts(cairo_t* cr, double x, double y, double w, PangoLayout* percent_layout,
                     PangoLayout* label_layout);

    GtkWidget* m_area = nullptr;        // null until build
    // The still layer in front of the board at m_cache_w × m_cache_h ×
    // m_cache_scale in m_cache_family; null: to make. Only its m_cache_used_w
    // left columns hold more than the bottom edge.
    cairo_surface_t* m_cache = nullptr;
    cairo_surface_t* m_pcb = nullptr;   // board tile on the background, TILE_W × height, opaque; null: to make
    cairo_surface_t* m_logo = nullptr;  // logo at m_logo_px; null: to make
    // The load graph as m_graph_key says, at m_graph_x, m_graph_y, and what
    // it is made from: the panel, the curve's fill and line as masks (of the
    // history as m_graph_key.history says) and the texts. Null: to make.
    cairo_surface_t* m_graph = nullptr;
    cairo_surface_t* m_graph_panel = nullptr;
    cairo_surface_t* m_curve_fill = nullptr;
    cairo_surface_t* m_curve_line = nullptr;
    cairo_surface_t* m_graph_texts = nullptr;
    int m_logo_px = 0;
    int m_logo_failed_px = 0;           // size whose decoding failed; not tried again; 0 none
    int m_cache_w = 0, m_cache_h = 0, m_cache_scale = 0;
    int m_cache_used_w = 0;             // px
    std::string m_cache_family;
    GraphKey m_graph_key;
    PangoLayout* m_percent_layout = nullptr;  // the graph's texts as last drawn; null: to make
    PangoLayout* m_label_layout = nullptr;
    int m_graph_x = 0, m_graph_y = 0;   // px
    int m_graph_w = 0, m_graph_h = 0;   // px
    double m_scroll = 0;                // board offset, 0 <= m_scroll < TILE_W
    Palette m_palette = Palette::light();
    load::CpuLoad* m_load = nullptr;    // read only; may stay null
    std::string m_subtitle;
    int m_cpus = 8;
    std::deque<double> m_history;       // totals 0..1, oldest first, at most HISTORY
    uint64_t m_history_rev = 0;         // samples taken into the history so far
    double m_total_glow = 0;            // smoothed total: graph colour and percentage
    uint64_t m_last_sample_no = 0;      // the sampler's sample count at that moment
    guint m_timer = 0;                  // animation timer; 0 none
    int m_frames = 1;                   // frames that run when it fires
    bool m_resting = false;             // set for HIDDEN_MS: the banner could not be seen
    bool m_covered = false;             // the X server says the banner is fully covered
};
