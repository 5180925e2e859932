// SPDX-License-Identifier: MIT
// A consumer of libvectormatrix-dev: known answers from both libraries, printed.
#include <iostream>

#include "randomizer.h"
#include "vectormatrix.h"

int main() {
    const cVector3 z = cross(cVector3(1, 0, 0), cVector3(0, 1, 0));
    cRandomizer dice(1);
    const int roll = dice.randomInt(1, 6);
    std::cout << z << '\n';
    return z == cVector3(0, 0, 1) && roll >= 1 && roll <= 6 ? 0 : 1;
}
