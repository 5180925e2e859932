// SPDX-License-Identifier: MIT
#include "keyboard.h"

#include "clock.h"
#include "figure.h"
#include "window.h"

#include <cstdlib>

// Turns key presses into changes of the shared figure parameters, and provides the random
// frequencies and the frame wait. Most keys only set state or the projection; the space bar draws
// directly.
cRandomizer randomizer;

static double randomFrequency() {
    return randomizer.randomInt(2, 15) + 2;
}

// x keeps the first draw; y and z are drawn again, in this order, until all three differ.
static void randomFrequencies() {
    freqZ = randomFrequency();
    freqX = freqZ;
    freqY = freqX;
    // All three are equal on entry, so the body runs at least once; later passes keep freqX.
    while (freqY == freqX || freqZ == freqX || freqZ == freqY) {
        freqY = randomFrequency();
        freqZ = randomFrequency();
    }
}

void keyboard(unsigned char key, int, int) {
    switch (key) {
        case ' ':
            display();
            break;
        case '2':
            perspectiveView = false;
            setProjection(zoom);
            break;
        case '3':
            perspectiveView = true;
            setProjection(zoom);
            break;
        case 'z':
            zoom = zoom * zoomStep;
            setProjection(zoom);
            break;
        case 'Z':
            // Undoes one 'z' up to rounding: with zoomStep 0.8 the factor is 1.25.
            zoom = (1 / zoomStep) * zoom;
            setProjection(zoom);
            break;
        case 'a':
            animating = !animating;
            break;
        case 'r':
            // The time step is not updated here; drawRibbon derives it from the new frequencies.
            randomFrequencies();
            break;
        case 'q':
            std::exit(-1);
        default:
            break;
    }
}

void waitSeconds(double seconds) {
    // A delay of 0.02 gives 20; below one millisecond it gives 0 and the loop ends at once.
    const int ms = static_cast<int>(seconds * 1000);
    const double start = clockMilliseconds();
    while (clockMilliseconds() - start < ms) {
    }
}
