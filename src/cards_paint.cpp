// Painting a drawing. Cards repeat their shapes hundreds of times (a tile
// per processor, a box per core and thread), so painting is made cheap for
// repeats while looking the same as painting every shape on its own:
// - only shapes that meet the area being drawn are painted;
// - a box that repeats is drawn once into a small surface, which is then
//   copied to each place (or, for outlined boxes with fills of their own,
//   the outline is);
// - a text that repeats is laid out once;
// - a number is drawn from the glyphs of the ten digits, without laying it
//   out, when the font's digits are all one width.
#include <cmath>
#include <memory>
#include <unordered_map>

#include "cards_draw.h"
#include "util.h"

namespace ui {

namespace {

// A shape seen this often in one drawing is prepared once.
constexpr int REPEATED = 3;
// Boxes up to this size (px, each side) are copied from a drawing of one.
constexpr double SPRITE_MAX = 256;

struct Clip {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool misses(const Shape& s) const {
        double l = s.x, t = s.y, r = s.x + s.w, b = s.y + s.h;
        if (s.kind == Shape::Kind::Dot) l = s.x - s.r, t = s.y - s.r, r = s.x + s.r, b = s.y + s.r;
        return r < x1 || l > x2 || b < y1 || t > y2;
    }
};

void add_double(std::string& key, double v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); }
void add_rgb(std::string& key, const Rgb& c) {
    add_double(key, c.r);
    add_double(key, c.g);
    add_double(key, c.b);
}

// What a box looks like wherever it is: size, corner, fill, outline.
std::string box_key(const Shape& s) {
    std::string k;
    for (double v : {s.w, s.h, s.r, s.alpha, s.stroked ? s.line_width : -1.0}) add_double(k, v);
    add_rgb(k, s.fill);
    if (s.stroked) add_rgb(k, s.stroke);
    return k;
}
// An outline alone.
std::string ring_key(const Shape& s) {
    std::string k = "ring";
    for (double v : {s.w, s.h, s.r, s.line_width}) add_double(k, v);
    add_rgb(k, s.stroke);
    return k;
}
std::string text_key(const Shape& s) {
    std::string k = s.font;
    add_double(k, s.max_w);
    return k + s.text;
}

bool whole(double v) { return v == std::floor(v); }

// The outline of a box: a ring just inside its edge (crisp on whole
// pixels, nothing painted outside the box).
void ring_path(cairo_t* cr, const Shape& b, double x, double y) {
    const double lw = b.line_width;
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    rounded_rect(cr, x, y, b.w, b.h, b.r);
    rounded_rect(cr, x + lw, y + lw, b.w - 2 * lw, b.h - 2 * lw, b.r - lw);
}

// The inside of an outlined box. When the outline's corner covers the
// corner of the inner rectangle, a plain rectangle (much quicker) looks the
// same once the outline is on it.
void inner_path(cairo_t* cr, const Shape& b, double x, double y, bool outline_follows) {
    const double lw = b.line_width;
    const double r = std::min(b.r, std::min(b.w, b.h) * 0.5);
    if (outline_follows && lw >= r * (1 - M_SQRT1_2))
        cairo_rectangle(cr, x + lw, y + lw, b.w - 2 * lw, b.h - 2 * lw);
    else
        rounded_rect(cr, x + lw, y + lw, b.w - 2 * lw, b.h - 2 * lw, b.r - lw);
}

void draw_box(cairo_t* cr, const Shape& b, double x, double y) {
    if (!b.stroked) {
        rounded_rect(cr, x, y, b.w, b.h, b.r);
        set_color(cr, b.fill, b.alpha);
        cairo_fill(cr);
        return;
    }
    inner_path(cr, b, x, y, true);
    set_color(cr, b.fill, b.alpha);
    cairo_fill(cr);
    ring_path(cr, b, x, y);
    set_color(cr, b.stroke, 1);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// A small surface like the target (same device scale) with `fn` drawn in it.
template <class Fn>
cairo_surface_t* sprite(cairo_t* cr, const Shape& b, Fn fn) {
    cairo_surface_t* s = cairo_surface_create_similar(cairo_get_target(cr), CAIRO_CONTENT_COLOR_ALPHA,
                                                      static_cast<int>(std::ceil(b.w)), static_cast<int>(std::ceil(b.h)));
    cairo_t* c = cairo_create(s);
    fn(c);
    cairo_destroy(c);
    return s;
}

void blit(cairo_t* cr, cairo_surface_t* s, const Shape& b) {
    cairo_set_source_surface(cr, s, b.x, b.y);
    cairo_rectangle(cr, b.x, b.y, std::ceil(b.w), std::ceil(b.h));
    cairo_fill(cr);
}

// A width is set only on a text that is cut: a right-to-left line in a
// layout wider than itself would stand at the layout's right end, away from
// the place it was measured for.
void set_layout_text(PangoLayout* layout, const Shape& s) {
    PangoFontDescription* d = pango_font_description_from_string(s.font.c_str());
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, valid_utf8(is_rtl(layout) ? isolate_ranges(s.text) : s.text).c_str(), -1);
    pango_layout_set_width(layout, s.cut ? static_cast<int>(s.max_w * PANGO_SCALE) : -1);
    pango_layout_set_ellipsize(layout, s.cut ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
}

// The ten digits of a font as one run of glyphs of one width, or nothing
// (fallback fonts, digits of several widths).
class Digits {
public:
    Digits(PangoLayout* base, const std::string& font) {
        PangoLayout* l = pango_layout_new(pango_layout_get_context(base));
        Shape s;
        s.font = font;
        s.text = "0123456789";
        set_layout_text(l, s);
        PangoLayoutLine* line = pango_layout_get_line_readonly(l, 0);
        if (line && line->runs && !line->runs->next) {
            auto* run = static_cast<PangoGlyphItem*>(line->runs->data);
            const PangoGlyphString* g = run->glyphs;
            bool ok = g->num_glyphs == 10;
            for (int i = 0; ok && i < 10; ++i)
                ok = g->log_clusters[i] == i && g->glyphs[i].geometry.width == g->glyphs[0].geometry.width;
            if (ok) {
                for (int i = 0; i < 10; ++i) m_glyph[i] = g->glyphs[i];
                m_font = PANGO_FONT(g_object_ref(run->item->analysis.font));
                m_baseline = pango_layout_get_baseline(l) / static_cast<double>(PANGO_SCALE);
            }
        }
        g_object_unref(l);
    }
    ~Digits() {
        if (m_font) g_object_unref(m_font);
    }
    Digits(const Digits&) = delete;
    Digits& operator=(const Digits&) = delete;

    // Shows the number with its top-left corner at (x, y); false when the
    // font has no such digits.
    bool show(cairo_t* cr, const std::string& number, double x, double y) const {
        if (!m_font) return false;
        PangoGlyphString* g = pango_glyph_string_new();
        pango_glyph_string_set_size(g, static_cast<int>(number.size()));
        for (size_t i = 0; i < number.size(); ++i) {
            g->glyphs[i] = m_glyph[number[i] - '0'];
            g->log_clusters[i] = static_cast<int>(i);
        }
        cairo_move_to(cr, x, y + m_baseline);
        pango_cairo_show_glyph_string(cr, m_font, g);
        pango_glyph_string_free(g);
        return true;
    }

private:
    PangoFont* m_font = nullptr;
    PangoGlyphInfo m_glyph[10] = {};
    double m_baseline = 0;
};

}  // namespace

void paint(cairo_t* cr, PangoLayout* layout, const Drawing& d) {
    // Only what meets the area being drawn (GTK clips to what is exposed).
    Clip clip;
    cairo_clip_extents(cr, &clip.x1, &clip.y1, &clip.x2, &clip.y2);
    // Copies of a surface land on whole pixels only under a whole-pixel
    // translation; otherwise every box is drawn as a path.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const bool aligned = m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && whole(m.x0) && whole(m.y0);

    std::unordered_map<std::string, int> count;
    // Where a box may be copied from a drawing of it.
    auto copyable = [aligned](const Shape& s) {
        return aligned && whole(s.x) && whole(s.y) && s.w <= SPRITE_MAX && s.h <= SPRITE_MAX;
    };
    for (const Shape& s : d.shapes) {
        if (clip.misses(s)) continue;
        if (s.kind == Shape::Kind::Box && copyable(s)) {
            ++count[box_key(s)];
            if (s.stroked) ++count[ring_key(s)];
        } else if (s.kind == Shape::Kind::Text) {
            ++count[text_key(s)];
        }
    }
    std::unordered_map<std::string, cairo_surface_t*> sprites;
    std::unordered_map<std::string, PangoLayout*> layouts;
    std::unordered_map<std::string, std::unique_ptr<Digits>> digits;

    for (const Shape& s : d.shapes) {
        if (clip.misses(s)) continue;
        switch (s.kind) {
            case Shape::Kind::Box: {
                if (s.w <= 0 || s.h <= 0) break;  // nothing to paint
                if (!copyable(s)) {
                    draw_box(cr, s, s.x, s.y);
                    break;
                }
                std::string key = box_key(s);
                if (count[key] >= REPEATED) {
                    auto [it, fresh] = sprites.try_emplace(key, nullptr);
                    if (fresh) it->second = sprite(cr, s, [&](cairo_t* c) { draw_box(c, s, 0, 0); });
                    blit(cr, it->second, s);
                    break;
                }
                if (!s.stroked || count[ring_key(s)] < REPEATED) {
                    draw_box(cr, s, s.x, s.y);
                    break;
                }
                // Its own fill, the shared outline.
                inner_path(cr, s, s.x, s.y, true);
                set_color(cr, s.fill, s.alpha);
                cairo_fill(cr);
                auto [it, fresh] = sprites.try_emplace(ring_key(s), nullptr);
                if (fresh)
                    it->second = sprite(cr, s, [&](cairo_t* c) {
                        ring_path(c, s, 0, 0);
                        set_color(c, s.stroke, 1);
                        cairo_fill(c);
                    });
                blit(cr, it->second, s);
                break;
            }
            case Shape::Kind::Dot:
                cairo_new_sub_path(cr);
                cairo_arc(cr, s.x, s.y, s.r, 0, 2 * M_PI);
                set_color(cr, s.fill, s.alpha);
                cairo_fill(cr);
                break;
            case Shape::Kind::Text: {
                if (!layout) break;
                set_color(cr, s.fill, s.alpha);
                std::string key = text_key(s);
                if (count[key] < REPEATED && s.max_w <= 0 && util::all_digits(s.text)) {
                    auto [it, fresh] = digits.try_emplace(s.font, nullptr);
                    if (fresh) it->second = std::make_unique<Digits>(layout, s.font);
                    if (it->second->show(cr, s.text, s.x, s.y)) break;
                }
                PangoLayout* l = layout;
                if (count[key] >= REPEATED) {
                    auto [it, fresh] = layouts.try_emplace(key, nullptr);
                    if (fresh) {
                        it->second = pango_layout_new(pango_layout_get_context(layout));
                        set_layout_text(it->second, s);
                    }
                    l = it->second;
                } else {
                    set_layout_text(layout, s);
                }
                cairo_move_to(cr, s.x, s.y);
                pango_cairo_show_layout(cr, l);
                break;
            }
        }
    }
    for (auto& s : sprites) cairo_surface_destroy(s.second);
    for (auto& l : layouts) g_object_unref(l.second);
}

}  // namespace ui
