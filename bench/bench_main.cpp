// SPDX-License-Identifier: MIT
// The inputs shared by both sides, the registry of where each benchmark is compiled, and main:
// the run's context names each benchmark's source file, so the table can give its flags.
#include "bench_data.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Builds the shared inputs on first use, gathers the benchmarks and runs them. Each benchmark file
// registers itself through registerBench while statics are initialized, so the list of sources is
// full before main reads it. The inputs sit in function statics and are handed out by reference. A
// set's slot is seed % 4 and the first seed to reach it fills it, so callers keep to seeds 0 to 3.
const std::vector<Triple>& triples(unsigned seed) {
    static std::vector<Triple> sets[4];
    std::vector<Triple>& set = sets[seed % 4];
    if (set.empty()) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(-10, 10);
        for (size_t i = 0; i < kCount; i++) set.push_back({d(rng), d(rng), d(rng)});
    }
    return set;
}

const std::string& vectorText() {
    static std::string t;
    if (t.empty()) {
        std::ostringstream os;
        for (const Triple& p : triples(1)) os << p.x << ' ' << p.y << ' ' << p.z << '\n';
        t = os.str();
    }
    return t;
}

namespace {

// A function static, since registerBench runs during the static initialization of other
// translation units and the list must exist by the first call.
std::vector<std::pair<std::string, std::string>>& sources() {
    static std::vector<std::pair<std::string, std::string>> s;
    return s;
}

}  // namespace

benchmark::internal::Benchmark* registerBench(const char* name, void (*fn)(benchmark::State&),
                                              const char* file) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, fn);
    if (const char* n = std::getenv("ORBITREL_BENCH_ITERATIONS")) b->Iterations(std::atoll(n));
    std::string f = file;
    // Keeps what follows the last slash: "bench/a.cpp" gives "a.cpp". Without a slash, npos + 1
    // wraps to 0 and the whole name stays.
    sources().emplace_back(name, f.substr(f.find_last_of('/') + 1));
    return b;
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Must precede the run, since the context is printed ahead of the results. The key is the name
    // as registered, without suffixes such as the "/120" that Arg adds to the reported name.
    for (const auto& [name, file] : sources()) benchmark::AddCustomContext("source " + name, file);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
