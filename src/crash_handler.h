// CrashHandler: what happens when the process receives a fatal signal. A
// short crash report (version, signal, time, system, desktop, snap package,
// backtrace) is written to Corvella_crash.txt in $XDG_RUNTIME_DIR, else
// /tmp; a detached helper script asks the user what happened (zenity) and
// opens a mail with the report to the support address (xdg-open); then the
// signal ends the process as it would have without the handler. No GTK:
// main installs it first, in every mode.
#pragma once

namespace CrashHandler {

// Installs the handler for SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL and
// SIGTRAP, each at most once (the default action is back on entry).
// Everything the handler needs that allocates, reads files or takes a lock
// (the file path, the report's fixed lines, the dialog texts, the helper's
// arguments and environment, the UTC offset, the unwinder) is prepared here,
// so that the handler itself runs async-signal-safe code only.
//
// When the process runs as root (the privileged child, or a window started
// by root) the report is still written, but no dialog or mail is offered.
void install();

}  // namespace CrashHandler
