// SPDX-License-Identifier: MIT
// Four floats of a matrix row as one value, loaded and stored 16 bytes at a time, each lane
// computed with the same float operation as the scalar code would. A caller copying a matrix
// reads it 16 bytes at a time, and such a load that spans several narrower stores waits until
// they have left the store buffer: rows stored whole avoid that.
#ifndef ORBITREL_VECTORMATRIX_ROWS_H
#define ORBITREL_VECTORMATRIX_ROWS_H

#include <cstring>

namespace vectormatrix_rows {

#if defined(__GNUC__)
typedef float Row __attribute__((vector_size(16)));
#else
struct Row {
    float lane[4];
    float operator[](int i) const { return lane[i]; }
};
inline Row operator*(const Row& a, const Row& b) {
    return Row{{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1], a.lane[2] * b.lane[2],
                a.lane[3] * b.lane[3]}};
}
inline Row operator+(const Row& a, const Row& b) {
    return Row{{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1], a.lane[2] + b.lane[2],
                a.lane[3] + b.lane[3]}};
}
inline Row operator-(const Row& a, const Row& b) {
    return Row{{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1], a.lane[2] - b.lane[2],
                a.lane[3] - b.lane[3]}};
}
#endif

inline Row row(float a, float b, float c, float d) {
    const Row r = {a, b, c, d};
    return r;
}

inline Row load(const float* from) {
    Row r;
    std::memcpy(&r, from, sizeof r);
    return r;
}

inline void store(float* to, Row r) {
    std::memcpy(to, &r, sizeof r);
}

}  // namespace vectormatrix_rows

#endif
