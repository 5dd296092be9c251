// EDID decoding: made-up base blocks for each rule, damaged input, and the
// 300 real EDIDs of the shared fixture folder against the edid-decode text
// stored beside each one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "drm_replay.h"
#include "edid_kit.h"
#include "fixture_kit.h"
#include "probe.h"
#include "probe_gpu.h"
#include "tabs.h"
#include "util.h"

namespace {

using edidkit::Block;

// Block leaves each byte that is not set at zero, so all four descriptor slots are empty here.
// That is why the mode, refresh rate and name are expected to be blank, and why the size has to
// come from bytes 21 and 22.
TEST(Edid, FixedFields) {
    Block b;
    // The maker is stored high byte first: 0x0443 splits into the five-bit groups 1, 2, 3. Product
    // and serial below are stored low byte first, so 0x34, 0x12 reads as 0x1234.
    b.set(8, 0x04).set(9, 0x43);              // A B C
    b.set(10, 0x34).set(11, 0x12);            // product 0x1234
    b.set(12, 0x78).set(13, 0x56).set(14, 0x34).set(15, 0x12);
    // The year byte counts from 1990, so 30 gives 2020.
    b.set(16, 42).set(17, 30);                // week 42 of 2020
    b.set(18, 1).set(19, 4);
    b.set(21, 60).set(22, 34);
    probe::Edid e = probe::parse_edid(b.bytes());
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.vendor, "ABC");
    EXPECT_EQ(e.product, 0x1234);
    EXPECT_EQ(e.serial_num, 0x12345678u);
    EXPECT_EQ(e.week, 42);
    EXPECT_EQ(e.year, 2020);
    EXPECT_EQ(e.version, 1);
    EXPECT_EQ(e.revision, 4);
    EXPECT_EQ(e.width_mm, 600);  // centimetres without a detailed timing
    EXPECT_EQ(e.height_mm, 340);
    EXPECT_EQ(e.bytes, 128u);
    EXPECT_EQ(e.extensions, 0);
    EXPECT_EQ(e.h_active, 0);
    EXPECT_EQ(e.refresh_hz, 0);
    EXPECT_EQ(e.name, "");

    // Plain addition would turn this byte into 1990; the parser has to treat 0 as no year.
    b.set(17, 0);
    EXPECT_EQ(probe::parse_edid(b.bytes()).year, 0) << "year byte 0 gives no year";
}

// Each letter is a five-bit number with A = 1 and Z = 26. 0x4c2d gives 19, 1, 13, which is SAM. A
// single number outside 1 to 26 empties the whole maker: 0x6f5a starts with 27, and 0x0440 ends in
// 0 after a valid A and B.
TEST(Edid, ManufacturerLetters) {
    const struct {
        uint8_t hi, lo;
        const char* letters;
    } cases[] = {
        {0x04, 0x43, "ABC"}, {0x4c, 0x2d, "SAM"}, {0x1e, 0x6d, "GSM"}, {0x10, 0xac, "DEL"},
        {0x6b, 0x5a, "ZZZ"}, {0xeb, 0x5a, "ZZZ"},  // bit 15 is ignored
        {0x00, 0x00, ""},    {0x6f, 0x5a, ""},     // a letter of 27
        {0x04, 0x40, ""},                          // the last letter is 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        EXPECT_EQ(probe::edid_vendor(c.hi, c.lo), c.letters);
    }
    // an invalid maker leaves the rest decoded
    Block b;
    // The maker bytes 8 and 9 stay 0 here, which is the invalid case from the table above. Byte
    // 127 is not filled in either, so ok must not depend on a matching checksum.
    b.set(10, 7);
    probe::Edid e = probe::parse_edid(b.bytes());
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.vendor, "");
    EXPECT_EQ(e.product, 7);
}

