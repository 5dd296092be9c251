// Reading a settings file of any bytes: no crash, every value loaded is one
// the file may hold, and what is written back reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings.h"
#include "theme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Settings s;
    settings_from_text(text, s);
    if (s.start_tab < 0 || s.start_tab > 2) std::abort();
    if (s.window_width == 0 || s.window_width < -1 || s.window_height == 0 || s.window_height < -1) std::abort();
    for (const ColorField& c : COLOR_FIELDS) {
        const std::string& v = s.*c.field;
        if (!v.empty() && normalize_hex(v) != v) std::abort();
    }
    std::string written = settings_to_text(s);
    Settings again;
    settings_from_text(written, again);
    if (settings_to_text(again) != written) std::abort();
    // Whatever was loaded makes a palette and a sheet.
    build_css(Palette::from_settings(s, s.theme == "dark"), "monospace");
    return 0;
}
