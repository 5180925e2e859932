#include "figure.h"

#include <GL/glut.h>

#include <cmath>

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
cVector3 eyePoint(static_cast<float>(2 * boxHalfX), static_cast<float>(-4 * boxHalfY),
                  static_cast<float>(9 * boxHalfZ));

cVector3 curvePoint(double t) {
    return cVector3(static_cast<float>(boxHalfX * std::cos(freqX * t)),
                    static_cast<float>(boxHalfY * std::sin(freqY * t)),
                    static_cast<float>(boxHalfZ * std::cos(freqZ * t)));
}

void updateTimeStep() {
    const double a = freqX > freqY ? freqX : freqY;
    const int m = static_cast<int>(a);
    const double b = m > freqZ ? double(m) : freqZ;
    const int n = static_cast<int>(b);
    timeStep = stepSpan / n;
}

static void emitQuad(GLenum mode, float r, float g, float b, const cVector3& c1, const cVector3& c2,
                     const cVector3& c3, const cVector3& c4) {
    glColor3f(r, g, b);
    glBegin(mode);
    c1.glVertex();
    c2.glVertex();
    c3.glVertex();
    c4.glVertex();
    glEnd();
}

void drawRibbon() {
    updateTimeStep();

    double t = figureTime;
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

        const cVector3 f1 = point + w * side;
        const cVector3 f2 = prevPoint + w * prevSide;
        const cVector3 f3 = prevPoint - w * prevSide;
        const cVector3 f4 = point - w * side;
        // The second layer is the first shifted by -h * binormal, walked the other way round.
        const cVector3 shift = h * binormal;
        const cVector3 s1 = f1 - shift;
        const cVector3 s2 = f4 - shift;
        const cVector3 s3 = f3 - shift;
        const cVector3 s4 = f2 - shift;

        glLineWidth(2);
        emitQuad(GL_LINE_LOOP, 1, 0, 0, f1, f2, f3, f4);
        emitQuad(GL_LINE_LOOP, 0, 0, 1, s1, s2, s3, s4);
        emitQuad(GL_QUADS, 1, 0.9f, 0.9f, f1, f2, f3, f4);
        emitQuad(GL_QUADS, 0.9f, 0.9f, 1, s1, s2, s3, s4);
    }

    t = t - timeStep;
    glColor3f(1, 1, 0);
    drawMarker(boxHalfX * std::cos(freqX * t), boxHalfY * std::sin(freqY * t),
               boxHalfZ * std::cos(freqZ * t), markerRadius);
}

void drawMarker(double x, double y, double z, double radius) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(x, y, z);
    glutSolidSphere(radius, 16, 16);
    glColor3f(0, 0, 0);
    glLineWidth(1);
    glutWireSphere(1.1 * radius, 16, 16);
    glPopMatrix();
}
