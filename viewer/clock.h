// SPDX-License-Identifier: MIT
#ifndef ORBITREL_CLOCK_H
#define ORBITREL_CLOCK_H

/// Milliseconds on a monotonic wall clock, with a fractional part; the origin is arbitrary.
double clockMilliseconds();

#endif
