// SPDX-License-Identifier: MIT
#include "visible.h"

#include "capture.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

namespace {

constexpr int kVertexFloats = 7;  // x, y, z, r, g, b, a in GL_3D_COLOR feedback

// A line as deep as the fill it lies on counts as in front of it, as the window's own lines do
// where they are drawn before their fills; in window depth this is far less than the gap
// between the ribbon's two layers. None (0) or a larger one (1.5e-4) changes the colours of
// the rasterised pictures by at most 0.1 % of the window's coloured pixels either way.
constexpr float kDepthTolerance = 1e-5f;

// The longest piece, in pixels, of a thin line whose place in the order is decided piece by
// piece: a box edge that runs behind an outline and in front of the fill beside it takes both
// places.
constexpr float kPieceLength = 4;

// The longest side of the grid on which a picture is examined: about 100 MB of buffers.
constexpr int kLargestGrid = 2048;

bool isLine(const WindowPrimitive& p) {
    return p.vertices.size() == 2;
}

float meanDepth(const WindowPrimitive& p) {
    float sum = 0;
    for (const WindowVertex& v : p.vertices) sum += v.z;
    return sum / float(p.vertices.size());
}

/// The area a primitive covers: a fill's own corners, or the parallelogram GL fills for a line
/// of its width without smoothing, the width spanning rows where the line runs more across
/// than up, columns where it runs more up (so a slanted line is thinner than its width), its
/// ends cut at its end points along the same axis; the depth of its centre line across it.
std::vector<WindowVertex> outline(const WindowPrimitive& p) {
    if (!isLine(p)) return p.vertices;
    const WindowVertex &a = p.vertices[0], &b = p.vertices[1];
    if (a.x == b.x && a.y == b.y) return {};
    const bool across = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
    const float half = p.lineWidth / 2, dx = across ? 0 : half, dy = across ? half : 0;
    std::vector<WindowVertex> corners = {a, b, b, a};
    corners[0].x -= dx, corners[0].y -= dy, corners[1].x -= dx, corners[1].y -= dy;
    corners[2].x += dx, corners[2].y += dy, corners[3].x += dx, corners[3].y += dy;
    return corners;
}

/// Calls visit(pixel index, depth) for each pixel centre inside the convex
/// polygon, through a fan of triangles with depth interpolated across each.
template <typename Visit>
void rasterise(const std::vector<WindowVertex>& corners, int width, int height, Visit visit) {
    if (corners.size() < 3) return;
    const WindowVertex& a = corners[0];
    for (size_t k = 1; k + 1 < corners.size(); k++) {
        const WindowVertex &b = corners[k], &c = corners[k + 1];
        const double area = double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x);
        if (std::fabs(area) < 1e-12) continue;
        const double zx =
            ((double(b.z) - a.z) * (c.y - a.y) - (double(c.z) - a.z) * (b.y - a.y)) / area;
        const double zy =
            ((double(c.z) - a.z) * (b.x - a.x) - (double(b.z) - a.z) * (c.x - a.x)) / area;
        const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(width - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(height - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                const double px = x + 0.5, py = y + 0.5;
                const double u =
                    (double(b.x) - a.x) * (py - a.y) - (double(b.y) - a.y) * (px - a.x);
                const double v =
                    (double(c.x) - b.x) * (py - b.y) - (double(c.y) - b.y) * (px - b.x);
                const double w =
                    (double(a.x) - c.x) * (py - c.y) - (double(a.y) - c.y) * (px - c.x);
                const bool inside =
                    area > 0 ? u >= 0 && v >= 0 && w >= 0 : u <= 0 && v <= 0 && w <= 0;
                if (!inside) continue;
                const double z = a.z + zx * (px - a.x) + zy * (py - a.y);
                visit(size_t(y) * width + x, float(z));
            }
    }
}

/// A depth buffer that keeps, at each pixel, which primitive is nearest and its depth at the
/// pixel's centre. Primitives come in drawing
/// order, and a later one takes a pixel only when nearer by more than the tolerance, as a
/// line drawn before its own fill stays on top of it in the window.
struct DepthBuffer {
    int width, height;
    std::vector<int> owner;
    std::vector<float> depth;

