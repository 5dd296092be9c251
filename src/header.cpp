#include "header.h"

#include <algorithm>
#include <cmath>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "cards_draw.h"
#include "i18n.h"
#include "icon_data.h"
#include "load.h"
#include "util.h"

namespace {

// The banner's own colours; the palette only picks the background (dark or
// light) and colours the load graph.
constexpr Rgb COPPER{0.945, 0.976, 0.957};    // traces, pads, chips
constexpr Rgb HOLE{0.035, 0.322, 0.129};      // centres of pads
constexpr Rgb VEIL{0.008, 0.106, 0.043};      // shade behind the wordmark
constexpr Rgb SHADOW{0.004, 0.055, 0.020};    // text shadows
constexpr Rgb SOFT{0.702, 0.831, 0.749};      // first run, subtitle, graph label
constexpr Rgb LIME{0.451, 0.925, 0.588};      // second run, graph border
constexpr Rgb WHITE{0.965, 0.988, 0.973};     // third run, percentage
constexpr Rgb PANEL_GREEN{0.012, 0.129, 0.055};  // graph background
constexpr Rgb EDGE{0.004, 0.078, 0.031};      // line along the bottom

constexpr double SCROLL_STEP = 0.42;  // px per frame
constexpr double GLOW_RATE = 0.08;    // share of the distance per frame
constexpr double WORD_LEFT = 88;      // left edge of the product name
constexpr double LOGO_LEFT = 18;
constexpr double LOGO_SIZE = 54;
constexpr double CURVE_ALPHA = 0.95;  // the load curve's line
constexpr double CURVE_LINE_W = 1.4;
constexpr double LOGO_SHADOW_RIGHT = LOGO_LEFT + 1.5 + LOGO_SIZE;  // right edge of the logo's shadow

// The product name, in the three runs of the wordmark.
constexpr const char* RUNS[3] = {"Cor", "vel", "la"};

// Sets font and text on the layout; a layout that holds them already is
// left as it is (and is not laid out again).
void set_text(PangoLayout* layout, const std::string& font, const std::string& text) {
    PangoFontDescription* d = pango_font_description_from_string(font.c_str());
    pango_layout_set_font_description(layout, d);  // nothing when equal
    pango_font_description_free(d);
    if (text != pango_layout_get_text(layout)) pango_layout_set_text(layout, text.c_str(), -1);
}

// Sets font and text on the layout, keeping whatever width and ellipsizing
// it has, and shows it with its top-left corner at (x, y). Returns the
// drawn width in px; *ink_right (when given) becomes at least the right edge
// of the ink.
double draw_text(cairo_t* cr, PangoLayout* layout, const std::string& font, const std::string& text, double x,
                 double y, const Rgb& c, double alpha, double* ink_right = nullptr) {
    set_text(layout, font, text);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    ui::set_color(cr, c, alpha);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    if (ink_right && ink.width > 0) *ink_right = std::max(*ink_right, x + ink.x + ink.width);
    return logical.width;
}

// Sets font and text on the layout, shortened with "…" to `max_w` px when
// wider. Only a text that is cut gets a width: in a layout wider than
// itself a right-to-left text (Arabic, Hebrew ...) would stand at the
// layout's right end, away from its place.
void cut_to(PangoLayout* layout, const std::string& font, const std::string& text, double max_w) {
    pango_layout_set_width(layout, -1);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    set_text(layout, font, text);
    int w = 0;
    pango_layout_get_pixel_size(layout, &w, nullptr);
    if (w <= max_w) return;
    pango_layout_set_width(layout, static_cast<int>(max_w * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
}

// A pad: a copper ring around a hole.
void via(cairo_t* cr, double x, double y, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    ui::set_color(cr, COPPER, 0.95);
    cairo_fill(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, 0.45 * r, 0, 2 * M_PI);
    ui::set_color(cr, HOLE, 1);
    cairo_fill(cr);
}

// The fixed pseudo-random sequence of the board: the same tile every time.
struct Rnd {
    uint32_t seed = 0x9E3779B9u;
    double operator()() {
        seed = seed * 1664525u + 1013904223u;
        return ((seed >> 8) & 0xFFFF) / 65535.0;
    }
};

void free_surface(cairo_surface_t*& s) {
    if (s) cairo_surface_destroy(s);
    s = nullptr;
}

void free_layout(PangoLayout*& l) {
    if (l) g_object_unref(l);
    l = nullptr;
}

uint8_t byte_of(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

}  // namespace

Header::~Header() {
    if (m_timer) g_source_remove(m_timer);
    // A widget that outlives the banner must not call into it.
    if (m_area) g_signal_handlers_disconnect_by_data(m_area, this);
    free_surface(m_cache);
    free_surface(m_pcb);
    free_surface(m_logo);
    free_graph();
}

GtkWidget* Header::build(const Palette& palette, load::CpuLoad* load) {
    m_palette = palette;
    m_load = load;
    m_area = gtk_drawing_area_new();
    gtk_widget_set_size_request(m_area, -1, HEIGHT);
    gtk_widget_set_hexpand(m_area, TRUE);
    g_signal_connect(m_area, "draw", G_CALLBACK(on_draw), this);
    // A window of its own on the X server: a frame then repaints the banner
    // alone, not the part of the main window under it, and costs the
    // animation about a third less.
    g_signal_connect_after(m_area, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) {
#ifdef GDK_WINDOWING_X11
                               GdkWindow* win = gtk_widget_get_window(w);
                               if (win && GDK_IS_X11_DISPLAY(gdk_window_get_display(win)))
                                   gdk_window_ensure_native(win);
#else
                               (void)w;
#endif
                           }),
                           nullptr);
    // The area may go before the banner (its window closed while the main
    // loop runs on): the animation ends with it.
    g_signal_connect(m_area, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* h = static_cast<Header*>(self);
                         h->m_area = nullptr;
                         if (h->m_timer) g_source_remove(h->m_timer);
                         h->m_timer = 0;
                     }),
                     this);
    // Whether windows in front of it cover it all (X11 tells).
    gtk_widget_add_events(m_area, GDK_VISIBILITY_NOTIFY_MASK);
    g_signal_connect(m_area, "visibility-notify-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventVisibility* ev, gpointer self) {
                         auto* h = static_cast<Header*>(self);
                         h->m_covered = ev->state == GDK_VISIBILITY_FULLY_OBSCURED;
                         if (!h->m_covered && h->m_resting && h->showing()) h->wake();
                         return FALSE;
                     }),
                     this);
    arm(FRAME_MS, 1);
    return m_area;
}

