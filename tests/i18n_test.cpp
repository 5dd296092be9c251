// The translation service and its built-in tables.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fixture_kit.h"
#include "i18n.h"
#include "i18n_data.h"
#include "util.h"

namespace {

// Languages whose table still holds the English texts. Whoever translates a
// language deletes its line here; from then on the checks of a real
// translation apply to it. (A vector, so that it may be empty.)
const std::vector<const char*> PENDING_TRANSLATION = {
};

// Compares by content, since one side is a std::string. While the list is empty this is false for
// each language, and the share of English texts is then checked with the limits for real
// translations.
bool pending(const std::string& code) {
    for (const char* p : PENDING_TRANSLATION)
        if (code == p) return true;
    return false;
}

// Every key of the program, by family: the family, its number of keys and
// the names after the dot.
struct Family {
    const char* name;
    // Stated by hand and checked twice, against the names listed here and against the program's
    // own table. Adding a key means changing this number, the names and the total in the key test
    // together.
    int count;
    // One string of names separated by spaces. Adjacent literals are joined without anything
    // between them, so each line that continues needs its space at the end, or two names would
    // fuse into one.
    const char* names;
};
// The counts add up to 491, the total the key test expects. The order of families and names is
// free, because that test sorts the full keys before comparing.
const Family FAMILIES[] = {
    {"f", 217,
     "address address_sizes alignment architecture asset_tag available bank block_size "
     "bogomips boost buffers build bus_clock cache_line cache_size cached capacity carrier "
     "class cluster_id cmdline codename collisions compute_units core_id cores_per_socket "
     "cores_physical cpu_architecture cpu_implementer cpu_list_offline cpu_list_online "
     "cpu_list_present cpu_part cpu_revision cpu_variant cpus_online critical_temp_time "
     "critical_warning data_width date decode device_num device_tree die_id "
     "discard_granularity discard_max distance driver duplex ec_version edid_size edid_version "
     "efi_arch encode energy_pref entries error_entries family firmware firmware_type "
     "form_factor free freq_base freq_current freq_driver freq_hw_min governor gpu_freq_cur "
     "gpu_freq_levels gpu_freq_max gpu_load gtt_total health host_bridge hostname hypervisor "
     "installed interfaces invariant_tsc io_in_flight io_time isa isa_bridge kernel link_broadcast "
     "link_quality local_cpus lockdown mac manufacturer master max_capacity max_child "
     "max_power max_sectors_kb media_errors mem_clock memory_bus memory_clock memory_type "
     "microcode mmu mode model model_id module mtu noise_level nr_requests numa_nodes nvme_state "
     "optimal_io os package_id part_number pci_address pcie_link perf_level physical_size port "
     "power_cycles power_limit_long power_limit_short power_now power_on_hours power_package "
     "power_profile power_state priority process product product_id pstate_max_perf "
     "pstate_min_perf pstate_status queue_count queues_tx raid_devices rank rate_rx rate_tx "
     "read_ahead read_bytes release removable request_queue requests_read requests_write "
     "reserved_firmware "
     "revision rx_bytes rx_dropped rx_errors rx_packets scheduler screen_size sector_logical "
     "sector_physical sectors secure_boot serial shader_cores shader_engines shared signal "
     "signal_level sku slots slots_used smt smt_control sockets spare speed speed_configured "
     "speed_rated sq_size state stepping subsystem temperature threads_logical threads_per_core "
     "throughput_read throughput_write timer total total_width transition_latency "
     "transparent_hugepages transport turbo turbo_max tx_bytes tx_dropped tx_errors tx_packets "
     "type uarch unsafe_shutdowns uptime usb_version used uuid vendor version virtualization "
     "voltage vram vram_visible warning_temp_time wear week write_bytes write_cache wwid zoned"},
    {"sec", 41,
     "addresses all_flags bridges bus_ctrl cache chassis chip chipset clock connection cstates "
     "distribution features firmware gpu gpu_status hugepages identification igpu io_stats "
     "kernel kernel_memory machine mainboard modules monitor overview partition power "
     "power_draw queue security statistics swap temperatures tlb topology usage video "
     "vulnerabilities wireless"},
    {"mem", 22,
     "active anon_pages commit_limit committed dirty hp_anon hp_free hp_rsvd hp_size hp_surp "
     "hp_total inactive kernel_stack logical_nv mapped page_tables percpu slab slab_recl "
     "slab_unrecl vmalloc_used writeback"},
    {"msg", 25,
     "click_to_unlock cstates_legend elevate_no_agent elevate_sandboxed hybrid_cores "
     "ids_missing installed_needs_root many_cpus memory_modules_none memory_modules_root needs_root no_cpufreq "
     "no_edid permissions_after permissions_intro permissions_skip permissions_what "
     "power_needs_root select_disk select_iface smart_needs_root smart_unavailable snap_connect topo_legend "
     "video_legend"},
    {"value", 21,
     "all block_device connected disconnected discrete duplex_full duplex_half file from_table "
     "fully_assoc hypervisor_present input_device integrated no_driver no_media none offline "
     "root_hub slot_empty write_back write_through"},
    {"chassis", 20,
     "blade_enclosure bus_expansion convertible desktop detachable embedded expansion "
     "hand_held low_profile mini_tower multi_system peripheral portable rack sealed server "
     "space_saving sub_notebook subchassis tower"},
    {"tree", 18,
     "audio computer cores cpu graphics input memory network numa pci power sensors slot_n "
     "socket_n storage thermal_zones usb wireless"},
    {"menu", 15,
     "about colors elevate elevate_short file help language permissions quit refresh "
     "save_report settings show_sources theme view"},
    {"usbclass", 15,
     "app_specific av communications content_security diagnostic healthcare hub imaging misc "
     "per_interface physical printer smartcard vendor_specific video"},
    {"dialog", 12,
     "cancel close colors copy licenses permissions reset save save_report settings skip "
     "unlock"},
    {"color", 11,
     "accent background dim head_dark head_light head_load load_high load_low load_mid panel "
     "text"},
    {"pciclass", 11,
     "accelerator coprocessor docking encryption instrumentation intelligent peripheral "
     "satellite signal unassigned unclassified"},
    {"summary", 8,
     "n_cores n_devices n_disks n_flags n_gpus n_of_m_slots n_sockets n_threads"},
    {"status", 7,
     "elevate_cancelled elevate_failed elevate_unavailable elevated elevating save_failed "
     "saved"},
    {"nvme", 6,
     "warn_backup warn_pmr warn_read_only warn_reliability warn_spare warn_temperature"},
    {"disk", 6,
     "in_use no_partitions not_mounted of read write"},
    {"settings", 5,
     "colors_button hint language start_view theme"},
    {"common", 4,
     "no other unknown yes"},
    {"ff", 4,
     "chip die proprietary_card row_of_chips"},
    {"licenses", 4,
     "intro others texts_at texts_online"},
    {"about", 3,
     "comment disclaimer disclaimer_title"},
    {"theme", 3,
     "auto dark light"},
    {"vuln", 3,
     "mitigated not_affected vulnerable"},
    {"cache", 2,
     "per_thread shared_by"},
    {"col", 2,
     "component license"},
    {"num", 2,
     "decimal group"},
    {"usb", 2,
     "bus controller"},
    {"language", 1,
     "auto"},
    {"monitor", 1,
     "cpu"},
};

// Splits at spaces and drops empty pieces, so double or trailing spaces do no harm: "a  b " gives
// "a" and "b".
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find(' ', start);
        // The last name has no space after it. Its end becomes the size, start then moves one past
        // the size and the loop ends.
        if (end == std::string::npos) end = s.size();
        if (end > start) out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A plain search from the front that does not rely on the table being sorted, so it also works
// when the order is what a test finds broken. An unknown key gives -1, so the result may be used
// as an index only for a key that is in the table.
int key_index(const char* key) {
    for (int i = 0; i < i18n_data::KEY_COUNT; ++i)
        if (std::strcmp(i18n_data::KEYS[i], key) == 0) return i;
    return -1;
}

// Needs the exact code including case, and gives -1 for an unknown one under the same condition as
// key_index().
int lang_index(const std::string& code) {
    for (int i = 0; i < i18n_data::LANG_COUNT; ++i)
        if (code == i18n_data::LANGS[i].code) return i;
    return -1;
}

// Searches for the English row on each call; key must lie between 0 and KEY_COUNT - 1.
const char* english(int key) { return i18n_data::LANGS[lang_index("en")].values[key]; }

// The printf conversions of a text in order, e.g. "%d%s"; "%%" is none. Any
// other character after a '%' is kept as it stands, so it never matches.
std::string conversions(const char* text) {
    // "%d / %d" gives "%d%d" and "100%%" gives nothing. "%5d" gives "%5", so it differs from "%d"
    // and a comparison with English fails.
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            // Steps over the second sign too, otherwise "%%d" would be taken for a conversion.
            ++p;
            continue;
        }
        out += '%';
        // At a '%' that ends the text there is no next character. The test keeps the pointer from
        // moving past the terminator, and the lone "%" stays in the result.
        if (p[1]) out += *++p;
    }
    return out;
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    // Continues after the end of each match, so matches do not overlap: four line breaks hold
    // "\n\n" twice. The part must not be empty, or the position would never advance.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A menu label as running text names it: without the mnemonic, also in the
