// cmdline: the program's options, its version and usage texts, and writing
// the text report to standard output or a file.
#pragma once

#include <string>

namespace cmdline {

enum class Mode {
    Window,       // no known option
    RootCollect,  // --root-collect: the privileged child
    Report,       // --report / -r [FILE]
    Version,      // --version / -v
    Help,         // --help / -h
};

struct Command {
    Mode mode = Mode::Window;
    // --report only: FILE, the argument after the option when it does not
    // begin with "-"; empty with has_file false for standard output.
    bool has_file = false;
    std::string file;
};

// The first known option in argument order decides; every other argument,
// known or not, is ignored. argv[0] is the program name.
Command parse(int argc, const char* const* argv);

// "Corvella 1.0\n"
std::string version_text();
// The fixed usage text (in German), starting with the version line.
std::string usage_text();

// Runs a mode that needs no window (the privileged child, the report, the
// version line, the usage text) and returns its exit status; the window
// mode is not one of them and gives 1. No GTK function is called.
//  - root collect: the privileged data collected directly and written as
//    their transfer text; 0 when they are available, else 1. No locale,
//    settings or language, so numbers carry the built-in separators.
//  - report: the report of this machine (report::system_report, with the
//    privileged data when running as root) put where emit_report puts it.
int run(const Command& cmd);

// Puts the report where the command asks and returns the exit status: 0 when
// everything was written, 1 when FILE cannot be opened (its path and a line
// feed go to standard error, nothing else is written) or a write fails. FILE
// is opened and truncated in place, so a device, a pipe or /dev/stdout works
// and an existing file keeps its identity (no temporary file, no rename).
int emit_report(const Command& cmd, const std::string& text);

}  // namespace cmdline
