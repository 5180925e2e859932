// Renders the viewer's picture after a given number of frames and writes it as a PPM image:
// the same window, GL set-up and frame as the viewer, driven frame by frame, so the picture
// depends only on the frame count and the view.
//
//   orbitrel_screenshot FRAMES perspective|top OUTPUT.ppm
#include "figure.h"
#include "keyboard.h"
#include "window.h"

#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static int frames = 1;
static const char* output = nullptr;

static void capture() {
    for (int i = 0; i < frames; i++) display();
    // Swapping copies the back buffer out and leaves it as it was on this software driver.
    const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
    std::vector<unsigned char> pixels(size_t(width) * height * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    FILE* out = std::fopen(output, "wb");
    if (!out) std::exit(2);
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    for (int row = height - 1; row >= 0; row--)
        std::fwrite(&pixels[size_t(row) * width * 3], 1, size_t(width) * 3, out);
    std::exit(std::fclose(out) == 0 ? 0 : 2);
}

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    if (argc != 4 || (std::strcmp(argv[2], "perspective") && std::strcmp(argv[2], "top"))) {
        std::fprintf(stderr, "usage: %s FRAMES perspective|top OUTPUT.ppm\n", argv[0]);
        return 1;
    }
    frames = std::atoi(argv[1]);
    output = argv[3];
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowSize(static_cast<int>(windowWidth), static_cast<int>(windowWidth / aspectRatio));
    glutInitWindowPosition(100, 150);
    glutCreateWindow("Orbitrel, Ver. 2, Sept 25, 2003, Varnholt");
    glutDisplayFunc(capture);
    glutReshapeFunc(reshape);
    initGL();
    if (!std::strcmp(argv[2], "top")) keyboard('2', 0, 0);
    glutMainLoop();
}
