#include "hw/ids.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "i18n.h"
#include "util.h"

namespace hw {

// Keys, within one PCI vendor: device; device << 32 | (subsystem vendor <<
// 16 | subsystem device); within one PCI base class: a class level tag
// (below) << 24 | the class code. USB: vendor; vendor << 16 | product.
struct Ids::Impl {
    // Names by key, sorted by key once filled. The ID files list their
    // entries in key order, so filling is appending; a key given twice keeps
    // its last name. The names point into the texts below (or at built-in
    // names), which live as long as the tables: no copy of each name.
    template <class Key>
    struct Table {
        std::vector<std::pair<Key, std::string_view>> rows;
        bool sorted = true;

        void add(Key key, std::string_view name) {
            if (!rows.empty() && key < rows.back().first) sorted = false;
            rows.emplace_back(key, name);
        }
        void finish() {
            if (!sorted)
                std::stable_sort(rows.begin(), rows.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
            sorted = true;
        }
        // The last name given to `key`; null when none.
        const std::string_view* find(Key key) const {
            auto it = std::upper_bound(rows.begin(), rows.end(), key,
                                       [](Key k, const auto& row) { return k < row.first; });
            return it == rows.begin() || (it - 1)->first != key ? nullptr : &(it - 1)->second;
        }
    };

    // pci.ids is looked up, not parsed whole: a page names a few dozen
    // devices out of some forty thousand. The file is read once in pieces
    // and cut into blocks, each from a top-level line (a vendor, a class,
    // anything else) to the next, of which only the places are kept; a
    // vendor's or a class's blocks are read and parsed on its first lookup.
    // Every block starts the parser afresh, so a name comes out as a parse
    // of the whole file gives it.
    struct Block {
        uint32_t key;  // vendor id, or CLASS_BLOCK | base class
        size_t begin, end;
    };
    static constexpr uint32_t CLASS_BLOCK = 1u << 16;
    // The names of one vendor (devices, subsystems) or one base class
    // (its own name, subclasses, interfaces), from all its blocks in file order.
    struct Names {
        std::string text;        // its blocks as read, which the names point into
        std::string_view name;   // the last non-empty one; empty when none
        Table<uint32_t> level1;  // device, or class_key(SubclassLevel)
        Table<uint64_t> level2;  // device << 32 | subsystem, or class_key(InterfaceLevel)
    };
    // Where pci.ids is read from: the file at pci_path, or without one
    // (from_text) the text in pci_memory.
    std::string pci_path;
    std::string pci_memory;
    bool pci_indexed = false;
    std::vector<Block> pci_blocks;  // sorted by key, file order among equal keys
    std::unordered_map<uint32_t, Names> pci_names;  // by block key, made on first lookup
    Table<uint32_t> pci_base_classes;  // the built-in names

