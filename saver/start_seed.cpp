// SPDX-License-Identifier: MIT
#include "start_seed.h"

namespace {

// SplitMix64's finalizer: every input bit reaches every output bit.
uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

}  // namespace

uint32_t startSeed(uint64_t nanoseconds, uint64_t process, uint64_t window, uint64_t screen) {
    uint64_t h = mix(nanoseconds + 0x9e3779b97f4a7c15u);
    h = mix(h ^ process);
    h = mix(h ^ window);
    h = mix(h ^ screen);
    return static_cast<uint32_t>(h ^ (h >> 32));
}
