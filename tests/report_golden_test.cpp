// The golden reports: the check every golden case runs, and the machines of
// the processor pages and the report frame (see golden_kit.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fixture_kit.h"
#include "golden_kit.h"
#include "spawn_kit.h"

namespace {

// A small laptop as sysfs shows it: DMI identity, two threads of one core.
const char LAPTOP[] = R"(
/sys/class/dmi/id/sys_vendor = Framework\n
/sys/class/dmi/id/product_name = Laptop 13 (AMD Ryzen 7040Series)\n
/sys/class/dmi/id/board_vendor = Framework\n
/sys/class/dmi/id/board_name = FRANMDCP07\n
/sys/class/dmi/id/bios_vendor = INSYDE Corp.\n
/sys/class/dmi/id/bios_version = 03.05\n
/sys/class/dmi/id/chassis_type = 10\n
/proc/sys/kernel/hostname = must-not-show\n
/proc/cpuinfo = processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 25\nmodel\t\t: 116\nmodel name\t: AMD Ryzen 7 7840U w/ Radeon 780M Graphics\ncpu MHz\t\t: 1400.000\ncache size\t: 1024 KB\nflags\t\t: fpu sse sse2 avx avx2\n\nprocessor\t: 1\nvendor_id\t: AuthenticAMD\ncpu family\t: 25\nmodel\t\t: 116\nmodel name\t: AMD Ryzen 7 7840U w/ Radeon 780M Graphics\ncpu MHz\t\t: 3300.000\ncache size\t: 1024 KB\nflags\t\t: fpu sse sse2 avx avx2\n\n
/sys/devices/system/cpu/online = 0-1\n
/sys/devices/system/cpu/possible = 0-1\n
/sys/devices/system/cpu/present = 0-1\n
/sys/devices/system/cpu/cpu0/topology/physical_package_id = 0\n
/sys/devices/system/cpu/cpu0/topology/core_id = 0\n
/sys/devices/system/cpu/cpu0/topology/thread_siblings_list = 0-1\n
/sys/devices/system/cpu/cpu0/cache/index0/level = 1\n
/sys/devices/system/cpu/cpu0/cache/index0/type = Data\n
/sys/devices/system/cpu/cpu0/cache/index0/size = 32K\n
/sys/devices/system/cpu/cpu0/cache/index0/shared_cpu_list = 0-1\n
/sys/devices/system/cpu/cpu1/topology/physical_package_id = 0\n
/sys/devices/system/cpu/cpu1/topology/core_id = 0\n
/sys/devices/system/cpu/cpu1/topology/thread_siblings_list = 0-1\n
/sys/devices/system/cpu/cpu1/cache/index0/level = 1\n
/sys/devices/system/cpu/cpu1/cache/index0/type = Data\n
/sys/devices/system/cpu/cpu1/cache/index0/size = 32K\n
/sys/devices/system/cpu/cpu1/cache/index0/shared_cpu_list = 0-1\n
/proc/meminfo = MemTotal:       16303252 kB\nMemFree:         9012345 kB\nMemAvailable:   12000000 kB\nSwapTotal:       8388604 kB\nSwapFree:        8388604 kB\n
)";

// Firmware left its fields unfilled: the machine is named by its host name.
const char PLACEHOLDER_DMI[] = R"(
/sys/class/dmi/id/sys_vendor = To Be Filled By O.E.M.\n
/sys/class/dmi/id/product_name = Default string\n
/proc/sys/kernel/hostname = fixture-host\n
)";

const golden::Case CASES[] = {
    {"tree-empty", nullptr, ""},
    {"tree-laptop", nullptr, LAPTOP},
    {"tree-placeholder-dmi", nullptr, PLACEHOLDER_DMI},
    {"lscpu-x86_64-64cpu-linux6.2", "lscpu/x86_64-64cpu-linux6.2.tar.gz", nullptr},
    {"lscpu-arm-A510-A710-A715-X3", "lscpu/arm-A510-A710-A715-X3.tar.gz", nullptr},
    {"lscpu-s390-zvm", "lscpu/s390-zvm.tar.gz", nullptr},
    {"hwloc-16amd64-8n2c", "hwloc-linux/16amd64-8n2c.tar.bz2", nullptr},
    {"hwloc-8em64t-2s4c-asymcaches", "hwloc-linux/8em64t-2s4c-asymcaches.tar.bz2", nullptr},
    {"hwloc-40intel64-4n10c+pci-conflicts", "hwloc-linux/40intel64-4n10c+pci-conflicts.tar.bz2", nullptr},
};

