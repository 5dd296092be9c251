/*
 * Lays out file trees in a temporary folder, from single calls or from a line-based description,
 * and changes process-wide settings for the life of a guard object. Tree paths pass through
 * real(), which puts them below the temporary root that TempDir deletes at its end. Env,
 * Separators and Root save the old value when built and put it back when destroyed, so nested ones
 * must end in reverse order. Failed tree building throws, while a missing archive or shared folder
 * shows up as an empty result. The last functions answer NVMe, file system and network address
 * queries from files.
 */
#include "fixture_kit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <arpa/inet.h>
#include <ftw.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include "util.h"

extern char** environ;

namespace fixture {

namespace {

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    ::chmod(path, 0700);  // a test may have made a directory unreadable
    // A nonzero result ends the nftw walk, so one entry that cannot be deleted leaves the
    // remaining ones in place.
    return ::remove(path);
}

void make_parents(const std::string& full) {
    // Creates only what stands before a slash: "/tmp/a/b" makes /tmp and /tmp/a, but not b. The
    // search starts at 1 to skip the leading slash. Results of mkdir are ignored because the
    // folders usually exist already; a real problem surfaces when the caller creates its entry.
    for (size_t p = 1; (p = full.find('/', p)) != std::string::npos; ++p) {
        std::string part = full.substr(0, p);
        ::mkdir(part.c_str(), 0755);
    }
}

// Reads errno, so call it directly after the failed call.
void fail(const std::string& what, const std::string& path) {
    throw std::runtime_error("fixture: " + what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/corvella-test-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer with its
    // own terminator.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) fail("mkdtemp", templ);
    m_path = buf.data();
}

TempDir::~TempDir() {
    // FTW_DEPTH visits the contents before their folder, which must be empty to be removed.
    // FTW_PHYS keeps the walk from descending through symbolic links.
    if (!m_path.empty()) ::nftw(m_path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and stays as it is.
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        switch (c) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            // Takes a single digit: "\012" becomes a zero byte followed by the text "12".
            case '0': out += '\0'; break;
            case '\\': out += '\\'; break;
            case 'x': {
                // Exactly two hex digits are required: "\x4a" gives 4 * 16 + 10 = 74, the letter
                // J. The bounds checks turn a cut-off escape into the exception below.
                int hi = i + 1 < s.size() ? util::hex_digit(s[i + 1]) : -1;
                int lo = i + 2 < s.size() ? util::hex_digit(s[i + 2]) : -1;
                if (hi < 0 || lo < 0) throw std::runtime_error("fixture: bad \\x escape in " + s);
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            // Unknown escapes keep their backslash, so "\d" remains two characters.
            default: out += '\\'; out += c; break;
        }
    }
    return out;
}

Tree::Tree(const std::string& description) { add(description); }

std::string Tree::real(const std::string& path) const {
    return root() + (path.empty() || path[0] != '/' ? "/" : "") + path;
}

void Tree::file(const std::string& path, const std::string& content) {
    std::string f = real(path);
    make_parents(f);
    FILE* out = std::fopen(f.c_str(), "wb");
    if (!out) fail("create", f);
    if (!content.empty() && std::fwrite(content.data(), 1, content.size(), out) != content.size())
        fail("write", f);
    std::fclose(out);
}

void Tree::link(const std::string& path, const std::string& target) {
    std::string f = real(path);
    make_parents(f);
    ::unlink(f.c_str());
    // The target is stored as given, without real(): an absolute one points outside the temporary
    // tree. The unlink before it lets a link replace an existing file or link.
    if (::symlink(target.c_str(), f.c_str()) != 0) fail("symlink", f);
}

void Tree::dir(const std::string& path) {
    std::string f = real(path);
    // make_parents creates only components followed by a slash, so the added one makes it create
    // the last folder too.
    if (f.back() != '/') f += '/';
    make_parents(f);
}

void Tree::fifo(const std::string& path) {
    std::string f = real(path);
    make_parents(f);
    if (::mkfifo(f.c_str(), 0644) != 0) fail("mkfifo", f);
}

void Tree::chmod(const std::string& path, unsigned mode) {
    std::string f = real(path);
    if (::chmod(f.c_str(), mode) != 0) fail("chmod", f);
}

void Tree::remove(const std::string& path) {
    std::string f = real(path);
    ::nftw(f.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void Tree::add(const std::string& description) {
    size_t start = 0;
    while (start <= description.size()) {
        size_t nl = description.find('\n', start);
        std::string line = description.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // Going one past the end stops the loop after a last line without a newline. After a final
        // newline, one empty line is still read and skipped.
        start = nl == std::string::npos ? description.size() + 1 : nl + 1;
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#') continue;
        line = line.substr(b);
        size_t arrow = line.find(" -> ");
        size_t eq = line.find(" = ");
        // The separator that comes first decides: "/a = x -> y" is a file containing "x -> y", not
        // a link.
        if (arrow != std::string::npos && (eq == std::string::npos || arrow < eq)) {
            link(line.substr(0, arrow), line.substr(arrow + 4));
        } else if (eq != std::string::npos) {
            // Only leading blanks of the line were removed, so trailing ones belong to the
            // content. No newline is added; the description has to spell it as an escape.
            file(line.substr(0, eq), unescape(line.substr(eq + 3)));
        } else if (line.size() > 2 && util::ends_with(line, " =")) {
            file(line.substr(0, line.size() - 2), "");
        } else if (line.back() == '/') {
            dir(line);
        } else {
            throw std::runtime_error("fixture: cannot read description line: " + line);
        }
    }
}

Archive::Archive(const std::string& tarball) {
    if (tarball.empty() || ::access(tarball.c_str(), R_OK) != 0) return;
    // Without --no-same-owner, tar run as root would restore the owners recorded in the archive.
    const char* argv[] = {"tar", "--no-same-owner", "-xf", tarball.c_str(), "-C", m_dir.path().c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "tar", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return;
    std::vector<std::string> top;
    if (DIR* d = ::opendir(m_dir.path().c_str())) {
        while (struct dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) top.push_back(e->d_name);
        ::closedir(d);
    }
    // The root is set only if exactly one entry lies at the top; with several or none it is left
    // alone, as after a failed unpacking.
    if (top.size() == 1) m_root = m_dir.path() + "/" + top[0];
}

std::string shared_dir() {
    const char* env = std::getenv("CORVELLA_FIXTURES");
    std::string dir = env && *env ? env : CORVELLA_FIXTURES_DIR;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
    return dir;
}

std::string shared(const std::string& sub) {
    std::string dir = shared_dir();
    if (dir.empty()) return dir;
    std::string p = dir + "/" + sub;
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? p : std::string();
}

std::vector<std::string> shared_files(const std::string& sub, const std::string& suffix) {
    std::vector<std::string> names;
    std::string dir = shared(sub);
    if (dir.empty()) return names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (struct dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            // The strict comparison leaves out a file whose whole name is the suffix.
            if (n.size() > suffix.size() && util::ends_with(n, suffix))
                names.push_back(n);
        }
        ::closedir(d);
    }
    // readdir gives no fixed order; sorting keeps test runs comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string source_dir() { return CORVELLA_SOURCE_DIR; }

Env::Env(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    // Remembered apart from the text, so that an unset variable is not restored as an empty one.
    m_was_set = old != nullptr;
    if (old) m_previous = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

Env::~Env() {
    if (m_was_set)
        ::setenv(m_name.c_str(), m_previous.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

Separators::Separators(const std::string& decimal, const std::string& group)
    : m_decimal(util::decimal_separator()), m_group(util::group_separator()) {
    util::set_number_format(decimal, group);
}

Separators::~Separators() { util::set_number_format(m_decimal, m_group); }

OpenLog::OpenLog() {
    // The watch holds a pointer to this object, which must therefore stay at its address while
    // logging. The destructor sets the watch to null instead of an earlier one, so logs do not
    // nest.
    util::set_open_watch(
        [](const std::string& path, bool directory, void* self) {
            auto* log = static_cast<OpenLog*>(self);
            ++(directory ? log->m_dirs : log->m_files)[path];
        },
        this);
}

OpenLog::~OpenLog() { util::set_open_watch(nullptr, nullptr); }

int OpenLog::files(const std::string& path) const {
    auto it = m_files.find(path);
    return it == m_files.end() ? 0 : it->second;
}

int OpenLog::dirs(const std::string& path) const {
    auto it = m_dirs.find(path);
    return it == m_dirs.end() ? 0 : it->second;
}

std::string OpenLog::repeated_files(const std::string& prefix) const {
    std::string out;
    for (const auto& f : m_files)
        if (f.second > 1 && util::starts_with(f.first, prefix)) out += std::to_string(f.second) + "\u00d7 " + f.first + "\n";
    return out;
}

// Counts distinct paths, not opens: a file opened three times adds one.
int OpenLog::count_files(const std::string& prefix, const std::string& suffix) const {
    int n = 0;
    for (const auto& f : m_files)
        if (util::starts_with(f.first, prefix) && util::ends_with(f.first, suffix)) ++n;
    return n;
}

void OpenLog::clear() {
    m_files.clear();
    m_dirs.clear();
}

int nvme_admin_from_file(int fd, hw::NvmeAdminCmd* cmd, void*) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return -1;
    auto* buf = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(cmd->addr));
    size_t done = 0;
    while (done < cmd->data_len) {
        // Reading by offset leaves the descriptor's position alone, so repeated commands each
        // start at the file's beginning.
        ssize_t n = ::pread(fd, buf + done, cmd->data_len - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // A file shorter than data_len still succeeds; the rest of the caller's buffer keeps its
    // former bytes.
    return 0;
}

bool fs_usage_from_file(const std::string& point, probe::disk::FsUsage& out) {
    for (const std::string& line : util::read_lines("/statvfs")) {
        // Fields are mount point, block size, total, free and available blocks. Tabs separate
        // them, so a mount point may contain spaces. The first matching line wins.
        std::vector<std::string> f = util::split(line, '\t');
        if (f.size() < 5 || f[0] != point) continue;
        out.block_bytes = util::to_u64(f[1], 0);
        out.blocks = util::to_u64(f[2], 0);
        out.free_blocks = util::to_u64(f[3], 0);
        out.avail_blocks = util::to_u64(f[4], 0);
        return true;
    }
    return false;
}

bool addresses_from_file(std::vector<probe::net::IfAddr>& out) {
    std::vector<std::string> lines = util::read_lines("/getifaddrs");
    if (lines.empty()) return false;
    for (const std::string& line : lines) {
        std::vector<std::string> f;
        for (const std::string& p : util::split(line, ' '))
            if (!p.empty()) f.push_back(p);
        if (f.size() < 2 || f[0][0] == '#') continue;
        probe::net::IfAddr a;
        a.name = f[0];
        // Any word other than inet and inet6 gives a link-layer entry, for which no address is
        // read.
        a.family = f[1] == "inet" ? AF_INET : f[1] == "inet6" ? AF_INET6 : AF_PACKET;
        if (a.family != AF_PACKET) {
            if (f.size() < 3 || ::inet_pton(a.family, f[2].c_str(), a.addr.data()) != 1) continue;
            // An unreadable mask only clears has_mask, whereas an unreadable address drops the
            // whole line.
            a.has_mask = f.size() > 3 && ::inet_pton(a.family, f[3].c_str(), a.mask.data()) == 1;
        }
        out.push_back(std::move(a));
    }
    // True even if every line was skipped: the list is then known to be empty, unlike a file
    // without lines.
    return true;
}

Root::Root(const std::string& root) : m_previous(util::fixture_root()) { util::set_fixture_root(root); }

Root::~Root() { util::set_fixture_root(m_previous); }

}  // namespace fixture
