// Finding shapes in a drawing, for the tests of the drawn cards.
#pragma once

#include <string>
#include <vector>

#include "cards_draw.h"

namespace drawkit {

inline std::vector<const ui::Shape*> shapes_of(const ui::Drawing& d, ui::Shape::Kind kind) {
    std::vector<const ui::Shape*> out;
    for (const ui::Shape& s : d.shapes)
        if (s.kind == kind) out.push_back(&s);
    return out;
}

// The first text shape showing `text`, or null.
inline const ui::Shape* text_shape(const ui::Drawing& d, const std::string& text) {
    for (const ui::Shape& s : d.shapes)
        if (s.kind == ui::Shape::Kind::Text && s.text == text) return &s;
    return nullptr;
}

// `d` painted on a transparent image `w` px wide and `extra` px taller than
// the drawing's height (free it with cairo_surface_destroy).
inline cairo_surface_t* painted(const ui::Drawing& d, PangoLayout* layout, int w, int extra) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, static_cast<int>(d.height) + extra);
    cairo_t* cr = cairo_create(s);
    ui::paint(cr, layout, d);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
}

}  // namespace drawkit
