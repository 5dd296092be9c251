#include "window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace window_module {

namespace {

// The module's entry (main_window.cpp).
using Entry = int (*)(int, char**);
constexpr const char ENTRY[] = "corvella_window_main";

// This process's executable, read directly: the program's own file, never
// below a fixture root.
std::string own_executable() {
    char buf[4096] = {};
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::vector<std::string> places(const std::string& exe) {
    size_t slash = exe.rfind('/');
    if (exe.empty() || exe[0] != '/' || slash == std::string::npos) return {};
    std::string dir = exe.substr(0, slash + 1);
    return {dir + WINDOW_MODULE_FILE, dir + WINDOW_MODULE_INSTALLED "/" WINDOW_MODULE_FILE};
}

int run(int argc, char** argv) {
    std::vector<std::string> tried = places(own_executable());
    std::string why = tried.empty() ? "the program's own path cannot be read" : "";
    for (const std::string& path : tried) {
        if (::access(path.c_str(), F_OK) != 0) continue;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why = ::dlerror();
            break;
        }
        auto entry = reinterpret_cast<Entry>(::dlsym(module, ENTRY));
        if (!entry) {
            why = path + ": no " + ENTRY;
            break;
        }
        // The module stays loaded until the process ends: GTK keeps threads,
        // types and callbacks of its own to the last moment.
        return entry(argc, argv);
    }
    if (why.empty()) {
        why = "not found at";
        for (const std::string& p : tried) why += " " + p;
    }
    std::fprintf(stderr, "corvella: the window cannot be opened: %s\n", why.c_str());
    return 1;
}

}  // namespace window_module
