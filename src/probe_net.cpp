// The network page: figures, interface selector, overview, and for the
// chosen interfaces the interface, wireless, addresses and statistics cards;
// the live refresh of counters, rates and wireless figures.
#include <glib.h>

#include <algorithm>

#include "i18n.h"
#include "probe.h"
#include "probe_net.h"
#include "util.h"

namespace probe {
namespace net {

namespace {

const char* const DASH = "\u2014";

double (*g_clock)() = nullptr;

std::string stats_dir(const std::string& name) { return CLASS_NET + "/" + name + "/statistics/"; }

// A counter file's number; false when the file is missing or holds no
// number, which is no reading at all (never a 0).
bool read_counter(const std::string& path, uint64_t& out) {
    const std::string text = util::read_file(path);
    if (!util::all_digits(text)) return false;
    // a number past 64 bits gives each parse its own default
    out = util::to_u64(text, 0);
    return out == util::to_u64(text, 1);
}

std::string state_text(const Iface& i) {
    if (i.operstate == "up") return tr("value.connected");
    if (i.operstate == "down") return tr("value.disconnected");
    if (i.operstate.empty() || i.operstate == "unknown") return tr("common.unknown");
    return i.operstate;
}

std::string duplex_text(const Iface& i) {
    if (i.duplex == "full") return tr("value.duplex_full");
    if (i.duplex == "half") return tr("value.duplex_half");
    if (i.duplex == "unknown") return tr("common.unknown");
    return i.duplex;
}

bool connected(const Iface& i) { return i.operstate == "up" && !i.loopback; }

// A physical link that is up: the links the Speed figure is about (veth
// pairs claim 10 Gbit/s, tun devices 10 Mbit/s, a bond the sum of its members).
bool physical_up(const Iface& i) { return i.operstate == "up" && !i.virtual_dev; }

// The noise column of /proc/net/wireless: 0 when the driver gives none, and
// -256 when it reports in dBm without a noise figure (the kernel prints its
// raw 0 minus 256). Neither is a measured noise level.
bool has_noise(const Wifi& w) { return w.noise != 0 && w.noise != -256; }

void add_iface_card(Page& page, const Iface& i) {
    Card c;
    c.title = i.name;
    c.subtitle = i.wireless ? tr("sec.wireless") : i.virtual_dev ? tr("f.type") : i.driver;
    auto add = [&c](const char* key, const std::string& value, const char* note, const std::string& extra) {
        std::string v = util::trim(value);
        if (!v.empty()) c.rows.emplace_back(tr(key), std::move(v), note, false, "", extra);
    };
    add("f.state", state_text(i), "operstate", "");
    add("f.mac", i.mac, "address", "");
    add("f.speed", speed_text(i.speed_mbit), "speed", "");
    add("f.duplex", duplex_text(i), "duplex", "");
    add("f.mtu", util::fmt_int(i.mtu), "mtu", "");
    add("f.driver", i.driver, "device/driver", "");
    add("f.firmware", i.firmware, "device/firmware_version", "");
    add("f.pci_address", i.pci, "PCI", "");
    add("f.carrier", tr(i.carrier ? "common.yes" : "common.no"), "carrier",
        i.carrier_up ? util::fmt_int(i.carrier_up) + "\u00d7 " + tr("f.state") : std::string());
    if (i.rx_queues || i.tx_queues)
        add("f.queue_count", util::fmt_int(i.rx_queues) + " / " + util::fmt_int(i.tx_queues), "queues", "RX / TX");
    if (i.tx_queue_len) add("f.queues_tx", util::fmt_int(i.tx_queue_len), "tx_queue_len", "");
    if (!i.master.empty()) add("f.master", i.master, "master", "");
    if (!i.bond_slaves.empty()) {
        add("f.mode", i.bond_mode, "bonding/mode", "");
        add("f.raid_devices", i.bond_slaves, "bonding/slaves", "");
    }
    if (!i.bridge_ports.empty()) add("f.port", i.bridge_ports, "brif", "");
    page.cards.push_back(std::move(c));
}

void add_wireless_card(Page& page, const Iface& i, const std::map<std::string, Wifi>& wifi) {
    auto it = wifi.find(i.name);
    if (it == wifi.end() || !it->second.ok) return;
    const Wifi& w = it->second;
    Card c;
    c.title = tr("sec.wireless");
    c.subtitle = i.name;
    const char* note = "/proc/net/wireless";
    c.rows.emplace_back(tr("f.link_quality"), util::fmt_double(w.quality, 0), note, false, "net.wq:" + i.name, "");
    c.rows.emplace_back(tr("f.signal_level"), util::fmt_double(w.level, 0) + " dBm", note, false, "net.wl:" + i.name,
                        "");
    if (has_noise(w))
        c.rows.emplace_back(tr("f.noise_level"), util::fmt_double(w.noise, 0) + " dBm", note, false, "", "");
    page.cards.push_back(std::move(c));
}

void add_addresses_card(Page& page, const Iface& i) {
    if (i.addrs4.empty() && i.addrs6.empty()) return;
    Card c;
    c.title = tr("sec.addresses");
    c.subtitle = i.name;
    for (size_t k = 0; k < i.addrs4.size(); ++k)
        c.rows.emplace_back("IPv4", i.addrs4[k], "getifaddrs", false, "", k < i.labels4.size() ? i.labels4[k] : "");
    for (const std::string& a : i.addrs6) c.rows.emplace_back("IPv6", a, "getifaddrs", false, "", "");
    if (!i.broadcast.empty() && i.broadcast != "00:00:00:00:00:00")
        c.rows.emplace_back(tr("f.link_broadcast"), i.broadcast, "broadcast", false, "", "");
    page.cards.push_back(std::move(c));
}

// The statistics card; seeds the interface's sample with the byte counters
// it shows, so that the first tick measures its rates from this collection.
void add_stats_card(Page& page, const Iface& i) {
    struct Counter {
        const char* key;
        const char* file;
    };
    static const Counter ERRORS[] = {
        {"f.rx_errors", "rx_errors"},   {"f.tx_errors", "tx_errors"},   {"f.rx_dropped", "rx_dropped"},
        {"f.tx_dropped", "tx_dropped"}, {"f.collisions", "collisions"},
    };
    const std::string dir = i.dir + "/statistics/";
    Card c;
    c.title = tr("sec.statistics");
    c.subtitle = i.name;
    auto add = [&c, &i](const char* key, const std::string& value, const char* live) {
        c.rows.emplace_back(tr(key), value, "statistics", false, live ? std::string(live) + ":" + i.name : "", "");
    };
    // an unreadable counter is unknown, not 0: the tick fills it in once it reads
    uint64_t rx = 0, tx = 0, rxp = 0, txp = 0;
    const bool rx_ok = read_counter(dir + "rx_bytes", rx), tx_ok = read_counter(dir + "tx_bytes", tx);
    const bool rxp_ok = read_counter(dir + "rx_packets", rxp), txp_ok = read_counter(dir + "tx_packets", txp);
    add("f.rx_bytes", rx_ok ? util::fmt_bytes(rx) : DASH, "net.rx");
    add("f.tx_bytes", tx_ok ? util::fmt_bytes(tx) : DASH, "net.tx");
    add("f.rate_rx", DASH, "net.rrate");
    add("f.rate_tx", DASH, "net.wrate");
    add("f.rx_packets", rxp_ok ? util::fmt_int(rxp) : DASH, "net.rxp");
    add("f.tx_packets", txp_ok ? util::fmt_int(txp) : DASH, "net.txp");
    for (const Counter& k : ERRORS) {
        uint64_t v = 0;
        if (read_counter(dir + k.file, v) && v != 0) add(k.key, util::fmt_int(v), nullptr);
    }
    if (rx_ok && tx_ok) last_stats()[i.name] = Last{rx, tx, now_seconds()};
    page.cards.push_back(std::move(c));
}

}  // namespace

std::map<std::string, Last>& last_stats() {
    static std::map<std::string, Last> store;
    return store;
}

double now_seconds() { return g_clock ? g_clock() : static_cast<double>(g_get_monotonic_time()) / 1e6; }

void set_clock(double (*clock)()) { g_clock = clock; }

}  // namespace net

Page collect_net(int index, Audience audience) {
    using net::Iface;
    std::vector<Iface> ifaces = net::scan_ifaces();
    // inside a snap without network-observe the interfaces are hidden: say so
    if (ifaces.empty()) return snap_hint_page(tr("tree.network"), "network-observe");
    const std::map<std::string, net::Wifi> wifi = net::read_wireless();
    const int n = static_cast<int>(ifaces.size());
    Page page;

    if (n > 1) {
        Selector& s = page.selector;
        s.label = tr("tree.network");
        s.options.push_back(tr("value.all"));
        s.values.push_back(-1);
        for (int k = 0; k < n; ++k) {
            s.options.push_back(ifaces[static_cast<size_t>(k)].name);
            s.values.push_back(k);
        }
        for (size_t k = 0; k < s.values.size(); ++k)
            if (s.values[k] == index) s.selected = static_cast<int32_t>(k);
    } else {
        index = -1;
    }

    uint64_t up = 0;
    int64_t fastest = 0;
    for (const Iface& i : ifaces) {
        if (net::connected(i)) ++up;
        if (net::physical_up(i)) fastest = std::max(fastest, i.speed_mbit);
    }
    page.headline = tr("tree.network");
    page.subline = I18n::instance().trf("summary.n_devices", n);
    page.stats.push_back({tr("value.connected"), util::fmt_int(up), "", ""});
    if (fastest > 0) page.stats.push_back({tr("f.speed"), net::speed_text(fastest), "", ""});

    Card overview;
    overview.title = tr("sec.overview");
    for (const Iface& i : ifaces) {
        Row r(i.name, "", i.driver.empty() ? i.dir : i.driver, false, "", "");
        r.cols.push_back(net::state_text(i));
        r.cols.push_back(net::speed_text(i.speed_mbit));
        r.cols.push_back(!i.addrs4.empty() ? i.addrs4.front() : !i.addrs6.empty() ? i.addrs6.front() : "");
        overview.rows.push_back(std::move(r));
    }
    page.cards.push_back(std::move(overview));

    std::vector<size_t> detail;
    if (index >= 0 && index < n) {
        detail.push_back(static_cast<size_t>(index));
    } else {
        // the report, which has no selector, details every interface
        for (size_t k = 0; k < ifaces.size(); ++k)
            if (audience == Audience::Report || net::connected(ifaces[k])) detail.push_back(k);
        if (detail.empty()) detail.push_back(0);
    }
    // a container host has hundreds of veth pairs up: the window's All view
    // details the first few, the selector reaches the others
    const bool cut = audience == Audience::Window && detail.size() > net::DETAIL_LIMIT;
    if (cut) detail.resize(net::DETAIL_LIMIT);
    for (size_t k : detail) {
        Iface& i = ifaces[k];
        net::read_details(i);
        net::add_iface_card(page, i);
        net::add_wireless_card(page, i, wifi);
        net::add_addresses_card(page, i);
        net::add_stats_card(page, i);
    }
    if (cut) {
        Card c;
        c.title = tr("sec.overview");
        c.hint = tr("msg.select_iface");
        page.cards.push_back(std::move(c));
    }
    return page;
}

void refresh_live_net(Page& page) {
    using namespace net;
    const double now = now_seconds();
    const std::map<std::string, Wifi> wifi = read_wireless();
    // each interface's byte counters are read once per tick
    struct Sample {
        uint64_t rx = 0, tx = 0;
        bool rx_ok = false, tx_ok = false;
    };
    std::map<std::string, Sample> fresh;
    auto sample = [&fresh](const std::string& name) -> const Sample& {
        auto it = fresh.find(name);
        if (it != fresh.end()) return it->second;
        Sample s;
        const std::string dir = stats_dir(name);
        s.rx_ok = read_counter(dir + "rx_bytes", s.rx);
        s.tx_ok = read_counter(dir + "tx_bytes", s.tx);
        return fresh.emplace(name, s).first->second;
    };
    for (Card& card : page.cards) {
        for (Row& row : card.rows) {
            const size_t colon = row.live.find(':');
            if (colon == std::string::npos) continue;
            const std::string kind = row.live.substr(0, colon), name = row.live.substr(colon + 1);
            if (!util::starts_with(kind, "net.")) continue;
            if (kind == "net.rx" || kind == "net.tx") {
                // a counter that cannot be read keeps its last text
                const Sample& s = sample(name);
                const bool rx = kind == "net.rx";
                if (rx ? s.rx_ok : s.tx_ok) row.value = util::fmt_bytes(rx ? s.rx : s.tx);
            } else if (kind == "net.rxp" || kind == "net.txp") {
                uint64_t v = 0;
                if (read_counter(stats_dir(name) + (kind == "net.rxp" ? "rx_packets" : "tx_packets"), v))
                    row.value = util::fmt_int(v);
            } else if (kind == "net.wq" || kind == "net.wl") {
                auto it = wifi.find(name);
                if (it == wifi.end() || !it->second.ok) continue;
                row.value = kind == "net.wq" ? util::fmt_double(it->second.quality, 0)
                                             : util::fmt_double(it->second.level, 0) + " dBm";
            } else if (kind == "net.rrate" || kind == "net.wrate") {
                auto prev = last_stats().find(name);
                if (prev == last_stats().end()) continue;
                const double dt = now - prev->second.t;
                if (!(dt > 0)) continue;
                const Sample& s = sample(name);
                const bool rx = kind == "net.rrate";
                // no reading is no rate; a counter that went back (a driver
                // reload, another interface under the name) gives none for
                // this tick, and the next one measures from the new count
                if (!(rx ? s.rx_ok : s.tx_ok)) {
                    row.value = DASH;
                    continue;
                }
                const uint64_t cur = rx ? s.rx : s.tx, old = rx ? prev->second.rx : prev->second.tx;
                row.value = util::fmt_byte_rate(cur > old ? static_cast<double>(cur - old) / dt : 0.0);
            }
        }
    }
    // Only whole readings become the next sample: while a counter file is
    // missing the last good one stays, so its return shows the average over
    // the gap instead of the whole counter as one tick's traffic.
    for (const auto& f : fresh)
        if (f.second.rx_ok && f.second.tx_ok) last_stats()[f.first] = Last{f.second.rx, f.second.tx, now};
}

}  // namespace probe