void Header::arm(int ms, int frames) {
    if (m_timer) g_source_remove(m_timer);
    m_timer = g_timeout_add(static_cast<guint>(ms), on_timer, this);
    m_frames = frames;
}

void Header::wake() {
    if (!m_timer) return;  // the area is gone
    m_resting = false;
    arm(FRAME_MS, 1);
    queue_redraw();  // what it missed
}

int Header::frames_to_next_step() const {
    // the same additions as on_animate's
    double s = m_scroll;
    for (int n = 1;; ++n) {
        s += SCROLL_STEP;
        if (s >= TILE_W) s -= TILE_W;
        if (static_cast<int>(s) != board_offset()) return n;
    }
}

gboolean Header::on_timer(gpointer self) {
    auto* h = static_cast<Header*>(self);
    // Every way out sets the timer anew (arm replaces this one).
    if (h->m_area && !h->showing()) {
        // Nothing to see: the samples go on into the history, once a
        // second, and nothing is drawn.
        on_animate(h);
        h->m_resting = true;
        h->arm(HIDDEN_MS, 1);
        return G_SOURCE_REMOVE;
    }
    if (h->m_resting) {
        h->m_resting = false;
        h->queue_redraw();
    }
    for (int i = 0; i < h->m_frames; ++i) on_animate(h);
    // Asleep until the frame at which the board moves on by a pixel: the
    // frames between would show what is on screen, or at most the graph's
    // colour a shade on.
    const int frames = h->frames_to_next_step();
    h->arm(frames * FRAME_MS, frames);
    return G_SOURCE_REMOVE;
}

bool Header::showing() const {
    if (!m_area || m_covered || !gtk_widget_is_drawable(m_area)) return false;
    GdkWindow* win = gtk_widget_get_window(m_area);
    if (!win || !gdk_window_is_viewable(win)) return false;
    GdkWindow* top = gdk_window_get_toplevel(win);
    return !(gdk_window_get_state(top) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN));
}

