#include "vectormatrix.h"

#include <GL/gl.h>

void cVector3::glVertex() const { glVertex3d(x, y, z); }
