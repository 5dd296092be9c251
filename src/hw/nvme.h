// NVMe health: the SMART / health log page of a controller, fetched with an
// admin command through the kernel's pass-through request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hw/root_data.h"

namespace hw {

// The kernel's NVMe admin pass-through command (72 bytes, little-endian).
struct NvmeAdminCmd {
    uint8_t opcode = 0;
    uint8_t flags = 0;
    uint16_t rsvd1 = 0;
    uint32_t nsid = 0;
    uint32_t cdw2 = 0;
    uint32_t cdw3 = 0;
    uint64_t metadata = 0;      // address of a metadata buffer
    uint64_t addr = 0;          // address of the data buffer
    uint32_t metadata_len = 0;
    uint32_t data_len = 0;      // bytes at addr
    uint32_t cdw10 = 0;
    uint32_t cdw11 = 0;
    uint32_t cdw12 = 0;
    uint32_t cdw13 = 0;
    uint32_t cdw14 = 0;
    uint32_t cdw15 = 0;
    uint32_t timeout_ms = 0;    // 0 = the driver's default
    uint32_t result = 0;        // written by the driver
};

// The request number: read and write, 72 bytes, type 'N', number 41h.
constexpr unsigned long NVME_ADMIN_CMD_REQUEST = 0xC0484E41ul;
// Size of the SMART / health log page.
constexpr size_t NVME_SMART_LOG_BYTES = 512;

// Get Log Page of the SMART / health page of the whole controller into
// `buffer` (NVME_SMART_LOG_BYTES long).
NvmeAdminCmd smart_log_command(unsigned char* buffer);

// The SMART / health page read byte by byte; bytes beyond `size` count as 0.
NvmeHealth decode_smart_log(const unsigned char* page, size_t size);

// Sends an admin command on an open controller; the result of the request
// (0 = done, else a system error or an NVMe status). The program sends it
// with ioctl; tests answer through a function of their own.
using NvmeAdminFn = int (*)(int fd, NvmeAdminCmd* cmd, void* user);
// nullptr restores the ioctl.
void set_nvme_admin(NvmeAdminFn fn, void* user);
int nvme_admin(int fd, NvmeAdminCmd* cmd);

// The health log of /dev/<node>; false when the node cannot be opened or the
// controller does not answer.
bool read_nvme_health(const std::string& node, NvmeHealth& out);

}  // namespace hw
