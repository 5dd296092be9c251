// about: what the about, licences and snap permission dialogs say about the
// program itself: the maker's data (settings of the build), how the program
// was packaged, where the licence texts lie, and the command that connects
// the snap interfaces. No GTK here; the dialogs put these texts on screen.
#pragma once

#include <string>

namespace about {

// ---- The maker (CMake cache variables CORVELLA_AUTHOR, CORVELLA_COPYRIGHT,
// CORVELLA_WEBSITE, CORVELLA_SUPPORT_EMAIL) ----

// The author credit, a line of plain text.
const char* author();
// The copyright line, plain text.
const char* copyright();
// The maker's web address with its scheme ("https://...").
const char* website();
// The maker's support mail address (no "mailto:").
const char* support_mail();
// The maker's name; fixed, the licences dialog's text names it too.
constexpr const char MAKER[] = "Tannfeld Software";
// An address without its scheme ("https://a.invalid/x" gives "a.invalid/x").
std::string without_scheme(const std::string& address);

// ---- Packaging ----

// How the running program was packaged, by the first rule that applies:
// SNAP set (any value): "Snap", a blank and SNAP_VERSION when it is not
// empty, " (rev " SNAP_REVISION ")" when that is not empty; FLATPAK_ID set:
// "Flatpak"; APPIMAGE or APPDIR set: "AppImage"; else by the executable's
// file `exe` (the target of /proc/self/exe): empty when it is unknown ("")
// or lies below /usr/, "Entwicklungsstand" (a development build) anywhere
// else.
std::string package_kind_for(const std::string& exe);
// package_kind_for of this process's executable.
std::string package_kind();

// The folder of the full licence texts: $SNAP/usr/share/doc, else
// $APPDIR/usr/share/doc, else /usr/share/doc, the first that is a folder;
// empty when none is.
std::string license_dir();

// ---- Snap interfaces ----

// The terminal command that connects all three interfaces the program
// reads through to this snap (probe::snap_name); empty when SNAP_NAME holds
// no valid snap name, so that nothing else ever reaches the shell.
std::string snap_connect_command();

}  // namespace about
