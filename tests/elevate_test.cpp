// Elevation without a window: where pkexec and sudo are taken from, what the
// privileged child is told to run, and what its answer does to the record.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "elevate.h"
#include "fixture_kit.h"
#include "hw/root_data.h"
#include "i18n.h"
#include "util.h"

namespace {

using Strings = std::vector<std::string>;

std::string own_exe() {
    char buf[4096] = {};
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// Trusted folders of a test, restored afterwards; no package variables.
struct Helpers {
    fixture::Tree tree;
    fixture::Env snap{"SNAP_NAME", nullptr}, flatpak{"FLATPAK_ID", nullptr};
    fixture::Env appimage{"APPIMAGE", nullptr}, appdir{"APPDIR", nullptr};
    Helpers() { elevate::set_trusted_dirs({tree.real("/first"), tree.real("/second")}); }
    ~Helpers() { elevate::set_trusted_dirs({}); }
    std::string tool(const std::string& path, unsigned mode = 0755) {
        tree.file(path, "#!/bin/sh\nexit 0\n");
        tree.chmod(path, mode);
        return tree.real(path);
    }
};

TEST(ElevateHelpers, OnlyTrustedFoldersAndOnlyExecutableFiles) {
    Helpers h;
    EXPECT_EQ(elevate::find_helper("pkexec"), "");
    h.tree.dir("/first/pkexec/");              // a folder of that name
    h.tool("/first/sudo", 0644);               // not executable
    std::string sudo = h.tool("/second/sudo");
    std::string pkexec = h.tool("/second/pkexec");
    EXPECT_EQ(elevate::find_helper("pkexec"), pkexec);
    EXPECT_EQ(elevate::find_helper("sudo"), sudo);
    EXPECT_EQ(elevate::find_helper("pkexec"), pkexec);
    EXPECT_EQ(elevate::find_helper("sudo"), sudo);
    std::string first = h.tool("/first/sudo");  // now executable: the first folder wins
    EXPECT_EQ(elevate::find_helper("sudo"), first);
}

TEST(ElevateHelpers, TheUsersPathIsNeverSearched) {
    fixture::Tree tree;
    tree.file("/bin/pkexec", "#!/bin/sh\n");
    tree.chmod("/bin/pkexec", 0755);
    tree.file("/bin/sudo", "#!/bin/sh\n");
    tree.chmod("/bin/sudo", 0755);
    fixture::Env path("PATH", tree.real("/bin").c_str());
    elevate::set_trusted_dirs({});
    for (const std::string& dir : elevate::trusted_dirs()) EXPECT_EQ(dir[0], '/') << dir;
    for (const char* name : {"pkexec", "sudo"}) {
        std::string found = elevate::find_helper(name);
        EXPECT_EQ(found.find(tree.root()), std::string::npos) << found;
    }
}

TEST(ElevatePlan, PkexecBeforeSudoWithFullPathsAndNoShell) {
    Helpers h;
    EXPECT_EQ(elevate::plan().refusal, elevate::Refusal::NoHelper);
    EXPECT_TRUE(elevate::plan().argv.empty());
    std::string sudo = h.tool("/first/sudo");
    elevate::Plan p = elevate::plan();
    EXPECT_EQ(p.refusal, elevate::Refusal::None);
    EXPECT_EQ(p.argv, (Strings{sudo, "-n", own_exe(), "--root-collect"}));
    std::string pkexec = h.tool("/second/pkexec");
    p = elevate::plan();
    EXPECT_EQ(p.argv, (Strings{pkexec, own_exe(), "--root-collect"}));
}

TEST(ElevatePlan, SnapAndFlatpakRefuseWhateverTheValue) {
    for (const char* var : {"SNAP_NAME", "FLATPAK_ID"}) {
        for (const char* value : {"", "corvella", "not a name!"}) {
            SCOPED_TRACE(std::string(var) + "=" + value);
            Helpers h;
            h.tool("/first/pkexec");
            fixture::Env env(var, value);
            elevate::Plan p = elevate::plan();
            EXPECT_EQ(p.refusal, elevate::Refusal::Sandboxed);
            EXPECT_TRUE(p.argv.empty());
        }
    }
}

// Inside an AppImage the child runs the image file: root cannot read the
// user's FUSE mount that /proc/self/exe points into. A leftover APPIMAGE
// from a parent process (our executable is not inside APPDIR) is ignored.
TEST(ElevatePlan, AppImageRunsTheImageFileOnlyFromInsideItsMount) {
    Helpers h;
    std::string image = h.tool("/home/user/Corvella.AppImage");
    std::string exe = own_exe();
    std::string exe_dir = exe.substr(0, exe.rfind('/'));
    std::string above = exe_dir.substr(0, exe_dir.rfind('/'));
    h.tree.dir("/tmp/.mount_other/");
    const char* unset = nullptr;
    struct Case {
        const char* appimage;  // nullptr: unset
        std::string appdir;
        std::string expected;
    } cases[] = {
        {image.c_str(), exe_dir, image},
        {image.c_str(), above + "/", image},
        {image.c_str(), h.tree.real("/tmp/.mount_other"), exe},  // another AppImage's mount
        {image.c_str(), "", exe},
        {image.c_str(), "/", exe},
        {"Corvella.AppImage", exe_dir, exe},  // relative
        {"/nonexistent/Corvella.AppImage", exe_dir, exe},
        {unset, exe_dir, exe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.appimage ? c.appimage : "(unset)") + " in " + c.appdir);
        fixture::Env a("APPIMAGE", c.appimage);
        fixture::Env d("APPDIR", c.appdir.c_str());
        EXPECT_EQ(elevate::self_program(), c.expected);
    }
    fixture::Env a("APPIMAGE", image.c_str());
    fixture::Env d("APPDIR", exe_dir.c_str());
    std::string pkexec = h.tool("/first/pkexec");
    EXPECT_EQ(elevate::plan().argv, (Strings{pkexec, image, "--root-collect"}));
}

// After an upgrade while the window runs, /proc/self/exe names the replaced
// file with " (deleted)" added; the child then runs the file now at that
// path, and nothing when there is none (the request fails as unreadable
// instead of pkexec failing on a name that does not exist).
TEST(ElevatePlan, AReplacedExecutableRunsTheFileNowAtItsPath) {
    Helpers h;
    std::string now = h.tool("/usr/bin/corvella");
    std::string plain = h.tree.real("/usr/bin/plain");
    h.tree.file("/usr/bin/plain", "not executable");
    struct Case {
        std::string link, expected;
    } cases[] = {
        {now, now},
        {now + " (deleted)", now},
        {h.tree.real("/usr/bin/gone") + " (deleted)", ""},
        {plain + " (deleted)", ""},
        {h.tree.real("/usr/bin") + " (deleted)", ""},  // a directory is no program
        {" (deleted)", ""},
        {"/opt/corvella (deleted) copy", "/opt/corvella (deleted) copy"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(elevate::program_at(c.link), c.expected);
    }
}

// ---- Judging the answer -----------------------------------------------------------

std::string good_text(const std::string& serial) {
    hw::RootData d;
    d.available = true;
    d.product_serial = serial;
    hw::MemoryModule m;
    m.locator = "DIMM A1";
    m.size_bytes = 16ull << 30;
    m.manufacturer = "Kingst\xff" "on";  // firmware text that is no UTF-8
    d.memory.push_back(m);
    return d.serialize();
}

hw::RootData earlier() {
    hw::RootData d;
    d.parse(good_text("FIRST-ANSWER"));
    return d;
}

struct English {
    English() { I18n::instance().set_language("en"); }
};

TEST(ElevateJudge, EveryOutcome) {
    English en;
    hw::RootData nothing;  // a child that could read nothing
    nothing.error = "SMBIOS table not readable";
    std::string version_only = nothing.serialize();
    const std::string failed = "Could not read protected data";
    struct Case {
        const char* what;
        elevate::Finished f;
        elevate::Verdict verdict;
        std::string status;
        std::string detail;
    } cases[] = {
        {"success", {0, good_text("NEW"), "", ""}, elevate::Verdict::Adopted, "Protected data read", ""},
        {"cancelled", {126, "", "Error executing command as another user: Request dismissed", ""},
         elevate::Verdict::Cancelled, "Cancelled — protected data not read", ""},
        {"no agent", {127, "", "  Error: no authentication agent found.\n", ""}, elevate::Verdict::Failed,
         failed + ": Error: no authentication agent found.", "This session cannot ask for the password."},
        {"no agent, silent", {127, "", "", ""}, elevate::Verdict::Failed, failed,
         "This session cannot ask for the password."},
        {"sudo wants a password", {1, "", "sudo: a password is required\n", ""}, elevate::Verdict::Failed,
         failed + ": sudo: a password is required", "sudo: a password is required"},
        {"empty output", {0, "", "", ""}, elevate::Verdict::Failed, failed, ""},
        {"garbage", {0, std::string("\x01\xff\0garbage|||\n\\", 15), "", ""}, elevate::Verdict::Failed, failed, ""},
        {"well-formed, no data", {0, version_only, "", ""}, elevate::Verdict::Failed, failed, ""},
        {"data but exit 1", {1, good_text("NEW"), "", ""}, elevate::Verdict::Failed, failed, ""},
        {"killed", {-1, good_text("NEW"), "", ""}, elevate::Verdict::Failed, failed, ""},
        {"could not talk to it", {-1, "", "", " Broken pipe "}, elevate::Verdict::Failed, failed + ": Broken pipe",
         "Broken pipe"},
        {"error text before spawn error", {-1, "", "stderr", "spawn"}, elevate::Verdict::Failed, failed + ": stderr",
         "stderr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hw::RootData record = earlier();
        elevate::Outcome o = elevate::judge(c.f, record);
        EXPECT_EQ(o.verdict, c.verdict);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.detail, c.detail);
        if (c.verdict == elevate::Verdict::Adopted) {
            EXPECT_TRUE(record.available);
            EXPECT_EQ(record.product_serial, "NEW");
            ASSERT_EQ(record.memory.size(), 1u);
            EXPECT_EQ(record.memory[0].manufacturer, "Kingst\xff" "on") << "bytes kept as they came";
        } else {
            // A bad second answer keeps what the first one delivered.
            EXPECT_TRUE(record.available);
            EXPECT_EQ(record.product_serial, "FIRST-ANSWER");
            EXPECT_EQ(record.memory.size(), 1u);
        }
    }
}

TEST(ElevateJudge, AFloodOfErrorTextIsShortenedOnACharacterBoundary) {
    English en;
    std::string err;
    while (err.size() < 5000) err += "Fehler ä ";
    hw::RootData record;
    elevate::Outcome o = elevate::judge({1, "", err, ""}, record);
    EXPECT_LT(o.detail.size(), 1100u);
    EXPECT_GT(o.detail.size(), 900u);
    EXPECT_TRUE(g_utf8_validate(o.detail.c_str(), -1, nullptr)) << "cut inside a character";
    EXPECT_EQ(o.detail.compare(0, 7, "Fehler "), 0);
}

// ---- Running the child -------------------------------------------------------------

// Runs `script` through /bin/sh with elevate::start and waits for its end.
elevate::Finished run_child(const std::string& script) {
    struct Wait {
        bool done = false;
        elevate::Finished f;
    } w;
    std::string error;
    bool started = elevate::start(
        {"/bin/sh", "-c", script},
        [](void* data, const elevate::Finished& f) {
            auto* w = static_cast<Wait*>(data);
            w->f = f;
            w->done = true;
        },
        &w, error);
    EXPECT_TRUE(started) << error;
    gint64 until = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (started && !w.done && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(w.done) << "the child's end was never reported";
    return w.f;
}

// What the parent keeps of a child's output: a flood never grows without
// bound, an answer longer than any real one is refused whole, standard input
// is at its end at once, and a signal is no exit status.
TEST(ElevateStart, OutputIsReadAsBytesWithinItsLimits) {
    English en;
    fixture::Tree tree;
    const std::string answer = good_text("NEW");
    tree.file("/answer", answer);
    const std::string cat = "cat '" + tree.real("/answer") + "'";
    const std::string answer_lines = std::to_string(elevate::MAX_ANSWER_BYTES + 1);  // blank lines parse as nothing
    const std::string error_bytes = std::to_string(elevate::MAX_ERROR_BYTES * 4);
    struct Case {
        const char* what;
        std::string script;
        int exit_code;
        size_t out_size;
        size_t err_size;
        elevate::Verdict verdict;
    } cases[] = {
        {"an answer", cat, 0, answer.size(), 0, elevate::Verdict::Adopted},
        {"an answer padded past the limit", cat + "; head -c " + answer_lines + " /dev/zero | tr '\\0' '\\n'", 0, 0,
         0, elevate::Verdict::Failed},
        {"a flood of error text", "head -c " + error_bytes + " /dev/zero | tr '\\0' x >&2; exit 1", 1, 0,
         elevate::MAX_ERROR_BYTES, elevate::Verdict::Failed},
        {"standard input at its end", "if read line; then echo waited; else echo eof >&2; fi; exit 1", 1, 0, 4,
         elevate::Verdict::Failed},
        {"killed", cat + "; kill -9 $$", -1, answer.size(), 0, elevate::Verdict::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        elevate::Finished f = run_child(c.script);
        EXPECT_EQ(f.exit_code, c.exit_code);
        EXPECT_EQ(f.out.size(), c.out_size);
        EXPECT_EQ(f.err.size(), c.err_size);
        EXPECT_EQ(f.spawn_error, "");
        hw::RootData record = earlier();
        EXPECT_EQ(elevate::judge(f, record).verdict, c.verdict);
        EXPECT_EQ(record.product_serial, c.verdict == elevate::Verdict::Adopted ? "NEW" : "FIRST-ANSWER");
    }
}

// A helper that leaves a process behind holding the child's pipes (a sleeper,
// or one that keeps writing): the request ends after the child's exit with
// what the child wrote, while that process still runs, and the next request
// is served as well.
TEST(ElevateStart, ADescendantHoldingThePipesDoesNotKeepTheRequestRunning) {
    English en;
    fixture::Tree tree;
    const std::string answer = good_text("NEW");
    tree.file("/answer", answer);
    const std::string pid_file = tree.real("/pid");
    const std::string cat = "cat '" + tree.real("/answer") + "'; ";
    struct Case {
        const char* what;
        std::string script;
    } cases[] = {
        {"a sleeper", cat + "sleep 30 & echo $! > '" + pid_file + "'; exit 0"},
        {"a writer without end",
         cat + "timeout 30 sh -c 'while :; do echo busy; done' >&2 & echo $! > '" + pid_file + "'; exit 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        elevate::Finished f = run_child(c.script);
        pid_t left = static_cast<pid_t>(util::to_i64(util::read_file_raw(pid_file), 0));
        ASSERT_GT(left, 0);
        // still running, not just not yet reaped
        std::string stat = util::read_file_raw("/proc/" + std::to_string(left) + "/stat");
        size_t paren = stat.rfind(") ");
        ASSERT_NE(paren, std::string::npos) << "the request ended only with the process left behind";
        EXPECT_NE(stat[paren + 2], 'Z') << "the request ended only with the process left behind";
        ::kill(left, SIGTERM);
        EXPECT_EQ(f.exit_code, 0);
        EXPECT_EQ(f.out, answer);
        EXPECT_LE(f.err.size(), elevate::MAX_ERROR_BYTES);
        EXPECT_EQ(f.spawn_error, "");
        hw::RootData record = earlier();
        EXPECT_EQ(elevate::judge(f, record).verdict, elevate::Verdict::Adopted);
        EXPECT_EQ(record.product_serial, "NEW");
    }
    elevate::Finished next = run_child("echo next >&2; exit 3");
    EXPECT_EQ(next.exit_code, 3);
    EXPECT_EQ(next.err, "next\n");
}

}  // namespace
