// Helpers of the PCI tests: lspci's output read into fields, the
// configuration dumps of the shared fixture folder turned into sysfs trees
// as the kernel would publish them, and the comparison of one device card of
// the PCI page with what lspci says about the function.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_kit.h"
#include "i18n.h"
#include "probe.h"
#include "spawn_kit.h"
#include "util.h"

namespace pcikit {

// A file of the real file system, whatever the fixture root.
inline std::string read_host_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes a file of the real file system, its parents created.
inline void write_file(const std::string& path, const std::string& content) {
    for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1))
        ::mkdir(path.substr(0, p).c_str(), 0755);
    std::ofstream(path, std::ios::binary) << content;
}

// lspci as a black box, in the C locale; not started when it is not installed.
inline spawn_kit::Result run_lspci(const std::vector<std::string>& args) {
    for (const char* p : {"/usr/bin/lspci", "/usr/sbin/lspci", "/bin/lspci", "/sbin/lspci"}) {
        if (::access(p, X_OK) != 0) continue;
        return spawn_kit::run(p, args, {{"LC_ALL=C", "PATH=/usr/bin:/bin"}, "", false});
    }
    return spawn_kit::Result();
}

// One block of `lspci -vmm`: field -> text.
using Block = std::map<std::string, std::string>;

inline std::vector<Block> vmm_blocks(const std::string& text) {
    std::vector<Block> blocks(1);
    for (const std::string& line : util::split(text, '\n')) {
        if (line.empty()) {
            if (!blocks.back().empty()) blocks.emplace_back();
            continue;
        }
        size_t tab = line.find(":\t");
        if (tab != std::string::npos) blocks.back()[line.substr(0, tab)] = line.substr(tab + 2);
    }
    if (blocks.back().empty()) blocks.pop_back();
    return blocks;
}

// "Intel Corporation [8086]" -> ("Intel Corporation", "8086"); no brackets: (text, "").
inline std::pair<std::string, std::string> name_and_id(const std::string& v) {
    size_t open = v.rfind(" [");
    if (open == std::string::npos || v.empty() || v.back() != ']') return {v, ""};
    return {v.substr(0, open), v.substr(open + 2, v.size() - open - 3)};
}

// The "# Version:" of an ID file's text; empty when it has none.
inline std::string ids_version(const std::string& text) {
    for (const std::string& line : util::split(text, '\n')) {
        if (line.empty() || line[0] != '#') break;
        size_t p = line.find("Version:");
        if (p != std::string::npos) return util::trim(line.substr(p + 8));
    }
    return std::string();
}

// `lspci -vv -D` cut into the text of each function, by address.
inline std::map<std::string, std::string> split_verbose(const std::string& text) {
    std::map<std::string, std::string> out;
    std::string current;
    for (const std::string& line : util::split(text, '\n')) {
        if (!line.empty() && line[0] != '\t' && line[0] != ' ') current = line.substr(0, line.find(' '));
        if (!current.empty()) out[current] += line + "\n";
    }
    return out;
}

// "0000:" in front of an address lspci writes without its domain.
inline std::string full_address(const std::string& slot) {
    return std::count(slot.begin(), slot.end(), ':') == 1 ? "0000:" + slot : slot;
}

// ---- Configuration dumps ------------------------------------------------------------------

// One function of a pciutils dump: its address, configuration bytes and
// the decoded text printed above them (the header line included).
struct DumpFunction {
    std::string address;
    std::vector<uint8_t> config;
    std::string text;

    unsigned byte(size_t at) const { return at < config.size() ? config[at] : 0; }
    unsigned word(size_t at) const { return byte(at) | byte(at + 1) << 8; }
    uint32_t dword(size_t at) const { return word(at) | static_cast<uint32_t>(word(at + 2)) << 16; }
};

inline std::vector<DumpFunction> read_dump(const std::string& path) {
    static const std::regex head(R"(^([0-9a-fA-F]{4,8}:)?([0-9a-fA-F]{2}):([0-9a-fA-F]{2})\.([0-7])\s)");
    static const std::regex hex(R"(^([0-9a-f]{2,3}):((?: [0-9a-f]{2})+)\s*$)");
    std::vector<DumpFunction> out;
    std::smatch m;
    for (const std::string& line : util::split(read_host_file(path), '\n')) {
        if (std::regex_search(line, m, head)) {
            DumpFunction f;
            std::string dom = m[1].matched ? m[1].str().substr(0, m[1].length() - 1) : "0";
            f.address = util::to_hex(util::parse_hex(dom, 0), 4) + ":" + util::lower(m[2].str()) + ":" +
                        util::lower(m[3].str()) + "." + m[4].str();
            f.config.assign(256, 0);
            f.text = line + "\n";
            out.push_back(f);
        } else if (!out.empty() && std::regex_match(line, m, hex)) {
            size_t off = util::parse_hex(m[1].str(), 0);
            std::istringstream bytes(m[2].str());
            std::string b;
            for (size_t i = off; bytes >> b; ++i) {
                if (i >= 4096) break;
                if (i >= out.back().config.size()) out.back().config.resize(i + 1, 0);
                out.back().config[i] = static_cast<uint8_t>(util::parse_hex(b, 0));
            }
        } else if (!out.empty()) {
            out.back().text += line + "\n";
        }
    }
    return out;
}

