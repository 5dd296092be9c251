// util: file access that never fails loudly, text helpers, number parsing
// and display formatting with the language's separators.
//
// Every procfs, sysfs, /dev and /etc path the program reads goes through the
// file readers below. They never report an error: a file that is missing,
// unreadable or not a regular file gives an empty text or list, and the
// caller decides what "empty" means (usually: no row).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace util {

// ---- File access -----------------------------------------------------------

// Whole content byte for byte (NULs and line ends kept). Empty when the file
// cannot be opened or is not a regular file (a FIFO, a device, a socket is
// never read, so nothing can block; below /sys, which holds no such files,
// the type is not asked, and a FIFO opened without waiting gives nothing
// either); what was read so far when reading stops early. At most
// MAX_FILE_BYTES are read.
std::string read_file_raw(const std::string& path);
// The bytes [offset, offset + max_bytes) of the file, fewer at its end;
// empty as read_file_raw is. Nothing at or past MAX_FILE_BYTES is read.
std::string read_file_range(const std::string& path, uint64_t offset, size_t max_bytes);
// The file as read_file_raw reads it, handed to `fn` in order in pieces of at
// most `chunk` bytes (nothing is kept). False when the file cannot be opened or
// is not a regular file; an empty file gives no piece.
bool read_file_chunks(const std::string& path, size_t chunk,
                      const std::function<void(const char* data, size_t n)>& fn);
// read_file_raw, then trim(): a sysfs value without newline, blanks and NULs.
std::string read_file(const std::string& path);
// Lines without their "\n" (a "\r" stays); empty lines kept; a last line
// without "\n" included; empty list when the file cannot be read.
std::vector<std::string> read_lines(const std::string& path);
// Entry names except "." and "..", only those starting with `prefix`,
// sorted by natural_less. Empty when the directory cannot be opened.
std::vector<std::string> list_dir(const std::string& path, const std::string& prefix = "");
// Exists and is a directory, links followed.
bool is_dir(const std::string& path);
// The path itself exists; a dangling symbolic link counts.
bool path_exists(const std::string& path);
// Can be opened read-only (opened with close-on-exec and closed at once).
bool readable(const std::string& path);
// Target of a symbolic link as stored (not resolved), at most 4095 bytes;
// empty when the path is no link.
std::string read_link_full(const std::string& path);
// Part of the link target after its last "/"; empty when no link.
std::string read_link_base(const std::string& path);
// The path with every link and "." / ".." resolved, as the program sees it
// (inside the fixture root when one is set); empty when it does not resolve.
std::string real_path(const std::string& path);
// open(2) of the path with O_CLOEXEC added, for device nodes that are queried
// by ioctl; -1 on failure. The caller closes the descriptor in the same function.
int open_path(const std::string& path, int flags);

// Writes all of `text` to the descriptor (retrying short writes, EINTR and,
// on a non-blocking descriptor, EAGAIN). False on any write error.
bool write_all(int fd, const std::string& text);

// Largest file read_file_raw reads (64 MiB); the rest is ignored.
constexpr std::size_t MAX_FILE_BYTES = 64u << 20;

// read_file_raw of a file of the user's own (the settings file), whose place
// comes from the environment: the path exactly as given, never below the
// fixture root, at most `max_bytes`.
std::string read_own_file(const std::string& path, std::size_t max_bytes);

// For tests only: from now on every absolute path given to the readers above
// is looked up below `root` ("" = the real file system), and symbolic links
// in it resolve as if `root` were "/" (an absolute target and ".." stay
// inside it). The program itself never calls this; there is no option and no
// environment variable for it.
void set_fixture_root(const std::string& root);
const std::string& fixture_root();
// For tests only: `watch` (when not null) is told every path, as given, that
// the readers above open or try to open: files (read_file_raw, read_file_range,
// read_file_chunks, read_file, read_lines, readable, open_path) and directories (list_dir).
using OpenWatch = void (*)(const std::string& path, bool directory, void* data);
void set_open_watch(OpenWatch watch, void* data);

// ---- Text ------------------------------------------------------------------

// Without leading and trailing NUL and white-space bytes.
std::string trim(const std::string& s);
// trim of the part [begin, end) of `s` (cut to its size), without copying
// the rest first.
std::string trim(const std::string& s, size_t begin, size_t end);
// Cut at every `sep`; empty fields kept ("" gives one empty field).
std::vector<std::string> split(const std::string& s, char sep);
std::string join(const std::vector<std::string>& parts, const std::string& sep);
// ASCII lower case, byte by byte; other bytes unchanged.
std::string lower(const std::string& s);
bool starts_with(const std::string& s, const std::string& prefix);
bool ends_with(const std::string& s, const std::string& suffix);
// The value of one hexadecimal digit ("0"-"9", "a"-"f", "A"-"F"); -1 for
// any other byte.
int hex_digit(char c);
// Not empty and nothing but the ASCII digits "0"-"9" (no sign, no blank).
bool all_digits(const std::string& s);
// A menu label without mnemonic marks: "_" dropped, "__" gives "_", and the
// bracketed mnemonic of a label whose words lack the letter ("关于(_A)",
// "परिचय (_A)") dropped whole with the blank before it.
std::string strip_mnemonic(const std::string& s);
// Natural order: runs of digits compare by value ("cpu2" < "cpu10"), other
// bytes as signed chars; texts that differ only in leading zeros are equal.
// A strict weak ordering, usable with std::sort.
bool natural_less(const std::string& a, const std::string& b);

// ---- Number parsing (trimmed text; `def` when empty or no digits) ----------

// Decimal. `def` also for a negative number and for a value out of range.
uint64_t to_u64(const std::string& s, uint64_t def);
// Decimal. `def` also for a value out of range.
int64_t to_i64(const std::string& s, int64_t def);
// As strtod in the "C" locale ("inf", "nan", exponents accepted).
double to_double(const std::string& s, double def);
// Hexadecimal with an optional "0x"/"0X"; a value above 32 bits gives
// 0xFFFFFFFF; `def` when no hex digit follows.
uint32_t parse_hex(const std::string& s, uint32_t def);

// ---- Display formatting (with the separators set below) --------------------

// Replaces the decimal separator when `decimal` is not empty, and the group
// separator always ("" switches grouping off). Initial: decimal ",", group ".".
void set_number_format(const std::string& decimal, const std::string& group);
const std::string& decimal_separator();
const std::string& group_separator();
// A "C"-locale number text ("-1234.5") with grouping and decimal separator.
std::string apply_format(const std::string& plain);

std::string fmt_int(uint64_t v);                      // 1,234,567
std::string fmt_double(double v, int decimals);       // -1,234.5
std::string fmt_percent(double v, int decimals);      // 12.3 %
std::string fmt_bytes(uint64_t bytes);                // 1.50 KiB
std::string fmt_bytes_pair(uint64_t used, uint64_t total);  // 1.00 / 2.00 GiB
// A byte rate as the storage and network pages show it: "—" below 1024
// bytes per second (and for a rate that is no number), else fmt_bytes of
// the whole bytes per second followed by "/s" (1.00 KiB/s).
std::string fmt_byte_rate(double bytes_per_second);
std::string fmt_hz(uint64_t hz);                      // 3.60 GHz; "" for 0
std::string fmt_khz(uint64_t khz);                    // fmt_hz(khz * 1000)
std::string fmt_mhz(double mhz);                      // "" for 0 or less
std::string fmt_duration(uint64_t seconds);           // 01:02:03, 1 d 01:01:01
std::string to_hex(uint32_t v, int digits);           // lower case, no "0x"

}  // namespace util
