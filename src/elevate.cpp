#include "elevate.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "i18n.h"
#include "util.h"

namespace elevate {

namespace {

// Root-owned system folders only. /run/wrappers/bin holds the set-user-id
// helpers on systems that keep them out of /usr/bin.
const std::vector<std::string> SYSTEM_DIRS = {"/usr/bin", "/bin", "/usr/sbin", "/sbin", "/run/wrappers/bin"};

std::vector<std::string>& test_dirs() {
    static std::vector<std::string> dirs;
    return dirs;
}

// The longest detail shown: a child that floods its error output must not
// end up as a status line of megabytes.
constexpr size_t MAX_DETAIL_BYTES = 1024;

bool executable_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// Our own executable. Read directly, never below a fixture root: this is
// the program that runs, not data about the machine.
std::string own_executable() {
    char buf[4096] = {};
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string resolved(const char* path) {
    char buf[PATH_MAX];
    return ::realpath(path, buf) ? std::string(buf) : std::string();
}

// Cut to at most MAX_DETAIL_BYTES, never inside a UTF-8 sequence.
std::string shortened(std::string s) {
    if (s.size() <= MAX_DETAIL_BYTES) return s;
    size_t cut = MAX_DETAIL_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
    return s + "…";
}

struct Call {
    Done done;
    void* data;
};

std::string text_of(GBytes* bytes) {
    if (!bytes) return {};
    gsize n = 0;
    const char* p = static_cast<const char*>(g_bytes_get_data(bytes, &n));
    return p && n ? std::string(p, n) : std::string();
}

void on_communicated(GObject* source, GAsyncResult* result, gpointer data) {
    Call* call = static_cast<Call*>(data);
    GSubprocess* proc = G_SUBPROCESS(source);
    GBytes* out = nullptr;
    GBytes* err = nullptr;
    GError* error = nullptr;
    Finished f;
    // Bytes, not text: firmware strings in the answer need not be UTF-8, and
    // a text read would fail on them and lose the whole answer.
    if (g_subprocess_communicate_finish(proc, result, &out, &err, &error)) {
        f.exit_code = g_subprocess_get_if_exited(proc) ? g_subprocess_get_exit_status(proc) : -1;
    } else {
        f.exit_code = -1;
        if (error && error->message) f.spawn_error = error->message;
    }
    f.out = text_of(out);
    f.err = text_of(err);
    if (out) g_bytes_unref(out);
    if (err) g_bytes_unref(err);
    g_clear_error(&error);
    call->done(call->data, f);
    delete call;
    g_object_unref(proc);
}

}  // namespace

std::vector<std::string> trusted_dirs() { return test_dirs().empty() ? SYSTEM_DIRS : test_dirs(); }

void set_trusted_dirs(const std::vector<std::string>& dirs) { test_dirs() = dirs; }

std::string find_helper(const std::string& name) {
    for (const std::string& dir : trusted_dirs()) {
        std::string path = dir + "/" + name;
        if (executable_file(path)) return path;
    }
    return {};
}

std::string self_program() {
    std::string exe = own_executable();
    if (exe.empty()) return exe;
    // APPIMAGE is inherited by everything an AppImage starts, so it names
    // our file only while our executable really lies inside the mount.
    const char* image = std::getenv("APPIMAGE");
    const char* dir = std::getenv("APPDIR");
    if (!image || image[0] != '/' || !dir || !*dir) return exe;
    std::string mount = resolved(dir);
    if (mount.empty() || mount == "/" || !util::starts_with(exe, mount + "/")) return exe;
    return executable_file(image) ? std::string(image) : exe;
}

Plan plan() {
    Plan p;
    if (std::getenv("SNAP_NAME") || std::getenv("FLATPAK_ID")) {
        p.refusal = Refusal::Sandboxed;
        return p;
    }
    std::string program = self_program();
    if (program.empty()) {
        p.refusal = Refusal::NoExecutable;
        return p;
    }
    std::string pkexec = find_helper("pkexec");
    if (!pkexec.empty()) {
        p.argv = {pkexec, program, "--root-collect"};
        return p;
    }
    std::string sudo = find_helper("sudo");
    if (!sudo.empty()) {
        p.argv = {sudo, "-n", program, "--root-collect"};
        return p;
    }
    p.refusal = Refusal::NoHelper;
    return p;
}

Outcome judge(const Finished& f, hw::RootData& into) {
    Outcome o;
    if (f.exit_code == 0 && !f.out.empty()) {
        // A fresh record: an answer without data must not wipe what an
        // earlier request delivered.
        hw::RootData fresh;
        if (fresh.parse(f.out)) {
            into = std::move(fresh);
            o.verdict = Verdict::Adopted;
            o.status = tr("status.elevated");
            return o;
        }
    }
    if (f.exit_code == 126) {
        o.verdict = Verdict::Cancelled;
        o.status = tr("status.elevate_cancelled");
        return o;
    }
    std::string detail = util::trim(f.err);
    if (detail.empty()) detail = util::trim(f.spawn_error);
    detail = shortened(detail);
    o.verdict = Verdict::Failed;
    o.status = tr("status.elevate_failed");
    if (!detail.empty()) o.status += ": " + detail;
    o.detail = f.exit_code == 127 ? std::string(tr("msg.elevate_no_agent")) : detail;
    return o;
}

bool start(const std::vector<std::string>& argv, Done done, void* data, std::string& error) {
    error.clear();
    std::vector<const char*> args;
    for (const std::string& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    GError* e = nullptr;
    GSubprocess* proc = g_subprocess_newv(
        args.data(),
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
        &e);
    if (!proc) {
        if (e && e->message) error = e->message;
        g_clear_error(&e);
        return false;
    }
    // No input: the child's standard input is a pipe closed at once, so
    // nothing can wait for the terminal the window was started from.
    GBytes* no_input = g_bytes_new(nullptr, 0);
    g_subprocess_communicate_async(proc, no_input, nullptr, on_communicated, new Call{done, data});
    g_bytes_unref(no_input);
    return true;
}

}  // namespace elevate
