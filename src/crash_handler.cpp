#include "crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "version.h"

#ifndef CORVELLA_SUPPORT_EMAIL
#error "CORVELLA_SUPPORT_EMAIL (the crash mail's recipient) comes from the build"
#endif

extern char** environ;

namespace CrashHandler {

namespace {

constexpr int HANDLED[] = {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGTRAP};
constexpr int MAX_FRAMES = 32;
// The fallback when close_range is missing closes descriptors up to the
// limit, at most this many.
constexpr int MAX_CLOSE = 65536;

// The helper, run by /bin/bash -c with every value as a positional argument
// (never inside this text, so no value can change what the script does):
// $1 dialog title, $2 accept label, $3 cancel label, $4 crash file, $5 mail
// subject, $6 support address. A cancelled dialog, or no zenity at all,
// ends it without a mail; without python3 the mail's subject and body stay
// empty. Its standard streams are /dev/null.
constexpr const char SCRIPT[] =
    "desc=$(zenity --text-info --editable --width=500 --height=250 --title=\"$1\" --ok-label=\"$2\" "
    "--cancel-label=\"$3\" 2>/dev/null) || exit 0\n"
    "printf '%s\\n' '' 'User description:' \"$desc\" >>\"$4\" 2>/dev/null\n"
    "body=$(python3 -c 'import sys, urllib.parse; "
    "sys.stdout.write(urllib.parse.quote(open(sys.argv[1], \"rb\").read()))' \"$4\" 2>/dev/null)\n"
    "subj=$(python3 -c 'import os, sys, urllib.parse; "
    "sys.stdout.write(urllib.parse.quote(os.fsencode(sys.argv[1])))' \"$5\" 2>/dev/null)\n"
    "xdg-open \"mailto:$6?subject=$subj&body=$body\" >/dev/null 2>&1\n"
    "exit 0\n";

const char* signalName(int sig) {
    switch (sig) {
        case SIGILL: return "SIGILL (Illegal instruction)";
        case SIGTRAP: return "SIGTRAP (Trap — usually a fatal GLib/GTK error)";
        case SIGABRT: return "SIGABRT (Abort)";
        case SIGBUS: return "SIGBUS (Bus error)";
        case SIGFPE: return "SIGFPE (Floating point exception)";
        case SIGSEGV: return "SIGSEGV (Segmentation fault)";
        default: return "Unknown signal";
    }
}

std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

// $XDG_RUNTIME_DIR/Corvella_crash.txt, else /tmp/Corvella_crash.txt. As the
// base directory rules have it, an empty or relative value counts as unset.
std::string crashFilePath() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::string base = dir && dir[0] == '/' ? dir : "/tmp";
    return base + "/" + APP_NAME + "_crash.txt";
}

// LANG, LC_ALL or LANGUAGE beginning with "de".
bool isGerman() {
    for (const char* name : {"LANG", "LC_ALL", "LANGUAGE"}) {
        const char* v = std::getenv(name);
        if (v && std::strncmp(v, "de", 2) == 0) return true;
    }
    return false;
}

// Text built in a fixed buffer: no allocation, no locale, no stdio, none of
// which may run in a signal handler. What does not fit is cut; the text
// stays terminated.
template <size_t N>
class Text {
public:
    Text& add(const char* s) {
        while (*s && m_len + 1 < N) m_buf[m_len++] = *s++;
        m_buf[m_len] = '\0';
        return *this;
    }
    // v in decimal, with leading zeros to `width` digits
    Text& num(unsigned long long v, int width = 1) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v > 0 && n < static_cast<int>(sizeof digits));
        while (n < width && n < static_cast<int>(sizeof digits)) digits[n++] = '0';
        char s[2] = {0, 0};
        while (n > 0) {
            s[0] = digits[--n];
            add(s);
        }
        return *this;
    }
    void clear() {
        m_len = 0;
        m_buf[0] = '\0';
    }
    const char* c_str() const { return m_buf; }
    size_t size() const { return m_len; }

