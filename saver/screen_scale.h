// SPDX-License-Identifier: MIT
// How much wider lines and larger text are on a screen of more than 96 dots per inch.
#ifndef ORBITREL_SAVER_SCREEN_SCALE_H
#define ORBITREL_SAVER_SCREEN_SCALE_H

#include <cmath>

/// The line widths' factor: whole pixels per 96 dpi, rounded to the nearest, at least 1.
inline int lineScaleFor(double dotsPerInch) {
    const double ratio = std::round(dotsPerInch / 96);
    return ratio >= 1 ? int(ratio) : 1;
}

/// Screen pixels to a pixel of -fps's font: twice the line widths' factor, 2 at 96 dpi.
inline int fontScaleFor(double dotsPerInch) {
    return 2 * lineScaleFor(dotsPerInch);
}

#endif