// Offset of a standard capability; 0 when the function has none.
inline size_t find_capability(const DumpFunction& f, unsigned id) {
    if (!(f.word(0x06) & 0x10)) return 0;
    size_t at = (f.byte(0x0e) & 0x7f) == 2 ? 0x14 : 0x34;
    size_t ptr = f.byte(at) & 0xfc;
    for (int guard = 0; ptr >= 0x40 && ptr < 0x100 && guard < 48; ++guard) {
        if (f.byte(ptr) == id) return ptr;
        ptr = f.byte(ptr + 1) & 0xfc;
    }
    return 0;
}

// Offset of an extended capability; 0 when the function has none.
inline size_t find_extended(const DumpFunction& f, unsigned id) {
    size_t ptr = 0x100;
    for (int guard = 0; ptr >= 0x100 && ptr + 4 <= f.config.size() && guard < 960; ++guard) {
        uint32_t h = f.dword(ptr);
        if (h == 0 || h == 0xffffffff) return 0;
        if ((h & 0xffff) == id) return ptr;
        ptr = h >> 20 & 0xffc;
    }
    return 0;
}

inline std::string speed_attr(unsigned code) {
    static const char* const SPEEDS[] = {"Unknown",        "2.5 GT/s PCIe",  "5.0 GT/s PCIe", "8.0 GT/s PCIe",
                                         "16.0 GT/s PCIe", "32.0 GT/s PCIe", "64.0 GT/s PCIe"};
    return code < 7 ? SPEEDS[code] : "Unknown";
}

// The function's directory as the kernel fills it from the configuration
// bytes: ids, class, the configuration itself, and for a PCI Express
// function its links, ASPM state, power state and SR-IOV counts.
inline void write_function(fixture::Tree& t, const DumpFunction& f) {
    std::string dom = f.address.substr(0, f.address.find(':'));
    std::string bus = f.address.substr(f.address.find(':') + 1, 2);
    std::string rel = "devices/pci" + dom + ":" + bus + "/" + f.address;
    std::string d = "/sys/" + rel;
    t.file(d + "/vendor", "0x" + util::to_hex(f.word(0), 4) + "\n");
    t.file(d + "/device", "0x" + util::to_hex(f.word(2), 4) + "\n");
    t.file(d + "/revision", "0x" + util::to_hex(f.byte(8), 2) + "\n");
    t.file(d + "/class", "0x" + util::to_hex(f.dword(8) >> 8, 6) + "\n");
    // subsystem ids: in the header of a device, in the subsystem capability
    // of a bridge, at 40h of a CardBus bridge
    size_t sub = 0;
    switch (f.byte(0x0e) & 0x7f) {
        case 0: sub = 0x2c; break;
        case 1: sub = find_capability(f, 0x0d) ? find_capability(f, 0x0d) + 4 : 0; break;
        case 2: sub = 0x40; break;
    }
    if (sub) {
        t.file(d + "/subsystem_vendor", "0x" + util::to_hex(f.word(sub), 4) + "\n");
        t.file(d + "/subsystem_device", "0x" + util::to_hex(f.word(sub + 2), 4) + "\n");
    }
    t.file(d + "/config", std::string(f.config.begin(), f.config.end()));
    if (size_t pm = find_capability(f, 0x01)) {
        static const char* const STATES[] = {"D0", "D1", "D2", "D3hot"};
        t.file(d + "/power_state", std::string(STATES[f.word(pm + 4) & 3]) + "\n");
    }
    if (size_t e = find_capability(f, 0x10)) {
        uint32_t lnkcap = f.dword(e + 0x0c);
        unsigned lnkctl = f.word(e + 0x10), lnksta = f.word(e + 0x12);
        uint32_t lnkcap2 = (f.word(e + 2) & 0xf) >= 2 ? f.dword(e + 0x2c) : 0;
        unsigned max_code = lnkcap & 0xf;
        // the kernel takes the highest speed of the supported-speeds vector when there is one
        if (lnkcap2 & 0xfe)
            for (unsigned bit = 7; bit >= 1; --bit)
                if (lnkcap2 >> bit & 1) {
                    max_code = bit;
                    break;
                }
        t.file(d + "/current_link_speed", speed_attr(lnksta & 0xf) + "\n");
        t.file(d + "/current_link_width", std::to_string(lnksta >> 4 & 0x3f) + "\n");
        t.file(d + "/max_link_speed", speed_attr(max_code) + "\n");
        t.file(d + "/max_link_width", std::to_string(lnkcap >> 4 & 0x3f) + "\n");
        t.file(d + "/link/l0s_aspm", std::string(lnkctl & 1 ? "1" : "0") + "\n");
        t.file(d + "/link/l1_aspm", std::string(lnkctl & 2 ? "1" : "0") + "\n");
    }
    if (size_t v = find_extended(f, 0x0010)) {
        t.file(d + "/sriov_totalvfs", std::to_string(f.word(v + 0x0e)) + "\n");
        t.file(d + "/sriov_numvfs", std::to_string(f.word(v + 0x10)) + "\n");
    }
    t.link("/sys/bus/pci/devices/" + f.address, "../../../" + rel);
}