GdkPixbuf* Header::logo(int size) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* picture = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, icon_data::PNG, icon_data::PNG_SIZE, nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    if (ok) picture = gdk_pixbuf_loader_get_pixbuf(loader);
    GdkPixbuf* out = nullptr;
    if (picture)
        out = size < 1 ? GDK_PIXBUF(g_object_ref(picture))
                       : gdk_pixbuf_scale_simple(picture, size, size, GDK_INTERP_BILINEAR);
    g_object_unref(loader);
    return out;
}

void Header::set_subtitle(const std::string& s) {
    if (s == m_subtitle) return;
    m_subtitle = s;
    invalidate_cache();
    queue_redraw();
}

void Header::set_cpu_count(int n) { m_cpus = std::max(n, 1); }

void Header::set_palette(const Palette& p) {
    m_palette = p;
    invalidate_cache();
    queue_redraw();
}

void Header::invalidate_cache() {
    free_surface(m_cache);
    free_surface(m_pcb);
    free_graph();
}

void Header::queue_redraw() {
    if (m_area) gtk_widget_queue_draw(m_area);
}

gboolean Header::on_animate(gpointer self) {
    auto* h = static_cast<Header*>(self);
    const double total = h->m_load ? h->m_load->total() : -1;
    h->m_total_glow += ((total >= 0 ? total : 0) - h->m_total_glow) * GLOW_RATE;
    // Every new sample enters the history, also one equal to the last, so
    // the graph keeps moving at a steady load.
    if (total >= 0 && h->m_load->samples() != h->m_last_sample_no) {
        h->m_last_sample_no = h->m_load->samples();
        h->m_history.push_back(total);
        ++h->m_history_rev;
        while (h->m_history.size() > HISTORY) h->m_history.pop_front();
    }
    const int before = h->board_offset();
    h->m_scroll += SCROLL_STEP;
    if (h->m_scroll >= TILE_W) h->m_scroll -= TILE_W;
    if (h->board_offset() != before) {
        h->queue_redraw();
    } else if (h->m_graph) {
        const GraphKey& last = h->m_graph_key;
        if (!(h->graph_key(last.x, last.y, last.w, last.h) == last))
            gtk_widget_queue_draw_area(h->m_area, h->m_graph_x, h->m_graph_y, h->m_graph_w, h->m_graph_h);
    }
    return TRUE;
}

gboolean Header::on_draw(GtkWidget* w, cairo_t* cr, gpointer self) {
    auto* h = static_cast<Header*>(self);
    const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
    const int scale = gtk_widget_get_scale_factor(w);
    const char* family = I18n::instance().ui_font_family();
    // Asked to draw while resting: it shows again.
    if (h->m_resting) h->wake();
    if (h->m_cache_w != width || h->m_cache_h != height || h->m_cache_scale != scale || h->m_cache_family != family)
        h->invalidate_cache();
    h->m_cache_w = width, h->m_cache_h = height, h->m_cache_scale = scale, h->m_cache_family = family;

    // The board on its background, moved by the scroll offset in whole
    // pixels (0.42 px to the right a frame, so a step about every 2.4
    // frames), repeating every TILE_W px.
    if (!h->m_pcb) h->m_pcb = h->board(cr, height);
    cairo_pattern_t* board = cairo_pattern_create_for_surface(h->m_pcb);
    cairo_pattern_set_extend(board, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, -h->board_offset(), 0);
    cairo_pattern_set_matrix(board, &m);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source(cr, board);
    cairo_fill(cr);
    cairo_pattern_destroy(board);

    // What stands still in front of it; right of its used part only the
    // bottom edge.
    if (!h->m_cache) {
        double used = 0;
        h->m_cache = h->front(cr, width, height, &used);
        h->m_cache_used_w = std::min(width, static_cast<int>(std::ceil(used)));
    }
    cairo_set_source_surface(cr, h->m_cache, 0, 0);
    cairo_rectangle(cr, 0, 0, h->m_cache_used_w, height);
    cairo_fill(cr);
    cairo_rectangle(cr, h->m_cache_used_w, height - 2, width - h->m_cache_used_w, 2);
    ui::set_color(cr, EDGE, 0.9);
    cairo_fill(cr);

    const double g = std::min(0.3 * width, 300.0);
    if (g >= 160) h->paint_graph(cr, width - g - 16, 10, g, height - 22);
    return FALSE;
}

