// SPDX-License-Identifier: MIT
#include "startup.h"

#include <GL/glut.h>

// Initialises GLUT, opens the window, then hands control to GLUT's event loop.
int main(int argc, char** argv) {
    glutInit(&argc, argv);
    openViewerWindow();
    glutMainLoop();
    return 0;
}
