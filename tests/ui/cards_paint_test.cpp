// Painting a drawing: the quick ways for repeated boxes, outlines, texts and
// numbers give the picture that painting every shape on its own gives, and
// a clip leaves everything outside it untouched.
#include <cmath>

#include "cards_draw.h"
#include "drawing_kit.h"
#include "ui_kit.h"

namespace {

using namespace uikit;
using ui::Drawing;
using ui::Shape;

// Every shape on its own: boxes as paths with the outline stroked inside
// the edge, texts laid out one by one.
void paint_plainly(cairo_t* cr, PangoLayout* layout, const Drawing& d) {
    for (const Shape& s : d.shapes) {
        switch (s.kind) {
            case Shape::Kind::Box:
                if (s.stroked) {
                    double in = s.line_width / 2;
                    ui::rounded_rect(cr, s.x + in, s.y + in, s.w - 2 * in, s.h - 2 * in, s.r - in);
                    ui::set_color(cr, s.fill, s.alpha);
                    cairo_fill_preserve(cr);
                    ui::set_color(cr, s.stroke, 1);
                    cairo_set_line_width(cr, s.line_width);
                    cairo_stroke(cr);
                } else {
                    ui::rounded_rect(cr, s.x, s.y, s.w, s.h, s.r);
                    ui::set_color(cr, s.fill, s.alpha);
                    cairo_fill(cr);
                }
                break;
            case Shape::Kind::Dot:
                cairo_new_sub_path(cr);
                cairo_arc(cr, s.x, s.y, s.r, 0, 2 * M_PI);
                ui::set_color(cr, s.fill, s.alpha);
                cairo_fill(cr);
                break;
            case Shape::Kind::Text:
                ui::draw_text(cr, layout, s.font, s.text, s.x, s.y, s.fill, s.alpha, s.max_w);
                break;
        }
    }
}

// A drawing with all the cases: large boxes, boxes alike, outlines alike
// around fills of their own, boxes off the pixel grid, repeated and single
// texts, numbers, a cut text, dots and an empty box.
Drawing sample(PangoLayout* layout) {
    Drawing d;
    const Rgb fill{0.93, 0.93, 0.94}, stroke{0.6, 0.6, 0.65}, text{0.1, 0.1, 0.1};
    // Large boxes, outlined and translucent, drawn in parts.
    d.outlined_box(170, 4, 140, 70, 5, Rgb{0.8, 0.85, 0.95}, stroke, 1);
    d.box(240, 20, 64, 100, 6, Rgb{0.9, 0.5, 0.1}, 0.5);
    for (int i = 0; i < 12; ++i) d.outlined_box(4 + 40 * (i % 6), 4 + 36 * (i / 6), 36, 32, 4, fill, stroke, 1);
    for (int i = 0; i < 10; ++i)
        d.outlined_box(4 + 14 * i, 80, 12, 12, 3, Rgb{0.1 * i, 0.9 - 0.08 * i, 0.3}, stroke, 1);
    for (int i = 0; i < 6; ++i) d.box(8 + 40 * i, 28, 28 * (i + 1) / 6.0, 5, 2.5, Rgb{0.9, 0.3, 0.2}, 1);
    d.box(3.5, 100.25, 50, 10, 3, Rgb{0.2, 0.4, 0.8}, 1);
    d.box(60, 100, 40, 12, 4, Rgb{0.5, 0.5, 0.5}, 0.3);
    d.box(110, 100, 0, 12, 4, Rgb{1, 0, 0}, 1);
    d.dot(150, 106, 4, Rgb{0.2, 0.7, 0.3});
    for (int i = 0; i < 6; ++i) d.text(layout, ui::ui_font(7, false), "HT", 22 + 40 * i, 6, text);
    for (int i = 0; i < 12; ++i)
        d.text(layout, ui::num_font(8, true), std::to_string(i * 97), 8 + 40 * (i % 6), 6 + 36 * (i / 6), text);
    d.text(layout, ui::ui_font(9, false), "A text that is cut at its width", 170, 98, text, 70);
    d.text(layout, ui::num_font(9, false), "2.60 GHz", 170, 80, text);
    return d;
}

cairo_surface_t* blank(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

int channel(cairo_surface_t* s, int x, int y, int shift) { return (pixel_at(s, x, y) >> shift) & 255; }

TEST(DrawnPainting, QuickPaintingLooksLikePaintingEveryShape) {
    ASSERT_TRUE(gtk_ready());
    for (double dpi : {96.0, 144.0}) {
        SCOPED_TRACE(dpi);
        TextLayout t(dpi);
        Drawing d = sample(t.layout);
        cairo_surface_t* quick = blank(320, 130);
        cairo_surface_t* plain = blank(320, 130);
        cairo_t* cr = cairo_create(quick);
        ui::paint(cr, t.layout, d);
        cairo_destroy(cr);
        cr = cairo_create(plain);
        paint_plainly(cr, t.layout, d);
        cairo_destroy(cr);
        Difference diff = difference(quick, plain, 40, false);
        EXPECT_LT(diff.mean, 0.2);
        EXPECT_LE(diff.far, 2) << "edge pixels may differ a little, no more";
        // The shared outline lies on every coloured box.
        EXPECT_EQ(channel(quick, 4 + 14 * 7, 86, 16), channel(plain, 4 + 14 * 7, 86, 16));
        cairo_surface_destroy(quick);
        cairo_surface_destroy(plain);
    }
}

TEST(DrawnPainting, AClipLeavesTheRestAlone) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    Drawing d = sample(t.layout);
    cairo_surface_t* whole = blank(320, 130);
    cairo_t* cr = cairo_create(whole);
    ui::paint(cr, t.layout, d);
    cairo_destroy(cr);
    cairo_surface_t* part = blank(320, 130);
    cr = cairo_create(part);
    cairo_rectangle(cr, 0, 40, 320, 50);
    cairo_clip(cr);
    ui::paint(cr, t.layout, d);
    cairo_destroy(cr);
    cairo_surface_t* white = blank(320, 130);
    // Rows inside the clip as the whole painting, rows outside untouched.
    for (int y : {45, 60, 85})
        for (int x = 0; x < 320; ++x) ASSERT_EQ(channel(part, x, y, 8), channel(whole, x, y, 8)) << x << "," << y;
    for (int y : {10, 30, 95, 110})
        for (int x = 0; x < 320; ++x) ASSERT_EQ(channel(part, x, y, 8), channel(white, x, y, 8)) << x << "," << y;
    cairo_surface_destroy(whole);
    cairo_surface_destroy(part);
    cairo_surface_destroy(white);
}

// Boxes copied from one drawing land where they belong under a translation
// by whole pixels (as GTK gives a widget) and at a device scale of 2.
TEST(DrawnPainting, CopiesFollowTranslationAndScale) {
    ASSERT_TRUE(gtk_ready());
    TextLayout t;
    Drawing d;
    for (int i = 0; i < 5; ++i) d.outlined_box(10 + 20 * i, 10, 16, 16, 3, Rgb{0.2, 0.6, 0.9}, Rgb{0, 0, 0}, 1);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        cairo_surface_t* quick = blank(int(220 * scale), int(60 * scale));
        cairo_surface_t* plain = blank(int(220 * scale), int(60 * scale));
        cairo_surface_set_device_scale(quick, scale, scale);
        cairo_surface_set_device_scale(plain, scale, scale);
        for (auto [s, fn] : {std::pair{quick, true}, std::pair{plain, false}}) {
            cairo_t* cr = cairo_create(s);
            cairo_translate(cr, 7, 13);
            fn ? ui::paint(cr, t.layout, d) : paint_plainly(cr, t.layout, d);
            cairo_destroy(cr);
        }
        Difference diff = difference(quick, plain, 40, false);
        EXPECT_LT(diff.mean, 0.2);
        EXPECT_LE(diff.far, 2);
        cairo_surface_destroy(quick);
        cairo_surface_destroy(plain);
    }
}

}  // namespace
