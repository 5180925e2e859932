// SPDX-License-Identifier: MIT
// A libGL for programs that draw nothing, built for a target without one here: the one entry
// point the library calls.
extern "C" void glVertex3d(double, double, double) {}
