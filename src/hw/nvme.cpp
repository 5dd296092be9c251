/*
 * Asks an NVMe controller for its SMART / health log and turns the returned bytes into an
 * NvmeHealth. read_nvme_health runs the whole path: it opens the node, has a command built that
 * points at a page on its stack, sends it, and decodes the page once the request reports 0.
 * Sending goes through a process-wide function pointer, so a replacement set beforehand answers
 * every later command in place of the ioctl.
 */
#include "hw/nvme.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstddef>
#include <type_traits>

#include "util.h"

namespace hw {

// The struct is handed to the kernel as raw memory, so a field moved or resized must stop the
// build here.
static_assert(std::is_standard_layout<NvmeAdminCmd>::value, "NvmeAdminCmd has the kernel's layout");
static_assert(sizeof(NvmeAdminCmd) == 72, "NvmeAdminCmd is 72 bytes");
static_assert(offsetof(NvmeAdminCmd, opcode) == 0 && offsetof(NvmeAdminCmd, flags) == 1 &&
                  offsetof(NvmeAdminCmd, rsvd1) == 2 && offsetof(NvmeAdminCmd, nsid) == 4 &&
                  offsetof(NvmeAdminCmd, cdw2) == 8 && offsetof(NvmeAdminCmd, cdw3) == 12 &&
                  offsetof(NvmeAdminCmd, metadata) == 16 && offsetof(NvmeAdminCmd, addr) == 24 &&
                  offsetof(NvmeAdminCmd, metadata_len) == 32 && offsetof(NvmeAdminCmd, data_len) == 36 &&
                  offsetof(NvmeAdminCmd, cdw10) == 40 && offsetof(NvmeAdminCmd, cdw11) == 44 &&
                  offsetof(NvmeAdminCmd, cdw12) == 48 && offsetof(NvmeAdminCmd, cdw13) == 52 &&
                  offsetof(NvmeAdminCmd, cdw14) == 56 && offsetof(NvmeAdminCmd, cdw15) == 60 &&
                  offsetof(NvmeAdminCmd, timeout_ms) == 64 && offsetof(NvmeAdminCmd, result) == 68,
              "NvmeAdminCmd field offsets");
// _IOWR packs the struct size into the number: 72 bytes are the 48h in 0xC0484E41.
static_assert(NVME_ADMIN_CMD_REQUEST == _IOWR('N', 0x41, NvmeAdminCmd), "request number of the command");

namespace {

const uint8_t GET_LOG_PAGE = 0x02;
const uint32_t ALL_NAMESPACES = 0xFFFFFFFFu;
const uint32_t SMART_LOG = 0x02;

int ioctl_admin(int fd, NvmeAdminCmd* cmd, void*) { return ::ioctl(fd, NVME_ADMIN_CMD_REQUEST, cmd); }

NvmeAdminFn g_admin = ioctl_admin;
void* g_admin_user = nullptr;

struct Page {
    const unsigned char* data;
    size_t size;
    uint64_t byte(size_t i) const { return i < size ? data[i] : 0; }
    // Low byte first: 2Ch, 01h gives 012Ch = 300. byte() returns 64 bits, so the shifts in le32
    // and le64 lose nothing.
    uint64_t le16(size_t i) const { return byte(i) | byte(i + 1) << 8; }
    uint64_t le32(size_t i) const { return le16(i) | le16(i + 2) << 16; }
    uint64_t le64(size_t i) const { return le32(i) | le32(i + 4) << 32; }
};

double celsius(uint64_t kelvin) { return static_cast<double>(kelvin) - 273.15; }

}  // namespace

NvmeAdminCmd smart_log_command(unsigned char* buffer) {
    NvmeAdminCmd cmd;
    cmd.opcode = GET_LOG_PAGE;
    cmd.nsid = ALL_NAMESPACES;
    cmd.addr = reinterpret_cast<uintptr_t>(buffer);
    // Must agree with the count in cdw10: 512 bytes are 128 double words, less one is 127, giving
    // 0x007F0002.
    cmd.data_len = NVME_SMART_LOG_BYTES;
    // log page in bits 0-7, the number of double words less one in bits 16-31
    cmd.cdw10 = SMART_LOG | static_cast<uint32_t>(NVME_SMART_LOG_BYTES / 4 - 1) << 16;
    return cmd;
}

NvmeHealth decode_smart_log(const unsigned char* data, size_t size) {
    Page p{data, data ? size : 0};
    NvmeHealth h;
    h.critical_warning = static_cast<uint8_t>(p.byte(0));
    // 0 kelvin means no reading and leaves the default -999; 300 becomes 26.85.
    if (uint64_t k = p.le16(1)) h.temperature_c = celsius(k);
    h.available_spare = static_cast<uint8_t>(p.byte(3));
    h.spare_threshold = static_cast<uint8_t>(p.byte(4));
    h.percentage_used = static_cast<uint8_t>(p.byte(5));
    // 128-bit counters: the low 64 bits are kept
    h.data_units_read = p.le64(32);
    h.data_units_written = p.le64(48);
    h.host_reads = p.le64(64);
    h.host_writes = p.le64(80);
    h.busy_minutes = p.le64(96);
    h.power_cycles = p.le64(112);
    h.power_on_hours = p.le64(128);
    h.unsafe_shutdowns = p.le64(144);
    h.media_errors = p.le64(160);
    h.error_entries = p.le64(176);
    h.warning_temp_minutes = p.le32(192);
    h.critical_temp_minutes = p.le32(196);
    // Sensors reading 0 are skipped, so a position in sensors_c is not the sensor's number.
    for (size_t i = 0; i < 8; ++i)
        if (uint64_t k = p.le16(200 + 2 * i)) h.sensors_c.push_back(celsius(k));
    return h;
}

void set_nvme_admin(NvmeAdminFn fn, void* user) {
    g_admin = fn ? fn : ioctl_admin;
    g_admin_user = fn ? user : nullptr;
}

int nvme_admin(int fd, NvmeAdminCmd* cmd) { return g_admin(fd, cmd, g_admin_user); }

bool read_nvme_health(const std::string& node, NvmeHealth& out) {
    // non-blocking: a node that is not a device (a FIFO) must not hang the open
    int fd = util::open_path("/dev/" + node, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    unsigned char page[NVME_SMART_LOG_BYTES] = {};
    NvmeAdminCmd cmd = smart_log_command(page);
    int r = nvme_admin(fd, &cmd);
    ::close(fd);
    // A failed request leaves `out` untouched.
    if (r != 0) return false;
    out = decode_smart_log(page, sizeof page);
    // Set after decoding, because the assignment replaces the whole struct, node included.
    out.node = node;
    return true;
}

}  // namespace hw
