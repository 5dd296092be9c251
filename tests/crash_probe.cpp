// crash_probe MODE [FILE]: installs the crash handler as main does and then
// ends by the fault MODE names: "segv" a write through a null pointer,
// "abort" abort(), "fpe", "bus", "ill" or "trap" that signal raised. With
// FILE, that file is held open without close-on-exec until the end, as a
// descriptor the process may leak to its children. For the crash handler's
// tests; built with the tests, never installed.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crash_handler.h"

namespace {

struct Raised {
    const char* mode;
    int sig;
};
const Raised RAISED[] = {{"fpe", SIGFPE}, {"bus", SIGBUS}, {"ill", SIGILL}, {"trap", SIGTRAP}};

int* volatile g_nowhere = nullptr;
// Called through a pointer the compiler cannot see into: a call it knew
// to be the end would move to a cold copy of the function, which the
// backtrace shows without its name.
void (*volatile g_abort)() = std::abort;

}  // namespace

// Exported under a plain name, so the report's backtrace shows it.
extern "C" __attribute__((noinline, no_sanitize("address", "undefined"))) void crash_probe_fault(const char* mode) {
    if (std::strcmp(mode, "segv") == 0) *g_nowhere = 1;
    if (std::strcmp(mode, "abort") == 0) g_abort();
    for (const Raised& r : RAISED)
        if (std::strcmp(mode, r.mode) == 0) ::raise(r.sig);
    std::fprintf(stderr, "crash_probe: no fault named %s\n", mode);
    std::_Exit(2);
}

int main(int argc, char** argv) {
    CrashHandler::install();
    if (argc < 2) {
        std::fprintf(stderr, "usage: crash_probe MODE [FILE]\n");
        return 2;
    }
    if (argc > 2 && ::open(argv[2], O_RDONLY) < 0) {
        std::perror(argv[2]);
        return 2;
    }
    std::printf("crashing\n");
    std::fflush(stdout);
    crash_probe_fault(argv[1]);
    return 3;  // not reached: the fault ends the process
}
