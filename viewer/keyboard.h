// SPDX-License-Identifier: MIT
// The single-key commands and the generator behind the random-frequency key.
#ifndef ORBITREL_KEYBOARD_H
#define ORBITREL_KEYBOARD_H

#include <randomizer.h>

/// Seeded from the calendar time before main runs, so runs in different seconds differ.
extern cRandomizer randomizer;

/// GLUT keyboard callback; the mouse position is ignored. Keys are case-sensitive.
void keyboard(unsigned char key, int x, int y);

/// Busy-waits on the frame clock for the given time, truncated to whole milliseconds.
void waitSeconds(double seconds);

#endif
