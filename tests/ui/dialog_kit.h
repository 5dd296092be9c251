// Driving the window's modal dialogs from inside their nested main loops:
// each dialog that shows up is handed to the next step of the test, which
// looks at it, changes its controls and answers it.
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app_kit.h"
#include "screen_kit.h"

namespace uikit {

// Hands every dialog that is mapped to the next step, in the order they
// appear. A step runs from an idle callback of its own, so it may open a
// further dialog (which runs its own nested loop and goes to the step after)
// and return when that one is closed. A dialog for which no step is left is
// closed at once, and counted in `unexpected`.
class DialogSteps {
public:
    using Step = std::function<void(GtkWidget* dialog)>;
    explicit DialogSteps(std::vector<Step> steps)
        : m_steps(steps.begin(), steps.end()), m_source(g_timeout_add(100, &DialogSteps::poll, this)) {}
    ~DialogSteps() {
        g_source_remove(m_source);
        // a step still scheduled must not run after the test's locals are gone
        for (Pending* p : m_pending) p->owner = nullptr;
    }
    DialogSteps(const DialogSteps&) = delete;
    DialogSteps& operator=(const DialogSteps&) = delete;

    // The dialogs handed out so far, in order (they may be destroyed).
    const std::vector<std::string>& titles() const { return m_titles; }
    int unexpected() const { return m_unexpected; }
    bool done() const { return m_steps.empty() && m_running == 0; }

private:
    struct Pending {
        DialogSteps* owner;
        GtkWidget* dialog;
        Step step;
    };
    static gboolean poll(gpointer data) {
        auto* self = static_cast<DialogSteps*>(data);
        for (GtkWidget* w : toplevels()) {
            if (!GTK_IS_DIALOG(w) || !gtk_widget_get_mapped(w) || g_object_get_data(G_OBJECT(w), "dialog-steps"))
                continue;
            g_object_set_data(G_OBJECT(w), "dialog-steps", w);
            // What it shows stays readable (dialog_screenshot) whatever
            // window of another test covers it.
            keep_pixels_off_screen(w);
            gtk_widget_queue_draw(w);
            self->m_titles.push_back(gtk_window_get_title(GTK_WINDOW(w)) ? gtk_window_get_title(GTK_WINDOW(w)) : "");
            if (self->m_steps.empty()) {
                ++self->m_unexpected;
                gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CLOSE);
                continue;
            }
            auto* p = new Pending{self, w, std::move(self->m_steps.front())};
            self->m_steps.pop_front();
            self->m_pending.push_back(p);
            ++self->m_running;
            g_idle_add(&DialogSteps::run_step, p);
        }
        return G_SOURCE_CONTINUE;
    }
    static gboolean run_step(gpointer data) {
        auto* p = static_cast<Pending*>(data);
        if (p->owner) {
            DialogSteps* owner = p->owner;
            settle(40);  // laid out and drawn (the poll leaves gaps of 100 ms)
            p->step(p->dialog);
            if (p->owner) {
                --owner->m_running;
                auto& list = owner->m_pending;
                for (size_t i = 0; i < list.size(); ++i)
                    if (list[i] == p) list.erase(list.begin() + static_cast<long>(i));
            }
        }
        delete p;
        return G_SOURCE_REMOVE;
    }

    std::deque<Step> m_steps;
    std::vector<Pending*> m_pending;
    std::vector<std::string> m_titles;
    int m_running = 0;
    int m_unexpected = 0;
    guint m_source;
};

// Saves a PNG of what the X server shows of the dialog under the artifacts
// folder (a tree view's column headers, in windows of their own, only show
// there); false when there is no such folder.
inline bool dialog_screenshot(GtkWidget* dialog, const std::string& name) {
    std::string dir = artifacts_dir();
    if (dir.empty()) return false;
    settle(40);
    Picture shot(on_screen(dialog, {0, 0, gtk_widget_get_allocated_width(dialog),
                                    gtk_widget_get_allocated_height(dialog)}));
    return cairo_surface_write_to_png(shot.s, (dir + "/" + name).c_str()) == CAIRO_STATUS_SUCCESS;
}

// The labels below `root` in widget order.
inline std::vector<GtkWidget*> labels_in(GtkWidget* root) {
    return find_all(root, [](GtkWidget* w) { return GTK_IS_LABEL(w); });
}

// The button of the dialog's action area that gives `response`.
inline GtkWidget* response_button(GtkWidget* dialog, int response) {
    return gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
}

// The dialog's own box in its content area (which also holds the buttons).
inline GtkWidget* content_of(GtkWidget* dialog) {
    for (GtkWidget* w : children(gtk_dialog_get_content_area(GTK_DIALOG(dialog))))
        if (!GTK_IS_BUTTON_BOX(w)) return w;
    return nullptr;
}

}  // namespace uikit
