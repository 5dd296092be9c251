// SMBIOS table walk and the memory array and memory device decoding.
#include <gtest/gtest.h>

#include <map>

#include "fixture_kit.h"
#include "hw/root_data.h"
#include "hw/smbios.h"
#include "smbios_kit.h"
#include "util.h"

namespace {

using hw::smbios::Structure;

using smbios_kit::Built;
using smbios_kit::end_of_table;

// A memory device of `length` bytes with every field set.
Built device(size_t length = 40) {
    Built d(17, length);
    d.word(0x08, 72).word(0x0A, 64).word(0x0C, 0x4000).byte(0x0E, 0x09);
    d.text(0x10, "DIMM_A1").text(0x11, "BANK 0").byte(0x12, 0x1A);
    if (length >= 23) d.word(0x15, 3200);
    if (length >= 27) d.text(0x17, "Kingston").text(0x18, "ABCD1234").text(0x19, "Asset-1").text(0x1A, "KHX3200");
    if (length >= 28) d.byte(0x1B, 0x02);
    if (length >= 34) d.word(0x20, 2933);
    if (length >= 40) d.word(0x26, 1200);
    return d;
}

std::vector<uint8_t> types(const std::vector<Structure>& s) {
    std::vector<uint8_t> t;
    for (const Structure& x : s) t.push_back(x.type);
    return t;
}

TEST(SmbiosWalk, StopsAtDamageAndKeepsWhatCameBefore) {
    std::string a = Built(1, 8).text(4, "first").bytes();
    std::string b = Built(2, 6).bytes();
    struct Case {
        const char* what;
        std::string table;
        std::vector<uint8_t> want;
    } cases[] = {
        {"empty table", "", {}},
        {"three bytes", std::string("\x11\x28\x00", 3), {}},
        {"a length of 3", a + std::string("\x11\x03\x00\x00\x00\x00", 6) + b, {1}},
        {"a length past the end", a + std::string("\x11\x28\x00\x00", 4) + std::string(20, '\x01'), {1}},
        {"end marker ends the walk", a + end_of_table() + b, {1, 127}},
        {"a loop of end markers", end_of_table() + end_of_table() + end_of_table(), {127}},
        {"formatted area up to the end", a + std::string("\x02\x06\x00\x00\x00\x00", 6), {1, 2}},
        {"no end marker", a + b, {1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(types(hw::smbios::parse(c.table)), c.want) << c.what;
}

TEST(SmbiosWalk, StringSetsThatRunIntoTheEnd) {
    std::string area = Built(1, 6).byte(4, 1).byte(5, 2).area;
    // the set's second NUL is missing, and then the last string's own NUL
    auto one = hw::smbios::parse(area + std::string("abc\0def\0", 8));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].strings, (std::vector<std::string>{"abc", "def"}));
    auto cut = hw::smbios::parse(area + "abc");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].strings, (std::vector<std::string>{"abc"}));
    EXPECT_EQ(cut[0].string_at(4), "abc");
    EXPECT_EQ(cut[0].string_at(5), "");   // string 2 is beyond the set
    EXPECT_EQ(cut[0].string_at(99), "");  // beyond the formatted area
    // a structure whose strings follow a single NUL still ends at the double NUL
    auto two = hw::smbios::parse(area + std::string("x\0y\0\0", 5) + end_of_table());
    EXPECT_EQ(types(two), (std::vector<uint8_t>{1, 127}));
}

TEST(SmbiosWalk, AccessorsNeverReadPastTheFormattedArea) {
    auto s = hw::smbios::parse(Built(17, 6).word(4, 0xBEEF).bytes());
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].word_at(4), 0xBEEF);
    EXPECT_EQ(s[0].byte_at(5), 0xBE);
    EXPECT_EQ(s[0].byte_at(6), 0);    // the first byte of the string set is not the structure's
    EXPECT_EQ(s[0].word_at(5), 0);
    EXPECT_EQ(s[0].dword_at(3), 0);
    EXPECT_EQ(s[0].dword_at(2), 0xBEEF0000u);
}

