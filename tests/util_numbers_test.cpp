// Number parsing and display formatting of util.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "fixture_kit.h"
#include "util.h"

namespace {

// The fallback passed in is 7, so a 7 in the table means the text was refused. Blanks in front and
// text behind the digits are tolerated: "12abc" gives 12, and "0x10" stops at the x and gives 0. A
// minus sign is refused even for "-0", and a value one above the 64-bit maximum gives the fallback
// instead of wrapping or clamping.
TEST(UtilParse, Unsigned) {
    struct Case {
        const char* text;
        uint64_t want;
    } cases[] = {
        {" 42 \n", 42},  {"", 7},  {"abc", 7},  {"12abc", 12},  {"+5", 5},
        {"-1", 7},       {"-0", 7}, {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 7}, {"99999999999999999999999", 7}, {"0x10", 0}, {"- 3", 7},
        {"\0", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(util::to_u64(c.text, 7), c.want) << '"' << c.text << '"';
}

// Here 3 marks a refused text. Both ends of the int64_t range must parse exactly, while one step
// past either end falls back to 3.
TEST(UtilParse, Signed) {
    struct Case {
        const char* text;
        int64_t want;
    } cases[] = {
        {"-1", -1}, {" 17kB", 17}, {"", 3}, {"x", 3}, {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 3}, {"-9223372036854775808", INT64_MIN}, {"-9223372036854775809", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(util::to_i64(c.text, 3), c.want) << '"' << c.text << '"';
}

TEST(UtilParse, Double) {
    EXPECT_EQ(util::to_double("", 2.5), 2.5);
    EXPECT_EQ(util::to_double("x", 2.5), 2.5);
    EXPECT_EQ(util::to_double(" 1.25 GT/s", 0), 1.25);
    EXPECT_EQ(util::to_double("1e3", 0), 1000.0);
    // Overflow does not count as a parse failure: 1e999 lies beyond the range of double and must
    // give infinity, not the fallback 0.
    EXPECT_TRUE(std::isinf(util::to_double("1e999", 0)));
    // NaN compares unequal to itself, so EXPECT_EQ could not check this result.
    EXPECT_TRUE(std::isnan(util::to_double("nan", 0)));
    EXPECT_EQ(util::to_double("-0.5", 0), -0.5);
}

// The prefix is optional and the case of letters is free, but at least one digit must follow, so
// "0x" alone gives the fallback 9. Unlike to_u64, a value too large for the result clamps to
// 0xffffffff. A minus sign is refused in front of the digits and also after the prefix.
TEST(UtilParse, Hex) {
    struct Case {
        const char* text;
        uint32_t want;
    } cases[] = {
        {"0x10DE", 0x10de}, {"10de", 0x10de}, {"0X10de\n", 0x10de}, {"", 9}, {"0x", 9}, {"zz", 9},
        {"0xffffffff", 0xffffffffu}, {"0x100000000", 0xffffffffu}, {"ffffffffffffffffffffff", 0xffffffffu},
        {"-1", 9}, {"0x -5", 9}, {"c0ffee tail", 0xc0ffee},
    };
    for (const auto& c : cases) EXPECT_EQ(util::parse_hex(c.text, 9), c.want) << '"' << c.text << '"';
}

// The refused characters include the direct neighbours of the three digit ranges, such as '/' and
// ':' around '0' to '9', to catch a bound that is off by one. '\xb0' is negative where char is
// signed.
TEST(UtilParse, HexDigits) {
    const std::pair<char, int> hex[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                                        {'/', -1}, {':', -1}, {'@', -1}, {'G', -1}, {'`', -1},
                                        {'g', -1}, {'x', -1}, {'\0', -1}, {'\xb0', -1}};
    // The message prints the character code, because '\0' and '\xb0' would not be readable as
    // characters.
    for (const auto& h : hex) EXPECT_EQ(util::hex_digit(h.first), h.second) << int(h.first);
}

// Stricter than the parsers above: the whole text must be ASCII digits, with no sign, blank or
// trailing letter, and an empty text does not pass.
TEST(UtilParse, AllDigits) {
    const std::pair<const char*, bool> digits[] = {{"0", true}, {"0123456789", true}, {"", false},
                                                   {"-1", false}, {"+1", false}, {" 1", false},
                                                   {"1 ", false}, {"12a", false}, {"\xd9\xa3", false}};
    for (const auto& d : digits) EXPECT_EQ(util::all_digits(d.first), d.second) << '"' << d.first << '"';
}

// No Separators object is set up here, so the test depends on nothing earlier in the same process
// having left other separators in force.
TEST(UtilFormat, InitialSeparatorsAreCommaAndDot) {
    EXPECT_EQ(util::decimal_separator(), ",");
    EXPECT_EQ(util::group_separator(), ".");
    EXPECT_EQ(util::fmt_double(1234.5, 1), "1.234,5");
}

TEST(UtilFormat, SeparatorsOfEnglishGermanAndFrench) {
    struct Case {
        const char* decimal;
        const char* group;
        const char* i;  // fmt_int(1234567)
        const char* d;  // fmt_double(-1234.5, 1)
        const char* p;  // fmt_percent(12.345, 1)
    } cases[] = {
        {".", ",", "1,234,567", "-1,234.5", "12.3 %"},
        {",", ".", "1.234.567", "-1.234,5", "12,3 %"},
        {",", "\u202f", "1\u202f234\u202f567", "-1\u202f234,5", "12,3 %"},
        {",", "", "1234567", "-1234,5", "12,3 %"},
    };
    for (const auto& c : cases) {
        // Built inside the loop so that the row's pair is in force for the three calls below, and
        // gone before the next row builds its own.
        fixture::Separators sep(c.decimal, c.group);
        EXPECT_EQ(util::fmt_int(1234567), c.i);
        EXPECT_EQ(util::fmt_double(-1234.5, 1), c.d);
        EXPECT_EQ(util::fmt_percent(12.345, 1), c.p);
    }
}

TEST(UtilFormat, SetNumberFormatKeepsDecimalWhenEmpty) {
    fixture::Separators sep(".", ",");
    // The two arguments treat empty text differently: an empty decimal separator keeps the current
    // ".", while an empty group separator is accepted and turns grouping off.
    util::set_number_format("", "");
    EXPECT_EQ(util::decimal_separator(), ".");
    EXPECT_EQ(util::fmt_int(1234567), "1234567");
}

TEST(UtilFormat, Grouping) {
    fixture::Separators sep(".", ",");
    EXPECT_EQ(util::fmt_int(0), "0");
    EXPECT_EQ(util::fmt_int(123), "123");
    EXPECT_EQ(util::fmt_int(1000), "1,000");
    EXPECT_EQ(util::fmt_int(UINT64_MAX), "18,446,744,073,709,551,615");
    // Rounding has to come before grouping: -999.96 becomes -1000.0 at one decimal, and only then
    // has the fourth digit that calls for a separator.
    EXPECT_EQ(util::fmt_double(-999.96, 1), "-1,000.0");
    EXPECT_EQ(util::fmt_double(2.5, 0), "2");  // round half to even, as printf
    EXPECT_EQ(util::fmt_double(0.125, 2), "0.12");
    EXPECT_EQ(util::apply_format("+1234"), "+1,234");
}

// Scaled values below 10 get two decimals, those below 100 one, and larger ones none. Unit and
// decimals are chosen before rounding: 10239 / 1024 is just under 10 and prints as 10.00, and
// 1048575 stays in KiB as 1,024 instead of moving up to 1.00 MiB.
TEST(UtilFormat, Bytes) {
    fixture::Separators sep(".", ",");
    struct Case {
        uint64_t bytes;
        const char* want;
    } cases[] = {
        {0, "0 B"}, {1023, "1,023 B"}, {1024, "1.00 KiB"}, {1536, "1.50 KiB"},
        {10239, "10.00 KiB"}, {10240, "10.0 KiB"}, {1048575, "1,024 KiB"}, {1048576, "1.00 MiB"},
        {33554432, "32.0 MiB"}, {16106127360ull, "15.0 GiB"}, {UINT64_MAX, "16.0 EiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(util::fmt_bytes(c.bytes), c.want) << c.bytes;
}

// Both numbers share one unit, and above plain bytes they keep two decimals whatever their size,
// unlike fmt_bytes.
TEST(UtilFormat, BytePairs) {
    fixture::Separators sep(".", ",");
    EXPECT_EQ(util::fmt_bytes_pair(512, 1000), "512 / 1,000 B");
    EXPECT_EQ(util::fmt_bytes_pair(0, 0), "0 / 0 B");
    EXPECT_EQ(util::fmt_bytes_pair(1ull << 30, 2ull << 30), "1.00 / 2.00 GiB");
    EXPECT_EQ(util::fmt_bytes_pair(3ull << 30, 2ull << 30), "3.00 / 2.00 GiB");
    // The unit must come from the second value, as the first is zero. It stops at PiB here,
    // although 2048 PiB would be 2 EiB.
    EXPECT_EQ(util::fmt_bytes_pair(0, 2048ull << 50), "0.00 / 2,048.00 PiB");
}

// Rates under 1 KiB/s, negative ones and NaN all show a dash. The 1e30 row shows a cap: 15.6 EiB
// is about 1.8e19, just below the 64-bit limit that would print as 16.0.
TEST(UtilFormat, ByteRates) {
    fixture::Separators sep(".", ",");
    struct Case {
        double bps;
        const char* want;
    } cases[] = {
        {0, "\u2014"},           {1023.99, "\u2014"},          {-5, "\u2014"},
        {1024, "1.00 KiB/s"},     {1536.9, "1.50 KiB/s"},       {1572864, "1.50 MiB/s"},
        {1e30, "15.6 EiB/s"},     {std::nan(""), "\u2014"},
    };
    for (const auto& c : cases) EXPECT_EQ(util::fmt_byte_rate(c.bps), c.want) << c.bps;
}

// The unit is picked before rounding, so 999999999 Hz prints as 1,000 MHz and not as 1.00 GHz.
// Zero gives an empty text.
TEST(UtilFormat, Frequencies) {
    fixture::Separators sep(".", ",");
    struct Case {
        uint64_t hz;
        const char* want;
    } cases[] = {
        {0, ""}, {999, "999 Hz"}, {1000, "1 kHz"}, {999499, "999 kHz"}, {1000000, "1 MHz"},
        {800000000, "800 MHz"}, {999999999, "1,000 MHz"}, {1000000000, "1.00 GHz"}, {3600000000ull, "3.60 GHz"},
    };
    for (const auto& c : cases) EXPECT_EQ(util::fmt_hz(c.hz), c.want) << c.hz;
    EXPECT_EQ(util::fmt_khz(3600000), "3.60 GHz");
    EXPECT_EQ(util::fmt_khz(0), "");
    EXPECT_FALSE(util::fmt_khz(UINT64_MAX).empty());  // saturates instead of wrapping
    EXPECT_EQ(util::fmt_mhz(0), "");
    EXPECT_EQ(util::fmt_mhz(-5), "");
    EXPECT_EQ(util::fmt_mhz(std::nan("")), "");
    EXPECT_EQ(util::fmt_mhz(2400.0), "2.40 GHz");
    // This is half a hertz, which must round up to 1 Hz and not end as the empty text used for
    // zero.
    EXPECT_EQ(util::fmt_mhz(0.0000005), "1 Hz");
    // Far beyond any 64-bit count of hertz; the test asks only for some text and leaves its
    // wording open.
    EXPECT_FALSE(util::fmt_mhz(1e300).empty());
}

TEST(UtilFormat, DurationAndHex) {
    EXPECT_EQ(util::fmt_duration(0), "00:00:00");
    EXPECT_EQ(util::fmt_duration(59), "00:00:59");
    EXPECT_EQ(util::fmt_duration(86399), "23:59:59");
    EXPECT_EQ(util::fmt_duration(86400), "1 d 00:00:00");
    // 90061 is 86400 + 3600 + 60 + 1, one of each part. The day count appears only from 86400
    // seconds on.
    EXPECT_EQ(util::fmt_duration(90061), "1 d 01:01:01");
    EXPECT_EQ(util::to_hex(0x10de, 4), "10de");
    EXPECT_EQ(util::to_hex(5, 2), "05");
    // The width is a minimum: short values are padded with zeros, longer ones are never cut.
    EXPECT_EQ(util::to_hex(0x12345, 2), "12345");
    EXPECT_EQ(util::to_hex(0, 0), "0");
}

}  // namespace
