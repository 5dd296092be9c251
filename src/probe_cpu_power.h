// The CPU page's two measuring services: the processor temperature from its
// hwmon sensor, and the package power from the powercap energy counter.
// Internal to the CPU page's sources; not part of the public probe header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sensors.h"

namespace probe {

// The hottest of the channels temp1 to temp16 of the first hwmon device (in
// hwmon order) named exactly k10temp, coretemp, zenpower, cpu_thermal or
// k8temp that has a readable channel, in °C; -300 when there is none. The
// chosen channel's label (the chip name when it has none) goes to
// `label_out` when that is not null and a temperature was found.
double cpu_temperature(std::string* label_out);
// The same from the channels sensors::collect() gave (no file is read).
double cpu_temperature(const std::vector<sensors::Reading>& readings, std::string* label_out);

// The package's energy counter and the power measured from it.
struct RaplState {
    std::string path;      // powercap zone of the first package; empty when none was found
    bool readable = false; // its energy_uj gave text when the zone was found
    uint64_t last_uj = 0;  // counter at the reference sample; 0 before the first
    int64_t last_ms = 0;   // monotonic clock at the reference sample; 0 before the first
    uint64_t max_uj = 0;   // max_energy_range_uj, where the counter wraps; 0 unknown
    double watt = -1;      // average power over the last measured interval; -1 while unknown
};

// The process's state; the zone is searched on the first call only.
const RaplState& rapl();
// One sample of the energy counter. The first primes; later ones measure the
// power since the reference sample. A sample closer than RAPL_MIN_INTERVAL_MS
// to the reference, a counter text that is no number and a counter that did
// not move are ignored and keep the reference. A wrap without a maximum both
// samples respect, and a figure above RAPL_MAX_WATT, measure nothing but
// start a new reference. In all these cases `watt` keeps its last value.
void sample_rapl();

constexpr int64_t RAPL_MIN_INTERVAL_MS = 100;
// No processor package draws more; a larger figure is a counter reset.
constexpr double RAPL_MAX_WATT = 2000;

// ---- For tests ----
// The clock in milliseconds (nullptr: GLib's monotonic clock).
using ClockMs = int64_t (*)();
void set_rapl_clock(ClockMs clock);
// Forgets the zone and every sample; the next rapl() searches again.
void reset_rapl();

}  // namespace probe