// "(_F)" form of languages whose words have no Latin letter, and without "…".
std::string menu_name(const char* label) {
    std::string s = label;
    size_t open = s.find("(_");
    // Accepts the bracketed form only with a single byte between "(_" and ")", as in "(_F)"; the
    // length is checked before that position is read.
    if (open != std::string::npos && open + 3 < s.size() && s[open + 3] == ')') {
        // Takes a space before the bracket along, so "保存 (_S)…" becomes "保存…" and not a text with
        // a gap before the dots.
        size_t from = open > 0 && s[open - 1] == ' ' ? open - 1 : open;
        s.erase(from, open + 4 - from);
    }
    s = util::strip_mnemonic(s);
    const std::string dots = "…";
    // The ellipsis is one character but three bytes in UTF-8, hence the length of the string and
    // not 1.
    if (util::ends_with(s, dots)) s.erase(s.size() - dots.size());
    return s;
}

// Selects a language for one test and goes back to English afterwards.
struct Language {
    // The service is a single shared object, so the choice affects every later tr() until the
    // destructor runs.
    explicit Language(const std::string& code) { I18n::instance().set_language(code); }
    // Runs also when an ASSERT leaves the test early, so the next test starts in English. It does
    // not return to the language that was set before.
    ~Language() { I18n::instance().set_language("en"); }
};

// Sets the locale variables GLib builds its language list from for one test
// and restores them afterwards.
class LocaleEnv {
public:
    // Starts the test with none of the four variables set, so the locale of the machine running it
    // has no influence.
    LocaleEnv() {
        for (const char* v : VARS) {
            // The value is copied before unsetenv(), after which the pointer from getenv() may no
            // longer be valid. Whether the variable existed is kept separately, since set to empty
            // and unset are different states.
            const char* s = std::getenv(v);
            m_saved.push_back({s != nullptr, s ? s : ""});
            ::unsetenv(v);
        }
    }
    // Entry i of the saved list belongs to VARS[i], because the constructor walks the same array
    // in order. A variable that was unset is removed again rather than set to an empty text.
    ~LocaleEnv() {
        for (size_t i = 0; i < m_saved.size(); ++i) {
            if (m_saved[i].first)
                ::setenv(VARS[i], m_saved[i].second.c_str(), 1);
            else
                ::unsetenv(VARS[i]);
        }
        I18n::instance().set_language("en");
    }
    // Each variable is set to the given value, or unset when it is null.
    void set(const char* language, const char* lc_all, const char* lc_messages, const char* lang) {
        // Must be in the order of VARS, since the loop pairs the two arrays by position.
        const char* values[] = {language, lc_all, lc_messages, lang};
        for (int i = 0; i < 4; ++i) {
            if (values[i])
                ::setenv(VARS[i], values[i], 1);
            else
                ::unsetenv(VARS[i]);
        }
    }

private:
    // LANGUAGE is a GNU extension that may hold a list separated by colons; the other three are
    // the usual locale variables and hold one locale each.
    static constexpr const char* VARS[4] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    // For each variable, whether it was set and its text.
    std::vector<std::pair<bool, std::string>> m_saved;
};
// Before C++17 a static constexpr array that is used by reference, as in the loop of the
// constructor, needs this definition outside the class or the program does not link.
constexpr const char* LocaleEnv::VARS[4];

