// The built program in its window mode: the executable loads its window
// module, and with it GTK, for the window only (the command-line modes are
// checked in cmdline_test.cpp).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fixture_kit.h"
#include "util.h"

namespace {

TEST(ProgramWindow, TheWindowRunsFromTheModule) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display";
    fixture::TempDir home;  // settings of its own
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C", std::string("DISPLAY=") + display,
                                    "HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path(),
                                    "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1",
                                    "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home.path() + "/no-bus"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string program = CORVELLA_BIN;
    char* argv[] = {&program[0], nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);

    // Until both are mapped, while the program runs: at most 60 s (the
    // sanitizer build starts slowly on a busy machine).
    bool module = false, gtk = false, running = true;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (running && !(module && gtk) && std::chrono::steady_clock::now() < until) {
        std::string maps = util::read_file_raw("/proc/" + std::to_string(pid) + "/maps");
        module = maps.find("/corvella-window.so") != std::string::npos;
        gtk = maps.find("/libgtk-3.so") != std::string::npos;
        int status = 0;
        running = ::waitpid(pid, &status, WNOHANG) == 0;
        if (!running) pid = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(running) << "the window ended by itself";
    EXPECT_TRUE(module) << "the window module is not mapped";
    EXPECT_TRUE(gtk) << "GTK is not mapped";
}

}  // namespace
