/*
 * Produces two pictures of one part of a widget for comparison: the pixels the X server holds and
 * a fresh paint. The rectangle from visible_part, in the widget's own coordinates, can go to both
 * on_screen and painted_now, which size their surfaces alike. Redirection has to come before the
 * reading it is meant to protect.
 */
#include "screen_kit.h"

#include "ui_kit.h"
// After the test framework: the X11 headers define names (None, Bool) it uses.
#include <X11/extensions/Xcomposite.h>
#include <gdk/gdkx.h>

namespace uikit {

bool keep_pixels_off_screen(GtkWidget* window) {
    GdkWindow* win = gtk_widget_get_window(window);
    if (!win || !GDK_IS_X11_WINDOW(win)) return false;
    // Automatic redirection leaves the server to copy the window's contents to the screen itself,
    // so no compositing manager is needed.
    XCompositeRedirectWindow(GDK_WINDOW_XDISPLAY(win), GDK_WINDOW_XID(win), CompositeRedirectAutomatic);
    return true;
}

GdkRectangle visible_part(GtkWidget* w) {
    GtkWidget* view = gtk_widget_get_ancestor(w, GTK_TYPE_VIEWPORT);
    GdkRectangle part{0, 0, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)};
    if (!view) return part;
    int vx = 0, vy = 0;
    // The viewport's corner seen from `w`: with the page scrolled down by 300, vy is 300, and a
    // 400 high view covers rows 300 to 699 of `w`.
    gtk_widget_translate_coordinates(view, w, 0, 0, &vx, &vy);
    GdkRectangle v{vx, vy, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)};
    GdkRectangle out{0, 0, 0, 0};
    if (!gdk_rectangle_intersect(&part, &v, &out)) return {0, 0, 0, 0};
    return out;
}

cairo_surface_t* on_screen(GtkWidget* w, const GdkRectangle& part) {
    GtkWidget* top = gtk_widget_get_toplevel(w);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(w, top, part.x, part.y, &x, &y);
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(part.width, 1), std::max(part.height, 1));
    // When the read gives no pixbuf, the surface stays fully transparent.
    if (GdkPixbuf* pb = gdk_pixbuf_get_from_window(gtk_widget_get_window(top), x, y, part.width, part.height)) {
        cairo_t* cr = cairo_create(s);
        gdk_cairo_set_source_pixbuf(cr, pb, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        g_object_unref(pb);
    }
    cairo_surface_flush(s);
    return s;
}

cairo_surface_t* painted_now(GtkWidget* area, const GdkRectangle& part) {
    GtkWidget* frame = area;
    while (frame && !has_class(frame, "card")) frame = gtk_widget_get_parent(frame);
    if (!frame) return nullptr;
    cairo_surface_t* whole = render(frame);
    int ax = 0, ay = 0;
    gtk_widget_translate_coordinates(area, frame, part.x, part.y, &ax, &ay);
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(part.width, 1), std::max(part.height, 1));
    cairo_t* cr = cairo_create(s);
    // The negative offset brings frame pixel (ax, ay) to the origin: with ax = 22 and ay = 60,
    // pixel (22, 60) lands on (0, 0).
    cairo_set_source_surface(cr, whole, -ax, -ay);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(whole);
    cairo_surface_flush(s);
    return s;
}

}  // namespace uikit
