#include "util.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <locale.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace util {

namespace {

std::string g_root;  // fixture root of the tests; empty in the program
OpenWatch g_watch = nullptr;  // tests only
void* g_watch_data = nullptr;

// The decimal and group separators. Set once before main runs (the program's
// only static initialisation) and afterwards only by set_number_format.
std::string g_decimal = ",";
std::string g_group = ".";

// Most symbolic links followed in one path, as the kernel allows.
constexpr int MAX_LINKS = 40;

// Bytes of the UTF-8 character that starts at `at` by its lead byte (1 for
// ASCII and for a stray byte); 0 past the end or when the text ends first.
size_t utf8_length(const std::string& s, size_t at) {
    if (at >= s.size()) return 0;
    unsigned char c = static_cast<unsigned char>(s[at]);
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return at + len <= s.size() ? len : 0;
}

// `path` as seen below the fixture root, every symbolic link on the way
// resolved as if the root were "/": an absolute target starts again at the
// root and ".." stops there, so no link of a fixture tree leads to the build
// machine's own files. With `follow_last` false a link at the end is left as
// it is (for lstat and readlink). Where a part is missing, the rest is
// appended unresolved and the caller's call fails on it as it would. False
// for a loop of links.
bool inside_root(const std::string& path, bool follow_last, std::string& out) {
    std::vector<std::string> done;   // resolved parts, below the root
    std::vector<std::string> todo;   // parts still to walk, last first
    auto push_parts = [&todo](const std::string& p) {
        std::vector<std::string> parts;
        size_t start = 0;
        while (start <= p.size()) {
            size_t slash = std::min(p.find('/', start), p.size());
            if (slash > start) parts.push_back(p.substr(start, slash - start));
            start = slash + 1;
        }
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    auto host = [&done]() {
        std::string h = g_root;
        for (const std::string& d : done) h += "/" + d;
        return h;
    };
    push_parts(path);
    int links = 0;
    bool missing = false;
    while (!todo.empty()) {
        std::string part = std::move(todo.back());
        todo.pop_back();
        if (missing) {
            done.push_back(std::move(part));
            continue;
        }
        if (part == ".") continue;
        if (part == "..") {
            if (!done.empty()) done.pop_back();
            continue;
        }
        done.push_back(std::move(part));
        if (todo.empty() && !follow_last) break;
        std::string h = host();
        struct stat st {};
        if (::lstat(h.c_str(), &st) != 0) {
            missing = true;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) continue;
        if (++links > MAX_LINKS) return false;
        char buf[4096];
        ssize_t n = ::readlink(h.c_str(), buf, sizeof buf - 1);
        if (n <= 0) return false;
        std::string target(buf, static_cast<size_t>(n));
        done.pop_back();
        if (target[0] == '/') done.clear();
        push_parts(target);
    }
    out.clear();
    for (const std::string& d : done) out += "/" + d;
    if (out.empty()) out = "/";
    return true;
}

// The path to hand to the system: below the fixture root when one is set.
// A loop of links gives a path that names nothing.
std::string full(const std::string& path, bool follow_last = true) {
    if (g_root.empty() || path.empty() || path[0] != '/') return path;
    std::string inside;
    if (!inside_root(path, follow_last, inside)) return std::string();
    return inside == "/" ? g_root : g_root + inside;
}

bool is_space_or_nul(unsigned char c) {
    return c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// The first byte of a trimmed number text that strto* may read: a sign is
// allowed, then a digit must follow (strto* would otherwise return 0 and set
// nothing, which we could not tell from a real 0).
bool has_leading_digit(const std::string& t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    return i < t.size() && is_digit(t[i]);
}

// The path a reader opens, told to the tests' watch first.
std::string opened(const std::string& path, bool directory) {
    if (g_watch) g_watch(path, directory, g_watch_data);
    return full(path);
}

}  // namespace

// ---- File access -----------------------------------------------------------

void set_fixture_root(const std::string& root) {
    g_root = root;
    while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
}

const std::string& fixture_root() { return g_root; }

void set_open_watch(OpenWatch watch, void* data) {
    g_watch = watch;
    g_watch_data = data;
}

namespace {

// Folders whose files the pages read by the thousand on large machines. Each
// is opened once (O_PATH, kept to the end of the process) and the files
// below it relative to it, so that the kernel walks a short path for each;
// the longest prefix wins. A path given below a fixture root does not start
// with them and is opened as it is.
struct Base {
    const char* prefix;  // with its final "/"
    int fd = -2;         // -2 not opened yet, -1 could not be opened
};
Base g_bases[] = {{"/sys/devices/system/cpu/"}, {"/sys/devices/system/node/"}, {"/sys/"}};

int open_below_base(const std::string& path, int flags) {
    for (Base& b : g_bases) {
        size_t n = std::strlen(b.prefix);
        if (path.compare(0, n, b.prefix) != 0) continue;
        if (b.fd == -2) b.fd = ::open(std::string(b.prefix, n - 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (b.fd >= 0 && path.size() > n) return ::openat(b.fd, path.c_str() + n, flags);
        break;
    }
    return ::open(path.c_str(), flags);
}

// What sysfs hands out in one read at most: a text attribute whole, a binary
// one a page at a time. A read that returns less has reached the end (as on
// any regular file), so a file of /sys is read without asking once more.
constexpr size_t SYSFS_CHUNK = 4096;

// At most `max_bytes` of the regular file at `real` (no fixture root applied);
// empty for anything else, so a FIFO or a device never blocks or is read.
// `sysfs`: the file is one of /sys (see SYSFS_CHUNK). sysfs holds nothing but
// folders, links and attribute files, so its files are read without asking
// for their type first (but those of a fixture tree are asked).
std::string read_regular(const std::string& real, size_t max_bytes, bool sysfs = false) {
    std::string out;
    int fd = open_below_base(real, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return out;
    struct stat st {};
    if (!(sysfs && g_root.empty())) {
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return out;
        }
        // A file that tells its size (the ID files, a megabyte or more) is
        // read into one block of memory, not into one that doubles.
        if (st.st_size > 0) out.reserve(std::min(static_cast<size_t>(st.st_size) + 1, max_bytes));
    }
    char buf[16384];
    while (out.size() < max_bytes) {
        size_t want = std::min(sizeof buf, max_bytes - out.size());
        ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
        if (sysfs && static_cast<size_t>(n) < std::min(want, SYSFS_CHUNK)) break;
    }
    ::close(fd);
    return out;
}

// The regular file at `real` opened for reading; -1 for anything else.
int open_regular(const std::string& real) {
    int fd = open_below_base(real, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Up to `n` bytes at `offset` into buf; fewer only at the end of the file or
// on an error.
size_t read_at(int fd, char* buf, size_t n, uint64_t offset) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, buf + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

}  // namespace

std::string read_file_range(const std::string& path, uint64_t offset, size_t max_bytes) {
    std::string out;
    if (offset >= MAX_FILE_BYTES) return out;
    max_bytes = static_cast<size_t>(std::min<uint64_t>(max_bytes, MAX_FILE_BYTES - offset));
    int fd = open_regular(opened(path, false));
    if (fd < 0) return out;
    struct stat st {};
    // no more room than the file holds, so a range given too long costs nothing
    if (fstat(fd, &st) == 0 && st.st_size >= 0)
        max_bytes = static_cast<size_t>(
            std::min<uint64_t>(max_bytes, static_cast<uint64_t>(st.st_size) > offset
                                                 ? static_cast<uint64_t>(st.st_size) - offset
                                                 : 0));
    out.resize(max_bytes);
    out.resize(read_at(fd, &out[0], max_bytes, offset));
    ::close(fd);
    return out;
}

bool read_file_chunks(const std::string& path, size_t chunk,
                      const std::function<void(const char* data, size_t n)>& fn) {
    int fd = open_regular(opened(path, false));
    if (fd < 0) return false;
    chunk = std::max<size_t>(chunk, 1);
    std::string buf(chunk, '\0');
    for (uint64_t at = 0; at < MAX_FILE_BYTES;) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, MAX_FILE_BYTES - at));
        size_t n = read_at(fd, &buf[0], want, at);
        if (n == 0) break;
        fn(buf.data(), n);
        at += n;
        if (n < want) break;
    }
    ::close(fd);
    return true;
}

std::string read_file_raw(const std::string& path) {
    return read_regular(opened(path, false), MAX_FILE_BYTES, starts_with(path, "/sys/"));
}

std::string read_own_file(const std::string& path, std::size_t max_bytes) { return read_regular(path, max_bytes); }

std::string read_file(const std::string& path) { return trim(read_file_raw(path)); }

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::string all = read_file_raw(path);
    size_t start = 0;
    while (start < all.size()) {
        size_t nl = all.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(all.substr(start));
            break;
        }
        lines.push_back(all.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::vector<std::string> list_dir(const std::string& path, const std::string& prefix) {
    std::vector<std::string> names;
    int fd = open_below_base(opened(path, true), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return names;
    // The entries straight from the kernel (readdir's stream would ask about
    // the descriptor twice more first).
    alignas(struct dirent64) char buf[32768];
    for (;;) {
        ssize_t n = ::getdents64(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
            if (e->d_reclen == 0) break;
            at += e->d_reclen;
            const char* name = e->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
            names.emplace_back(name);
        }
    }
    ::close(fd);
    std::sort(names.begin(), names.end(), natural_less);
    return names;
}

bool is_dir(const std::string& path) {
    struct stat st {};
    return ::stat(full(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool path_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(full(path, false).c_str(), &st) == 0;
}

bool readable(const std::string& path) {
    int fd = open_below_base(opened(path, false), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string read_link_full(const std::string& path) {
    char buf[4096];
    ssize_t n = ::readlink(full(path, false).c_str(), buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

std::string read_link_base(const std::string& path) {
    std::string t = read_link_full(path);
    size_t slash = t.rfind('/');
    return slash == std::string::npos ? t : t.substr(slash + 1);
}

std::string real_path(const std::string& path) {
    if (g_root.empty() || path.empty() || path[0] != '/') {
        char* r = ::realpath(path.c_str(), nullptr);
        if (!r) return std::string();
        std::string resolved(r);
        std::free(r);
        return resolved;
    }
    std::string inside;
    struct stat st {};
    if (!inside_root(path, true, inside) || ::stat((g_root + inside).c_str(), &st) != 0) return std::string();
    return inside;
}

int open_path(const std::string& path, int flags) {
    return ::open(opened(path, false).c_str(), flags | O_CLOEXEC);
}

bool write_all(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // a non-blocking descriptor handed to us: wait until it drains
            struct pollfd pfd = {fd, POLLOUT, 0};
            if (::poll(&pfd, 1, -1) < 0 && errno != EINTR) return false;
            continue;
        }
        return false;  // an error, or a write that took nothing
    }
    return true;
}

// ---- Text ------------------------------------------------------------------

std::string trim(const std::string& s) { return trim(s, 0, s.size()); }

std::string trim(const std::string& s, size_t begin, size_t end) {
    size_t b = std::min(begin, s.size()), e = std::min(end, s.size());
    while (b < e && is_space_or_nul(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && is_space_or_nul(static_cast<unsigned char>(s[e - 1]))) --e;
    return b < e ? s.substr(b, e - b) : std::string();
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        if (p == std::string::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, p - start));
        start = p + 1;
    }
}

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string lower(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool starts_with(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

std::string strip_mnemonic(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // "(_A)": the mnemonic of a label without that letter, dropped whole
        // with the blank before it.
        if (s[i] == '(' && i + 1 < s.size() && s[i + 1] == '_') {
            size_t len = utf8_length(s, i + 2);
            if (len && s[i + 2] != '_' && i + 2 + len < s.size() && s[i + 2 + len] == ')') {
                if (!out.empty() && out.back() == ' ') out.pop_back();
                i += 2 + len;
                continue;
            }
        }
        if (s[i] == '_') {
            if (i + 1 < s.size() && s[i + 1] == '_') {
                out += '_';
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

bool natural_less(const std::string& a, const std::string& b) {
    if (a.empty()) return !b.empty();
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (!(is_digit(a[i]) && is_digit(b[j]))) {
            if (a[i] != b[j])
                return static_cast<signed char>(a[i]) < static_cast<signed char>(b[j]);
            ++i;
            ++j;
            continue;
        }
        size_t ie = i, je = j;
        while (ie < a.size() && is_digit(a[ie])) ++ie;
        while (je < b.size() && is_digit(b[je])) ++je;
        // strip leading zeros, keeping one digit of an all-zero run
        size_t is = i, js = j;
        while (is + 1 < ie && a[is] == '0') ++is;
        while (js + 1 < je && b[js] == '0') ++js;
        size_t la = ie - is, lb = je - js;
        if (la != lb) return la < lb;
        int c = a.compare(is, la, b, js, lb);
        if (c != 0) return c < 0;
        i = ie;
        j = je;
    }
    return a.size() - i < b.size() - j;
}

// ---- Number parsing --------------------------------------------------------

uint64_t to_u64(const std::string& s, uint64_t def) {
    std::string t = trim(s);
    if (!has_leading_digit(t) || t[0] == '-') return def;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull_l(t.c_str(), &end, 10, c_locale());
    if (errno == ERANGE || end == t.c_str()) return def;
    return static_cast<uint64_t>(v);
}

int64_t to_i64(const std::string& s, int64_t def) {
    std::string t = trim(s);
    if (!has_leading_digit(t)) return def;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll_l(t.c_str(), &end, 10, c_locale());
    if (errno == ERANGE || end == t.c_str()) return def;
    return static_cast<int64_t>(v);
}

double to_double(const std::string& s, double def) {
    std::string t = trim(s);
    if (t.empty()) return def;
    char* end = nullptr;
    double v = strtod_l(t.c_str(), &end, c_locale());
    if (end == t.c_str()) return def;
    return v;
}

uint32_t parse_hex(const std::string& s, uint32_t def) {
    std::string t = trim(s);
    size_t i = 0;
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) i = 2;
    if (i >= t.size() || hex_digit(t[i]) < 0) return def;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull_l(t.c_str() + i, &end, 16, c_locale());
    if (errno == ERANGE || v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

// ---- Display formatting ----------------------------------------------------

void set_number_format(const std::string& decimal, const std::string& group) {
    if (!decimal.empty()) g_decimal = decimal;
    g_group = group;
}

const std::string& decimal_separator() { return g_decimal; }
const std::string& group_separator() { return g_group; }

std::string apply_format(const std::string& plain) {
    size_t dot = plain.find('.');
    std::string ip = dot == std::string::npos ? plain : plain.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : plain.substr(dot + 1);
    std::string sign;
    if (!ip.empty() && (ip[0] == '+' || ip[0] == '-')) {
        sign = ip.substr(0, 1);
        ip.erase(0, 1);
    }
    std::string grouped;
    if (g_group.empty()) {
        grouped = ip;
    } else {
        size_t n = ip.size();
        for (size_t k = 0; k < n; ++k) {
            if (k > 0 && (n - k) % 3 == 0) grouped += g_group;
            grouped += ip[k];
        }
    }
    std::string out = sign + grouped;
    if (!frac.empty()) out += g_decimal + frac;
    return out;
}

std::string fmt_int(uint64_t v) { return apply_format(std::to_string(v)); }

std::string fmt_double(double v, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 17) decimals = 17;
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // to_chars is independent of the process locale and rounds as printf's
    // "%.*f" does (from the exact binary value).
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return std::string();
    return apply_format(std::string(buf, r.ptr));
}

std::string fmt_percent(double v, int decimals) { return fmt_double(v, decimals) + " %"; }

std::string fmt_bytes(uint64_t bytes) {
    if (bytes < 1024) return fmt_int(bytes) + " B";
    static const char* const UNITS[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double v = static_cast<double>(bytes);
    int steps = 0;
    while (v >= 1024.0 && steps < 6) {
        v /= 1024.0;
        ++steps;
    }
    int decimals = v < 10.0 ? 2 : (v < 100.0 ? 1 : 0);
    return fmt_double(v, decimals) + " " + UNITS[steps - 1];
}

std::string fmt_byte_rate(double bytes_per_second) {
    // the test is false for NaN too; a rate past what a u64 holds is cut to 1.8e19
    if (!(bytes_per_second >= 1024.0)) return "\u2014";
    if (bytes_per_second >= 1.8e19) bytes_per_second = 1.8e19;
    return fmt_bytes(static_cast<uint64_t>(bytes_per_second)) + "/s";
}

std::string fmt_bytes_pair(uint64_t used, uint64_t total) {
    static const char* const UNITS[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    double scale = 1.0;
    int unit = 0;
    while (static_cast<double>(total) >= 1024.0 * scale && unit < 5) {
        scale *= 1024.0;
        ++unit;
    }
    int decimals = unit == 0 ? 0 : 2;
    return fmt_double(static_cast<double>(used) / scale, decimals) + " / " +
           fmt_double(static_cast<double>(total) / scale, decimals) + " " + UNITS[unit];
}

std::string fmt_hz(uint64_t hz) {
    if (hz == 0) return std::string();
    double d = static_cast<double>(hz);
    if (hz > 999999999ull) return fmt_double(d / 1e9, 2) + " GHz";
    if (hz > 999999ull) return fmt_double(d / 1e6, 0) + " MHz";
    if (hz < 1000ull) return fmt_int(hz) + " Hz";
    return fmt_double(d / 1000.0, 0) + " kHz";
}

std::string fmt_khz(uint64_t khz) {
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    return fmt_hz(khz > max / 1000 ? max : khz * 1000);
}

std::string fmt_mhz(double mhz) {
    if (!(mhz > 0)) return std::string();
    double hz = mhz * 1e6 + 0.5;
    if (!(hz < 18446744073709549568.0)) return fmt_hz(std::numeric_limits<uint64_t>::max());
    return fmt_hz(static_cast<uint64_t>(hz));
}

std::string fmt_duration(uint64_t seconds) {
    char buf[64];
    unsigned long long days = seconds / 86400, rest = seconds % 86400;
    unsigned long long h = rest / 3600, m = rest % 3600 / 60, s = rest % 60;
    if (days == 0)
        std::snprintf(buf, sizeof buf, "%02llu:%02llu:%02llu", h, m, s);
    else
        std::snprintf(buf, sizeof buf, "%llu d %02llu:%02llu:%02llu", days, h, m, s);
    return buf;
}

std::string to_hex(uint32_t v, int digits) {
    char buf[48];
    if (digits < 0) digits = 0;
    if (digits > 32) digits = 32;
    std::snprintf(buf, sizeof buf, "%0*x", digits, static_cast<unsigned>(v));
    return buf;
}

}  // namespace util
