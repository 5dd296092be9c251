// File readers and text helpers of util.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <thread>

#include "fixture_kit.h"
#include "util.h"

namespace {

using Strings = std::vector<std::string>;

// The fixture text is a raw string, so escapes such as \x00 and \n reach Tree as written and are
// decoded there into file content. A line that ends after "=" makes an empty file.
TEST(UtilFiles, ReadsSysfsValuesThroughTheFixtureRoot) {
    fixture::Tree t(R"(
        /sys/a/value = 1234\n
        /sys/a/blank = \0 \t\n\0
        /sys/a/binary = \x00\x01\xff\x00\n
        /proc/lines = a\n\nb
        /proc/crlf = a\r\n
        /proc/empty =
    )");
    // From here on, paths such as /sys/a/value are looked up below the tree. Root is declared
    // after Tree, so it is destroyed first and the redirection ends before the tree object goes.
    fixture::Root root(t.root());
    EXPECT_EQ(util::read_file("/sys/a/value"), "1234");
    // NUL bytes count as blanks here, so a value of only blanks and NULs reads the same as a
    // missing file.
    EXPECT_EQ(util::read_file("/sys/a/blank"), "");
    EXPECT_EQ(util::read_file("/sys/a/missing"), "");
    // The raw reader keeps NULs and the last newline. The explicit length 5 is needed because the
    // literal starts with a NUL and would otherwise become an empty string.
    EXPECT_EQ(util::read_file_raw("/sys/a/binary"), std::string("\x00\x01\xff\x00\n", 5));
    EXPECT_EQ(util::read_lines("/proc/lines"), (Strings{"a", "", "b"}));
    // A final newline ends the last line and adds no empty one after it, while the carriage return
    // stays for the caller to handle.
    EXPECT_EQ(util::read_lines("/proc/crlf"), (Strings{"a\r"}));
    EXPECT_EQ(util::read_lines("/proc/empty"), Strings{});
    EXPECT_EQ(util::read_lines("/proc/missing"), Strings{});
}

TEST(UtilFiles, WithoutRootTheRealFileSystemIsRead) {
    fixture::Tree t("/x = hello\n");
    // With no Root object alive the root is empty and paths are taken as given, which is why the
    // next line has to ask the tree for its real path.
    EXPECT_EQ(util::fixture_root(), "");
    EXPECT_EQ(util::read_file(t.real("/x")), "hello");
    EXPECT_FALSE(util::read_file("/proc/self/status").empty());
}

TEST(UtilFiles, NeverBlocksOnOrReadsNonRegularFiles) {
    fixture::Tree t;
    t.fifo("/sys/fifo");
    t.dir("/sys/dir");
    fixture::Root root(t.root());
    EXPECT_EQ(util::read_file_raw("/sys/fifo"), "");  // no writer: would block if opened plainly
    EXPECT_EQ(util::read_file_raw("/sys/dir"), "");
    EXPECT_EQ(util::read_lines("/sys/dir"), Strings{});
    EXPECT_EQ(util::read_file_range("/sys/fifo", 0, 10), "");
    // Here false means the file was refused. An empty regular file also yields no pieces, but
    // returns true.
    EXPECT_FALSE(util::read_file_chunks("/sys/fifo", 10, [](const char*, size_t) {}));
    EXPECT_FALSE(util::read_file_chunks("/sys/dir", 10, [](const char*, size_t) {}));
    // A second Root with an empty path takes over for the rest of the scope, so /dev/zero below is
    // the real device and not a missing fixture file.
    fixture::Root none("");
    EXPECT_EQ(util::read_file_raw("/dev/zero"), "");  // endless device
}

TEST(UtilFiles, LargeFilesAreCutAtTheLimitNotRefused) {
    fixture::Tree t;
    std::string big(util::MAX_FILE_BYTES + 1000, 'x');
    t.file("/big", big);
    // files of /sys, which end at a short read, of every size around the
    // reader's buffer and sysfs's page
    std::vector<std::string> sys;
    // One byte below, at and above 4096 and 16384, then three times 16384 plus 100, so that the
    // last read is a short one after several full ones.
    for (size_t n : {4095u, 4096u, 4097u, 16383u, 16384u, 16385u, 3u * 16384 + 100}) {
        std::string content;
        // The letters repeat every 26 bytes, and neither 4096 nor 16384 is a multiple of 26
        // (remainders 14 and 4). A block that is lost or read twice therefore shifts the letters
        // and shows in the comparison.
        for (size_t i = 0; i < n; ++i) content += static_cast<char>('a' + i % 26);
        t.file("/sys/bin/" + std::to_string(n), content);
        sys.push_back(content);
    }
    fixture::Root root(t.root());
    EXPECT_EQ(util::read_file_raw("/big").size(), util::MAX_FILE_BYTES);
    // The limit is a position in the file, not a count per call: starting 10 bytes before it gives
    // 10 bytes, although 100 were asked for and the file goes on for 1000 more.
    EXPECT_EQ(util::read_file_range("/big", util::MAX_FILE_BYTES - 10, 100), std::string(10, 'x'));
    EXPECT_EQ(util::read_file_range("/big", util::MAX_FILE_BYTES, 100), "");
    size_t total = 0;
    // Being cut at the limit still counts as success. Only the sum of the pieces tells how much
    // was delivered.
    EXPECT_TRUE(util::read_file_chunks("/big", 1 << 20, [&](const char*, size_t n) { total += n; }));
    EXPECT_EQ(total, util::MAX_FILE_BYTES);
    for (const std::string& content : sys)
        EXPECT_EQ(util::read_file_raw("/sys/bin/" + std::to_string(content.size())), content) << content.size();
}

// Byte ranges and pieces of a file, through the fixture root: a range is cut
// at the end of the file, and the pieces put together give the file.
TEST(UtilFiles, ReadsRangesAndPiecesOfAFile) {
    // Ten digits, a NUL, CR, LF and three letters make 16 bytes. The length is given because the
    // NUL would end the string after the digits.
    const std::string content("0123456789\0\r\nabc", 16);
    fixture::Tree t;
    t.file("/data/f", content);
    t.file("/data/empty", "");
    fixture::Root root(t.root());
    // Offset 8 with length 5 covers bytes 8 to 12, across the NUL and the line end. Offset 16 is
    // exactly the end and 1000 lies past it: both give an empty string. The largest size_t as
    // length simply means the whole file.
    struct {
        uint64_t offset;
        size_t length;
        std::string want;
    } ranges[] = {
        {0, 4, "0123"},
        {8, 5, std::string("89\0\r\n", 5)},
        {13, 100, "abc"},
        {16, 1, ""},
        {1000, 1, ""},
        {3, 0, ""},
        {0, static_cast<size_t>(-1), content},
    };
    for (const auto& r : ranges)
        EXPECT_EQ(util::read_file_range("/data/f", r.offset, r.length), r.want) << r.offset << "+" << r.length;
    EXPECT_EQ(util::read_file_range("/data/missing", 0, 10), "");
    // Single bytes, an even divisor of the 16 bytes, exactly the size, and more than the file
    // holds.
    for (size_t chunk : {1u, 4u, 16u, 64u}) {
        std::string got;
        size_t pieces = 0;
        EXPECT_TRUE(util::read_file_chunks("/data/f", chunk, [&](const char* p, size_t n) {
            got.append(p, n);
            ++pieces;
        }));
        EXPECT_EQ(got, content) << chunk;
        // The size divided by the chunk, rounded up: 16 bytes in chunks of 4 give 19 / 4 = 4
        // calls, in chunks of 64 they give 79 / 64 = 1. An extra empty call at the end, or pieces
        // shorter than the chunk, would raise the count.
        EXPECT_EQ(pieces, (content.size() + chunk - 1) / chunk) << chunk;
    }
    size_t pieces = 0;
    EXPECT_TRUE(util::read_file_chunks("/data/empty", 4, [&](const char*, size_t) { ++pieces; }));
    EXPECT_EQ(pieces, 0u);
    EXPECT_FALSE(util::read_file_chunks("/data/missing", 4, [&](const char*, size_t) { ++pieces; }));
}

TEST(UtilFiles, OwnFilesAreReadAsGivenNeverBelowTheFixtureRoot) {
    fixture::Tree own("/settings.json = mine\n");
    fixture::Tree t("/sys/value = x\n");
    t.fifo("/fifo");
    fixture::Root root(t.root());
    // The file lies in another tree than the one set as root, so it is found only if the path is
    // used unchanged.
    EXPECT_EQ(util::read_own_file(own.real("/settings.json"), 100), "mine");
    EXPECT_EQ(util::read_own_file(own.real("/settings.json"), 2), "mi");
    EXPECT_EQ(util::read_own_file(t.real("/fifo"), 100), "");  // never blocks
    EXPECT_EQ(util::read_own_file("/sys/value", 100), "");     // not mapped below the root
}

TEST(UtilFiles, UnreadableFilesGiveEmptyValues) {
    // Permission bits do not stop root, so the expectations below would fail for that user.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    fixture::Tree t("/secret = 42\n/d/x = 1\n");
    t.chmod("/secret", 0);
    t.chmod("/d", 0);
    fixture::Root root(t.root());
    // Existence needs only access to the parent directory, not to the file itself, so a file of
    // mode 0 exists and is still not readable.
    EXPECT_TRUE(util::path_exists("/secret"));
    EXPECT_FALSE(util::readable("/secret"));
    EXPECT_EQ(util::read_file("/secret"), "");
    // A directory that may not be listed looks like an empty one to the caller.
    EXPECT_EQ(util::list_dir("/d"), Strings{});
}

TEST(UtilFiles, ListDirFiltersAndSortsNaturally) {
    // A trailing slash makes a directory; cpu10 is a plain file, to show that listing does not
    // depend on the type.
    fixture::Tree t(R"(
        /cpu/cpu10 = x
        /cpu/cpu2/
        /cpu/cpu1/
        /cpu/cpu0/
        /cpu/cpufreq/
        /cpu/online = 0-3
        /cpu/hotplug/
    )");
    fixture::Root root(t.root());
    // The prefix is a plain text match, so cpufreq passes too and a caller that wants only
    // numbered entries must filter further. It comes last because digits sort before letters.
    EXPECT_EQ(util::list_dir("/cpu", "cpu"), (Strings{"cpu0", "cpu1", "cpu2", "cpu10", "cpufreq"}));
    EXPECT_EQ(util::list_dir("/cpu").size(), 7u);
    EXPECT_EQ(util::list_dir("/nowhere"), Strings{});
    EXPECT_EQ(util::list_dir("/cpu/online"), Strings{});
}

TEST(UtilFiles, LinksBehaveAsOnARealSystem) {
    fixture::Tree t(R"(
        /sys/devices/pci0000:00/0000:00:01.0/vendor = 0x8086
        /sys/bus/drivers/nvme/
        /sys/class/x/dev0 -> ../../devices/pci0000:00/0000:00:01.0
        /sys/class/x/dev0b -> ../../devices/pci0000:00/0000:00:01.0/
        /sys/devices/pci0000:00/0000:00:01.0/driver -> ../../../bus/drivers/nvme
        /sys/devices/pci0000:00/0000:00:01.0/firmware_node -> ../../../../nowhere/at/all
        /sys/plain = text
        /sys/escape -> ../../../../../../../../etc
    )");
    fixture::Root root(t.root());
    EXPECT_EQ(util::read_file("/sys/class/x/dev0/vendor"), "0x8086");
    EXPECT_TRUE(util::is_dir("/sys/class/x/dev0"));
    // The path goes through the link dev0 first; only the last link, driver, is read and not
    // followed. The base is the last component of its stored target.
    EXPECT_EQ(util::read_link_base("/sys/class/x/dev0/driver"), "nvme");
    EXPECT_EQ(util::read_link_full("/sys/class/x/dev0/driver"), "../../../bus/drivers/nvme");
    EXPECT_EQ(util::read_link_base("/sys/plain"), "");
    EXPECT_EQ(util::read_link_base("/sys/class/x/dev0b"), "");  // target ends in "/"
    // dangling link: the link exists, its target does not
    const std::string dangling = "/sys/devices/pci0000:00/0000:00:01.0/firmware_node";
    EXPECT_TRUE(util::path_exists(dangling));
    EXPECT_FALSE(util::is_dir(dangling));
    EXPECT_FALSE(util::readable(dangling));
    EXPECT_EQ(util::read_file(dangling), "");
    EXPECT_EQ(util::real_path(dangling), "");
    // real_path stays in the program's view of the tree
    EXPECT_EQ(util::real_path("/sys/class/x/dev0"), "/sys/devices/pci0000:00/0000:00:01.0");
    EXPECT_EQ(util::real_path("/"), "/");
    // The climb stops at the root, so the link names the tree's own /etc, which this fixture does
    // not have.
    EXPECT_EQ(util::real_path("/sys/escape"), "");  // leads out of the tree
    EXPECT_FALSE(util::path_exists("/sys/none"));
}

// Below a fixture root every link resolves as if the root were "/": an
// absolute target and a ".." past the top stay in the tree, so no fixture can
// show the build machine's own files (here its /etc/passwd, which every
// system has).
TEST(UtilFiles, LinksOfAFixtureTreeNeverLeaveIt) {
    // This must run before the Root below exists, while the path still means the host's file.
    ASSERT_FALSE(util::read_file("/etc/passwd").empty()) << "the host's own file, to tell it apart";
    fixture::Tree t(R"(
        /etc/passwd = the fixture's\n
        /sys/devices/system/cpu/online -> /etc/passwd
        /sys/devices/system/cpu/cpu0/node0 -> /sys/devices/system/node/node0
        /sys/devices/system/node/node0/cpulist = 0-3\n
        /sys/up -> ../../../../../../../..
        /sys/hostname -> /etc/hostname
        /sys/loop -> /sys/loop2
        /sys/loop2 -> /sys/loop
    )");
    fixture::Root root(t.root());
    EXPECT_EQ(util::read_file("/sys/devices/system/cpu/online"), "the fixture's");
    EXPECT_EQ(util::read_lines("/sys/devices/system/cpu/online"), Strings{"the fixture's"});
    EXPECT_TRUE(util::readable("/sys/devices/system/cpu/online"));
    // Here the link is in the middle of the path and its target is absolute, so each component has
    // to be resolved below the root, not just the last one.
    EXPECT_EQ(util::read_file("/sys/devices/system/cpu/cpu0/node0/cpulist"), "0-3");
    EXPECT_EQ(util::list_dir("/sys/devices/system/cpu/cpu0/node0"), Strings{"cpulist"});
    EXPECT_TRUE(util::is_dir("/sys/devices/system/cpu/cpu0/node0"));
    EXPECT_EQ(util::real_path("/sys/devices/system/cpu/cpu0/node0"), "/sys/devices/system/node/node0");
    EXPECT_EQ(util::read_file("/sys/up/etc/passwd"), "the fixture's") << "\"..\" stops at the root";
    EXPECT_EQ(util::real_path("/sys/up"), "/");
    EXPECT_EQ(util::read_link_full("/sys/hostname"), "/etc/hostname") << "the link as stored";
    EXPECT_TRUE(util::path_exists("/sys/hostname"));
    EXPECT_EQ(util::read_file("/sys/hostname"), "") << "the fixture has no /etc/hostname";
    // The host has /proc/self and the fixture has not, so a true result would mean that the link
    // had left the tree.
    EXPECT_FALSE(util::is_dir("/sys/up/proc/self"));
    EXPECT_EQ(util::real_path("/sys/hostname"), "");
    EXPECT_EQ(util::read_file("/sys/loop"), "") << "a loop of links ends";
    EXPECT_EQ(util::real_path("/sys/loop"), "");
    EXPECT_TRUE(util::path_exists("/sys/loop"));
    // open_path hands out a descriptor that follows the same rules for links; the caller closes
    // it.
    int fd = util::open_path("/sys/devices/system/cpu/online", O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[64] = {};
    // 13 characters and the newline, which is not trimmed here. Reading one byte less than the
    // buffer keeps a zero at the end for the string below.
    EXPECT_EQ(::read(fd, buf, sizeof buf - 1), 14);
    ::close(fd);
    EXPECT_EQ(std::string(buf), "the fixture's\n");
}

TEST(UtilFiles, WriteAllWaitsOnAFullNonBlockingPipeAndReportsErrors) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    // Without this a read from the empty pipe would fail at once, and the reader's loop would take
    // that for the end.
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, 0), 0);  // only the writing end stays non-blocking
    std::string text(1 << 20, 'x');  // many times what the pipe holds
    // The marks are 4093 bytes apart, so they drift against blocks of 4096 and lost or repeated
    // data moves them.
    for (size_t i = 0; i < text.size(); i += 4093) text[i] = static_cast<char>('a' + i % 26);
    std::string got;
    // The reader has to run before the write starts: the text does not fit into the pipe, and
    // nothing else empties it.
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    });
    // EXPECT and not ASSERT, since returning early would destroy a joinable thread and end the
    // program. Closing the writing end afterwards gives the reader its end of file; without it
    // join would wait forever.
    EXPECT_TRUE(util::write_all(fds[1], text));
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    // The reader appends to got without a lock, so it may be looked at only after the join.
    EXPECT_EQ(got, text);
    EXPECT_FALSE(util::write_all(-1, "x"));
    fixture::Tree t("/f = old\n");
    int ro = ::open(t.real("/f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(ro, 0);
    // The descriptor is valid but open for reading only, so the error comes from the write itself.
    EXPECT_FALSE(util::write_all(ro, "x"));
    ::close(ro);
}

TEST(UtilText, TrimSplitJoinCase) {
    EXPECT_EQ(util::trim(std::string(" \t\0x y\r\n\v\f\0", 11)), "x y");
    EXPECT_EQ(util::trim(" \n "), "");
    // a part of a text: "key\t: value  " at its colon
    EXPECT_EQ(util::trim("model\t\t: Test CPU  ", 0, 7), "model");
    EXPECT_EQ(util::trim("model\t\t: Test CPU  ", 8, 100), "Test CPU") << "the end is cut to the size";
    // An end before the start, or a start past the text, gives an empty string and no exception.
    EXPECT_EQ(util::trim("abc", 2, 1), "");
    EXPECT_EQ(util::trim("abc", 5, 9), "");
    // There is always one part more than there are separators, so an empty text gives one empty
    // part and not an empty list.
    EXPECT_EQ(util::split("", ','), Strings{""});
    EXPECT_EQ(util::split("a,b,", ','), (Strings{"a", "b", ""}));
    EXPECT_EQ(util::split(",,", ','), (Strings{"", "", ""}));
    EXPECT_EQ(util::join({}, ", "), "");
    EXPECT_EQ(util::join({"a", "b", "c"}, " · "), "a · b · c");
    // Only ASCII letters change; the bytes of other UTF-8 characters are left alone.
    EXPECT_EQ(util::lower("AbC-Ä1"), "abc-Ä1");
    EXPECT_TRUE(util::starts_with("cpu10", ""));
    EXPECT_TRUE(util::starts_with("cpu10", "cpu"));
    EXPECT_FALSE(util::starts_with("cp", "cpu"));
    EXPECT_TRUE(util::ends_with("x", ""));
    EXPECT_TRUE(util::ends_with("drivers/nvme", "nvme"));
    EXPECT_FALSE(util::ends_with("me", "nvme"));
}

TEST(UtilText, StripMnemonic) {
    // A doubled underscore stands for a real one, so "Save __as_" keeps one and loses the single
    // one at the end. The bracket rule counts characters, not bytes: é is two bytes and still one
    // letter.
    const std::pair<const char*, const char*> cases[] = {
        {"_About", "About"},
        {"Save __as_", "Save _as"},
        {"plain", "plain"},
        {"", ""},
        // a letter the words lack, in brackets: gone whole, with the blank before it
        {"关于(_A)", "关于"},
        {"परिचय (_A)", "परिचय"},
        {"設定(_S)…", "設定…"},
        {"(_F) first", " first"},
        {"a (_é)", "a"},
        // no bracketed mnemonic: only the marks go
        {"x (_AB)", "x (AB)"},
        {"x (_)", "x ()"},
        {"x (__)", "x (_)"},
        {"x (_A", "x (A"},
    };
    for (const auto& c : cases) EXPECT_EQ(util::strip_mnemonic(c.first), c.second) << c.first;
}

TEST(UtilNatural, OrdersNumbersByValue) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"cpu2", "cpu10", true},   {"cpu10", "cpu2", false}, {"hwmon9", "hwmon10", true},
        {"sda", "sdb", true},      {"nvme0n1", "nvme1n1", true}, {"nvme0n2", "nvme0n10", true},
        {"", "a", true},           {"", "", false},          {"a", "", false},
        {"cpu", "cpu0", true},     {"cpu0", "cpu", false},   {"a01", "a1", false},
        {"a1", "a01", false},      {"a01", "a1b", true},     {"a000", "a0", false},
        {"x9y", "x10a", true},     {"16-23", "104-111", true}, {"\xc3\xa4", "a", true},
        {"99999999999999999999999", "100000000000000000000000", true},
        {"a.1", "a1", true},       {"a", "b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(util::natural_less(c.a, c.b), c.less) << '"' << c.a << "\" < \"" << c.b << '"';
}

