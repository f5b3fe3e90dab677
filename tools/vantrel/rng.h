// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's random numbers: splitmix64, small, fast and the same on
// every platform, so a run with the same seed repeats exactly.
#pragma once
#include <cstdint>

namespace vantrel {

struct Rng {
    uint64_t state = 0;

    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), from the top 53 bits.
    double uniform() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    // Uniform in [-amplitude, amplitude).
    double noise(double amplitude) { return (uniform() * 2 - 1) * amplitude; }
};

}  // namespace vantrel
