// SPDX-License-Identifier: MIT
// A program that uses the vectors alone, linked with --as-needed as many distributions link
// by default: it loads libvectormatrix only, which must then find the generator's library
// (randomDirection draws from it) by itself.
#include <vectormatrix.h>

#include <cmath>
#include <iostream>

int main() {
    const cVector3 d = randomDirection();
    const bool ok = std::fabs(d.magnitude() - 1) < 1e-5f;
    std::cout << (ok ? "vectors: ok\n" : "vectors: FAILED, a random direction not of length 1\n");
    return ok ? 0 : 1;
}