// natural_less is handed to std::sort everywhere: it must be a strict weak
// ordering, also on texts that differ only in leading zeros.
TEST(UtilNatural, IsAStrictWeakOrdering) {
    std::mt19937 rng(20261221);
    const char alphabet[] = {'0', '0', '1', '9', 'a', 'b', '-', '.', '\x80'};
    std::vector<std::string> s;
    for (int i = 0; i < 120; ++i) {
        std::string x;
        int len = static_cast<int>(rng() % 6);
        for (int k = 0; k < len; ++k) x += alphabet[rng() % sizeof alphabet];
        s.push_back(x);
    }
    auto less = util::natural_less;
    auto equiv = [&](const std::string& a, const std::string& b) { return !less(a, b) && !less(b, a); };
    for (const auto& a : s) {
        EXPECT_FALSE(less(a, a)) << a;
        for (const auto& b : s) {
            if (less(a, b)) {
                EXPECT_FALSE(less(b, a)) << a << " / " << b;
            }
            for (const auto& c : s) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c)) << a << " < " << b << " < " << c;
                }
                if (equiv(a, b) && equiv(b, c)) {
                    EXPECT_TRUE(equiv(a, c)) << a << " ~ " << b << " ~ " << c;
                }
            }
        }
    }
    std::vector<std::string> sorted = s;
    std::sort(sorted.begin(), sorted.end(), less);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), less));
}

}  // namespace
