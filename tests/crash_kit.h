// Tests of the crash handler: a crashing program run in a folder of its
// own, with fake zenity and xdg-open first on PATH that record what they
// are given; the helper processes a crash leaves behind; the report file's
// lines and the mail's parts.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture_kit.h"
#include "spawn_kit.h"
#include "util.h"

namespace crash_kit {

// ---- Who the crashing program runs as ---------------------------------------

inline bool running_as_root() { return ::geteuid() == 0; }

// Root is offered no dialog, so tests of the dialog run the program as an
// ordinary user: when the tests run as root, inside a user namespace in
// which the program is uid 1000 (to the file system still the same user).
inline std::vector<std::string> as_user_prefix() {
    if (!running_as_root()) return {};
    return {"/usr/bin/unshare", "--user", "--map-user=1000", "--map-group=1000", "--"};
}

// Whether as_user_prefix works here (no unshare, or user namespaces off).
inline bool can_run_as_user() {
    if (!running_as_root()) return true;
    static const bool ok = [] {
        std::vector<std::string> p = as_user_prefix();
        std::string program = p.front();
        p.erase(p.begin());
        p.push_back("/bin/true");
        return spawn_kit::run(program, p).status == 0;
    }();
    return ok;
}

// program and args, run as a user (as_user) or as is.
struct Command {
    std::string program;
    std::vector<std::string> args;
};
inline Command command(const std::string& program, const std::vector<std::string>& args, bool as_user) {
    std::vector<std::string> all = as_user ? as_user_prefix() : std::vector<std::string>{};
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    Command c;
    c.program = all.front();
    c.args.assign(all.begin() + 1, all.end());
    return c;
}

// ---- The helpers a crash leaves behind ---------------------------------------

// From now on this process adopts the orphans of its children: the helper
// a crashed child started becomes ours when that child ends, so a test can
// wait for it, or see that there is none.
inline void adopt_orphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

// Reaps children (adopted orphans) until none is left, for at most
// `seconds`; false when one still runs then.
inline bool wait_for_orphans(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid < 0 && errno == ECHILD) return true;
        if (pid > 0) continue;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// True when a child (an adopted helper) exists right now.
inline bool has_children() {
    pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
    return !(pid < 0 && errno == ECHILD);
}

// ---- A folder for one crash ---------------------------------------------------

struct Tools {
    bool zenity = true;
    bool xdg_open = true;
    bool python3 = true;
};

inline void write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// The crash file's folder (XDG_RUNTIME_DIR, with a name holding an
// apostrophe, a blank, "$" and a backquote), the fake tools' folder (the
// whole PATH: only the tools asked for exist) and the log folder they
// record into.
class Scene {
public:
    explicit Scene(const Tools& tools = {}) {
        m_runtime = m_dir.path() + "/it's a $dir `here`";
        m_bin = m_dir.path() + "/bin";
        m_log = m_dir.path() + "/log";
        for (const std::string& d : {m_runtime, m_bin, m_log}) ::mkdir(d.c_str(), 0700);
        if (tools.zenity)
            write_file(m_bin + "/zenity",
                       "#!/bin/bash\n"
                       "log='" + m_log + "'\n"
                       "printf '%s\\0' \"$@\" >\"$log/zenity.args\"\n"
                       "printf '%s\\0' \"$DISPLAY\" \"$WAYLAND_DISPLAY\" \"$XAUTHORITY\" >\"$log/zenity.env\"\n"
                       "/bin/ls -l /proc/$$/fd/ >\"$log/zenity.fds\" 2>&1\n"
                       "/bin/cat /proc/$$/stat >\"$log/zenity.stat\"\n"
                       "echo $$ >\"$log/zenity.pid\"\n"
                       "[ -e \"$log/zenity.sleep\" ] && exec /bin/sleep 60\n"
                       "/bin/cat \"$log/zenity.answer\"\n"
                       "exit \"$(/bin/cat \"$log/zenity.status\")\"\n",
                       0755);
        if (tools.xdg_open)
            write_file(m_bin + "/xdg-open",
                       "#!/bin/bash\nprintf '%s\\0' \"$@\" >'" + m_log + "/xdg-open.args'\n", 0755);
        if (tools.python3) ::symlink("/usr/bin/python3", (m_bin + "/python3").c_str());
        answer("", 0);
    }