TEST(Edid, DetailedTimings) {
    // 148.5 MHz, 1920 + 280 by 1080 + 45: 60 Hz, 597 x 336 mm
    Block b;
    // These 600 x 340 mm differ on purpose from the timing's 597 x 336, so the size checks show
    // which source was used.
    b.set(21, 60).set(22, 34);
    b.timing(0, 14850, 1920, 280, 1080, 45, 597, 336);
    probe::Edid e = probe::parse_edid(b.bytes());
    EXPECT_EQ(e.h_active, 1920);
    EXPECT_EQ(e.v_active, 1080);
    EXPECT_FALSE(e.interlaced);
    // 148,500,000 / (2200 * 1125) = 60, with blanking counted in both totals.
    EXPECT_DOUBLE_EQ(e.refresh_hz, 60.0);
    EXPECT_EQ(e.width_mm, 597);  // the timing's image size replaces the centimetres
    EXPECT_EQ(e.height_mm, 336);
    // sqrt(597² + 336²) is about 685.06 mm, and divided by 25.4 that is 26.97 inches.
    EXPECT_NEAR(probe::edid_diagonal_inches(e), 26.97, 0.005);

    // a display descriptor first: the timing comes from the second; a third
    // timing changes nothing, not even the size
    Block c;
    // text() zeroes the slot's first two bytes. A pixel clock of 0 is what tells a display
    // descriptor from a timing, so slot 0 must be passed over when the mode is looked for.
    c.text(0, 0xFC, "NAME");
    c.timing(1, 10800, 1280, 408, 1024, 42, 376, 301);
    c.timing(2, 14850, 1920, 280, 1080, 45, 597, 336);
    e = probe::parse_edid(c.bytes());
    EXPECT_EQ(e.h_active, 1280);
    EXPECT_EQ(e.v_active, 1024);
    // 108,000,000 / (1688 * 1066) is about 60.02.
    EXPECT_NEAR(e.refresh_hz, 60.02, 0.005);
    EXPECT_EQ(e.width_mm, 376);

    // a timing without active size gives its image size and no mode; the
    // next timing still gives the mode
    Block d;
    // Mode and image size are taken independently, each from the first timing that has one. Slot 0
    // supplies 510 x 290 mm, slot 1 the mode, and the zero size in slot 1 must not overwrite the
    // size already found.
    d.timing(0, 14850, 0, 280, 0, 45, 510, 290);
    d.timing(1, 14850, 1920, 280, 1080, 45, 0, 0);
    e = probe::parse_edid(d.bytes());
    EXPECT_EQ(e.h_active, 1920);
    EXPECT_EQ(e.width_mm, 510);
    EXPECT_EQ(e.height_mm, 290);

    // image sizes above 255 mm and active sizes above 255 use the high nibbles
    Block big;
    // 3840 is 0xF00: its low byte is 0, so a parser that dropped the high nibble would read no
    // width at all. The rate is 594,000,000 / (4400 * 2250) = 60.
    big.timing(0, 59400, 3840, 560, 2160, 90, 1872, 1053);
    e = probe::parse_edid(big.bytes());
    EXPECT_EQ(e.h_active, 3840);
    EXPECT_EQ(e.v_active, 2160);
    EXPECT_DOUBLE_EQ(e.refresh_hz, 60.0);
    EXPECT_EQ(e.width_mm, 1872);
    EXPECT_EQ(e.height_mm, 1053);
}

TEST(Edid, InterlacedModeGivesTheFrame) {
    // 1920x1080i at 74.25 MHz: 540 active and 22 blank lines a field
    Block b;
    // Flag 0x80 marks the timing as interlaced, and the vertical numbers then describe one field.
    // A field lasts 562.5 lines, not 540 + 22 = 562, because the frame has an odd total of 1125.
    // 74,250,000 / (2200 * 562.5) is 60, while 562 lines would give about 60.05 and fail the tight
    // tolerance.
    b.timing(0, 7425, 1920, 280, 540, 22, 160, 90, 0x80);
    probe::Edid e = probe::parse_edid(b.bytes());
    EXPECT_TRUE(e.interlaced);
    EXPECT_EQ(e.h_active, 1920);
    EXPECT_EQ(e.v_active, 1080) << "the frame, not one field";
    EXPECT_NEAR(e.refresh_hz, 60.0, 1e-9) << "fields per second, as edid-decode counts them";
    // Only the horizontal blanking changes: a line of 2640 pixels gives 74,250,000 / (2640 *
    // 562.5) = 50.
    b.timing(0, 7425, 1920, 720, 540, 22, 160, 90, 0x80);
    EXPECT_NEAR(probe::parse_edid(b.bytes()).refresh_hz, 50.0, 1e-9);
}

