// SPDX-License-Identifier: MIT
// glm::mat4 and Eigen::Affine3f on the same rigid motions as ours (matrix_bench.cpp), built as
// their users build them.
#include "bench_data.h"

#include <benchmark/benchmark.h>
#include <Eigen/Geometry>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>

namespace {

// Runs the same matrix operations through glm and Eigen, on motions copied element by element from
// the arrays the library built. motions fills both forms side by side and caches them by seed % 4,
// so conversion stays out of the timed loops. The benchmarks then pass one form and a lambda to
// overPairs, unary or rotations. Inverses are timed in several variants, which differ in what they
// assume about the matrix.
struct Motions {
    std::vector<glm::mat4> glm;
    std::vector<Eigen::Affine3f> eigen;
};

const Motions& motions(unsigned seed) {
    static Motions sets[4];
    Motions& m = sets[seed % 4];
    // Both vectors are filled in the same loop, so testing one tells about both.
    if (!m.glm.empty()) return m;
    for (const std::array<float, 16>& r : motionElements(seed)) {
        glm::mat4 g;
        Eigen::Affine3f e;
        for (int row = 0; row < 4; row++)
            for (int col = 0; col < 4; col++) {
                // glm indexes the column first, Eigen's matrix() the row first. r[3], row 0 and
                // column 3, goes to g[3][0] and to (0, 3); swapping the glm indices would
                // transpose the motion.
                g[col][row] = r[4 * row + col];
                e.matrix()(row, col) = r[4 * row + col];
            }
        m.glm.push_back(g);
        m.eigen.push_back(e);
    }
    return m;
}

void matrix_product_glm(benchmark::State& s) {
    overPairs(s, motions(1).glm, motions(2).glm,
              [](const glm::mat4& a, const glm::mat4& b) { return a * b; });
}
void matrix_product_eigen(benchmark::State& s) {
    // The spelled return type sets the element type of overPairs' output, so a plain Affine3f is
    // stored whatever type the product itself has.
    overPairs(s, motions(1).eigen, motions(2).eigen,
              [](const Eigen::Affine3f& a, const Eigen::Affine3f& b) -> Eigen::Affine3f {
                  return a * b;
              });
}

void matrix_transform_glm(benchmark::State& s) {
    overPairs(
        s, motions(1).glm, asVectors<glm::vec3>(triples(3)),
        [](const glm::mat4& m, const glm::vec3& v) { return glm::vec3(m * glm::vec4(v, 1)); });
}
void matrix_transform_eigen(benchmark::State& s) {
    overPairs(s, motions(1).eigen, asVectors<Eigen::Vector3f>(triples(3)),
              [](const Eigen::Affine3f& m, const Eigen::Vector3f& v) -> Eigen::Vector3f {
                  return m * v;
              });
}

template <class M, class Op>
void unary(benchmark::State& s, const std::vector<M>& m, Op op) {
    // Fits a one-argument operation to overPairs by passing the array twice and ignoring the
    // second element.
    overPairs(s, m, m, [op](const M& a, const M&) { return op(a); });
}

void matrix_inverse_glm_affine(benchmark::State& s) {
    // affineInverse relies on a last row of 0 0 0 1, which rigid motions have; glm::inverse below
    // handles any invertible 4x4 matrix.
    unary(s, motions(1).glm, [](const glm::mat4& a) { return glm::affineInverse(a); });
}
void matrix_inverse_glm_full(benchmark::State& s) {
    unary(s, motions(1).glm, [](const glm::mat4& a) { return glm::inverse(a); });
}
void matrix_inverse_eigen_isometry(benchmark::State& s) {
    // The Isometry hint lets Eigen transpose the 3x3 part instead of inverting it, which is right
    // only for a pure rotation. The Affine variant below inverts that part in general.
    unary(s, motions(1).eigen,
          [](const Eigen::Affine3f& a) -> Eigen::Affine3f { return a.inverse(Eigen::Isometry); });
}
void matrix_inverse_eigen_affine(benchmark::State& s) {
    unary(s, motions(1).eigen,
          [](const Eigen::Affine3f& a) -> Eigen::Affine3f { return a.inverse(Eigen::Affine); });
}

void matrix_rotation_glm(benchmark::State& s) {
    rotations<glm::mat4>(s, [](float angle, const Triple& a) {
        // glm::rotate normalizes the axis itself and multiplies the rotation onto the matrix
        // given, here the identity.
        return glm::rotate(glm::mat4(1), angle, glm::vec3(a.x, a.y, a.z));
    });
}
void matrix_rotation_eigen(benchmark::State& s) {
    rotations<Eigen::Matrix3f>(s, [](float angle, const Triple& a) -> Eigen::Matrix3f {
        // AngleAxisf expects a unit axis, hence normalized(). The result is a 3x3 matrix, so 9
        // floats are stored per rotation against glm's 16.
        return Eigen::AngleAxisf(angle, Eigen::Vector3f(a.x, a.y, a.z).normalized())
            .toRotationMatrix();
    });
}

ORBITREL_BENCH(matrix_product_glm, "matrix/product/glm");
ORBITREL_BENCH(matrix_product_eigen, "matrix/product/eigen");
ORBITREL_BENCH(matrix_transform_glm, "matrix/transform/glm");
ORBITREL_BENCH(matrix_transform_eigen, "matrix/transform/eigen");
ORBITREL_BENCH(matrix_inverse_glm_affine, "matrix/inverse/glm affineInverse");
ORBITREL_BENCH(matrix_inverse_glm_full, "matrix/inverse/glm inverse");
ORBITREL_BENCH(matrix_inverse_eigen_isometry, "matrix/inverse/eigen Isometry");
ORBITREL_BENCH(matrix_inverse_eigen_affine, "matrix/inverse/eigen Affine");
ORBITREL_BENCH(matrix_rotation_glm, "matrix/rotation/glm");
ORBITREL_BENCH(matrix_rotation_eigen, "matrix/rotation/eigen");

}  // namespace
