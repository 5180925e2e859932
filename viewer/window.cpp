// SPDX-License-Identifier: MIT
#include "window.h"

#include "clock.h"
#include "figure.h"

#include <GL/glut.h>

#include <cmath>

// Sets the GL state once, then draws and paces the frames. The projection depends on shared
// globals: reshape stores aspectRatio before setProjection reads it, and initGL builds a first one
// at zoom 1. While animating, idle calls display, which draws box, axes and ribbon and moves
// figureTime on.
void initGL() {
    glClearColor(1, 1, 1, 0);
    glPointSize(4);
    setProjection(1.0);
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
}

void setProjection(double zoomFactor) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (perspectiveView) {
        // Near and far planes enclose the sphere around the box, seen from the eye.
        const double h = std::sqrt(boxHalfX * boxHalfX + boxHalfY * boxHalfY + boxHalfZ * boxHalfZ);
        const double d = eyePoint.magnitude();
        // The zoom scales the field of view, so a larger factor shows more and draws smaller: 2
        // gives 90 degrees. The near plane is positive only while the eye is outside the sphere, d
        // > h.
        gluPerspective(45 * zoomFactor, aspectRatio, d - h, d + h);
        gluLookAt(eyePoint.getX(), eyePoint.getY(), eyePoint.getZ(), 0, 0, 0, 0, 0, 1);
    } else {
        glOrtho(-zoomFactor * boxHalfX, zoomFactor * boxHalfX, -zoomFactor * boxHalfY,
                zoomFactor * boxHalfY, -boxHalfZ, boxHalfZ);
    }
}

static void drawBox() {
    const double x = boxHalfX, y = boxHalfY, z = boxHalfZ;
    // Bottom, top and two side faces cover all twelve edges; the four along x are drawn twice.
    const double loops[4][4][3] = {
        {{-x, -y, -z}, {x, -y, -z}, {x, y, -z}, {-x, y, -z}},
        {{-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}},
        {{-x, -y, z}, {x, -y, z}, {x, -y, -z}, {-x, -y, -z}},
        {{-x, y, z}, {x, y, z}, {x, y, -z}, {-x, y, -z}},
    };
    glColor3f(0.8f, 0.8f, 0.8f);
    glLineWidth(1);
    for (const auto& loop : loops) {
        glBegin(GL_LINE_LOOP);
        for (const auto& v : loop) glVertex3d(v[0], v[1], v[2]);
        glEnd();
    }
}

static void drawAxes() {
    glLineWidth(3);
    glBegin(GL_LINES);
    glColor3f(1, 0, 0);
    glVertex3d(0, 0, 0);
    glVertex3d(1, 0, 0);
    glColor3f(0, 0, 1);
    glVertex3d(0, 0, 0);
    glVertex3d(0, 1, 0);
    glColor3f(1, 1, 0);
    glVertex3d(0, 0, 0);
    glVertex3d(0, 0, 1);
    glEnd();
}

void display() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawBox();
    drawAxes();
    drawRibbon();
    // Advanced after drawing, so the frame shows the time before this step; every redraw moves the
    // figure on.
    figureTime = figureTime + timeStep;
    glFlush();
    glutSwapBuffers();
}

void reshape(int width, int height) {
    if (height != 0) aspectRatio = double(width) / double(height);
    setProjection(zoom);
    glViewport(0, 0, width, height);
}

void idle() {
    if (!animating) return;
    const int ticks = static_cast<int>(frameDelay * 1000);
    // Taken before drawing, so drawing time counts: with 20 ticks and a 5 ms draw, the wait is 15
    // ms.
    const double deadline = clockMilliseconds() + ticks;
    display();
    while (clockMilliseconds() < deadline) {
    }
}

void mouse(int, int, int, int) {}

void motion(int, int) {}
