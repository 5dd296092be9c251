// A session bus of the test's own (dbus-daemon --session) and the fake
// desktop portal (tests/fake_portal.cpp) on it. While a Bus lives, the
// windows of AppTest connect to it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <string>
#include <vector>

#include "fixture_kit.h"

namespace portalkit {

// A child that ends with the test process, whatever happens to it.
inline void die_with_parent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }

// One line from `fd`, waiting at most `ms`; false when none came.
inline bool read_line(int fd, std::string& line, int ms) {
    line.clear();
    gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
    for (;;) {
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n == 1) {
            if (c == '\n') return true;
            line += c;
            continue;
        }
        if (n == 0) return false;
        int left = static_cast<int>((end - g_get_monotonic_time()) / 1000);
        if (left <= 0) return false;
        struct pollfd p = {fd, POLLIN, 0};
        ::poll(&p, 1, left);
    }
}

struct Child {
    GPid pid = 0;
    int in = -1, out = -1;
    bool start(const std::vector<std::string>& args, bool quiet = false) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr,
                                      GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH |
                                                  (quiet ? G_SPAWN_STDERR_TO_DEV_NULL : 0)), die_with_parent,
                                      nullptr, &pid, &in, &out, nullptr, nullptr))
            return false;
        ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) | O_NONBLOCK);
        return true;
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            g_spawn_close_pid(pid);
        }
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
    }
};

// dbus-daemon --session of the test's own.
struct Bus {
    Child daemon;
    std::string address;
    Bus() {
        if (!daemon.start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, true)) return;
        std::string line;
        if (read_line(daemon.out, line, 5000)) address = line;
        g_setenv("CORVELLA_TEST_BUS", address.c_str(), TRUE);
    }
    ~Bus() { g_unsetenv("CORVELLA_TEST_BUS"); }
    bool ok() const { return !address.empty(); }
};

// The fake portal on `bus`, answering Read as `reply` says (fake_portal.cpp).
struct Portal {
    Child child;
    bool ready = false;
    int reads = 0;  // Read calls seen so far (count() brings it up to date)
    Portal(const Bus& bus, const std::string& reply) {
        fixture::Env address("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str());
        if (!child.start({FAKE_PORTAL_BIN, reply})) return;
        std::string line;
        ready = read_line(child.out, line, 5000) && line == "ready";
    }
    // Sends one command and waits until the portal has sent what it asks.
    bool send(const std::string& command) {
        std::string text = command + "\n";
        if (::write(child.in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
        std::string line;
        while (read_line(child.out, line, 5000)) {
            if (line.rfind("read ", 0) == 0) ++reads;
            if (line == "done") return true;
        }
        return false;
    }
    int count() {
        std::string line;
        while (read_line(child.out, line, 0))
            if (line.rfind("read ", 0) == 0) ++reads;
        return reads;
    }
};

}  // namespace portalkit
