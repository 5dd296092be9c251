// sensors: every channel of the kernel's hardware-monitoring devices
// (/sys/class/hwmon) as plain records, with the place in the machine each
// chip belongs to. collect() once, then refresh() the same list every tick.
#pragma once

#include <string>
#include <vector>

namespace sensors {

enum class Kind { Temperature = 0, Fan = 1, Voltage = 2, Current = 3, Power = 4 };

// One hwmon channel.
struct Reading {
    Kind kind = Kind::Temperature;
    std::string chip;   // the device's name file ("k10temp", "nvme")
    std::string place;  // translated place ("Processor", "Storage <model>"); never empty
    std::string label;  // the channel's label file; may be empty
    double value = 0;   // °C, RPM, V, A or W
    std::string path;   // the input file (_input, for power also _average) refresh re-reads
    double max = 0;     // the _max limit in the same unit; 0 when absent
    double crit = 0;    // the _crit limit in the same unit; 0 when absent
};

// All channels of all devices: processor places first, graphics second, the
// rest in device order; within a device by kind (temperature, fan, voltage,
// current, power) and channel number. A channel whose input is empty, is no
// number or lies outside what the kind can measure is left out, and so is a
// voltage of exactly 0.
std::vector<Reading> collect();
// Re-reads every reading's value in place (one file each); an input that
// gives no plausible value keeps the previous one. Length, order and every
// other field stay as they are.
void refresh(std::vector<Reading>& list);
// What tells the devices of /sys/class/hwmon apart: each entry's name with
// the target of its link (for an entry that is no link, its name file). The
// same text means the same devices at the same places, so a list collect()
// gave still describes them; a chip plugged in, removed or renumbered
// changes it. One listing and one readlink per device; "" without devices.
std::string devices_signature();

// The text of a hwmon file of `kind` (millidegrees, RPM, millivolts,
// milliamperes, microwatts) as a value in the kind's unit. False for an
// empty text, a text that is not entirely a decimal number, and a value
// the kind cannot take: a negative temperature, fan speed or power, or one
// beyond 1000 °C, 100,000 RPM, 1000 V, 10,000 A or 100,000 W.
bool parse_value(Kind kind, const std::string& text, double& out);

}  // namespace sensors
