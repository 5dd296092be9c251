// The settings dialog. Built in its own change, once the switching it calls
// is in place; until then the menu entry opens nothing.
#include "app.h"

void App::action_settings() {}
