// The about and licences dialogs, and the parts all dialogs share. Every
// dialog is built anew at each opening, runs modally in a nested main loop
// (the tick goes on) and is destroyed when it returns.
#include "dialogs.h"

#include "about.h"
#include "app.h"
#include "cards_parts.h"
#include "i18n.h"
#include "licenses_data.h"
#include "util.h"
#include "version.h"

namespace dialogs {

// The caller fills the dialog before anything is shown. GTK owns a toplevel window, so the pointer
// returned here is not a reference to release: gtk_widget_destroy ends the dialog, which run_once
// does for its callers.
GtkWidget* new_dialog(const std::string& title, GtkWindow* parent) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // A parent that closes takes the dialog with it even in the middle of gtk_dialog_run, which is
    // the case run_once holds its own reference for.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    return dialog;
}

GtkWidget* content_box(GtkWidget* dialog, int spacing, int side, int top, int bottom) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, spacing);
    gtk_widget_set_margin_start(box, side);
    gtk_widget_set_margin_end(box, side);
    gtk_widget_set_margin_top(box, top);
    gtk_widget_set_margin_bottom(box, bottom);
    // Packed to expand and fill, so that spare height in a resizable dialog reaches the box and,
    // through it, a child that expands too, such as the component list.
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);
    return box;
}

GtkWidget* dialog_box(GtkWidget* dialog) { return content_box(dialog, 10, 18, 14, 10); }

// The repair comes first because g_markup_escape_text expects valid UTF-8. Quotes are escaped as
// well as angle brackets and ampersands, so the result also fits inside an attribute value such as
// a link's address. Escape a text once only: a second pass would make the entities themselves
// visible.
std::string escaped(const std::string& text) {
    std::string valid = ui::valid_utf8(text);
    gchar* e = g_markup_escape_text(valid.c_str(), static_cast<gssize>(valid.size()));
    std::string out = e ? e : valid;
    g_free(e);
    return out;
}

int run_once(GtkWidget* dialog) {
    // Destroying the dialog, by its parent or below, drops GTK's reference. This one keeps the
    // memory valid until the last unref, so the destroy call after the run is harmless even when
    // the dialog is already gone.
    g_object_ref(dialog);
    // Not the first selectable text or list row: the keyboard starts on Close.
    if (GtkWidget* close = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE))
        gtk_window_set_focus(GTK_WINDOW(dialog), close);
    gtk_widget_show_all(dialog);
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    // The child widgets go too, so a caller has only the response to work with afterwards.
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    return response;
}

}  // namespace dialogs

namespace {

using ui::add_class;
using dialogs::escaped;

// ---- About ------------------------------------------------------------------

// One centred line of the about dialog, from Pango markup.
GtkWidget* about_line(GtkWidget* box, const std::string& markup, bool dim) {
    GtkWidget* label = gtk_label_new(nullptr);
    // The markup must be well formed, or GTK warns and leaves the label without its text. Callers
    // therefore build it from escaped() or span().
    gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    // Selectable text can take the keyboard focus, which is why run_once moves the focus to Close.
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    if (dim) add_class(label, "dim-text");
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    return label;
}

// Only the text is escaped. The attributes go in as they are, so they must be literals from the
// code, and spans cannot be nested through this function: inner tags would appear as text.
std::string span(const char* attributes, const std::string& text) {
    return std::string("<span ") + attributes + ">" + escaped(text) + "</span>";
}

void about_separator(GtkWidget* box, int above, int below) {
    GtkWidget* sep = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_widget_set_margin_top(sep, above);
    gtk_widget_set_margin_bottom(sep, below);
    gtk_box_pack_start(GTK_BOX(box), sep, FALSE, FALSE, 0);
}

// ---- Licences ---------------------------------------------------------------

// A note of the licences dialog: running text, wrapped, from the start.
void note(GtkWidget* box, const std::string& text, bool dim) {
    GtkWidget* label = gtk_label_new(nullptr);
    // The text passes through span, so callers hand over plain text here, unlike about_line, which
    // takes finished markup.
    gtk_label_set_markup(GTK_LABEL(label), span(dim ? "size=\"small\"" : "size=\"medium\"", text).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    // Breaks inside a word when it is too long for a line, as a directory path without spaces can
    // be.
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    // The label asks for the width of 52 characters and, by its natural size, for no more than 72.
    // Without the upper limit a long note would ask for room to stand on a single line.
    gtk_label_set_width_chars(GTK_LABEL(label), 52);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 72);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    if (dim) add_class(label, "dim-text");
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
}

// The components as a two-column list in a scrolled window.
GtkWidget* component_list() {
    GtkListStore* store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
    for (const licenses_data::Component& c : licenses_data::COMPONENTS) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        // The store copies both strings. The closing -1 ends the column list and must stay, since
        // the function takes variable arguments and would read on without it.
        gtk_list_store_set(store, &it, 0, c.name, 1, c.license, -1);
    }
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);  // the view holds the only reference
    // Otherwise typing in the list would open GTK's search popup.
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
    // The order must match the store's columns: title 0 stands above the names, title 1 above the
    // licences.
    const char* titles[] = {tr("col.component"), tr("col.license")};
    for (int i = 0; i < 2; ++i)
        gtk_tree_view_append_column(GTK_TREE_VIEW(view),
                                    gtk_tree_view_column_new_with_attributes(titles[i], gtk_cell_renderer_text_new(),
                                                                             "text", i, nullptr));
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    // Keeps the list readable between the notes: 340 of the 540 px the licences dialog asks for by
    // default.
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scrolled), 340);
    gtk_widget_set_vexpand(scrolled, TRUE);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    return scrolled;
}

