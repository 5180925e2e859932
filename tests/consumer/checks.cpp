// SPDX-License-Identifier: MIT
// Uses a vector, a matrix, a spin, a line, the text streams and the generator from the
// installed headers, from a program (main.cpp) or from a shared object of the consumer's own
// (plugin.cpp); answers the number of wrong answers.
#include "checks.h"

#include <randomizer.h>
#include <vectormatrix.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <unordered_set>

int consumerChecks(const char* who) {
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok) std::cerr << "wrong: " << what << "\n";
        failures += !ok;
    };

    cVector3 v(1, 0, 0);
    v.turn(cSpin(float(M_PI / 2), cVector3::ZAXIS));
    check(std::fabs(v.getY() - 1) < 1e-6f, "a quarter turn about z takes x to y");

    const cMatrix3 m = translation(cVector3(0, 0, 2)) * zRotation(float(M_PI / 2));
    const cVector3 p = m * cVector3(1, 0, 0);
    check(std::fabs(p.getZ() - 2) < 1e-6f, "the translation applies to points");

    const cLine plane(cVector3(), cVector3::ZAXIS);
    check(plane.signedDistance(cVector3(1, 2, 3)) == 3, "signed distance from the plane");

    std::stringstream text;
    text << cVector3(0.5f, -1, 2.25f);
    cVector3 back;
    text >> back;
    check(text.str() == "0.5 -1 2.25" && back.getZ() == 2.25f, "text round trip");

    const std::unordered_set<cVector3> points = {cVector3(0, 1, 2)};
    check(points.count(cVector3(-0.0f, 1, 2)) == 1 && cMatrix3() == cMatrix3() &&
              cSpin(1.0f) != cSpin(1.0f, cVector3::ZAXIS),
          "comparison and hashing");

    cRandomizer r(1);
    check(r.randomUnsigned() == 2738211u, "the generator's first draw from seed 1");

    std::cout << who << (failures ? ": FAILED\n" : ": ok\n");
    return failures;
}
