// SPDX-License-Identifier: MIT
// rotation() against glm::rotate from outside: a program of its own, compiled as a user
// compiles it (its own plain flags, the headers and the library's archives), over inputs like
// the benchmark's. Prints ours over glm's, the fastest of many interleaved repetitions of each.
#include <vectormatrix.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

struct Spin {
    float angle, x, y, z;
};

template <class M, class Op>
double fastest(const std::vector<Spin>& spins, std::vector<M>& out, Op op) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 20; k++) {
        for (size_t i = 0; i < spins.size(); i++) out[i] = op(spins[i]);
        __asm__ volatile("" : : "r"(out.data()) : "memory");
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
               .count() /
           (20.0 * double(spins.size()));
}

}  // namespace

int main() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> component(-10, 10);
    std::vector<Spin> spins(1024);
    for (Spin& s : spins) {
        s.x = component(rng);
        s.y = component(rng);
        s.z = component(rng);
        s.angle = s.x / 10 * 3.14159f;
    }
    std::vector<cMatrix3> ours(spins.size());
    std::vector<glm::mat4> theirs(spins.size());
    double best[2] = {1e30, 1e30};
    for (int repetition = 0; repetition < 400; repetition++) {
        best[0] = std::min(best[0], fastest(spins, ours, [](const Spin& s) {
                               return rotation(cSpin(s.angle, cVector3(s.x, s.y, s.z)));
                           }));
        best[1] = std::min(best[1], fastest(spins, theirs, [](const Spin& s) {
                               return glm::rotate(glm::mat4(1), s.angle, glm::vec3(s.x, s.y, s.z));
                           }));
    }
    std::printf("%.3f %.3f %.4f\n", best[0], best[1], best[0] / best[1]);
    return 0;
}
