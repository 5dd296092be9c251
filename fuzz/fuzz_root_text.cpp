// The transfer text of the privileged child from outside: parse never
// crashes, a text without the version line changes nothing, and what parse
// read is written and read again without change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hw/root_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    hw::RootData d;
    d.product_serial = "kept";
    d.max_capacity = 7;
    d.memory.resize(1);
    std::string before = d.serialize();
    bool version = text.compare(0, 1, "V") == 0 && text.size() > 1 && text[1] != '\n';
    for (size_t nl = text.find('\n'); !version && nl != std::string::npos; nl = text.find('\n', nl + 1))
        version = nl + 2 < text.size() && text[nl + 1] == 'V' && text[nl + 2] != '\n';
    bool ok = d.parse(text);
    if (!version && (ok || d.serialize() != before)) std::abort();
    if (ok != d.available) std::abort();
    if (!version) return 0;
    // What was read is written and read again without change. An accepted
    // answer stays accepted; a refused one may now read as accepted, since
    // its text is written as the whole record a child writes.
    std::string once = d.serialize();
    hw::RootData again;
    bool again_ok = again.parse(once);
    if (again.serialize() != once || (ok && !again_ok)) std::abort();
    return 0;
}