    DepthBuffer(int w, int h)
        : width(w),
          height(h),
          owner(size_t(w) * h, -1),
          depth(size_t(w) * h, std::numeric_limits<float>::infinity()) {}

    void draw(const WindowPrimitive& p, int id) {
        rasterise(outline(p), width, height, [&](size_t i, float z) {
            if (!(z < depth[i] - kDepthTolerance)) return;
            depth[i] = z, owner[i] = id;
        });
    }
};

/// Which line a piece was cut from, and its place along it.
struct Piece {
    int line = -1;  // -1: not cut
    int number = 0;
};

/// The primitives with every thin line cut into pieces of at most kPieceLength pixels, and in
/// pieces, for each primitive, which line it came from.
std::vector<WindowPrimitive> cutThinLines(const std::vector<WindowPrimitive>& shown,
                                          std::vector<Piece>& pieces) {
    std::vector<WindowPrimitive> cut;
    pieces.clear();
    for (int k = 0; k < int(shown.size()); k++) {
        const WindowPrimitive& p = shown[k];
        if (!isLine(p) || p.lineWidth > 1) {
            cut.push_back(p);
            pieces.push_back({});
            continue;
        }
        const WindowVertex &a = p.vertices[0], &b = p.vertices[1];
        const int n = std::max(1, int(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / kPieceLength)));
        auto at = [&](int i) {
            if (i == n) return b;
            const float t = float(i) / float(n);
            WindowVertex v = a;
            v.x += (b.x - a.x) * t, v.y += (b.y - a.y) * t, v.z += (b.z - a.z) * t;
            for (int c = 0; c < 4; c++) v.rgba[c] += (b.rgba[c] - a.rgba[c]) * t;
            return v;
        };
        for (int i = 0; i < n; i++) {
            WindowPrimitive q = p;
            q.vertices = {at(i), at(i + 1)};
            cut.push_back(std::move(q));
            pieces.push_back({k, i});
        }
    }
    return cut;
}

/// The primitives in the given order, with the pieces of a line that follow each other along
/// it and in the order joined again into one line.
std::vector<WindowPrimitive> joinPieces(const std::vector<WindowPrimitive>& shown,
                                        const std::vector<Piece>& pieces,
                                        const std::vector<int>& order) {
    std::vector<WindowPrimitive> joined;
    int line = -1, first = 0, last = 0;
    for (int k : order) {
        const Piece& piece = pieces[k];
        if (piece.line >= 0 && piece.line == line && piece.number == last + 1) {
            joined.back().vertices[1] = shown[k].vertices[1];
            last = piece.number;
            continue;
        }
        if (piece.line >= 0 && piece.line == line && piece.number == first - 1) {
            joined.back().vertices[0] = shown[k].vertices[0];
            first = piece.number;
            continue;
        }
        joined.push_back(shown[k]);
        line = piece.line, first = last = piece.number;
    }
    return joined;
}

