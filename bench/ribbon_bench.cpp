// SPDX-License-Identifier: MIT
// The CPU side of one ribbon: curve points, chords, frames and the 8 corners of each segment,
// with the GL calls going to a sink. drawRibbon against the same ribbon written with glm::vec3,
// and drawRibbon at ten and a hundred times the segments.
#include "bench_data.h"

#include <figure.h>

#include <GL/glut.h>
#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <cmath>

// Times drawing a whole ribbon with the library and with glm at three segment counts. The ribbon
// template sets the global segmentCount, calls the drawing function once per iteration and moves
// figureTime on; the GL calls only add to glSink, which is read at the end to keep the work alive.
// glmRibbon steps along the curve, derives a frame from successive tangents and sends each
// segment's corners through quad and vertex.
extern double glSink;

namespace {

// Computed in double and narrowed to float once per component.
glm::vec3 glmCurvePoint(double t) {
    return glm::vec3(float(boxHalfX * std::cos(freqX * t)), float(boxHalfY * std::sin(freqY * t)),
                     float(boxHalfZ * std::cos(freqZ * t)));
}

void vertex(const glm::vec3& v) {
    glVertex3d(v.x, v.y, v.z);
}

void quad(GLenum mode, float r, float g, float b, const glm::vec3& c1, const glm::vec3& c2,
          const glm::vec3& c3, const glm::vec3& c4) {
    glColor3f(r, g, b);
    glBegin(mode);
    vertex(c1);
    vertex(c2);
    vertex(c3);
    vertex(c4);
    glEnd();
}

void glmRibbon() {
    updateTimeStep();
    double t = figureTime;
    // A point one step before the start supplies the tangent that the first segment needs as its
    // previous one.
    glm::vec3 prevPoint = glmCurvePoint(figureTime - timeStep);
    glm::vec3 point = glmCurvePoint(t);
    glm::vec3 tangent = glm::normalize(point - prevPoint);
    glm::vec3 side(0), prevTangent, prevSide, binormal;
    const float w = float(ribbonWidth), h = float(ribbonThickness);
    for (int i = 0; i < segmentCount; i++) {
        prevPoint = point;
        prevTangent = tangent;
        prevSide = side;
        t = t + timeStep;
        point = glmCurvePoint(t);
        tangent = glm::normalize(point - prevPoint);
        // binormal is perpendicular to the plane of the bend, and side lies in that plane across
        // the tangent. Turning from (1, 0, 0) to (0, 1, 0) gives binormal (0, 0, -1) and side (1,
        // 0, 0). Neither is normalized here: their length is the sine of the angle between the
        // tangents, so it shrinks to 0 on a straight stretch.
        binormal = glm::cross(tangent, prevTangent);
        side = glm::cross(binormal, tangent);
        const auto [f, s] = ribbonCorners(point, prevPoint, side, prevSide, binormal, w, h);
        glLineWidth(2);
        quad(GL_LINE_LOOP, 1, 0, 0, f[0], f[1], f[2], f[3]);
        quad(GL_LINE_LOOP, 0, 0, 1, s[0], s[1], s[2], s[3]);
        quad(GL_QUADS, 1, 0.9f, 0.9f, f[0], f[1], f[2], f[3]);
        quad(GL_QUADS, 0.9f, 0.9f, 1, s[0], s[1], s[2], s[3]);
    }
    // After the loop t is at the end of the last segment; one step back puts the marker at that
    // segment's start.
    t = t - timeStep;
    glColor3f(1, 1, 0);
    drawMarker(boxHalfX * std::cos(freqX * t), boxHalfY * std::sin(freqY * t),
               boxHalfZ * std::cos(freqZ * t), markerRadius);
}

// Each iteration draws the next frame's ribbon, as the viewer does.
template <void (*Draw)()>
void ribbon(benchmark::State& state) {
    // segmentCount is a global that the other ribbon benchmarks also set, so it is put back
    // afterwards. figureTime restarts at 0, so each run begins with the same frame.
    const int saved = segmentCount;
    segmentCount = int(state.range(0));
    figureTime = 0;
    for (auto _ : state) {
        Draw();
        figureTime += timeStep;
    }
    benchmark::DoNotOptimize(glSink);
    segmentCount = saved;
    // Items are segments, so the rates at 120, 1200 and 12000 compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Arg supplies the range(0) that sets the segment count; the number in the name is only text, so
// change both together.
ORBITREL_BENCH(ribbon<drawRibbon>, "frame/ribbon of 120/orbitrel")->Arg(120);
ORBITREL_BENCH(ribbon<glmRibbon>, "frame/ribbon of 120/glm")->Arg(120);
ORBITREL_BENCH(ribbon<drawRibbon>, "frame/ribbon of 1200/orbitrel")->Arg(1200);
ORBITREL_BENCH(ribbon<glmRibbon>, "frame/ribbon of 1200/glm")->Arg(1200);
ORBITREL_BENCH(ribbon<drawRibbon>, "frame/ribbon of 12000/orbitrel")->Arg(12000);
ORBITREL_BENCH(ribbon<glmRibbon>, "frame/ribbon of 12000/glm")->Arg(12000);

}  // namespace
