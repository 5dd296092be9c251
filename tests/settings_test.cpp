// The settings file: its exact layout, reading hand-edited and damaged files,
// its location, and saving whole or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "fixture_kit.h"
#include "i18n.h"
#include "settings.h"
#include "util.h"

namespace {

// The exact bytes of a file with nothing changed. It has no colour members and no
// start_tab_chosen, because those are written only when set.
const char DEFAULT_FILE[] =
    "{\n"
    "  \"language\": \"auto\",\n"
    "  \"theme\": \"auto\",\n"
    "  \"window_x\": -1,\n"
    "  \"window_y\": -1,\n"
    "  \"window_width\": -1,\n"
    "  \"window_height\": -1,\n"
    "  \"window_maximized\": false,\n"
    "  \"start_tab\": 0,\n"
    "  \"show_sources\": false\n"
    "}\n";

// The settings directory of the tests: XDG_CONFIG_HOME in a temporary
// directory, nothing from the snap or the real home.
struct ConfigHome {
    // Must stay the first member: members are set up in the order they are declared, and xdg takes
    // its value from dir.path().
    fixture::TempDir dir;
    // Unset, because a snap folder would win over XDG_CONFIG_HOME and the tests would then look in
    // the wrong place.
    fixture::Env snap{"SNAP_USER_COMMON", nullptr};
    fixture::Env xdg{"XDG_CONFIG_HOME", dir.path().c_str()};
    std::string folder() const { return dir.path() + "/Corvella"; }
    std::string file() const { return folder() + "/settings.json"; }
    // Returns void because ASSERT_NE can only leave a function that returns nothing. The result of
    // mkdir is ignored: from the second call on the folder is already there.
    void write(const std::string& text) const {
        ::mkdir(folder().c_str(), 0700);
        FILE* f = std::fopen(file().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The length comes from the string and not from a terminator, so the binary cases reach
        // the file with their NUL bytes.
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::string read() const { return util::read_file_raw(file()); }
    // Lists the whole folder, which lets a test see a temporary file left beside settings.json.
    std::vector<std::string> entries() const { return util::list_dir(folder()); }
};

// A byte string of a literal, NULs included.
template <size_t N>
std::string bytes(const char (&s)[N]) {
    // N counts the closing NUL of the literal, so N - 1 bytes are the text. Giving the length
    // keeps a NUL inside the text from ending it early.
    return std::string(s, N - 1);
}

// The text is laid over a default record, so a member that is absent or unusable keeps its
// default.
Settings loaded_from(const std::string& text) {
    Settings s;
    settings_from_text(text, s);
    return s;
}

TEST(SettingsFile, DefaultsAreWrittenInTheFixedLayout) {
    EXPECT_EQ(settings_to_text(Settings()), DEFAULT_FILE);
}

// Sets the colours in another order than the one expected in the file, so the order must come from
// the writer.
TEST(SettingsFile, EveryMemberInOrderColoursOnlyWhenSet) {
    Settings s;
    s.language = "en";
    s.theme = "dark";
    s.window_x = -30;
    s.window_y = 40;
    s.window_width = 1280;
    s.window_height = 800;
    s.window_maximized = true;
    s.start_tab = 2;
    s.show_sources = true;
    s.load_high = "#E5484D";
    s.bg_light = "#FFFFFF";
    s.hit_dark = "#7A5E00";
    EXPECT_EQ(settings_to_text(s),
              "{\n"
              "  \"language\": \"en\",\n"
              "  \"theme\": \"dark\",\n"
              "  \"window_x\": -30,\n"
              "  \"window_y\": 40,\n"
              "  \"window_width\": 1280,\n"
              "  \"window_height\": 800,\n"
              "  \"window_maximized\": true,\n"
              "  \"start_tab\": 2,\n"
              "  \"show_sources\": true,\n"
              "  \"bg_light\": \"#FFFFFF\",\n"
              "  \"hit_dark\": \"#7A5E00\",\n"
              "  \"load_high\": \"#E5484D\"\n"
              "}\n");
    // Reads the text and writes it again: a member lost or changed on the way would make the two
    // texts differ.
    EXPECT_EQ(settings_to_text(loaded_from(settings_to_text(s))), settings_to_text(s));
    // A start view chosen in the settings dialog is marked after it.
    s.start_tab_chosen = true;
    std::string chosen = settings_to_text(s);
    // The neighbours are part of the search text, so this checks the position of the flag and not
    // only that it is there.
    EXPECT_NE(chosen.find("  \"start_tab\": 2,\n  \"start_tab_chosen\": true,\n  \"show_sources\""), std::string::npos);
    EXPECT_TRUE(loaded_from(chosen).start_tab_chosen);
    EXPECT_EQ(loaded_from(chosen).start_tab, 2);
    // The flag is not in a default file, and its absence must be read as false.
    EXPECT_FALSE(loaded_from(settings_to_text(Settings())).start_tab_chosen);
    s.reset_colors();
    // The joined text is empty only if each of the three colours is.
    EXPECT_EQ(s.bg_light + s.hit_dark + s.load_high, "");
}

// Each case: a file text, and how the loaded record differs from the defaults.
struct LoadCase {
    const char* what;
    std::string text;
    std::function<void(Settings&)> expect;
    bool file_only = false;  // the size limit is the file reader's
};

// The blanks fill the limit exactly, so the tail starts at the first byte that the file reader no
// longer takes.
std::string huge_then(const std::string& tail) {
    return std::string(SettingsStore::MAX_FILE_BYTES, ' ') + tail;
}

TEST(SettingsFile, ReadsWhatItCanAndKeepsDefaultsForTheRest) {
    // Takes a code that is really available, so the case does not depend on one particular
    // translation.
    const std::string lang = I18n::available().back().code;
    auto none = [](Settings&) {};
    // Reading is lenient: members are looked for one at a time, even in text that is no valid
    // JSON, and one bad value costs only its own member. A text value needs its closing quote, so
    // a theme cut off after "da" is dropped.
    const LoadCase cases[] = {
        {"empty", "", none},
        {"not json at all", "hello world", none},
        {"binary", bytes("\x00\xff\xfe{\"\x01\x02:\x7f\"\"\x00"), none},
        {"binary around a member",
         bytes("\x00\x01\xff \"theme\": \"dark\" \x00\xfe"),
         [](Settings& s) { s.theme = "dark"; }},
        {"truncated in a text value", "{\n  \"language\": \"auto\",\n  \"theme\": \"da", none},
        {"truncated after a number", "{\n  \"theme\": \"light\",\n  \"window_x\": 12",
         [](Settings& s) {
             // Unlike a text, a number may end where the file ends, so the 12 counts although
             // nothing follows it.
             s.theme = "light";
             s.window_x = 12;
         }},
        {"truncated after a key", "{\n  \"window_y\"", none},
        {"numbers as text, text as numbers",
         "{\"start_tab\": \"1\", \"window_maximized\": \"true\", \"window_x\": \"5\", \"theme\": 2}", none},
        {"booleans as numbers, numbers as booleans",
         "{\"window_maximized\": 1, \"show_sources\": 7, \"start_tab\": true}",
         [](Settings& s) {
             // Switches and numbers may stand in for each other: 1 and 7 both turn a switch on,
             // and true read as a number is 1. In quotes neither is accepted, as the case before
             // shows.
             s.window_maximized = true;
             s.show_sources = true;
             s.start_tab = 1;
         }},
        {"numbers that are not plain decimal",
         "{\"window_x\": +5, \"window_y\": 1e3, \"window_width\": 12px, \"window_height\": -, "
         "\"start_tab\": --1}",
         none},
        {"numbers out of range",
         "{\"window_x\": 99999999999999999999999, \"window_y\": 2147483648,\n"
         "\"window_width\": 4294967297, \"window_height\": -2147483649}",
         none},
        {"the widest numbers", "{\"window_x\": -2147483648, \"window_y\": 2147483647}",
         [](Settings& s) {
             // The two ends of the 32-bit range are still read, while the case before goes one
             // beyond each. Its 4294967297 is 2^32 + 1, which would come out as a believable 1 if
             // it were simply cut to 32 bits.
             s.window_x = INT32_MIN;
             s.window_y = INT32_MAX;
         }},
        {"start tab out of range", "{\"start_tab\": 5}", none},
        {"start tab negative", "{\"start_tab\": -1}", none},
        {"start tab kept", "{\"start_tab\": 2}", [](Settings& s) { s.start_tab = 2; }},
        {"sizes below 1, positions negative",
         "{\"window_width\": 0, \"window_height\": -7, \"window_x\": -30, \"window_y\": -0}",
         [](Settings& s) {
             // A position may be negative, but a width or height below 1 falls back to the
             // default. -0 is a valid number and gives 0, not the default -1.
             s.window_x = -30;
             s.window_y = 0;
         }},
        {"a known language", "{\"language\": \"" + lang + "\"}", [&](Settings& s) { s.language = lang; }},
        {"an unknown language, a capital theme", "{\"language\": \"xx\", \"theme\": \"Dark\"}", none},
        {"a language code in upper case", "{\"language\": \"EN\"}", none},
        {"colours normalised",
         "{\"bg_light\": \"1a5fb4\", \"accent_dark\": \"#abCDef\", \"load_mid\": \"#E3B341\"}",
         [](Settings& s) {
             // A missing # is added and the digits are put in capitals, so a colour has one form
             // in the file however it was typed.
             s.bg_light = "#1A5FB4";
             s.accent_dark = "#ABCDEF";
             s.load_mid = "#E3B341";
         }},
        {"colours that are none",
         "{\"bg_light\": \"#12345\", \"panel_light\": \"#1234567\", \"text_light\": \"#GGGGGG\",\n"
         " \"dim_light\": \"##123456\", \"hit_light\": \"#\", \"bg_dark\": \"\", \"text_dark\": \" #123456\"}",
         none},
        {"members reordered, unknown members, other white space, CRLF",
         "{\r\n\t\"future_option\": [1, 2, {\"x\": 3}],\r\n\t\"show_sources\":true ,\r\n"
         "\"theme\"  :  \"dark\",\"window_height\"\t:\t\t600\r\n,\"language\":\"auto\"}",
         [](Settings& s) {
             // The unknown member holds a nested list and object, and neither may keep the members
             // after it from being found.
             s.show_sources = true;
             s.theme = "dark";
             s.window_height = 600;
         }},
        {"the first of two members counts", "{\"theme\": \"dark\", \"theme\": \"light\"}",
         [](Settings& s) { s.theme = "dark"; }},
        {"a file the program wrote", settings_to_text([] {
             // The function is called on the spot, so the text of this case is the writer's own
             // output.
             Settings s;
             s.theme = "light";
             s.window_width = 900;
             s.panel_dark = "#000000";
             return s;
         }()),
         [](Settings& s) {
             s.theme = "light";
             s.window_width = 900;
             s.panel_dark = "#000000";
         }},
        {"members after the size limit are not read", huge_then("\"theme\": \"dark\""), none, true},
        {"members before a huge tail are read", "{\"theme\": \"dark\"," + huge_then("}"),
         [](Settings& s) { s.theme = "dark"; }},
    };
    // One folder serves all cases; write() replaces the file each time.
    ConfigHome home;
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Settings want;
        c.expect(want);
        // Text handed over directly has no size limit, so the case of a member beyond the limit
        // makes sense only through a file.
        if (!c.file_only) {
            // The records are compared as written text, which covers each member the writer puts
            // out and shows the difference on failure.
            EXPECT_EQ(settings_to_text(loaded_from(c.text)), settings_to_text(want));
        }
        // The same through the store and the file.
        home.write(c.text);
        // A new store for each case, because load() leaves the record as it is where a file gives
        // nothing and values from the case before could remain.
        SettingsStore store;
        store.load();
        EXPECT_EQ(settings_to_text(store.get()), settings_to_text(want));
    }
}

TEST(SettingsStore, NoFileKeepsDefaultsAndTheFirstSaveCreatesIt) {
    ConfigHome home;
    SettingsStore store;
    store.load();
    EXPECT_EQ(settings_to_text(store.get()), DEFAULT_FILE);
    EXPECT_FALSE(util::is_dir(home.folder())) << "reading creates nothing";
    store.save();
    EXPECT_EQ(home.read(), DEFAULT_FILE);
    // The save leaves only the finished file, with no temporary one next to it.
    EXPECT_EQ(home.entries(), (std::vector<std::string>{"settings.json"}));
    struct stat st;
    ASSERT_EQ(::stat(home.folder().c_str(), &st), 0);
    // The mask keeps only the permission bits. The folder that save() made is open to its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SettingsStore, SavedChangesLoadIntoAFreshStore) {
    ConfigHome home;
    SettingsStore first;
    // mutable_get() gives the store's own record, so changes made through it are what save()
    // writes.
    first.mutable_get().theme = "dark";
    first.mutable_get().window_x = -30;
    first.mutable_get().accent_light = "#336699";
    first.save();
    // The second store shares nothing with the first but the file, so equal texts mean that the
    // values went through the disk.
    SettingsStore second;
    second.load();
    EXPECT_EQ(settings_to_text(second.get()), settings_to_text(first.get()));
}

// The folder is taken from SNAP_USER_COMMON, then XDG_CONFIG_HOME, then HOME, and a variable that
// is empty counts as unset. Asking for the path must not create anything.
TEST(SettingsStore, LocationFollowsTheEnvironment) {
    fixture::TempDir d;
    const std::string t = d.path();
    // These three hold for the whole test, so that nothing from the caller's environment plays a
    // part between or after the cases.
    fixture::Env snap("SNAP_USER_COMMON", nullptr);
    fixture::Env xdg("XDG_CONFIG_HOME", nullptr);
    fixture::Env home("HOME", nullptr);
    struct Case {
        const char* snap;
        const char* xdg;
        const char* home;
        std::string want;  // below t
    };
    // Named strings, because the table keeps only pointers into them and they must live as long as
    // it does.
    const std::string s = t + "/snap", x = t + "/xdg", h = t + "/home";
    // The snap folder belongs to the program alone, so its path has "config" and not the program's
    // name; the shared folders get a folder of their own for it.
    const Case cases[] = {
        {s.c_str(), x.c_str(), h.c_str(), "/snap/config/settings.json"},
        {"", x.c_str(), h.c_str(), "/xdg/Corvella/settings.json"},  // an empty snap folder is none
        {nullptr, x.c_str(), h.c_str(), "/xdg/Corvella/settings.json"},
        {nullptr, "", h.c_str(), "/home/.config/Corvella/settings.json"},
        {"", "", h.c_str(), "/home/.config/Corvella/settings.json"},
        {nullptr, nullptr, h.c_str(), "/home/.config/Corvella/settings.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        fixture::Env e1("SNAP_USER_COMMON", c.snap), e2("XDG_CONFIG_HOME", c.xdg), e3("HOME", c.home);
        std::string p = SettingsStore().path();
        EXPECT_EQ(p, t + c.want);
        // The part before the last slash is the folder that would hold the file.
        EXPECT_FALSE(util::is_dir(p.substr(0, p.rfind('/')))) << "looking creates nothing";
    }
    // Without any home the file is looked for below the working directory,
    // never in the root directory.
    char cwd[4096];
    // The working directory belongs to the whole process, so it is noted here and set back at the
    // end, before the temporary folder goes away.
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(t.c_str()), 0);
    // The cast gives both list entries the same type; nullptr and "" together would not let the
    // loop deduce one.
    for (const char* empty_home : {(const char*)nullptr, ""}) {
        fixture::Env e("HOME", empty_home);
        EXPECT_EQ(SettingsStore().path(), "./.config/Corvella/settings.json");
    }
    EXPECT_FALSE(util::is_dir(t + "/.config"));
    ASSERT_EQ(::chdir(cwd), 0);
}

// A window run as root (sudo keeps HOME or XDG_CONFIG_HOME) must not leave a
// file owned by root in a user's home, where that user could then neither
// replace nor remove it.
TEST(SettingsStore, RootWritesNothingIntoAnotherUsersHome) {
    // Only root can give the folder to another user below, so the test is skipped for others.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    fixture::TempDir d;
    const std::string home = d.path() + "/home";
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    fixture::Env snap("SNAP_USER_COMMON", nullptr);
    // Two ways into the foreign home: through HOME itself, and through an XDG_CONFIG_HOME below it
    // that does not exist yet. In the second the owner can only be told from a folder further up.
    for (const char* xdg : {(const char*)nullptr, "config"}) {
        SCOPED_TRACE(xdg ? xdg : "HOME");
        const std::string xdg_dir = home + "/" + (xdg ? xdg : "");
        // xdg_dir is a named string so that the pointer given to the guard stays valid. Without an
        // XDG folder the variable is unset and HOME decides.
        fixture::Env x("XDG_CONFIG_HOME", xdg ? xdg_dir.c_str() : nullptr), h("HOME", home.c_str());
        SettingsStore store;
        store.mutable_get().theme = "dark";
        store.save();
        EXPECT_TRUE(util::list_dir(home).empty()) << "no folder, no file";
    }
    // The user's own folder below root's: written as before.
    fixture::Env x("XDG_CONFIG_HOME", nullptr), h("HOME", d.path().c_str());
    // Here HOME is the temporary folder, which root made and owns, so being root alone does not
    // stop a save.
    SettingsStore store;
    store.save();
    EXPECT_FALSE(util::read_file_raw(d.path() + "/.config/Corvella/settings.json").empty());
}

TEST(SettingsStore, SomethingElseInPlaceOfTheFileIsNoFile) {
    ConfigHome home;
    ::mkdir(home.folder().c_str(), 0700);
    ASSERT_EQ(::mkfifo(home.file().c_str(), 0600), 0);  // opening must not block
    SettingsStore store;
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test.
    store.load();
    EXPECT_EQ(settings_to_text(store.get()), DEFAULT_FILE);
    ::unlink(home.file().c_str());
    ::mkdir(home.file().c_str(), 0700);
    // Now a folder has the file's name. The same store must again come away with its defaults.
    store.load();
    EXPECT_EQ(settings_to_text(store.get()), DEFAULT_FILE);
}

// The save can write its new text but not put it in place, because settings.json is a folder that
// is not empty.
TEST(SettingsStore, AFailedRenameLeavesTheOldStateAndNoTemporaryFile) {
    ConfigHome home;
    ::mkdir(home.folder().c_str(), 0700);
    ::mkdir(home.file().c_str(), 0700);  // a directory with content cannot be renamed over
    ::mkdir((home.file() + "/keep").c_str(), 0700);
    SettingsStore store;
    store.save();
    EXPECT_TRUE(util::is_dir(home.file() + "/keep"));
    // A temporary file that was not cleaned up after the failed rename would be a second entry
    // here.
    EXPECT_EQ(home.entries(), (std::vector<std::string>{"settings.json"}));
}

TEST(SettingsStore, AnUnusableFolderIsSilent) {
    fixture::TempDir d;
    fixture::Env snap("SNAP_USER_COMMON", nullptr);
    // The path is named before it exists; the next line makes it a plain file, so no folder can be
    // created below it.
    fixture::Env xdg("XDG_CONFIG_HOME", (d.path() + "/file").c_str());
    FILE* f = std::fopen((d.path() + "/file").c_str(), "w");  // a file where the folder belongs
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    SettingsStore store;
    store.mutable_get().theme = "dark";
    store.save();
    store.load();
    // Neither call reports an error, and a load that finds no file keeps the record in memory and
    // does not go back to the defaults.
    EXPECT_EQ(store.get().theme, "dark");
    EXPECT_EQ(util::list_dir(d.path()), (std::vector<std::string>{"file"}));
}

TEST(SettingsStore, AFullDiskKeepsTheOldFileWhole) {
    ConfigHome home;
    SettingsStore store;
    store.mutable_get().theme = "light";
    store.save();
    const std::string before = home.read();
    ASSERT_FALSE(before.empty());

    // The next save needs more room than the file-size limit allows, like a
    // disk that fills up halfway through.
    store.mutable_get().theme = "dark";
    // Each colour adds a line to the text, which makes the new file longer than the old one.
    // c.field is a pointer to a member, hence the .* form.
    for (const ColorField& c : COLOR_FIELDS) store.mutable_get().*c.field = "#123456";
    struct sigaction ignore {}, old {};
    // By default SIGXFSZ ends the process when a file passes the limit. Ignored, it lets the write
    // fail with an error that save() can deal with.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    struct rlimit lim {}, saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    lim = saved;
    // Only the soft limit is lowered, to the size of the old file. The hard limit stays, so the
    // soft one can be raised again without special rights.
    lim.rlim_cur = before.size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    // The limit applies to each file this process writes, so it is lifted right after this call
    // and before the checks report anything.
    store.save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);

