// The built program's window killed with SIGSEGV on the test's X server
// (sent to its main thread while it waits in the main loop):
// the process ends with the signal, the report holds the program's lines
// (with the names of the executable's and the window module's frames), and
// an ordinary user gets the dialog and the mail (fake zenity and
// xdg-open first on PATH); root gets the report alone.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "crash_kit.h"
// After the test framework: the X11 headers define names (None, Bool) it uses.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Windows of other tests come and go on the same server meanwhile: asking
// about one that has just gone is no failure.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Whether a mapped top-level window belongs to process `pid`.
bool window_shown(Display* d, pid_t pid) {
    const Atom wm_pid = XInternAtom(d, "_NET_WM_PID", False);
    Window root = DefaultRootWindow(d), parent = 0, *kids = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, root, &root, &parent, &kids, &count)) return false;
    bool shown = false;
    for (unsigned i = 0; i < count && !shown; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, kids[i], wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
                Success &&
            data && n == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
            XWindowAttributes a;
            shown = XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable;
        }
        if (data) XFree(data);
    }
    if (kids) XFree(kids);
    return shown;
}

// Whether the main thread of `pid` waits in the main loop's poll (between
// two frames of the banner), so that a signal now finds it at a shallow
// stack that the report's 32 frames show down to main. The main loop polls
// several descriptors (its wake-up and the X connection, at least); a poll
// of one is Xlib waiting for a reply deep inside a draw, where 32 frames
// end long before main.
bool waiting_in_poll(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall";
    // "number fds nfds ...": the call and its arguments, these in hex
    std::istringstream call(util::read_file_raw(path));
    long nr = -1;
    std::string fds, nfds;
    if (!(call >> nr >> fds >> nfds) || (nr != SYS_poll && nr != SYS_ppoll)) return false;
    return std::strtoul(nfds.c_str(), nullptr, 16) > 1;
}

// True while `pid` runs (or has ended unreaped, which finish() collects).
bool running(pid_t pid) {
    siginfo_t info = {};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

TEST(CrashWindow, KilledWindowWritesItsReport) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display";
    Display* x = XOpenDisplay(display);
    ASSERT_NE(x, nullptr);
    XSetErrorHandler(ignore_x_error);
    crash_kit::adopt_orphans();

    struct Case {
        const char* who;
        bool as_user;
    };
    for (const Case& c : {Case{"an ordinary user", true}, Case{"root", false}}) {
        SCOPED_TRACE(c.who);
        if (c.as_user ? !crash_kit::can_run_as_user() : !crash_kit::running_as_root()) continue;
        crash_kit::Scene scene;
        scene.answer("the window froze", 0);
        const std::string home = scene.dir();
        spawn_kit::Options opt;
        opt.env = scene.env({std::string("DISPLAY=") + display, "HOME=" + home, "XDG_CONFIG_HOME=" + home,
                             "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1",
                             "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-bus"});
        opt.stdout_path = "/dev/null";
        crash_kit::Command cmd = crash_kit::command(CORVELLA_BIN, {}, c.as_user);
        spawn_kit::Child child = spawn_kit::start(cmd.program, cmd.args, opt);
        ASSERT_GT(child.pid, 0);

        // Until the window shows, at most 60 s (the sanitizer build starts
        // slowly on a busy machine); its error output is drained meanwhile.
        std::string err;
        bool shown = false;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             !shown && running(child.pid) && std::chrono::steady_clock::now() < until;) {
            struct pollfd p = {child.err, POLLIN, 0};
            char buf[4096];
            if (::poll(&p, 1, 50) > 0) {
                ssize_t n = ::read(child.err, buf, sizeof buf);
                if (n > 0) err.append(buf, static_cast<size_t>(n));
            }
            shown = window_shown(x, child.pid);
        }
        EXPECT_TRUE(shown) << err;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             !waiting_in_poll(child.pid) && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::syscall(SYS_tgkill, child.pid, child.pid, SIGSEGV);
        spawn_kit::Result r = spawn_kit::finish(child);
        EXPECT_EQ(r.status, 128 + SIGSEGV) << err << r.err;
        ASSERT_TRUE(crash_kit::wait_for_orphans(30));

        const std::string report = scene.report();
        std::vector<std::string> lines = crash_kit::lines_of(report);
        ASSERT_GT(lines.size(), 9u) << report;
        EXPECT_EQ(lines[0], "=== Corvella Crash Report ===");
        EXPECT_EQ(lines[2], "Signal: SIGSEGV (Segmentation fault) (11)");
        // The program's own frames carry their names ("corvella(main+0x2d)",
        // not only "corvella(+0xd3417)"), wherever the signal found it; so
        // do the window module's, down from the main loop to App's
        // ("corvella-window.so(_ZN3App3runEiPPc+0x6d)").
        bool named = false, module_named = false;
        for (const std::string& l : lines) {
            size_t at = l.find("corvella(");
            named = named || (at != std::string::npos && l.compare(at + 9, 1, "+") != 0);
            module_named = module_named || l.find("corvella-window.so(_ZN3App") != std::string::npos;
        }
        EXPECT_TRUE(named) << report;
        EXPECT_TRUE(module_named) << report;

        if (c.as_user) {
            std::vector<std::string> args = scene.args_of("zenity");
            ASSERT_EQ(args.size(), 7u);
            EXPECT_EQ(args[6], "--cancel-label=Don't send");
            EXPECT_EQ(report.substr(report.rfind("=== End Report ===")),
                      "=== End Report ===\n\nUser description:\nthe window froze\n");
            std::vector<std::string> open = scene.args_of("xdg-open");
            ASSERT_EQ(open.size(), 1u);
            crash_kit::Mail mail = crash_kit::mail_of(open[0]);
            EXPECT_TRUE(mail.ok) << open[0];
            EXPECT_EQ(mail.address, CORVELLA_SUPPORT_EMAIL);
            EXPECT_EQ(mail.subject,
                      "Corvella Crash: SIGSEGV (Segmentation fault) - " + crash_kit::line_value(report, "Time: "));
            EXPECT_EQ(mail.body, report);
        } else {
            EXPECT_FALSE(scene.ran("zenity"));
            EXPECT_EQ(lines.back(), "=== End Report ===");
        }
    }
    XCloseDisplay(x);
}

}  // namespace
