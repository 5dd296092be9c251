// What the X server shows of a widget, for window tests that check the
// picture on screen rather than a fresh paint: a card that was never
// repainted still shows its old picture there.
#pragma once

#include <gtk/gtk.h>

namespace uikit {

// Asks the X server to keep the pixels of this realized top-level window
// off screen, as a compositing window manager has it: windows of other
// tests that run at the same time and cover it then do not reach them, and
// reading the window gives what it shows. False when it is no X11 window.
bool keep_pixels_off_screen(GtkWidget* window);
// The part of `w` inside its scrolled page's viewport (all of it outside
// one), in w's coordinates; empty when none shows.
GdkRectangle visible_part(GtkWidget* w);
// What the X server shows of `part` of `w` now (ARGB32, opaque; free it
// with cairo_surface_destroy).
cairo_surface_t* on_screen(GtkWidget* w, const GdkRectangle& part);
// An image surface (from on_screen, painted_now) freed at the end of the scope.
struct Picture {
    cairo_surface_t* s;
    explicit Picture(cairo_surface_t* surface) : s(surface) {}
    ~Picture() { cairo_surface_destroy(s); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};
// What painting `part` of a card's drawing area afresh gives now: the card
// frame around it (style class "card") drawn whole onto an image, cut to
// the part. Null outside a card.
cairo_surface_t* painted_now(GtkWidget* area, const GdkRectangle& part);

}  // namespace uikit
