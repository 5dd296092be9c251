// The crash handler in a program that crashes (crash_probe): the report
// file's lines for each fatal signal, names planted where the file goes,
// the detached helper with its dialog and mail (through fake zenity and
// xdg-open), and root, who gets no dialog.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "crash_kit.h"

namespace {

using crash_kit::Scene;
using crash_kit::Tools;

const std::string PROBE = CRASH_PROBE_BIN;
const std::string END = "=== End Report ===";

// Every test adopts the helpers its crashed programs leave behind.
class Crash : public ::testing::Test {
protected:
    void SetUp() override { crash_kit::adopt_orphans(); }
    void TearDown() override { EXPECT_TRUE(crash_kit::wait_for_orphans(20)) << "a helper still runs"; }
};

spawn_kit::Result crash(const Scene& scene, const std::string& mode, bool as_user,
                        const std::vector<std::string>& extra_env = {}, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {mode};
    args.insert(args.end(), more.begin(), more.end());
    crash_kit::Command c = crash_kit::command(PROBE, args, as_user);
    spawn_kit::Options opt;
    opt.env = scene.env(extra_env);
    return spawn_kit::run(c.program, c.args, opt);
}

// The report's lines for each signal: the fixed lines, the time in the
// zone the program runs in, the system from uname, the desktop and snap
// lines from the environment, a backtrace with the program's function
// names, and the end. No tools on PATH, so no dialog follows.
TEST_F(Crash, ReportLinesForEachSignal) {
    struct Case {
        const char* mode;
        int sig;
        const char* name;
        std::vector<std::string> env;
        long utc_offset;
        std::string desktop;
        std::string snap;
    };
    const std::vector<Case> cases = {
        {"segv", SIGSEGV, "SIGSEGV (Segmentation fault)",
         {"TZ=IST-5:30", "XDG_CURRENT_DESKTOP=ubuntu:GNOME", "XDG_SESSION_TYPE=wayland", "SNAP_VERSION=2.1"},
         19800, "ubuntu:GNOME (wayland)", "yes (v2.1)"},
        {"abort", SIGABRT, "SIGABRT (Abort)", {"TZ=EST5", "XDG_SESSION_TYPE=x11"}, -18000, "unknown (x11)", "no"},
        {"fpe", SIGFPE, "SIGFPE (Floating point exception)", {"TZ=UTC0"}, 0, "unknown (unknown)", "no"},
        {"bus", SIGBUS, "SIGBUS (Bus error)", {"TZ=UTC0"}, 0, "unknown (unknown)", "no"},
        {"ill", SIGILL, "SIGILL (Illegal instruction)", {"TZ=UTC0", "XDG_CURRENT_DESKTOP=" + std::string(9000, 'D')}, 0,
         std::string(9000, 'D') + " (unknown)", "no"},
        {"trap", SIGTRAP, "SIGTRAP (Trap — usually a fatal GLib/GTK error)", {"TZ=UTC0"}, 0, "unknown (unknown)",
         "no"},
    };
    struct utsname u;
    ASSERT_EQ(::uname(&u), 0);
    const std::string system = std::string(u.sysname) + " " + u.release + " " + u.machine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Scene scene(Tools{false, false, false});
        const long long before = std::time(nullptr);
        spawn_kit::Result r = crash(scene, c.mode, false, c.env);
        const long long after = std::time(nullptr);
        EXPECT_EQ(r.status, 128 + c.sig) << r.err;
        EXPECT_EQ(r.out, "crashing\n");

        std::vector<std::string> lines = crash_kit::lines_of(scene.report());
        ASSERT_GE(lines.size(), 12u);
        EXPECT_EQ(lines[0], "=== Corvella Crash Report ===");
        EXPECT_EQ(lines[1], "Version: 1.0");
        EXPECT_EQ(lines[2], "Signal: " + std::string(c.name) + " (" + std::to_string(c.sig) + ")");
        ASSERT_EQ(lines[3].substr(0, 6), "Time: ");
        const long long t = crash_kit::utc_seconds(lines[3].substr(6)) - c.utc_offset;
        EXPECT_GE(t, before) << lines[3];
        EXPECT_LE(t, after) << lines[3];
        EXPECT_EQ(lines[4], "System: " + system);
        EXPECT_EQ(lines[5], "Desktop: " + c.desktop);
        EXPECT_EQ(lines[6], "Snap: " + c.snap);
        EXPECT_EQ(lines[7], "");
        EXPECT_EQ(lines[8], "Backtrace:");
        EXPECT_EQ(lines[lines.size() - 2], "");
        EXPECT_EQ(lines.back(), END);
        const size_t frames = lines.size() - 11;
        EXPECT_GE(frames, 3u);
        EXPECT_LE(frames, 32u);
        bool named = false;
        for (size_t i = 9; i < 9 + frames; ++i) {
            EXPECT_NE(lines[i].find("[0x"), std::string::npos) << lines[i];
            named = named || lines[i].find("(crash_probe_fault+0x") != std::string::npos;
        }
        EXPECT_TRUE(named) << scene.report();

        struct stat st;
        ASSERT_EQ(::stat(scene.report_path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_TRUE(crash_kit::wait_for_orphans(20));
    }
}

// The file is replaced at each crash: a longer old report leaves nothing behind.
TEST_F(Crash, ReportReplacesTheLastOne) {
    Scene scene(Tools{false, false, false});
    crash_kit::write_file(scene.report_path(), std::string(100000, 'x') + "\n", 0600);
    EXPECT_EQ(crash(scene, "abort", false).status, 128 + SIGABRT);
    const std::string report = scene.report();
    EXPECT_EQ(report.find("xxxx"), std::string::npos);
    EXPECT_EQ(report.rfind(END + "\n"), report.size() - END.size() - 1);
}

// Without a usable XDG_RUNTIME_DIR (unset, empty, relative) the file lies in
// /tmp: here a folder of the test's mounted over /tmp for the crashed
// program alone (a mount namespace; skipped where none can be made).
TEST_F(Crash, WithoutRuntimeDirTheFileLiesInTmp) {
    // unshare [--user --map-root-user] --mount … -- /bin/sh -c SCRIPT FOLDER [PROBE]
    auto in_own_tmp = [](const std::string& script, const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--mount", "--propagation", "private"};
        if (!crash_kit::running_as_root()) all.insert(all.begin(), {"--user", "--map-root-user"});
        all.insert(all.end(), {"--", "/bin/sh", "-c", "/bin/mount --bind \"$0\" /tmp || exit 99; " + script});
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    {
        fixture::TempDir dir;
        spawn_kit::Result r = spawn_kit::run("/usr/bin/unshare", in_own_tmp("exit 0", {dir.path()}));
        if (r.status != 0) GTEST_SKIP() << "no mount namespace here: " << r.err;
    }
    for (const char* runtime : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        SCOPED_TRACE(runtime ? std::string("XDG_RUNTIME_DIR=") + runtime : "unset");
        Scene scene(Tools{false, false, false});
        const std::string tmp = scene.dir() + "/tmp";
        ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
        std::vector<std::string> env;
        for (const std::string& e : scene.env())
            if (e.compare(0, 16, "XDG_RUNTIME_DIR=") != 0) env.push_back(e);
        if (runtime) env.push_back(std::string("XDG_RUNTIME_DIR=") + runtime);
        spawn_kit::Options opt;
        opt.env = env;
        spawn_kit::Result r = spawn_kit::run("/usr/bin/unshare", in_own_tmp("exec \"$1\" segv", {tmp, PROBE}), opt);
        EXPECT_EQ(r.status, 128 + SIGSEGV) << r.err;
        std::vector<std::string> lines = crash_kit::lines_of(util::read_file_raw(tmp + "/Corvella_crash.txt"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "=== Corvella Crash Report ===");
        EXPECT_EQ(lines.back(), END);
    }
}

// Names someone else may have planted where the file goes (in /tmp anyone
// can) are never written through, and the file they lead to stays whole: a
// symbolic link or a hard link to a file of the crashing user's, a FIFO
// (which must not stop the handler either), another user's file. The signal
// still ends the program, and no dialog follows a report not written.
TEST_F(Crash, PlantedNamesAreLeftAlone) {
    const bool as_user = crash_kit::can_run_as_user();
    enum class Plant { Symlink, HardLink, Fifo, OthersFile };
    struct Case {
        const char* what;
        Plant plant;
    };
    for (const Case& c : {Case{"symbolic link", Plant::Symlink}, Case{"hard link", Plant::HardLink},
                          Case{"FIFO", Plant::Fifo}, Case{"another user's file", Plant::OthersFile}}) {
        SCOPED_TRACE(c.what);
        if (c.plant == Plant::OthersFile && !(crash_kit::running_as_root() && as_user)) continue;
        Scene scene;
        scene.answer("a description", 0);
        const std::string canary = scene.dir() + "/canary", path = scene.report_path();
        crash_kit::write_file(canary, "canary\n", 0600);
        switch (c.plant) {
            case Plant::Symlink: ASSERT_EQ(::symlink(canary.c_str(), path.c_str()), 0); break;
            case Plant::HardLink: ASSERT_EQ(::link(canary.c_str(), path.c_str()), 0); break;
            case Plant::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); break;
            case Plant::OthersFile:
                crash_kit::write_file(path, "canary\n", 0666);
                ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
                break;
        }
        spawn_kit::Result r = crash(scene, "segv", as_user);
        EXPECT_EQ(r.status, 128 + SIGSEGV) << r.err;
        EXPECT_EQ(util::read_file_raw(canary), "canary\n");
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        switch (c.plant) {
            case Plant::Symlink: EXPECT_TRUE(S_ISLNK(st.st_mode)); break;
            case Plant::HardLink: EXPECT_EQ(st.st_nlink, 2u); break;
            case Plant::Fifo: EXPECT_TRUE(S_ISFIFO(st.st_mode)); break;
            case Plant::OthersFile: EXPECT_EQ(util::read_file_raw(path), "canary\n"); break;
        }
        EXPECT_TRUE(crash_kit::wait_for_orphans(20));
        EXPECT_FALSE(scene.ran("zenity"));
    }
}

// The helper as an ordinary user sees it: zenity gets the dialog's texts
// and the display of the crashed program, nothing else of it (no
// descriptor, not its session); the user's answer (an apostrophe, $HOME, a
// backquoted and a $(…) command, two lines) is appended to the report as
// typed, and the mail goes to the support address with the report as body.
TEST_F(Crash, HelperGetsEveryValueUnchanged) {
    if (!crash_kit::can_run_as_user()) GTEST_SKIP() << "cannot run as an ordinary user here";
    Scene scene;
    const std::string answer = "It's $HOME and `id` and $(id)\n  second \"line\"\\";
    scene.answer(answer + "\n", 0);
    const std::string held = scene.dir() + "/held-open";
    crash_kit::write_file(held, "");
    spawn_kit::Result r =
        crash(scene, "segv", true, {"DISPLAY=:77", "WAYLAND_DISPLAY=wayland-9", "XAUTHORITY=/x/auth"}, {held});
    EXPECT_EQ(r.status, 128 + SIGSEGV) << r.err;
    ASSERT_TRUE(crash_kit::wait_for_orphans(20));

    EXPECT_EQ(scene.args_of("zenity"),
              (std::vector<std::string>{"--text-info", "--editable", "--width=500", "--height=250",
                                        "--title=Corvella - Can you describe when the error occurred?",
                                        "--ok-label=Send crash report", "--cancel-label=Don't send"}));
    EXPECT_EQ(scene.logged("zenity.env"), std::string(":77\0wayland-9\0/x/auth\0", 22));
    const std::string fds = scene.logged("zenity.fds");
    EXPECT_EQ(fds.find("held-open"), std::string::npos) << fds;
    EXPECT_NE(fds.find(" 0 -> /dev/null"), std::string::npos) << fds;
    // /proc/PID/stat: "pid (name) state ppid pgrp session …"
    const std::string stat = scene.logged("zenity.stat");
    std::vector<std::string> fields = util::split(stat.substr(stat.rfind(')') + 2), ' ');
    ASSERT_GE(fields.size(), 4u);
    EXPECT_NE(fields[3], std::to_string(::getsid(0))) << "the helper shares our session";

    const std::string report = scene.report();
    const std::string tail = END + "\n\nUser description:\n" + answer + "\n";
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);

    std::vector<std::string> open = scene.args_of("xdg-open");
    ASSERT_EQ(open.size(), 1u);
    crash_kit::Mail mail = crash_kit::mail_of(open[0]);
    ASSERT_TRUE(mail.ok) << open[0];
    EXPECT_EQ(mail.address, CORVELLA_SUPPORT_EMAIL);
    EXPECT_EQ(mail.subject, "Corvella Crash: SIGSEGV (Segmentation fault) - " + crash_kit::line_value(report, "Time: "));
    EXPECT_EQ(mail.body, report);
}

// The dialog's language, its outcomes, and the tools that may be missing.
TEST_F(Crash, DialogOutcomes) {
    if (!crash_kit::can_run_as_user()) GTEST_SKIP() << "cannot run as an ordinary user here";
    const std::vector<std::string> german = {"--title=Corvella - Können Sie beschreiben, wann der Fehler aufgetreten ist?",
                                             "--ok-label=Absturzbericht senden", "--cancel-label=Nicht senden"};
    const std::vector<std::string> english = {"--title=Corvella - Can you describe when the error occurred?",
                                              "--ok-label=Send crash report", "--cancel-label=Don't send"};
    struct Case {
        const char* what;
        Tools tools;
        std::vector<std::string> env;
        int zenity_status;
        std::vector<std::string> labels;  // empty: zenity does not run
        const char* mail;                 // the URI; "" for none, "*" for a full one
    };
    const std::string empty_mail = std::string("mailto:") + CORVELLA_SUPPORT_EMAIL + "?subject=&body=";
    const std::vector<Case> cases = {
        {"LANGUAGE de after an English LANG, cancelled", {}, {"LANG=en_US.UTF-8", "LANGUAGE=de_DE"}, 1, german, ""},
        {"LANG de, sent", {}, {"LANG=de_DE.UTF-8"}, 0, german, "*"},
        {"LC_ALL de", {}, {"LC_ALL=de_CH.UTF-8"}, 1, german, ""},
        {"English, cancelled", {}, {"LANG=en_GB.UTF-8"}, 1, english, ""},
        {"no zenity", Tools{false, true, true}, {}, 0, {}, ""},
        {"no python3: a mail without subject and body", Tools{true, true, false}, {}, 0, english,
         empty_mail.c_str()},
        {"no xdg-open", Tools{true, false, true}, {}, 0, english, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(c.tools);
        scene.answer("what happened", c.zenity_status);
        EXPECT_EQ(crash(scene, "abort", true, c.env).status, 128 + SIGABRT);
        ASSERT_TRUE(crash_kit::wait_for_orphans(20));
        std::vector<std::string> args = scene.args_of("zenity");
        if (c.labels.empty()) {
            EXPECT_FALSE(scene.ran("zenity"));
        } else {
            ASSERT_EQ(args.size(), 7u);
            EXPECT_EQ(std::vector<std::string>(args.begin() + 4, args.end()), c.labels);
        }
        const std::string report = scene.report();
        const bool described = c.zenity_status == 0 && !c.labels.empty();
        EXPECT_EQ(report.substr(report.rfind(END)),
                  END + (described ? "\n\nUser description:\nwhat happened\n" : "\n"));
        std::vector<std::string> open = scene.args_of("xdg-open");
        if (std::string(c.mail).empty()) {
            EXPECT_TRUE(open.empty());
        } else {
            ASSERT_EQ(open.size(), 1u);
            if (std::string(c.mail) == "*")
                EXPECT_EQ(crash_kit::mail_of(open[0]).body, report);
            else
                EXPECT_EQ(open[0], c.mail);
        }
    }
}

// A crash of a program whose output is read (`corvella --report | less`):
// the reader sees the end of the output when the program ends, while the
// dialog still waits for the user.
TEST_F(Crash, ReaderSeesTheEndWhileTheDialogWaits) {
    if (!crash_kit::can_run_as_user()) GTEST_SKIP() << "cannot run as an ordinary user here";
    Scene scene;
    scene.zenity_sleeps();
    auto start = std::chrono::steady_clock::now();
    spawn_kit::Result r = crash(scene, "segv", true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 128 + SIGSEGV);
    EXPECT_EQ(r.out, "crashing\n");
    EXPECT_LT(seconds, 10.0);
    // the dialog is up, or comes up, and still waits
    pid_t zenity = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         zenity <= 0 && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        zenity = static_cast<pid_t>(std::atoi(scene.logged("zenity.pid").c_str()));
    ASSERT_GT(zenity, 0);
    EXPECT_EQ(::kill(zenity, 0), 0) << "the dialog has gone already";
    ::kill(zenity, SIGKILL);
}

// Root gets the report, but no dialog and no mail.
TEST_F(Crash, RootGetsNoDialog) {
    if (!crash_kit::running_as_root()) GTEST_SKIP() << "the tests do not run as root";
    Scene scene;
    scene.answer("a description", 0);
    EXPECT_EQ(crash(scene, "segv", false).status, 128 + SIGSEGV);
    EXPECT_FALSE(crash_kit::has_children()) << "a helper was started";
    EXPECT_EQ(crash_kit::lines_of(scene.report()).back(), END);
    EXPECT_FALSE(scene.ran("zenity"));
}

}  // namespace
