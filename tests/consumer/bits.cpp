// SPDX-License-Identifier: MIT
// Prints, as bits, the results of every library operation on a fixed set of inputs, and what a
// caller typically does with them (widening into double arithmetic, summing). Built once with
// the project's flags and again by a consumer with many compilers and flags: every build must
// print the same table.
#include <randomizer.h>
#include <vectormatrix.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// NaNs print as one word: which NaN an operation returns is not part of the rules.
template <class Bits, class Real>
void putBits(const char* what, int i, Real r) {
    Bits u;
    std::memcpy(&u, &r, sizeof u);
    if (std::isnan(r))
        std::printf("%s %d nan\n", what, i);
    else
        std::printf("%s %d %0*llx\n", what, i, int(2 * sizeof u),
                    static_cast<unsigned long long>(u));
}

void put(const char* what, int i, float f) {
    putBits<uint32_t>(what, i, f);
}

void put(const char* what, int i, double d) {
    putBits<uint64_t>(what, i, d);
}

void put(const char* what, int i, const cVector3& v) {
    put(what, i, v.x);
    put(what, i, v.y);
    put(what, i, v.z);
}

void put(const char* what, int i, const cMatrix3& m) {
    for (float e : m.elements) put(what, i, e);
}

// x rounded to float and stored: x87 maths would keep 80 bits of the consumer's own arithmetic
// and feed them to the library, which is then given other inputs than in other builds.
float stored(float x) {
    volatile float f = x;
    return f;
}

// Inputs from a generator of the test's own, across magnitudes: mostly near 1, some tiny,
// some huge, some exactly representable small integers, and a few specials.
struct Inputs {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 32);
    }
    float number() {
        const uint32_t kind = next() % 16;
        const float unit = stored(stored(stored(float(next())) / 4294967296.0f * 2) - 1);
        switch (kind) {
            case 0:
                return stored(unit * 1e-6f);
            case 1:
                return stored(unit * 1e6f);
            case 2:
                return float(int(next() % 9) - 4);
            case 3:
                return stored(unit * 1e-30f);
            case 4:
                return stored(unit * 1e30f);
            default:
                return stored(unit * 4);
        }
    }
    cVector3 vector() {
        const float x = number(), y = number(), z = number();  // in this order
        return cVector3(x, y, z);
    }
};

constexpr int kCases = 400;

}  // namespace

