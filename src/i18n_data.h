// The built-in translation tables: the keys, one text table per language
// (src/i18n_data/<code>.cpp) and the list of languages. Constant data that
// lives for the whole run.
#pragma once

namespace i18n_data {

// Number of keys; every text table has exactly this many entries.
constexpr int KEY_COUNT = 491;
// The keys, sorted by byte-wise comparison (strcmp order), which the lookup
// relies on.
extern const char* const KEYS[];

// One built-in language.
struct LangEntry {
    const char* code;         // "de", "zh_TW"
    const char* native_name;  // the language's name in itself
    bool rtl;                 // written right to left
    const char* const* values;  // KEY_COUNT texts, entry i for KEYS[i]
};

constexpr int LANG_COUNT = 44;
// The languages in menu order.
extern const LangEntry LANGS[];

// The text tables, parallel to KEYS. Where a language has no text of its own
// its table holds the English one.
extern const char* const VALUES_ar[];
extern const char* const VALUES_bg[];
extern const char* const VALUES_bn[];
extern const char* const VALUES_ca[];
extern const char* const VALUES_cs[];
extern const char* const VALUES_da[];
extern const char* const VALUES_de[];
extern const char* const VALUES_el[];
extern const char* const VALUES_en[];
extern const char* const VALUES_es[];
extern const char* const VALUES_fa[];
extern const char* const VALUES_fi[];
extern const char* const VALUES_fr[];
extern const char* const VALUES_he[];
extern const char* const VALUES_hi[];
extern const char* const VALUES_hr[];
extern const char* const VALUES_hu[];
extern const char* const VALUES_id[];
extern const char* const VALUES_it[];
extern const char* const VALUES_ja[];
extern const char* const VALUES_ko[];
extern const char* const VALUES_lt[];
extern const char* const VALUES_lv[];
extern const char* const VALUES_ms[];
extern const char* const VALUES_nb[];
extern const char* const VALUES_ne[];
extern const char* const VALUES_nl[];
extern const char* const VALUES_pl[];
extern const char* const VALUES_pt[];
extern const char* const VALUES_ro[];
extern const char* const VALUES_ru[];
extern const char* const VALUES_sk[];
extern const char* const VALUES_sl[];
extern const char* const VALUES_sr[];
extern const char* const VALUES_sv[];
extern const char* const VALUES_sw[];
extern const char* const VALUES_th[];
extern const char* const VALUES_tl[];
extern const char* const VALUES_tr[];
extern const char* const VALUES_uk[];
extern const char* const VALUES_ur[];
extern const char* const VALUES_vi[];
extern const char* const VALUES_zh_TW[];
extern const char* const VALUES_zh[];

}  // namespace i18n_data
