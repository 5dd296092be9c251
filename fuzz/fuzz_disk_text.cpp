// The storage page's text decoders on bytes of any shape: mount-table lines,
// a block device's stat file, the escapes of mount points and udev link
// names, a scheduler list and a device path. None crashes; decoding never
// lengthens a text; a mount found is one of the table's own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "probe_disk.h"
#include "util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace disk = probe::disk;
    const std::string s(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = util::split(s, '\n');
    disk::Mounts m = disk::parse_mounts(lines);
    for (const std::string& line : lines) {
        std::vector<std::string> f = util::split(line, ' ');
        const std::string devnum = f.size() > 2 ? f[2] : std::string();
        const disk::Mount* found = m.find(devnum, f.empty() ? std::string() : f.back());
        if (found && m.by_dev.count(devnum) == 0 && m.by_source.count("/dev/" + f.back()) == 0) std::abort();
    }
    if (disk::decode_mount_escapes(s).size() > s.size()) std::abort();
    if (disk::decode_udev_escapes(s).size() > s.size()) std::abort();
    disk::Stats st = disk::parse_stats(s);
    if (!st.ok && (st.reads || st.read_sectors || st.writes || st.write_sectors || st.in_flight || st.io_ms))
        std::abort();
    if (disk::active_scheduler(s).size() > s.size()) std::abort();
    if (disk::nearest_pci(s).size() > s.size()) std::abort();
    return 0;
}