cairo_surface_t* Header::board(cairo_t* cr, int h) {
    cairo_surface_t* s = cairo_surface_create_similar(cairo_get_target(cr), CAIRO_CONTENT_COLOR,
                                                      static_cast<int>(TILE_W), std::max(h, 1));
    cairo_t* c = cairo_create(s);
    // The gradient runs from top to bottom only, so under a moving board it
    // looks as it does on the tile.
    paint_static(c, static_cast<int>(TILE_W), h);
    cairo_surface_t* tile = pcb_tile(cr, h);
    cairo_set_source_surface(c, tile, 0, 0);
    cairo_paint(c);
    cairo_surface_destroy(tile);
    cairo_destroy(c);
    return s;
}

cairo_surface_t* Header::front(cairo_t* cr, int w, int h, double* used_w) {
    cairo_surface_t* s = cairo_surface_create_similar(cairo_get_target(cr), CAIRO_CONTENT_COLOR_ALPHA, std::max(w, 1),
                                                      std::max(h, 1));
    cairo_t* c = cairo_create(s);
    const double texts_right = paint_wordmark(c, w, h);
    draw_logo(c, LOGO_LEFT, (h - LOGO_SIZE) / 2, LOGO_SIZE);
    cairo_destroy(c);
    // The shade, the texts (a pixel more for their antialiased edges) and
    // the logo's shadow.
    *used_w = std::max({0.36 * w, texts_right + 1, LOGO_SHADOW_RIGHT + 1});
    return s;
}

Header::GraphKey Header::graph_key(double x, double y, double w, double h) const {
    const Rgb c = ui::load_color(m_palette, m_total_glow);
    GraphKey key;
    key.history = m_history_rev;
    key.colour = uint32_t{byte_of(c.r)} << 16 | uint32_t{byte_of(c.g)} << 8 | byte_of(c.b);
    key.percent = util::fmt_percent(100 * m_total_glow, 0);
    key.label = tr("monitor.cpu");
    key.family = I18n::instance().ui_font_family();
    key.x = x, key.y = y, key.w = w, key.h = h;
    return key;
}