TEST(SmbiosEntryPoint, LimitsTheWalkWhenItsChecksumHolds) {
    std::string table = Built(1, 4).bytes() + Built(2, 4).bytes() + Built(3, 4).bytes();
    auto fix_sum = [](std::string e, size_t at, size_t from, size_t n) {
        unsigned sum = 0;
        for (size_t i = from; i < from + n; ++i) sum += static_cast<uint8_t>(e[i]);
        e[at] = static_cast<char>(static_cast<uint8_t>(e[at]) - sum);
        return e;
    };
    // 2.8: the "_DMI_" part gives the table length and the number of structures
    std::string v2(31, '\0');
    v2.replace(0, 4, "_SM_");
    v2[5] = 31, v2[6] = 2, v2[7] = 8;
    v2.replace(16, 5, "_DMI_");
    v2[0x16] = static_cast<char>(table.size()), v2[0x1C] = 2;
    v2 = fix_sum(v2, 21, 16, 15);
    hw::smbios::EntryPoint e2 = hw::smbios::parse_entry_point(v2);
    EXPECT_EQ(e2.major, 2);
    EXPECT_EQ(e2.minor, 8);
    EXPECT_EQ(e2.structures, 2u);
    EXPECT_EQ(types(hw::smbios::parse(table, e2)), (std::vector<uint8_t>{1, 2}));
    // 3.x: the table's maximum length
    std::string v3(24, '\0');
    v3.replace(0, 5, "_SM3_");
    v3[6] = 24, v3[7] = 3, v3[8] = 2;
    v3[12] = 12;
    v3 = fix_sum(v3, 5, 0, 24);
    hw::smbios::EntryPoint e3 = hw::smbios::parse_entry_point(v3);
    EXPECT_EQ(e3.major, 3);
    EXPECT_EQ(e3.table_bytes, 12u);
    EXPECT_EQ(types(hw::smbios::parse(table, e3)), (std::vector<uint8_t>{1, 2}));
    // damaged or cut entry points set no limits
    std::string bad = v3;
    bad[12] = 11;
    for (const std::string& e : {bad, v3.substr(0, 20), v2.substr(0, 25), std::string("_SM_"), std::string()}) {
        hw::smbios::EntryPoint none = hw::smbios::parse_entry_point(e);
        EXPECT_EQ(none.major, 0);
        EXPECT_EQ(types(hw::smbios::parse(table, none)), (std::vector<uint8_t>{1, 2, 3}));
    }
}

hw::MemoryModule decoded(const Built& b) {
    auto s = hw::smbios::parse(b.bytes());
    return s.size() == 1 ? hw::smbios::decode_memory_device(s[0]) : hw::MemoryModule();
}

TEST(SmbiosMemoryDevice, EveryFieldOfAFullDevice) {
    fixture::Separators english(".", ",");
    hw::MemoryModule m = decoded(device());
    EXPECT_EQ(m.locator, "DIMM_A1");
    EXPECT_EQ(m.bank, "BANK 0");
    EXPECT_EQ(m.size_bytes, 16ull << 30);
    EXPECT_EQ(m.type, "DDR4");
    EXPECT_EQ(m.form_factor, "DIMM");
    EXPECT_EQ(m.speed, "3200 MT/s");
    EXPECT_EQ(m.configured_speed, "2933 MT/s");
    EXPECT_EQ(m.manufacturer, "Kingston");
    EXPECT_EQ(m.part_number, "KHX3200");
    EXPECT_EQ(m.serial, "ABCD1234");
    EXPECT_EQ(m.asset_tag, "Asset-1");
    EXPECT_EQ(m.rank, "2");
    EXPECT_EQ(m.data_width, "64 bit");
    EXPECT_EQ(m.total_width, "72 bit");
    EXPECT_EQ(m.voltage, "1.20 V");
}

TEST(SmbiosMemoryDevice, Sizes) {
    struct Case {
        uint16_t word;
        uint32_t extended;
        size_t length;
        uint64_t want;
    } cases[] = {
        {0x4000, 0, 40, 16ull << 30},         {0x8200, 0, 40, 512ull << 10},
        {0x7FFF, 0xC000, 40, 48ull << 30},    {0x7FFF, 0x8000C000u, 40, 48ull << 30},
        {0x7FFF, 0xC000, 28, 0},              {0xFFFF, 0, 40, 0},
        {0x0000, 0, 40, 0},                   {0x0400, 0, 21, 1ull << 30},
    };
    for (const Case& c : cases) {
        Built d = device(c.length);
        d.word(0x0C, c.word);
        if (c.length >= 32) d.dword(0x1C, c.extended);
        EXPECT_EQ(decoded(d).size_bytes, c.want) << std::hex << c.word << " " << c.extended << " " << c.length;
    }
}

