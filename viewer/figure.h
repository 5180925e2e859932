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

/// Draws the two-layer ribbon from figureTime onward and the marker near its leading end.
void drawRibbon();

/// A solid sphere in the current colour inside a black wire sphere of 1.1 times the radius.
void drawMarker(double x, double y, double z, double radius);

#endif
