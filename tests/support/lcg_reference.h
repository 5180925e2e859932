// SPDX-License-Identifier: MIT
// The generator's rule written out independently of cRandomizer, for expected values.
#ifndef ORBITREL_TESTS_LCG_REFERENCE_H
#define ORBITREL_TESTS_LCG_REFERENCE_H

#include <cstdint>
#include <vector>

struct ReferenceLcg {
    uint64_t state;  // kept wider on purpose: reduced modulo 2^32 by hand

    explicit ReferenceLcg(uint32_t seed) : state(seed) {}
    uint32_t step() {
        state = (state * 214013 + 2531011) % 4294967296ull;
        return uint32_t(state);
    }
    uint32_t draw() {
        const uint32_t a = step();
        const uint32_t b = step();
        return uint32_t((a / 65536) * 65536 + b / 65536);
    }
    double quotient() { return draw() / 4294967296.0; }
    uint32_t stateAfter(int draws) {
        for (int i = 0; i < draws; i++) draw();
        return uint32_t(state);
    }
};

#endif
