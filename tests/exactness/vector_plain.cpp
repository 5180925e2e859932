// SPDX-License-Identifier: MIT
// The plain formulas of the dot and the cross product, each sum in double and rounded to float
// once, in a file of their own so that no inline form of the header's reaches them.
#include <vectormatrix.h>

#include <cmath>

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

// normalizeGetMagnitude by its plain formula: the float length, then three float quotients when
// it is at least TINY and finite, the double length when it is infinite, (1, 0, 0) otherwise.
float plainNormalize(cVector3& v) {
    volatile float m =
        static_cast<float>(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
    if (double(m) >= cVector3::TINY) {
        if (std::isinf(m)) {
            const double d = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
            v = cVector3(static_cast<float>(v.x / d), static_cast<float>(v.y / d),
                         static_cast<float>(v.z / d));
            return m;
        }
        volatile float x = v.x / m, y = v.y / m, z = v.z / m;
        v = cVector3(x, y, z);
        return m;
    }
    v = cVector3(1, 0, 0);
    return 0;
}

cVector3 plainTransform(const cMatrix3& m, const cVector3& v) {
    float out[3];
    for (int r = 0; r < 3; r++) {
        const float* e = m.elements + 4 * r;
        volatile float px = e[0] * v.x, py = e[1] * v.y, pz = e[2] * v.z;
        volatile float sum = px + py;
        sum = sum + pz;
        sum = sum + e[3];
        out[r] = sum;
    }
    return cVector3(out[0], out[1], out[2]);
}
