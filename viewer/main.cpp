#include "figure.h"
#include "keyboard.h"
#include "window.h"

#include <GL/glut.h>

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowSize(static_cast<int>(windowWidth), static_cast<int>(windowWidth / aspectRatio));
    glutInitWindowPosition(100, 150);
    glutCreateWindow("Orbitrel, Ver. 2, Sept 25, 2003, Varnholt");
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);
    glutIdleFunc(idle);
    initGL();
    glutMainLoop();
    return 0;
}
