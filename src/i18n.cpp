// Provisional service until the language tables exist: every key is shown as
// itself and formatted as it stands.
#include "i18n.h"

#include <cstdio>
#include <mutex>
#include <set>

I18n::I18n() {}

I18n& I18n::instance() {
    static I18n i;
    return i;
}

void I18n::set_language(const std::string& code) {
    m_setting = code.empty() ? "auto" : code;
    m_code = "en";
    m_rtl = false;
    m_lang_index = 0;
}

const char* I18n::tr(const char* key) const {
    static std::set<std::string> interned;
    if (!key) return "";
    return interned.insert(key).first->c_str();
}

std::string I18n::format(const char* key, const std::vector<Arg>& args) const {
    const char* fmt = tr(key);
    std::string out;
    size_t next = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        char c = p[1];
        if (c == '%') {
            out += '%';
            ++p;
            continue;
        }
        if ((c != 'd' && c != 's') || next >= args.size() || args[next].is_int != (c == 'd')) return fmt;
        out += c == 'd' ? std::to_string(args[next].i) : std::string(args[next].s);
        ++next;
        ++p;
    }
    return next == args.size() ? out : std::string(fmt);
}

std::vector<LanguageInfo> I18n::available() { return {{"en", "English", false}}; }

std::string I18n::detect_system_language() { return "en"; }

const char* I18n::ui_font_family() const { return "monospace"; }

const char* tr(const char* key) { return I18n::instance().tr(key); }