/// The primitives in painter's order: each after every one it hides somewhere; where two
/// hide each other (they cross) the one that hides more pixels goes last; among those free
/// to go, the farthest first.
std::vector<int> paintersOrder(const std::vector<WindowPrimitive>& shown,
                               const std::vector<Piece>& pieces, int width, int height) {
    DepthBuffer buffer(width, height);
    for (int k = 0; k < int(shown.size()); k++) buffer.draw(shown[k], k);
    std::unordered_map<uint64_t, int> hides;  // (front << 32 | behind) -> pixels
    for (int k = 0; k < int(shown.size()); k++)
        rasterise(outline(shown[k]), width, height, [&](size_t i, float) {
            if (buffer.owner[i] != k) hides[uint64_t(buffer.owner[i]) << 32 | uint32_t(k)]++;
        });

    const int n = int(shown.size());
    std::vector<std::vector<int>> after(n);  // after[a]: primitives drawn after a
    std::vector<int> waiting(n, 0);
    for (const auto& [pair, pixels] : hides) {
        const int front = int(pair >> 32), behind = int(pair & 0xFFFFFFFF);
        const auto other = hides.find(uint64_t(behind) << 32 | uint32_t(front));
        const int against = other == hides.end() ? 0 : other->second;
        if (pixels < against || (pixels == against && front < behind)) continue;
        after[behind].push_back(front);
        waiting[front]++;
    }
    // The map's order is not fixed; the result must be.
    for (std::vector<int>& a : after) std::sort(a.begin(), a.end());

    std::vector<float> depth(n);
    for (int k = 0; k < n; k++) depth[k] = meanDepth(shown[k]);
    auto farther = [&](int a, int b) { return depth[a] != depth[b] ? depth[a] > depth[b] : a < b; };
    std::set<int, decltype(farther)> ready(farther), blocked(farther);
    for (int k = 0; k < n; k++) (waiting[k] ? blocked : ready).insert(k);
    // The next piece of the line just drawn goes next where it is free to, so that the pieces
    // join again into longer lines.
    auto neighbour = [&](int k, int step, const std::set<int, decltype(farther)>& free) {
        const int other = k + step;
        return pieces[k].line >= 0 && other >= 0 && other < n &&
               pieces[other].line == pieces[k].line && free.count(other) > 0;
    };
    std::vector<int> order;
    while (!ready.empty() || !blocked.empty()) {
        int next;
        if (!order.empty() && neighbour(order.back(), +1, ready)) {
            next = order.back() + 1;
            ready.erase(next);
        } else if (!order.empty() && neighbour(order.back(), -1, ready)) {
            next = order.back() - 1;
            ready.erase(next);
        } else if (!ready.empty()) {
            next = *ready.begin();
            ready.erase(ready.begin());
        } else {
            // A cycle of primitives that each hide the next: broken at the farthest, which
            // measured the same as at the one waiting least.
            next = *blocked.begin();
            blocked.erase(blocked.begin());
        }
        waiting[next] = -1;
        order.push_back(next);
        for (int k : after[next])
            if (waiting[k] > 0 && --waiting[k] == 0) {
                blocked.erase(k);
                ready.insert(k);
            }
    }
    return order;
}

/// A colour as the window's 8-bit channels hold it, so that the writers, which round or cut
/// to 8 bits each in their own way, all give the window's bytes.
std::array<float, 4> windowColour(const float* rgba) {
    std::array<float, 4> c;
    for (int k = 0; k < 4; k++)
        c[k] = float(std::lrint(std::clamp(rgba[k], 0.0f, 1.0f) * 255.0f)) / 255.0f;
    return c;
}

}  // namespace

std::vector<WindowPrimitive> recordFrame(void (*draw)()) {
    std::vector<GLfloat> feedback(size_t(1) << 20);
    GLint used = -1;
    while (used < 0) {
        glFeedbackBuffer(GLsizei(feedback.size()), GL_3D_COLOR, feedback.data());
        glRenderMode(GL_FEEDBACK);
        passLineWidths(true);
        draw();
        passLineWidths(false);
        used = glRenderMode(GL_RENDER);
        if (used < 0) feedback.resize(feedback.size() * 2);
    }

    std::vector<WindowPrimitive> frame;
    float width = 1;
    auto vertex = [&](GLint at) {
        WindowVertex v;
        v.x = feedback[at];
        v.y = feedback[at + 1];
        v.z = feedback[at + 2];
        std::copy_n(&feedback[at + 3], 4, v.rgba);
        return v;
    };
    for (GLint i = 0; i < used;) {
        const GLint token = GLint(feedback[i++]);
        WindowPrimitive p;
        p.lineWidth = width;
        if (token == GL_PASS_THROUGH_TOKEN) {
            width = feedback[i++];
            continue;
        }
        if (token == GL_POLYGON_TOKEN) {
            const GLint n = GLint(feedback[i++]);
            for (GLint k = 0; k < n; k++, i += kVertexFloats) p.vertices.push_back(vertex(i));
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            for (int k = 0; k < 2; k++, i += kVertexFloats) p.vertices.push_back(vertex(i));
        } else if (token == GL_POINT_TOKEN) {
            i += kVertexFloats;  // the viewer draws no points
            continue;
        } else {
            i += kVertexFloats;  // bitmaps and pixels: their one raster position
            continue;
        }
        frame.push_back(std::move(p));
    }
    return frame;
}