int main() {
    Inputs in;
    std::vector<cVector3> as, bs;
    std::vector<float> ss;
    for (int i = 0; i < kCases; i++) {
        as.push_back(in.vector());
        bs.push_back(in.vector());
        ss.push_back(in.number());
    }
    const float specials[] = {0.0f, -0.0f, FLT_MIN, FLT_TRUE_MIN, FLT_MAX, INFINITY, NAN, 1e-5f};
    for (float f : specials) {
        as.push_back(cVector3(f, 1, -f));
        bs.push_back(cVector3(2, f, f));
        ss.push_back(f);
    }
    const int n = int(as.size());

    for (int i = 0; i < n; i++) {
        const cVector3 &a = as[i], &b = bs[i];
        const float s = ss[i];
        put("add", i, a + b);
        put("sub", i, a - b);
        put("scale", i, s * a);
        put("scaleRight", i, a * s);
        put("divide", i, a / s);
        put("dot", i, a % b);
        put("cross", i, cross(a, b));
        put("magnitude", i, a.magnitude());
        put("normalized", i, a.normalized());
        cVector3 m = a;
        put("normalizeGetMagnitude", i, m.normalizeGetMagnitude());
        put("normalizeGetMagnitude", i, m);
        cVector3 sm = a;
        sm.setMagnitude(s);
        put("setMagnitude", i, sm);
        put("distance", i, distance(a, b));
        put("angleBetween", i, angleBetween(a, b));
        put("planarAngle", i, a.planarAngle());
        put("planarPerpendicular", i, a.planarPerpendicular());
        cVector3 z = a;
        put("zeroTinyComponents", i, z.zeroTinyComponents());
        cVector3 d = a;
        d -= b;
        d /= s;
        put("subtractDivide", i, d);
        cVector3 t = a;
        put("turnSpin", i, t.turn(cSpin(s, b)));
        put("turnAngle", i, t.turn(s));
        put("combination", i, a + s * b - stored(1.0f - s) * a);
        // Float arguments the caller computes inline: x87 maths hands them over in 80 bits
        // unless the library rounds them on entry.
        put("divideInline", i, a / (s + 5.0f));
        put("scaleInline", i, (s * 3.0f) * a);
        put("scaleRightInline", i, a * (s - 0.5f));
        cVector3 di = a;
        put("divideInPlaceInline", i, di /= (s * 3.0f));
        cVector3 mi = a;
        mi.setMagnitude(s + 0.25f);
        put("setMagnitudeInline", i, mi);
        // A vector built from such expressions (not products, which a caller's contraction may
        // fuse into the sum after them, as in its own code).
        put("constructedInline", i, cVector3(a.x + s, a.y / 3.0f, a.z - s) + b);
        put("constructedInlineDot", i, cVector3(a.x * s, a.y + s, a.z / 3.0f) % b);

        // What callers do next: widen into double arithmetic (as a glVertex3d would).
        const cVector3 c = cross(a, b);
        put("crossWidened", i, double(c.x) * 3.0 + 1.0);
        put("crossWidened", i, double(c.y) * 3.0 + 1.0);
        put("crossWidened", i, double(c.z) * 3.0 + 1.0);
        put("dotWidened", i, double(a % b) * 3.0 + 1.0);
        put("magnitudeWidened", i, double(a.magnitude()) * 3.0 + 1.0);
        const cVector3 p = s * a;
        put("scaleWidened", i, double(p.x) + double(p.y) * 0.5);

        const cMatrix3 r = rotation(cSpin(s, a)) * translation(b);
        const cMatrix3 q =
            xRotation(s) * yRotation(a.x) * zRotation(b.y) * scaling(a.z) * scaling(b.x, b.y, b.z);
        put("product", i, r * q);
        put("pointTimes", i, q * a);
        cVector3 tr = b;
        put("transform", i, tr.transform(r));
        put("inverse", i, r.inverse());
        put("inverseTranspose", i, q.inverseTranspose());
        put("transpose", i, q.transpose());
        cMatrix3 sq = r;
        sq *= sq;
        put("squared", i, sq);
        put("rotationBetween", i, rotationBetween(a, b));
        put("xAxisLength", i, q.xAxisLength());
        // Only frames well within orthonormalize's precondition: it asserts otherwise.
        const float ma = a.magnitude(), mb = b.magnitude(), columnsAngle = angleBetween(a, b);
        if (ma > 1e-3f && ma < 1e3f && mb > 1e-3f && mb < 1e3f && columnsAngle > 0.1f &&
            columnsAngle < 3.0f) {
            cMatrix3 o(a, b, cross(a, b), a - b);
            o.orthonormalize();
            put("orthonormalize", i, o);
        }

        const cLine line(a, b.normalized());
        const cLine other = cLine::through(b, a + b);
        put("intersect", i, line.intersect(other));
        put("project", i, line.project(b));
        put("lineDistance", i, line.distance(b));
        put("signedDistance", i, line.signedDistance(b));
    }

    // Loops over whole arrays, which optimizers vectorize.
    std::vector<double> widened(static_cast<size_t>(n) * 3);
    for (int i = 0; i < n; i++) {
        const cVector3 c = cross(as[i], bs[i]);
        widened[3 * size_t(i)] = double(c.x) * 3.0 + 1.0;
        widened[3 * size_t(i) + 1] = double(c.y) * 3.0 + 1.0;
        widened[3 * size_t(i) + 2] = double(c.z) * 3.0 + 1.0;
    }
    for (int i = 0; i < 3 * n; i++) put("crossLoop", i, widened[size_t(i)]);
    std::vector<double> dots(static_cast<size_t>(n)), lengths(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) dots[size_t(i)] = double(as[i] % bs[i]) * 3.0 + 1.0;
    for (int i = 0; i < n; i++) lengths[size_t(i)] = double(as[i].magnitude()) + 0.25;
    double sum = 0;
    for (int i = 0; i < n; i++) {
        put("dotLoop", i, dots[size_t(i)]);
        put("magnitudeLoop", i, lengths[size_t(i)]);
        sum += double(as[i] % bs[i]);
    }
    put("dotSum", 0, sum);

    // Text: writing, and reading back numbers of many shapes.
    for (int i = 0; i < 64; i++) {
        std::ostringstream os;
        os << as[size_t(i)] << ' ' << rotation(cSpin(ss[size_t(i)], bs[size_t(i)])) << ' '
           << cSpin(ss[size_t(i)], as[size_t(i)]);
        std::printf("text %d %s\n", i, os.str().c_str());
        std::istringstream is(os.str());
        cVector3 v;
        cMatrix3 mm;
        cSpin sp(0.0f);
        is >> v >> mm >> sp;
        put("textRead", i, v);
        put("textRead", i, mm);
        put("textRead", i, sp.getAngle());
        put("textRead", i, sp.getAxis());
    }
    const char* texts[] = {
        "1e39 -1e-40 .5",           "0.1 0.2 0.3", "3.4028235e38 1.17549435e-38 7",
        "12345678901234567890 1 2", "-0 +0 1e-45", "6.2831855 2e3e4 1"};
    for (int i = 0; i < int(sizeof texts / sizeof *texts); i++) {
        std::istringstream is(texts[i]);
        cVector3 v(-9, -9, -9);
        is >> v;
        put("textParse", i, v);
        std::printf("textState %d %d%d%d\n", i, is.eof(), is.fail(), is.bad());
    }

    // The generator's draws, every kind.
    cRandomizer g(12345);
    for (int i = 0; i < 200; i++) {
        const uint32_t raw = g.randomUnsigned();
        const int32_t dice = g.randomInt(-7, 9);
        const bool coin = g.randomBool(0.3f), bit = g.randomBool(0.5f);
        const unsigned byte = g.randomByte(), small = g.randomShort(1000);
        std::printf("draws %d %08" PRIx32 " %d %d %d %u %u\n", i, raw, int(dice), coin, bit, byte,
                    small);
        put("fraction", i, g.randomFraction());
        put("signedFraction", i, g.randomSignedFraction());
        put("real", i, g.randomReal(-3.5f, 7.25f));
        put("sign", i, g.randomSign());
        float x, y, z;
        g.randomDiskPoint(x, y);
        put("disk", i, cVector3(x, y, 0));
        g.randomCirclePoint(x, y);
        put("circle", i, cVector3(x, y, 0));
        g.randomBallPoint(x, y, z);
        put("ball", i, cVector3(x, y, z));
        g.randomUnitVector(x, y, z);
        put("unitVector", i, cVector3(x, y, z));
        put("mutateReal", i, g.mutateReal(0.25f, -1, 1, 0.1f));
        std::printf("mutateInt %d %d\n", i, int(g.mutateInt(50, 0, 100, 0.5f)));
        put("cube", i, g.randomCubePoint());
        put("mutateVector", i, g.mutateVector(cVector3(1, 2, 3), 0.25f));
        put("fractionWidened", i, double(g.randomFraction()) * 3.0 + 1.0);
    }
    return 0;
}
