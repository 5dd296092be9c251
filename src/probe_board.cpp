// The mainboard page's frame and its identity cards (mainboard, firmware,
// machine, chassis) with their helpers, the chipset card, and the DMI and
// snap helpers other pages share.
#include "probe_board.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <sys/utsname.h>
#include <utility>

#include "hw/ids.h"
#include "hw/root_data.h"
#include "i18n.h"
#include "util.h"
#include "x86id.h"

namespace probe {

namespace {

const char* const PLACEHOLDERS[] = {
    "to be filled by o.e.m.", "to be filled by oem", "system manufacturer", "system product name",
    "system version",         "default string",      "none",                "not specified",
    "not applicable",         "unknown",             "o.e.m.",              "oem",
    "x.x.",                   "0123456789",          "system serial number", "chassis manufacture",
    "empty",
};

// The host name as uname gives it; false when uname fails. Below a test's
// fixture root the fixture's /proc/sys/kernel/hostname (the kernel's own copy
// of that name) stands in for uname, and a fixture without it has no host
// name, so a fixture's report never shows the build machine's name.
bool host_name(std::string& name) {
    if (!util::fixture_root().empty()) {
        name = util::read_file("/proc/sys/kernel/hostname");
        return !name.empty();
    }
    struct utsname u {};
    if (::uname(&u) != 0) return false;
    name = u.nodename;
    return true;
}

// A snap's name as snapd allows it: 1 to 40 lower-case letters, digits and
// hyphens, at least one letter, no hyphen at either end or next to another.
bool valid_snap_name(const std::string& name) {
    if (name.empty() || name.size() > 40) return false;
    if (name.front() == '-' || name.back() == '-') return false;
    bool letter = false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z')
            letter = true;
        else if (c == '-') {
            if (name[i - 1] == '-') return false;
        } else if (c < '0' || c > '9')
            return false;
    }
    return letter;
}

}  // namespace

bool is_placeholder(const std::string& value) {
    if (value.empty()) return true;
    std::string l = util::lower(value);
    for (const char* p : PLACEHOLDERS)
        if (l == p) return true;
    return false;
}

std::string dmi_text(const std::string& attr) {
    // The firmware's tables do not change while the system runs: each
    // attribute is read once per process (once per fixture root in tests).
    static std::map<std::string, std::string> cache;
    static std::string cache_root;
    if (cache_root != util::fixture_root()) {
        cache.clear();
        cache_root = util::fixture_root();
    }
    auto it = cache.find(attr);
    if (it != cache.end()) return it->second;
    // The kernel writes one line; whatever follows it is not the value.
    std::string raw = util::read_file_raw("/sys/class/dmi/id/" + attr);
    return cache[attr] = util::trim(raw.substr(0, raw.find('\n')));
}

std::string dmi(const std::string& attr) {
    std::string v = dmi_text(attr);
    return is_placeholder(v) ? std::string() : v;
}

std::string snap_name() {
    const char* v = std::getenv("SNAP_NAME");
    std::string name = v ? v : "";
    return valid_snap_name(name) ? name : std::string();
}

std::string snap_hint(const std::string& iface) {
    // The hint ends in a command the user pastes into a terminal: only a
    // name snapd could have given reaches it.
    std::string name = snap_name();
    if (name.empty()) return {};
    return I18n::instance().trf("msg.snap_connect", iface, name, iface);
}

std::vector<std::string> missing_snap_permissions() {
    std::vector<std::string> missing;
    if (snap_name().empty()) return missing;
    // Without hardware-observe the block devices and the DMI identity are
    // hidden. A machine without DMI (no board_vendor at all) gains nothing
    // from the interface, so only an attribute that exists but reads empty
    // counts.
    const std::string vendor = "/sys/class/dmi/id/board_vendor";
    if (util::list_dir("/sys/block").empty() ||
        (util::path_exists(vendor) && util::read_file(vendor).empty()))
        missing.push_back("hardware-observe");
    if (util::read_file("/var/lib/snapd/hostfs/etc/os-release").empty()) missing.push_back("system-observe");
    for (const std::string& name : util::list_dir("/sys/class/net")) {
        if (name == "lo") continue;
        if (util::read_file("/sys/class/net/" + name + "/operstate").empty())
            missing.push_back("network-observe");
        break;  // only the first interface besides lo is tested
    }
    return missing;
}

std::string machine_line() {
    std::string line = util::trim(dmi("sys_vendor") + " " + dmi("product_name"));
    if (!line.empty()) return line;
    std::string host;
    if (!host_name(host)) return tr("common.unknown");
    return util::trim(host);
}

// ---- The mainboard page ------------------------------------------------------