    Table<uint32_t> usb_vendors;
    Table<uint32_t> usb_devices;
    std::string usb_parsed_text;
    // usb.ids is read and parsed on the first USB lookup: a machine without
    // USB devices never pays for it
    std::string usb_path;
    bool usb_parsed = false;
};

namespace {

// The ID file gives subclass 00 and interface 00 names of their own, whose
// plain codes coincide with their parent's (06 00 00 is the base class 06, the
// host bridge subclass and its interface 00 alike). Each level therefore has
// its own key space.
enum ClassLevel : uint32_t { BaseLevel = 0, SubclassLevel = 1, InterfaceLevel = 2 };

uint32_t class_key(ClassLevel level, uint32_t code) {
    uint32_t mask = level == BaseLevel ? 0xFF0000u : level == SubclassLevel ? 0xFFFF00u : 0xFFFFFFu;
    return static_cast<uint32_t>(level) << 24 | (code & mask);
}

struct ClassName {
    uint8_t base;
    const char* name;
};

const ClassName PCI_BASE_CLASSES[] = {
    {0x00, "Unclassified device"},
    {0x01, "Mass storage controller"},
    {0x02, "Network controller"},
    {0x03, "Display controller"},
    {0x04, "Multimedia controller"},
    {0x05, "Memory controller"},
    {0x06, "Bridge"},
    {0x07, "Communication controller"},
    {0x08, "Generic system peripheral"},
    {0x09, "Input device controller"},
    {0x0A, "Docking station"},
    {0x0B, "Processor"},
    {0x0C, "Serial bus controller"},
    {0x0D, "Wireless controller"},
    {0x0E, "Intelligent controller"},
    {0x0F, "Satellite communications controller"},
    {0x10, "Encryption controller"},
    {0x11, "Signal processing controller"},
    {0x12, "Processing accelerator"},
    {0x13, "Non-Essential Instrumentation"},
    {0x40, "Coprocessor"},
    {0xFF, "Unassigned class"},
};

// A row has either a translation key or a fixed English name.
struct UsbClassName {
    uint8_t cls;
    const char* key;
    const char* name;
};

const UsbClassName USB_CLASSES[] = {
    {0x00, "usbclass.per_interface", nullptr},
    {0x01, "tree.audio", nullptr},
    {0x02, "usbclass.communications", nullptr},
    {0x03, "value.input_device", nullptr},
    {0x05, "usbclass.physical", nullptr},
    {0x06, "usbclass.imaging", nullptr},
    {0x07, "usbclass.printer", nullptr},
    {0x08, "tree.storage", nullptr},
    {0x09, "usbclass.hub", nullptr},
    {0x0A, nullptr, "CDC Data"},
    {0x0B, "usbclass.smartcard", nullptr},
    {0x0D, "usbclass.content_security", nullptr},
    {0x0E, "usbclass.video", nullptr},
    {0x0F, "usbclass.healthcare", nullptr},
    {0x10, "usbclass.av", nullptr},
    {0x11, nullptr, "Billboard"},
    {0x12, nullptr, "USB Type-C Bridge"},
    {0x3C, nullptr, "I3C"},
    {0xDC, "usbclass.diagnostic", nullptr},
    {0xE0, "sec.wireless", nullptr},
    {0xEF, "usbclass.misc", nullptr},
    {0xFE, "usbclass.app_specific", nullptr},
    {0xFF, "usbclass.vendor_specific", nullptr},
};

// No entry of the real files comes near this; a longer line is damage (two
// lines run together, binary garbage) and is dropped whole.
constexpr size_t MAX_LINE = 4096;

// One line of an ID file, split into its tab depth and the rest.
struct Line {
    int depth = 0;
    const char* body = nullptr;
    size_t len = 0;
};

// Calls fn(line) for every line worth looking at: not empty (a lone CR
// counts as empty), not a comment, a body after the tabs. Lines that are too long or hold a NUL byte are
// handed over with `damaged` set, so the parser can forget the parent they
// might have belonged to.
template <class Fn>
void for_each_line(std::string_view text, size_t begin, size_t finish, Fn fn) {
    const char* p = text.data() + std::min(begin, text.size());
    const char* end = text.data() + std::min(finish, text.size());
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* e = nl ? nl : end;
        size_t n = static_cast<size_t>(e - p);
        if (n > 0 && p[n - 1] == '\r') --n;  // a file with CR LF line ends
        if (n > 0 && p[0] != '#') {
            Line l;
            while (static_cast<size_t>(l.depth) < n && p[l.depth] == '\t') ++l.depth;
            l.body = p + l.depth;
            l.len = n - static_cast<size_t>(l.depth);
            bool damaged = n > MAX_LINE || std::memchr(p, '\0', n) != nullptr;
            if (l.len > 0 || damaged) fn(l, damaged);
        }
        p = nl ? nl + 1 : end;
    }
}

// Exactly n hexadecimal digits at s (the caller made sure they are there).
bool hex_id(const char* s, size_t n, uint32_t& out) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        int d = util::hex_digit(s[i]);
        if (d < 0) return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The name after an id, without the white space around it.
std::string_view name_from(const char* s, size_t n) {
    size_t b = 0;
    while (b < n && space(s[b])) ++b;
    while (n > b && space(s[n - 1])) --n;
    return std::string_view(s + b, n - b);
}

// "id  name": an id of id_len hex digits followed by a blank (or the end of
// the line). False when the id is malformed; the name may come back empty.
bool split_id(const char* s, size_t n, size_t id_len, uint32_t& id, std::string_view& name) {
    if (n < id_len || (n > id_len && !blank(s[id_len])) || !hex_id(s, id_len, id)) return false;
    name = name_from(s + id_len, n - id_len);
    return true;
}

// Parses the lines [begin, end) of a pci.ids text, the parent of each line
// as a parse from `begin` on has it, and hands every entry to `sink`:
// vendor(id, name) and class_base(cls, name) (also with an empty name),
// device(vendor, id, name), subsystem(vendor, device, sub_vendor,
// sub_device, name), subclass(cls, sub, name) and interface(cls, sub,
// interface, name) (named ones only).
template <class Sink>
void scan_pci(std::string_view text, size_t begin, size_t end, Sink& sink) {
    // The parent of the next deeper line; -1 while there is none (at the
    // start, and after a parent line that could not be read, so that its
    // children are not filed under an earlier parent).
    int64_t vendor = -1, device = -1, cls = -1, subclass = -1;
    bool in_classes = false;
    std::string_view name;
    for_each_line(text, begin, end, [&](const Line& l, bool damaged) {
        if (damaged) {
            if (l.depth == 0) vendor = device = cls = subclass = -1;
            if (l.depth == 1) device = subclass = -1;
            return;
        }
        uint32_t id = 0;
        if (l.depth == 0) {
            vendor = device = cls = subclass = -1;
            if (l.len >= 3 && l.body[0] == 'C' && l.body[1] == ' ') {
                in_classes = true;
                if (split_id(l.body + 2, l.len - 2, 2, id, name)) {
                    cls = id;
                    sink.class_base(id, name);
                }
                return;
            }
            in_classes = false;
            if (split_id(l.body, l.len, 4, id, name)) {
                vendor = id;
                sink.vendor(id, name);
            }
            return;
        }
        if (l.depth == 1) {
            device = subclass = -1;
            if (!split_id(l.body, l.len, in_classes ? 2 : 4, id, name)) return;
            if (in_classes && cls >= 0) {
                subclass = id;
                if (!name.empty()) sink.subclass(static_cast<uint32_t>(cls), id, name);
            } else if (!in_classes && vendor >= 0) {
                device = id;
                if (!name.empty()) sink.device(static_cast<uint32_t>(vendor), id, name);
            }
            return;
        }
        if (l.depth != 2) return;
        if (in_classes) {
            if (subclass < 0 || !split_id(l.body, l.len, 2, id, name) || name.empty()) return;
            sink.interface(static_cast<uint32_t>(cls), static_cast<uint32_t>(subclass), id, name);
            return;
        }
        // "ssvv ssdd  name"
        uint32_t sv = 0, sd = 0;
        if (device < 0 || l.len < 9 || !blank(l.body[4]) || !hex_id(l.body, 4, sv) ||
            !hex_id(l.body + 5, 4, sd) || (l.len > 9 && !blank(l.body[9])))
            return;
        name = name_from(l.body + 9, l.len - 9);
        if (name.empty()) return;
        sink.subsystem(static_cast<uint32_t>(vendor), static_cast<uint32_t>(device), sv, sd, name);
    });
}

// What the parse of one top-level line names, if anything.
struct LineKey {
    bool found = false;
    uint32_t key = 0;
    void vendor(uint32_t id, std::string_view) { found = true, key = id; }
    void class_base(uint32_t cls, std::string_view) { found = true, key = Ids::Impl::CLASS_BLOCK | cls; }
    void device(uint32_t, uint32_t, std::string_view) {}
    void subsystem(uint32_t, uint32_t, uint32_t, uint32_t, std::string_view) {}
    void subclass(uint32_t, uint32_t, std::string_view) {}
    void interface(uint32_t, uint32_t, uint32_t, std::string_view) {}
};

// The blocks of a pci.ids text, fed in pieces as it is read: one for each
// top-level line that for_each_line hands over (comments and empty lines are
// none), reaching to the next one; keyed by the vendor or class its line
// names, the others (damaged, or naming nothing) left out, as they file no
// entry. A line may be cut at any byte between two pieces.
class PciIndexer {
public:
    explicit PciIndexer(std::vector<Ids::Impl::Block>& blocks) : m_blocks(blocks) {}