TEST(Edid, DescriptorTexts) {
    const struct {
        const char* what;
        std::string bytes;  // the 13 text bytes
        const char* text;
    } cases[] = {
        {"13 characters, no line feed", "ABCDEFGHIJKLM", "ABCDEFGHIJKLM"},
        {"line feed and blank padding", "DELL U2720Q\n ", "DELL U2720Q"},
        {"trailing blanks", "HP 24   \n    ", "HP 24"},
        {"leading blanks", "  LG TV\n     ", "LG TV"},
        {"NUL padding", std::string("AOC\0\0\0\0\0\0\0\0\0\0", 13), "AOC"},
        {"bytes that are not printable ASCII", "A\tB\x7f\xc3\xa9\x01Z\n    ", "ABZ"},
        {"text after the line feed", "ONE\nTWO      ", "ONE"},
        {"empty", "\n            ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Block::text() cuts or pads anything that is not 13 bytes long. Exact length guarantees
        // that the parser sees the bytes of the table unchanged, including the row without a line
        // feed.
        ASSERT_EQ(c.bytes.size(), 13u);
        Block b;
        // Name and serial text get the same bytes, so both tags are held to the same clean-up
        // rules.
        b.text(1, 0xFC, c.bytes);
        b.text(2, 0xFF, c.bytes);
        // This comes last, where it would replace the earlier texts if its tag were taken for a
        // name or a serial.
        b.text(3, 0xFE, "IGNORED");  // an alphanumeric string: neither name nor serial
        probe::Edid e = probe::parse_edid(b.bytes());
        EXPECT_EQ(e.name, c.text);
        EXPECT_EQ(e.serial_text, c.text);
    }
    // a later descriptor with the same tag replaces the earlier text, unless
    // it is blank: monitors pad unused descriptors with empty names
    Block b;
    b.text(0, 0xFC, "FIRST\n");
    b.text(1, 0xFC, "SECOND\n");
    // Both blank forms are tried after SECOND: a line feed at once, and blanks before the line
    // feed that text() appends.
    b.text(2, 0xFC, "\n");
    b.text(3, 0xFC, "   ");
    EXPECT_EQ(probe::parse_edid(b.bytes()).name, "SECOND");
    Block blank_first;
    // The reverse order: a blank text in front must not stop a later one from being taken.
    blank_first.text(0, 0xFF, "   ");
    blank_first.text(1, 0xFF, "LCD4219      ");
    EXPECT_EQ(probe::parse_edid(blank_first.bytes()).serial_text, "LCD4219");
}

TEST(Edid, SizeAndExtensions) {
    Block b;
    // Byte 126 declares the number of extension blocks. The extension count follows this byte and
    // not the length of the data: the lone base block below still reports 1, while bytes reports
    // what was really passed in.
    b.set(126, 1);
    std::string two = b.bytes() + std::string(128, '\x5a');
    probe::Edid e = probe::parse_edid(two);
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.bytes, 256u);
    EXPECT_EQ(e.extensions, 1);
    // the extension block has no other effect
    probe::Edid base = probe::parse_edid(b.bytes());
    EXPECT_EQ(base.bytes, 128u);
    EXPECT_EQ(base.extensions, 1);
    EXPECT_EQ(base.name, e.name);
    EXPECT_EQ(base.h_active, e.h_active);
}

