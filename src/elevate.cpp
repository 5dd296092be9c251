#include "elevate.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Cut to at most MAX_DETAIL_BYTES, never inside a UTF-8 sequence.
std::string shortened(std::string s) {
    if (s.size() <= MAX_DETAIL_BYTES) return s;
    size_t cut = MAX_DETAIL_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
    return s + "…";
}

// One running child: its two pipes read to their ends and its exit awaited,
// each on its own; the last of the three to finish reports. A pipe may stay
// open after the child has ended (a helper left a process behind that holds
// it): from the exit on, the pipes are read for at most DRAIN_MS more.
struct Call {
    Done done = nullptr;
    void* data = nullptr;
    GSubprocess* proc = nullptr;
    GCancellable* stop = nullptr;  // ends the pipes' reads once the drain is over
    Finished f;
    int open = 3;               // pipes and the wait still running
    bool broken = false;        // reading or waiting failed: exit code -1
    bool answer_over = false;   // standard output passed MAX_ANSWER_BYTES
    gint64 drain_until = 0;     // monotonic time the drain ends; 0 while the child runs
    guint drain_timer = 0;      // source id of the drain's end; 0 none
};

// One pipe of a child, kept up to `cap` bytes. Beyond that it is still read
// to its end (and the rest dropped), so the child never blocks on a full pipe.
struct Pipe {
    Call* call;
    GInputStream* in;
    std::string* into;
    size_t cap;
    bool* over;  // set when more than `cap` bytes came; may be null
};

constexpr gsize READ_CHUNK = 64 * 1024;

void one_done(Call* call) {
    if (--call->open > 0) return;
    if (call->drain_timer) g_source_remove(call->drain_timer);
    g_object_unref(call->stop);
    Finished& f = call->f;
    // A part of an answer is no answer: its lists could look complete.
    if (call->answer_over) f.out.clear();
    if (call->broken) f.exit_code = -1;
    call->done(call->data, f);
    g_object_unref(call->proc);
    delete call;
}

void note_error(Call* call, GError* error) {
    // a read ended because the drain is over is no failure of the child
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    call->broken = true;
    if (call->f.spawn_error.empty() && error && error->message) call->f.spawn_error = error->message;
}

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    Pipe* p = static_cast<Pipe*>(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    gsize n = 0;
    const char* chunk = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &n)) : nullptr;
    if (!bytes || n == 0) {
        if (!bytes) note_error(p->call, error);
        g_clear_error(&error);
        if (bytes) g_bytes_unref(bytes);
        Call* call = p->call;
        delete p;
        one_done(call);
        return;
    }
    if (p->into->size() + n <= p->cap) {
        p->into->append(chunk, n);
    } else {
        p->into->append(chunk, p->cap - std::min(p->cap, p->into->size()));
        if (p->over) *p->over = true;
    }
    g_bytes_unref(bytes);
    // A pipe that is written to without end after the child's exit stops at
    // the drain's end too (the timer may not get its turn while data flows).
    Call* call = p->call;
    if (call->drain_until && g_get_monotonic_time() >= call->drain_until) {
        delete p;
        one_done(call);
        return;
    }
    g_input_stream_read_bytes_async(p->in, READ_CHUNK, G_PRIORITY_DEFAULT, call->stop, on_read, p);
}

gboolean on_drained(gpointer data) {
    Call* call = static_cast<Call*>(data);
    call->drain_timer = 0;
    g_cancellable_cancel(call->stop);
    return G_SOURCE_REMOVE;
}

void on_waited(GObject* source, GAsyncResult* result, gpointer data) {
    Call* call = static_cast<Call*>(data);
    GSubprocess* proc = G_SUBPROCESS(source);
    GError* error = nullptr;
    if (g_subprocess_wait_finish(proc, result, &error))
        call->f.exit_code = g_subprocess_get_if_exited(proc) ? g_subprocess_get_exit_status(proc) : -1;
    else
        note_error(call, error);
    g_clear_error(&error);
    if (call->open > 1) {
        // Below the default priority, so that what already waits in a pipe
        // is read before the drain ends.
        call->drain_until = g_get_monotonic_time() + DRAIN_MS * G_TIME_SPAN_MILLISECOND;
        call->drain_timer = g_timeout_add_full(G_PRIORITY_LOW, DRAIN_MS, on_drained, call, nullptr);
    }
    one_done(call);
}

void read_pipe(Call* call, GInputStream* in, std::string* into, size_t cap, bool* over) {
    g_input_stream_read_bytes_async(in, READ_CHUNK, G_PRIORITY_DEFAULT, call->stop, on_read,
                                    new Pipe{call, in, into, cap, over});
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

std::string program_at(const std::string& link) {
    static const std::string DELETED = " (deleted)";
    if (!util::ends_with(link, DELETED)) return link;
    std::string path = link.substr(0, link.size() - DELETED.size());
    return executable_file(path) ? path : std::string();
}

std::string self_program() {
    std::string exe = program_at(own_executable());
    if (exe.empty()) return exe;
    // APPIMAGE is inherited by everything an AppImage starts, so it names
    // our file only while our executable really lies inside the mount.
    const char* image = std::getenv("APPIMAGE");
    const char* dir = std::getenv("APPDIR");
    if (!image || image[0] != '/' || !dir || !*dir) return exe;
    std::string mount = util::real_path(dir);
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
    g_output_stream_close(g_subprocess_get_stdin_pipe(proc), nullptr, nullptr);
    // Bytes, not text: firmware strings in the answer need not be UTF-8, and
    // a text read would fail on them and lose the whole answer.
    Call* call = new Call;
    call->done = done;
    call->data = data;
    call->proc = proc;
    call->stop = g_cancellable_new();
    read_pipe(call, g_subprocess_get_stdout_pipe(proc), &call->f.out, MAX_ANSWER_BYTES, &call->answer_over);
    read_pipe(call, g_subprocess_get_stderr_pipe(proc), &call->f.err, MAX_ERROR_BYTES, nullptr);
    g_subprocess_wait_async(proc, nullptr, on_waited, call);
    return true;
}

}  // namespace elevate
