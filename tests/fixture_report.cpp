// fixture_report ROOT [--cpuid DUMP] [--root-collect | --elevated] [--opens]
//
// Prints the report of the pages collected with every file read below ROOT,
// exactly as --report prints it. Processor identification comes from the
// recorded CPUID dump when one is given, and is unavailable otherwise, so the
// build machine's own processor never shows in a fixture's page. Graphics
// driver requests are answered from the recordings in the tree's fake render
// nodes (tests/drm_replay.h). The usage of mounted file systems comes from
// the tree's recorded /statvfs (fixture::fs_usage_from_file), interface
// addresses from its recorded /getifaddrs (fixture::addresses_from_file).
//
// --root-collect prints instead what the privileged child prints: the
// privileged data collected below ROOT, in the transfer text, and exits with
// the child's status (0 when data is available, else 1). NVMe controllers
// answer from their recorded log page (ROOT/dev/nvmeN as a regular file).
//
// --elevated prints the report as the window shows it after a successful
// elevation: the privileged data collected below ROOT travel through the
// transfer text into the record the pages read, then every page is collected.
//
// --opens collects the report as usual but prints, in its place, the sysfs
// files the collection opened more than once ("N× PATH" lines; nothing when
// each was opened once).
#include <cstdio>
#include <cstring>
#include <string>

#include "drm_replay.h"
#include "fixture_kit.h"
#include "hw/nvme.h"
#include "hw/root_data.h"
#include "probe_cpu.h"
#include "probe_disk.h"
#include "probe_net.h"
#include "report.h"
#include "util.h"
#include "x86id.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ROOT [--cpuid DUMP] [--root-collect | --elevated] [--opens]\n", argv[0]);
        return 2;
    }
    // DUMP is the directory of a recorded dump (pu0, pu1, ...) or one puN
    // file; the record describes the processor of pu0. Read before the
    // fixture root applies.
    static cpuid::Recording recording;
    bool have_dump = false;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--cpuid") != 0) continue;
        std::string dump = argv[i + 1];
        std::string text = util::is_dir(dump) ? util::read_file_raw(dump + "/pu0") : util::read_file_raw(dump);
        if (text.empty()) {
            std::fprintf(stderr, "%s: cannot read the CPUID dump %s\n", argv[0], dump.c_str());
            return 2;
        }
        recording = cpuid::parse_recording(text);
        have_dump = true;
    }
    if (have_dump)
        cpuid::set_source(cpuid::replay, &recording);
    else
        cpuid::set_source(cpuid::no_cpuid, nullptr);
    util::set_fixture_root(argv[1]);
    // the dumps do not record their architecture; the build machine's is not theirs
    probe::cpu::set_machine_source([] { return std::string(); });
    // a fixture is read as a normal user sees it
    hw::set_running_as_root(0);
    // DRM requests go to the recordings in the tree's render nodes, never to
    // a driver of the build machine
    static fixture::DrmReplay drm_replay;
    hw::set_nvme_admin(fixture::nvme_admin_from_file, nullptr);
    // file-system usage from the tree's recordings, never the build machine's
    probe::disk::set_fs_usage_source(fixture::fs_usage_from_file);
    // interface addresses from the tree's recording, never the build machine's
    probe::net::set_address_source(fixture::addresses_from_file);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--root-collect") != 0) continue;
        hw::RootData& data = hw::RootData::instance();
        data.collect_as_root();
        bool written = util::write_all(1, data.serialize());
        return data.available && written ? 0 : 1;
    }
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--elevated") != 0) continue;
        hw::RootData child;
        child.collect_as_root();
        hw::RootData::instance().parse(child.serialize());
    }
    bool opens = false;
    for (int i = 2; i < argc; ++i) opens = opens || std::strcmp(argv[i], "--opens") == 0;
    fixture::OpenLog log;
    // never as root: the privileged data of a fixture come only from the
    // collection above
    std::string report = report::system_report(false);
    return util::write_all(1, opens ? log.repeated_files("/sys/") : report) ? 0 : 1;
}
