// NVMe health: the admin command, the SMART / health page, and collection
// through a recorded controller.
#include <gtest/gtest.h>
#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <cstddef>
#include <cstring>

#include "fixture_kit.h"
#include "hw/nvme.h"
#include "hw/root_data.h"

namespace {

// Checks the NVMe health code from the bytes of the admin command up to the collected list of
// controllers. The first tests hold the program's own command struct against the Linux header and
// the SMART request against fixed values. The decoding tests then build log pages by hand with a
// small writer and compare the decoded fields. The reading tests put a fake controller behind the
// process-wide admin hook and a temporary tree in place of the real file system, so both must be
// installed before the read, and the hook cleared afterwards.
static_assert(hw::NVME_ADMIN_CMD_REQUEST == NVME_IOCTL_ADMIN_CMD, "the system's request number");
static_assert(sizeof(hw::NvmeAdminCmd) == sizeof(struct nvme_admin_cmd), "the system's command size");

// Equal size alone would not reveal two swapped fields of the same width, so the offsets are
// compared as well.
TEST(NvmeCommand, HasTheSystemsLayout) {
    EXPECT_EQ(offsetof(hw::NvmeAdminCmd, opcode), offsetof(struct nvme_admin_cmd, opcode));
    EXPECT_EQ(offsetof(hw::NvmeAdminCmd, nsid), offsetof(struct nvme_admin_cmd, nsid));
    EXPECT_EQ(offsetof(hw::NvmeAdminCmd, metadata), offsetof(struct nvme_admin_cmd, metadata));
    EXPECT_EQ(offsetof(hw::NvmeAdminCmd, addr), offsetof(struct nvme_admin_cmd, addr));
    EXPECT_EQ(offsetof(hw::NvmeAdminCmd, data_len), offsetof(struct nvme_admin_cmd, data_len));
    EXPECT_EQ(offsetof(hw::NvmeAdminCmd, cdw10), offsetof(struct nvme_admin_cmd, cdw10));
    EXPECT_EQ(offsetof(hw::NvmeAdminCmd, cdw15), offsetof(struct nvme_admin_cmd, cdw15));
    EXPECT_EQ(offsetof(hw::NvmeAdminCmd, timeout_ms), offsetof(struct nvme_admin_cmd, timeout_ms));
    EXPECT_EQ(offsetof(hw::NvmeAdminCmd, result), offsetof(struct nvme_admin_cmd, result));
}

TEST(NvmeCommand, AsksForTheSmartPageOfTheWholeController) {
    unsigned char page[hw::NVME_SMART_LOG_BYTES];
    hw::NvmeAdminCmd c = hw::smart_log_command(page);
    EXPECT_EQ(c.opcode, 0x02);
    EXPECT_EQ(c.nsid, 0xFFFFFFFFu);
    EXPECT_EQ(c.addr, reinterpret_cast<uintptr_t>(page));
    EXPECT_EQ(c.data_len, 512u);
    // The low byte is log page 02h. The upper half is the length in dwords less one: 512 / 4 - 1 =
    // 127 = 7Fh.
    EXPECT_EQ(c.cdw10, 0x007F0002u);
    // An OR is zero only when each operand is zero, so a single check covers all the fields the
    // request must leave unset.
    EXPECT_EQ(c.flags | c.rsvd1 | c.cdw2 | c.cdw3 | c.metadata | c.metadata_len | c.cdw11 | c.cdw12 | c.cdw13 |
                  c.cdw14 | c.cdw15 | c.timeout_ms | c.result,
              0u);
}

// A log page built by hand.
struct Log {
    // Starts zeroed, so whatever a test does not write reads as 0, which for a temperature means
    // "not reported".
    unsigned char b[512] = {};
    // Writes the low `bytes` bytes of `v`, lowest first, and returns the log so that calls chain.
    // For example le(1, 310, 2) stores 36h at 1 and 01h at 2, as 310 is 0136h. Nothing is
    // range-checked: off + bytes must stay within 512 and bytes within 8.
    Log& le(size_t off, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[off + i] = static_cast<unsigned char>(v >> (8 * i));
        return *this;
    }
    hw::NvmeHealth decode() const { return hw::decode_smart_log(b, sizeof b); }
};

TEST(NvmeSmartLog, EveryFieldFromItsBytes) {
    Log log;
    log.le(0, 0x05, 1).le(1, 310, 2).le(3, 100, 1).le(4, 10, 1).le(5, 117, 1);
    // Eight different bytes, so a wrong byte order or a misplaced read changes the value. Adding i
    // below also gives each counter its own number, which exposes swapped fields.
    uint64_t counter = 0x0102030405060708ull;
    for (int i = 0; i < 10; ++i) {
        // Counters are 16 bytes apart from offset 32. The tenth starts at 176 and ends at 191,
        // just before the minutes fields at 192.
        log.le(32 + 16 * i, counter + i, 8);
        log.le(32 + 16 * i + 8, 0xFFFFFFFFFFFFFFFFull, 8);  // high half: not representable, dropped
    }
    log.le(192, 0xA1B2C3D4u, 4).le(196, 7, 4);
    // Sensor slots are two bytes each from offset 200, so 204 is the third slot and 214 the
    // eighth. Empty slots are skipped and the list closes up: 310, 305 and 280 K become entries 0,
    // 1 and 2.
    log.le(200, 310, 2).le(204, 305, 2).le(214, 280, 2);
    hw::NvmeHealth h = log.decode();
    EXPECT_EQ(h.critical_warning, 0x05);
    EXPECT_NEAR(h.temperature_c, 36.85, 1e-9);
    EXPECT_EQ(h.available_spare, 100);
    EXPECT_EQ(h.spare_threshold, 10);
    EXPECT_EQ(h.percentage_used, 117);
    const uint64_t got[] = {h.data_units_read, h.data_units_written, h.host_reads,     h.host_writes,
                            h.busy_minutes,    h.power_cycles,       h.power_on_hours, h.unsafe_shutdowns,
                            h.media_errors,    h.error_entries};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], counter + i) << i;
    EXPECT_EQ(h.warning_temp_minutes, 0xA1B2C3D4u);
    EXPECT_EQ(h.critical_temp_minutes, 7u);
    ASSERT_EQ(h.sensors_c.size(), 3u);  // sensors 2, 4 to 6 and 8 report nothing
    EXPECT_NEAR(h.sensors_c[0], 36.85, 1e-9);
    EXPECT_NEAR(h.sensors_c[1], 31.85, 1e-9);
    EXPECT_NEAR(h.sensors_c[2], 6.85, 1e-9);
}

