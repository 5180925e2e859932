// SPDX-License-Identifier: MIT
// The library's one OpenGL call, in an object of its own: a program linked with the archive needs
// GL only when it calls glVertex.
#include "vectormatrix.h"

#include <GL/gl.h>

void cVector3::glVertex() const noexcept {
    glVertex3d(x, y, z);
}
