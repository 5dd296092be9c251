// The command line: the option scan, the fixed texts, and the built program's
// exit statuses and output channels in its command-line modes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cmdline.h"
#include "fixture_kit.h"
#include "i18n.h"
#include "spawn_kit.h"
#include "util.h"
#include "window_module.h"

namespace {

using cmdline::Mode;

// One row of the option table: the arguments handed to the parser and the mode and file it must
// answer with.
struct ParseCase {
    std::vector<const char*> args;  // after the program name
    Mode mode;
    // A null pointer and an empty string are different expectations: "-r" followed by "" must set
    // has_file with an empty name, while "-r" followed by "-" must leave has_file unset.
    const char* file;  // nullptr = standard output
};

TEST(CommandLine, FirstKnownOptionWins) {
    const ParseCase cases[] = {
        {{}, Mode::Window, nullptr},
        {{"whatever"}, Mode::Window, nullptr},
        {{"whatever", "-v"}, Mode::Version, nullptr},
        {{"--version"}, Mode::Version, nullptr},
        {{"-h"}, Mode::Help, nullptr},
        {{"--help", "--report"}, Mode::Help, nullptr},
        {{"--root-collect", "--report"}, Mode::RootCollect, nullptr},
        {{"--report"}, Mode::Report, nullptr},
        {{"-r", "out.txt", "--help"}, Mode::Report, "out.txt"},
        {{"x", "--report", "/dev/stdout"}, Mode::Report, "/dev/stdout"},
        // the next argument begins with "-": no file, and the scan ends
        {{"--report", "--version"}, Mode::Report, nullptr},
        {{"-r", "-"}, Mode::Report, nullptr},
        {{"-r", ""}, Mode::Report, ""},
        // whole and case-sensitive matches only
        {{"--Report", "--report=x", "-rv", "-V", "--root"}, Mode::Window, nullptr},
        {{"-v", "--root-collect"}, Mode::Version, nullptr},
    };
    for (const ParseCase& c : cases) {
        // The program name fills slot 0, so the case's own arguments start at index 1 as they do
        // in main. The vector has no closing null pointer, so the parser must stop at the count it
        // is given.
        std::vector<const char*> argv = {"corvella"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string label;
        // The label quotes the arguments, so an empty one still shows in a failure message: {"-r",
        // ""} becomes '-r' ''.
        for (const char* a : c.args) label += std::string(" '") + a + "'";
        SCOPED_TRACE(label);
        cmdline::Command cmd = cmdline::parse(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(cmd.mode, c.mode);
        // The flag is compared on its own because the file name is empty in two different cases,
        // no file given and an empty name given.
        EXPECT_EQ(cmd.has_file, c.file != nullptr);
        EXPECT_EQ(cmd.file, c.file ? c.file : "");
    }
}

// Compared byte for byte with both the program's output and usage_text(), so a change to the help
// text has to be repeated here.
const char USAGE[] =
    "Corvella 1.0\n"
    "\n"
    "  (ohne Argument)    Fenster oeffnen\n"
    "  --report [DATEI]   alle Angaben ausgeben oder speichern\n"
    "  --version          Version ausgeben\n"
    "  --help             diese Hilfe\n";

// ---- The built program ----------------------------------------------------

spawn_kit::Result corvella(const std::vector<std::string>& args, spawn_kit::Options opt = {}) {
    // An empty environment stands for "use the clean one", so a test that wants its own
    // environment has to fill it before calling.
    if (opt.env.empty()) opt.env = spawn_kit::clean_env();
    spawn_kit::Result r = spawn_kit::run(CORVELLA_BIN, args, opt);
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and this
    // function has to return a result.
    EXPECT_TRUE(r.started) << CORVELLA_BIN;
    return r;
}

// The report's data differ between machines, so just its frame is tested: the banner at the start,
// a section heading somewhere, and a blank line at the end, which output cut off in mid-line would
// lack.
bool is_report(const std::string& text) {
    const std::string banner = "Corvella 1.0 (Build 35) \u2014 ";
    return util::starts_with(text, banner) && util::ends_with(text, "\n\n") &&
           text.find("\u2550\u2550 ") != std::string::npos;
}

// A file that cannot be opened gives an empty string rather than an error; the strace test relies
// on this to notice that no trace was written.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(Program, VersionAndHelpTexts) {
    for (const char* opt : {"--version", "-v"}) {
        // The unknown word in front must be skipped and the --help behind must be ignored, which
        // checks the first-option rule in the real program too.
        spawn_kit::Result r = corvella({"not-an-option", opt, "--help"});
        EXPECT_EQ(r.status, 0) << opt;
        EXPECT_EQ(r.out, "Corvella 1.0\n");
        EXPECT_EQ(r.err, "");
    }
    for (const char* opt : {"--help", "-h"}) {
        spawn_kit::Result r = corvella({opt});
        EXPECT_EQ(r.status, 0) << opt;
        EXPECT_EQ(r.out, USAGE);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(cmdline::usage_text(), USAGE);
}

TEST(Program, ReportNeedsNoDisplay) {
    // no DISPLAY at all, and one that would fail if anything tried to open it
    std::vector<std::string> env = spawn_kit::clean_env();
    spawn_kit::Result r = corvella({"--report"}, {env, "", false});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(is_report(r.out)) << r.out;
    EXPECT_EQ(r.err, "");
    env.push_back("DISPLAY=:4711");
    env.push_back("WAYLAND_DISPLAY=nowhere-0");
    env.push_back("GDK_BACKEND=x11");
    // The word after -r begins with "-", so it is not taken as a file and the scan stops there: a
    // report is expected, not the version text.
    r = corvella({"-r", "--version"}, {env, "", false});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(is_report(r.out)) << r.out;
    EXPECT_EQ(r.err, "");
}

// The libraries the dynamic loader mapped for a run, by file name, from its
// LD_DEBUG=files trace on standard error.
std::set<std::string> loaded_libraries(const std::string& trace) {
    // A set, because the loader's trace can name the same library on several lines.
    std::set<std::string> names;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find("file=");
        // When "file=" is absent, this search starts at npos and also finds nothing, so the test
        // below can safely come after both searches.
        size_t end = line.find(" [", at);
        if (at == std::string::npos || end == std::string::npos) continue;
        std::string path = line.substr(at + 5, end - at - 5);
        // For "/usr/lib/libc.so.6" this keeps "libc.so.6". A name without a slash stays whole,
        // because npos + 1 wraps to 0.
        names.insert(path.substr(path.rfind('/') + 1));
    }
    return names;
}

// The command-line modes run without the window module and without any of
// the window's libraries, even with a display at hand.
TEST(Program, CommandLineModesLoadNoWindowLibraries) {
    std::vector<std::string> env = spawn_kit::clean_env();
    // The trace goes to standard error, so this test reads r.err as data and cannot expect it to
    // be empty.
    env.push_back("LD_DEBUG=files");
    env.push_back("DISPLAY=:4711");
    // The first element spells out its type so that the list's element type can be deduced; the
    // bare braces after it then convert to the same type.
    for (std::vector<std::string> args : {std::vector<std::string>{"--report"}, {"--version"}, {"--help"}, {"--root-collect"}}) {
        SCOPED_TRACE(args[0]);
        spawn_kit::Result r = corvella(args, {env, "", false});
        if (args[0] != "--root-collect") {
            EXPECT_EQ(r.status, 0);  // the child's status follows the data
        }
        std::set<std::string> libs = loaded_libraries(r.err);
        // Proof that the trace was captured and parsed. Without it, an empty trace would satisfy
        // the checks for absent libraries.
        bool glib = false;
        for (const std::string& name : libs) {
            glib = glib || util::starts_with(name, "libglib-2.0");
            for (const char* window_lib : {"libgtk", "libgdk", "libpango", "libcairo", "corvella-window"})
                EXPECT_FALSE(util::starts_with(name, window_lib)) << name;
        }
        EXPECT_TRUE(glib) << "no loader trace:\n" << r.err.substr(0, 2000);
    }
}

// The window module is looked for beside the executable and in the
// installation's library folder relative to it, nowhere else.
TEST(Program, WindowModulePlaces) {
    std::vector<std::string> p = window_module::places("/opt/corvella/bin/corvella");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], "/opt/corvella/bin/corvella-window.so");
    // The second place is tested by its two ends, which leaves the name of the library folder
    // between them open.
    EXPECT_TRUE(util::starts_with(p[1], "/opt/corvella/bin/../")) << p[1];
    EXPECT_TRUE(util::ends_with(p[1], "/corvella/corvella-window.so")) << p[1];
    // Without an absolute path to the executable there are no places at all, since a relative one
    // would make the search depend on the current directory.
    for (const char* exe : {"", "corvella", "bin/corvella"}) EXPECT_TRUE(window_module::places(exe).empty()) << exe;
    // An executable directly in the root directory has an empty folder part; the result must still
    // have a single leading slash.
    p = window_module::places("/corvella");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], "/corvella-window.so");
}

