// SPDX-License-Identifier: MIT
// One whole display of the viewer, box, axes, ribbon and marker, on the real freeglut and Mesa
// (run it under an X server). Processor time is that of the whole process, so that the
// driver's rasterizing threads count too; glFinish waits for the frame to be drawn.
#include <figure.h>
#include <startup.h>
#include <window.h>

#include <GL/glut.h>
#include <benchmark/benchmark.h>

namespace {

void frame_display_mesa(benchmark::State& state) {
    for (auto _ : state) {
        display();
        glFinish();
    }
}
BENCHMARK(frame_display_mesa)
    ->Name("frame/display, Mesa under Xvfb/orbitrel")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    openViewerWindow();
    reshape(static_cast<int>(windowWidth), static_cast<int>(windowWidth / aspectRatio));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
