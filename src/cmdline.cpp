/*
 * Turns the argument list into one command and carries it out, giving the process exit status. The
 * command from parse goes to run, which writes the version, the usage or the collected data to
 * standard output and hands a finished report text to emit_report, for standard output or a file.
 * Window mode does no work here and yields 1, so a caller has to tell it apart before calling run.
 */
#include "cmdline.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "hw/root_data.h"
#include "report.h"
#include "util.h"
#include "version.h"

namespace cmdline {

Command parse(int argc, const char* const* argv) {
    Command cmd;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!a) continue;
        if (std::strcmp(a, "--root-collect") == 0) {
            cmd.mode = Mode::RootCollect;
            return cmd;
        }
        if (std::strcmp(a, "--report") == 0 || std::strcmp(a, "-r") == 0) {
            cmd.mode = Mode::Report;
            // A following option is not taken as the file: "--report -v" writes the report to
            // standard output and, as parse returns here, -v is dropped. An empty argument does
            // count as a file name, since its first character is the terminator.
            if (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-') {
                cmd.has_file = true;
                cmd.file = argv[i + 1];
            }
            return cmd;
        }
        if (std::strcmp(a, "--version") == 0 || std::strcmp(a, "-v") == 0) {
            cmd.mode = Mode::Version;
            return cmd;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            cmd.mode = Mode::Help;
            return cmd;
        }
    }
    return cmd;
}

std::string version_text() { return std::string(APP_NAME) + " " + APP_VERSION + "\n"; }

std::string usage_text() {
    return version_text() +
           "\n"
           "  (ohne Argument)    Fenster oeffnen\n"
           "  --report [DATEI]   alle Angaben ausgeben oder speichern\n"
           "  --version          Version ausgeben\n"
           "  --help             diese Hilfe\n";
}

int run(const Command& cmd) {
    switch (cmd.mode) {
        case Mode::RootCollect: {
            hw::RootData& data = hw::RootData::instance();
            data.collect_as_root();
            bool written = util::write_all(STDOUT_FILENO, data.serialize());
            // Both parts count: text written in full still gives 1 when the data is not available.
            return data.available && written ? 0 : 1;
        }
        case Mode::Report: return emit_report(cmd, report::system_report(hw::running_as_root()));
        case Mode::Version: return util::write_all(STDOUT_FILENO, version_text()) ? 0 : 1;
        case Mode::Help: return util::write_all(STDOUT_FILENO, usage_text()) ? 0 : 1;
        case Mode::Window: break;
    }
    return 1;
}

int emit_report(const Command& cmd, const std::string& text) {
    if (!cmd.has_file) return util::write_all(STDOUT_FILENO, text) ? 0 : 1;
    int fd = ::open(cmd.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "%s\n", cmd.file.c_str());
        return 1;
    }
    // The result is kept instead of returned at once, so the descriptor is closed after a failed
    // write too.
    bool ok = util::write_all(fd, text);
    // close() is where some file systems report a failed write
    if (::close(fd) != 0 && errno != EINTR) ok = false;
    return ok ? 0 : 1;
}

}  // namespace cmdline
