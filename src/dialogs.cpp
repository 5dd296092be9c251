// The dialogs of the window: about, licences, settings, colours and the snap
// permission notice. The dialogs are built in their own change; until then
// the menu entries that open them do nothing.
#include "app.h"

void App::action_about() {}

void App::action_licenses(GtkWindow*) {}

void App::action_settings() {}

void App::action_colors() {}

void App::show_permission_notice(bool) {}