    // The old text must be complete, which it would not be if the save had written straight into
    // settings.json.
    EXPECT_EQ(home.read(), before);
    EXPECT_EQ(home.entries(), (std::vector<std::string>{"settings.json"}));
    // The failed save must not spoil the store: the same record can be written once there is room.
    store.save();  // room again
    EXPECT_EQ(home.read(), settings_to_text(store.get()));
}

TEST(SettingsStore, TwoInstancesSavingAtOnceNeverMixTheirFiles) {
    ConfigHome home;
    // The two records give texts of different length, so a short text written over a long one
    // would leave a tail that matches neither.
    Settings a, b;
    a.theme = "light";
    a.window_width = 111;
    b.theme = "dark";
    for (const ColorField& c : COLOR_FIELDS) b.*c.field = "#ABCDEF";
    std::string text_a = settings_to_text(a), text_b = settings_to_text(b);
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = ::fork();
        ASSERT_GE(kids[k], 0);
        // The child leaves through _exit, so it does not run the destructors it inherited; home's
        // would otherwise take away the folder that the parent and the other child still use.
        if (kids[k] == 0) {
            SettingsStore store;
            store.mutable_get() = k ? b : a;
            for (int i = 0; i < 300; ++i) store.save();
            ::_exit(0);
        }
    }
    // Whenever it is looked at, the file is one instance's whole file.
    for (int alive = 2; alive > 0;) {
        std::string now = home.read();
        // Empty is accepted here because the parent may look before the first save has made the
        // file.
        ASSERT_TRUE(now.empty() || now == text_a || now == text_b) << now;
        alive = 0;
        // With WNOHANG waitpid gives 0 only for a child that is still running. One that has just
        // ended gives its id, and one already collected gives -1, so neither is counted.
        for (pid_t k : kids) alive += ::waitpid(k, nullptr, WNOHANG) == 0;
    }
    // Both children are done, so the file must exist by now and empty is no longer accepted.
    std::string last = home.read();
    EXPECT_TRUE(last == text_a || last == text_b);
    EXPECT_EQ(home.entries(), (std::vector<std::string>{"settings.json"}));
}

}  // namespace
