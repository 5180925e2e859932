// SPDX-License-Identifier: MIT
#include "glrecorder.h"

#include "clock.h"

#include <GL/glut.h>

#include <cstdint>
#include <iomanip>
#include <limits>

// Takes the place of the OpenGL, GLU and GLUT functions that the code under test calls: nothing is
// drawn, and each call is appended to one list with its name and its arguments as doubles. A test
// empties the list, runs the drawing code and then compares the names, arguments and order it
// finds. The clock is simulated too, and each reading notes how long the list was, so that time
// readings can be placed among the calls. All of this is global state that lasts from one test to
// the next unless it is reset.
std::vector<GlCall> glCalls;
FakeClock fakeClock;
// Kept apart from the list because recorded arguments are numbers only; it holds the title of the
// latest window created.
std::string createdWindowTitle;

void clearGlCalls() {
    // Only the list is emptied. The clock keeps its time and its noted positions, which refer to
    // the list as it was before, and the window title stays as well.
    glCalls.clear();
}

std::ostream& operator<<(std::ostream& os, const GlCall& call) {
    // With 17 significant digits, two different doubles never print alike. The precision stays set
    // on the stream afterwards.
    os << call.name << "(" << std::setprecision(std::numeric_limits<double>::max_digits10);
    for (size_t i = 0; i < call.args.size(); i++) os << (i ? ", " : "") << call.args[i];
    return os << ")";
}

static void record(const char* name, std::vector<double> args = {}) {
    glCalls.push_back({name, std::move(args)});
}

double clockMilliseconds() {
    // readings and callsBefore grow together, so entries with the same index belong to one
    // reading. The time moves on only after it is noted: with now at 0 and a step of 10,
    // successive calls return 0, 10 and 20.
    fakeClock.readings.push_back(fakeClock.now);
    fakeClock.callsBefore.push_back(glCalls.size());
    const double reading = fakeClock.now;
    fakeClock.now += fakeClock.step;
    return reading;
}

void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    // Floats are widened as they are, so 0.1f is recorded as 0.10000000149011612 and does not
    // equal the double 0.1.
    record("glClearColor", {r, g, b, a});
}
void glPointSize(GLfloat size) {
    record("glPointSize", {size});
}
void glShadeModel(GLenum mode) {
    // The cast is required: a braced list does not allow the implicit conversion of an integer
    // variable to double.
    record("glShadeModel", {double(mode)});
}
void glEnable(GLenum cap) {
    record("glEnable", {double(cap)});
}
void glMatrixMode(GLenum mode) {
    record("glMatrixMode", {double(mode)});
}
void glLoadIdentity() {
    record("glLoadIdentity");
}
void glPushMatrix() {
    record("glPushMatrix");
}
void glPopMatrix() {
    record("glPopMatrix");
}
void glTranslated(GLdouble x, GLdouble y, GLdouble z) {
    record("glTranslated", {x, y, z});
}
void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    record("glOrtho", {l, r, b, t, n, f});
}
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    record("glViewport", {double(x), double(y), double(w), double(h)});
}
void glClear(GLbitfield mask) {
    record("glClear", {double(mask)});
}
void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    record("glColor3f", {r, g, b});
}
void glLineWidth(GLfloat width) {
    record("glLineWidth", {width});
}
void glBegin(GLenum mode) {
    record("glBegin", {double(mode)});
}
void glEnd() {
    record("glEnd");
}
void glVertex3d(GLdouble x, GLdouble y, GLdouble z) {
    record("glVertex3d", {x, y, z});
}
void glFlush() {
    record("glFlush");
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    record("gluPerspective", {fovy, aspect, zNear, zFar});
}
void gluLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz,
               GLdouble ux, GLdouble uy, GLdouble uz) {
    record("gluLookAt", {ex, ey, ez, cx, cy, cz, ux, uy, uz});
}

void glutSwapBuffers() {
    // Goes into the same list as the GL calls, so a test can check that the swap comes after the
    // drawing.
    record("glutSwapBuffers");
}
void glutSolidSphere(double radius, GLint slices, GLint stacks) {
    record("glutSolidSphere", {radius, double(slices), double(stacks)});
}
void glutWireSphere(double radius, GLint slices, GLint stacks) {
    record("glutWireSphere", {radius, double(slices), double(stacks)});
}

double callbackArgument(const void* function) {
    // A double holds whole numbers exactly up to 2^53, so an address below that keeps its full
    // value, and the same function gives the same number each time.
    return double(reinterpret_cast<uintptr_t>(function));
}

void glutInitDisplayMode(unsigned int mode) {
    record("glutInitDisplayMode", {double(mode)});
}
void glutInitWindowSize(int width, int height) {
    record("glutInitWindowSize", {double(width), double(height)});
}
void glutInitWindowPosition(int x, int y) {
    record("glutInitWindowPosition", {double(x), double(y)});
}
int glutCreateWindow(const char* title) {
    createdWindowTitle = title;
    record("glutCreateWindow");
    // GLUT numbers its windows from 1, so the caller gets a plausible id.
    return 1;
}
void glutDisplayFunc(void (*callback)()) {
    // Only the address is recorded. The callback is neither kept nor called here, so a test that
    // needs its effect has to call the function itself.
    record("glutDisplayFunc", {callbackArgument(reinterpret_cast<const void*>(callback))});
}
void glutReshapeFunc(void (*callback)(int, int)) {
    record("glutReshapeFunc", {callbackArgument(reinterpret_cast<const void*>(callback))});
}
void glutKeyboardFunc(void (*callback)(unsigned char, int, int)) {
    record("glutKeyboardFunc", {callbackArgument(reinterpret_cast<const void*>(callback))});
}
void glutMouseFunc(void (*callback)(int, int, int, int)) {
    record("glutMouseFunc", {callbackArgument(reinterpret_cast<const void*>(callback))});
}
void glutMotionFunc(void (*callback)(int, int)) {
    record("glutMotionFunc", {callbackArgument(reinterpret_cast<const void*>(callback))});
}
void glutIdleFunc(void (*callback)()) {
    record("glutIdleFunc", {callbackArgument(reinterpret_cast<const void*>(callback))});
}