TEST(Edid, DamagedInputGivesNoRecord) {
    Block b;
    b.timing(0, 14850, 1920, 280, 1080, 45, 597, 336);
    std::string good = b.bytes();
    EXPECT_TRUE(probe::parse_edid(good).ok);

    std::string wrong_header = good;
    // Only the last header byte is wrong, so all eight have to be compared.
    wrong_header[7] = 0x01;
    // 127 bytes is one short of a base block. The last two cases are long enough and must fail on
    // their header alone.
    const std::string cases[] = {"", good.substr(0, 127), good.substr(0, 8), wrong_header, std::string(128, '\0'),
                                 std::string(4096, '\xff')};
    for (const std::string& raw : cases) {
        SCOPED_TRACE(raw.size());
        probe::Edid e = probe::parse_edid(raw);
        EXPECT_FALSE(e.ok);
        EXPECT_EQ(e.bytes, 0u);
        EXPECT_EQ(e.vendor, "");
        EXPECT_EQ(e.h_active, 0);
    }
    // random bytes behind a valid header: decoded, every text printable
    std::mt19937 rng(20261221);
    for (int i = 0; i < 2000; ++i) {
        std::string raw = good.substr(0, 8);
        // With 0 to 599 bytes after the header, the input is 8 to 607 bytes long, so rounds fall
        // on both sides of the 128-byte limit.
        size_t n = rng() % 600;
        for (size_t k = 0; k < n; ++k) raw += static_cast<char>(rng() & 0xFF);
        probe::Edid e = probe::parse_edid(raw);
        ASSERT_EQ(e.ok, raw.size() >= 128);
        for (const std::string& s : {e.name, e.serial_text, e.vendor})
            for (char ch : s) ASSERT_TRUE(ch >= 0x20 && ch <= 0x7e) << int(static_cast<unsigned char>(ch));
        // Random timings can have zero totals or a zero clock; the rate must come out as a number,
        // not as infinity or NaN from a division by zero.
        ASSERT_GE(e.refresh_hz, 0);
        ASSERT_TRUE(std::isfinite(e.refresh_hz));
    }
}

// ---- The real EDIDs -------------------------------------------------------------

// Fields compared, in the order of the agreement table.
const char* const FIELDS[] = {"manufacturer", "product", "serial", "week", "year", "version", "size mm",
                              "mode",         "refresh", "name",    "serial text", "extensions", "diagonal"};

// Counts per field: agreeing, differing, and not stated by edid-decode (a
// masked serial, no name descriptor).
struct Tally {
    // The index is the field's position in FIELDS, so these sizes, the numbers passed to check()
    // and the loop that prints the table have to change together with that list.
    int agree[13] = {};
    int differ[13] = {};
    int unstated[13] = {};
    std::vector<std::string> mismatches;

    // Both sides are compared as text, so the caller must format them alike. An unstated field is
    // only counted, and whatever was passed as its values is ignored.
    void check(int field, const std::string& id, bool stated, const std::string& ours, const std::string& theirs) {
        if (!stated) {
            ++unstated[field];
        } else if (ours == theirs) {
            ++agree[field];
        } else {
            ++differ[field];
            mismatches.push_back(id + " " + FIELDS[field] + ": ours '" + ours + "', edid-decode '" + theirs + "'");
        }
    }
    int total_agree() const {
        int n = 0;
        for (int a : agree) n += a;
        return n;
    }
    // Unstated fields are left out, so they can neither fail the test nor improve the ratio.
    int total_compared() const {
        int n = total_agree();
        for (int d : differ) n += d;
        return n;
    }
};

std::string str(int v) { return std::to_string(v); }

