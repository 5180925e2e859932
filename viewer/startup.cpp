// SPDX-License-Identifier: MIT
#include "startup.h"

#include "keyboard.h"
#include "window.h"

#include <GL/glut.h>

// Creates the window and connects its callbacks. Display mode, size and position must precede
// glutCreateWindow to affect it; the callbacks follow because they attach to the current window.
void openViewerWindow(int width, int height) {
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowSize(width, height);
    glutInitWindowPosition(100, 150);
    glutCreateWindow("Orbitrel, Ver. 2, Sept 25, 2003, Varnholt");
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);
    glutIdleFunc(idle);
    initGL();
}
