// Privileged data: collection as root, the transfer text, and what the
// window instance makes of the child's text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixture_kit.h"
#include "hw/nvme.h"
#include "hw/root_data.h"
#include "util.h"

namespace {

using Strings = std::vector<std::string>;

// Turns a module into a list of texts, so one comparison covers all fifteen fields and a failure
// prints both sides. A field added to the module must be added here too, or the round trip tests
// will not notice its loss.
Strings fields(const hw::MemoryModule& m) {
    return {m.locator,      m.bank,   m.type,      std::to_string(m.size_bytes), m.form_factor,
            m.speed,        m.configured_speed,    m.manufacturer,               m.part_number,
            m.serial,       m.asset_tag,           m.rank,                       m.data_width,
            m.total_width,  m.voltage};
}

// Temperatures are compared within 0.005 because the text carries whole hundredths, and rounding
// moves a value by at most half of one. The counters go into one list of 64-bit numbers, which
// also takes the narrower ones.
void expect_same_nvme(const hw::NvmeHealth& a, const hw::NvmeHealth& b) {
    EXPECT_EQ(a.node, b.node);
    EXPECT_EQ(a.critical_warning, b.critical_warning);
    EXPECT_NEAR(a.temperature_c, b.temperature_c, 0.005);
    EXPECT_EQ(a.available_spare, b.available_spare);
    EXPECT_EQ(a.spare_threshold, b.spare_threshold);
    EXPECT_EQ(a.percentage_used, b.percentage_used);
    EXPECT_EQ((std::vector<uint64_t>{a.data_units_read, a.data_units_written, a.host_reads, a.host_writes,
                                     a.busy_minutes, a.power_cycles, a.power_on_hours, a.unsafe_shutdowns,
                                     a.media_errors, a.error_entries, a.warning_temp_minutes,
                                     a.critical_temp_minutes}),
              (std::vector<uint64_t>{b.data_units_read, b.data_units_written, b.host_reads, b.host_writes,
                                     b.busy_minutes, b.power_cycles, b.power_on_hours, b.unsafe_shutdowns,
                                     b.media_errors, b.error_entries, b.warning_temp_minutes,
                                     b.critical_temp_minutes}));
    // The loop indexes both lists, so the sizes must agree first. A failed ASSERT leaves only this
    // function; the caller goes on.
    ASSERT_EQ(a.sensors_c.size(), b.sensors_c.size());
    for (size_t i = 0; i < a.sensors_c.size(); ++i) EXPECT_NEAR(a.sensors_c[i], b.sensors_c[i], 0.005);
}

// Compares two records field by field. A list of different length ends the comparison, since its
// entries could not be paired.
void expect_same(const hw::RootData& a, const hw::RootData& b) {
    EXPECT_EQ(a.available, b.available);
    EXPECT_EQ(a.error, b.error);
    EXPECT_EQ(a.product_serial, b.product_serial);
    EXPECT_EQ(a.product_uuid, b.product_uuid);
    EXPECT_EQ(a.board_serial, b.board_serial);
    EXPECT_EQ(a.chassis_serial, b.chassis_serial);
    EXPECT_EQ(a.max_capacity, b.max_capacity);
    EXPECT_EQ(a.num_slots, b.num_slots);
    ASSERT_EQ(a.memory.size(), b.memory.size());
    for (size_t i = 0; i < a.memory.size(); ++i) EXPECT_EQ(fields(a.memory[i]), fields(b.memory[i])) << i;
    ASSERT_EQ(a.nvme.size(), b.nvme.size());
    for (size_t i = 0; i < a.nvme.size(); ++i) expect_same_nvme(a.nvme[i], b.nvme[i]);
}

// A record holding every kind of awkward text.
hw::RootData awkward() {
    hw::RootData d;
    d.available = true;
    // Holds the field separator, a line feed and a backslash, and a plain "\p", which must not
    // come back as a separator.
    d.error = "a|b\nc\\d \\p";
    d.product_serial = "S|N\\";
    // The literal is split because a hex escape takes as many hex digits as follow, and the "e"
    // would be read as one. The bytes after it are not valid UTF-8 and must pass unchanged.
    d.product_uuid = "Gr\xc3\xb6\xc3\x9f" "e \xff\xfe raw bytes";
    // The length is given because the text has a zero byte inside: 3 + 1 + 6 + 1 = 11.
    d.board_serial = std::string("nul\0inside\r", 11);
    // A backslash and an "n", not a line feed; unescaping must keep the two apart.
    d.chassis_serial = "\\n literally";
    // The largest 64-bit value: a detour through a signed or floating number would lose it.
    d.max_capacity = 0xFFFFFFFFFFFFFFFFull;
    d.num_slots = "4|\n";
    hw::MemoryModule m;
    m.locator = "DIMM|A1";
    m.bank = "BANK\\0";
    m.size_bytes = 48ull << 30;
    m.type = "DDR5";
    m.form_factor = "SODIMM";
    m.speed = "5600 MT/s";
    m.configured_speed = "";
    m.manufacturer = "Hersteller \xe2\x80\x94 \xd7\xa9";
    m.part_number = "line\nfeed";
    m.serial = "trailing\\";
    m.asset_tag = "|";
    m.rank = "2";
    m.data_width = "64 bit";
    m.total_width = "72 bit";
    // Formatted with the separators in force, because the voltage is translated on both ways and
    // must come back in the form it left.
    m.voltage = util::fmt_double(1.1, 2) + " V";
    hw::MemoryModule empty;
    // Everything but the locator stays at its default, so an empty slot has to survive the trip as
    // well.
    empty.locator = "DIMM_B1";
    d.memory = {m, empty};
    hw::NvmeHealth n;
    n.node = "nvme0";
    n.critical_warning = 0xFF;
    // Not exactly 36.85 in binary, which is why the comparison needs its tolerance.
    n.temperature_c = 310 - 273.15;
    n.available_spare = 100;
    n.spare_threshold = 255;
    n.percentage_used = 250;
    n.data_units_read = 0xFFFFFFFFFFFFFFFFull;
    n.data_units_written = 1;
    n.host_reads = 2, n.host_writes = 3, n.busy_minutes = 4, n.power_cycles = 5, n.power_on_hours = 6;
    n.unsafe_shutdowns = 7, n.media_errors = 8, n.error_entries = 9;
    n.warning_temp_minutes = 0xFFFFFFFFu, n.critical_temp_minutes = 11;
    n.sensors_c = {310 - 273.15, 273 - 273.15, 1 - 273.15};
    hw::NvmeHealth quiet;
    // The separator in the node name checks that this record type escapes its text too; the
    // temperature keeps its default.
    quiet.node = "nvme|1";
    d.nvme = {n, quiet};
    return d;
}

TEST(RootData, InstanceStartsEmpty) {
    hw::RootData& d = hw::RootData::instance();
    EXPECT_EQ(&d, &hw::RootData::instance());
    EXPECT_FALSE(d.available);
    EXPECT_TRUE(d.memory.empty());
    EXPECT_TRUE(d.nvme.empty());
    // The joined text is empty only if all six parts are.
    EXPECT_EQ(d.product_serial + d.product_uuid + d.board_serial + d.chassis_serial + d.num_slots + d.error, "");
    EXPECT_EQ(d.max_capacity, 0u);
}

TEST(RootData, RootDetectionCanBeFixedForTests) {
    // 1 and 0 force the answer, and -1 goes back to the real user id. The test ends on -1 so that
    // later ones see the true state.
    hw::set_running_as_root(1);
    EXPECT_TRUE(hw::running_as_root());
    hw::set_running_as_root(0);
    EXPECT_FALSE(hw::running_as_root());
    hw::set_running_as_root(-1);
    EXPECT_EQ(hw::running_as_root(), ::geteuid() == 0);
}

// ---- collection ---------------------------------------------------------------

// A memory array and one device, as bytes of a table.
std::string small_table() {
    std::string array("\x10\x0F\x00\x01\x03\x03\x03\x00\x00\x00\x01\xFE\xFF\x02\x00\x00\x00", 17);  // 16 GiB
    std::string device(40, '\0');
    device[0] = 17, device[1] = 40;
    device[0x0C] = 0x00, device[0x0D] = 0x20;  // 8192 MiB
    device[0x10] = 1, device[0x12] = 0x1A;
    device[0x26] = static_cast<char>(0xB0), device[0x27] = 0x04;  // 1200 mV
    return array + device + std::string("DIMM 0\0\0", 8) + std::string("\x7F\x04\xFF\xFF\0\0", 6);
}

TEST(RootCollect, WithoutRootRightsNothingIsAvailable) {
    fixture::Tree t("/sys/class/dmi/id/product_uuid = 4c4c4544-0031\n");
    fixture::Root root(t.root());
    hw::RootData d;
    // The record starts with old contents to show which parts a collection clears and which it
    // leaves when no source delivers them.
    d.memory.resize(2);
    d.error = "old";
    d.max_capacity = 99;
    d.num_slots = "3";
    // The lists are emptied and the error is replaced even though the table cannot be read, so
    // modules of an earlier run do not linger.
    d.collect_as_root();
    EXPECT_EQ(d.error, "SMBIOS table not readable");
    EXPECT_TRUE(d.memory.empty());
    EXPECT_TRUE(d.nvme.empty());
    EXPECT_FALSE(d.available);  // a UUID alone does not count
    EXPECT_EQ(d.product_uuid, "4c4c4544-0031");
    EXPECT_EQ(d.max_capacity, 99u);  // nothing replaced them
    EXPECT_EQ(d.num_slots, "3");
}

TEST(RootCollect, SerialsWithoutFirmwarePlaceholders) {
    fixture::Tree t(R"(
        /sys/class/dmi/id/product_serial = To Be Filled By O.E.M.\n
        /sys/class/dmi/id/product_uuid = Not Specified\n
        /sys/class/dmi/id/board_serial =   L1HF9380025 \n
        /sys/class/dmi/id/chassis_serial = Default string\n
    )");
    fixture::Root root(t.root());
    hw::RootData d;
    // Placeholder texts become empty and blanks around a real serial are cut off. This happens
    // before availability is decided, so a placeholder cannot make the record count as available.
    d.collect_as_root();
    EXPECT_EQ(d.product_serial, "");
    EXPECT_EQ(d.product_uuid, "");
    EXPECT_EQ(d.board_serial, "L1HF9380025");
    EXPECT_EQ(d.chassis_serial, "");
    EXPECT_TRUE(d.available);  // the board serial is real
}

TEST(RootCollect, ATableWithoutMemoryIsStillAvailable) {
    fixture::Tree t;
    // The table can be read but lists no modules. Reading it is enough to be available, and no
    // error is set.
    t.file("/sys/firmware/dmi/tables/DMI", std::string("\x7F\x04\xFF\xFF\0\0", 6));
    fixture::Root root(t.root());
    hw::RootData d;
    d.collect_as_root();
    EXPECT_TRUE(d.available);
    EXPECT_EQ(d.error, "");
    EXPECT_TRUE(d.memory.empty());
}

TEST(RootCollect, ModulesArrayAndVoltageOfTheCollectingProcess) {
    fixture::Tree t;
    t.file("/sys/firmware/dmi/tables/DMI", small_table());
    fixture::Root root(t.root());
    // The comma is set as the decimal mark, so the voltage below shows that collection formats
    // with the separators of its own process.
    fixture::Separators builtin(",", ".");
    hw::RootData d;
    d.collect_as_root();
    ASSERT_EQ(d.memory.size(), 1u);
    EXPECT_EQ(d.memory[0].locator, "DIMM 0");
    EXPECT_EQ(d.memory[0].size_bytes, 8ull << 30);
    EXPECT_EQ(d.memory[0].type, "DDR4");
    // 1200 mV is shown in volts with two decimals.
    EXPECT_EQ(d.memory[0].voltage, "1,20 V");
    EXPECT_EQ(d.max_capacity, 16ull << 30);
    // The count comes from the array, not from the modules found: two slots, one of them filled.
    EXPECT_EQ(d.num_slots, "2");
}

// Whatever the child collected, the window reads the same `available` from
// its text: the child's exit status and the window's verdict agree.
TEST(RootCollect, AvailableMeansTheSameToChildAndWindow) {
    // The tree text holds the attributes, while the two flags add files with binary contents. A
    // product or board serial, a table or an NVMe log makes the record available; a UUID and a
    // chassis serial do not.
    struct Case {
        const char* what;
        const char* tree;
        bool table;
        bool nvme;
        bool want;
    } cases[] = {
        {"nothing readable", "", false, false, false},
        {"uuid and chassis serial only", "/sys/class/dmi/id/product_uuid = u\n/sys/class/dmi/id/chassis_serial = c\n",
         false, false, false},
        {"product serial", "/sys/class/dmi/id/product_serial = P\n", false, false, true},
        {"board serial", "/sys/class/dmi/id/board_serial = B\n", false, false, true},
        {"placeholder serials", "/sys/class/dmi/id/board_serial = None\n", false, false, false},
        {"an NVMe log", "", false, true, true},
        {"a table without memory or serials", "", true, false, true},
    };
    for (const Case& c : cases) {
        fixture::Tree t(c.tree);
        if (c.table) t.file("/sys/firmware/dmi/tables/DMI", std::string("\x01\x04\x00\x00\0\0", 6));
        if (c.nvme) {
            t.dir("/sys/class/nvme/nvme0/");
            t.file("/dev/nvme0", std::string(512, '\x01'));
        }
        fixture::Root root(t.root());
        // The log is read from the fixture's file instead of a device. The hook belongs to the
        // process, so it is reset right after the collection, before any check.
        hw::set_nvme_admin(fixture::nvme_admin_from_file, nullptr);
        hw::RootData child;
        child.collect_as_root();
        hw::set_nvme_admin(nullptr, nullptr);
        EXPECT_EQ(child.available, c.want) << c.what;
        hw::RootData window;
        // The text carries no flag of its own for availability. The window works it out from the
        // lines, so both sides must apply the same rule.
        EXPECT_EQ(window.parse(child.serialize()), c.want) << c.what;
        EXPECT_EQ(window.available, c.want) << c.what;
    }
}

// ---- the transfer text --------------------------------------------------------

TEST(RootText, WritesOneRecordALine) {
    hw::RootData d;
    d.error = "SMBIOS table not readable";
    d.board_serial = "B|1";
    d.max_capacity = 1024;
    d.num_slots = "2";
    hw::MemoryModule m;
    m.locator = "A";
    m.size_bytes = 5;
    m.voltage = "1,20 V";
    d.memory = {m};
    hw::NvmeHealth n;
    n.node = "nvme0";
    n.temperature_c = 36.85;
    // 18 fields are fixed and the sensors follow them, so this line ends in two more, -15 and
    // 2000, while the second drive's line stops after its counters.
    n.sensors_c = {-0.15, 20};
    hw::NvmeHealth cold;
    cold.node = "nvme1";
    d.nvme = {n, cold};
    // The version line comes first and the D lines are written even when empty. A separator inside
    // a text becomes "\p", the voltage's comma becomes a point, and temperatures are hundredths:
    // 36.85 gives 3685, and the default of -999 gives -99900.
    EXPECT_EQ(d.serialize(),
              "V 1\n"
              "E SMBIOS table not readable\n"
              "D product_serial|\n"
              "D product_uuid|\n"
              "D board_serial|B\\p1\n"
              "D chassis_serial|\n"
              "A 1024|2\n"
              "M A||5||||||||||||1.20 V\n"
              "N nvme0|0|3685|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|-15|2000\n"
              "N nvme1|0|-99900|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0\n");
}

TEST(RootText, RoundTripsEveryField) {
    // The third pair has a decimal mark of two bytes and no thousands mark, so the voltage cannot
    // be translated by swapping single characters.
    for (const auto& sep : {std::make_pair(",", "."), std::make_pair(".", ","), std::make_pair("\xd9\xab", "")}) {
        fixture::Separators s(sep.first, sep.second);
        // Built inside the loop, after the separators are set, because its voltage is formatted
        // with them.
        hw::RootData d = awkward();
        hw::RootData back;
        EXPECT_TRUE(back.parse(d.serialize()));
        expect_same(back, d);
        // Writing the result again must give the same text, which is stricter than the tolerance
        // used for temperatures.
        EXPECT_EQ(back.serialize(), d.serialize());
    }
}

TEST(RootText, TemperaturesTravelInHundredths) {
    hw::RootData d;
    // 272 - 273.15 lies slightly above -1.15 in binary. Cutting off after multiplying by 100 would
    // give -114; only rounding gives the -115 expected here.
    for (double k : {310.0, 273.0, 272.0, 1.0, 65535.0}) {
        hw::NvmeHealth n;
        n.node = "nvme0";
        n.temperature_c = k - 273.15;
        n.sensors_c = {k - 273.15};
        d.nvme.push_back(n);
    }
    hw::RootData back;
    back.parse(d.serialize());
    ASSERT_EQ(back.nvme.size(), 5u);
    const double want[] = {36.85, -0.15, -1.15, -272.15, 65261.85};
    for (size_t i = 0; i < 5; ++i) {
        // Stricter than the helper's tolerance: after the trip the value must be the clean
        // hundredth, free of the subtraction's error.
        EXPECT_DOUBLE_EQ(back.nvme[i].temperature_c, want[i]);
        EXPECT_DOUBLE_EQ(back.nvme[i].sensors_c.at(0), want[i]);
    }
    // The default of -999 must come back exactly, since it stands for a missing temperature and is
    // compared as such.
    hw::NvmeHealth none;
    d.nvme = {none};
    back.parse(d.serialize());
    EXPECT_EQ(back.nvme.at(0).temperature_c, -999);
}

// The child applies no language and writes the built-in decimal comma; the
// window shows the voltage with its own separators.
TEST(RootText, VoltageReachesTheWindowInItsOwnLanguage) {
    fixture::Tree t;
    t.file("/sys/firmware/dmi/tables/DMI", small_table());
    fixture::Root root(t.root());
    std::string text;
    {
        // The block limits these separators to the child's part; the window's parts below set
        // their own.
        fixture::Separators child(",", ".");
        hw::RootData c;
        c.collect_as_root();
        ASSERT_EQ(c.memory.at(0).voltage, "1,20 V");
        text = c.serialize();
    }
    // The text itself has a decimal point whatever the child's separators are, so the reader need
    // not know them.
    EXPECT_NE(text.find("|1.20 V\n"), std::string::npos) << text;
    {
        fixture::Separators english(".", ",");
        hw::RootData w;
        w.parse(text);
        EXPECT_EQ(w.memory.at(0).voltage, "1.20 V");
    }
    {
        fixture::Separators german(",", ".");
        hw::RootData w;
        w.parse(text);
        EXPECT_EQ(w.memory.at(0).voltage, "1,20 V");
    }
    // texts that are no collected voltage pass unchanged
    fixture::Separators english(".", ",");
    // Only digits, the decimal mark, two decimals and " V" make up a collected voltage. These miss
    // that form by a little, such as one or three decimals, no space or a space at the end.
    for (const char* v : {"", "1 V", "1.2 V", "1.234 V", "1;20 V", "1.20V", "x.20 V", "1.20 V "}) {
        hw::RootData d;
        hw::MemoryModule m;
        m.voltage = v;
        d.memory = {m};
        hw::RootData back;
        back.parse(d.serialize());
        EXPECT_EQ(back.memory.at(0).voltage, v);
    }
}

// Gives each kind of field a value other than its default, so a test can see what a parse touched.
// Each call builds a new record, which lets a changed one be compared with a fresh one.
hw::RootData filled() {
    hw::RootData d;
    d.available = true;
    d.error = "old error";
    d.memory.resize(3);
    d.nvme.resize(2);
    d.product_serial = "PS";
    d.product_uuid = "UUID";
    d.board_serial = "BS";
    d.chassis_serial = "CS";
    d.max_capacity = 64;
    d.num_slots = "4";
    return d;
}

TEST(RootText, ATextWithoutVersionLineChangesNothing) {
    // One of these has proper D and M lines. They must not be applied before a version line is
    // known to exist, so a rejected text leaves the record as it was. The length of 9 keeps the
    // zero byte and the byte after it.
    for (const std::string& text : {std::string(), std::string("\n\n"), std::string("D product_serial|X\nM a|b|1\n"),
                                    std::string("garbage\x00\xff", 9), std::string("v 1\n")}) {
        hw::RootData d = filled();
        EXPECT_FALSE(d.parse(text));
        expect_same(d, filled());
    }
}

// A text that begins like an answer but is none (no data, not the whole
// record a child writes) is not taken as privileged data, so it cannot
// replace what an earlier answer delivered.
TEST(RootText, AnEmptyAnswerCountsOnlyWhenItIsAWholeRecord) {
    hw::RootData empty_child;  // table read, nothing in it
    // Taken from the writer rather than typed out, so the case follows the format when it changes.
    const std::string whole = empty_child.serialize();
    // The program output starts with a "V" and so gets past the version check; it is refused
    // because it brings no data. An empty answer needs all four D lines, the A line and no error.
    // A single serial is data in itself and needs none of that.
    struct Case {
        const char* what;
        std::string text;
        bool want;
    } cases[] = {
        {"the whole record of a table without memory", whole, true},
        {"version line only", "V 1\n", false},
        {"garbage after a version-like line", "Very strange output\nof some other program\n", false},
        {"A line but no D lines", "V 1\nA 0|\n", false},
        {"three D lines", "V 1\nD product_serial|\nD product_uuid|\nD board_serial|\nA 0|\n", false},
        {"whole record with an error", "E SMBIOS table not readable\n" + whole, false},
        {"no A line but a serial", "V 1\nD board_serial|B\n", true},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so that a serial kept from the one before cannot make the
        // next count as available.
        hw::RootData d;
        EXPECT_EQ(d.parse(c.text), c.want) << c.what;
    }
}

TEST(RootText, ReplacesListsAndErrorKeepsWhatTheTextDoesNotCarry) {
    hw::RootData d = filled();
    // The lists and the error describe one run and are replaced even if the text has no line for
    // them. Serials, capacity and slot count change only when a line names them.
    EXPECT_TRUE(d.parse("V 1\nD board_serial|new\n"));
    EXPECT_TRUE(d.memory.empty());
    EXPECT_TRUE(d.nvme.empty());
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.product_serial, "PS");
    EXPECT_EQ(d.product_uuid, "UUID");
    EXPECT_EQ(d.board_serial, "new");
    EXPECT_EQ(d.chassis_serial, "CS");
    EXPECT_EQ(d.max_capacity, 64u);
    EXPECT_EQ(d.num_slots, "4");

