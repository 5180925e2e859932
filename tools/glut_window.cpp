// SPDX-License-Identifier: MIT
// The viewer's GLUT window calls, answered with no window system: the tool's off-screen
// context (offscreen.h) stands for the window, and the tool draws each frame itself, so the
// callbacks are never called back.
#include <GL/glut.h>

extern "C" {

void glutInitDisplayMode(unsigned int) {}
void glutInitWindowSize(int, int) {}
void glutInitWindowPosition(int, int) {}
int glutCreateWindow(const char*) {
    return 1;
}
void glutDisplayFunc(void (*)()) {}
void glutReshapeFunc(void (*)(int, int)) {}
void glutKeyboardFunc(void (*)(unsigned char, int, int)) {}
void glutMouseFunc(void (*)(int, int, int, int)) {}
void glutMotionFunc(void (*)(int, int)) {}
void glutIdleFunc(void (*)()) {}

}  // extern "C"
