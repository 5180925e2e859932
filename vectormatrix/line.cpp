// SPDX-License-Identifier: MIT
#include "vectormatrix.h"

#include <cmath>

cVector3 cLine::project(const cVector3& point) const noexcept {
    cVector3 w = point - origin;
    w -= (w % direction) * direction;
    return origin + w;
}

float cLine::distance(const cVector3& point) const noexcept {
    cVector3 w = point - origin;
    // Subtracting the part along direction leaves the perpendicular offset only if direction has
    // unit length: with direction (1, 0, 0), w = (3, 4, 0) becomes (0, 4, 0), giving 4.
    w -= (w % direction) * direction;
    return w.magnitude();
}

cVector3 cLine::intersect(const cLine& line) const noexcept {
    // For unit directions this is the cosine of the angle between them: 0 at right angles,
    // negative when they point opposite ways.
    const float d = line.direction % direction;
    // Parallel (or nearly): a large reciprocal of d's sign stands in for 1 / d.
    float reciprocal;
    if (std::fabs(double(d)) < cVector3::TINY)
        reciprocal = d < 0 ? -1e9f : 1e9f;
    else
        reciprocal = 1 / d;
    const float t = ((origin - line.origin) % direction) * reciprocal;
    const cVector3 q = line.origin + t * line.direction;
    return project(q);
}