TEST(SmbiosMemoryDevice, CodesRanksWidthsSpeedsAndVoltage) {
    EXPECT_EQ(hw::smbios::memory_type_name(0x16), "");
    EXPECT_EQ(hw::smbios::memory_type_name(0x1A), "DDR4");
    EXPECT_EQ(hw::smbios::memory_type_name(0x22), "DDR5");
    EXPECT_EQ(hw::smbios::memory_type_name(0x24), "HBM3");
    EXPECT_EQ(hw::smbios::memory_type_name(0x25), "");
    EXPECT_EQ(hw::smbios::memory_type_name(0), "");
    EXPECT_EQ(hw::smbios::form_factor_name(0), "");
    EXPECT_EQ(hw::smbios::form_factor_name(0x0D), "SODIMM");
    EXPECT_EQ(hw::smbios::form_factor_name(0x10), "Die");
    EXPECT_EQ(hw::smbios::form_factor_name(0x11), "");

    hw::MemoryModule odd = decoded(device().byte(0x1B, 0x10).word(0x08, 0xFFFF).word(0x0A, 0)
                                       .word(0x15, 0xFFFF).word(0x20, 0).word(0x26, 0));
    EXPECT_EQ(odd.rank, "");  // only the low four bits count
    EXPECT_EQ(odd.total_width, "");
    EXPECT_EQ(odd.data_width, "");
    EXPECT_EQ(odd.speed, "");
    EXPECT_EQ(odd.configured_speed, "");
    EXPECT_EQ(odd.voltage, "");

    // a short structure has none of the later fields
    hw::MemoryModule old = decoded(device(21));
    EXPECT_EQ(old.type, "DDR4");
    EXPECT_EQ(old.speed, "");
    EXPECT_EQ(old.manufacturer, "");
    EXPECT_EQ(decoded(device(27)).rank, "");
    EXPECT_EQ(decoded(device(39)).voltage, "");
}

TEST(SmbiosMemoryDevice, VoltageFollowsTheSeparatorsOfTheCollectingProcess) {
    {
        fixture::Separators builtin(",", ".");
        EXPECT_EQ(decoded(device()).voltage, "1,20 V");
    }
    fixture::Separators english(".", ",");
    EXPECT_EQ(decoded(device()).voltage, "1.20 V");
    EXPECT_EQ(decoded(device().word(0x26, 1350)).voltage, "1.35 V");
}

TEST(SmbiosMemoryDevice, PlaceholderStringsAreDropped) {
    const char* dropped[] = {"Not Specified", "  UNKNOWN ", "none", "To Be Filled By O.E.M.", "No Module Installed",
                             "Empty", "not available", "Default String", "\tNOT SPECIFIED\t", "System Serial Number",
                             "O.E.M.", "                "};
    for (const char* p : dropped) EXPECT_EQ(decoded(device().text(0x18, p)).serial, "") << p;
    EXPECT_EQ(decoded(device().text(0x1A, "  HMAA51S6AMR6N-UH    ")).part_number, "HMAA51S6AMR6N-UH");
    EXPECT_EQ(decoded(device().text(0x17, " SK hynix ")).manufacturer, "SK hynix");
    EXPECT_EQ(decoded(device().text(0x17, "Nonesuch")).manufacturer, "Nonesuch");
    EXPECT_EQ(decoded(device().byte(0x17, 0)).manufacturer, "");
    EXPECT_EQ(decoded(device().byte(0x17, 9)).manufacturer, "");
}

TEST(SmbiosMemoryDevice, AnEmptySocketKeepsOnlyWhatDescribesTheSocket) {
    hw::MemoryModule m = decoded(device().word(0x0C, 0));
    EXPECT_EQ(m.size_bytes, 0u);
    EXPECT_EQ(m.locator, "DIMM_A1");
    EXPECT_EQ(m.bank, "BANK 0");
    EXPECT_EQ(m.type, "DDR4");
    EXPECT_EQ(m.form_factor, "DIMM");
    EXPECT_EQ(m.total_width, "72 bit");
    EXPECT_EQ(m.speed + m.configured_speed + m.manufacturer + m.serial + m.asset_tag + m.part_number + m.rank +
                  m.voltage,
              "");
    // an unknown size is no empty socket
    EXPECT_EQ(decoded(device().word(0x0C, 0xFFFF)).speed, "3200 MT/s");
}

struct Array {
    uint64_t capacity;
    std::string slots;
};

