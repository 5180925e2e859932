// cVector3 against glm::vec3 and Eigen::Vector3f: the same operation over the same arrays.
#include "bench_data.h"

#include <vectormatrix.h>

#include <benchmark/benchmark.h>
#include <Eigen/Geometry>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <cmath>

namespace {

template <class V, class Op>
void binary(benchmark::State& state, Op op) {
    overPairs(state, asVectors<V>(triples(1)), asVectors<V>(triples(2)), op);
}

template <class V, class Op>
void unary(benchmark::State& state, Op op) {
    binary<V>(state, [op](const V& a, const V&) { return op(a); });
}

// Our type first, then the peers, under one operation name: the table pairs them up.
#define VECTOR_BENCH(name, kind, ours, glmOp, eigenOp)                     \
    void vector_##name##_orbitrel(benchmark::State& s) {                   \
        kind<cVector3>(s, ours);                                           \
    }                                                                      \
    void vector_##name##_glm(benchmark::State& s) {                        \
        kind<glm::vec3>(s, glmOp);                                         \
    }                                                                      \
    void vector_##name##_eigen(benchmark::State& s) {                      \
        kind<Eigen::Vector3f>(s, eigenOp);                                 \
    }                                                                      \
    ORBITREL_BENCH(vector_##name##_orbitrel, "vector/" #name "/orbitrel"); \
    ORBITREL_BENCH(vector_##name##_glm, "vector/" #name "/glm");           \
    ORBITREL_BENCH(vector_##name##_eigen, "vector/" #name "/eigen")

VECTOR_BENCH(
    add, binary, [](const cVector3& a, const cVector3& b) { return a + b; },
    [](const glm::vec3& a, const glm::vec3& b) { return a + b; },
    [](const Eigen::Vector3f& a, const Eigen::Vector3f& b) -> Eigen::Vector3f { return a + b; });
VECTOR_BENCH(
    scale, binary, [](const cVector3& a, const cVector3& b) { return b.x * a; },
    [](const glm::vec3& a, const glm::vec3& b) { return b.x * a; },
    [](const Eigen::Vector3f& a, const Eigen::Vector3f& b) -> Eigen::Vector3f {
        return b.x() * a;
    });
VECTOR_BENCH(
    dot, binary, [](const cVector3& a, const cVector3& b) { return a % b; },
    [](const glm::vec3& a, const glm::vec3& b) { return glm::dot(a, b); },
    [](const Eigen::Vector3f& a, const Eigen::Vector3f& b) { return a.dot(b); });
VECTOR_BENCH(
    cross, binary, [](const cVector3& a, const cVector3& b) { return cross(a, b); },
    [](const glm::vec3& a, const glm::vec3& b) { return glm::cross(a, b); },
    [](const Eigen::Vector3f& a, const Eigen::Vector3f& b) -> Eigen::Vector3f {
        return a.cross(b);
    });
VECTOR_BENCH(
    magnitude, unary, [](const cVector3& a) { return a.magnitude(); },
    [](const glm::vec3& a) { return glm::length(a); },
    [](const Eigen::Vector3f& a) { return a.norm(); });
VECTOR_BENCH(
    normalize, unary, [](const cVector3& a) { return a.normalized(); },
    [](const glm::vec3& a) { return glm::normalize(a); },
    [](const Eigen::Vector3f& a) -> Eigen::Vector3f { return a.normalized(); });

// The same formulas as ours with the sums and the square root in float: against these, the
// double precision the results' bits are defined by costs what the ratio shows.
void vector_dot_float(benchmark::State& s) {
    binary<cVector3>(
        s, [](const cVector3& a, const cVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; });
}
void vector_cross_float(benchmark::State& s) {
    binary<cVector3>(s, [](const cVector3& a, const cVector3& b) {
        return cVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    });
}
float floatMagnitude(const cVector3& a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
void vector_magnitude_float(benchmark::State& s) {
    unary<cVector3>(s, floatMagnitude);
}
void vector_normalize_float(benchmark::State& s) {
    unary<cVector3>(s, [](const cVector3& a) {
        const float m = floatMagnitude(a);
        return m >= 1e-5f ? cVector3(a.x / m, a.y / m, a.z / m) : cVector3(1, 0, 0);
    });
}
ORBITREL_BENCH(vector_dot_float, "vector/dot/ours in float");
ORBITREL_BENCH(vector_cross_float, "vector/cross/ours in float");
ORBITREL_BENCH(vector_magnitude_float, "vector/magnitude/ours in float");
ORBITREL_BENCH(vector_normalize_float, "vector/normalize/ours in float");

}  // namespace