void Header::paint_graph(cairo_t* cr, double x, double y, double w, double h) {
    const Rgb c = ui::load_color(m_palette, m_total_glow);
    GraphKey key = graph_key(x, y, w, h);
    if (m_graph && key == m_graph_key) {
        cairo_set_source_surface(cr, m_graph, m_graph_x, m_graph_y);
        cairo_paint(cr);
        return;
    }
    if (m_graph && !key.same_place(m_graph_key)) free_graph();
    // Whole pixels around the panel and its outline, so that the layers land
    // on the pixels they were drawn for.
    const int gx = static_cast<int>(std::floor(x - 1)), gy = static_cast<int>(std::floor(y - 1));
    const int gw = static_cast<int>(std::ceil(x + w + 1)) - gx, gh = static_cast<int>(std::ceil(y + h + 1)) - gy;
    cairo_surface_t* target = cairo_get_target(cr);
    // Draws `fn` into a new surface over the graph's pixels, in banner coordinates.
    auto layer = [&](cairo_content_t content, auto fn) {
        cairo_surface_t* s = cairo_surface_create_similar(target, content, gw, gh);
        cairo_t* c = cairo_create(s);
        cairo_translate(c, -gx, -gy);
        fn(c);
        cairo_destroy(c);
        return s;
    };
    m_graph_x = gx, m_graph_y = gy, m_graph_w = gw, m_graph_h = gh;
    if (!m_graph_panel)
        m_graph_panel = layer(CAIRO_CONTENT_COLOR_ALPHA, [&](cairo_t* c) { graph_panel(c, x, y, w, h); });
    // The curve's shape as two masks, made again with each sample; a new
    // colour only paints through them.
    const bool curve = m_history.size() >= 2;
    if (curve && (!m_curve_fill || key.history != m_graph_key.history)) {
        free_surface(m_curve_fill);
        free_surface(m_curve_line);
        m_curve_fill = layer(CAIRO_CONTENT_ALPHA, [&](cairo_t* c) {
            curve_path(c, x, y, w, h);
            cairo_fill(c);
        });
        m_curve_line = layer(CAIRO_CONTENT_ALPHA, [&](cairo_t* c) {
            curve_path(c, x, y, w, h);
            cairo_set_line_width(c, CURVE_LINE_W);
            cairo_stroke(c);
        });
    }

    if (!m_graph) m_graph = layer(CAIRO_CONTENT_COLOR_ALPHA, [](cairo_t*) {});
    cairo_t* g = cairo_create(m_graph);
    cairo_set_operator(g, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(g, m_graph_panel, 0, 0);
    cairo_paint(g);
    cairo_set_operator(g, CAIRO_OPERATOR_OVER);
    cairo_translate(g, -gx, -gy);
    if (curve) {
        cairo_pattern_t* fill = curve_fill(y, h, c);
        cairo_set_source(g, fill);
        cairo_mask_surface(g, m_curve_fill, gx, gy);
        cairo_pattern_destroy(fill);
        ui::set_color(g, c, CURVE_ALPHA);
        cairo_mask_surface(g, m_curve_line, gx, gy);
    }
    // The texts as a layer of their own, drawn again only when the
    // percentage or the label changes; the layouts are kept too, so a text
    // as before is not laid out again.
    if (!m_graph_texts || key.percent != m_graph_key.percent || key.label != m_graph_key.label ||
        key.family != m_graph_key.family) {
        free_surface(m_graph_texts);
        m_graph_texts = layer(CAIRO_CONTENT_COLOR_ALPHA, [&](cairo_t* c) {
            for (PangoLayout** l : {&m_percent_layout, &m_label_layout}) {
                if (*l)
                    pango_cairo_update_layout(c, *l);
                else
                    *l = pango_cairo_create_layout(c);
            }
            graph_texts(c, x, y, w, m_percent_layout, m_label_layout);
        });
    }
    cairo_set_source_surface(g, m_graph_texts, gx, gy);
    cairo_paint(g);
    cairo_destroy(g);
    m_graph_key = std::move(key);
    cairo_set_source_surface(cr, m_graph, m_graph_x, m_graph_y);
    cairo_paint(cr);
}

void Header::free_graph() {
    free_surface(m_graph);
    free_surface(m_graph_texts);
    free_surface(m_graph_panel);
    free_surface(m_curve_fill);
    free_surface(m_curve_line);
    free_layout(m_percent_layout);
    free_layout(m_label_layout);
}

void Header::paint_static(cairo_t* cr, int w, int h) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    if (m_palette.dark) {
        cairo_pattern_add_color_stop_rgb(p, 0, 0.043, 0.404, 0.169);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.020, 0.271, 0.106);
    } else {
        cairo_pattern_add_color_stop_rgb(p, 0, 0.055, 0.514, 0.216);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.031, 0.353, 0.145);
    }
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