TEST(NvmeSmartLog, NoTemperatureAndEveryWarningBit) {
    hw::NvmeHealth none = Log().decode();
    // Zero kelvin in the page means no reading, and it must not come out as -273.15.
    EXPECT_EQ(none.temperature_c, -999);
    EXPECT_TRUE(none.sensors_c.empty());
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(Log().le(0, 1u << bit, 1).decode().critical_warning, 1u << bit);
    EXPECT_EQ(Log().le(0, 0xFF, 1).decode().critical_warning, 0xFF);
    EXPECT_NEAR(Log().le(1, 1, 2).decode().temperature_c, -272.15, 1e-9);  // 1 K is a value, not "none"
    EXPECT_NEAR(Log().le(1, 0xFFFF, 2).decode().temperature_c, 65535 - 273.15, 1e-9);
}

TEST(NvmeSmartLog, AShortPageReadsAsZeros) {
    Log log;
    log.le(0, 0x10, 1).le(1, 300, 2).le(32, 99, 8);
    // Byte 32 is the last one present. 99 fits in that byte, so the counter still reads 99 with
    // its other bytes taken as zero.
    hw::NvmeHealth h = hw::decode_smart_log(log.b, 33);  // cut inside the first counter
    EXPECT_EQ(h.critical_warning, 0x10);
    EXPECT_NEAR(h.temperature_c, 26.85, 1e-9);
    EXPECT_EQ(h.data_units_read, 99u);
    // 300 K is 012Ch: with the page cut after byte 1 only the low byte is there
    EXPECT_NEAR(hw::decode_smart_log(log.b, 2).temperature_c, 0x2C - 273.15, 1e-9);
    // A null page counts as an empty one even when the stated length is 512.
    EXPECT_EQ(hw::decode_smart_log(nullptr, 512).temperature_c, -999);
}

