// SPDX-License-Identifier: MIT
#include "figure.h"

#include <GL/glut.h>

#include <cmath>

// Holds the viewer's shared, mutable parameters and draws a ribbon along a curve whose coordinates
// are cosine and sine waves. Each draw derives the step afresh from the current frequencies, then
// walks the curve from figureTime, shaping each segment from its own chord and the one before.
// Drawing reads figureTime without moving it; advanceFrames moves it.
double boxHalfX = 4.0;
double boxHalfY = 3.0;
double boxHalfZ = 3.0;
double freqX = 5.0;
double freqY = 3.0;
double freqZ = 7.0;
double stepSpan = 0.15;
double timeStep = 0.01;
double figureTime = 0.0;
int segmentCount = 120;
double ribbonWidth = 1.0;
double ribbonThickness = 0.1;
double markerRadius = 0.4;
double frameDelay = 0.02;
double zoom = 1.0;
double zoomStep = 0.8;
double windowWidth = 640.0;
double aspectRatio = 4.0 / 3.0;
bool animating = true;
bool perspectiveView = true;
// Computed once at startup, giving (8, -12, 27); later changes to the box sizes do not move it.
cVector3 eyePoint(static_cast<float>(2 * boxHalfX), static_cast<float>(-4 * boxHalfY),
                  static_cast<float>(9 * boxHalfZ));

cVector3 curvePoint(double t) {
    return cVector3(static_cast<float>(boxHalfX * std::cos(freqX * t)),
                    static_cast<float>(boxHalfY * std::sin(freqY * t)),
                    static_cast<float>(boxHalfZ * std::cos(freqZ * t)));
}

// Truncates after each comparison. With frequencies 5, 3 and 7, n is 7 and the step 0.15 / 7,
// about 0.0214. The largest frequency must be at least 1, or n becomes 0.
void updateTimeStep() {
    const double a = freqX > freqY ? freqX : freqY;
    const int m = static_cast<int>(a);
    const double b = m > freqZ ? double(m) : freqZ;
    const int n = static_cast<int>(b);
    timeStep = stepSpan / n;
}

void advanceFrames(unsigned long long frames) {
    if (frames == 0) return;
    // Nothing between the frames changes the frequencies, so each frame's step is this one.
    updateTimeStep();
    const double step = timeStep;
    double t = figureTime;
    // Repeated addition matters: figureTime + frames * step could round differently.
    for (unsigned long long i = 0; i < frames; i++) t = t + step;
    figureTime = t;
}

static void emitQuad(GLenum mode, float r, float g, float b, const cVector3 (&corners)[4]) {
    glColor3f(r, g, b);
    glBegin(mode);
    for (const cVector3& c : corners) c.glVertex();
    glEnd();
}

void drawRibbon() {
    updateTimeStep();

    double t = figureTime;
    // One step before the start, so that the first segment already has a previous chord to bend
    // from.
    const double t0 = figureTime - timeStep;
    cVector3 prevPoint = curvePoint(t0);
    cVector3 point = curvePoint(t);
    cVector3 tangent = (point - prevPoint).normalize();
    cVector3 side;
    cVector3 prevTangent, prevSide, binormal;

    const float w = static_cast<float>(ribbonWidth);
    const float h = static_cast<float>(ribbonThickness);

    for (int i = 0; i < segmentCount; i++) {
        prevPoint = point;
        prevTangent = tangent;
        prevSide = side;

        t = t + timeStep;
        point = curvePoint(t);
        tangent = (point - prevPoint).normalize();
        // |binormal| is the sine of the turn between the two chords; side lies in their plane,
        // perpendicular to the new chord, pointing out of the bend.
        binormal = cross(tangent, prevTangent);
        side = cross(binormal, tangent);

        const RibbonCorners<cVector3> c =
            ribbonCorners(point, prevPoint, side, prevSide, binormal, w, h);
        glLineWidth(2);
        emitQuad(GL_LINE_LOOP, 1, 0, 0, c.first);
        emitQuad(GL_LINE_LOOP, 0, 0, 1, c.second);
        emitQuad(GL_QUADS, 1, 0.9f, 0.9f, c.first);
        emitQuad(GL_QUADS, 0.9f, 0.9f, 1, c.second);
    }

    // The loop leaves t at the last point drawn; one step back puts the marker where the final
    // segment begins.
    t = t - timeStep;
    glColor3f(1, 1, 0);
    drawMarker(boxHalfX * std::cos(freqX * t), boxHalfY * std::sin(freqY * t),
               boxHalfZ * std::cos(freqZ * t), markerRadius);
}

void drawMarker(double x, double y, double z, double radius) {
    glMatrixMode(GL_MODELVIEW);
    // The push and pop keep the translation from reaching later drawing.
    glPushMatrix();
    glTranslated(x, y, z);
    glutSolidSphere(radius, 16, 16);
    glColor3f(0, 0, 0);
    glLineWidth(1);
    glutWireSphere(1.1 * radius, 16, 16);
    glPopMatrix();
}