// "class id 46, link 30, ..." of agreeing fields.
inline std::string tally(const std::map<std::string, int>& by_field) {
    std::vector<std::string> parts;
    for (const auto& f : by_field) parts.push_back(f.first + " " + std::to_string(f.second));
    return util::join(parts, ", ");
}

// ---- One device card against lspci ------------------------------------------------------------

struct Agreement {
    int agreed = 0;
    std::vector<std::string> wrong;    // "field: page \"X\", lspci \"Y\""
    std::vector<std::string> missing;  // fields lspci shows and the page leaves out by design
    std::map<std::string, int> by_field;  // agreeing fields by name
};

inline const probe::Row* card_row(const probe::Card& c, const std::string& name) {
    for (const probe::Row& r : c.rows)
        if (r.name == name) return &r;
    return nullptr;
}

// What lspci names "LnkSta"/"LnkCap": pcie_link_text of "Speed 8GT/s, Width x4"; "" for none.
inline std::string lspci_link(const std::string& text, const char* reg) {
    std::regex re(std::string(reg) + R"(:\s*(?:Port #\d+, )?Speed ([0-9.]+)GT/s[^,]*, Width x(\d+))");
    std::smatch m;
    if (!std::regex_search(text, m, re)) return std::string();
    return probe::pcie_link_text(util::to_double(m[1].str(), 0), static_cast<unsigned>(util::to_u64(m[2].str(), 0)));
}

// What else a comparison looks at: the driver (lspci -k ran on a live or
// recorded tree), the interrupts (lspci -vv ran on this machine).
struct Checks {
    bool driver = false;
    bool interrupts = false;
};

