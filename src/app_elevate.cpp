// Elevation from the window: a second copy of the program, started through
// pkexec or sudo, reads what only root may read; its answer becomes the
// privileged record and every page is collected again.
#include "app.h"
#include "hw/root_data.h"
#include "i18n.h"

// Asks elevate::plan whether a child can be started, then starts it and returns; the result
// arrives later through on_elevate_done and ends in elevate_finished. m_elevating is true from a
// successful start until then, so a second request in between does nothing.
void App::action_elevate() {
    if (m_elevating) return;
    elevate::Plan plan = elevate::plan();
    switch (plan.refusal) {
        case elevate::Refusal::Sandboxed:
            set_status(tr("status.elevate_unavailable"));
            elevate_error_dialog(tr("status.elevate_unavailable"), tr("msg.elevate_sandboxed"));
            return;
        case elevate::Refusal::NoExecutable:
            set_status(tr("status.elevate_failed"));
            return;
        case elevate::Refusal::NoHelper:
            set_status(tr("status.elevate_unavailable"));
            elevate_error_dialog(tr("status.elevate_unavailable"), "");
            return;
        case elevate::Refusal::None: break;
    }
    std::string error;
    // A failed start takes the same path as a finished child: the error travels in a Finished
    // record, and elevate_finished judges and reports it.
    if (!elevate::start(plan.argv, &App::on_elevate_done, this, error)) {
        elevate::Finished f;
        f.spawn_error = error;
        elevate_finished(f);
        return;
    }
    // Set only after the start succeeded, so a refusal leaves the action open for another try.
    m_elevating = true;
    set_status(tr("status.elevating"));
}

// `data` is the App that action_elevate passed to elevate::start.
void App::on_elevate_done(void* data, const elevate::Finished& finished) {
    static_cast<App*>(data)->elevate_finished(finished);
}

// Clears the flag before judging, so every verdict allows a new attempt.
void App::elevate_finished(const elevate::Finished& finished) {
    m_elevating = false;
    elevate::Outcome o = elevate::judge(finished, hw::RootData::instance());
    switch (o.verdict) {
        case elevate::Verdict::Adopted:
            // The pages are collected again before the status text is set. That text lasts until
            // the next tick rewrites the status line.
            refresh();
            set_status(o.status);
            return;
        case elevate::Verdict::Cancelled: set_status(o.status); return;
        case elevate::Verdict::Failed:
            set_status(o.status);
            elevate_error_dialog(tr("status.elevate_failed"), o.detail);
            return;
    }
}

void App::elevate_error_dialog(const std::string& text, const std::string& detail) {
    // The text goes in as a "%s" argument, so a percent sign in it is not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(m_window),
                                               GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", ui::valid_utf8(text).c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), tr("dialog.close"), GTK_RESPONSE_CLOSE);
    if (!detail.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", ui::valid_utf8(detail).c_str());
    // Runs a nested main loop until the dialog is answered, so ticks go on meanwhile; the dialog
    // must then be destroyed here.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

void App::on_elevate_clicked(GtkWidget*, gpointer data) { static_cast<App*>(data)->action_elevate(); }
