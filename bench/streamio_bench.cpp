// Text of vectors: our extraction and insertion against the standard float ones, and reading
// with std::from_chars, over the same text.
#include "bench_data.h"

#include <vectormatrix.h>

#include <benchmark/benchmark.h>

#include <charconv>
#include <sstream>
#include <string>

namespace {

const std::string& text() {
    static std::string t;
    if (t.empty()) {
        std::ostringstream os;
        for (const Triple& p : triples(1)) os << p.x << ' ' << p.y << ' ' << p.z << '\n';
        t = os.str();
    }
    return t;
}

template <class Read>
void reading(benchmark::State& state, Read read) {
    std::vector<Triple> out(kCount);
    for (auto _ : state) {
        std::istringstream is(text());
        for (size_t i = 0; i < kCount; i++) read(is, out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}

void text_read_orbitrel(benchmark::State& s) {
    reading(s, [](std::istream& is, Triple& t) {
        cVector3 v;
        is >> v;
        t = {v.x, v.y, v.z};
    });
}
void text_read_floats(benchmark::State& s) {
    reading(s, [](std::istream& is, Triple& t) { is >> t.x >> t.y >> t.z; });
}
void text_read_from_chars(benchmark::State& s) {
    std::vector<Triple> out(kCount);
    for (auto _ : s) {
        const char* p = text().data();
        const char* end = p + text().size();
        for (size_t i = 0; i < kCount; i++) {
            float* f[3] = {&out[i].x, &out[i].y, &out[i].z};
            for (float* target : f) {
                while (p < end && (*p == ' ' || *p == '\n')) p++;
                p = std::from_chars(p, end, *target).ptr;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * kCount);
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(text().size()));
}

template <class Write>
void writing(benchmark::State& state, Write write) {
    const std::vector<Triple>& t = triples(1);
    const std::vector<cVector3> v = asVectors<cVector3>(t);
    for (auto _ : state) {
        std::ostringstream os;
        for (size_t i = 0; i < kCount; i++) write(os, t[i], v[i]);
        benchmark::DoNotOptimize(os.str().size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void text_write_orbitrel(benchmark::State& s) {
    writing(s, [](std::ostream& os, const Triple&, const cVector3& v) { os << v << '\n'; });
}
void text_write_floats(benchmark::State& s) {
    writing(s, [](std::ostream& os, const Triple& t, const cVector3&) {
        os << t.x << ' ' << t.y << ' ' << t.z << '\n';
    });
}

ORBITREL_BENCH(text_read_orbitrel, "text/read vector/orbitrel");
ORBITREL_BENCH(text_read_floats, "text/read vector/three >> float");
ORBITREL_BENCH(text_read_from_chars, "text/read vector/three std::from_chars");
ORBITREL_BENCH(text_write_orbitrel, "text/write vector/orbitrel");
ORBITREL_BENCH(text_write_floats, "text/write vector/three << float");

}  // namespace