    // What the fake zenity prints, and its exit status (1: cancelled).
    void answer(const std::string& text, int status) {
        write_file(m_log + "/zenity.answer", text);
        write_file(m_log + "/zenity.status", std::to_string(status));
    }
    // The fake zenity sleeps for a minute instead of answering.
    void zenity_sleeps() { write_file(m_log + "/zenity.sleep", ""); }

    const std::string& dir() const { return m_dir.path(); }
    const std::string& runtime() const { return m_runtime; }
    std::string report_path() const { return m_runtime + "/Corvella_crash.txt"; }
    std::string report() const { return util::read_file_raw(report_path()); }

    // The crashing program's environment: PATH the fake tools only, the
    // crash file's folder, `extra` ("NAME=value", replacing those), and the sanitizer
    // settings of the test run without their own handling of the fatal
    // signals, so that the program's handler is the one that runs.
    std::vector<std::string> env(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> e = {"PATH=" + m_bin, "XDG_RUNTIME_DIR=" + m_runtime, "LANG=C"};
        const char* asan = std::getenv("ASAN_OPTIONS");
        e.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                    ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:handle_sigtrap=0");
        if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) e.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
        for (const std::string& x : extra) {
            const std::string name = x.substr(0, x.find('=') + 1);
            e.erase(std::remove_if(e.begin(), e.end(), [&](const std::string& v) { return v.compare(0, name.size(), name) == 0; }),
                    e.end());
            e.push_back(x);
        }
        return e;
    }

    // What a fake tool recorded ("zenity.args", "xdg-open.args", …); empty
    // when it did not run.
    std::string logged(const std::string& name) const { return util::read_file_raw(m_log + "/" + name); }
    bool ran(const std::string& tool) const {
        struct stat st;
        return ::stat((m_log + "/" + tool + ".args").c_str(), &st) == 0;
    }
    // The arguments a fake tool was given.
    std::vector<std::string> args_of(const std::string& tool) const {
        std::string all = logged(tool + ".args");
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == '\0') {
                out.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        return out;
    }

private:
    fixture::TempDir m_dir;
    std::string m_runtime, m_bin, m_log;
};

// ---- What the report and the mail hold ---------------------------------------

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines = util::split(text, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The text after `prefix` of the first line that begins with it; "" when none does.
inline std::string line_value(const std::string& text, const std::string& prefix) {
    for (const std::string& l : lines_of(text))
        if (l.compare(0, prefix.size(), prefix) == 0) return l.substr(prefix.size());
    return "";
}

// Seconds since the epoch of "YYYY-MM-DD HH:MM:SS" read as UTC; -1 when it
// has another form.
inline long long utc_seconds(const std::string& t) {
    struct tm tm = {};
    const char* end = ::strptime(t.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    if (!end || *end || t.size() != 19) return -1;
    return static_cast<long long>(::timegm(&tm));
}

inline std::string percent_decoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// "mailto:ADDRESS?subject=S&body=B", S and B percent-encoded.
struct Mail {
    bool ok = false;
    std::string address, subject, body;
};
inline Mail mail_of(const std::string& uri) {
    Mail m;
    const std::string scheme = "mailto:";
    size_t q = uri.find("?subject=");
    size_t b = uri.find("&body=");
    if (uri.compare(0, scheme.size(), scheme) != 0 || q == std::string::npos || b == std::string::npos || b < q)
        return m;
    m.ok = true;
    m.address = uri.substr(scheme.size(), q - scheme.size());
    const std::string subject = uri.substr(q + 9, b - q - 9), body = uri.substr(b + 6);
    // quote() leaves only letters, digits, "_.-~" and "/" as they are
    for (const std::string& part : {subject, body})
        for (char c : part)
            if (!std::isalnum(static_cast<unsigned char>(c)) && std::string("_.-~/%").find(c) == std::string::npos)
                m.ok = false;
    m.subject = percent_decoded(subject);
    m.body = percent_decoded(body);
    return m;
}

}  // namespace crash_kit
