// SPDX-License-Identifier: MIT
// Text of vectors with the standard float extraction and insertion, and reading with
// std::from_chars, built as their users build them; ours is streamio_bench.cpp.
#include "bench_data.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <sstream>

namespace {

// Stream extraction skips leading whitespace by itself, so the spaces inside a vector and the
// newline between vectors need no handling here.
void text_read_floats(benchmark::State& s) {
    reading(s, [](std::istream& is, Triple& t) { is >> t.x >> t.y >> t.z; });
}

void text_read_from_chars(benchmark::State& s) {
    const std::string& text = vectorText();
    // Allocated once, before the timed loop, so each iteration overwrites the same storage and no
    // allocation is measured.
    std::vector<Triple> out(kCount);
    for (auto _ : s) {
        const char* p = text.data();
        const char* end = p + text.size();
        for (size_t i = 0; i < kCount; i++) {
            float* f[3] = {&out[i].x, &out[i].y, &out[i].z};
            // Unlike >>, std::from_chars does not skip leading whitespace, so the separators are
            // stepped over before each number. The ptr it returns is where parsing stopped, which
            // becomes the start for the next component.
            for (float* target : f) {
                while (p < end && (*p == ' ' || *p == '\n')) p++;
                p = std::from_chars(p, end, *target).ptr;
            }
        }
        // Nothing reads the parsed values, so these two calls keep the compiler from discarding
        // the stores.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * kCount);
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(text.size()));
}

void text_write_floats(benchmark::State& s) {
    const std::vector<Triple>& t = triples(1);
    writing(s, [&t](std::ostream& os, size_t i) {
        os << t[i].x << ' ' << t[i].y << ' ' << t[i].z << '\n';
    });
}

ORBITREL_BENCH(text_read_floats, "text/read vector/three >> float");
ORBITREL_BENCH(text_read_from_chars, "text/read vector/three std::from_chars");
ORBITREL_BENCH(text_write_floats, "text/write vector/three << float");

}  // namespace
