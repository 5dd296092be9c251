// The program's name and version, as the version line, the usage text, the
// report banner, the about dialog and the crash report show them.
#pragma once

constexpr const char APP_NAME[] = "Corvella";
constexpr const char APP_VERSION[] = "1.0";
constexpr const char APP_BUILD[] = "35";