TEST(EdidFixtures, AgreeWithEdidDecode) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    const std::string dir = fixture::shared("edid");
    std::vector<std::string> bins = fixture::shared_files("edid", ".bin");
    // Without a fixed count, an empty or half-copied folder would pass with nothing compared.
    ASSERT_EQ(bins.size(), 300u);
    Tally t;
    for (const std::string& bin : bins) {
        const std::string id = bin.substr(0, bin.size() - 4);
        const std::string raw = util::read_file_raw(dir + "/" + bin);
        const edidkit::Decoded want = edidkit::parse_decoded_text(util::read_file_raw(dir + "/" + id + ".txt"));
        // Stops on a text without a version line; its missing fields would otherwise just raise
        // the "not stated" counts.
        ASSERT_TRUE(want.parsed) << id;
        const probe::Edid e = probe::parse_edid(raw);
        ASSERT_TRUE(e.ok) << id;
        EXPECT_EQ(e.bytes, raw.size());

        t.check(0, id, want.vendor.has_value(), e.vendor, want.vendor.value_or(""));
        // The fallback -1 is formatted but not compared, since check() returns to the unstated
        // count first. The same holds for the other fallbacks below.
        t.check(1, id, want.product.has_value(), str(e.product), str(want.product.value_or(-1)));
        t.check(2, id, want.serial.has_value(), std::to_string(e.serial_num), std::to_string(want.serial.value_or(0)));
        // the week edid-decode names, or none (a model year, week 0)
        t.check(3, id, want.year.has_value(), e.week >= 1 && e.week <= 53 ? str(e.week) : "-",
                want.week ? str(*want.week) : "-");
        t.check(4, id, want.year.has_value(), str(e.year), str(want.year.value_or(0)));
        t.check(5, id, want.version.has_value(), str(e.version) + "." + str(e.revision), want.version.value_or(""));
        t.check(6, id, want.width_mm.has_value(), str(e.width_mm) + "x" + str(e.height_mm),
                str(want.width_mm.value_or(0)) + "x" + str(want.height_mm.value_or(0)));
        t.check(7, id, want.h_active.has_value(),
                str(e.h_active) + "x" + str(e.v_active) + (e.interlaced ? "i" : ""),
                str(want.h_active.value_or(0)) + "x" + str(want.v_active.value_or(0)) + (want.interlaced ? "i" : ""));
        // edid-decode prints six decimals (the old layout only the totals)
        char ours[32], theirs[32];
        // Both rates go through the same format, which turns the comparison of two doubles into
        // one of six decimals.
        std::snprintf(ours, sizeof ours, "%.6f", e.refresh_hz);
        std::snprintf(theirs, sizeof theirs, "%.6f", want.refresh_hz.value_or(0));
        t.check(8, id, want.refresh_hz.has_value(), ours, theirs);
        t.check(9, id, want.name.has_value(), e.name, want.name.value_or(""));
        t.check(10, id, want.serial_text.has_value(), e.serial_text, want.serial_text.value_or(""));
        t.check(11, id, want.extensions.has_value(), str(e.extensions), str(want.extensions.value_or(-1)));
        // the diagonal from the image size edid-decode gives
        if (want.width_mm && want.height_mm && *want.width_mm && *want.height_mm) {
            // For 597 x 336 mm this is 26.97, compared as "27.0".
            double d = std::sqrt(double(*want.width_mm) * *want.width_mm + double(*want.height_mm) * *want.height_mm) / 25.4;
            std::snprintf(ours, sizeof ours, "%.1f", probe::edid_diagonal_inches(e));
            std::snprintf(theirs, sizeof theirs, "%.1f", d);
            t.check(12, id, true, ours, theirs);
        } else {
            t.check(12, id, false, "", "");
        }
    }
    std::ostringstream table;
    table << "field          agree  differ  not stated\n";
    for (int f = 0; f < 13; ++f) {
        char line[96];
        std::snprintf(line, sizeof line, "%-13s  %5d  %6d  %10d\n", FIELDS[f], t.agree[f], t.differ[f], t.unstated[f]);
        table << line;
    }
    table << t.total_agree() << "/" << t.total_compared() << " fields agree on " << bins.size() << " EDIDs\n";
    // Printed before the failures are raised, so the summary is there in a failing run as well.
    std::cout << table.str();
    // ADD_FAILURE does not end the test, so every mismatch is reported in one run.
    for (const std::string& m : t.mismatches) ADD_FAILURE() << m;
    EXPECT_EQ(t.total_agree(), t.total_compared());
}

