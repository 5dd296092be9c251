// Runs one of the built programs as a child process and collects what it
// writes: for tests of the command line, exit statuses and whole reports.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace spawn_kit {

struct Result {
    bool started = false;
    int status = -1;  // exit status; 128 + signal number when killed
    std::string out;  // standard output (empty when redirected)
    std::string err;  // standard error
};

struct Options {
    std::vector<std::string> env;  // the child's whole environment
    std::string stdout_path;       // when set, standard output goes to this path instead
    bool close_stdout = false;     // the child starts with standard output closed
};

// A child started by `start` and not yet collected: its pid and the
// reading ends of its standard output and error.
struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

inline Child start(const std::string& program, const std::vector<std::string>& args, const Options& opt = {}) {
    Child c;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return c;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return c;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (opt.close_stdout)
        posix_spawn_file_actions_addclose(&fa, 1);
    else if (!opt.stdout_path.empty())
        posix_spawn_file_actions_addopen(&fa, 1, opt.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);

    std::vector<std::string> argv_s = {program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_s) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = opt.env;
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return c;
    }
    c.pid = pid;
    c.out = out[0];
    c.err = err[0];
    return c;
}

// Reads the child's two pipes to their ends, then waits for its exit.
inline Result finish(Child& c) {
    Result r;
    if (c.pid < 0) return r;
    r.started = true;
    struct pollfd fds[2] = {{c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
    int open_fds = 2;
    char buf[65536];
    while (open_fds > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int st = 0;
    while (::waitpid(c.pid, &st, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    ::close(c.out);
    ::close(c.err);
    c = Child();
    return r;
}

inline Result run(const std::string& program, const std::vector<std::string>& args, const Options& opt = {}) {
    Child c = start(program, args, opt);
    return finish(c);
}

// A small fixed environment: no display, no language settings, nothing of
// the caller's, so outputs do not depend on who runs the tests.
// The sanitizer settings of the test run are passed on.
inline std::vector<std::string> clean_env() {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C", "LC_ALL=C"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    return env;
}

}  // namespace spawn_kit
