/*
 * Stands in for the DRM ioctl interface by answering requests from recorded text. A DrmRecording
 * collects one line per reply, and DrmCard writes that text as the content of a /dev/dri node in
 * the fixture tree, beside the sysfs entries of the card. While a DrmReplay exists, its answer()
 * is the registered handler: it reads the recording back through the descriptor it is given, looks
 * for the line of the request and fills the caller's buffer. It also logs each request under the
 * node's name, which sent_to() filters. Both sides must therefore agree on the line format.
 */
#include "drm_replay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <unistd.h>

#include <libdrm/amdgpu_drm.h>
#include <libdrm/i915_drm.h>

#include "drm_ioctl.h"
#include "util.h"

namespace fixture {

namespace {

std::string to_hex_bytes(const void* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
    }
    return out;
}

// Reverses to_hex_bytes, two digits to a byte: "0aff" gives 0x0a, 0xff. An odd last digit is
// dropped.
std::vector<unsigned char> from_hex_bytes(const std::string& s) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoul(s.substr(i, 2), nullptr, 16)));
    return out;
}

// The whole file behind an open descriptor, and its name.
std::string node_text(int fd) {
    std::string text;
    char buf[4096];
    // pread with an own offset leaves the descriptor's position alone, so each request on the same
    // descriptor sees the recording from its start.
    off_t at = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return text;
}

// Not through util: the fixture root must not apply to /proc/self.
std::string node_name(int fd) {
    char buf[4096];
    // readlink adds no terminator, so the string is built from the returned length; a failure
    // yields an empty name.
    ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    std::string link = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    size_t slash = link.rfind('/');
    return slash == std::string::npos ? link : link.substr(slash + 1);
}

}  // namespace

DrmRecording& DrmRecording::amdgpu(uint32_t query, uint32_t param, const void* reply, size_t size) {
    char head[64];
    // Query and param are hexadecimal without a prefix, exactly as answer() formats its search
    // text. The blank at the end keeps param 2 from matching a line for param 20.
    std::snprintf(head, sizeof head, "amdgpu %x %x ", query, param);
    m_text += head + to_hex_bytes(reply, size) + "\n";
    return *this;
}

DrmRecording& DrmRecording::i915(int32_t param, int32_t value) {
    m_text += "i915 " + std::to_string(param) + " " + std::to_string(value) + "\n";
    return *this;
}

DrmCard::DrmCard(Tree& t, const std::string& card, const std::string& pci, const std::string& driver,
                 uint16_t vendor, uint16_t device)
    : m_tree(t), m_card(card), m_pci(pci), m_dev("/sys/devices/pci0000:00/" + pci) {
    t.link("/sys/class/drm/" + card, "../../devices/pci0000:00/" + pci + "/drm/" + card);
    // Relative to the card's own directory: three levels up is pci0000:00, from where the link
    // returns to the PCI function.
    t.link(m_dev + "/drm/" + card + "/device", "../../../" + pci);
    t.file(m_dev + "/vendor", "0x" + util::to_hex(vendor, 4) + "\n");
    t.file(m_dev + "/device", "0x" + util::to_hex(device, 4) + "\n");
    if (!driver.empty()) {
        t.link(m_dev + "/driver", "../../../bus/pci/drivers/" + driver);
        t.link("/sys/bus/pci/drivers/" + driver + "/module", "../../../../module/" + driver);
    }
}

DrmCard& DrmCard::file(const std::string& rel, const std::string& content) {
    m_tree.file(m_dev + "/" + rel, content);
    return *this;
}

DrmCard& DrmCard::card_file(const std::string& rel, const std::string& content) {
    m_tree.file(m_dev + "/drm/" + m_card + "/" + rel, content);
    return *this;
}

DrmCard& DrmCard::render_node(const std::string& node, const DrmRecording& rec) {
    m_tree.dir(m_dev + "/drm/" + node + "/");
    m_tree.file("/dev/dri/" + node, rec.text());
    return *this;
}

DrmCard& DrmCard::connector(const std::string& name, const std::string& status, const std::string& modes) {
    std::string entry = m_card + "-" + name;
    m_tree.link("/sys/class/drm/" + entry, "../../devices/pci0000:00/" + m_pci + "/drm/" + m_card + "/" + entry);
    card_file(entry + "/status", status);
    return card_file(entry + "/modes", modes);
}

DrmCard& DrmCard::ip(const std::string& hw_id, const std::string& major, const std::string& minor,
                     const std::string& revision) {
    std::string d = "ip_discovery/die/0/" + hw_id + "/0/";
    file(d + "major", major + "\n").file(d + "minor", minor + "\n");
    return file(d + "revision", revision);
}

// The handler gets a bare pointer to this object, so the object must stay in place until the
// destructor clears the registration.
DrmReplay::DrmReplay() { drm::set_handler(&DrmReplay::answer, this); }
DrmReplay::~DrmReplay() { drm::set_handler(nullptr, nullptr); }

std::vector<std::string> DrmReplay::sent_to(const std::string& node) const {
    std::vector<std::string> out;
    // Comparing the blank too keeps "card1" from taking the entries of "card10".
    for (const auto& l : m_log)
        if (l.compare(0, node.size() + 1, node + " ") == 0) out.push_back(l.substr(node.size() + 1));
    return out;
}

int DrmReplay::answer(int fd, unsigned long request, void* arg, void* self) {
    DrmReplay* r = static_cast<DrmReplay*>(self);
    std::string node = node_name(fd);
    std::istringstream in(node_text(fd));
    std::string line;
    if (request == DRM_IOCTL_AMDGPU_INFO) {
        auto* req = static_cast<drm_amdgpu_info*>(arg);
        char want[64];
        // fw_type lies at the start of the request's union, so it also yields the first word of
        // other queries' parameters, such as a sensor type.
        std::snprintf(want, sizeof want, "amdgpu %x %x ", req->query, req->query_fw.fw_type);
        // Logged before the search, so requests without a recorded reply appear as well.
        r->m_log.push_back(node + " " + util::trim(want));
        while (std::getline(in, line)) {
            if (line.compare(0, std::strlen(want), want) != 0) continue;
            std::vector<unsigned char> bytes = from_hex_bytes(line.substr(std::strlen(want)));
            // Copies no more than the caller's buffer holds: 8 recorded bytes with a return_size
            // of 4 give 4. A shorter recording leaves the rest of the buffer untouched.
            size_t n = std::min<size_t>(bytes.size(), req->return_size);
            std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(req->return_pointer)), bytes.data(), n);
            return 0;
        }
    } else if (request == DRM_IOCTL_I915_GETPARAM) {
        auto* req = static_cast<drm_i915_getparam_t*>(arg);
        r->m_log.push_back(node + " i915 " + std::to_string(req->param));
        std::string want = "i915 " + std::to_string(req->param) + " ";
        while (std::getline(in, line)) {
            if (line.compare(0, want.size(), want) != 0) continue;
            *req->value = std::stoi(line.substr(want.size()));
            return 0;
        }
    } else {
        r->m_log.push_back(node + " other " + std::to_string(request));
    }
    // Reached by unknown requests and by those without a matching line, including any on an empty
    // recording.
    errno = EINVAL;
    return -1;
}

}  // namespace fixture
