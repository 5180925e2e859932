// SPDX-License-Identifier: MIT
// The goal rows from outside: a program of its own, built as a consumer builds it against the
// installed package (pkg-config's flags and the consumer's own compiler and level), timing each
// goal operation of ours and of glm over the same 1024 values in turns. Prints one line an
// operation: its name, ours and glm's in ns (the fastest of many short runs, since load on the
// machine only adds time) and their ratio.
//
//     goals_probe [OPERATION ours|glm RUNS]
//
// With arguments, runs only that side of that operation, RUNS short runs, and prints nothing:
// for counting its instructions under callgrind.
#include <vectormatrix.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kValues = 1024, kPasses = 20;
int repetitions = 600;
const char* only = nullptr;  // the one operation to run, with one side
bool onlyOurs = true;

// One short run: kPasses passes of op over every index, in ns per value. Each result is stored,
// or with Sum, added to a sum in a register, which alone is stored.
template <bool Sum, class Out, class Op>
double run(std::vector<Out>& out, Op op) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kPasses; k++) {
        if constexpr (Sum) {
            Out sum{};
            for (int i = 0; i < kValues; i++) sum += op(i);
            out[0] = sum;
        } else {
            for (int i = 0; i < kValues; i++) out[size_t(i)] = op(i);
        }
        __asm__ volatile("" : : "r"(out.data()) : "memory");
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
               .count() /
           (double(kPasses) * kValues);
}

// Ours and glm's in turns; prints the fastest of each and the ratio.
template <class OurOut, class TheirOut, bool Sum = false, class OurOp, class TheirOp>
void compare(const char* name, OurOp ours, TheirOp theirs) {
    std::vector<OurOut> a(kValues);
    std::vector<TheirOut> b(kValues);
    if (only) {
        if (std::strcmp(only, name) != 0) return;
        for (int r = 0; r < repetitions; r++) onlyOurs ? run<Sum>(a, ours) : run<Sum>(b, theirs);
        return;
    }
    double best[2] = {1e30, 1e30};
    for (int r = 0; r < repetitions; r++) {
        best[0] = std::min(best[0], run<Sum>(a, ours));
        best[1] = std::min(best[1], run<Sum>(b, theirs));
    }
    std::printf("%s %.3f %.3f %.4f\n", name, best[0], best[1], best[0] / best[1]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4) {
        only = argv[1];
        onlyOurs = std::strcmp(argv[2], "ours") == 0;
        repetitions = std::atoi(argv[3]);
    }
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-10, 10);
    std::vector<cVector3> va(kValues), vb(kValues);
    std::vector<glm::vec3> ga(kValues), gb(kValues);
    std::vector<cMatrix3> ma(kValues), mb(kValues);
    std::vector<glm::mat4> gma(kValues), gmb(kValues);
    std::vector<float> angles(kValues);
    for (int i = 0; i < kValues; i++) {
        const float x = d(rng), y = d(rng), z = d(rng), u = d(rng), v = d(rng), w = d(rng);
        va[size_t(i)] = cVector3(x, y, z);
        vb[size_t(i)] = cVector3(u, v, w);
        ga[size_t(i)] = glm::vec3(x, y, z);
        gb[size_t(i)] = glm::vec3(u, v, w);
        angles[size_t(i)] = x / 10 * 3.14159f;
        // Rigid motions, the same in both layouts: ours row by row, glm's column by column.
        for (auto* m : {&ma, &mb}) {
            cMatrix3 r = rotation(cSpin(d(rng), cVector3(d(rng), d(rng), d(rng))));
            r.translate(cVector3(d(rng), d(rng), d(rng)));
            (*m)[size_t(i)] = r;
            glm::mat4 g;
            for (int row = 0; row < 4; row++)
                for (int col = 0; col < 4; col++) g[col][row] = r.elements[4 * row + col];
            (m == &ma ? gma : gmb)[size_t(i)] = g;
        }
    }
    compare<float, float>(
        "dot", [&](int i) { return va[size_t(i)] % vb[size_t(i)]; },
        [&](int i) { return glm::dot(ga[size_t(i)], gb[size_t(i)]); });
    // A float sum of dots, s += a % b: the sum is a chain that no compiler may reorder, so
    // neither side vectorizes it, and each value's own work sets the pace beside the chain.
    compare<float, float, true>(
        "sum-of-dots", [&](int i) { return va[size_t(i)] % vb[size_t(i)]; },
        [&](int i) { return glm::dot(ga[size_t(i)], gb[size_t(i)]); });
    compare<cVector3, glm::vec3>(
        "cross", [&](int i) { return cross(va[size_t(i)], vb[size_t(i)]); },
        [&](int i) { return glm::cross(ga[size_t(i)], gb[size_t(i)]); });
    compare<cVector3, glm::vec3>(
        "normalize", [&](int i) { return va[size_t(i)].normalized(); },
        [&](int i) { return glm::normalize(ga[size_t(i)]); });
    compare<cMatrix3, glm::mat4>(
        "product", [&](int i) { return ma[size_t(i)] * mb[size_t(i)]; },
        [&](int i) { return gma[size_t(i)] * gmb[size_t(i)]; });
    compare<cVector3, glm::vec3>(
        "transform", [&](int i) { return ma[size_t(i)] * va[size_t(i)]; },
        [&](int i) { return glm::vec3(gma[size_t(i)] * glm::vec4(ga[size_t(i)], 1)); });
    compare<cMatrix3, glm::mat4>(
        "rotation", [&](int i) { return rotation(cSpin(angles[size_t(i)], vb[size_t(i)])); },
        [&](int i) { return glm::rotate(glm::mat4(1), angles[size_t(i)], gb[size_t(i)]); });
    compare<cMatrix3, glm::mat4>(
        "inverse", [&](int i) { return ma[size_t(i)].inverse(); },
        [&](int i) { return glm::affineInverse(gma[size_t(i)]); });
    return 0;
}
