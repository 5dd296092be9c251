/*
 * Builds small parts of the page model and turns PCIe link files into display text. read_link_gts
 * and read_link_width reduce sysfs text to numbers, with 0 for unknown. PcieLinks keeps four of
 * them per address, and pcie_link_text and pcie_link_max_extra word such numbers.
 */
#include "probe.h"

#include <cmath>
#include <utility>

#include "util.h"

namespace probe {

Row::Row(std::string name_, std::string value_, std::string note_, bool locked_, std::string live_,
         std::string extra_)
    : name(std::move(name_)),
      value(std::move(value_)),
      note(std::move(note_)),
      locked(locked_),
      live(std::move(live_)),
      extra(std::move(extra_)) {}

UsageBar::UsageBar(std::string label_, uint64_t used_, uint64_t total_, std::string note_, std::string live_)
    : label(std::move(label_)), used(used_), total(total_), note(std::move(note_)), live(std::move(live_)) {}

// A title, a subtitle or the diagram root's own label does not count as content.
bool Card::empty() const {
    return rows.empty() && chips.empty() && caches.empty() && cores.empty() && slots.empty() &&
           usage.empty() && diagram.children.empty() && hint.empty();
}

Page snap_hint_page(const std::string& title, const std::string& iface) {
    Page page;
    std::string hint = snap_hint(iface);
    if (hint.empty()) return page;
    page.headline = title;
    Card card;
    card.title = title;
    card.hint = std::move(hint);
    page.cards.push_back(std::move(card));
    return page;
}

double read_link_gts(const std::string& path) {
    double v = util::to_double(util::read_file(path), 0);
    // The finite test is there for infinity, which would pass v > 0.
    return std::isfinite(v) && v > 0 ? v : 0;
}

uint32_t read_link_width(const std::string& path) {
    uint64_t v = util::to_u64(util::read_file(path), 0);
    // Checked before narrowing: 65537 would otherwise become a width of 1.
    return v > 0xFFFFu ? 0u : static_cast<uint32_t>(v);
}

const PcieLink& PcieLinks::of(const std::string& address) {
    auto it = m_read.find(address);
    if (it != m_read.end()) return it->second;
    const std::string dir = "/sys/bus/pci/devices/" + address + "/";
    PcieLink l;
    l.cur_gts = read_link_gts(dir + "current_link_speed");
    l.max_gts = read_link_gts(dir + "max_link_speed");
    l.cur_width = read_link_width(dir + "current_link_width");
    l.max_width = read_link_width(dir + "max_link_width");
    // Map nodes do not move, so references returned earlier survive this insert. Failed reads are
    // kept too, as zeros.
    return m_read.emplace(address, l).first->second;
}

std::string pcie_link_text(double gts, unsigned int width) {
    if (!(gts > 0)) return std::string();
    // Lowest rate each generation runs at; sysfs writes 2.5, 5.0, 8.0, 16.0 ...
    // GT/s, and 7.9 rather than 8 keeps a rounded "7.99" in generation 3.
    static const struct {
        double min_gts;
        const char* generation;
    } GENERATIONS[] = {{63, "6.0"}, {31, "5.0"}, {15, "4.0"}, {7.9, "3.0"}, {4.9, "2.0"}, {2.4, "1.0"}};
    std::string text;
    // The table must stay in falling order, since the first match wins: 16.0 misses 63 and 31 and
    // meets 15, giving 4.0.
    for (const auto& g : GENERATIONS) {
        if (gts >= g.min_gts) {
            text = std::string("PCIe ") + g.generation;
            break;
        }
    }
    if (text.empty()) text = util::fmt_double(gts, 1) + " GT/s";
    // Lane counts are written without grouping, whatever a damaged file says.
    if (width != 0) text += " \u00D7" + std::to_string(width);
    return text;
}

std::string pcie_link_max_extra(double cur_gts, unsigned int cur_width, double max_gts, unsigned int max_width) {
    const std::string now = pcie_link_text(cur_gts, cur_width), max = pcie_link_text(max_gts, max_width);
    // The texts are compared, so 7.99 and 8.0 GT/s at equal width count as the same link. A link
    // at 8.0 ×8 with a maximum of 16.0 ×16 gives "max PCIe 4.0 ×16".
    if (now.empty() || max.empty() || max == now || max_gts < cur_gts || max_width < cur_width) return std::string();
    return "max " + max;
}

bool is_pci_address(const std::string& s) {
    if (s.size() < 12 || s.size() > 16) return false;
    // The length check above keeps this from wrapping and the indexes below in range. 0000:01:00.0
    // has 12 characters, so dom is 4, with colons at 4 and 7 and the dot at 10.
    const size_t dom = s.size() - 8;  // digits of the domain, before ":bb:dd.f"
    if (s[dom] != ':' || s[dom + 3] != ':' || s[dom + 6] != '.') return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (i != dom && i != dom + 3 && i != dom + 6 && util::hex_digit(s[i]) < 0) return false;
    return true;
}

}  // namespace probe