// Rebuilds the full key list from FAMILIES, sorts it and compares it with the program's table
// entry by entry. A key added, removed or renamed in one place only shows up as a difference.
TEST(I18nKeys, AreTheProgramsKeysInByteOrderWithoutDuplicates) {
    // Both size checks are ASSERTs, because the loop below uses one index for both lists.
    ASSERT_EQ(i18n_data::KEY_COUNT, 491);
    std::vector<std::string> want;
    for (const Family& f : FAMILIES) {
        std::vector<std::string> names = split(f.names);
        EXPECT_EQ(static_cast<int>(names.size()), f.count) << f.name;
        for (const std::string& n : names) want.push_back(std::string(f.name) + "." + n);
    }
    ASSERT_EQ(want.size(), 491u);
    // Uses the same byte comparison as the order check below. A dot sorts before letters, so the
    // "usb." keys come before the "usbclass." keys.
    std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    for (int i = 0; i < i18n_data::KEY_COUNT; ++i) {
        EXPECT_EQ(want[i], i18n_data::KEYS[i]) << "entry " << i;
        // Strictly less, so this rejects a duplicate as well as a wrong order; the first entry has
        // nothing before it.
        if (i > 0) {
            EXPECT_LT(std::strcmp(i18n_data::KEYS[i - 1], i18n_data::KEYS[i]), 0) << i18n_data::KEYS[i];
        }
    }
    // family sizes as counted from the table itself
    for (const Family& f : FAMILIES) {
        // The dot belongs to the prefix, otherwise "usb" would count the usbclass keys too.
        std::string prefix = std::string(f.name) + ".";
        int n = 0;
        for (int i = 0; i < i18n_data::KEY_COUNT; ++i) n += std::strncmp(i18n_data::KEYS[i], prefix.c_str(), prefix.size()) == 0;
        EXPECT_EQ(n, f.count) << f.name;
    }
}

// Row i here, entry i of LANGS and entry i of I18n::available() must describe the same language,
// so the order of the rows is checked along with their contents. zh_TW stands before zh.
TEST(I18nLanguages, RowsInMenuOrderWithNamesDirectionAndSeparators) {
    struct Row {
        const char* code;
        const char* native_name;
        bool rtl;
        const char* decimal;
        const char* group;
    } const want[] = {
        {"ar", "العربية", true, ",", "."},         {"bg", "Български", false, ",", " "},
        {"bn", "বাংলা", false, ".", ","},           {"ca", "Català", false, ",", "."},
        {"cs", "Čeština", false, ",", " "},        {"da", "Dansk", false, ",", "."},
        {"de", "Deutsch", false, ",", "."},        {"el", "Ελληνικά", false, ",", "."},
        {"en", "English", false, ".", ","},        {"es", "Español", false, ",", "."},
        {"fa", "فارسی", true, ".", ","},           {"fi", "Suomi", false, ",", " "},
        {"fr", "Français", false, ",", "\u202f"},  {"he", "עברית", true, ".", ","},
        {"hi", "हिन्दी", false, ".", ","},           {"hr", "Hrvatski", false, ",", "."},
        {"hu", "Magyar", false, ",", " "},         {"id", "Bahasa Indonesia", false, ",", "."},
        {"it", "Italiano", false, ",", "."},       {"ja", "日本語", false, ".", ","},
        {"ko", "한국어", false, ".", ","},         {"lt", "Lietuvių", false, ",", "."},
        {"lv", "Latviešu", false, ",", "\u202f"},  {"ms", "Bahasa Melayu", false, ".", ","},
        {"nb", "Norsk bokmål", false, ",", "\u202f"}, {"ne", "नेपाली", false, ".", ","},
        {"nl", "Nederlands", false, ",", "."},     {"pl", "Polski", false, ",", " "},
        {"pt", "Português", false, ",", " "},      {"ro", "Română", false, ",", "."},
        {"ru", "Русский", false, ",", " "},        {"sk", "Slovenčina", false, ",", "\u202f"},
        {"sl", "Slovenščina", false, ",", "."},    {"sr", "Српски", false, ",", "."},
        {"sv", "Svenska", false, ",", " "},        {"sw", "Kiswahili", false, ".", ","},
        {"th", "ไทย", false, ".", ","},            {"tl", "Filipino", false, ".", ","},
        {"tr", "Türkçe", false, ",", "."},         {"uk", "Українська", false, ",", "\u202f"},
        {"ur", "اردو", true, ".", ","},            {"vi", "Tiếng Việt", false, ",", "."},
        {"zh_TW", "正體中文", false, ".", ","},    {"zh", "中文", false, ".", ","},
    };
    ASSERT_EQ(i18n_data::LANG_COUNT, 44);
    // Together with the checks of the other two lists this makes the fixed 44 of the loop a valid
    // bound for each of them.
    ASSERT_EQ(sizeof want / sizeof want[0], 44u);
    int decimal = key_index("num.decimal"), group = key_index("num.group");
    std::vector<LanguageInfo> list = I18n::available();
    ASSERT_EQ(list.size(), 44u);
    // Collects the addresses of the text tables. A row registered with the table of another
    // language would otherwise pass unnoticed wherever the two agree on their separators.
    std::set<const void*> tables;
    for (int i = 0; i < 44; ++i) {
        const i18n_data::LangEntry& l = i18n_data::LANGS[i];
        SCOPED_TRACE(want[i].code);
        EXPECT_STREQ(l.code, want[i].code);
        EXPECT_STREQ(l.native_name, want[i].native_name);
        EXPECT_EQ(l.rtl, want[i].rtl);
        // The separators are read through this pointer just below, so a null must end the test
        // here.
        ASSERT_NE(l.values, nullptr);
        EXPECT_TRUE(tables.insert(l.values).second) << "two rows share a table";
        EXPECT_STREQ(l.values[decimal], want[i].decimal);
        EXPECT_STREQ(l.values[group], want[i].group);
        EXPECT_EQ(list[i].code, want[i].code);
        EXPECT_EQ(list[i].native_name, want[i].native_name);
        EXPECT_EQ(list[i].rtl, want[i].rtl);
    }
}

