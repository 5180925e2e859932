// SPDX-License-Identifier: MIT
// The plain formulas of the dot and the cross product, each sum in double and rounded to float
// once, in a file of their own so that no inline form of the header's reaches them.
#include <vectormatrix.h>

float plainDot(const cVector3& a, const cVector3& b) {
    volatile double sum = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    volatile float f = static_cast<float>(sum);
    return f;
}

cVector3 plainCross(const cVector3& a, const cVector3& b) {
    volatile float x = static_cast<float>(double(a.y) * b.z - double(a.z) * b.y);
    volatile float y = static_cast<float>(double(a.z) * b.x - double(a.x) * b.z);
    volatile float z = static_cast<float>(double(a.x) * b.y - double(a.y) * b.x);
    return cVector3(x, y, z);
}