cairo_surface_t* Header::pcb_tile(cairo_t* target, int h) {
    cairo_surface_t* tile = cairo_surface_create_similar(cairo_get_target(target), CAIRO_CONTENT_COLOR_ALPHA,
                                                         static_cast<int>(TILE_W), std::max(h, 1));
    cairo_t* cr = cairo_create(tile);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Rnd rnd;

    // Traces, one per lane: straight runs joined by 45-degree jogs, back on
    // the lane before the right edge so that repetitions join up.
    for (double y = 6; y < h - 4; y += 7) {
        Rgb colour = COPPER;
        double alpha, width;
        if (rnd() < 0.22) {
            alpha = 0.85, width = 3.4;
        } else {
            alpha = 0.5 + 0.35 * rnd(), width = 1.8;
        }
        ui::set_color(cr, colour, alpha);
        cairo_set_line_width(cr, width);
        cairo_move_to(cr, -3, y);
        const int steps = rnd() < 0.5 ? 4 : 3;
        double x = -3, cy = y;
        for (int k = 0; k < steps; ++k) {
            const double run = 40 + 90 * rnd();
            const double dir = rnd() >= 0.5 ? 1 : -1;
            const double m = rnd();
            const double dy = k == steps - 1 ? y - cy : (5 + 12 * m) * dir;
            cairo_line_to(cr, x + run, cy);
            if (std::fabs(dy) > 0.5) {
                cairo_line_to(cr, x + run + std::fabs(dy), cy + dy);
                x += run + std::fabs(dy);
                cy += dy;
            } else {
                x += run;
            }
        }
        cairo_line_to(cr, TILE_W + 3, y);
        cairo_stroke(cr);
        // Now and then a stub towards the middle, ending in a pad.
        if (rnd() < 0.55) {
            const double sx = 60 + 480 * rnd();
            const double len = 10 + 14 * rnd();
            const double side = y >= h / 2.0 ? -1 : 1;
            ui::set_color(cr, colour, alpha);
            cairo_set_line_width(cr, 1.8);
            cairo_move_to(cr, sx, y);
            cairo_line_to(cr, sx + 0.6 * len, y + 0.6 * side * len);
            cairo_line_to(cr, sx + 0.6 * len, y + side * len);
            cairo_stroke(cr);
            via(cr, sx + 0.6 * len, y + side * len, 3.4);
        }
    }

    // Two chips: two rows of five pins and an outline.
    for (int b = 0; b < 2; ++b) {
        const double a = 150 + 330 * b, by = 0.3 * h + 0.34 * h * b;
        ui::set_color(cr, COPPER, 0.9);
        for (int i = 0; i < 5; ++i) {
            ui::rounded_rect(cr, a + 15 * i, by, 7.5, 4.5, 1.5);
            ui::rounded_rect(cr, a + 15 * i, by + 15, 7.5, 4.5, 1.5);
        }
        cairo_fill(cr);
        cairo_rectangle(cr, a - 5, by - 4, 80, 27.5);
        ui::set_color(cr, COPPER, 0.35);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    }

    // Three rows of seven pads.
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 7; ++i) via(cr, 460.8 + 13 * i, 0.26 * h + 14 * r, 3);

    cairo_destroy(cr);
    return tile;
}

double Header::paint_wordmark(cairo_t* cr, int w, int h) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    const std::string family = I18n::instance().ui_font_family();
    const double ty = m_subtitle.empty() ? (h - 26) / 2.0 : 12;

    // The shade that keeps the name readable over the board.
    cairo_pattern_t* veil = cairo_pattern_create_linear(0, 0, 0.36 * w, 0);
    cairo_pattern_add_color_stop_rgba(veil, 0, VEIL.r, VEIL.g, VEIL.b, 0.62);
    cairo_pattern_add_color_stop_rgba(veil, 0.62, VEIL.r, VEIL.g, VEIL.b, 0.42);
    cairo_pattern_add_color_stop_rgba(veil, 1, VEIL.r, VEIL.g, VEIL.b, 0);
    cairo_rectangle(cr, 0, 0, 0.36 * w, h);
    cairo_set_source(cr, veil);
    cairo_fill(cr);
    cairo_pattern_destroy(veil);

    const std::string fonts[3] = {family + " 18", family + " Bold 18", family + " 18"};
    const Rgb colours[3] = {SOFT, LIME, WHITE};
    const double alphas[3] = {0.95, 1, 1};
    double right = 0;
    double x = WORD_LEFT + 1.2;
    for (int i = 0; i < 3; ++i) x += draw_text(cr, layout, fonts[i], RUNS[i], x, ty + 1.2, SHADOW, 0.75, &right);
    x = WORD_LEFT;
    for (int i = 0; i < 3; ++i) x += draw_text(cr, layout, fonts[i], RUNS[i], x, ty, colours[i], alphas[i], &right);

    const double sub_w = 0.42 * w - WORD_LEFT;
    if (!m_subtitle.empty() && sub_w > 0) {
        const std::string sub = ui::valid_utf8(m_subtitle);
        cut_to(layout, family + " 9", sub, sub_w);
        draw_text(cr, layout, family + " 9", sub, WORD_LEFT + 1, 41, SHADOW, 0.8, &right);
        draw_text(cr, layout, family + " 9", sub, WORD_LEFT, 40, SOFT, 0.95, &right);
        pango_layout_set_width(layout, -1);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    }

    cairo_rectangle(cr, 0, h - 2, w, 2);
    ui::set_color(cr, EDGE, 0.9);
    cairo_fill(cr);
    g_object_unref(layout);
    return right;
}

