// The banner's private state and single animation steps, for the tests.
#pragma once

#include <gtk/gtk.h>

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
};

