// I18n: the user-interface texts of 44 built-in languages, looked up by
// dotted key ("sec.cache", "msg.needs_root").
#pragma once

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

struct LanguageInfo {
    std::string code;         // "de", "zh_TW"
    std::string native_name;  // the language's name in itself
    bool rtl = false;         // written right to left
};

class I18n {
public:
    static I18n& instance();

    // "auto" or "" follows the system; a code that is not built in gives English.
    void set_language(const std::string& code);
    const std::string& language() const { return m_setting; }          // as requested
    const std::string& effective_language() const { return m_code; }   // in use
    bool is_rtl() const { return m_rtl; }

    // The current language's text for `key`; the key itself when unknown.
    // The text lives for the whole run (also for keys built at run time).
    const char* tr(const char* key) const;
    const char* tr(const std::string& key) const { return tr(key.c_str()); }

    // tr(key) used as a printf format. Only int and text arguments are
    // accepted, so a 64-bit or size value cannot reach a "%d" unnoticed;
    // counts appear without digit grouping. The unformatted text when the
    // text's conversions do not match the arguments.
    template <class... Args>
    std::string trf(const char* key, const Args&... args) const {
        static_assert((... && is_trf_arg<Args>()), "trf takes int and text arguments only");
        return format(key, {Arg(args)...});
    }
    template <class... Args>
    std::string trf(const std::string& key, const Args&... args) const {
        return trf(key.c_str(), args...);
    }

    static std::vector<LanguageInfo> available();
    static std::string detect_system_language();
    // Font family of drawn text and of the style sheet.
    const char* ui_font_family() const;

    // The argument types trf accepts: int for "%d", a text for "%s".
    template <class T>
    static constexpr bool is_trf_arg() {
        using D = std::decay_t<T>;
        return std::is_same<D, int>::value || std::is_same<D, const char*>::value ||
               std::is_same<D, char*>::value || std::is_same<D, std::string>::value;
    }

    // One argument of trf.
    struct Arg {
        Arg(int v) : is_int(true), i(v) {}
        Arg(const char* v) : is_int(false), s(v ? v : "") {}
        Arg(const std::string& v) : is_int(false), s(v.c_str()) {}
        bool is_int;
        int i = 0;
        const char* s = nullptr;
    };

private:
    I18n();
    std::string format(const char* key, std::initializer_list<Arg> args) const;

    std::string m_setting = "auto";  // requested: "auto" or a code
    std::string m_code = "en";       // effective code
    bool m_rtl = false;
    int m_lang_index = 0;            // row in i18n_data::LANGS
};

// Shorthand for I18n::instance().tr(key).
const char* tr(const char* key);
inline const char* tr(const std::string& key) { return tr(key.c_str()); }
