// Entry of the window module: one App on this stack, whose run() gives the
// exit status. The executable calls it for the window mode (main.cpp).
#include "app.h"

extern "C" __attribute__((visibility("default"))) int corvella_window_main(int argc, char** argv) {
    App app;
    return app.run(argc, argv);
}