private:
    char m_buf[N] = {};
    size_t m_len = 0;
};

// "%Y-%m-%d %H:%M:%S" of the local time now: the real-time clock plus the
// UTC offset taken at installation (localtime itself reads the zone file and
// takes a lock). Days to a civil date as in the proleptic Gregorian calendar.
template <size_t N>
void add_local_time(Text<N>& t, long utc_offset) {
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    long long secs = static_cast<long long>(now.tv_sec) + utc_offset;
    long long days = secs / 86400;
    long long in_day = secs % 86400;
    if (in_day < 0) {
        in_day += 86400;
        --days;
    }
    days += 719468;  // from 1970-03-01 back to 0000-03-01
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;                                 // [0, 146096]
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);             // [0, 365]
    const long long mp = (5 * doy + 2) / 153;                                  // March = 0
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    t.num(static_cast<unsigned long long>(year < 0 ? 0 : year), 4).add("-");
    t.num(static_cast<unsigned long long>(month), 2).add("-");
    t.num(static_cast<unsigned long long>(day), 2).add(" ");
    t.num(static_cast<unsigned long long>(in_day / 3600), 2).add(":");
    t.num(static_cast<unsigned long long>(in_day / 60 % 60), 2).add(":");
    t.num(static_cast<unsigned long long>(in_day % 60), 2);
}

// Everything the handler uses, made at installation and never freed.
struct Prepared {
    std::string path;     // the crash file
    std::string desktop;  // "Desktop: …\n"
    std::string snap;     // "Snap: …\n"
    long utc_offset = 0;  // seconds east of UTC
    std::string title, accept, cancel;
    // The helper's command: argv[ARG_SUBJECT] points at `subject`, which the
    // handler fills; the environment is the process's at installation.
    std::vector<const char*> argv;
    std::vector<std::string> env;
    std::vector<char*> envp;
    int fd_limit = 1024;
    // filled by the handler
    Text<256> subject;
    Text<1024> lines;  // the report's first lines
    struct utsname uts;
};
constexpr size_t ARG_SUBJECT = 8;

Prepared* g_prepared = nullptr;
std::atomic<bool> g_handling{false};

void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

// The crash file, only when it is a file of ours: a name in /tmp may have
// been planted by someone else. A symbolic link is not followed, a FIFO
// does not block the open, and what is there is truncated only when it is a
// regular file with one name, owned by us (a hard link to one of our files
// is left whole). -1 otherwise.
int open_crash_file(const char* path) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
        ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void write_report(int fd, int sig, Prepared& p, const Text<32>& time) {
    Text<1024>& t = p.lines;
    t.clear();
    t.add("=== ").add(APP_NAME).add(" Crash Report ===\n");
    t.add("Version: ").add(APP_VERSION).add("\n");
    t.add("Signal: ").add(signalName(sig)).add(" (").num(static_cast<unsigned>(sig)).add(")\n");
    t.add("Time: ").add(time.c_str()).add("\n");
    if (::uname(&p.uts) == 0)
        t.add("System: ").add(p.uts.sysname).add(" ").add(p.uts.release).add(" ").add(p.uts.machine).add("\n");
    write_all(fd, t.c_str(), t.size());
    // the environment's values at their whole length
    write_all(fd, p.desktop.data(), p.desktop.size());
    write_all(fd, p.snap.data(), p.snap.size());
    const char head[] = "\nBacktrace:\n";
    write_all(fd, head, sizeof head - 1);
    // backtrace and backtrace_symbols_fd allocate nothing once the unwinder
    // is loaded (done at installation); the only lock they take is the
    // loader's, which is recursive, so a crash inside the loader on this
    // thread does not stop them.
    void* frames[MAX_FRAMES];
    int n = ::backtrace(frames, MAX_FRAMES);
    ::backtrace_symbols_fd(frames, n, fd);
    const char end[] = "\n=== End Report ===\n";
    write_all(fd, end, sizeof end - 1);
}