// Works in two steps: the English texts are held against the list below, then the texts of every
// language against English. A translation that drops, adds, changes or reorders a conversion
// fails, since the arguments are passed in a fixed order.
TEST(I18nTables, EveryTextPresentWithTheConversionsOfEnglish) {
    // the texts that take arguments, and what they take
    struct Conv {
        const char* key;
        const char* conversions;
    } const formats[] = {
        {"cache.shared_by", "%d"},     {"licenses.others", "%d"},     {"licenses.texts_at", "%s"},
        {"msg.snap_connect", "%s%s%s"}, {"status.save_failed", "%s"}, {"status.saved", "%s"},
        {"summary.n_cores", "%d"},     {"summary.n_devices", "%d"},   {"summary.n_disks", "%d"},
        {"summary.n_flags", "%d"},     {"summary.n_gpus", "%d"},      {"summary.n_of_m_slots", "%d%d"},
        {"summary.n_sockets", "%d"},   {"summary.n_threads", "%d"},   {"tree.slot_n", "%d"},
        {"tree.socket_n", "%d"},
    };
    // Keys that are not in this set must contain no conversion in any language, so a new text with
    // an argument has to be entered in the list above.
    std::set<std::string> with_args;
    for (const Conv& c : formats) {
        int k = key_index(c.key);
        // The index is used right away to read the English text, so a misspelt key in the list
        // must stop the test.
        ASSERT_GE(k, 0) << c.key;
        EXPECT_EQ(conversions(english(k)), c.conversions) << c.key;
        with_args.insert(c.key);
    }
    int intro = key_index("msg.permissions_intro"), connect = key_index("msg.snap_connect");
    // The line a user copies into a terminal. It has to stay word for word the same in all
    // languages and come last in the message.
    const std::string command = "\nsudo snap connect %s:%s";
    for (int l = 0; l < i18n_data::LANG_COUNT; ++l) {
        const i18n_data::LangEntry& lang = i18n_data::LANGS[l];
        SCOPED_TRACE(lang.code);
        for (int k = 0; k < i18n_data::KEY_COUNT; ++k) {
            const char* key = i18n_data::KEYS[k];
            const char* v = lang.values[k];
            // The checks that follow read the text, so a missing one must not get past this point.
            ASSERT_NE(v, nullptr) << key;
            EXPECT_EQ(conversions(v), conversions(english(k))) << key << ": " << v;
            if (!with_args.count(key)) {
                EXPECT_EQ(conversions(v), "") << key;
            }
            // Compares emptiness rather than demanding a text: an entry may be empty if, and only
            // if, the English one is.
            EXPECT_EQ(*v == '\0', *english(k) == '\0') << key << " is empty in one language only";
            if (std::strncmp(key, "menu.", 5) == 0) {
                EXPECT_EQ(count_of(v, "_"), count_of(english(k), "_")) << key << ": one mnemonic mark as in English";
            }
        }
        // the notice shows the first and the last paragraph around its own table
        EXPECT_EQ(count_of(lang.values[intro], "\n\n"), 2) << "msg.permissions_intro has three paragraphs";
        std::string c = lang.values[connect];
        // Larger and not equal in size, so a message consisting of the command alone, without any
        // explanation, fails too.
        EXPECT_TRUE(c.size() > command.size() && util::ends_with(c, command))
            << "msg.snap_connect ends with the command, untranslated: " << c;
    }
}

// Messages that send the user to a menu entry or a button must name it as the
// menu and the dialog of the same language do.
TEST(I18nTables, MessagesNameMenuEntriesAndButtonsAsTheyAreLabelled) {
    // The key must exist, because the result of the search is used as an index without a check.
    auto text = [](const i18n_data::LangEntry& l, const char* key) { return std::string(l.values[key_index(key)]); };
    for (int l = 0; l < i18n_data::LANG_COUNT; ++l) {
        const i18n_data::LangEntry& lang = i18n_data::LANGS[l];
        SCOPED_TRACE(lang.code);
        std::string installed = text(lang, "msg.installed_needs_root");
        // The label is reduced by menu_name() first, since running text carries neither the
        // mnemonic mark nor the trailing dots. The search is exact, so an inflected form or other
        // capitals do not count as the name.
        EXPECT_NE(installed.find(menu_name(lang.values[key_index("menu.file")])), std::string::npos) << installed;
        EXPECT_NE(installed.find(menu_name(lang.values[key_index("menu.elevate_short")])), std::string::npos) << installed;
        // Both names joined by an arrow with a space on each side; a translation has to write the
        // path in just this way.
        std::string path = menu_name(lang.values[key_index("menu.help")]) + " → " + menu_name(lang.values[key_index("menu.permissions")]);
        EXPECT_NE(text(lang, "msg.permissions_skip").find(path), std::string::npos) << path;
        std::string refresh = menu_name(lang.values[key_index("menu.refresh")]);
        EXPECT_NE(text(lang, "msg.permissions_after").find(refresh), std::string::npos) << refresh;
        // A button label and not a menu entry, so it is searched for as it stands, without passing
        // through menu_name().
        std::string copy = text(lang, "dialog.copy");
        EXPECT_NE(text(lang, "msg.permissions_intro").find(copy), std::string::npos) << copy;
    }
    // Checks the helper itself on three kinds of label: a bracketed letter, one with a space
    // before it and dots after it, and a mark inside a word. The searches above mean little if one
    // of these goes wrong.
    EXPECT_EQ(menu_name("ファイル(_F)"), "ファイル");
    EXPECT_EQ(menu_name("保存 (_S)…"), "保存");
    EXPECT_EQ(menu_name("Bericht _speichern…"), "Bericht speichern");
}