// An answering controller for the tests: remembers the command, fills the
// page, and gives its result.
struct Drive {
    int result = 0;
    int calls = 0;
    // Kept by value, so a test can still look at the command after the read has returned.
    hw::NvmeAdminCmd seen;
    Log log;
    static int answer(int, hw::NvmeAdminCmd* cmd, void* user) {
        Drive* d = static_cast<Drive*>(user);
        ++d->calls;
        d->seen = *cmd;
        // The page is filled only on success and for the full 512 bytes. A request of another
        // length would get no data but still the result 0.
        if (d->result == 0 && cmd->data_len == sizeof d->log.b)
            std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(cmd->addr)), d->log.b, sizeof d->log.b);
        return d->result;
    }
};

// Holds the hook for one scope. Declare it after its Drive: it is then destroyed first, and the
// hook never points at a dead Drive.
struct Answering {
    explicit Answering(Drive& d) { hw::set_nvme_admin(Drive::answer, &d); }
    ~Answering() { hw::set_nvme_admin(nullptr, nullptr); }
};

TEST(NvmeRead, ControllersThatCannotBeOpenedOrFailAreLeftOut) {
    fixture::Tree t("/dev/nvme0 = \n");
    fixture::Root root(t.root());
    Drive d;
    d.log.le(1, 310, 2);
    Answering a(d);
    hw::NvmeHealth h;
    ASSERT_TRUE(hw::read_nvme_health("nvme0", h));
    EXPECT_EQ(h.node, "nvme0");
    EXPECT_NEAR(h.temperature_c, 36.85, 1e-9);
    EXPECT_EQ(d.seen.cdw10, 0x007F0002u);
    EXPECT_NE(d.seen.addr, 0u);

    // Marked beforehand to show that a failed read leaves the caller's record alone.
    hw::NvmeHealth untouched;
    untouched.node = "keep";
    EXPECT_FALSE(hw::read_nvme_health("nvme1", untouched));  // no node
    d.result = 0x4002;                                       // an NVMe status
    EXPECT_FALSE(hw::read_nvme_health("nvme0", untouched));
    d.result = -1;                                           // a system error
    EXPECT_FALSE(hw::read_nvme_health("nvme0", untouched));
    EXPECT_EQ(untouched.node, "keep");
    // One success and two failures reached the controller. The read of nvme1 stopped earlier, at
    // the missing node.
    EXPECT_EQ(d.calls, 3);
}

// Opening a FIFO for reading normally blocks until a writer appears, and here none does. Merely
// reaching the end is the check.
TEST(NvmeRead, ANodeThatIsAFifoDoesNotHang) {
    fixture::Tree t;
    t.fifo("/dev/nvme0");
    fixture::Root root(t.root());
    Drive d;
    Answering a(d);
    hw::NvmeHealth h;
    hw::read_nvme_health("nvme0", h);  // returns at once; the answer does not matter
    SUCCEED();
}

TEST(NvmeRead, CollectionListsControllersInNaturalOrder) {
    Log log;
    log.le(1, 300, 2).le(128, 4242, 8);
    // The length is passed explicitly because the page is full of zero bytes, which would end a C
    // string.
    std::string page(reinterpret_cast<const char*>(log.b), sizeof log.b);
    fixture::Tree t;
    // Created out of order on purpose. Plain text sorting would put nvme10 before nvme2.
    for (const char* n : {"nvme10", "nvme2", "nvme0"}) {
        t.dir(std::string("/sys/class/nvme/") + n + "/");
        t.file(std::string("/dev/") + n, page);
    }
    t.dir("/sys/class/nvme/nvme3/");  // listed, but without a device node
    t.file("/dev/nvme4", "");         // a node that is no controller
    t.dir("/sys/class/nvme/nvme4/");
    fixture::Root root(t.root());
    hw::set_nvme_admin(fixture::nvme_admin_from_file, nullptr);
    hw::RootData d;
    d.collect_as_root();
    // Cleared before the assertions, since a failing ASSERT leaves the test at once and would skip
    // it.
    hw::set_nvme_admin(nullptr, nullptr);
    ASSERT_EQ(d.nvme.size(), 3u);
    EXPECT_EQ(d.nvme[0].node, "nvme0");
    EXPECT_EQ(d.nvme[1].node, "nvme2");
    EXPECT_EQ(d.nvme[2].node, "nvme10");
    EXPECT_EQ(d.nvme[2].power_on_hours, 4242u);
    // the table is missing, yet a drive's health is privileged data
    EXPECT_EQ(d.error, "SMBIOS table not readable");
    EXPECT_TRUE(d.available);
}

}  // namespace
