// SPDX-License-Identifier: MIT
// glm::vec3 and Eigen::Vector3f over the same arrays as ours (vector_bench.cpp), built as their
// users build them: nothing of the library's, not even its header.
#include "bench_data.h"

#include <benchmark/benchmark.h>
#include <Eigen/Geometry>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace {

// V comes first because callers name it explicitly, as in binary<glm::vec3>(s, op), while Op is
// deduced from the lambda.
template <class V, class Op>
void binary(benchmark::State& state, Op op) {
    overPairs(state, asVectors<V>(triples(1)), asVectors<V>(triples(2)), op);
}

// Runs through binary and ignores the second operand, so one-operand results include the same
// two-array loop as the two-operand ones.
template <class V, class Op>
void unary(benchmark::State& state, Op op) {
    binary<V>(state, [op](const V& a, const V&) { return op(a); });
}

// For add, this defines vector_add_glm and vector_add_eigen and registers them as "vector/add/glm"
// and "vector/add/eigen". The preprocessor splits arguments at commas outside parentheses, so a
// lambda passed here may have commas in its parameter list but not bare in its captures or body.
// The last line has no semicolon; the use supplies it.
#define VECTOR_PEERS(name, kind, glmOp, eigenOp)                 \
    void vector_##name##_glm(benchmark::State& s) {              \
        kind<glm::vec3>(s, glmOp);                               \
    }                                                            \
    void vector_##name##_eigen(benchmark::State& s) {            \
        kind<Eigen::Vector3f>(s, eigenOp);                       \
    }                                                            \
    ORBITREL_BENCH(vector_##name##_glm, "vector/" #name "/glm"); \
    ORBITREL_BENCH(vector_##name##_eigen, "vector/" #name "/eigen")

// Eigen's a + b is a lazy expression referring to its operands. The explicit return type forces
// the sum to be computed inside the lambda, as glm's is.
VECTOR_PEERS(
    add, binary, [](const glm::vec3& a, const glm::vec3& b) { return a + b; },
    [](const Eigen::Vector3f& a, const Eigen::Vector3f& b) -> Eigen::Vector3f { return a + b; });
VECTOR_PEERS(
    scale, binary, [](const glm::vec3& a, const glm::vec3& b) { return b.x * a; },
    [](const Eigen::Vector3f& a, const Eigen::Vector3f& b) -> Eigen::Vector3f {
        return b.x() * a;
    });
// Both results are plain scalars, so the Eigen lambda needs no explicit return type.
VECTOR_PEERS(
    dot, binary, [](const glm::vec3& a, const glm::vec3& b) { return glm::dot(a, b); },
    [](const Eigen::Vector3f& a, const Eigen::Vector3f& b) { return a.dot(b); });
VECTOR_PEERS(
    cross, binary, [](const glm::vec3& a, const glm::vec3& b) { return glm::cross(a, b); },
    [](const Eigen::Vector3f& a, const Eigen::Vector3f& b) -> Eigen::Vector3f {
        return a.cross(b);
    });
VECTOR_PEERS(
    magnitude, unary, [](const glm::vec3& a) { return glm::length(a); },
    [](const Eigen::Vector3f& a) { return a.norm(); });
VECTOR_PEERS(
    normalize, unary, [](const glm::vec3& a) { return glm::normalize(a); },
    [](const Eigen::Vector3f& a) -> Eigen::Vector3f { return a.normalized(); });

}  // namespace