// The about dialog's title is its menu label without the mnemonic: no mark
// and no bracketed letter ("(A)") left in any language.
TEST(I18nTables, AboutTitleKeepsNoMnemonicInAnyLanguage) {
    // Runs util::strip_mnemonic() over the about label of each language. Besides the absence of
    // marks it checks that the result equals menu_name(), which removes the bracket by its own
    // code, so lost words are noticed.
    int about = key_index("menu.about");
    ASSERT_GE(about, 0);
    for (int l = 0; l < i18n_data::LANG_COUNT; ++l) {
        const char* label = i18n_data::LANGS[l].values[about];
        std::string title = util::strip_mnemonic(label);
        SCOPED_TRACE(std::string(i18n_data::LANGS[l].code) + ": " + label);
        // Must hold before back() is called further down, which is undefined for an empty string.
        EXPECT_FALSE(title.empty());
        EXPECT_EQ(title.find('_'), std::string::npos);
        EXPECT_EQ(title.find('('), std::string::npos);
        EXPECT_EQ(title.find(')'), std::string::npos);
        // A label such as "X (_A)" has a space before the bracket that has to disappear with it.
        EXPECT_NE(title.back(), ' ');
        // the words themselves are all kept
        EXPECT_EQ(title, menu_name(label));
    }
}

// The letter after "_" in a menu label (one UTF-8 character, ASCII lower-cased);
// empty when the label has no mnemonic.
std::string mnemonic_of(const std::string& label) {
    size_t u = label.find('_');
    // A mark at the very end has no letter after it and counts as no mnemonic.
    if (u == std::string::npos || u + 1 >= label.size()) return "";
    size_t len = 1;
    // char may be signed, and then bytes from 0x80 upwards would be negative and fail the
    // comparisons below.
    unsigned char c = static_cast<unsigned char>(label[u + 1]);
    // The first byte of a UTF-8 character tells its length. The Cyrillic "Ф" begins with 0xD0, so
    // two bytes are taken; a letter below 0x80 is one byte.
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    return util::lower(label.substr(u + 1, len));
}

// Two entries of one menu with the same mnemonic letter make the key jump
// between them instead of choosing one. Pairs that share a letter in English
// too are left alone.
TEST(I18nTables, MnemonicsAreDistinctWithinEachMenu) {
    // Labels are compared within one inner list only; the same letter in two different lists is no
    // conflict. A new menu entry has to be added here to be covered.
    const std::vector<std::vector<const char*>> menus = {
        {"menu.file", "menu.view", "menu.help"},
        {"menu.refresh", "menu.elevate", "menu.save_report", "menu.quit"},
        {"menu.theme", "menu.language", "menu.show_sources", "menu.colors", "menu.settings"},
        {"menu.permissions", "menu.about"},
    };
    int en = lang_index("en");
    for (int l = 0; l < i18n_data::LANG_COUNT; ++l) {
        const i18n_data::LangEntry& lang = i18n_data::LANGS[l];
        SCOPED_TRACE(lang.code);
        for (const auto& menu : menus) {
            for (size_t a = 0; a < menu.size(); ++a) {
                // Starts after a, so each pair is looked at once and no label is compared with
                // itself.
                for (size_t b = a + 1; b < menu.size(); ++b) {
                    int ka = key_index(menu[a]), kb = key_index(menu[b]);
                    // Also skips a pair in which neither English label has a mnemonic, because
                    // both results are then empty and equal.
                    if (mnemonic_of(i18n_data::LANGS[en].values[ka]) == mnemonic_of(i18n_data::LANGS[en].values[kb]))
                        continue;
                    std::string ma = mnemonic_of(lang.values[ka]), mb = mnemonic_of(lang.values[kb]);
                    // Two labels without a mnemonic give equal empty texts, which is not a clash.
                    EXPECT_FALSE(!ma.empty() && ma == mb)
                        << menu[a] << " \"" << lang.values[ka] << "\" and " << menu[b] << " \"" << lang.values[kb]
                        << "\" share the mnemonic " << ma;
                }
            }
        }
    }
}

// Counts how many texts of a language are identical to English. For a pending language nearly all
// must be, for a translated one the number has to stay within fixed limits.
TEST(I18nTables, TranslatedLanguagesShareOnlyAFewTextsWithEnglish) {
    int en = lang_index("en");
    // Catches an entry in the list that is misspelt, which would otherwise have no effect on any
    // language.
    for (const char* p : PENDING_TRANSLATION) EXPECT_GE(lang_index(p), 0) << p << " is not a language";
    for (int l = 0; l < i18n_data::LANG_COUNT; ++l) {
        if (l == en) continue;
        const i18n_data::LangEntry& lang = i18n_data::LANGS[l];
        int same = 0, same_outside_numbers = 0;
        for (int k = 0; k < i18n_data::KEY_COUNT; ++k) {
            bool eq = std::strcmp(lang.values[k], i18n_data::LANGS[en].values[k]) == 0;
            same += eq;
            // The two separators differ between languages even when no text has been translated,
            // so they are left out of this second count.
            if (std::strncmp(i18n_data::KEYS[k], "num.", 4) != 0) same_outside_numbers += eq;
        }
        if (pending(lang.code)) {
            // The 2 are num.decimal and num.group, so 489 of the 491 texts must be equal. The
            // first translated text makes this fail and points to the list.
            EXPECT_EQ(same_outside_numbers, i18n_data::KEY_COUNT - 2)
                << lang.code << " has translated texts: take it out of PENDING_TRANSLATION once it is complete";
        } else {
            // technical names and units may stay as they are, but not more
            EXPECT_GE(same, 9) << lang.code;
            // This count includes the separators, unlike the one for pending languages. The limits
            // allow 9 to 57 of 491 texts to be the same.
            EXPECT_LE(same, 57) << lang.code << " has too many texts left in English";
        }
    }
}

