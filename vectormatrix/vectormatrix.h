// Small 3-D value types: cVector3 (this file), with their operators.
//
// Conventions
// - Vectors are columns; angles are in radians; rotations follow the right-hand rule.
// - Components are single-precision floats. Each result is converted to float once, at the end
//   of its own formula; sums of products (dot, cross, squared lengths) are formed in double, where
//   the product of two floats is exact; sqrt, fabs and the trigonometric functions run in double.
// - cVector3::TINY (1e-5, a double) is the zero tolerance: a magnitude, divisor or component that
//   is not at least TINY counts as zero. The float nearest 1e-5 is just below it and so counts as
//   zero too.
// - Nothing throws or returns an error code: degenerate input gets a fixed fallback, named on
//   each declaration.
#ifndef ORBITREL_VECTORMATRIX_H
#define ORBITREL_VECTORMATRIX_H

#include <cmath>

class cVector3 {
public:
    static constexpr double TINY = 1e-5;

    float x, y, z;

    /// The zero vector.
    constexpr cVector3() : x(0), y(0), z(0) {}
    /// The vector (x, y, z), stored unchanged.
    constexpr cVector3(float x, float y, float z) : x(x), y(y), z(z) {}
    cVector3(const cVector3&) = default;

    /// Copies v and returns a copy of the new value (not a reference to the receiver).
    cVector3 operator=(const cVector3& v) {
        x = v.x;
        y = v.y;
        z = v.z;
        return *this;
    }

    float getX() const { return x; }
    float getY() const { return y; }
    float getZ() const { return z; }

    /// Emits the vector as one glVertex3d; only between the caller's glBegin and glEnd.
    void glVertex() const;

    /// Length, summed in double.
    float magnitude() const {
        return static_cast<float>(std::sqrt(double(x) * x + double(y) * y + double(z) * z));
    }

    /// Normalizes in place and returns a copy; shorter than TINY becomes (1, 0, 0).
    cVector3 normalize() {
        normalizeGetMagnitude();
        return *this;
    }

    /// Normalizes in place; returns the length before, or 0 when it became (1, 0, 0).
    float normalizeGetMagnitude() {
        const float m = magnitude();
        if (double(m) >= TINY) {
            x /= m;
            y /= m;
            z /= m;
            return m;
        }
        x = 1;
        y = 0;
        z = 0;
        return 0;
    }

    /// A unit copy of the receiver, (1, 0, 0) when it is shorter than TINY; the receiver stays.
    cVector3 normalized() const {
        cVector3 v(*this);
        return v.normalize();
    }

    /// Subtracts v in place and returns a copy of the new value.
    cVector3 operator-=(const cVector3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }

    /// Divides in place and returns a copy; a divisor with |s| below TINY leaves it unchanged.
    cVector3 operator/=(float s) {
        if (std::fabs(double(s)) >= TINY) {
            x /= s;
            y /= s;
            z /= s;
        }
        return *this;
    }
};

inline cVector3 operator+(const cVector3& a, const cVector3& b) {
    return cVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

inline cVector3 operator-(const cVector3& a, const cVector3& b) {
    return cVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

inline cVector3 operator*(const cVector3& v, float s) { return cVector3(s * v.x, s * v.y, s * v.z); }

inline cVector3 operator*(float s, const cVector3& v) { return cVector3(s * v.x, s * v.y, s * v.z); }

/// Component-wise quotient with no guard: a zero divisor gives IEEE infinities or NaN.
inline cVector3 operator/(const cVector3& v, float s) { return cVector3(v.x / s, v.y / s, v.z / s); }

/// Dot product, summed x, y, z in double.
inline float operator%(const cVector3& a, const cVector3& b) {
    return static_cast<float>(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z);
}

/// Right-handed cross product a x b; each component in double, then float.
inline cVector3 cross(const cVector3& a, const cVector3& b) {
    return cVector3(static_cast<float>(double(a.y) * b.z - double(a.z) * b.y),
                    static_cast<float>(double(a.z) * b.x - double(a.x) * b.z),
                    static_cast<float>(double(a.x) * b.y - double(a.y) * b.x));
}

#endif
