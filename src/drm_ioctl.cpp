#include "drm_ioctl.h"

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>

#include <libdrm/amdgpu_drm.h>
#include <libdrm/i915_drm.h>

namespace drm {

namespace {

Handler g_handler = nullptr;
void* g_user = nullptr;

static_assert(sizeof(drm_amdgpu_info) == 32, "amdgpu information request layout");
static_assert(sizeof(drm_i915_getparam) == 16, "i915 parameter request layout");

}  // namespace

void set_handler(Handler fn, void* user) {
    g_handler = fn;
    g_user = user;
}

int ioctl(int fd, unsigned long request, void* arg) {
    if (fd < 0) return -1;
    if (g_handler) return g_handler(fd, request, arg, g_user) == 0 ? 0 : -1;
    // a few retries only: a driver that keeps asking to try again gets no more
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (::ioctl(fd, request, arg) == 0) return 0;
        if (errno != EINTR && errno != EAGAIN) break;
    }
    return -1;
}

bool amdgpu_info(int fd, uint32_t query, uint32_t param, void* result, uint32_t size) {
    std::memset(result, 0, size);
    drm_amdgpu_info req;
    std::memset(&req, 0, sizeof req);
    req.return_pointer = reinterpret_cast<uintptr_t>(result);
    req.return_size = size;
    req.query = query;
    // the first word of the parameter union: sensor type, video-capability
    // type or firmware type alike
    req.query_fw.fw_type = param;
    return ioctl(fd, DRM_IOCTL_AMDGPU_INFO, &req) == 0;
}

bool i915_getparam(int fd, int32_t param, int32_t& value) {
    int v = 0;
    drm_i915_getparam_t req;
    std::memset(&req, 0, sizeof req);
    req.param = param;
    req.value = &v;
    if (ioctl(fd, DRM_IOCTL_I915_GETPARAM, &req) != 0) return false;
    value = v;
    return true;
}

}  // namespace drm