// Without its module the executable still runs its command-line modes; the
// window then fails with a message and exit status 1.
TEST(Program, WithoutTheWindowModule) {
    fixture::TempDir dir;
    std::string alone = dir.path() + "/corvella";
    {
        // The inner block closes both streams before the copy is run: the data must be flushed,
        // and Linux refuses to execute a file that is still open for writing.
        std::ifstream from(CORVELLA_BIN, std::ios::binary);
        std::ofstream to(alone, std::ios::binary);
        to << from.rdbuf();
    }
    // A file created through ofstream has no execute permission, so the copy could not be started
    // without this.
    ASSERT_EQ(::chmod(alone.c_str(), 0755), 0);
    std::vector<std::string> env = spawn_kit::clean_env();
    env.push_back("DISPLAY=:4711");
    // Spawned directly, because the corvella() helper runs the built program in its own folder and
    // not this copy.
    spawn_kit::Result r = spawn_kit::run(alone, {}, {env, "", false});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(util::starts_with(r.err, "corvella: the window cannot be opened: not found at " + dir.path() + "/corvella-window.so")) << r.err;
    r = spawn_kit::run(alone, {"--version"}, {env, "", false});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Corvella 1.0\n");
}

TEST(Program, ReportToFileTruncatesInPlace) {
    fixture::TempDir dir;
    std::string file = dir.path() + "/report.txt";
    {
        // Long filler, so that a shorter report written without truncation would leave a visible
        // tail of x behind.
        std::ofstream f(file);
        f << std::string(200000, 'x');
    }
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    std::string link = dir.path() + "/link.txt";
    // The target is relative and resolves against the link's own folder, so the link leads to the
    // file above.
    ASSERT_EQ(::symlink("report.txt", link.c_str()), 0);

    spawn_kit::Result r = corvella({"--report", link});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    std::string text = slurp(file);
    EXPECT_TRUE(is_report(text)) << text.substr(0, 200);
    // The needle is 101 x in a row: single letters may occur in a report, but such a run can come
    // only from the old content.
    EXPECT_EQ(text.find('x' + std::string(100, 'x')), std::string::npos) << "not truncated";
    struct stat after {}, l {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // An unchanged inode shows that the existing file was written to; writing a temporary file and
    // renaming it over this one would give another inode.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    // lstat looks at the link itself, where stat would follow it and report on the file.
    ASSERT_EQ(::lstat(link.c_str(), &l), 0);
    EXPECT_TRUE(S_ISLNK(l.st_mode)) << "the link was replaced";
}

TEST(Program, ReportIntoAPipeOrDevice) {
    // /dev/stdout of a pipe: opened in place, written like any file
    spawn_kit::Result r = corvella({"-r", "/dev/stdout"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(is_report(r.out)) << r.out;

    fixture::TempDir dir;
    std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    // Opening a FIFO blocks until the other end is opened too, and the call that runs the program
    // waits for it to finish, so the reading has to happen in a second thread.
    std::thread reader([&] {
        int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        char buf[4096];
        // Reading ends when read returns 0, which happens once the writing end has been closed.
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
        ::close(fd);
    });
    r = corvella({"--report", fifo});
    // The join must come before got is examined, since the thread appends to it without a lock.
    reader.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(is_report(got)) << got;
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    // Still a FIFO: the report went through it and did not put a regular file in its place.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    r = corvella({"--report", "/dev/null"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST(Program, ReportFailuresExitWithOne) {
    fixture::TempDir dir;
    // cannot be opened: the path on standard error, nothing else anywhere
    for (std::string bad : {dir.path() + "/missing-dir/report.txt", dir.path(), std::string()}) {
        // The three names are a path in a missing folder, a folder, and an empty string. The empty
        // one counts as a given file, so standard error must then hold a lone newline.
        spawn_kit::Result r = corvella({"--report", bad});
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_EQ(r.out, "") << bad;
        EXPECT_EQ(r.err, bad + "\n");
    }
    // opened but the write fails
    spawn_kit::Result r = corvella({"--report", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    r = corvella({"--report"}, {spawn_kit::clean_env(), "/dev/full", false});
    EXPECT_EQ(r.status, 1);
    r = corvella({"--report"}, {spawn_kit::clean_env(), "", true});
    EXPECT_EQ(r.status, 1);
    // A failed write counts for the short texts as well, not just for the report.
    r = corvella({"--version"}, {spawn_kit::clean_env(), "/dev/full", false});
    EXPECT_EQ(r.status, 1);
}

TEST(Program, RootCollectStatusFollowsTheData) {
    spawn_kit::Result r = corvella({"--root-collect", "--version"});
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
    EXPECT_EQ(r.out.find("Corvella 1.0\n"), std::string::npos);
    // The rule runs one way: no output means status 1, but some output does not by itself promise
    // status 0.
    if (r.out.empty()) {
        EXPECT_EQ(r.status, 1) << "no data reported as success";
    }
    if (::geteuid() != 0) {
        EXPECT_EQ(r.status, 1) << "a normal user has no privileged data";
    }
}

// The report's language is the system's; a settings file choosing another
// one is never read.
TEST(Program, ReportFollowsTheSystemLanguage) {
    I18n& i18n = I18n::instance();
    // The instance is shared by the whole test process, so its language is put back once both
    // titles are built.
    const std::string previous = i18n.language();
    i18n.set_language("de");
    const std::string german_title = std::string("\u2550\u2550 ") + tr("tree.cpu") + " ";
    i18n.set_language("en");
    const std::string english_title = std::string("\u2550\u2550 ") + tr("tree.cpu") + " ";
    i18n.set_language(previous);
    // If the two titles were equal, finding one in the output would say nothing about the
    // language.
    ASSERT_NE(german_title, english_title);

    fixture::Tree home("/.config/Corvella/settings.json = {\"language\": \"en\"}\n");
    spawn_kit::Options opt;
    // The settings file asks for English while LANG asks for German, so a German title shows that
    // LANG decided. The environment is written out in full to keep other locale variables away.
    opt.env = {"PATH=/usr/bin:/bin", "LANG=de_DE.UTF-8", "HOME=" + home.root()};
    spawn_kit::Result r = corvella({"--report"}, opt);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(german_title), std::string::npos) << r.out;
    opt.env = {"PATH=/usr/bin:/bin", "LANG=C", "HOME=" + home.root()};
    r = corvella({"--report"}, opt);
    EXPECT_NE(r.out.find(english_title), std::string::npos) << r.out;
}

// What the report opens and connects to, as strace sees it: no settings
// file, no X or Wayland socket, no D-Bus session.
TEST(Program, ReportReadsNoSettingsAndOpensNoDisplay) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace missing";
    fixture::Tree home(
        "/home/.config/Corvella/settings.json = {\"language\": \"de\"}\n"
        "/config/Corvella/settings.json = {\"language\": \"de\"}\n"
        "/snap/config/settings.json = {\"language\": \"de\"}\n");
    fixture::TempDir dir;
    std::string log = dir.path() + "/trace";
    std::vector<std::string> env = spawn_kit::clean_env();
    // the leak checker cannot run under ptrace
    bool asan = false;
    for (std::string& e : env)
        if (e.rfind("ASAN_OPTIONS=", 0) == 0) {
            // ASAN_OPTIONS is a colon-separated list, so the extra option is appended to the entry
            // in place and the options already there stay in force.
            e += ":detect_leaks=0";
            asan = true;
        }
    if (!asan) env.push_back("ASAN_OPTIONS=detect_leaks=0");
    env.push_back("HOME=" + home.real("/home"));
    env.push_back("XDG_CONFIG_HOME=" + home.real("/config"));
    env.push_back("DISPLAY=:4711");
    env.push_back("WAYLAND_DISPLAY=wayland-4711");
    // The bus path lies in this test's own temporary folder, so finding it in the trace cannot be
    // a coincidence.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir.path() + "/bus");
    spawn_kit::Options opt{env, "", false};
    // -f follows child processes and threads too, and -o sends the trace to a file, which keeps
    // the program's own standard error apart from it.
    spawn_kit::Result r = spawn_kit::run(
        "/usr/bin/strace", {"-f", "-qq", "-e", "trace=%file,%network", "-o", log, CORVELLA_BIN, "--report"}, opt);
    std::string trace = slurp(log);
    // Skipped only when strace failed and also wrote nothing. A failing status with a trace
    // present is a real failure and is caught below.
    if (r.status != 0 && trace.empty()) GTEST_SKIP() << "strace cannot trace here: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(is_report(r.out));
    // Guards the searches that follow, which an empty trace would pass.
    EXPECT_NE(trace.find("openat("), std::string::npos) << "nothing traced";
    // sun_path: any connection to a local socket (X, Wayland, D-Bus)
    for (std::string needle : {std::string("settings.json"), std::string("sun_path"), std::string(".X11-unix"),
                               std::string("wayland-4711"), dir.path() + "/bus"})
        EXPECT_EQ(trace.find(needle), std::string::npos) << needle << " in\n" << trace;
}

}  // namespace
