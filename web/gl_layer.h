// SPDX-License-Identifier: MIT
// The GL 1.x that the viewer speaks, on WebGL: this header is forced (-include) into the viewer's
// and the library's sources in the web build, so that those sources compile unchanged while their
// immediate-mode calls and the matrix stacks reach the layer, which keeps the matrices itself and
// draws with a shader of its own. Clearing, the depth test and the viewport go to WebGL as they
// are.
#ifndef ORBITREL_WEB_GL_LAYER_H
#define ORBITREL_WEB_GL_LAYER_H

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES  // the GL 2 calls the layer draws with
#endif
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Starts buffering one primitive; nothing reaches GL before layerEnd.
void layerBegin(GLenum mode);

/// Ends the buffered primitive: quads and polygons become triangles, loops and strips lines, wide
/// lines screen-space quads, every vertex in its provoking vertex's colour under GL_FLAT, and all
/// of it is carried to clip space with the current matrices and added to the draw being gathered.
void layerEnd(void);

/// Draws what has been gathered, as one draw of triangles or of lines.
void layerFlush(void);

/// Called as each glClear returns: a frame has started.
void layerSetClearHook(void (*hook)(void));

/// glFlush, glutSwapBuffers and glClear, each after drawing what has been gathered.
void layerFinishFrame(void);
void layerSwapBuffers(void);
void layerClear(GLbitfield mask);

void layerVertex3f(GLfloat x, GLfloat y, GLfloat z);
void layerVertex3d(GLdouble x, GLdouble y, GLdouble z);

/// The current colour, for the vertices that follow, inside or outside layerBegin and layerEnd.
void layerColor3f(GLfloat red, GLfloat green, GLfloat blue);

/// Width in pixels for the lines that follow; the browser draws only width 1 itself.
void layerLineWidth(GLfloat width);

/// GL_FLAT or GL_SMOOTH, applied by the layer.
void layerShadeModel(GLenum mode);

/// The matrix stacks, as GL 1.x keeps them: single-precision matrices, each product formed in
/// double and stored as float; 32 modelview and 4 projection matrices deep.
void layerLoadIdentity(void);
void layerLoadMatrixf(const GLfloat* m);
void layerMultMatrixd(const GLdouble* m);
void layerPushMatrix(void);
void layerPopMatrix(void);
void layerTranslated(GLdouble x, GLdouble y, GLdouble z);
void layerOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                GLdouble zFar);
/// GL_MODELVIEW_MATRIX or GL_PROJECTION_MATRIX, column by column.
void layerGetMatrix(GLenum name, GLfloat* out);

/// Passed on, and remembered for the width of wide lines.
void layerViewport(GLint x, GLint y, GLsizei width, GLsizei height);

/// Multiplies the current matrix by the perspective projection, as GL 1.x does.
void layerPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);

/// Multiplies the current matrix by the camera at eye looking at center, up roughly up.
void layerLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                 GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ);

/// Sphere about the origin, poles on z, in slices around and stacks from pole to pole.
void layerSolidSphere(GLdouble radius, GLint slices, GLint stacks);
void layerWireSphere(GLdouble radius, GLint slices, GLint stacks);

/// Creates the window and gives the page its title (defined by the web entry).
int layerCreateWindow(const char* title);

/// The stack that the matrix calls act on.
void layerMatrixMode(GLenum mode);

/// Size in pixels for the points that follow (the viewer sets one and draws none).
void layerPointSize(GLfloat size);

/// Device pixels per CSS pixel of the canvas: line widths and point sizes are given in CSS pixels
/// and drawn this many times larger, so that a frame at ratio 2 is the frame at ratio 1 at twice
/// the resolution.
void layerSetPixelRatio(double ratio);

#ifdef __cplusplus
}
#endif

// The layer's own source calls WebGL under the plain names.
#ifndef ORBITREL_GL_LAYER_IMPLEMENTATION
#define glBegin layerBegin
#define glEnd layerEnd
#define glVertex3f layerVertex3f
#define glVertex3d layerVertex3d
#define glColor3f layerColor3f
#define glLineWidth layerLineWidth
#define glShadeModel layerShadeModel
#define glPointSize layerPointSize
#define gluPerspective layerPerspective
#define gluLookAt layerLookAt
#define glutSolidSphere layerSolidSphere
#define glutWireSphere layerWireSphere
#define glMatrixMode layerMatrixMode
#define glLoadIdentity layerLoadIdentity
#define glMultMatrixd layerMultMatrixd
#define glPushMatrix layerPushMatrix
#define glPopMatrix layerPopMatrix
#define glTranslated layerTranslated
#define glOrtho layerOrtho
#define glViewport layerViewport
#define glutCreateWindow layerCreateWindow
#define glFlush layerFinishFrame
#define glutSwapBuffers layerSwapBuffers
#define glClear layerClear
#endif

#endif
