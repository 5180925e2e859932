// SPDX-License-Identifier: MIT
// The window's GL set-up, the camera and the GLUT callbacks that draw and pace frames.
#ifndef ORBITREL_WINDOW_H
#define ORBITREL_WINDOW_H

/// One-time GL state; called once the window exists.
void initGL();

/// Rebuilds the projection for perspectiveView, aspectRatio and the box; leaves GL_PROJECTION on.
void setProjection(double zoomFactor);

/// Draws one frame and advances figureTime by one timeStep.
void display();

/// Follows a new window size; a zero height keeps the previous aspect ratio.
void reshape(int width, int height);

/// While animating, draws a frame and busy-waits until frameDelay has passed since it began.
void idle();

void mouse(int button, int state, int x, int y);
void motion(int x, int y);

#endif
