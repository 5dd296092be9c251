// What the about, licences and snap permission dialogs say about the program:
// the package kind from the environment, where the licence texts lie, the
// snap connect command, the maker's data, and the licence table against the
// libraries the built program really loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "about.h"
#include "fixture_kit.h"
#include "licenses_data.h"
#include "spawn_kit.h"
#include "util.h"

namespace {

// The package environment of one case; nullptr leaves a variable unset.
struct PackageEnv {
    // All six variables are given for each case, those left unset included, so a SNAP or APPIMAGE
    // in the shell that starts the tests can't decide a result.
    fixture::Env snap, version, revision, flatpak, appimage, appdir;
    // The arguments follow the order of the fields in Case below. They share one type, so two
    // swapped ones would still compile and test another rule.
    PackageEnv(const char* s, const char* v, const char* r, const char* f, const char* ai, const char* ad)
        : snap("SNAP", s), version("SNAP_VERSION", v), revision("SNAP_REVISION", r), flatpak("FLATPAK_ID", f),
          appimage("APPIMAGE", ai), appdir("APPDIR", ad) {}
};

// The rules are tried in this order: SNAP, FLATPAK_ID, APPIMAGE or APPDIR, and then the path of
// the executable. Below /usr/ the kind is empty, an empty path gives an empty kind too, and any
// other path is "Entwicklungsstand".
TEST(PackageKind, FirstRuleThatApplies) {
    struct Case {
        const char* what;
        const char *snap, *version, *revision, *flatpak, *appimage, *appdir;
        const char* exe;
        const char* kind;
    };
    // A path outside /usr, so in the package rows the kind can come only from the environment.
    const char* home = "/home/u/corvella/build/corvella";
    // Null and empty differ here: an empty SNAP still makes a snap, while an empty version or
    // revision is left out of the text. The flatpak row sets version and revision to 9 without
    // SNAP and expects plain "Flatpak", so the two count for snaps alone.
    const Case cases[] = {
        {"snap with version and revision", "/snap/corvella/42", "1.0", "42", nullptr, nullptr, nullptr, home,
         "Snap 1.0 (rev 42)"},
        {"snap with a version only", "/snap/corvella/x1", "2.1", nullptr, nullptr, nullptr, nullptr, home, "Snap 2.1"},
        {"snap with a revision only", "/snap/corvella/7", nullptr, "7", nullptr, nullptr, nullptr, home, "Snap (rev 7)"},
        {"an empty SNAP is still a snap", "", nullptr, nullptr, nullptr, nullptr, nullptr, "/usr/bin/corvella", "Snap"},
        {"empty version and revision add nothing", "/snap/c/1", "", "", nullptr, nullptr, nullptr, home, "Snap"},
        {"snap wins over flatpak", "/snap/c/1", nullptr, nullptr, "org.example.Corvella", nullptr, nullptr, home,
         "Snap"},
        {"flatpak", nullptr, "9", "9", "org.example.Corvella", nullptr, nullptr, "/app/bin/corvella", "Flatpak"},
        {"flatpak wins over AppImage", nullptr, nullptr, nullptr, "x", "/tmp/C.AppImage", nullptr, home, "Flatpak"},
        {"AppImage by APPIMAGE", nullptr, nullptr, nullptr, nullptr, "/tmp/C.AppImage", nullptr, home, "AppImage"},
        {"AppImage by APPDIR", nullptr, nullptr, nullptr, nullptr, nullptr, "/tmp/.mount_C", home, "AppImage"},
        {"installed below /usr", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "/usr/bin/corvella", ""},
        {"installed below /usr/local", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         "/usr/local/bin/corvella", ""},
        {"a development build", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, home, "Entwicklungsstand"},
        {"/usrx is not /usr", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "/usrx/bin/corvella",
         "Entwicklungsstand"},
        {"unreadable executable link", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built inside the loop body, so one case's variables end before the next case sets its
        // own.
        PackageEnv env(c.snap, c.version, c.revision, c.flatpak, c.appimage, c.appdir);
        EXPECT_EQ(about::package_kind_for(c.exe), c.kind);
    }
    // This test program runs from the build folder, outside any package.
    PackageEnv none(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // This call takes no path, so it also covers how the program finds its own executable. It
    // holds only while the test binary lies outside /usr.
    EXPECT_EQ(about::package_kind(), "Entwicklungsstand");
}

TEST(LicenseDir, SnapThenAppDirThenTheSystem) {
    // A trailing slash makes a folder and " = " makes a file. The bare snap has usr but no
    // share/doc, and the file snap has a plain file of that name, so both must fall through to the
    // next candidate.
    fixture::Tree t(R"(
        /snap/c/1/usr/share/doc/
        /snap/bare/1/usr/
        /app/usr/share/doc/
        /usr/share/doc/
        /snap/file/1/usr/share/doc = not a folder
    )");
    // Lookups go below the tree from here on, yet the expected folders are written without the
    // tree's own path: license_dir() returns the path as the program sees it.
    fixture::Root root(t.root());
    struct Case {
        const char *snap, *appdir, *dir;
    } cases[] = {
        {"/snap/c/1", "/app", "/snap/c/1/usr/share/doc"},  // the snap's own, though the others exist
        {"/snap/bare/1", "/app", "/app/usr/share/doc"},
        {"/snap/bare/1", nullptr, "/usr/share/doc"},
        {"/snap/file/1", nullptr, "/usr/share/doc"},
        {nullptr, "/app", "/app/usr/share/doc"},
        {nullptr, nullptr, "/usr/share/doc"},
    };
    for (const auto& c : cases) {
        // A null pointer must not reach std::string, so an unset variable is shown as "-".
        SCOPED_TRACE(std::string(c.snap ? c.snap : "-") + " " + (c.appdir ? c.appdir : "-"));
        fixture::Env s("SNAP", c.snap), a("APPDIR", c.appdir);
        EXPECT_EQ(about::license_dir(), c.dir);
    }
    // This has to follow the loop, whose last rows need the system folder. With it gone, a snap
    // without share/doc and no APPDIR leaves no candidate.
    t.remove("/usr/share/doc");
    fixture::Env s("SNAP", "/snap/bare/1"), a("APPDIR", nullptr);
    EXPECT_EQ(about::license_dir(), "") << "no folder anywhere";
}

// The name is pasted into a script in single quotes, where $i stays for the inner sh to expand. A
// quote in the name would end that script early, so a name that isn't valid gives an empty command
// instead of a partly cleaned one.
TEST(SnapConnectCommand, AllThreeInterfacesOnlyForAValidName) {
    {
        fixture::Env e("SNAP_NAME", "corvella-beta");
        EXPECT_EQ(about::snap_connect_command(),
                  "sudo sh -c 'for i in hardware-observe system-observe network-observe; do snap connect "
                  "corvella-beta:$i; done'");
    }
    // Whatever else SNAP_NAME holds never reaches the shell.
    for (const char* name : {(const char*)nullptr, "", "corvella'; reboot; '", "$(id)", "Corvella", "a b"}) {
        SCOPED_TRACE(name ? name : "(unset)");
        fixture::Env e("SNAP_NAME", name);
        EXPECT_EQ(about::snap_connect_command(), "");
    }
}

TEST(Maker, NeutralDefaultsOfTheBuild) {
    // The defaults send nobody anywhere: the addresses lie in .invalid.
    EXPECT_TRUE(util::ends_with(about::support_mail(), ".invalid")) << about::support_mail();
    // The ending alone would also accept a bare domain, so the @ is checked separately.
    EXPECT_NE(std::string(about::support_mail()).find('@'), std::string::npos);
    EXPECT_TRUE(util::starts_with(about::website(), "https://") || util::starts_with(about::website(), "http://"));
    // Searched for anywhere rather than at the end, because a path may follow the host, as in
    // "corvella.invalid/downloads" below.
    EXPECT_NE(about::without_scheme(about::website()).find(".invalid"), std::string::npos) << about::website();
    // The STR form compares characters; EXPECT_NE on two C strings would compare their addresses
    // and pass even for an empty text.
    EXPECT_STRNE(about::author(), "");
    EXPECT_STRNE(about::copyright(), "");
    EXPECT_EQ(about::without_scheme("https://corvella.invalid/downloads"), "corvella.invalid/downloads");
    EXPECT_EQ(about::without_scheme("corvella.invalid"), "corvella.invalid");
}

// ---- The licence table --------------------------------------------------------

std::vector<const licenses_data::Component*> all_components() {
    // Holds pointers into the two tables, not copies, so callers have nothing to free. COMPONENTS
    // come before OTHERS.
    std::vector<const licenses_data::Component*> out;
    for (const auto& c : licenses_data::COMPONENTS) out.push_back(&c);
    for (const auto& c : licenses_data::OTHERS) out.push_back(&c);
    return out;
}

TEST(LicenseTable, EveryComponentNamedOnceWithALicence) {
    // Both sets span the two tables, so a name or library repeated between COMPONENTS and OTHERS
    // is caught as well: insert().second is false for the repeat.
    std::set<std::string> names, libs;
    for (const licenses_data::Component* c : all_components()) {
        SCOPED_TRACE(c->name);
        EXPECT_STRNE(c->name, "");
        EXPECT_STRNE(c->license, "");
        EXPECT_TRUE(names.insert(c->name).second) << "listed twice";
        for (const std::string& lib : util::split(c->libs, ' ')) {
            // A component without libraries, or a doubled space, can give an empty piece. Counting
            // it would report the second such component as a duplicate.
            if (!lib.empty()) {
                EXPECT_TRUE(libs.insert(lib).second) << lib << " in two components";
            }
        }
    }
    // The toolkit the window is made of comes first, in this order.
    const char* first[] = {"GTK 3", "GLib", "Pango", "Cairo", "gdk-pixbuf", "HarfBuzz"};
    // The bound is the length of `first` and must change with it.
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(licenses_data::COMPONENTS[i].name, first[i]);
}

// The name of a shared library before ".so" ("libgtk-3" of libgtk-3.so.0).
std::string stem_of(const std::string& soname) {
    // Cuts at the first ".so", so the version goes too: libstdc++.so.6 becomes libstdc++. A name
    // without ".so" is kept whole.
    size_t so = soname.find(".so");
    return so == std::string::npos ? soname : soname.substr(0, so);
}

// The libraries ldd lists for `file` (every one loaded with it), by stem.
std::set<std::string> loaded_by(const std::string& file) {
    spawn_kit::Result r = spawn_kit::run("/usr/bin/ldd", {file}, {{"LANG=C", "PATH=/usr/bin:/bin"}, "", false});
    std::set<std::string> out;
    // A failed run gives an empty set, which the caller's ASSERT turns into a failure for the
    // program itself.
    if (!r.started || r.status != 0) return out;
    for (const std::string& line : util::split(r.out, '\n')) {
        std::string l = util::trim(line);
        if (l.empty()) continue;
        // "libgtk-3.so.0 => /lib/libgtk-3.so.0 (0x7f...)" gives libgtk-3.so.0, the part before the
        // space. The loader's line starts with a full path, so the folder is cut next; without a
        // slash, npos + 1 is 0 and the name stays whole.
        std::string name = l.substr(0, l.find(' '));
        name = name.substr(name.rfind('/') + 1);
        out.insert(stem_of(name));
    }
    return out;
}

TEST(LicenseTable, NamesEveryLibraryTheProgramLoadsAndNoOther) {
    if (!util::readable("/usr/bin/ldd")) GTEST_SKIP() << "no ldd";
    // The program and, where it is built apart, its window module.
    std::string bin = CORVELLA_BIN;
    std::set<std::string> loaded = loaded_by(bin);
    ASSERT_FALSE(loaded.empty()) << "ldd " << bin;
    std::string module = bin.substr(0, bin.rfind('/') + 1) + "corvella-window.so";
    if (util::readable(module)) {
        std::set<std::string> more = loaded_by(module);
        loaded.insert(more.begin(), more.end());
    }
    // Not part of what ships: the kernel's page, and the sanitizers of a
    // test build.
    for (const char* skip : {"linux-vdso", "libasan", "libubsan", "liblsan", "libtsan"}) loaded.erase(skip);
    // Components with empty libs add nothing here. One that is linked statically must leave libs
    // empty, because ldd doesn't show it and the second loop below would report it.
    std::set<std::string> listed;
    for (const licenses_data::Component* c : all_components())
        for (const std::string& lib : util::split(c->libs, ' '))
            if (!lib.empty()) listed.insert(lib);
    for (const std::string& lib : loaded) EXPECT_TRUE(listed.count(lib)) << lib << " is loaded but not in the table";
    for (const std::string& lib : listed) EXPECT_TRUE(loaded.count(lib)) << lib << " is in the table but not loaded";
}

}  // namespace
