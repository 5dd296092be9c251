// Fake graphics adapters: the sysfs side of a DRM card, and recorded DRM
// replies for the graphics reader.
//
// A fake render node in a fixture tree (/dev/dri/renderD128) is a plain file
// that holds the driver's replies, one a line:
//   amdgpu QUERY PARAM BYTES   DRM_IOCTL_AMDGPU_INFO: query id and first parameter
//                              word in hex, the reply bytes in hex (machine order)
//   i915 PARAM VALUE           DRM_IOCTL_I915_GETPARAM, decimal
// A request without a line fails, as one the driver does not know. While a
// DrmReplay object lives, every request is answered from the node's file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture_kit.h"

namespace fixture {

// Builds the text of one render node's recording.
class DrmRecording {
public:
    DrmRecording& amdgpu(uint32_t query, uint32_t param, const void* reply, size_t size);
    template <class T>
    DrmRecording& amdgpu(uint32_t query, uint32_t param, const T& reply) {
        return amdgpu(query, param, &reply, sizeof reply);
    }
    DrmRecording& i915(int32_t param, int32_t value);
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// One adapter laid out as the kernel does it: /sys/class/drm/cardN links to
// the PCI function's drm/cardN, whose device link leads back to the function
// (vendor, device, driver and module links). Paths given to file() are
// relative to the function, those of card_file() to the card directory.
class DrmCard {
public:
    DrmCard(Tree& t, const std::string& card, const std::string& pci, const std::string& driver,
            uint16_t vendor, uint16_t device);
    DrmCard& file(const std::string& rel, const std::string& content);
    DrmCard& card_file(const std::string& rel, const std::string& content);
    // drm/NODE below the function and /dev/dri/NODE holding the recording
    DrmCard& render_node(const std::string& node, const DrmRecording& rec);
    // /sys/class/drm/cardN-NAME with its status and modes files
    DrmCard& connector(const std::string& name, const std::string& status, const std::string& modes);
    // ip_discovery/die/0/HW_ID/0/{major,minor,revision}; revision as written
    DrmCard& ip(const std::string& hw_id, const std::string& major, const std::string& minor,
                const std::string& revision);

private:
    Tree& m_tree;
    std::string m_card, m_pci, m_dev;
};

class DrmReplay {
public:
    DrmReplay();
    ~DrmReplay();
    DrmReplay(const DrmReplay&) = delete;
    DrmReplay& operator=(const DrmReplay&) = delete;

    // Every request so far: "renderD128 amdgpu 16 0", "renderD129 i915 34".
    const std::vector<std::string>& log() const { return m_log; }
    // The requests sent to one node.
    std::vector<std::string> sent_to(const std::string& node) const;

private:
    static int answer(int fd, unsigned long request, void* arg, void* self);
    std::vector<std::string> m_log;
};

}  // namespace fixture
