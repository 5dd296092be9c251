// hw::Ids: names of PCI and USB vendors, devices, subsystems and classes.
//
// The system's pci.ids and usb.ids (the hwdata text format) are found when
// the database is built and read on first use. pci.ids is never held whole:
// at the first PCI lookup it is read in pieces and cut into one block per
// vendor and per class, of which only the places are kept, and a vendor's or
// class's blocks are read from the file and parsed into tables sorted by id
// at its own first lookup: a page names a few dozen devices of the file's
// forty thousand. A file changed in between gives fewer names, never a
// crash. usb.ids is read and parsed at the first USB lookup, so a machine
// without USB devices never pays for it. Every later lookup is answered from
// memory. The database lives until the process ends and is never torn down.
// PCI base classes and USB classes also have built-in names, so that classes
// are named even without the ID files.
//
// Every lookup returns a new text; an empty text means that no name is known.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace hw {

class Ids {
public:
    // The process-wide database, built on first use and kept until the end.
    static const Ids& instance();
    // For tests only: reads the ID files of instance() again (for example
    // after the fixture root has changed). The program never calls it.
    static void reload();
    // A database built from the texts of a pci.ids and a usb.ids file, with
    // no file access and empty paths (fuzzing and tests).
    static Ids from_text(const std::string& pci_ids, const std::string& usb_ids);

    Ids(Ids&&) noexcept;
    Ids& operator=(Ids&&) noexcept;
    ~Ids();

    std::string pci_vendor(uint16_t vendor) const;
    std::string pci_device(uint16_t vendor, uint16_t device) const;
    // The subsystem's own entry under the vendor's device; else the
    // subsystem vendor's name (which may be empty).
    std::string pci_subsystem(uint16_t sub_vendor, uint16_t sub_device, uint16_t vendor,
                              uint16_t device) const;
    // 24-bit class code: base class, subclass, programming interface from the
    // high to the low byte. The interface's name when the interface byte is
    // not 0 and listed; else the subclass's name; else the base class's name;
    // else empty. A code with interface 00 asks for the subclass (which is how
    // bridges are looked up), so the names that the ID file gives interface 00
    // are never returned; likewise a subclass 00 has a name of its own and never
    // stands for its base class.
    std::string pci_class(uint32_t class_code) const;

    std::string usb_vendor(uint16_t vendor) const;
    std::string usb_device(uint16_t vendor, uint16_t product) const;
    // Built-in class table only (usb.ids is not consulted): the translated
    // text or the fixed English name; empty for a class without a row.
    std::string usb_class(uint8_t cls) const;

    // The files in use; empty when none was found.
    const std::string& pci_ids_path() const;
    const std::string& usb_ids_path() const;

    struct Impl;

private:
    Ids();
    static Ids& mutable_instance();
    void load();

    std::unique_ptr<Impl> m_impl;
};

}  // namespace hw