// Starts the helper in a child of its own session, with /dev/null as its
// standard streams and no other descriptor of ours: a reader of our output
// (a pipe to a pager, the window reading the privileged child) sees its end
// when we end, not when the dialog closes. Until execve the child calls only
// async-signal-safe functions; _Fork runs no fork handlers, which could wait
// for a lock the crash left taken. Nobody waits for the child.
void start_helper(Prepared& p) {
    if (::_Fork() != 0) return;  // the parent, or no child
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) {
        if (null >= 0)
            ::dup2(null, fd);
        else
            ::close(fd);
    }
    if (::close_range(3, ~0U, 0) != 0)
        for (int fd = 3; fd < p.fd_limit; ++fd) ::close(fd);
    ::execve("/bin/bash", const_cast<char* const*>(p.argv.data()), p.envp.data());
    ::_exit(0);
}

void crashHandler(int sig) {
    const int saved_errno = errno;
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // One report: a second fatal signal meanwhile (another thread, or this
    // handler failing) ends the process at once.
    Prepared* p = g_prepared;
    if (p && !g_handling.exchange(true)) {
        int fd = open_crash_file(p->path.c_str());
        if (fd >= 0) {
            Text<32> time;
            add_local_time(time, p->utc_offset);
            write_report(fd, sig, *p, time);
            ::close(fd);
            p->subject.clear();
            p->subject.add(APP_NAME).add(" Crash: ").add(signalName(sig)).add(" - ").add(time.c_str());
            // Root gets no dialog: no desktop program runs with its rights.
            if (::geteuid() != 0) start_helper(*p);
        }
    }
    errno = saved_errno;
    // Blocked while we run, so it arrives as we return, with the default
    // action: the process ends with the signal's own status.
    ::raise(sig);
}

Prepared* prepare() {
    Prepared* p = new Prepared;
    p->path = crashFilePath();
    p->desktop = "Desktop: " + env_or("XDG_CURRENT_DESKTOP", "unknown") + " (" + env_or("XDG_SESSION_TYPE", "unknown") +
                 ")\n";
    const char* snap = std::getenv("SNAP_VERSION");
    p->snap = snap ? std::string("Snap: yes (v") + snap + ")\n" : "Snap: no\n";

    ::tzset();
    time_t now = ::time(nullptr);
    struct tm local = {};
    if (::localtime_r(&now, &local)) p->utc_offset = local.tm_gmtoff;

    const bool german = isGerman();
    p->title = std::string(APP_NAME) + (german ? " - Können Sie beschreiben, wann der Fehler aufgetreten ist?"
                                               : " - Can you describe when the error occurred?");
    p->accept = german ? "Absturzbericht senden" : "Send crash report";
    p->cancel = german ? "Nicht senden" : "Don't send";
    p->argv = {"bash",          "-c",           SCRIPT, "corvella-crash", p->title.c_str(), p->accept.c_str(),
               p->cancel.c_str(), p->path.c_str(), nullptr, CORVELLA_SUPPORT_EMAIL, nullptr};
    p->argv[ARG_SUBJECT] = p->subject.c_str();

    for (char** e = environ; e && *e; ++e) p->env.emplace_back(*e);
    for (std::string& e : p->env) p->envp.push_back(&e[0]);
    p->envp.push_back(nullptr);

    struct rlimit rl;
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0)
        p->fd_limit = rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > static_cast<rlim_t>(MAX_CLOSE)
                          ? MAX_CLOSE
                          : static_cast<int>(rl.rlim_cur);

    // The first backtrace loads the unwinder, which allocates.
    void* frame[1];
    ::backtrace(frame, 1);
    return p;
}

}  // namespace

void install() {
    if (!g_prepared) g_prepared = prepare();
    struct sigaction sa = {};
    sa.sa_handler = crashHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (int sig : HANDLED) ::sigaction(sig, &sa, nullptr);
}

}  // namespace CrashHandler