// A text table is edited by hand, one entry a line, each marked with its key:
// the marks must follow the key order, so a lost or doubled line shows up as
// the key it shifted, not as a label under the wrong row.
TEST(I18nTables, SourceFilesMarkEveryEntryWithItsKeyInOrder) {
    // Reads the sources themselves, since the key marks are comments and do not exist in the
    // compiled tables.
    for (int l = 0; l < i18n_data::LANG_COUNT; ++l) {
        std::string code = i18n_data::LANGS[l].code;
        // The name of the file must be the language code exactly as in LANGS, for example
        // zh_TW.cpp.
        std::string path = fixture::source_dir() + "/src/i18n_data/" + code + ".cpp";
        std::ifstream in(path);
        ASSERT_TRUE(in.good()) << path;
        std::vector<std::string> marks;
        std::string line;
        while (std::getline(in, line)) {
            size_t b = line.find_first_not_of(' ');
            // An entry may be indented with spaces, but not with tabs, and has to begin with the
            // mark. Other lines are passed over.
            if (b == std::string::npos || line.compare(b, 3, "/* ") != 0) continue;
            size_t e = line.find(" */ \"", b + 3);
            if (e == std::string::npos) continue;
            marks.push_back(line.substr(b + 3, e - b - 3));
        }
        // A lost or an added line changes this number. The loop below then has to find what leaves
        // the number equal, such as one line lost and another doubled.
        ASSERT_EQ(marks.size(), static_cast<size_t>(i18n_data::KEY_COUNT)) << path;
        for (int k = 0; k < i18n_data::KEY_COUNT; ++k)
            if (marks[k] != i18n_data::KEYS[k]) {
                ADD_FAILURE() << path << ": entry " << k << " is marked " << marks[k] << ", expected " << i18n_data::KEYS[k];
                // One displaced line shifts the ones after it, so the first difference says where
                // to look and the rest would only repeat it.
                break;
            }
    }
}

// Goes through the public lookup instead of the tables, once for each language and key, so a
// search that misses the first or last entry would show.
TEST(I18nLookup, EveryKeyOfEveryLanguageIsFound) {
    I18n& i = I18n::instance();
    for (int l = 0; l < i18n_data::LANG_COUNT; ++l) {
        // Lives for one round of the loop, so English is set again before the next language is
        // chosen.
        Language lang(i18n_data::LANGS[l].code);
        for (int k = 0; k < i18n_data::KEY_COUNT; ++k)
            ASSERT_EQ(i.tr(i18n_data::KEYS[k]), i18n_data::LANGS[l].values[k]) << i18n_data::LANGS[l].code << " " << i18n_data::KEYS[k];
    }
}

// A key that is not found comes back as its own text, while null and the empty text both give an
// empty text.
TEST(I18nLookup, KnownAndUnknownKeys) {
    Language lang("en");
    EXPECT_STREQ(tr("value.all"), "All");
    EXPECT_STREQ(tr("sec.tlb"), "Address translation (TLB)");
    EXPECT_STREQ(tr(std::string("tree.cpu")), "Processor");
    // tr() returns the conversions unfilled; replacing them is the work of trf().
    EXPECT_STREQ(tr("msg.snap_connect"), "This needs the %s permission. One time only:\nsudo snap connect %s:%s");
    EXPECT_STREQ(tr(""), "");
    EXPECT_STREQ(tr(static_cast<const char*>(nullptr)), "");
    // before the first key, after the last, prefixes and extensions of keys
    for (const char* key : {"a", "about", "about.", "zzz", "~", "sec", "sec.", "sec.cach", "sec.cachex", "sec.cache.",
                            "SEC.CACHE", "value.all ", " value.all", "f.address_sizes2"})
        EXPECT_STREQ(tr(key), key);
}

TEST(I18nLookup, FollowsTheCurrentLanguage) {
    I18n& i = I18n::instance();
    {
        // Ends with the inner block, so the two checks after it see English again. This shows that
        // a lookup follows the language of the moment and keeps nothing from before.
        Language lang("de");
        EXPECT_STREQ(tr("value.all"), "Alle");
        EXPECT_STREQ(tr("num.decimal"), ",");
        EXPECT_EQ(i.trf("tree.socket_n", 1), "Sockel 1");
        EXPECT_EQ(i.trf("summary.n_of_m_slots", 2, 4), "2 / 4 Steckplätze");
        EXPECT_STREQ(tr("no.such.key"), "no.such.key");
    }
    EXPECT_STREQ(tr("value.all"), "All");
    EXPECT_STREQ(tr("num.decimal"), ".");
}

