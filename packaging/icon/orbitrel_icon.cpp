// SPDX-License-Identifier: MIT
// Draws the application icon from the figure itself: the viewer's own camera and ribbon code
// run against the recording GL stand-in, and what they emit is projected the way GL would and
// written as SVG, far primitives first in place of the depth buffer.
//
//   orbitrel_icon OUTPUT.svg
#include "figure.h"
#include "glrecorder.h"
#include "window.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<double, 16>;  // row by row, acting on columns

Mat multiply(const Mat& a, const Mat& b) {
    Mat m{};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            for (int k = 0; k < 4; k++) m[4 * r + c] += a[4 * r + k] * b[4 * k + c];
    return m;
}

Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec normalized(const Vec& v) {
    const double m = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / m, v[1] / m, v[2] / m};
}

/// gluPerspective's matrix.
Mat perspective(const std::vector<double>& a) {
    const double f = 1 / std::tan(a[0] * M_PI / 360), n = a[2], far = a[3];
    return {f / a[1], 0, 0,  0, 0, f, 0, 0, 0, 0, (far + n) / (n - far), 2 * far * n / (n - far),
            0,        0, -1, 0};
}

/// gluLookAt's matrix; also gives the camera's right-hand direction.
Mat lookAt(const std::vector<double>& a, Vec& right) {
    const Vec eye = {a[0], a[1], a[2]};
    const Vec f = normalized({a[3] - a[0], a[4] - a[1], a[5] - a[2]});
    right = normalized(cross(f, {a[6], a[7], a[8]}));
    const Vec u = cross(right, f);
    Mat m = {right[0], right[1], right[2], 0, u[0], u[1], u[2], 0,
             -f[0],    -f[1],    -f[2],    0, 0,    0,    0,    1};
    for (int r = 0; r < 3; r++)
        m[4 * r + 3] = -(m[4 * r] * eye[0] + m[4 * r + 1] * eye[1] + m[4 * r + 2] * eye[2]);
    return m;
}

struct Point {
    double x, y, depth;
};

/// One thing to paint: a filled or outlined polygon, or a disc for a sphere.
struct Shape {
    enum Kind { kFill, kOutline, kDisc } kind;
    std::array<double, 3> colour;
    std::vector<Point> points;  // a disc: its centre
    double radius = 0;
    double depth = 0;  // the mean of its points', in normalized device coordinates
};

class Projector {
  public:
    Projector(const Mat& m, const Vec& right, double width, double height)
        : m_(m), right_(right), width_(width), height_(height) {}

    Point operator()(const Vec& v) const {
        double clip[4];
        for (int r = 0; r < 4; r++)
            clip[r] =
                m_[4 * r] * v[0] + m_[4 * r + 1] * v[1] + m_[4 * r + 2] * v[2] + m_[4 * r + 3];
        return {(clip[0] / clip[3] + 1) / 2 * width_, (1 - clip[1] / clip[3]) / 2 * height_,
                clip[2] / clip[3]};
    }
    /// The radius on the window of a sphere around centre.
    double radius(const Vec& centre, double r) const {
        const Point c = (*this)(centre);
        const Point e = (*this)(
            {centre[0] + r * right_[0], centre[1] + r * right_[1], centre[2] + r * right_[2]});
        return std::hypot(e.x - c.x, e.y - c.y);
    }

  private:
    Mat m_;
    Vec right_;
    double width_, height_;
};

