// window_module: finding and loading the program's window module (the shell
// and the renderer with their GTK libraries), which the executable loads only
// to open the window.
#pragma once

#include <string>
#include <vector>

namespace window_module {

// Where the module is looked for, in this order, for the executable at
// `exe` (an absolute path): beside it (the build tree), then in the library
// folder of the installation relative to it. Nothing else is tried: neither
// the environment nor the current folder has a say. Empty when `exe` is
// empty or has no folder.
std::vector<std::string> places(const std::string& exe);

// The window: loads the first module of places() that loads, for this
// process's own executable, and returns what its entry returns for the
// command line. When none loads: a line on standard error naming what was
// tried and why it failed, and 1.
int run(int argc, char** argv);

}  // namespace window_module
