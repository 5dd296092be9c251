// The banner's private state and single animation steps, for the tests.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <deque>

#include "header.h"

struct HeaderAccess {
    static const std::deque<double>& history(const Header& h) { return h.m_history; }
    static double glow(const Header& h) { return h.m_total_glow; }
    static double scroll(const Header& h) { return h.m_scroll; }
    static int cpus(const Header& h) { return h.m_cpus; }
    static guint timer(const Header& h) { return h.m_timer; }
    static cairo_surface_t* cache(const Header& h) { return h.m_cache; }
    static cairo_surface_t* pcb(const Header& h) { return h.m_pcb; }
    static cairo_surface_t* logo(const Header& h) { return h.m_logo; }
    static int logo_px(const Header& h) { return h.m_logo_px; }
    static int cache_w(const Header& h) { return h.m_cache_w; }
    static void fail_logo_at(Header& h, int px) { h.m_logo_failed_px = px; }
    static cairo_surface_t* tile(Header& h, cairo_t* cr, int height) { return h.pcb_tile(cr, height); }
    // Ends the timer: the test runs the frames itself (and a window with a
    // running banner never goes quiet).
    static void stop(Header& h) {
        if (h.m_timer) g_source_remove(h.m_timer);
        h.m_timer = 0;
    }
    static void step(Header& h, int frames = 1) {
        for (int i = 0; i < frames; ++i) Header::on_animate(&h);
    }
    static cairo_surface_t* graph(const Header& h) { return h.m_graph; }
    static void set_scroll(Header& h, double px) { h.m_scroll = px; }
    static int board_offset(const Header& h) { return h.board_offset(); }
    // What the timer does when it fires (the frames due, the next time set).
    static void fire(Header& h) { Header::on_timer(&h); }
    static int frames_due(const Header& h) { return h.m_frames; }
    static bool resting(const Header& h) { return h.m_resting; }
    static void set_glow(Header& h, double glow) { h.m_total_glow = glow; }
    // A full graph at one load, whatever the machine is doing.
    static void fill_history(Header& h, double load) {
        h.m_history.assign(Header::HISTORY, load);
        ++h.m_history_rev;
        h.m_total_glow = load;
    }
    // A frame `w` × `ht` px painted step by step straight onto `cr`, every
    // layer afresh: what the frames composited from the cached layers must
    // look like.
    static void paint_plainly(Header& h, cairo_t* cr, int w, int ht) {
        h.paint_static(cr, w, ht);
        cairo_surface_t* tile = h.pcb_tile(cr, ht);
        cairo_pattern_t* board = cairo_pattern_create_for_surface(tile);
        cairo_pattern_set_extend(board, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, -h.board_offset(), 0);
        cairo_pattern_set_matrix(board, &m);
        cairo_rectangle(cr, 0, 0, w, ht);
        cairo_set_source(cr, board);
        cairo_fill(cr);
        cairo_pattern_destroy(board);
        cairo_surface_destroy(tile);
        h.paint_wordmark(cr, w, ht);
        h.draw_logo(cr, 18, (ht - 54) / 2.0, 54);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        const double g = std::min(0.3 * w, 300.0);
        if (g >= 160) h.draw_history(cr, w - g - 16, 10, g, ht - 22, layout, layout);
        g_object_unref(layout);
    }
};