/// The shapes of the recorded calls: the primitives between glBegin and glEnd, and the spheres
/// at the modelview translation in force.
std::vector<Shape> shapes(const std::vector<GlCall>& calls, const Projector& project) {
    std::vector<Shape> out;
    std::array<double, 3> colour = {0, 0, 0};
    Vec offset = {0, 0, 0};
    Shape current{};
    for (const GlCall& call : calls) {
        const std::vector<double>& a = call.args;
        if (call.name == "glColor3f") {
            colour = {a[0], a[1], a[2]};
        } else if (call.name == "glBegin") {
            current = Shape{a[0] == GL_QUADS ? Shape::kFill : Shape::kOutline, colour, {}};
        } else if (call.name == "glVertex3d") {
            current.points.push_back(
                project({a[0] + offset[0], a[1] + offset[1], a[2] + offset[2]}));
        } else if (call.name == "glEnd") {
            for (const Point& p : current.points) current.depth += p.depth / current.points.size();
            out.push_back(current);
        } else if (call.name == "glTranslated") {
            offset = {a[0], a[1], a[2]};
        } else if (call.name == "glPopMatrix") {
            offset = {0, 0, 0};
        } else if (call.name == "glutSolidSphere" || call.name == "glutWireSphere") {
            Shape disc{Shape::kDisc, colour, {project(offset)}};
            disc.radius = project.radius(offset, a[0]);
            disc.depth = disc.points[0].depth - (call.name == "glutWireSphere" ? 1e-9 : 0);
            out.push_back(disc);
        }
    }
    return out;
}

std::string rgb(const std::array<double, 3>& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", int(std::lround(c[0] * 255)),
                  int(std::lround(c[1] * 255)), int(std::lround(c[2] * 255)));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.svg\n", argv[0]);
        return 1;
    }
    // The start-up camera, as the viewer sets it up.
    clearGlCalls();
    setProjection(1.0);
    Mat projection{};
    Vec right{};
    for (const GlCall& call : glCalls) {
        if (call.name == "gluPerspective") projection = perspective(call.args);
        if (call.name == "gluLookAt") projection = multiply(projection, lookAt(call.args, right));
    }
    const Projector project(projection, right, windowWidth, windowWidth / aspectRatio);

    clearGlCalls();
    drawRibbon();
    std::vector<Shape> scene = shapes(glCalls, project);
    // Far first; at the same depth a fill goes under its outline, the wire sphere over the solid.
    std::stable_sort(scene.begin(), scene.end(), [](const Shape& a, const Shape& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.kind == Shape::kFill && b.kind != Shape::kFill;
    });

    // The figure fitted into the middle of a 256 by 256 tile.
    double left = 1e300, top = 1e300, rightEdge = -1e300, bottom = -1e300;
    for (const Shape& s : scene)
        for (const Point& p : s.points) {
            left = std::min(left, p.x - s.radius), rightEdge = std::max(rightEdge, p.x + s.radius);
            top = std::min(top, p.y - s.radius), bottom = std::max(bottom, p.y + s.radius);
        }
    const double size = 256, margin = 28;
    const double scale = (size - 2 * margin) / std::max(rightEdge - left, bottom - top);
    const double dx = (size - scale * (rightEdge - left)) / 2 - scale * left;
    const double dy = (size - scale * (bottom - top)) / 2 - scale * top;

    FILE* out = std::fopen(argv[1], "w");
    if (!out) return 2;
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                 "viewBox=\"0 0 256 256\">\n"
                 "<rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" rx=\"36\" fill=\"#ffffff\" "
                 "stroke=\"#cccccc\" stroke-width=\"6\"/>\n"
                 "<g stroke-linejoin=\"round\">\n");
    for (const Shape& s : scene) {
        if (s.kind == Shape::kDisc) {
            const bool wire = s.colour == std::array<double, 3>{0, 0, 0};
            std::fprintf(out, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" %s=\"%s\"%s/>\n",
                         dx + scale * s.points[0].x, dy + scale * s.points[0].y, scale * s.radius,
                         wire ? "stroke" : "fill", rgb(s.colour).c_str(),
                         wire ? " stroke-width=\"2.5\" fill=\"none\"" : "");
            continue;
        }
        std::string points;
        char xy[48];
        for (const Point& p : s.points) {
            std::snprintf(xy, sizeof xy, "%s%.2f,%.2f", points.empty() ? "" : " ", dx + scale * p.x,
                          dy + scale * p.y);
            points += xy;
        }
        if (s.kind == Shape::kFill)
            std::fprintf(out, "<polygon points=\"%s\" fill=\"%s\"/>\n", points.c_str(),
                         rgb(s.colour).c_str());
        else
            std::fprintf(
                out, "<polygon points=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\"/>\n",
                points.c_str(), rgb(s.colour).c_str());
    }
    std::fprintf(out, "</g>\n</svg>\n");
    return std::fclose(out) == 0 ? 0 : 2;
}
