// SPDX-License-Identifier: MIT
// The figure's parameter set, shared by the whole viewer, and the ribbon that follows the curve.
#ifndef ORBITREL_FIGURE_H
#define ORBITREL_FIGURE_H

#include <vectormatrix.h>

extern double boxHalfX, boxHalfY, boxHalfZ;  // the box around the curve; also its amplitudes
extern double freqX, freqY, freqZ;           // angular frequencies of the three coordinates
extern double stepSpan;                      // numerator of the time-step rule
extern double timeStep;                      // parameter step between ribbon points and frames
extern double figureTime;                    // curve parameter of the ribbon's trailing end
extern int segmentCount;
extern double ribbonWidth;      // factor of the side vectors: the half-width
extern double ribbonThickness;  // factor of the offset between the two layers
extern double markerRadius;
extern double frameDelay;  // shortest time per animated frame, in seconds
extern double zoom;
extern double zoomStep;
extern double windowWidth;  // initial width in pixels
extern double aspectRatio;  // window width over height
extern bool animating;
extern bool perspectiveView;
extern cVector3 eyePoint;  // camera position of the perspective view

/// The curve point at parameter t; each coordinate in double, stored as float.
cVector3 curvePoint(double t);

/// timeStep = stepSpan over the largest frequency, truncated to a whole number.
void updateTimeStep();

/// The corners of one ribbon segment, in the order its outline and fill take them: the first
/// layer F1 to F4, and the second layer S1 to S4, which is the first shifted by -thickness
/// times the binormal and walked the other way round.
template <class Vec>
struct RibbonCorners {
    Vec first[4];
    Vec second[4];
};

/// The segment from prevPoint to point with half-width vectors prevSide and side, scaled by
/// width; every product and sum rounded as Vec rounds it (floats for cVector3).
template <class Vec>
RibbonCorners<Vec> ribbonCorners(const Vec& point, const Vec& prevPoint, const Vec& side,
                                 const Vec& prevSide, const Vec& binormal, float width,
                                 float thickness) {
    const Vec f1 = point + width * side;
    const Vec f2 = prevPoint + width * prevSide;
    const Vec f3 = prevPoint - width * prevSide;
    const Vec f4 = point - width * side;
    const Vec shift = thickness * binormal;
    return {{f1, f2, f3, f4}, {f1 - shift, f4 - shift, f3 - shift, f2 - shift}};
}

/// Advances figureTime by as many steps as that many frames add, without drawing: each frame
/// recomputes timeStep from the frequencies and adds it to figureTime, so the result has the
/// same bits as drawing the frames one by one. timeStep is left as the last frame leaves it.
void advanceFrames(unsigned long long frames);

/// Draws the two-layer ribbon from figureTime onward and the marker near its leading end.
void drawRibbon();

/// A solid sphere in the current colour inside a black wire sphere of 1.1 times the radius.
void drawMarker(double x, double y, double z, double radius);

#endif
