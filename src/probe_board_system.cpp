// What the running system sees around the board: the sound cards, the input
// devices, the security facts (TPM, command line, lockdown) and the kernel,
// with the uname and sysinfo calls behind them.
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cstdlib>

#include "i18n.h"
#include "probe_board.h"
#include "util.h"

namespace probe {
namespace board {

namespace {

// The first PRETTY_NAME of an os-release file, without its double quotes.
std::string pretty_name(const std::string& path) {
    for (const std::string& line : util::read_lines(path)) {
        if (!util::starts_with(line, "PRETTY_NAME=")) continue;
        std::string v = line.substr(12);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return v;
    }
    return std::string();
}

struct Bus {
    unsigned code;
    const char* name;
};

const Bus INPUT_BUSES[] = {
    {0x03, "USB"}, {0x05, "Bluetooth"}, {0x06, "Virtual"}, {0x11, "PS/2"}, {0x18, "I\u00b2C"}, {0x19, "Host"},
};

const char* bus_name(unsigned code) {
    for (const Bus& b : INPUT_BUSES)
        if (b.code == code) return b.name;
    return nullptr;
}

// The handlers worth showing: "kbd", "mouse0", "js0" ...; the event nodes
// every device has, and sysrq and leds, are left out.
std::string shown_handlers(const std::string& list) {
    std::vector<std::string> kept;
    for (const std::string& h : util::split(util::trim(list), ' '))
        if (!h.empty() && !util::starts_with(h, "event") && h != "sysrq" && h != "leds") kept.push_back(h);
    return util::join(kept, " ");
}

// The name of a kernel parameter whose value may be a secret.
bool secret_name(const std::string& name) {
    std::string l = util::lower(name);
    for (const char* w : {"pass", "key", "token", "secret"})
        if (l.find(w) != std::string::npos) return true;
    return false;
}

// The TPM's version: tpm_version_major where the kernel has it; else a 1.2
// device by the attributes only the 1.2 driver publishes (caps, pcrs; in
// the class directory or, on older kernels, in the device's); else unknown.
std::string tpm_version(const std::string& dir) {
    std::string major = util::read_file(dir + "/tpm_version_major");
    if (!major.empty()) return major + ".0";
    for (const char* f : {"/caps", "/pcrs", "/device/caps", "/device/pcrs"})
        if (util::path_exists(dir + f)) return "1.2";
    return tr("common.unknown");
}

}  // namespace

// ---- The system calls ----

bool system_name(SystemName& out) {
    if (!util::fixture_root().empty()) {
        SystemName n;
        n.sysname = util::read_file("/proc/sys/kernel/ostype");
        n.release = util::read_file("/proc/sys/kernel/osrelease");
        if (n.sysname.empty() || n.release.empty()) return false;
        n.nodename = util::read_file("/proc/sys/kernel/hostname");
        n.machine = util::read_file("/proc/sys/kernel/arch");
        out = n;
        return true;
    }
    struct utsname u {};
    if (::uname(&u) != 0) return false;
    out.sysname = u.sysname;
    out.nodename = u.nodename;
    out.release = u.release;
    out.machine = u.machine;
    return true;
}

bool uptime_seconds(uint64_t& out) {
    if (!util::fixture_root().empty()) {
        std::vector<std::string> f = util::split(util::read_file("/proc/uptime"), ' ');
        double s = util::to_double(f[0], 0);
        if (!(s >= 1 && s < 1e15)) return false;
        out = static_cast<uint64_t>(s);
        return true;
    }
    struct sysinfo si {};
    if (::sysinfo(&si) != 0 || si.uptime <= 0) return false;
    out = static_cast<uint64_t>(si.uptime);
    return true;
}

// ---- Texts ----

std::string masked_cmdline(const std::string& cmdline) {
    // Parameters are separated by blanks outside double quotes, as the kernel
    // splits them; a quoted value may hold blanks.
    std::string out;
    size_t i = 0;
    const size_t n = cmdline.size();
    while (i < n) {
        if (cmdline[i] == ' ' || cmdline[i] == '\t' || cmdline[i] == '\n') {
            out += cmdline[i++];
            continue;
        }
        size_t start = i;
        bool quoted = false;
        while (i < n && (quoted || (cmdline[i] != ' ' && cmdline[i] != '\t' && cmdline[i] != '\n'))) {
            if (cmdline[i] == '"') quoted = !quoted;
            ++i;
        }
        std::string param = cmdline.substr(start, i - start);
        size_t eq = param.find('=');
        std::string name = param.substr(0, eq);
        if (eq != std::string::npos && secret_name(name)) {
            // the name keeps a quote that opened before it; the value's is gone
            param = name + "=***";
            if (name.find('"') != std::string::npos) param += '"';
        }
        out += param;
    }
    return out;
}

// ---- Cards ----

Card audio_card() {
    Card c;
    c.title = tr("tree.audio");
    std::vector<std::string> lines = util::read_lines("/proc/asound/cards");
    std::vector<std::string> devices;
    bool devices_read = false;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::string& head = lines[i];
        size_t colon = head.find(':');
        if (colon == std::string::npos) continue;
        int64_t number = util::to_i64(util::trim(head.substr(0, 2)), -1);
        if (number < 0) continue;
        std::string driver = util::trim(head.substr(colon + 1));
        std::string name = driver;
        size_t dash = driver.find(" - ");
        if (dash != std::string::npos) {
            name = util::trim(driver.substr(dash + 3));
            driver = util::trim(driver.substr(0, dash));
        }
        const std::string dir = "/proc/asound/card" + std::to_string(number);
        std::string codec;
        for (const std::string& f : util::list_dir(dir, "codec#")) {
            for (const std::string& line : util::read_lines(dir + "/" + f)) {
                if (!util::starts_with(line, "Codec:")) continue;
                codec = util::trim(line.substr(6));
                break;
            }
            if (!codec.empty()) break;
        }
        // /proc/asound/devices names a card's devices "[ 0- 3]", "[12- 0]"
        const std::string tag = "[" + std::string(number < 10 ? " " : "") + std::to_string(number) + "-";
        if (!devices_read) devices = util::read_lines("/proc/asound/devices"), devices_read = true;
        uint64_t playback = 0, capture = 0;
        for (const std::string& d : devices) {
            if (d.find(tag) == std::string::npos) continue;
            if (d.find("playback") != std::string::npos)
                ++playback;
            else if (d.find("capture") != std::string::npos)
                ++capture;
        }
        std::string extra = playback || capture ? util::fmt_int(playback) + " / " + util::fmt_int(capture) : "";
        c.rows.emplace_back(name, codec.empty() ? driver : codec, dir, false, "", extra);
    }
    return c;
}

Card input_card() {
    Card c;
    c.title = tr("tree.input");
    std::string name, handlers;
    unsigned bus = 0;
    auto flush = [&] {
        if (name.empty()) return;
        const char* b = bus_name(bus);
        if (b || !handlers.empty())
            c.rows.emplace_back(name, b ? std::string(b) : util::to_hex(bus, 4), "/proc/bus/input/devices", false, "",
                                handlers);
        name.clear();
        handlers.clear();
        bus = 0;
    };
    for (const std::string& line : util::read_lines("/proc/bus/input/devices")) {
        if (line.empty()) {
            flush();
        } else if (util::starts_with(line, "I: Bus=")) {
            flush();  // a block that was not ended by an empty line
            bus = static_cast<unsigned>(std::strtoul(line.substr(7, 4).c_str(), nullptr, 16));
        } else if (util::starts_with(line, "N: Name=\"")) {
            name = line.substr(9);
            if (!name.empty() && name.back() == '"') name.pop_back();
        } else if (util::starts_with(line, "H: Handlers=")) {
            handlers = shown_handlers(line.substr(12));
        }
    }
    flush();
    return c;
}

Card security_card() {
    Card c;
    c.title = tr("sec.security");
    std::vector<std::string> tpms = util::list_dir("/sys/class/tpm", "tpm");
    if (!tpms.empty()) {
        const std::string d = "/sys/class/tpm/" + tpms.front();
        std::string version = tpm_version(d);
        std::string description = util::read_file(d + "/device/description");
        if (!description.empty()) version += "  " + description;
        add(c, "TPM", version, d);
    }
    // A command line can carry passwords and keys (of disks, of services):
    // those values are never shown or printed.
    add(c, tr("f.cmdline"), masked_cmdline(util::read_file("/proc/cmdline")), "/proc/cmdline");
    add(c, tr("f.lockdown"), util::read_file("/sys/kernel/security/lockdown"), "/sys/kernel/security/lockdown");
    return c;
}

Card kernel_card() {
    Card c;
    c.title = tr("sec.kernel");
    SystemName u;
    if (system_name(u)) {
        add(c, tr("f.hostname"), util::trim(u.nodename), "uname");
        add(c, tr("f.kernel"), u.sysname + " " + u.release, "uname");
        add(c, tr("f.architecture"), u.machine, "uname");
    }
    std::string os;
    for (const char* path : {"/var/lib/snapd/hostfs/etc/os-release", "/run/host/os-release", "/etc/os-release"}) {
        os = pretty_name(path);
        if (!os.empty()) break;
    }
    add(c, tr("f.os"), os, "os-release");
    if (os.empty()) c.hint = snap_hint("system-observe");
    uint64_t up = 0;
    if (uptime_seconds(up)) c.rows.emplace_back(tr("f.uptime"), util::fmt_duration(up), "sysinfo", false, "uptime", "");
    return c;
}

}  // namespace board
}  // namespace probe