    // from available to not: an error, and no serial left
    hw::RootData e = filled();
    // A kept product or board serial would still count as data, so both are cleared. The UUID and
    // chassis serial that remain are not enough, and the parse reports failure.
    e.product_serial.clear();
    e.board_serial.clear();
    EXPECT_FALSE(e.parse("V 1\nE SMBIOS table not readable\n"));
    EXPECT_FALSE(e.available);
    EXPECT_TRUE(e.memory.empty());
    EXPECT_EQ(e.error, "SMBIOS table not readable");
}

TEST(RootText, MalformedLines) {
    // Exactly the fifteen fields a module line needs: one fewer drops the line, further ones are
    // ignored.
    const std::string m15 = "M a|b|1|t|f|s|c|m|p|n|g|r|d|w|v";
    // The version line may stand anywhere, even last, and need not read "V 1" to the letter, as
    // the "V1" case shows. A final line counts without its line feed if it has enough fields; one
    // cut short, such as "N n|1|2|3", is dropped without harm to those before it.
    struct Case {
        const char* what;
        std::string text;
        size_t modules, nvme, sensors;
    } cases[] = {
        {"14 module fields", "V 1\nM a|b|1|t|f|s|c|m|p|n|g|r|d|w\n", 0, 0, 0},
        {"16 module fields", "V 1\n" + m15 + "|extra\n", 1, 0, 0},
        {"last line without line feed", "V 1\n" + m15, 1, 0, 0},
        {"17 NVMe fields", "V 1\nN n|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0\n", 0, 0, 0},
        {"18 NVMe fields", "V 1\nN n|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0\n", 0, 1, 0},
        {"20 NVMe fields", "V 1\nN n|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|100|-250\n", 0, 1, 2},
        {"unknown and lower-case letters", "V 1\nX a|b\nm " + m15.substr(2) + "\nn n|0\n", 0, 0, 0},
        {"one-character and empty lines", "V\n\nV1\n" + m15 + "\n", 1, 0, 0},
        {"version line at the end", m15 + "\nV 1", 1, 0, 0},
        {"cut in the middle of a line", "V 1\n" + m15 + "\nN n|1|2|3", 1, 0, 0},
    };
    for (const Case& c : cases) {
        hw::RootData d;
        // The result is not checked, because some of these texts give no data; only what was kept
        // matters.
        d.parse(c.text);
        EXPECT_EQ(d.memory.size(), c.modules) << c.what;
        // Must stop on a wrong count, as the next check reads the first entry.
        ASSERT_EQ(d.nvme.size(), c.nvme) << c.what;
        if (c.nvme) {
            EXPECT_EQ(d.nvme[0].sensors_c.size(), c.sensors) << c.what;
        }
    }
    hw::RootData d;
    d.parse("V 1\nN n|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|100|-250\n");
    // Fields after the eighteenth are sensors in hundredths: 100 is 1.0 and -250 is -2.5.
    EXPECT_EQ(d.nvme[0].sensors_c, (std::vector<double>{1.0, -2.5}));
}

