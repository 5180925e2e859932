// SPDX-License-Identifier: MIT
// The floor of one exported picture: the tool's EGL context made as the tool makes it (no X
// server), one clear of the surface and its read-back, and nothing drawn or written. The
// export benchmark times this whole process beside the tool writing one PNG.
//
//     orbitrel_export_egl_floor WIDTH HEIGHT
#include "offscreen.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orbitrel_export_egl_floor WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    if (width < 1 || height < 1) return 2;
    // The tool's own rasterizer threads, as it sets them.
    setenv("LP_NUM_THREADS", "4", 0);
    const std::string error = openOffscreen(width, height);
    if (!error.empty()) {
        std::fprintf(stderr, "orbitrel_export_egl_floor: %s\n", error.c_str());
        return 1;
    }
    glClearColor(1, 1, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::vector<unsigned char> pixels(size_t(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    closeOffscreen();
    // A pixel read, so that the read-back is not left out.
    return pixels[0] == 255 ? 0 : 1;
}
