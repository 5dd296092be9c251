// drm: the DRM driver requests of the graphics reader, sent on an open render
// node. All requests pass through drm::ioctl, so that tests can answer them
// from recordings instead of the kernel (set_handler).
#pragma once

#include <cstdint>

namespace drm {

// One ioctl on an open device node, retried a few times while interrupted:
// 0 on success, -1 on failure.
int ioctl(int fd, unsigned long request, void* arg);

// amdgpu information request (DRM_IOCTL_AMDGPU_INFO): `query` with `param` in
// the first parameter word and the other parameter bytes zero. The result
// buffer of `size` bytes is zeroed first; true when the driver answered.
bool amdgpu_info(int fd, uint32_t query, uint32_t param, void* result, uint32_t size);

// i915 parameter request (DRM_IOCTL_I915_GETPARAM): true and the value when
// the driver answered.
bool i915_getparam(int fd, int32_t param, int32_t& value);

// For tests only: every request goes to `fn` (with `user`) instead of the
// kernel; nullptr gives the kernel back. The program never calls it.
using Handler = int (*)(int fd, unsigned long request, void* arg, void* user);
void set_handler(Handler fn, void* user);

}  // namespace drm
