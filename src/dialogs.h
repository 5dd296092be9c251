// The parts the window's dialogs share (the dialogs themselves are App
// operations, in dialogs*.cpp).
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace dialogs {

// A new dialog titled `title`, modal, transient for `parent` and destroyed
// with it; the caller adds its buttons (gtk_dialog_add_button).
GtkWidget* new_dialog(const std::string& title, GtkWindow* parent);
// A vertical box with `spacing` between its children and margins of `side`
// px at the start and end, `top` and `bottom` px, added to the dialog's
// content area.
GtkWidget* content_box(GtkWidget* dialog, int spacing, int side, int top, int bottom);
// The content box of the licences, settings and colours dialogs: spacing
// 10; margins 18 px at the sides, 14 px above, 10 px below.
GtkWidget* dialog_box(GtkWidget* dialog);
// `text` made valid UTF-8 and escaped for Pango markup: every text that goes
// into markup passes through here, translations and settings of the build
// included.
std::string escaped(const std::string& text);
// Shows the dialog with all its children, runs it until any response and
// destroys it; returns the response. The dialog stays valid meanwhile even
// when its parent goes and takes it along (GTK_RESPONSE_NONE then).
int run_once(GtkWidget* dialog);

}  // namespace dialogs