Array arrays(const std::vector<Built>& list, uint64_t capacity = 0, const std::string& slots = "") {
    std::string table;
    for (const Built& b : list) table += b.bytes();
    std::vector<hw::MemoryModule> modules;
    Array a{capacity, slots};
    hw::smbios::decode_memory(hw::smbios::parse(table), modules, a.capacity, a.slots);
    return a;
}

TEST(SmbiosMemoryArray, CapacityAndSlotCount) {
    Built extended = Built(16, 23).dword(0x07, 0x80000000u).word(0x0D, 4).dword(0x0F, 0).dword(0x13, 0x40);
    EXPECT_EQ(arrays({extended}).capacity, 256ull << 30);
    EXPECT_EQ(arrays({extended}).slots, "4");
    Built cut = Built(16, 15).dword(0x07, 0x80000000u).word(0x0D, 2);
    EXPECT_EQ(arrays({cut}, 123).capacity, 0u);  // the extended field is missing: 0, not the old value
    Built first = Built(16, 15).dword(0x07, 16u << 20).word(0x0D, 2);
    Built second = Built(16, 15).dword(0x07, 0).word(0x0D, 4);
    Array two = arrays({first, second});
    EXPECT_EQ(two.capacity, 16ull << 30);
    EXPECT_EQ(two.slots, "4");
    Array kept = arrays({Built(16, 10), device()}, 777, "8");  // too short for either field
    EXPECT_EQ(kept.capacity, 777u);
    EXPECT_EQ(kept.slots, "8");
}