TEST(I18nLookup, UnknownKeyBuiltAtRunTimeOutlivesItsString) {
    // Kept beyond the block below to check that the returned text does not depend on the string it
    // was asked with.
    const char* first;
    {
        std::string key = "probe.row." + std::to_string(4711);
        first = tr(key);
        EXPECT_NE(first, key.c_str());
        // Overwrites the characters while the string still exists, so a pointer into its buffer
        // would now read as a row of x and fail the check after the block.
        key.assign(key.size(), 'x');
    }
    EXPECT_STREQ(first, "probe.row.4711");
    std::string again = "probe.row.4711";
    // Compares addresses: asking for the same unknown key again returns the first copy, so
    // repeated lookups do not pile up copies.
    EXPECT_EQ(tr(again), first) << "one copy per unknown key";
    std::string empty;
    const char* e = tr(empty);
    // Gives the string new contents too long for the place of the old ones, so a result pointing
    // into it would no longer be a reliable empty text.
    empty = "now longer than the small-string buffer of any library";
    EXPECT_STREQ(e, "");
}

// Covers the accepted kinds of argument: int, std::string, string literals, a char array and a
// null text, which is inserted as nothing.
TEST(I18nFormat, ConversionsAreFilledFromTypedArguments) {
    Language lang("en");
    I18n& i = I18n::instance();
    EXPECT_EQ(i.trf("tree.socket_n", 1), "Socket 1");
    EXPECT_EQ(i.trf("summary.n_of_m_slots", 2, 4), "2 / 4 Slots");
    EXPECT_EQ(i.trf("summary.n_threads", 1234567), "1234567 threads") << "counts are not grouped";
    // The smallest int has no positive counterpart, so a conversion that negates the value first
    // would overflow here.
    EXPECT_EQ(i.trf("tree.slot_n", INT_MIN), "Slot -2147483648");
    EXPECT_EQ(i.trf(std::string("cache.shared_by"), 2), "shared by 2 threads");
    EXPECT_EQ(i.trf("status.saved", std::string("/tmp/100%d.txt")), "Saved to /tmp/100%d.txt") << "arguments are not formats";
    EXPECT_EQ(i.trf("status.save_failed", "/root/x"), "Could not write /root/x");
    // A writable array becomes char* and not const char*, a type of its own that trf() has to
    // accept.
    char path[] = "/home/a";
    EXPECT_EQ(i.trf("status.saved", path), "Saved to /home/a");
    EXPECT_EQ(i.trf("status.saved", static_cast<const char*>(nullptr)), "Saved to ");
    EXPECT_EQ(i.trf("msg.snap_connect", "hardware-observe", "corvella", "hardware-observe"),
              "This needs the hardware-observe permission. One time only:\nsudo snap connect corvella:hardware-observe");
    // 100000 characters, far more than a formatting buffer of fixed size would usually hold;
    // nothing may be cut off.
    std::string big(100000, 'p');
    EXPECT_EQ(i.trf("licenses.texts_at", big), "The full license texts are in " + big + ".");
    EXPECT_EQ(i.trf("value.all"), "All");
}

// If the number or the type of the arguments does not fit, the text is returned whole and
// unfilled, never partly: one argument for "%d / %d Slots" leaves both conversions standing.
TEST(I18nFormat, MismatchedArgumentsGiveTheUnformattedText) {
    Language lang("en");
    I18n& i = I18n::instance();
    EXPECT_EQ(i.trf("tree.socket_n"), "Socket %d") << "missing argument";
    EXPECT_EQ(i.trf("tree.socket_n", 1, 2), "Socket %d") << "one argument too many";
    EXPECT_EQ(i.trf("tree.socket_n", "1"), "Socket %d") << "text for %d";
    EXPECT_EQ(i.trf("status.saved", 7), "Saved to %s") << "int for %s";
    EXPECT_EQ(i.trf("summary.n_of_m_slots", 2), "%d / %d Slots");
    // A text without conversions ignores a surplus argument and stays the same.
    EXPECT_EQ(i.trf("value.all", 3), "All");
    // unknown keys are their own format; only %d, %s and %% are understood
    EXPECT_EQ(i.trf("no.such %d key", 5), "no.such 5 key");
    EXPECT_EQ(i.trf("100%% of %s", "x"), "100% of x");
    EXPECT_EQ(i.trf("wide %ld", 5), "wide %ld");
    EXPECT_EQ(i.trf("pointer %p", "x"), "pointer %p");
    EXPECT_EQ(i.trf("width %5d", 5), "width %5d");
    // Nothing follows the sign, with or without an argument, so the reader must stop there and not
    // look past the end.
    EXPECT_EQ(i.trf("trailing %", 5), "trailing %");
    EXPECT_EQ(i.trf("trailing %"), "trailing %");
}

// The checks take place while compiling, so a violation breaks the build and not the run;
// SUCCEED() merely gives the test a body that reports something.
TEST(I18nFormat, OnlyIntAndTextArgumentsCompile) {
    static_assert(I18n::is_trf_arg<int>() && I18n::is_trf_arg<const int&>(), "");
    static_assert(I18n::is_trf_arg<const char*>() && I18n::is_trf_arg<char*>() && I18n::is_trf_arg<char[4]>(), "");
    static_assert(I18n::is_trf_arg<std::string>() && I18n::is_trf_arg<const std::string&>(), "");
    // long and size_t can be wider than the int that %d stands for, so a caller has to convert
    // them on purpose.
    static_assert(!I18n::is_trf_arg<long>() && !I18n::is_trf_arg<long long>() && !I18n::is_trf_arg<size_t>(), "");
    static_assert(!I18n::is_trf_arg<unsigned>() && !I18n::is_trf_arg<int64_t>() && !I18n::is_trf_arg<uint64_t>(), "");
    // These would turn into int without a word under the usual conversions, so they have to be
    // refused by their exact type.
    static_assert(!I18n::is_trf_arg<double>() && !I18n::is_trf_arg<bool>() && !I18n::is_trf_arg<char>(), "");
    // A bare nullptr is refused here, while a null of type const char* is accepted and gives an
    // empty text.
    static_assert(!I18n::is_trf_arg<const void*>() && !I18n::is_trf_arg<std::nullptr_t>(), "");
    SUCCEED();
}

