// elevate: running this program a second time with administrator rights
// (--root-collect) to read what only root may read, and judging what that
// privileged child answered. The window owns the request; this module finds
// the helper, builds the command, runs it without a shell and turns its exit
// status and output into the privileged record and the texts to show.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hw/root_data.h"

namespace elevate {

// ---- Where the privilege helpers come from ----------------------------------

// The folders pkexec and sudo are taken from, in order. Only system folders:
// the user's PATH is never searched, so no folder the user can write to can
// slip another "pkexec" in front of the real one.
std::vector<std::string> trusted_dirs();
// For tests: folders to use instead (an empty list restores the system ones).
void set_trusted_dirs(const std::vector<std::string>& dirs);

// The first of `trusted_dirs()` holding an executable regular file `name`:
// its full path; empty when none does.
std::string find_helper(const std::string& name);

// The program the child runs: the AppImage file when this process runs from
// inside one (root cannot read the user's FUSE mount of it), else the target
// of /proc/self/exe as `program_at` reads it. Empty when the executable
// cannot be named.
std::string self_program();

// The program to run for `link`, the target of /proc/self/exe. When the file
// we were started from has been replaced or removed since (an upgrade while
// the window runs), the kernel adds " (deleted)" to the target: then the
// executable regular file now at that path, or empty when there is none.
// Any other target as it is.
std::string program_at(const std::string& link);

// ---- One request ------------------------------------------------------------

enum class Refusal {
    None,          // `argv` is the command to run
    Sandboxed,     // inside a snap or a flatpak, which cannot gain rights
    NoExecutable,  // the program's own path cannot be read
    NoHelper,      // neither pkexec nor sudo in the trusted folders
};

struct Plan {
    Refusal refusal = Refusal::None;
    // pkexec PROGRAM --root-collect, else sudo -n PROGRAM --root-collect;
    // full paths. Empty unless refusal is None.
    std::vector<std::string> argv;
};

// What a request would run now. SNAP_NAME or FLATPAK_ID set at all (even
// empty) refuses; pkexec wins over sudo whenever it is found.
Plan plan();

// The finished child: exit status (-1 when it did not exit normally, could not
// be started or could not be read), its standard output and error as bytes,
// and the message of a failure to start or to talk to it.
struct Finished {
    int exit_code = -1;
    std::string out;
    std::string err;
    std::string spawn_error;
};

enum class Verdict {
    Adopted,    // the answer was read into the record: collect the pages again
    Cancelled,  // the user dismissed the authentication (status 126)
    Failed,     // anything else: status line and warning dialog
};

struct Outcome {
    Verdict verdict = Verdict::Failed;
    std::string status;  // the status-line text (translated)
    std::string detail;  // Failed: the dialog's secondary text, may be empty
};

// Judges a finished child. Only exit status 0 with output that parses into a
// fresh record with data replaces `into`; every other answer, garbage or an
// empty or data-less text included, leaves `into` exactly as it was.
Outcome judge(const Finished& f, hw::RootData& into);

// The most that is kept of the child's output. A real answer is a few
// kilobytes; a longer one is refused whole (`out` comes back empty), and
// error text beyond its limit is dropped. Both pipes are still read to their
// ends, so the child never stalls on them.
constexpr size_t MAX_ANSWER_BYTES = 8u << 20;
constexpr size_t MAX_ERROR_BYTES = 64u << 10;

// How long the pipes are still read after the child has ended: a helper
// that leaves a process behind holding them must not keep the request
// running (and every later one refused) for that process's lifetime.
constexpr unsigned DRAIN_MS = 500;

// Runs `argv` (no shell) with standard input closed and standard output and
// error piped, and calls `done` from the main loop once the child has ended
// and both pipes are drained: read to their ends, or for DRAIN_MS after the
// exit while something else still holds them open. False when the child
// cannot be started: `done` is not called and `error` holds the reason (may
// be empty).
using Done = void (*)(void* data, const Finished& finished);
bool start(const std::vector<std::string>& argv, Done done, void* data, std::string& error);

}  // namespace elevate