void Header::draw_logo(cairo_t* cr, double x, double y, double size) {
    // Made at the device's pixel size, so it stays sharp on scaled screens.
    const int scale = m_area ? std::max(gtk_widget_get_scale_factor(m_area), 1) : 1;
    const int px = static_cast<int>(size) * scale;
    if (m_logo && m_logo_px != px) free_surface(m_logo);
    if (!m_logo && px > 0 && px != m_logo_failed_px) {
        if (GdkPixbuf* scaled = logo(px)) {
            m_logo = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px);
            cairo_t* c = cairo_create(m_logo);
            gdk_cairo_set_source_pixbuf(c, scaled, 0, 0);
            cairo_paint(c);
            cairo_destroy(c);
            cairo_surface_set_device_scale(m_logo, scale, scale);
            m_logo_px = px;
            g_object_unref(scaled);
        } else {
            // The picture is built in: what fails once fails every time.
            m_logo_failed_px = px;
        }
    }
    if (!m_logo) return;
    cairo_save(cr);
    ui::rounded_rect(cr, x + 1.5, y + 2.5, size, size, 0.22 * size);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_set_source_surface(cr, m_logo, x, y);
    cairo_paint(cr);
}

void Header::draw_history(cairo_t* cr, double x, double y, double w, double h, PangoLayout* percent_layout,
                          PangoLayout* label_layout) {
    graph_panel(cr, x, y, w, h);
    if (m_history.size() >= 2) {
        cairo_save(cr);
        curve_path(cr, x, y, w, h);
        const Rgb c = ui::load_color(m_palette, m_total_glow);
        cairo_pattern_t* fill = curve_fill(y, h, c);
        cairo_set_source(cr, fill);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(fill);
        ui::set_color(cr, c, CURVE_ALPHA);
        cairo_set_line_width(cr, CURVE_LINE_W);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    graph_texts(cr, x, y, w, percent_layout, label_layout);
}

void Header::graph_panel(cairo_t* cr, double x, double y, double w, double h) {
    ui::rounded_rect(cr, x, y, w, h, 4);
    ui::set_color(cr, PANEL_GREEN, 0.86);
    cairo_fill_preserve(cr);
    ui::set_color(cr, LIME, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void Header::curve_path(cairo_t* cr, double x, double y, double w, double h) {
    const size_t n = m_history.size();
    const double step = w / (HISTORY - 1);
    const double left = x + w - (n - 1) * step;
    ui::rounded_rect(cr, x, y, w, h, 4);
    cairo_clip(cr);
    cairo_move_to(cr, left, y + h);
    for (size_t i = 0; i < n; ++i) {
        const double v = std::clamp(m_history[i], 0.0, 1.0);
        cairo_line_to(cr, left + i * step, y + h - v * (h - 16));
    }
    cairo_line_to(cr, x + w, y + h);
    cairo_close_path(cr);
}

cairo_pattern_t* Header::curve_fill(double y, double h, const Rgb& c) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgba(fill, 0, c.r, c.g, c.b, 0.7);
    cairo_pattern_add_color_stop_rgba(fill, 1, c.r, c.g, c.b, 0.18);
    return fill;
}

void Header::graph_texts(cairo_t* cr, double x, double y, double w, PangoLayout* percent_layout,
                         PangoLayout* label_layout) {
    // The percentage whole, right-aligned.
    const std::string pct = util::fmt_percent(100 * m_total_glow, 0);
    const std::string pct_font = "Monospace Bold 10";
    pango_layout_set_width(percent_layout, -1);
    pango_layout_set_ellipsize(percent_layout, PANGO_ELLIPSIZE_NONE);
    set_text(percent_layout, pct_font, pct);
    int pw = 0;
    pango_layout_get_pixel_size(percent_layout, &pw, nullptr);
    draw_text(cr, percent_layout, pct_font, pct, x + w - pw - 6, y + 3, WHITE, 0.95);
    // A long label (some languages) gives way to the percentage.
    const double label_w = w - pw - 18;
    if (label_w <= 0) return;
    const std::string label_font = std::string(I18n::instance().ui_font_family()) + " 8";
    cut_to(label_layout, label_font, tr("monitor.cpu"), label_w);
    draw_text(cr, label_layout, label_font, tr("monitor.cpu"), x + 6, y + 3, SOFT, 0.95);
}
