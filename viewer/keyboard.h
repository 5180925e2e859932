// The single-key commands.
#ifndef ORBITREL_KEYBOARD_H
#define ORBITREL_KEYBOARD_H

/// GLUT keyboard callback; the mouse position is ignored.
void keyboard(unsigned char key, int x, int y);

#endif