namespace board {

namespace {

const std::string DMI_DIR = "/sys/class/dmi/id";
const char SUBLINE_SEP[] = "   \u00b7   ";  // "   ·   "

// The names of SMBIOS chassis types 1 to 36: a translation key, or a name
// shown as it stands in every language.
struct ChassisName {
    const char* key;
    const char* literal;
};

const ChassisName CHASSIS_NAMES[] = {
    {"common.other", nullptr},          {"common.unknown", nullptr},      {"chassis.desktop", nullptr},
    {"chassis.low_profile", nullptr},   {nullptr, "Pizza Box"},           {"chassis.mini_tower", nullptr},
    {"chassis.tower", nullptr},         {"chassis.portable", nullptr},    {nullptr, "Laptop"},
    {nullptr, "Notebook"},              {"chassis.hand_held", nullptr},   {"pciclass.docking", nullptr},
    {nullptr, "All-in-One"},            {"chassis.sub_notebook", nullptr}, {"chassis.space_saving", nullptr},
    {nullptr, "Lunch Box"},             {"chassis.server", nullptr},      {"chassis.expansion", nullptr},
    {"chassis.subchassis", nullptr},    {"chassis.bus_expansion", nullptr}, {"chassis.peripheral", nullptr},
    {nullptr, "RAID Chassis"},          {"chassis.rack", nullptr},        {"chassis.sealed", nullptr},
    {"chassis.multi_system", nullptr},  {nullptr, "Compact PCI"},         {nullptr, "Advanced TCA"},
    {nullptr, "Blade"},                 {"chassis.blade_enclosure", nullptr}, {nullptr, "Tablet"},
    {"chassis.convertible", nullptr},   {"chassis.detachable", nullptr},  {nullptr, "IoT Gateway"},
    {"chassis.embedded", nullptr},      {nullptr, "Mini PC"},             {nullptr, "Stick PC"},
};
static_assert(sizeof CHASSIS_NAMES / sizeof CHASSIS_NAMES[0] == 36, "chassis types 1 to 36");

struct Match {
    const char* needle;  // lower case
    const char* name;
};

// Searched in this order in "<sys_vendor> <product_name>", lower-cased.
const Match DMI_MATCHES[] = {
    {"kvm", "KVM"},
    {"qemu", "QEMU"},
    {"vmware", "VMware"},
    {"virtualbox", "Oracle VirtualBox"},
    {"innotek", "Oracle VirtualBox"},
    {"xen", "Xen"},
    {"bochs", "Bochs"},
    {"parallels", "Parallels"},
    {"microsoft corporation virtual machine", "Microsoft Hyper-V"},
    {"hyper-v", "Microsoft Hyper-V"},
    {"apple virtualization", "Apple Virtualization"},
    {"amazon ec2", "Amazon EC2"},
    {"google compute engine", "Google Compute Engine"},
};

// The vendor signatures of CPUID leaf 40000000h (trimmed), exactly.
const Match CPUID_SIGNATURES[] = {
    {"KVMKVMKVM", "KVM"},
    {"Linux KVM Hv", "KVM"},
    {"TCGTCGTCGTCG", "QEMU"},
    {"Microsoft Hv", "Microsoft Hyper-V"},
    {"VMwareVMware", "VMware"},
    {"XenVMMXenVMM", "Xen"},
    {"VBoxVBoxVBox", "Oracle VirtualBox"},
    {"lrpepyh  vr", "Parallels"},
    {"bhyve bhyve", "bhyve"},
    {"ACRNACRNACRN", "ACRN"},
    {"QNXQVMBSQG", "QNX"},
    {"Jailhouse", "Jailhouse"},
};

// An unknown signature is shown as it stands only when it is plain text.
bool printable(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

std::string protected_value(const std::string& attr) {
    const hw::RootData& d = hw::RootData::instance();
    if (attr == "product_serial") return d.product_serial;
    if (attr == "product_uuid") return d.product_uuid;
    if (attr == "board_serial") return d.board_serial;
    if (attr == "chassis_serial") return d.chassis_serial;
    return std::string();
}

// Rows of DMI attributes: {label key, attribute}, each noting its attribute.
void add_dmi(Card& c, std::initializer_list<std::pair<const char*, const char*>> rows) {
    for (const auto& r : rows) add(c, tr(r.first), dmi(r.second), r.second);
}

// The chassis type as the kernel writes it (a decimal code) and its name.
std::string chassis_type_raw() { return dmi_text("chassis_type"); }

std::string chassis_name_of(const std::string& raw) { return chassis_name(util::to_i64(raw, 0)); }

// The Secure Boot row of a UEFI machine, when efivarfs shows the variable.
void add_secure_boot(Card& c) {
    const std::string dir = "/sys/firmware/efi/efivars";
    if (!util::is_dir(dir)) return;
    std::vector<std::string> vars = util::list_dir(dir, "SecureBoot-");
    if (vars.empty()) return;
    const std::string& e = vars.front();
    // four bytes of attributes, then the variable's one data byte; the
    // kernel's variable files are never empty, so nothing read means hidden
    std::string raw = util::read_file_raw(dir + "/" + e);
    if (raw.empty()) {
        add(c, tr("f.secure_boot"), tr("msg.needs_root"), e);
        return;
    }
    if (raw.size() <= 4) return;
    add(c, tr("f.secure_boot"), tr(raw[4] != 0 ? "common.yes" : "common.no"), e);
}

}  // namespace

void add(Card& c, const std::string& label, const std::string& value, const std::string& note) {
    if (!value.empty()) c.rows.emplace_back(label, value, note, false, "", "");
}

void add_protected(Card& c, const std::string& label, const std::string& attr) {
    std::string v = dmi_text(attr);
    if (!v.empty()) {
        // what this process reads is all there is, even a placeholder
        if (!is_placeholder(v)) add(c, label, v, attr);
        return;
    }
    // Nothing read: the file is hidden from this process (the kernel makes
    // the serial files readable by root only), or holds nothing.
    if (hw::RootData::instance().available) {
        // the privileged collection read the file (or the table) for us; it
        // finds the same placeholders firmware leaves in unfilled fields
        v = util::trim(protected_value(attr));
        if (!is_placeholder(v)) add(c, label, v, attr);
        return;
    }
    if (util::path_exists(DMI_DIR + "/" + attr)) c.rows.emplace_back(label, "", attr, true, "", "");
}

std::string chassis_name(int64_t type) {
    if (type < 1 || type > 36) return std::string();
    const ChassisName& n = CHASSIS_NAMES[type - 1];
    return n.key ? tr(n.key) : n.literal;
}

std::string detect_virtualization() {
    std::string hay = util::lower(dmi_text("sys_vendor")) + " " + util::lower(dmi_text("product_name"));
    for (const Match& m : DMI_MATCHES)
        if (hay.find(m.needle) != std::string::npos) return m.name;
    std::string type = util::read_file("/sys/hypervisor/type");
    if (!type.empty()) return type;
    // Without DMI tables (a microVM, a guest that hides them) the processor
    // still names the hypervisor it runs under.
    const std::string& signature = cpuid::info().hypervisor;
    for (const Match& m : CPUID_SIGNATURES)
        if (signature == m.needle) return m.name;
    if (printable(signature)) return signature;
    for (const std::string& line : util::read_lines("/proc/cpuinfo"))
        if (util::starts_with(line, "flags") && line.find(" hypervisor") != std::string::npos)
            return tr("value.hypervisor_present");
    return std::string();
}

std::string firmware_type() {
    if (util::is_dir("/sys/firmware/efi")) return "UEFI";
    // Boards booted by U-Boot, Open Firmware or a vendor loader get their
    // description as a device tree and have no PC BIOS at all.
    if (util::is_dir("/proc/device-tree") || util::is_dir("/sys/firmware/devicetree/base")) return "Devicetree";
    // A PC BIOS (or a loader that boots like one) leaves DMI tables, and
    // only x86 processors have a "flags" line. Any other machine without
    // UEFI (an s390, a dump without its firmware files) says nothing.
    if (util::is_dir("/sys/firmware/dmi") || util::is_dir(DMI_DIR)) return "BIOS / Legacy";
    for (const std::string& line : util::read_lines("/proc/cpuinfo"))
        if (util::starts_with(line, "flags")) return "BIOS / Legacy";
    return std::string();
}

Card mainboard_card(const std::string& vendor, const std::string& name, const std::string& hint) {
    Card c;
    c.title = tr("sec.mainboard");
    add(c, tr("f.manufacturer"), vendor, "board_vendor");
    add(c, tr("f.model"), name, "board_name");
    add_dmi(c, {{"f.version", "board_version"}, {"f.asset_tag", "board_asset_tag"}});
    add_protected(c, tr("f.serial"), "board_serial");
    c.hint = hint;
    return c;
}

Card chipset_card(const std::vector<PciFunction>& functions) {
    Card c;
    c.title = tr("sec.chipset");
    const hw::Ids& ids = hw::Ids::instance();
    struct Wanted {
        uint32_t klass;
        std::string label;
    };
    const Wanted wanted[] = {{0x0600, tr("f.host_bridge")}, {0x0601, tr("f.isa_bridge")}, {0x0c05, "SMBus"}};
    std::vector<std::string> seen;
    for (const PciFunction& f : functions) {
        // the programming interface never matters
        const uint32_t cls = f.class_code >> 8;
        const Wanted* w = nullptr;
        for (const Wanted& x : wanted)
            if (x.klass == cls) w = &x;
        if (!w) continue;
        std::string name = ids.pci_device(f.vendor, f.device);
        if (name.empty()) continue;
        std::string vname = ids.pci_vendor(f.vendor);
        std::string full = !vname.empty() && name.find(vname) == std::string::npos ? vname + " " + name : name;
        full = util::trim(full.substr(0, full.find(';')));
        std::string key = w->label + "|" + full;
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        c.rows.emplace_back(w->label, full, f.address, false, "", "");
    }
    if (c.rows.empty() && ids.pci_ids_path().empty()) c.hint = tr("msg.ids_missing");
    return c;
}

Card firmware_card(const std::string& type) {
    Card c;
    c.title = tr("sec.firmware");
    add_dmi(c, {{"f.vendor", "bios_vendor"},
                {"f.version", "bios_version"},
                {"f.date", "bios_date"},
                {"f.release", "bios_release"},
                {"f.ec_version", "ec_firmware_release"}});
    add(c, tr("f.firmware_type"), type.empty() ? tr("common.unknown") : type,
        type == "Devicetree" ? "/proc/device-tree" : "/sys/firmware/efi");
    if (type == "UEFI") {
        std::string bits = util::read_file("/sys/firmware/efi/fw_platform_size");
        if (!bits.empty()) add(c, tr("f.efi_arch"), bits + " Bit", "fw_platform_size");
        add_secure_boot(c);
    }
    add(c, tr("f.device_tree"), util::read_file("/proc/device-tree/model"), "/proc/device-tree/model");
    return c;
}

Card machine_card(const std::string& virtualization) {
    Card c;
    c.title = tr("sec.machine");
    add_dmi(c, {{"f.manufacturer", "sys_vendor"},
                {"f.model", "product_name"},
                {"f.family", "product_family"},
                {"f.version", "product_version"},
                {"f.sku", "product_sku"}});
    add_protected(c, tr("f.serial"), "product_serial");
    add_protected(c, tr("f.uuid"), "product_uuid");
    add(c, tr("f.virtualization"), virtualization, "");
    return c;
}

Card chassis_card() {
    Card c;
    c.title = tr("sec.chassis");
    const std::string raw = chassis_type_raw();
    const std::string name = chassis_name_of(raw);
    add(c, tr("f.type"), name.empty() ? raw : name + " (" + raw + ")", "chassis_type");
    add_dmi(c, {{"f.manufacturer", "chassis_vendor"},
                {"f.version", "chassis_version"},
                {"f.asset_tag", "chassis_asset_tag"}});
    add_protected(c, tr("f.serial"), "chassis_serial");
    return c;
}

}  // namespace board

Page collect_board() { return collect_board(sensors::collect(), pci_functions()); }

Page collect_board(const std::vector<sensors::Reading>& channels, const std::vector<PciFunction>& pci) {
    using namespace board;
    Page page;
    const std::string board_vendor = dmi("board_vendor");
    const std::string board_name = dmi("board_name");

    page.headline = util::trim(board_vendor + " " + board_name);
    if (page.headline.empty()) page.headline = machine_line();
    if (page.headline.empty()) page.headline = tr("common.unknown");

    std::vector<std::string> parts;
    const std::string virt = detect_virtualization();
    if (!virt.empty()) parts.push_back(std::string(tr("f.virtualization")) + ": " + virt);
    const std::string type_raw = chassis_type_raw();
    if (!type_raw.empty()) {
        std::string n = chassis_name_of(type_raw);
        if (!n.empty()) parts.push_back(n);
    }
    const std::string firmware = firmware_type();
    if (!firmware.empty()) parts.push_back(firmware);
    page.subline = util::join(parts, SUBLINE_SEP);

    const bool dmi_blind = board_vendor.empty() && board_name.empty() && dmi("sys_vendor").empty() &&
                           dmi("bios_vendor").empty();
    const std::string dmi_hint = dmi_blind ? snap_hint("hardware-observe") : std::string();

    Card cards[] = {
        mainboard_card(board_vendor, board_name, dmi_hint),
        chipset_card(pci),
        firmware_card(firmware),
        machine_card(virt),
        chassis_card(),
        sensors_card(channels),
        thermal_card(),
        audio_card(),
        input_card(),
        security_card(),
        kernel_card(),
    };
    for (Card& c : cards)
        if (!c.empty()) page.cards.push_back(std::move(c));
    return page;
}

}  // namespace probe
