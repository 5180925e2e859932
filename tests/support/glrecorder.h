// SPDX-License-Identifier: MIT
// A stand-in for the GL, GLU and GLUT entry points the viewer calls: each call is recorded with
// its arguments, so that a test can assert what a frame draws, in order.
#ifndef ORBITREL_TESTS_GLRECORDER_H
#define ORBITREL_TESTS_GLRECORDER_H

#include <ostream>
#include <string>
#include <vector>

struct GlCall {
    std::string name;
    std::vector<double> args;  // every GL argument type the viewer passes widens exactly to double

    bool operator==(const GlCall& other) const { return name == other.name && args == other.args; }
};

std::ostream& operator<<(std::ostream& os, const GlCall& call);

/// Every call since the last clearGlCalls(), in order.
extern std::vector<GlCall> glCalls;
void clearGlCalls();

/// The title of the last window glutCreateWindow was asked for; a callback registration records
/// the callback's address as its argument (addresses fit a double's 53 bits exactly).
extern std::string createdWindowTitle;
double callbackArgument(const void* function);

/// The clock the viewer paces with, scripted: every reading returns the current time and then
/// advances it by step milliseconds. Readings remember how many GL calls preceded them.
struct FakeClock {
    double now = 1000.0;
    double step = 0.25;
    std::vector<double> readings;
    std::vector<size_t> callsBefore;
};
extern FakeClock fakeClock;

#endif
