// SPDX-License-Identifier: MIT
#include "top_view.h"

#include <algorithm>

// Sizes the orthographic volume for the view from above: reach pads the box, then one axis is
// widened to the picture's shape.
double topViewReach(double markerRadius, double ribbonWidth, double ribbonThickness) {
    return 1.05 * std::max(1.1 * markerRadius, ribbonWidth + ribbonThickness);
}

OrthoPlanes topViewPlanes(double aspectRatio, double halfX, double halfY, double halfZ,
                          double reach) {
    double x = halfX + reach, y = halfY + reach;
    // Padded half-extents of 2 by 2 become 3 by 2 at aspect 1.5, and 2 by 4 at 0.5.
    if (aspectRatio > 0 && x / y < aspectRatio)
        x = y * aspectRatio;
    else if (aspectRatio > 0)
        y = x / aspectRatio;
    const double z = halfZ + reach;
    return {-x, x, -y, y, -z, z};
}