    void feed(const char* p, size_t n) {
        const char* end = p + n;
        while (p < end) {
            if (!m_in_line) {
                // Lines below a top-level line start with a tab and never end
                // a block: only the first byte of most lines is looked at.
                m_in_line = true;
                m_line_start = m_at;
                m_top = *p != '\t' && *p != '#';
                m_head.clear();
            }
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            const char* e = nl ? nl : end;
            if (m_top && m_head.size() < HEAD)
                m_head.append(p, std::min(static_cast<size_t>(e - p), HEAD - m_head.size()));
            const char* next = nl ? nl + 1 : end;
            m_at += static_cast<size_t>(next - p);
            p = next;
            if (nl) line_done();
        }
    }

    // After the last piece: the blocks sorted by key, file order among equal keys.
    void finish() {
        if (m_in_line) line_done();
        close_at(m_at);
        std::stable_sort(m_blocks.begin(), m_blocks.end(),
                         [](const Ids::Impl::Block& a, const Ids::Impl::Block& b) { return a.key < b.key; });
    }

private:
    // A top-level line of HEAD bytes or more is longer than MAX_LINE without
    // its CR: damaged, whatever follows.
    static constexpr size_t HEAD = MAX_LINE + 2;
    static constexpr size_t NONE = static_cast<size_t>(-1);

