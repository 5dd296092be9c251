// The fixture kit of the tests: fake file trees in temporary directories,
// the packed real-machine dumps of the shared fixture folder, and the fixture
// root of the util readers.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "hw/nvme.h"
#include "probe_disk.h"
#include "probe_net.h"

namespace fixture {

// A temporary directory, removed with everything in it when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A fake tree below a temporary directory. Paths are absolute as the program
// sees them ("/sys/devices/system/cpu/online"); parents are created on demand.
class Tree {
public:
    Tree() = default;
    // Builds the tree from a compact description, one entry a line:
    //   /path/to/file = content      content with C escapes: \n \t \0 \\ \xHH
    //   /path/to/link -> target      a symbolic link (relative, absolute or dangling)
    //   /path/to/dir/                an empty directory
    // Leading blanks, empty lines and lines starting with '#' are ignored.
    explicit Tree(const std::string& description);

    void file(const std::string& path, const std::string& content);
    void link(const std::string& path, const std::string& target);
    void dir(const std::string& path);
    void fifo(const std::string& path);
    void chmod(const std::string& path, unsigned mode);
    void remove(const std::string& path);
    void add(const std::string& description);

    // The directory that stands for "/".
    const std::string& root() const { return m_dir.path(); }
    // root() + path
    std::string real(const std::string& path) const;

private:
    TempDir m_dir;
};

// One packed dump of the shared fixture folder, extracted into a temporary
// directory; root() is the one top-level directory the archive creates.
class Archive {
public:
    explicit Archive(const std::string& tarball);
    bool ok() const { return !m_root.empty(); }
    const std::string& root() const { return m_root; }

private:
    TempDir m_dir;
    std::string m_root;
};

// The shared fixture folder (environment CORVELLA_FIXTURES, else the build
// setting); empty when it is absent, and tests that need it skip.
std::string shared_dir();
// shared_dir() + "/" + sub, or empty when that does not exist.
std::string shared(const std::string& sub);
// The project's source directory (for the repository's own test data).
std::string source_dir();

// Points the util readers at `root` for the object's lifetime.
class Root {
public:
    explicit Root(const std::string& root);
    ~Root();
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

private:
    std::string m_previous;
};

// Sets an environment variable (nullptr: unsets it) for the object's
// lifetime; the previous state comes back afterwards.
class Env {
public:
    Env(const char* name, const char* value);
    ~Env();
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

private:
    std::string m_name;
    bool m_was_set = false;
    std::string m_previous;
};

// Sets the number separators (util::set_number_format) for the object's
// lifetime; the previous ones come back afterwards.
class Separators {
public:
    Separators(const std::string& decimal, const std::string& group);
    ~Separators();
    Separators(const Separators&) = delete;
    Separators& operator=(const Separators&) = delete;

private:
    std::string m_decimal;
    std::string m_group;
};

// Counts what the util readers open during the object's lifetime: every
// file (read or tried) and every directory listed, by path as the program
// names it.
class OpenLog {
public:
    OpenLog();
    ~OpenLog();
    OpenLog(const OpenLog&) = delete;
    OpenLog& operator=(const OpenLog&) = delete;

    int files(const std::string& path) const;  // how often the file was opened
    int dirs(const std::string& path) const;   // how often the directory was listed
    // "N× PATH" lines of the files below `prefix` opened more than once,
    // sorted; empty when there is none.
    std::string repeated_files(const std::string& prefix) const;
    // Files whose path starts with `prefix` and ends with `suffix`, opened at all.
    int count_files(const std::string& prefix, const std::string& suffix) const;
    void clear();

private:
    std::map<std::string, int> m_files;
    std::map<std::string, int> m_dirs;
};

// An NVMe controller recorded as a file: a device node of a fixture tree that
// is a regular file answers the admin command with its first bytes (the log
// page); an empty file, or anything else, fails like a node that is no NVMe
// controller. For hw::set_nvme_admin.
int nvme_admin_from_file(int fd, hw::NvmeAdminCmd* cmd, void* user);

// File systems recorded in a fixture tree: the file /statvfs of the tree
// holds one line per mount point, tab-separated: the mount point as
// statvfs() is given it, fragment size, blocks, free blocks, available
// blocks. A mount point without a line cannot be queried. For
// probe::disk::set_fs_usage_source.
bool fs_usage_from_file(const std::string& point, probe::disk::FsUsage& out);
// The interface address list recorded in a fixture tree: the file
// /getifaddrs of the tree holds one entry a line, blank-separated: the name
// (an interface or an address label such as eth0:1), the family (inet,
// inet6, or anything else for a link-layer entry), then for inet and inet6
// the address and, optionally, the netmask. Without the file the list
// cannot be had, as when getifaddrs fails. For probe::net::set_address_source.
bool addresses_from_file(std::vector<probe::net::IfAddr>& out);

// Unescapes the content syntax of Tree descriptions.
std::string unescape(const std::string& s);
// Names of a shared fixture subfolder's entries ending in `suffix`, sorted.
std::vector<std::string> shared_files(const std::string& sub, const std::string& suffix);

}  // namespace fixture

// Skips the current test when the shared fixture folder is missing.
#define SKIP_WITHOUT_SHARED_FIXTURES()                                              \
    do {                                                                            \
        if (fixture::shared_dir().empty()) GTEST_SKIP() << "shared fixtures absent"; \
    } while (0)