// A path as the user reads it: in UTF-8 whatever the file-name encoding,
// and in a right-to-left sentence isolated as left-to-right text, so that
// its slashes stay where they belong.
std::string isolated_path(const std::string& path) {
    // Bytes that cannot be converted are replaced, so the result is for reading only and must not
    // be used to open the directory.
    gchar* shown = g_filename_display_name(path.c_str());
    std::string out = shown ? shown : path;
    g_free(shown);
    // U+2066 starts a left-to-right isolate and U+2069 ends it. Without them the leading slash of
    // a path like /usr/share could move to the other end in a right-to-left sentence.
    return I18n::instance().is_rtl() ? "\u2066" + out + "\u2069" : out;
}

}  // namespace

// Everything is packed from the top down, so the order of the calls is the layout.
void App::action_about() {
    GtkWidget* dialog = dialogs::new_dialog(util::strip_mnemonic(tr("menu.about")), GTK_WINDOW(m_window));
    gtk_dialog_add_button(GTK_DIALOG(dialog), tr("dialog.close"), GTK_RESPONSE_CLOSE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);

    GtkWidget* box = dialogs::content_box(dialog, 3, 26, 18, 10);

    // Without a logo the dialog simply starts with the program's name.
    if (GdkPixbuf* logo = Header::logo(128)) {
        GtkWidget* image = gtk_image_new_from_pixbuf(logo);
        // The image holds its own reference to the picture, so the one obtained here is given
        // back.
        g_object_unref(logo);
        gtk_widget_set_margin_bottom(image, 8);
        gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
    }

    about_line(box, span("size=\"x-large\" weight=\"bold\"", APP_NAME), false);
    about_line(box,
               span("size=\"small\"", std::string(tr("f.version")) + " " + APP_VERSION + "  ·  " + tr("f.build") + " " +
                                          APP_BUILD),
               true);
    std::string kind = about::package_kind();
    if (!kind.empty()) about_line(box, span("size=\"small\"", kind), true);
    about_separator(box, 10, 8);
    about_line(box, span("size=\"small\"", tr("about.comment")), true);
    about_separator(box, 10, 8);
    about_line(box, escaped(about::author()), false);
    about_line(box, span("size=\"small\"", about::MAKER), true);
    about_line(box, span("size=\"small\"", about::copyright()), true);
    const std::string web = about::website(), mail = about::support_mail();
    // The link keeps the full address and only the shown text loses its scheme. GtkLabel opens
    // links itself, so no handler is connected.
    about_line(box, "<a href=\"" + escaped(web) + "\">" + escaped(about::without_scheme(web)) + "</a>", false);
    // The span goes inside the link as finished markup; escaping it again would show its tags.
    about_line(box, "<a href=\"mailto:" + escaped(mail) + "\">" + span("size=\"small\"", mail) + "</a>", false);
    about_separator(box, 12, 8);
    about_line(box, span("size=\"small\" weight=\"bold\"", tr("about.disclaimer_title")), true);
    GtkWidget* disclaimer = about_line(box, span("size=\"x-small\"", tr("about.disclaimer")), true);
    gtk_label_set_line_wrap(GTK_LABEL(disclaimer), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(disclaimer), 52);
    // Undoes what about_line set, so this text cannot take the focus.
    gtk_label_set_selectable(GTK_LABEL(disclaimer), FALSE);
    // Its own width, not the dialog's: so it wraps at 52 characters.
    gtk_widget_set_halign(disclaimer, GTK_ALIGN_CENTER);

    GtkWidget* licenses = gtk_button_new_with_label(tr("dialog.licenses"));
    gtk_widget_set_margin_top(licenses, 14);
    gtk_widget_set_halign(licenses, GTK_ALIGN_CENTER);
    // Above the about dialog, which stays open below it.
    g_signal_connect(licenses, "clicked", G_CALLBACK(+[](GtkWidget* button, gpointer app) {
                         // The button's toplevel is the about dialog, which becomes the parent.
                         // The call returns only when the licences dialog has closed, and the
                         // about dialog's own loop waits until then.
                         static_cast<App*>(app)->action_licenses(GTK_WINDOW(gtk_widget_get_toplevel(button)));
                     }),
                     this);
    gtk_box_pack_start(GTK_BOX(box), licenses, FALSE, FALSE, 0);

    dialogs::run_once(dialog);
}

void App::action_licenses(GtkWindow* parent) {
    GtkWidget* dialog = dialogs::new_dialog(tr("dialog.licenses"), parent);
    gtk_dialog_add_button(GTK_DIALOG(dialog), tr("dialog.close"), GTK_RESPONSE_CLOSE);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 620, 540);
    GtkWidget* box = dialogs::dialog_box(dialog);

    note(box, tr("about.disclaimer"), true);
    note(box, tr("licenses.intro"), false);
    // The only child packed to expand: when the user enlarges the window the list grows and the
    // notes keep their height.
    gtk_box_pack_start(GTK_BOX(box), component_list(), TRUE, TRUE, 0);
    note(box, I18n::instance().trf("licenses.others", licenses_data::OTHER_COUNT), true);
    std::string dir = about::license_dir();
    // The path is isolated before it goes into the sentence, and note() escapes the whole
    // afterwards, so the directory must not be escaped here.
    note(box, dir.empty() ? std::string(tr("licenses.texts_online"))
                          : I18n::instance().trf("licenses.texts_at", isolated_path(dir)),
         true);

    dialogs::run_once(dialog);
}