TEST(RootText, EscapesAndNumbersFromOutside) {
    hw::RootData d;
    // A number that cannot be read turns into a default instead of dropping its line, so one bad
    // field does not cost the rest of the record.
    ASSERT_TRUE(d.parse("V 1\n"
                        "D product_serial|end\\\n"
                        "D board_serial|a\\xb\\\\p\\p\n"
                        "D product_uuid\n"
                        "D unknown_key|x\n"
                        "A 12|1\n"
                        "A  4096 bytes|8|more\n"
                        "M a|b|-5|t|f|s|c|m|p|n|g|r|d|w|v\n"
                        "N n|300|abc|x|7|9|18446744073709551615|18446744073709551616|1|1|1|1|1|1|1|1|1|1||junk\n"));
    // A lone backslash at the end has nothing to escape and is kept.
    EXPECT_EQ(d.product_serial, "end\\");
    // Read from left to right: "\x" is no known escape and stays, "\\" becomes one backslash with
    // a plain "p" behind it, and the last "\p" becomes the separator.
    EXPECT_EQ(d.board_serial, "a\\xb\\p|");
    EXPECT_EQ(d.product_uuid, "");
    EXPECT_EQ(d.max_capacity, 4096u);  // the later line stands; text after the digits is ignored
    EXPECT_EQ(d.num_slots, "8");
    // The minus sign must not wrap around to a huge size.
    EXPECT_EQ(d.memory.at(0).size_bytes, 0u);
    const hw::NvmeHealth& n = d.nvme.at(0);
    // Only the low byte is kept: 300 gives 44.
    EXPECT_EQ(n.critical_warning, 300 & 0xFF);
    // An unreadable temperature becomes the missing value, because 0 would pass for a real
    // reading. Other fields fall back to 0.
    EXPECT_EQ(n.temperature_c, -999);
    EXPECT_EQ(n.available_spare, 0);
    // The largest value that fits, next to one greater by 1, which does not fit and gives 0.
    EXPECT_EQ(n.data_units_read, 18446744073709551615ull);
    EXPECT_EQ(n.data_units_written, 0u);  // out of range
    // An empty and an unreadable sensor field still count as sensors, each with 0, so the
    // positions of the others would not shift.
    EXPECT_EQ(n.sensors_c, (std::vector<double>{0, 0}));
}

TEST(RootText, HugeAndHostileInputIsReadInFull) {
    std::string text = "V 1\n";
    // Far more fields than the fifteen needed, all of them empty; each such line still gives one
    // module.
    std::string line = "M " + std::string(1000, '|') + "\n";  // 1001 fields
    for (int i = 0; i < 2000; ++i) text += line;
    // The line starts with no known letter, so it must be passed over, however long it is, without
    // losing the serial behind it.
    text += std::string(1 << 20, '\\');  // one long line of lone backslashes
    text += "\nD product_serial|" + std::string(1 << 20, 'x') + "\n";
    // Empty lines must be skipped in a loop; a call for each line would nest 100000 deep.
    text += std::string(100000, '\n');
    hw::RootData d;
    EXPECT_TRUE(d.parse(text));
    EXPECT_EQ(d.memory.size(), 2000u);
    // The text arrives uncut at 1048576 characters; there is no length limit on a field.
    EXPECT_EQ(d.product_serial.size(), 1u << 20);
}

}  // namespace