std::string golden_path(const golden::Case& c) { return fixture::source_dir() + "/tests/golden/report/" + c.name + ".txt"; }

bool read_whole(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

// Where two texts part, as "line N" with both lines.
std::string first_difference(const std::string& want, const std::string& got) {
    std::istringstream a(want), b(got);
    std::string la, lb;
    for (int n = 1;; ++n) {
        bool ea = !std::getline(a, la), eb = !std::getline(b, lb);
        if (ea && eb) return "texts differ only in the final line feed";
        if (ea || eb || la != lb)
            return "line " + std::to_string(n) + ":\n  expected: " + (ea ? "<end>" : la) +
                   "\n  actual:   " + (eb ? "<end>" : lb);
    }
}

// The tree of a case: a fake tree, or a dump of the shared fixture folder
// unpacked (empty root when the folder is absent).
struct CaseRoot {
    std::unique_ptr<fixture::Tree> tree;
    std::unique_ptr<fixture::Archive> archive;
    std::string root;
};

// Makes the case's tree; the test is skipped when it needs the shared
// fixture folder and that is absent.
void make_root(const golden::Case& c, CaseRoot& where) {
    if (c.archive) {
        SKIP_WITHOUT_SHARED_FIXTURES();
        std::string tarball = fixture::shared(c.archive);
        ASSERT_FALSE(tarball.empty()) << c.archive;
        where.archive = std::make_unique<fixture::Archive>(tarball);
        ASSERT_TRUE(where.archive->ok()) << tarball;
        where.root = where.archive->root();
    } else {
        where.tree = std::make_unique<fixture::Tree>(c.tree);
        if (c.build) c.build(*where.tree);
        where.root = where.tree->root();
    }
}

// fixture_report on the case's tree, with `extra` arguments.
spawn_kit::Result run_case(const golden::Case& c, const std::string& root, const std::vector<std::string>& extra) {
    std::vector<std::string> args{root};
    if (c.elevated) args.push_back("--elevated");
    args.insert(args.end(), extra.begin(), extra.end());
    return spawn_kit::run(FIXTURE_REPORT_BIN, args, {spawn_kit::clean_env(), "", false});
}

}  // namespace

TEST_P(ReportGolden, WholeReport) {
    const golden::Case& c = GetParam();
    CaseRoot where;
    make_root(c, where);
    if (HasFatalFailure() || IsSkipped()) return;
    const std::string& root = where.root;

    spawn_kit::Result r = run_case(c, root, {});
    ASSERT_TRUE(r.started) << FIXTURE_REPORT_BIN;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find(root), std::string::npos) << "the fixture's location leaks into the report";

    const std::string path = golden_path(c);
    const char* update = std::getenv("CORVELLA_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::string old;
        if (read_whole(path, old) && old == r.out) return;
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << r.out;
        ASSERT_TRUE(f.good()) << "cannot write " << path;
        std::cout << "updated " << path << "\n";
        return;
    }
    std::string want;
    ASSERT_TRUE(read_whole(path, want)) << "no expected report " << path
                                        << "; write it with CORVELLA_UPDATE_GOLDEN=1";
    EXPECT_TRUE(want == r.out) << c.name << ": " << first_difference(want, r.out)
                               << "\n(after an intended change: CORVELLA_UPDATE_GOLDEN=1, then review the diff)";
}

// One collection of all pages reads each sysfs file once: pages that show
// the same files share one reading of them.
TEST_P(ReportGolden, EachSysfsFileOpenedOnce) {
    const golden::Case& c = GetParam();
    CaseRoot where;
    make_root(c, where);
    if (HasFatalFailure() || IsSkipped()) return;
    spawn_kit::Result r = run_case(c, where.root, {"--opens"});
    ASSERT_TRUE(r.started) << FIXTURE_REPORT_BIN;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << c.name << ": sysfs files opened more than once";
}

GOLDEN_REPORTS(Machines, CASES);
