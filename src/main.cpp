// Program entry. The crash handler is installed first, in every mode. The
// command-line modes (report, version, help, the privileged child) run here
// with the core alone; only the window loads the window module, where the
// shell and the renderer live with their GTK libraries. A report therefore
// never maps a GTK, GDK, Pango or cairo library.
#include "cmdline.h"
#include "crash_handler.h"
#include "window_module.h"

int main(int argc, char** argv) {
    CrashHandler::install();
    cmdline::Command cmd = cmdline::parse(argc, argv);
    if (cmd.mode != cmdline::Mode::Window) return cmdline::run(cmd);
    return window_module::run(argc, argv);
}
