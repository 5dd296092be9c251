/*
 * Answers what the dialogs show from three sources: macros set by the build, environment variables
 * and the file system. package_kind reads the path of the running executable and hands it to
 * package_kind_for, which asks the environment first. Nothing is cached, so each call looks again.
 */
#include "about.h"

#include <unistd.h>

#include <cstdlib>

#include "probe.h"
#include "util.h"

#if !defined(CORVELLA_AUTHOR) || !defined(CORVELLA_COPYRIGHT) || !defined(CORVELLA_WEBSITE) || \
    !defined(CORVELLA_SUPPORT_EMAIL)
#error "the maker's data come from the build (CMake cache variables CORVELLA_AUTHOR ...)"
#endif

namespace about {

namespace {

// The variable's value; nullptr when it is not set.
const char* env(const char* name) { return std::getenv(name); }

bool set_and_filled(const char* value) { return value && *value; }

}  // namespace

const char* author() { return CORVELLA_AUTHOR; }
const char* copyright() { return CORVELLA_COPYRIGHT; }
const char* website() { return CORVELLA_WEBSITE; }
const char* support_mail() { return CORVELLA_SUPPORT_EMAIL; }

std::string without_scheme(const std::string& address) {
    size_t at = address.find("://");
    return at == std::string::npos ? address : address.substr(at + 3);
}

std::string package_kind_for(const std::string& exe) {
    if (env("SNAP")) {
        // An empty version or revision would leave a blank or "(rev )".
        std::string kind = "Snap";
        const char* version = env("SNAP_VERSION");
        const char* revision = env("SNAP_REVISION");
        if (set_and_filled(version)) kind += std::string(" ") + version;
        if (set_and_filled(revision)) kind += std::string(" (rev ") + revision + ")";
        return kind;
    }
    if (env("FLATPAK_ID")) return "Flatpak";
    if (env("APPIMAGE") || env("APPDIR")) return "AppImage";
    // The closing slash keeps a path such as /usrlocal/x from counting as below /usr/, while
    // /usr/local/x does count.
    if (exe.empty() || util::starts_with(exe, "/usr/")) return "";
    return "Entwicklungsstand";
}

std::string package_kind() {
    char target[4096];
    ssize_t n = ::readlink("/proc/self/exe", target, sizeof target - 1);
    // readlink writes no terminating null, so the text is built from n bytes; a failure gives -1
    // and so an empty path.
    return package_kind_for(n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string());
}

std::string license_dir() {
    for (const char* name : {"SNAP", "APPDIR"}) {
        const char* root = env(name);
        if (!root) continue;
        std::string dir = std::string(root) + "/usr/share/doc";
        if (util::is_dir(dir)) return dir;
    }
    return util::is_dir("/usr/share/doc") ? "/usr/share/doc" : "";
}

std::string snap_connect_command() {
    std::string name = probe::snap_name();
    if (name.empty()) return {};
    // The single quotes leave $i to the inner sh, so one sudo covers all three connects.
    return "sudo sh -c 'for i in hardware-observe system-observe network-observe; do snap connect " + name +
           ":$i; done'";
}

}  // namespace about