// Compares a class-view device card with an lspci -vmm -nn block and the
// function's verbose text (lspci -vv, or the text of a dump; may be empty).
inline Agreement compare(const probe::Card& c, const Block& b, const std::string& verbose, Checks with = {}) {
    Agreement g;
    auto check = [&g](const std::string& field, const std::string& page, const std::string& lspci) {
        if (page == lspci) {
            ++g.agreed;
            ++g.by_field[field];
        } else
            g.wrong.push_back(field + ": page \"" + page + "\", lspci \"" + lspci + "\"");
    };
    auto value = [&c](const std::string& name) {
        const probe::Row* r = card_row(c, name);
        return r ? r->value : std::string("-");
    };
    auto extra = [&c](const std::string& name) {
        const probe::Row* r = card_row(c, name);
        return r ? r->extra : std::string("-");
    };
    auto get = [&b](const char* k) {
        auto it = b.find(k);
        return it == b.end() ? std::string() : it->second;
    };
    check("address", c.subtitle, full_address(get("Slot")));

    // class: lspci names the class (or its subclass); the page the programming
    // interface where the database names one, as lspci -v does beside it
    auto cls = name_and_id(get("Class"));
    std::string code = extra(tr("f.class"));
    check("class id", code.substr(0, 4), cls.second);
    check("programming interface", code.size() == 6 ? code.substr(4) : code, get("ProgIf").empty() ? "00" : get("ProgIf"));
    std::smatch m, w;
    std::string progif;
    if (std::regex_search(verbose, m, std::regex(R"(\(prog-if [0-9a-f]{2} \[([^\]]*)\]\))"))) progif = m[1].str();
    std::string page_class = value(tr("f.class"));
    check("class name", page_class, page_class == progif && !progif.empty() ? progif : cls.first);

    // vendor and device: lspci writes "Unknown vendor" and "Device" for what
    // the database does not know; the page leaves those rows out
    auto vendor = name_and_id(get("Vendor"));
    auto device = name_and_id(get("Device"));
    check("vendor name", value(tr("f.vendor")), util::starts_with(vendor.first, "Unknown") ? "-" : vendor.first);
    check("device name", value(tr("f.model")), device.first == "Device" ? "-" : device.first);
    std::string ids = extra(tr("f.model"));
    if (ids == "-") {  // unnamed: the ids close the title
        size_t open = c.title.rfind("  [");
        ids = open == std::string::npos ? "" : c.title.substr(open + 3, 9);
    }
    check("vendor:device", ids, vendor.second + ":" + device.second);

    if (b.count("SVendor")) {
        auto sv = name_and_id(get("SVendor"));
        auto sd = name_and_id(get("SDevice"));
        // where the database lists no subsystem the page names its vendor,
        // while lspci -vmm names the device; when the database knows
        // neither, the page has no subsystem row
        std::string page = value(tr("f.subsystem"));
        bool unknown = util::starts_with(sv.first, "Unknown");
        if (page == "-" && unknown) {
            g.missing.push_back("subsystem " + sv.second + ":" + sd.second);
        } else {
            check("subsystem name", page, page == sv.first ? sv.first : sd.first);
            check("subsystem ids", extra(tr("f.subsystem")), sv.second + ":" + sd.second);
        }
    } else {
        check("subsystem", value(tr("f.subsystem")), "-");
    }
    check("revision", value(tr("f.revision")), get("Rev").empty() ? "00" : get("Rev"));
    if (with.driver) check("driver", value(tr("f.driver")), get("Driver").empty() ? tr("value.no_driver") : get("Driver"));

    if (verbose.find("<access denied>") != std::string::npos) return g;
    // without a decoded capability list nothing says whether there is a link
    std::string sta = lspci_link(verbose, "LnkSta");
    if (!sta.empty() || verbose.find("Capabilities: [") != std::string::npos) {
        check("link", value(tr("f.pcie_link")), sta.empty() ? "-" : sta);
        if (!sta.empty()) {
            // the kernel's maximum is the highest supported speed of LnkCap2 when
            // it lists any, else the speed of LnkCap
            std::string cap = lspci_link(verbose, "LnkCap");
            if (std::regex_search(verbose, m, std::regex(R"(LnkCap2: Supported Link Speeds: (?:[0-9.]+-)?([0-9.]+)GT/s)")) &&
                std::regex_search(verbose, w, std::regex(R"(LnkCap:\s*Port #\d+, Speed [0-9.]+GT/s, Width x(\d+))")))
                cap = probe::pcie_link_text(util::to_double(m[1].str(), 0),
                                            static_cast<unsigned>(util::to_u64(w[1].str(), 0)));
            check("link maximum", extra(tr("f.pcie_link")), cap.empty() || cap == sta ? "" : "max " + cap);
        }
    }
    if (std::regex_search(verbose, m, std::regex(R"(LnkCtl:\s*ASPM ([^;]*?)(?: Enabled)?;)"))) {
        std::string a = m[1].str();
        std::string want = a == "Disabled" ? "-" : a == "L0s L1" ? "L0s + L1" : a;
        check("ASPM", value("ASPM"), want);
    }
    if (std::regex_search(verbose, m, std::regex(R"(Capabilities: \[[0-9a-f]+\] Power Management[^\n]*\n(?:[^\n]*\n)*?\s*Status: (D[0-3]))"))) {
        std::string want = m[1].str() == "D3" ? "D3hot" : m[1].str();
        check("power state", value(tr("f.power_state")), want);
    }
    if (std::regex_search(verbose, m, std::regex(R"(Total VFs: (\d+), Number of VFs: (\d+))"))) {
        check("SR-IOV", value("SR-IOV"), m[1].str() == "0" ? "-" : m[2].str() + " / " + m[1].str());
    }
    if (with.interrupts) {
        std::string irq = value("IRQ");
        std::string line = irq.find("MSI") == std::string::npos ? irq : "-";
        if (std::regex_search(verbose, m, std::regex(R"(routed to IRQ (\d+))")))
            check("interrupt line", line, m[1].str() == "0" ? "-" : m[1].str());
        const probe::Row* r = card_row(c, "IRQ");
        std::string vectors = r ? (r->extra.empty() ? r->value : r->extra) : "";
        if (std::regex_search(verbose, m, std::regex(R"(MSI-X: Enable\+ Count=(\d+))"))) {
            uint64_t n = util::to_u64(vectors, 0);
            bool ok = util::ends_with(vectors, "\u00d7 MSI-X") && n > 0 && n <= util::to_u64(m[1].str(), 0);
            check("MSI-X vectors", ok ? m[1].str() + " at most" : vectors, m[1].str() + " at most");
        } else if (std::regex_search(verbose, m, std::regex(R"(MSI: Enable\+ Count=(\d+)/)"))) {
            check("MSI vectors", vectors, m[1].str() + "\u00d7 MSI");
        } else {
            check("message-signalled vectors", vectors.find("MSI") == std::string::npos ? "" : vectors, "");
        }
    }
    return g;
}

}  // namespace pcikit