TEST(SmbiosIdentity, SerialsAndUuidOfTheFirstStructures) {
    const std::string uuid("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16);
    auto system = [](const std::string& bytes, const char* serial) {
        Built b(1, 0x19);
        b.text(0x07, serial);
        for (size_t i = 0; i < bytes.size() && i < 16; ++i) b.byte(0x08 + i, static_cast<uint8_t>(bytes[i]));
        return b;
    };
    std::string table = system(uuid, " PF1ABCDE ").bytes() + Built(2, 8).text(0x07, "L1HF9380025").bytes() +
                        Built(3, 9).text(0x07, "Default string").bytes() +
                        Built(2, 8).text(0x07, "second board").bytes() + end_of_table();
    hw::smbios::EntryPoint v26, v25, none;
    v26.major = 2, v26.minor = 6, v25.major = 2, v25.minor = 5;
    hw::smbios::Identity id = hw::smbios::decode_identity(hw::smbios::parse(table), v26);
    EXPECT_EQ(id.product_serial, "PF1ABCDE");
    EXPECT_EQ(id.product_uuid, "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(id.board_serial, "L1HF9380025") << "the first base board";
    EXPECT_EQ(id.chassis_serial, "") << "a placeholder";
    // before 2.6 the bytes are printed as stored; an unknown version reads as 2.6 and later
    EXPECT_EQ(hw::smbios::decode_identity(hw::smbios::parse(table), v25).product_uuid,
              "33221100-5544-7766-8899-aabbccddeeff");
    EXPECT_EQ(hw::smbios::decode_identity(hw::smbios::parse(table), none).product_uuid,
              "00112233-4455-6677-8899-aabbccddeeff");

    // no UUID: all bytes 00h ("not settable"), all FFh ("not present"), or a structure too short
    for (const std::string& bytes : {std::string(16, '\0'), std::string(16, '\xFF')})
        EXPECT_EQ(hw::smbios::decode_identity(hw::smbios::parse(system(bytes, "S").bytes()), v26).product_uuid, "");
    Built short_system(1, 0x18);  // ends one byte before the UUID's last
    short_system.text(0x07, "S");
    hw::smbios::Identity cut = hw::smbios::decode_identity(hw::smbios::parse(short_system.bytes()), v26);
    EXPECT_EQ(cut.product_serial, "S");
    EXPECT_EQ(cut.product_uuid, "");
    EXPECT_EQ(hw::smbios::decode_identity({}, v26).board_serial, "");
}

// ---- the real table dumps against dmidecode ---------------------------------

using namespace smbios_kit;

// The dumps as the kernel shows them: the entry point and the table, and the
// DMI identity files the kernel fills from the table's type 1 to 3.
TEST(SmbiosDumps, AgreeWithDmidecode) {
    SKIP_WITHOUT_SHARED_FIXTURES();
    fixture::Separators english(".", ",");
    std::vector<std::string> dumps = dump_bases();
    ASSERT_FALSE(dumps.empty());
    for (const std::string& base : dumps) {
        SCOPED_TRACE(base);
        std::string raw = read_binary(base + ".bin");
        ASSERT_GT(raw.size(), 32u);
        std::vector<Block> blocks = dmidecode_blocks(base + ".dmidecode.txt");

        fixture::Tree t;
        place_dump(t, raw);
        std::map<std::string, std::string> ids;
        for (const Block& b : blocks) {
            if (b.type == 1) ids["product_serial"] = b.get("Serial Number"), ids["product_uuid"] = b.get("UUID");
            if (b.type == 2) ids["board_serial"] = b.get("Serial Number");
            if (b.type == 3) ids["chassis_serial"] = b.get("Serial Number");
        }
        if (ids["product_uuid"] == "Not Present") ids.erase("product_uuid");  // the kernel leaves it out
        for (const auto& id : ids) t.file("/sys/class/dmi/id/" + id.first, id.second + "\n");
        fixture::Root root(t.root());
        hw::RootData d;
        d.collect_as_root();
        EXPECT_TRUE(d.available);
        EXPECT_EQ(d.error, "");
        EXPECT_EQ(d.product_serial, dmidecode_clean(ids["product_serial"]));
        EXPECT_EQ(d.product_uuid, ids.count("product_uuid") ? ids["product_uuid"] : "");
        EXPECT_EQ(d.board_serial, dmidecode_clean(ids["board_serial"]));
        EXPECT_EQ(d.chassis_serial, dmidecode_clean(ids["chassis_serial"]));
        // without the files (hidden, or a kernel without them) the table gives the same
        for (const auto& id : ids) t.remove("/sys/class/dmi/id/" + id.first);
        hw::RootData table_only;
        table_only.collect_as_root();
        EXPECT_EQ(table_only.product_serial, d.product_serial);
        EXPECT_EQ(table_only.product_uuid, d.product_uuid);
        EXPECT_EQ(table_only.board_serial, d.board_serial);
        EXPECT_EQ(table_only.chassis_serial, d.chassis_serial);

        std::vector<const Block*> devices;
        for (const Block& b : blocks) {
            if (b.type == 16) {
                EXPECT_EQ(d.num_slots, b.fields.at("Number Of Devices"));
                EXPECT_EQ(d.max_capacity, dmidecode_size(b.fields.at("Maximum Capacity")));
            }
            if (b.type == 17) devices.push_back(&b);
        }
        ASSERT_EQ(d.memory.size(), devices.size());
        for (size_t i = 0; i < devices.size(); ++i) {
            SCOPED_TRACE(i);
            std::map<std::string, std::string> f = devices[i]->fields;
            const hw::MemoryModule& m = d.memory[i];
            bool installed = f["Size"] != "No Module Installed";
            EXPECT_EQ(m.locator, dmidecode_clean(f["Locator"]));
            EXPECT_EQ(m.bank, dmidecode_clean(f["Bank Locator"]));
            EXPECT_EQ(m.size_bytes, dmidecode_size(f["Size"]));
            EXPECT_EQ(m.type, f["Type"]);
            EXPECT_EQ(m.form_factor, f["Form Factor"]);
            EXPECT_EQ(m.total_width, with_unit(f["Total Width"], " bit"));
            EXPECT_EQ(m.data_width, with_unit(f["Data Width"], " bit"));
            // dmidecode 3.2 wrote these for empty sockets too; newer versions do not
            if (!installed) continue;
            EXPECT_EQ(m.speed, with_unit(f["Speed"], " MT/s"));
            EXPECT_EQ(m.configured_speed, with_unit(f["Configured Memory Speed"], " MT/s"));
            EXPECT_EQ(m.manufacturer, dmidecode_clean(f["Manufacturer"]));
            EXPECT_EQ(m.part_number, dmidecode_clean(f["Part Number"]));
            EXPECT_EQ(m.serial, dmidecode_clean(f["Serial Number"]));
            EXPECT_EQ(m.asset_tag, dmidecode_clean(f["Asset Tag"]));
            EXPECT_EQ(m.rank, dmidecode_clean(f["Rank"]));
            std::string v = f["Configured Voltage"];
            if (v.empty()) EXPECT_EQ(m.voltage, "");
            else EXPECT_NEAR(util::to_double(m.voltage, -1), util::to_double(v, -2), 0.005) << m.voltage << " " << v;
        }
    }
}

}  // namespace
