// The mainboard page's parts, and the DMI helpers other modules share.
//
// The page itself is probe::collect_board and probe::refresh_live_board in
// probe.h. Its cards are built by the functions of namespace board below,
// spread over probe_board.cpp (frame, identity cards, chipset),
// probe_board_sensors.cpp (sensors, thermal zones, the live refresh) and
// probe_board_system.cpp (audio, input devices, security, kernel).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "probe.h"
#include "sensors.h"

namespace probe {

// The first line of /sys/class/dmi/id/<attr>, trimmed; empty when missing
// or unreadable. Read once per process: the firmware's tables do not change
// while the system runs.
std::string dmi_text(const std::string& attr);
// dmi_text, and empty for a firmware placeholder ("To Be Filled By O.E.M.",
// "Default string" ...).
std::string dmi(const std::string& attr);
// The value is empty or, lower-cased, one of the placeholder texts firmware
// leaves in unfilled fields (compared exactly, not trimmed).
bool is_placeholder(const std::string& value);

namespace board {

// ---- Identity helpers ----

// Appends a row {label, value, note} when `value` is not empty. `label` is
// already translated (or a literal such as "TPM").
void add(Card& c, const std::string& label, const std::string& value, const std::string& note);
// The row of a DMI attribute only the administrator may read (board_serial,
// product_serial, product_uuid, chassis_serial): the file's value when this
// process reads one; else the privileged data's value when they were
// collected; else a locked row when the file exists. A placeholder, in the
// file or in the privileged data, gives no row: there is nothing to unlock.
void add_protected(Card& c, const std::string& label, const std::string& attr);
// The name of an SMBIOS chassis type code (1 to 36), translated where the
// name has a key; "" for any other code.
std::string chassis_name(int64_t type);
// The hypervisor the machine runs under: from the DMI vendor and product
// names, /sys/hypervisor/type, the processor's hypervisor signature (CPUID
// 40000000h), else the translated "hypervisor flag set" when /proc/cpuinfo
// lists that flag; "" on bare metal.
std::string detect_virtualization();
// "UEFI" with /sys/firmware/efi; "Devicetree" for a machine the firmware
// describes by a device tree (/proc/device-tree) and that has no UEFI;
// "BIOS / Legacy" for a PC without either (DMI tables, or an x86 processor);
// "" when none of these can be told.
std::string firmware_type();

// ---- Cards, in page order (each may come back empty) ----

Card mainboard_card(const std::string& vendor, const std::string& name, const std::string& hint);
Card chipset_card(const std::vector<PciFunction>& functions);  // pci_functions()
Card firmware_card(const std::string& type);  // type: firmware_type()
Card machine_card(const std::string& virtualization);  // detect_virtualization()
Card chassis_card();
Card sensors_card(const std::vector<sensors::Reading>& readings);
Card thermal_card();
Card audio_card();
Card input_card();
Card security_card();
Card kernel_card();

// ---- Value texts shared by the builder and the refresher ----

// A hwmon reading in its kind's unit: "45.0 °C", "1,234 min⁻¹", "1.200 V",
// "0.50 A", "12.3 W".
std::string sensor_text(const sensors::Reading& r);
// The live keys of the sensor and thermal-zone rows: the channel's input
// file in its device's directory (the class link resolved), and the zone's
// directory name (thermal_zone3), which the refresher reads only while the
// zone still has the row's type. So a row follows its own channel or zone,
// whatever comes and goes around it.
std::string sensor_key(const sensors::Reading& r);
std::string thermal_key(const std::string& zone);
// A thermal zone's temp file (millidegrees Celsius, a sign allowed) in °C;
// false for a text that is no whole number, for 0 (what zones without a
// reading give), and for anything at or below absolute zero or above
// 1000 °C.
bool zone_celsius(const std::string& text, double& out);

// The kernel command line with the values of parameters whose name contains
// "pass", "key", "token" or "secret" (any case) replaced by "***".
std::string masked_cmdline(const std::string& cmdline);

// ---- The system calls of the Kernel card ----
// Below a test's fixture root the fixture's files stand in for them, so a
// fixture's page never shows the build machine's values.

struct SystemName {
    std::string sysname;   // "Linux"
    std::string nodename;  // the host name
    std::string release;   // "6.8.0-45-generic"
    std::string machine;   // "x86_64"
};
// uname(2); false when it fails. In a fixture: /proc/sys/kernel/ostype,
// hostname, osrelease and arch; false without ostype or osrelease.
bool system_name(SystemName& out);
// Whole seconds since boot from sysinfo(2); false when the call fails or
// gives 0. In a fixture: the first field of /proc/uptime.
bool uptime_seconds(uint64_t& out);

}  // namespace board
}  // namespace probe