// The same EDIDs on the connectors of one adapter: the monitor cards show
// what edid-decode says, in the page's own formats.
TEST(EdidFixtures, MonitorCardsShowWhatEdidDecodeSays) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    // The rows are looked up below by their English names, so the language has to be set before
    // the page is collected.
    tabs::apply_language("en");
    const std::string dir = fixture::shared("edid");
    std::vector<std::string> bins = fixture::shared_files("edid", ".bin");
    ASSERT_EQ(bins.size(), 300u);
    fixture::Tree t;
    fixture::DrmCard card(t, "card0", "0000:00:02.0", "i915", 0x8086, 0x9a49);
    std::vector<edidkit::Decoded> want;
    std::vector<size_t> sizes;
    for (size_t i = 0; i < bins.size(); ++i) {
        const std::string port = "DP-" + std::to_string(i + 1);
        const std::string raw = util::read_file_raw(dir + "/" + bins[i]);
        sizes.push_back(raw.size());
        // Every port lists the same mode, so for a monitor with another size the mode check passes
        // only if the page takes it from the EDID.
        card.connector(port, "connected\n", "1920x1080\n");
        card.card_file("card0-" + port + "/edid", raw);
        // Taking 12 characters relies on every file name being a 12-character id followed by
        // ".bin".
        want.push_back(edidkit::parse_decoded_text(util::read_file_raw(dir + "/" + bins[i].substr(0, 12) + ".txt")));
    }
    fixture::Root root(t.root());
    probe::Page page = probe::collect_gpu(-1);
    // These point into page.cards, so page must stay alive and unchanged while they are used.
    std::vector<const probe::Card*> monitors;
    for (const probe::Card& c : page.cards)
        if (c.title == "Monitor") monitors.push_back(&c);
    // Cards and files are paired by index below, which needs equal counts.
    ASSERT_EQ(monitors.size(), bins.size());

    int agree = 0, compared = 0;
    // Unlike Tally::check(), this counts every call as compared, so callers first test that
    // edid-decode states the field.
    auto check = [&](const std::string& id, const char* what, const std::string& ours, const std::string& theirs) {
        ++compared;
        if (ours == theirs)
            ++agree;
        else
            ADD_FAILURE() << id << " " << what << ": ours '" << ours << "', edid-decode '" << theirs << "'";
    };
    for (size_t i = 0; i < bins.size(); ++i) {
        const std::string id = bins[i].substr(0, 12);
        const edidkit::Decoded& d = want[i];
        // Maps a row's name to its value and extra text. Looking up a row that the card lacks
        // yields two empty strings, which shows up as a mismatch and not as a crash.
        std::map<std::string, std::pair<std::string, std::string>> rows;
        for (const probe::Row& r : monitors[i]->rows) rows[r.name] = {r.value, r.extra};
        // Confirms the pairing by index: the cards must follow the port numbers, with DP-2 before
        // DP-10, where a plain text sort would put DP-10 first.
        ASSERT_EQ(monitors[i]->subtitle, "DP-" + std::to_string(i + 1));
        if (d.vendor) check(id, "manufacturer", rows["Manufacturer"].first, *d.vendor);
        if (d.product) {
            char hex[8];
            // Four digits with leading zeros: product 7 is expected as "0007".
            std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(*d.product));
            check(id, "product", rows["Product ID"].first, hex);
        }
        if (d.name) check(id, "name", rows.count("Model") ? rows["Model"].first : "", *d.name);
        if (d.year) {
            check(id, "year", rows["Date"].first, std::to_string(*d.year));
            // A missing week, or one outside 1 to 53, must leave the extra text empty.
            check(id, "week", rows["Date"].second,
                  d.week && *d.week >= 1 && *d.week <= 53 ? "week " + std::to_string(*d.week) : "");
        }
        if (d.h_active) {
            check(id, "mode", rows["Screen size"].first,
                  std::to_string(*d.h_active) + " \u00d7 " + std::to_string(*d.v_active) + (d.interlaced ? "i" : ""));
            check(id, "refresh", rows["Screen size"].second, util::fmt_double(d.refresh_hz.value_or(0), 0) + " Hz");
        }
        if (d.width_mm && *d.width_mm && *d.height_mm)
            check(id, "size mm", rows["Physical size"].second,
                  std::to_string(*d.width_mm) + " \u00d7 " + std::to_string(*d.height_mm) + " mm");
        if (d.version) check(id, "version", rows["EDID version"].first, *d.version);
        // Checked for every monitor, because the expected value is the length of the file and not
        // something edid-decode states.
        check(id, "size", rows["EDID size"].first, std::to_string(sizes[i]) + " B");  // the file's

        // The reader sets 0 when a parsed text has no extension line, so that case is compared as
        // well and expects an empty extra text; 1 expects "1 × 128 B".
        if (d.extensions)
            check(id, "extensions", rows["EDID size"].second,
                  *d.extensions ? std::to_string(*d.extensions) + " \u00d7 128 B" : "");
    }
    std::cout << agree << "/" << compared << " monitor card fields agree on " << bins.size() << " EDIDs\n";
    EXPECT_EQ(agree, compared);
}

}  // namespace
