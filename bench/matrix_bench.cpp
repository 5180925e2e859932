// cMatrix3 against glm::mat4 and Eigen::Affine3f on the same rigid motions.
#include "bench_data.h"

#include <vectormatrix.h>

#include <benchmark/benchmark.h>
#include <Eigen/Geometry>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>

namespace {

struct Motions {
    std::vector<cMatrix3> ours;
    std::vector<glm::mat4> glm;
    std::vector<Eigen::Affine3f> eigen;
};

// A rotation about a pseudo-random axis and a translation, the same in all three types.
const Motions& motions(unsigned seed) {
    static Motions sets[4];
    Motions& m = sets[seed % 4];
    if (!m.ours.empty()) return m;
    const std::vector<Triple>&a = triples(seed), &t = triples(seed + 1);
    for (size_t i = 0; i < kCount; i++) {
        cMatrix3 r = rotation(cSpin(a[i].x / 10 * 3.14159f, cVector3(a[i].x, a[i].y, a[i].z)));
        r.translate(cVector3(t[i].x, t[i].y, t[i].z));
        glm::mat4 g;
        Eigen::Affine3f e;
        for (int row = 0; row < 4; row++)
            for (int col = 0; col < 4; col++) {
                g[col][row] = r.elements[4 * row + col];
                e.matrix()(row, col) = r.elements[4 * row + col];
            }
        m.ours.push_back(r);
        m.glm.push_back(g);
        m.eigen.push_back(e);
    }
    return m;
}

template <class M, class Op>
void run(benchmark::State& state, const std::vector<M>& a, const std::vector<M>& b, Op op) {
    overPairs(state, a, b, op);
}

void matrix_product_orbitrel(benchmark::State& s) {
    run(s, motions(1).ours, motions(2).ours,
        [](const cMatrix3& a, const cMatrix3& b) { return a * b; });
}
void matrix_product_glm(benchmark::State& s) {
    run(s, motions(1).glm, motions(2).glm,
        [](const glm::mat4& a, const glm::mat4& b) { return a * b; });
}
void matrix_product_eigen(benchmark::State& s) {
    run(s, motions(1).eigen, motions(2).eigen,
        [](const Eigen::Affine3f& a, const Eigen::Affine3f& b) -> Eigen::Affine3f {
            return a * b;
        });
}

template <class V, class M, class Op>
void transformPoints(benchmark::State& state, const std::vector<M>& m, Op op) {
    overPairs(state, m, asVectors<V>(triples(3)), op);
}

void matrix_transform_orbitrel(benchmark::State& s) {
    transformPoints<cVector3>(s, motions(1).ours,
                              [](const cMatrix3& m, const cVector3& v) { return m * v; });
}
void matrix_transform_glm(benchmark::State& s) {
    transformPoints<glm::vec3>(s, motions(1).glm, [](const glm::mat4& m, const glm::vec3& v) {
        return glm::vec3(m * glm::vec4(v, 1));
    });
}
void matrix_transform_eigen(benchmark::State& s) {
    transformPoints<Eigen::Vector3f>(
        s, motions(1).eigen,
        [](const Eigen::Affine3f& m, const Eigen::Vector3f& v) -> Eigen::Vector3f {
            return m * v;
        });
}

void matrix_inverse_orbitrel(benchmark::State& s) {
    run(s, motions(1).ours, motions(1).ours,
        [](const cMatrix3& a, const cMatrix3&) { return a.inverse(); });
}
void matrix_inverse_glm_affine(benchmark::State& s) {
    run(s, motions(1).glm, motions(1).glm,
        [](const glm::mat4& a, const glm::mat4&) { return glm::affineInverse(a); });
}
void matrix_inverse_glm_full(benchmark::State& s) {
    run(s, motions(1).glm, motions(1).glm,
        [](const glm::mat4& a, const glm::mat4&) { return glm::inverse(a); });
}
void matrix_inverse_eigen_isometry(benchmark::State& s) {
    run(s, motions(1).eigen, motions(1).eigen,
        [](const Eigen::Affine3f& a, const Eigen::Affine3f&) -> Eigen::Affine3f {
            return a.inverse(Eigen::Isometry);
        });
}
void matrix_inverse_eigen_affine(benchmark::State& s) {
    run(s, motions(1).eigen, motions(1).eigen,
        [](const Eigen::Affine3f& a, const Eigen::Affine3f&) -> Eigen::Affine3f {
            return a.inverse(Eigen::Affine);
        });
}

// An angle and an axis of any length; every library normalizes the axis itself.
template <class R, class Op>
void rotations(benchmark::State& state, Op op) {
    const std::vector<Triple>& t = triples(1);
    std::vector<R> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; i++) out[i] = op(t[i].x / 10 * 3.14159f, t[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void matrix_rotation_orbitrel(benchmark::State& s) {
    rotations<cMatrix3>(s, [](float angle, const Triple& a) {
        return rotation(cSpin(angle, cVector3(a.x, a.y, a.z)));
    });
}
void matrix_rotation_glm(benchmark::State& s) {
    rotations<glm::mat4>(s, [](float angle, const Triple& a) {
        return glm::rotate(glm::mat4(1), angle, glm::vec3(a.x, a.y, a.z));
    });
}
void matrix_rotation_eigen(benchmark::State& s) {
    rotations<Eigen::Matrix3f>(s, [](float angle, const Triple& a) -> Eigen::Matrix3f {
        return Eigen::AngleAxisf(angle, Eigen::Vector3f(a.x, a.y, a.z).normalized())
            .toRotationMatrix();
    });
}

// The rotation with its sine and cosine in float, the rest as ours: the cost of the double
// precision trigonometry.
void matrix_rotation_float(benchmark::State& s) {
    rotations<cMatrix3>(s, [](float angle, const Triple& a) {
        const cVector3 u = cVector3(a.x, a.y, a.z).normalized();
        const float c = std::cos(angle), sn = std::sin(angle), t = 1 - c;
        cMatrix3 m;
        float* e = m.elements;
        e[0] = u.x * u.x * t + c;
        e[1] = u.x * u.y * t - u.z * sn;
        e[2] = u.x * u.z * t + u.y * sn;
        e[4] = u.x * u.y * t + u.z * sn;
        e[5] = u.y * u.y * t + c;
        e[6] = u.y * u.z * t - u.x * sn;
        e[8] = u.x * u.z * t - u.y * sn;
        e[9] = u.y * u.z * t + u.x * sn;
        e[10] = u.z * u.z * t + c;
        return m;
    });
}

ORBITREL_BENCH(matrix_product_orbitrel, "matrix/product/orbitrel");
ORBITREL_BENCH(matrix_product_glm, "matrix/product/glm");
ORBITREL_BENCH(matrix_product_eigen, "matrix/product/eigen");
ORBITREL_BENCH(matrix_transform_orbitrel, "matrix/transform/orbitrel");
ORBITREL_BENCH(matrix_transform_glm, "matrix/transform/glm");
ORBITREL_BENCH(matrix_transform_eigen, "matrix/transform/eigen");
ORBITREL_BENCH(matrix_inverse_orbitrel, "matrix/inverse/orbitrel");
ORBITREL_BENCH(matrix_inverse_glm_affine, "matrix/inverse/glm affineInverse");
ORBITREL_BENCH(matrix_inverse_glm_full, "matrix/inverse/glm inverse");
ORBITREL_BENCH(matrix_inverse_eigen_isometry, "matrix/inverse/eigen Isometry");
ORBITREL_BENCH(matrix_inverse_eigen_affine, "matrix/inverse/eigen Affine");
ORBITREL_BENCH(matrix_rotation_orbitrel, "matrix/rotation/orbitrel");
ORBITREL_BENCH(matrix_rotation_glm, "matrix/rotation/glm");
ORBITREL_BENCH(matrix_rotation_eigen, "matrix/rotation/eigen");
ORBITREL_BENCH(matrix_rotation_float, "matrix/rotation/ours with float sin and cos");

}  // namespace
