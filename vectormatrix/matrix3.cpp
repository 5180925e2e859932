#include "vectormatrix.h"

#include "check.h"

#include <cmath>

cMatrix3::cMatrix3(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7,
                   float v8, float v9, float v10, float v11, float v12, float v13, float v14,
                   float v15) {
    set(v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15);
}

cMatrix3::cMatrix3(cVector3 xAxis, cVector3 yAxis, cVector3 zAxis, cVector3 origin) {
    setIdentity();
    setColumn(0, xAxis);
    setColumn(1, yAxis);
    setColumn(2, zAxis);
    setColumn(3, origin);
}

void cMatrix3::setIdentity() {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) elements[4 * r + c] = r == c ? 1.0f : 0.0f;
}

void cMatrix3::set(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7,
                   float v8, float v9, float v10, float v11, float v12, float v13, float v14,
                   float v15) {
    const float values[16] = {v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15};
    set(values);
}

void cMatrix3::set(const float* values) {
    for (int k = 0; k < 16; k++) elements[4 * (k % 4) + k / 4] = values[k];
}

cVector3 cMatrix3::getColumn(int i) const {
    // The condition's text is the failure message, spacing included.
    // clang-format off
    VECTORMATRIX_CHECK(0<=i && i<= 3);
    // clang-format on
    return cVector3(elements[i], elements[4 + i], elements[8 + i]);
}

void cMatrix3::orthonormalize() {
    cVector3 tan = getColumn(0);
    cVector3 norm = getColumn(1);
    tan.normalize();
    norm -= (norm % tan) * tan;
    norm.normalize();
    VECTORMATRIX_CHECK(std::fabs(norm % tan) < cVector3::PRACTICALLY_ZERO &&
                       "Failure in cMatrix3::orthonormalize.");
    setColumn(0, tan);
    setColumn(1, norm);
    setColumn(2, cross(tan, norm));
}

cMatrix3 cMatrix3::transpose() const {
    cMatrix3 t;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) t.elements[4 * r + c] = elements[4 * c + r];
    return t;
}

// Built without fused multiply-add, which would change these float sums.
cMatrix3 operator*(const cMatrix3& a, const cMatrix3& b) {
    cMatrix3 c;
    for (int r = 0; r < 3; r++) {
        // Each element still sums its products for k = 0 to 3 in order, from 0; running the
        // four columns side by side lets them share a vector register.
        float sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; k++) {
            const float f = a.elements[4 * r + k];
            for (int col = 0; col < 4; col++) sum[col] = f * b.elements[4 * k + col] + sum[col];
        }
        for (int col = 0; col < 4; col++) c.elements[4 * r + col] = sum[col];
    }
    return c;
}

cMatrix3 cMatrix3::inverse() const {
    cMatrix3 r;
    const float* e = elements;
    for (int row = 0; row < 3; row++) {
        // In a local, the running translation need not be reloaded after every store.
        float t = 0;
        for (int c = 0; c < 3; c++) {
            r.elements[4 * row + c] = e[4 * c + row];
            t = t - e[4 * c + row] * e[4 * c + 3];
        }
        r.elements[4 * row + 3] = t;
    }
    return r;
}

cMatrix3& cMatrix3::operator*=(const cMatrix3& b) {
    const cMatrix3 product = *this * b;
    copy(product);
    return *this;
}

// The identity with the rotation by angle in the plane of axes i and j, turning i towards j.
static cMatrix3 planeRotation(float angle, int i, int j) {
    const float c = static_cast<float>(std::cos(double(angle)));
    const float s = static_cast<float>(std::sin(double(angle)));
    cMatrix3 m;
    m.elements[4 * i + i] = c;
    m.elements[4 * i + j] = -s;
    m.elements[4 * j + i] = s;
    m.elements[4 * j + j] = c;
    return m;
}

cMatrix3 xRotation(float angle) {
    return planeRotation(angle, 1, 2);
}

cMatrix3 yRotation(float angle) {
    return planeRotation(angle, 2, 0);
}

cMatrix3 zRotation(float angle) {
    return planeRotation(angle, 0, 1);
}

cMatrix3 translation(const cVector3& v) {
    cMatrix3 m;
    m.elements[3] = v.x;
    m.elements[7] = v.y;
    m.elements[11] = v.z;
    return m;
}

cMatrix3 scaling(float s) {
    return scaling(s, s, s);
}

cMatrix3 scaling(float sx, float sy, float sz) {
    cMatrix3 m;
    m.elements[0] = sx;
    m.elements[5] = sy;
    m.elements[10] = sz;
    return m;
}
