// The translation service: key lookup in the built-in tables, safe formatting
// and the choice of the language.
#include "i18n.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "i18n_data.h"

namespace {

// Row of `code` in i18n_data::LANGS (exact, case-sensitive), or -1.
int find_language(const char* code) {
    for (int i = 0; i < i18n_data::LANG_COUNT; ++i)
        if (std::strcmp(i18n_data::LANGS[i].code, code) == 0) return i;
    return -1;
}

// Keys that are not in the tables, kept so that the text handed out for them
// stays valid for the whole run even when the caller's string dies. Never
// destroyed: a label may be looked up while other statics shut down.
const char* intern(const char* key) {
    static auto* keys = new std::set<std::string, std::less<>>();
    auto it = keys->find(key);
    if (it == keys->end()) it = keys->insert(key).first;
    return it->c_str();
}

}  // namespace

I18n::I18n() { set_language("auto"); }

I18n& I18n::instance() {
    static I18n i;
    return i;
}

void I18n::set_language(const std::string& code) {
    m_setting = code.empty() ? "auto" : code;
    std::string candidate = m_setting == "auto" ? detect_system_language() : m_setting;
    int row = find_language(candidate.c_str());
    if (row < 0) row = find_language("en");
    m_lang_index = row;
    m_code = i18n_data::LANGS[row].code;
    m_rtl = i18n_data::LANGS[row].rtl;
}

const char* I18n::tr(const char* key) const {
    if (!key || !*key) return "";
    const char* const* first = i18n_data::KEYS;
    const char* const* last = first + i18n_data::KEY_COUNT;
    const char* const* it =
        std::lower_bound(first, last, key, [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    if (it != last && std::strcmp(*it, key) == 0) return i18n_data::LANGS[m_lang_index].values[it - first];
    return intern(key);
}

// Formats by hand instead of through vsnprintf: the text's conversions are
// checked against the typed arguments first, and only "%d", "%s" and "%%" are
// known, so a translated text can never make printf read an argument that is
// not there or read it as the wrong type.
std::string I18n::format(const char* key, std::initializer_list<Arg> args) const {
    const char* fmt = tr(key);
    std::string out;
    out.reserve(std::strlen(fmt) + 16 * args.size());
    const Arg* next = args.begin();
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        char c = p[1];
        ++p;
        if (c == '%') {
            out += '%';
            continue;
        }
        if ((c != 'd' && c != 's') || next == args.end() || next->is_int != (c == 'd')) return fmt;
        if (next->is_int)
            out += std::to_string(next->i);
        else
            out += next->s;
        ++next;
    }
    if (next != args.end()) return fmt;
    return out;
}

std::vector<LanguageInfo> I18n::available() {
    std::vector<LanguageInfo> list;
    list.reserve(i18n_data::LANG_COUNT);
    for (int i = 0; i < i18n_data::LANG_COUNT; ++i)
        list.push_back({i18n_data::LANGS[i].code, i18n_data::LANGS[i].native_name, i18n_data::LANGS[i].rtl});
    return list;
}

// GLib's list of the user's language names, most preferred first (from
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG), holds names such as
// "sr_RS.UTF-8@latin"; the first one that names a built-in language, whole or
// by its part before "_", wins.
std::string I18n::detect_system_language() {
    for (const gchar* const* n = g_get_language_names(); n && *n; ++n) {
        std::string name = *n;
        if (name.empty() || name == "C") continue;
        name = name.substr(0, name.find('.'));
        name = name.substr(0, name.find('@'));
        if (find_language(name.c_str()) >= 0) return name;
        size_t us = name.find('_');
        if (us != std::string::npos) {
            std::string lang = name.substr(0, us);
            if (find_language(lang.c_str()) >= 0) return lang;
        }
    }
    return "en";
}

const char* I18n::ui_font_family() const {
    static const char* const SANS[] = {"zh", "ja", "ko", "ar", "he"};
    for (const char* c : SANS)
        if (m_code == c) return "sans-serif";
    return "monospace";
}

const char* tr(const char* key) { return I18n::instance().tr(key); }