    void close_at(size_t at) {
        if (m_open != NONE) m_blocks[m_open].end = at;
        m_open = NONE;
    }

    void line_done() {
        m_in_line = false;
        if (!m_top) return;
        size_t n = m_head.size();
        if (n > 0 && n < HEAD && m_head[n - 1] == '\r') --n;
        if (n == 0) return;  // an empty line, or a lone CR
        close_at(m_line_start);
        if (m_head.size() >= HEAD) return;
        LineKey k;
        scan_pci(m_head, 0, m_head.size(), k);
        if (k.found) {
            m_open = m_blocks.size();
            m_blocks.push_back({k.key, m_line_start, NONE});
        }
    }

    std::vector<Ids::Impl::Block>& m_blocks;
    size_t m_open = NONE;       // index of the block still open
    size_t m_at = 0;            // offset of the next byte fed
    size_t m_line_start = 0;    // offset of the line being fed
    bool m_in_line = false;     // a line is being fed, its end not seen yet
    bool m_top = false;         // ... and it is a top-level line (or an empty one)
    std::string m_head;         // its first HEAD bytes at most, when m_top
};

// The text in memory is handed to the indexer in small pieces, so that the
// tests and the fuzzer cross the boundaries that reading a file meets every
// 64 KiB only.
constexpr size_t MEMORY_PIECE = 512;
constexpr size_t FILE_PIECE = 64 * 1024;

void index_pci(Ids::Impl& m) {
    m.pci_indexed = true;
    PciIndexer indexer(m.pci_blocks);
    if (!m.pci_path.empty()) {
        util::read_file_chunks(m.pci_path, FILE_PIECE, [&](const char* p, size_t n) { indexer.feed(p, n); });
    } else {
        const std::string& text = m.pci_memory;
        for (size_t at = 0; at < text.size(); at += MEMORY_PIECE)
            indexer.feed(text.data() + at, std::min(MEMORY_PIECE, text.size() - at));
    }
    indexer.finish();
}

// The bytes [begin, end) of pci.ids; fewer when the file has shrunk since it
// was indexed.
std::string pci_range(const Ids::Impl& m, size_t begin, size_t end) {
    if (!m.pci_path.empty()) return util::read_file_range(m.pci_path, begin, end - begin);
    return begin < m.pci_memory.size() ? m.pci_memory.substr(begin, end - begin) : std::string();
}

// The names of a vendor or a class, from its blocks, made on first use.
const Ids::Impl::Names& pci_names(Ids::Impl& m, uint32_t key) {
    if (!m.pci_indexed) index_pci(m);
    auto found = m.pci_names.find(key);
    if (found != m.pci_names.end()) return found->second;
    Ids::Impl::Names& names = m.pci_names[key];
    // Only the entries under the key's own line count: a file changed since
    // it was indexed may give a block another vendor's or class's lines.
    struct Fill {
        Ids::Impl::Names& n;
        uint32_t key;
        void vendor(uint32_t id, std::string_view name) {
            if (id == key && !name.empty()) n.name = name;
        }
        void class_base(uint32_t cls, std::string_view name) {
            if ((Ids::Impl::CLASS_BLOCK | cls) == key && !name.empty()) n.name = name;
        }
        void device(uint32_t vendor, uint32_t id, std::string_view name) {
            if (vendor == key) n.level1.add(id, name);
        }
        void subsystem(uint32_t vendor, uint32_t device, uint32_t sv, uint32_t sd, std::string_view name) {
            if (vendor == key) n.level2.add(static_cast<uint64_t>(device) << 32 | sv << 16 | sd, name);
        }
        void subclass(uint32_t cls, uint32_t sub, std::string_view name) {
            if ((Ids::Impl::CLASS_BLOCK | cls) == key) n.level1.add(class_key(SubclassLevel, cls << 16 | sub << 8), name);
        }
        void interface(uint32_t cls, uint32_t sub, uint32_t id, std::string_view name) {
            if ((Ids::Impl::CLASS_BLOCK | cls) == key)
                n.level2.add(class_key(InterfaceLevel, cls << 16 | sub << 8 | id), name);
        }
    } fill{names, key};
    auto from = std::lower_bound(m.pci_blocks.begin(), m.pci_blocks.end(), key,
                                 [](const Ids::Impl::Block& b, uint32_t k) { return b.key < k; });
    // All its blocks are read first and parsed after, so that the text the
    // names point into no longer moves.
    std::vector<std::pair<size_t, size_t>> parts;  // where each block lies in names.text
    for (auto b = from; b != m.pci_blocks.end() && b->key == key; ++b) {
        size_t at = names.text.size();
        names.text += pci_range(m, b->begin, b->end);
        parts.emplace_back(at, names.text.size());
    }
    for (const auto& part : parts) scan_pci(names.text, part.first, part.second, fill);
    names.level1.finish();
    names.level2.finish();
    return names;
}

void parse_usb(std::string file, Ids::Impl& m) {
    m.usb_parsed_text = std::move(file);
    const std::string& text = m.usb_parsed_text;
    int64_t vendor = -1;  // -1 outside a vendor block
    std::string_view name;
    for_each_line(text, 0, text.size(), [&](const Line& l, bool damaged) {
        uint32_t id = 0;
        if (l.depth == 0) {
            vendor = -1;
            if (!damaged && split_id(l.body, l.len, 4, id, name) && l.len >= 5) {
                vendor = id;
                m.usb_vendors.add(id, name);  // also when empty: its products still count
            }
            return;
        }
        if (damaged || l.depth != 1 || vendor < 0) return;
        if (l.len > 4 && split_id(l.body, l.len, 4, id, name) && !name.empty())
            m.usb_devices.add(static_cast<uint32_t>(vendor) << 16 | id, name);
    });
    m.usb_vendors.finish();
    m.usb_devices.finish();
}

template <class Table, class Key>
std::string find(const Table& table, Key key) {
    const std::string_view* name = table.find(key);
    return name ? std::string(*name) : std::string();
}

// The first of the usual places that holds a readable copy of `name`.
std::string find_ids_file(const std::string& name) {
    std::vector<std::string> dirs;
    if (const char* snap = std::getenv("SNAP")) {
        dirs.push_back(std::string(snap) + "/usr/share/hwdata");
        dirs.push_back(std::string(snap) + "/usr/share/misc");
    }
    for (const char* d : {"/usr/share/hwdata", "/usr/share/misc", "/usr/share", "/var/lib/usbutils",
                          "/usr/local/share/hwdata"})
        dirs.emplace_back(d);
    for (const auto& d : dirs) {
        std::string path = d + "/" + name;
        if (util::readable(path)) return path;
    }
    return std::string();
}

// The tables with usb.ids read and parsed, once.
const Ids::Impl& usb_tables(Ids::Impl& m) {
    if (!m.usb_parsed) {
        m.usb_parsed = true;
        if (!m.usb_path.empty()) parse_usb(util::read_file_raw(m.usb_path), m);
    }
    return m;
}

void seed_base_classes(Ids::Impl& m) {
    for (const auto& c : PCI_BASE_CLASSES) m.pci_base_classes.add(c.base, c.name);
    m.pci_base_classes.finish();
}

}  // namespace

Ids::Ids() : m_impl(std::make_unique<Impl>()) {}
Ids::Ids(Ids&&) noexcept = default;
Ids& Ids::operator=(Ids&&) noexcept = default;
Ids::~Ids() = default;

Ids& Ids::mutable_instance() {
    // Function-local: built once, also when the first calls race. Never
    // destroyed: freeing its hundred thousand names at exit only costs time.
    static Ids* ids = [] {
        Ids* i = new Ids();
        i->load();
        return i;
    }();
    return *ids;
}

const Ids& Ids::instance() { return mutable_instance(); }

void Ids::reload() { mutable_instance().load(); }

Ids Ids::from_text(const std::string& pci_ids, const std::string& usb_ids) {
    Ids ids;
    seed_base_classes(*ids.m_impl);
    ids.m_impl->pci_memory = pci_ids;
    ids.m_impl->usb_parsed = true;
    parse_usb(usb_ids, *ids.m_impl);
    return ids;
}

void Ids::load() {
    m_impl = std::make_unique<Impl>();
    seed_base_classes(*m_impl);
    m_impl->pci_path = find_ids_file("pci.ids");
    m_impl->usb_path = find_ids_file("usb.ids");
}

const std::string& Ids::pci_ids_path() const { return m_impl->pci_path; }
const std::string& Ids::usb_ids_path() const { return m_impl->usb_path; }

std::string Ids::pci_vendor(uint16_t vendor) const { return std::string(pci_names(*m_impl, vendor).name); }

std::string Ids::pci_device(uint16_t vendor, uint16_t device) const {
    return find(pci_names(*m_impl, vendor).level1, static_cast<uint32_t>(device));
}

std::string Ids::pci_subsystem(uint16_t sub_vendor, uint16_t sub_device, uint16_t vendor,
                               uint16_t device) const {
    uint64_t key = static_cast<uint64_t>(device) << 32 | static_cast<uint64_t>(sub_vendor) << 16 | sub_device;
    const std::string_view* name = pci_names(*m_impl, vendor).level2.find(key);
    return name ? std::string(*name) : pci_vendor(sub_vendor);
}

std::string Ids::pci_class(uint32_t class_code) const {
    const Impl::Names& names = pci_names(*m_impl, Impl::CLASS_BLOCK | (class_code >> 16 & 0xFFu));
    if (class_code & 0xFFu) {
        if (const std::string_view* name = names.level2.find(class_key(InterfaceLevel, class_code)))
            return std::string(*name);
    }
    if (const std::string_view* name = names.level1.find(class_key(SubclassLevel, class_code))) return std::string(*name);
    if (!names.name.empty()) return std::string(names.name);
    return find(m_impl->pci_base_classes, class_code >> 16 & 0xFFu);
}

std::string Ids::usb_vendor(uint16_t vendor) const { return find(usb_tables(*m_impl).usb_vendors, vendor); }

std::string Ids::usb_device(uint16_t vendor, uint16_t product) const {
    return find(usb_tables(*m_impl).usb_devices, static_cast<uint32_t>(vendor) << 16 | product);
}

std::string Ids::usb_class(uint8_t cls) const {
    for (const auto& c : USB_CLASSES)
        if (c.cls == cls) return c.key ? tr(c.key) : c.name;
    return std::string();
}

}  // namespace hw