// language() returns the request as it was made, effective_language() what is really used. An
// explicit request needs the exact code: "DE", "de_DE" and "zh_tw" all fall back to English, and
// no region is cut off.
TEST(I18nLanguage, RequestedAndEffectiveLanguage) {
    I18n& i = I18n::instance();
    struct Case {
        const char* request;
        const char* setting;
        const char* effective;
    } const cases[] = {
        {"de", "de", "de"},       {"zh_TW", "zh_TW", "zh_TW"}, {"zh", "zh", "zh"}, {"xx", "xx", "en"},
        {"DE", "DE", "en"},       {"de_DE", "de_DE", "en"},    {"zh_tw", "zh_tw", "en"}, {"en", "en", "en"},
    };
    for (const Case& c : cases) {
        Language lang(c.request);
        EXPECT_EQ(i.language(), c.setting) << c.request;
        EXPECT_EQ(i.effective_language(), c.effective) << c.request;
    }
    // From here on none of the machine's own locale variables is set, so the results below depend
    // on LANG alone.
    LocaleEnv env;
    env.set(nullptr, nullptr, nullptr, "fr_FR.UTF-8");
    // An empty request is another way to ask for the system's language and is reported as "auto".
    i.set_language("");
    EXPECT_EQ(i.language(), "auto");
    EXPECT_EQ(i.effective_language(), "fr");
    i.set_language("auto");
    EXPECT_EQ(i.language(), "auto");
    EXPECT_EQ(i.effective_language(), "fr");
}

TEST(I18nLanguage, DirectionAndFontFamilyFollowTheEffectiveCode) {
    I18n& i = I18n::instance();
    const std::set<std::string> rtl = {"ar", "fa", "he", "ur"};
    // Matched by the exact code, so zh_TW is expected with the monospace font although zh is in
    // the set; the same goes for fa and ur, which are written from right to left.
    const std::set<std::string> sans = {"zh", "ja", "ko", "ar", "he"};
    for (const LanguageInfo& l : I18n::available()) {
        Language lang(l.code);
        EXPECT_EQ(i.effective_language(), l.code);
        EXPECT_EQ(i.is_rtl(), rtl.count(l.code) == 1) << l.code;
        EXPECT_STREQ(i.ui_font_family(), sans.count(l.code) ? "sans-serif" : "monospace") << l.code;
    }
    // An unknown code is shown in English, so direction and font must be those of English.
    Language unknown("xx");
    EXPECT_FALSE(i.is_rtl());
    EXPECT_STREQ(i.ui_font_family(), "monospace");
}

// Each row sets the four variables and names the language expected from them. A region, encoding
// or modifier is dropped if there is no exact match: zh_TW is found as it is, while zh_HK and
// zh_CN lead to zh.
TEST(I18nSystemLanguage, FollowsTheGlibLanguageList) {
    // Null leaves a variable unset and "" sets it to empty, and an empty LANGUAGE is passed over
    // in favour of LANG. In a list the first language that exists wins: "xx:tlh:ja" gives ja.
    struct Case {
        const char* language;
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* want;
    } const cases[] = {
        {nullptr, nullptr, nullptr, "zh_TW.UTF-8", "zh_TW"},
        {nullptr, nullptr, nullptr, "zh_HK.UTF-8", "zh"},
        {nullptr, nullptr, nullptr, "zh_CN.GB18030", "zh"},
        {nullptr, nullptr, nullptr, "pt_BR.UTF-8", "pt"},
        {nullptr, nullptr, nullptr, "de_AT", "de"},
        {nullptr, nullptr, nullptr, "nb_NO.UTF-8", "nb"},
        {nullptr, nullptr, nullptr, "sr_RS.UTF-8@latin", "sr"},
        {nullptr, nullptr, nullptr, "sr@latin", "sr"},
        {nullptr, nullptr, nullptr, "ca_ES@valencia", "ca"},
        {nullptr, nullptr, nullptr, "C.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "C", "en"},
        {nullptr, nullptr, nullptr, "POSIX", "en"},
        {nullptr, nullptr, nullptr, "", "en"},
        {nullptr, nullptr, nullptr, nullptr, "en"},
        {nullptr, nullptr, nullptr, "xx_YY.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "en_GB.UTF-8", "en"},
        // LANGUAGE first, then LC_ALL, LC_MESSAGES and LANG
        {"fr:de", nullptr, nullptr, "de_DE.UTF-8", "fr"},
        {"xx:tlh:ja", nullptr, nullptr, "de_DE.UTF-8", "ja"},
        {"", nullptr, nullptr, "de_DE.UTF-8", "de"},
        {nullptr, "ja_JP.UTF-8", "ko_KR.UTF-8", "de_DE.UTF-8", "ja"},
        {nullptr, nullptr, "ko_KR.UTF-8", "de_DE.UTF-8", "ko"},
        {nullptr, "C", nullptr, "de_DE.UTF-8", "en"},
    };
    // One object for all rows. set() writes or removes each of the four variables, so nothing
    // carries over from one row to the next.
    LocaleEnv env;
    for (const Case& c : cases) {
        env.set(c.language, c.lc_all, c.lc_messages, c.lang);
        // An unset variable is printed as "-", which keeps it apart from an empty one in the
        // message of a failed row.
        std::string label = std::string("LANGUAGE=") + (c.language ? c.language : "-") + " LC_ALL=" + (c.lc_all ? c.lc_all : "-") +
                            " LC_MESSAGES=" + (c.lc_messages ? c.lc_messages : "-") + " LANG=" + (c.lang ? c.lang : "-");
        EXPECT_EQ(I18n::detect_system_language(), c.want) << label;
        // Repeated for each row after the variables have changed, so a language remembered from
        // the row before would be noticed. The request itself stays "auto" and is not replaced by
        // the language found.
        I18n::instance().set_language("auto");
        EXPECT_EQ(I18n::instance().effective_language(), c.want) << label;
        EXPECT_EQ(I18n::instance().language(), "auto");
    }
}

}  // namespace
