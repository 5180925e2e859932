#include "vectormatrix.h"

#include <cmath>

cSpin::cSpin(cVector3 v) : angle(v.magnitude()), axis(v), dimension(3) {
    axis.normalize();
}

cSpin::cSpin(float angle, cVector3 axis) : angle(angle), axis(axis), dimension(3) {
    this->axis.normalize();
}

cSpin::cSpin(float angle) : angle(angle), axis(0, 0, 1), dimension(2) {}

cMatrix3 rotation(const cSpin& spin) {
    cMatrix3 m;
    if (spin.getAngle() == 0) return m;
    const float c = static_cast<float>(std::cos(double(spin.getAngle())));
    const float s = static_cast<float>(std::sin(double(spin.getAngle())));
    const float t = 1 - c;
    const cVector3 a = spin.getAxis();
    const float x = a.x, y = a.y, z = a.z;
    float* e = m.elements;
    e[0] = x * x * t + c;
    e[1] = x * y * t - z * s;
    e[2] = x * z * t + y * s;
    e[4] = x * y * t + z * s;
    e[5] = y * y * t + c;
    e[6] = y * z * t - x * s;
    e[8] = x * z * t - y * s;
    e[9] = y * z * t + x * s;
    e[10] = z * z * t + c;
    return m;
}

cMatrix3 rotationBetween(const cVector3& from, const cVector3& to) {
    const float angle = angleBetween(from, to);
    if (angle == 0) return cMatrix3();
    cVector3 axis = cross(from, to);
    if (double(axis.magnitude()) < cVector3::TINY) {
        // Short operands can have a cross product below TINY; their directions still tell the
        // axis, unless they are parallel or opposite.
        const cVector3 f = from.normalized(), t = to.normalized();
        axis = cross(f, t);
        if (double(axis.magnitude()) < cVector3::TINY && f % t < 0) {
            // Opposite: a half-turn about any axis perpendicular to from turns it onto to. The
            // part of x perpendicular to from is x itself wherever from is perpendicular to x.
            axis = cVector3::XAXIS - (cVector3::XAXIS % f) * f;
            if (double(axis.magnitude()) < cVector3::TINY)
                axis = cVector3::YAXIS - (cVector3::YAXIS % f) * f;
        }
    }
    return rotation(cSpin(angle, axis));
}

cVector3 cVector3::turn(const cSpin& spin) {
    if (spin.getAngle() == 0) return *this;
    transform(rotation(spin));
    return *this;
}

cVector3 cVector3::turn(float angle) {
    return turn(cSpin(angle));
}
