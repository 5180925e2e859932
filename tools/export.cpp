// SPDX-License-Identifier: MIT
// orbitrel-export: the viewer's figure in any state, as a picture or a movie, with no display
// of one's own. It opens the viewer's window with the viewer's start-up, types keys into the
// viewer's keyboard command, and draws the viewer's frames one by one, capturing them.
#include "capture.h"
#include "cleanup.h"
#include "display.h"
#include "options.h"
#include "output.h"
#include "visible.h"
#include "writers.h"

#include "figure.h"
#include "keyboard.h"
#include "startup.h"
#include "window.h"

#include <GL/freeglut.h>
#include <gl2ps.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace {

const char* const kProgram = "orbitrel-export";

[[noreturn]] void fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    std::exit(status);
}

PendingOutput openOrFail(const std::string& path) {
    PendingOutput out;
    const std::string error = openOutput(path, out);
    if (!error.empty()) fail("cannot write " + path + ": " + error);
    return out;
}

/// Frames in one full period of the curve at the current frequencies, rounded up: the
/// frequencies are whole numbers, so the curve repeats after 2 pi over their common divisor.
long periodFrames() {
    updateTimeStep();
    const long divisor =
        std::gcd(std::gcd(std::lround(freqX), std::lround(freqY)), std::lround(freqZ));
    const double period = 2 * M_PI / double(divisor > 0 ? divisor : 1);
    return static_cast<long>(std::ceil(period / timeStep));
}

void writeStill(const ExportOptions& o, PendingOutput& out) {
    Picture still;
    captureFrames(pixelWidth(o), pixelHeight(o), [&](const Picture& p) { still = p; });
    display();
    captureFrames(0, 0, nullptr);
    const std::string error = o.format == Format::png ? writePng(out.file, still, 96 * o.scale)
                                                      : writePpm(out.file, still);
    if (!error.empty()) fail("cannot write " + o.output + ": " + error);
}

void writeVector(const ExportOptions& o, PendingOutput& out) {
    const GLint format = o.format == Format::svg   ? GL2PS_SVG
                         : o.format == Format::pdf ? GL2PS_PDF
                                                   : GL2PS_EPS;
    const int width = pixelWidth(o), height = pixelHeight(o);
    const std::vector<WindowPrimitive> shown =
        visiblePrimitives(recordFrame(display), width, height);
    GLint state = GL2PS_OVERFLOW;
    for (GLint buffer = 1 << 22; state == GL2PS_OVERFLOW && buffer <= 1 << 28; buffer *= 2) {
        // A retry draws the same primitives again into a larger feedback buffer.
        std::rewind(out.file);
        if (ftruncate(fileno(out.file), 0) != 0)
            fail("cannot write " + o.output + ": " + std::strerror(errno));
        // Already in the order to draw them.
        gl2psBeginPage("Orbitrel", kProgram, nullptr, format, GL2PS_NO_SORT,
                       GL2PS_DRAW_BACKGROUND | GL2PS_USE_CURRENT_VIEWPORT | GL2PS_SILENT, GL_RGBA,
                       0, nullptr, 0, 0, 0, buffer, out.file, o.output.c_str());
        drawInWindowCoordinates(shown, width, height);
        state = gl2psEndPage();
    }
    if (state != GL2PS_SUCCESS && state != GL2PS_NO_FEEDBACK)
        fail("cannot draw the vector picture (gl2ps status " + std::to_string(state) + ")");
    if (std::ferror(out.file)) fail("cannot write " + o.output + ": " + std::strerror(errno));
    const std::string stamped = stampCreationDate(out.file);
    if (!stamped.empty()) fail("cannot write " + o.output + ": " + stamped);
}

void writeMovie(const ExportOptions& o, PendingOutput& out) {
    const long count = o.count ? *o.count : periodFrames();
    std::string error;
    std::unique_ptr<MovieWriter> movie =
        openMovie(o.format, out.file, out.access, pixelWidth(o), pixelHeight(o), error);
    if (!movie) fail(error);
    const bool progress = isatty(STDERR_FILENO);
    captureFrames(pixelWidth(o), pixelHeight(o), [&](const Picture& p) {
        if (error.empty()) error = movie->add(p);
    });
    for (long k = 0; k < count && error.empty(); k++) {
        if (progress) std::fprintf(stderr, "\rframe %ld of %ld", k + 1, count);
        display();
    }
    if (progress) std::fprintf(stderr, "\n");
    captureFrames(0, 0, nullptr);
    if (error.empty()) error = movie->finish();
    movie.reset();
    if (!error.empty()) fail("cannot write " + o.output + ": " + error);
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine line = parseCommandLine(argc, argv);
    if (line.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (!line.options) fail(line.error, 2);
    const ExportOptions& o = *line.options;

    installCleanup();
    PendingOutput out = openOrFail(o.output);
    const int width = pixelWidth(o), height = pixelHeight(o);
    std::string displayName;
    const std::string displayError = startPrivateDisplay(width, height, displayName);
    if (!displayError.empty()) fail(displayError);

    // GLUT sees none of the tool's own options, only its private display.
    int glutArgc = 3;
    char displayOption[] = "-display";
    char* glutArgv[] = {argv[0], displayOption, displayName.data(), nullptr};
    glutInit(&glutArgc, glutArgv);
    // Before the viewer's start-up, which sets the point size.
    scaleLines(o.scale);
    openViewerWindow(width, height);
    // What GLUT does first for a new window; the tool draws every frame itself after that.
    reshape(width, height);

    if (o.seed) randomizer.setSeed(*o.seed);
    std::fprintf(stderr, "%s: seed %u\n", kProgram, unsigned(randomizer.seed));
    for (char key : o.keys) keyboard(static_cast<unsigned char>(key), 0, 0);
    for (long i = 0; i < o.frames; i++) display();

    if (isVector(o.format))
        writeVector(o, out);
    else if (isMovie(o.format))
        writeMovie(o, out);
    else
        writeStill(o, out);

    glutExit();
    stopPrivateDisplay();
    const std::string committed = commitOutput(out);
    if (!committed.empty()) fail("cannot write " + o.output + ": " + committed);
    return 0;
}
