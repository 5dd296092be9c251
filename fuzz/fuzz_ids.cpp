// The ID file parsers on arbitrary bytes: no crash, no hang, and lookups of
// whatever ids the bytes happen to name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hw/ids.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    hw::Ids ids = hw::Ids::from_text(s, s);
    uint32_t a = 0, b = 0;
    for (size_t i = 0; i < size && i < 4; ++i) a = a << 8 | data[i];
    for (size_t i = 4; i < size && i < 8; ++i) b = b << 8 | data[i];
    uint16_t v = static_cast<uint16_t>(a >> 16), d = static_cast<uint16_t>(a);
    ids.pci_vendor(v);
    ids.pci_device(v, d);
    ids.pci_subsystem(static_cast<uint16_t>(b >> 16), static_cast<uint16_t>(b), v, d);
    ids.pci_class(a & 0xFFFFFF);
    ids.pci_class(b & 0xFFFF00);
    ids.usb_vendor(v);
    ids.usb_device(v, d);
    ids.usb_class(static_cast<uint8_t>(b));
    return 0;
}