std::vector<WindowPrimitive> visiblePrimitives(const std::vector<WindowPrimitive>& frame, int width,
                                               int height) {
    // A large picture is examined on a coarser grid, which keeps the buffers' memory bounded;
    // the primitives keep their own coordinates.
    const float grid = std::min(1.0f, float(kLargestGrid) / float(std::max(width, height)));
    std::vector<WindowPrimitive> scaled = frame;
    for (WindowPrimitive& p : scaled) {
        p.lineWidth *= grid;
        for (WindowVertex& v : p.vertices) v.x *= grid, v.y *= grid;
    }
    const int w = std::max(1, int(std::ceil(float(width) * grid))),
              h = std::max(1, int(std::ceil(float(height) * grid)));

    // Fills that cover pixels but show at none go. Lines keep all their length: the order alone
    // decides what of them shows. Cutting away the parts of lines behind fills changed neither
    // the colours nor the grey of the rasterised pictures measurably, and made the files a
    // fifth to two fifths larger.
    std::vector<WindowPrimitive> shown;
    {
        DepthBuffer fills(w, h);
        for (int k = 0; k < int(scaled.size()); k++)
            if (!isLine(scaled[k])) fills.draw(scaled[k], k);
        std::vector<char> covers(scaled.size(), 0), owns(scaled.size(), 0);
        for (int k = 0; k < int(scaled.size()); k++)
            if (!isLine(scaled[k]))
                rasterise(scaled[k].vertices, w, h, [&](size_t i, float) {
                    covers[k] = 1;
                    if (fills.owner[i] == k) owns[k] = 1;
                });
        for (int k = 0; k < int(scaled.size()); k++) {
            if (isLine(scaled[k]))
                shown.push_back(scaled[k]);
            else if (scaled[k].vertices.size() >= 3 && (owns[k] || !covers[k]))
                shown.push_back(scaled[k]);
        }
    }
    std::vector<Piece> pieces;
    shown = cutThinLines(shown, pieces);
    std::vector<WindowPrimitive> order =
        joinPieces(shown, pieces, paintersOrder(shown, pieces, w, h));
    if (grid < 1)
        for (WindowPrimitive& p : order) {
            p.lineWidth /= grid;
            for (WindowVertex& v : p.vertices) v.x /= grid, v.y /= grid;
        }
    return order;
}

void drawInWindowCoordinates(const std::vector<WindowPrimitive>& primitives, int width, int height,
                             float lineScale, bool shadedFills) {
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    float current = -1;
    for (const WindowPrimitive& p : primitives) {
        // A wide line goes as the area GL fills for it: a stroke of its width covers a slanted
        // line's neighbours, which the window shows in their own colours. A line one pixel
        // wide stays a stroke: as an area a pixel thin, the renderers that fill every pixel it
        // touches draw it two pixels wide over its neighbours.
        const bool stroke = isLine(p) && p.lineWidth <= 1;
        if (stroke && p.lineWidth != current) {
            current = p.lineWidth;
            setLineWidthUnscaled(current * lineScale);
        }
        glBegin(stroke ? GL_LINES : GL_POLYGON);
        bool first = true;
        for (const WindowVertex& v : stroke ? p.vertices : outline(p)) {
            std::array<float, 4> c = windowColour(v.rgba);
            if (shadedFills && !stroke && !first) {
                // The brightest channel, one step toward zero (or up from black).
                float& k = *std::max_element(c.begin(), c.begin() + 3);
                k = std::nextafter(k, k > 0 ? 0.0f : 1.0f);
            }
            first = false;
            glColor4fv(c.data());
            glVertex2f(v.x, v.y);
        }
        glEnd();
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}
