// SPDX-License-Identifier: MIT
// orbitrel-export: the viewer's figure in any state, as a picture or a movie, with no display
// at all. It opens the viewer's window, off-screen, with the viewer's start-up, types keys
// into the viewer's keyboard command, and draws the viewer's frames one by one, capturing
// them.
#include "capture.h"
#include "cleanup.h"
#include "numbered_run.h"
#include "offscreen.h"
#include "options.h"
#include "output.h"
#include "pipeline.h"
#include "quoted.h"
#include "visible.h"
#include "writers.h"

#include "figure.h"
#include "keyboard.h"
#include "startup.h"
#include "window.h"

#include <GL/gl.h>
#include <gl2ps.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

namespace {

const char* const kProgram = "orbitrel-export";

bool progressShown = false;  // a progress line waits on standard error for its end

[[noreturn]] void fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "%s%s: %s\n", progressShown ? "\n" : "", kProgram, message.c_str());
    std::exit(status);
}

/// The frames drawn so far, lead-in included, on one line of standard error rewritten in
/// place: only on a terminal, and only once the run has taken more than a second.
class Progress {
  public:
    explicit Progress(long total)
        : total_(total), terminal_(isatty(STDERR_FILENO)), start_(Clock::now()) {}
    void step() {
        done_++;
        if (!terminal_) return;
        const Clock::time_point now = Clock::now();
        if (now - start_ < std::chrono::seconds(1)) return;
        if (progressShown && now - shown_ < std::chrono::milliseconds(100) && done_ < total_)
            return;
        shown_ = now;
        progressShown = true;
        std::fprintf(stderr, "\r%s: frame %ld of %ld", kProgram, done_, total_);
    }
    void end() {
        if (progressShown)
            std::fprintf(stderr, "\r%s: frame %ld of %ld\n", kProgram, done_, total_);
        progressShown = false;
    }

  private:
    using Clock = std::chrono::steady_clock;
    long total_, done_ = 0;
    bool terminal_;
    Clock::time_point start_, shown_;
};

const char* const kStandardOutput = "-";

std::string shownName(const std::string& path) {
    return path == kStandardOutput ? "standard output" : quoted(path);
}

PendingOutput openOrFail(const std::string& path) {
    PendingOutput out;
    const std::string error =
        path == kStandardOutput ? openStandardOutput(out) : openOutput(path, out);
    if (!error.empty()) fail("cannot write " + shownName(path) + ": " + error);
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

std::string writePicture(const ExportOptions& o, FILE* file, const Picture& picture) {
    return o.format == Format::png ? writePng(file, picture, 96 * o.scale)
                                   : writePpm(file, picture);
}

void writeStill(const ExportOptions& o, PendingOutput& out) {
    Picture still;
    captureFrames(pixelWidth(o), pixelHeight(o), [&](Picture& p) { std::swap(still, p); });
    display();
    captureFrames(0, 0, nullptr);
    const std::string error = writePicture(o, out.file, still);
    if (!error.empty()) fail("cannot write " + shownName(o.output) + ": " + error);
}

void writeVector(const ExportOptions& o, FILE* file, const std::string& name) {
    const int width = pixelWidth(o), height = pixelHeight(o);
    const std::string error =
        writeVectorPicture(file, o.format, o.transparent, kProgram,
                           visiblePrimitives(recordFrame(display), width, height), width, height);
    if (!error.empty()) fail("cannot write " + shownName(name) + ": " + error);
}

/// Captures count frames into the writer through the pipeline; the first failure, or "".
std::string captureInto(const ExportOptions& o, long count, FramePipeline::Writer writer,
                        Progress& progress) {
    // Four frames in the queue, as many as fit in 256 MB at the largest sizes (one at
    // 8192x8192, where a frame is 201 MB): the same frames are written either way.
    const size_t frameBytes = size_t(pixelWidth(o)) * size_t(pixelHeight(o)) * 3;
    const size_t depth = std::clamp<size_t>((size_t(256) << 20) / frameBytes, 1, 4);
    FramePipeline pipeline(std::move(writer), pipelineModeFromEnvironment(), depth);
    captureFrames(pixelWidth(o), pixelHeight(o), [&](Picture& p) { pipeline.push(p); });
    for (long k = 0; k < count && !pipeline.failed(); k++) {
        display();
        progress.step();
    }
    captureFrames(0, 0, nullptr);
    return pipeline.finish();
}

/// The benchmark's switch: the frames drawn and read back, then dropped, and nothing written.
bool discarding() {
    return pipelineModeFromEnvironment() == PipelineMode::discard;
}

[[noreturn]] void endDiscarded() {
    std::fprintf(stderr,
                 "%s: ORBITREL_EXPORT_PIPELINE=discard: the frames were drawn and dropped; "
                 "nothing was written\n",
                 kProgram);
    std::exit(0);
}

void writeMovie(const ExportOptions& o, std::unique_ptr<MovieWriter> movie, long count,
                Progress& progress) {
    std::string error = captureInto(
        o, count, [&](const Picture& p) { return movie->add(p); }, progress);
    progress.end();
    if (discarding()) endDiscarded();
    if (error.empty()) error = movie->finish();
    movie.reset();
    if (!error.empty()) fail("cannot write " + shownName(o.output) + ": " + error);
}

void writeNumbered(const ExportOptions& o, long count, Progress& progress) {
    const auto name = [&](long place) { return numberedName(o.output, o.frames + place); };
    NumberedFiles files;
    const std::string opened = files.prepare(name, count);
    if (!opened.empty()) fail("cannot write " + opened);
    if (isVector(o.format)) {
        for (long place = 0; place < count; place++) {
            FILE* file = files.create(place);
            if (!file) fail("cannot write " + quoted(name(place)) + ": " + std::strerror(errno));
            writeVector(o, file, name(place));
            if (std::fclose(file) != 0)
                fail("cannot write " + quoted(name(place)) + ": " + std::strerror(errno));
            progress.step();
        }
    } else {
        long place = 0;
        const std::string error = captureInto(
            o, count,
            [&](const Picture& p) {
                const std::string shown = quoted(name(place));
                FILE* file = files.create(place++);
                if (!file) return "cannot write " + shown + ": " + std::strerror(errno);
                std::string e = writePicture(o, file, p);
                if (std::fclose(file) != 0 && e.empty()) e = std::strerror(errno);
                return e.empty() ? "" : "cannot write " + shown + ": " + e;
            },
            progress);
        if (!error.empty()) fail(error);
    }
    progress.end();
    if (discarding()) endDiscarded();
    closeOffscreen();
    const std::string committed = files.commit(name, count);
    if (!committed.empty()) fail("cannot write " + committed);
}

}  // namespace

int main(int argc, char** argv) {
    guardStandardStreams();
    const ParsedCommandLine line = parseCommandLine(argc, argv);
    if (line.help || line.version) {
        // As a write to a closed or full standard output fails: status 1 and why.
        if (standardStreamWasClosed(STDOUT_FILENO))
            fail(std::string("cannot write standard output: ") + std::strerror(EBADF));
        if (line.help)
            std::fputs(usageText().c_str(), stdout);
        else
            std::printf("%s (Orbitrel) %s\n", kProgram, ORBITREL_VERSION);
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            fail(std::string("cannot write standard output: ") + std::strerror(errno));
        return 0;
    }
    if (!line.options) fail(line.error, 2);
    const ExportOptions& o = *line.options;

    installCleanup();
    std::optional<PendingOutput> out;
    if (!o.numbered) out = openOrFail(o.output);
    const int width = pixelWidth(o), height = pixelHeight(o);
    // Before the context, so that ffmpeg makes ready while GL starts.
    std::unique_ptr<MovieWriter> movie;
    if (isMovie(o.format)) {
        std::string error;
        movie = openMovie(o.format, out->file, out->access, width, height, error, o.quality);
        if (!movie) fail(error);
    }
    // Mesa's llvmpipe rasterizes on as many threads as there are cores, which meet at a
    // barrier every frame; the figure is light work, and four threads drew 294 frames at
    // 1280x960 a fifth faster than fifteen on a busy 15-core machine, leaving the cores to the
    // encoder. The pixels do not depend on it. A value of the user's own is kept.
    setenv("LP_NUM_THREADS", "4", 0);
    const std::string drawError = openOffscreen(width, height);
    if (!drawError.empty()) fail(drawError);
    // Before the viewer's start-up, which sets the point size.
    scaleLines(o.scale);
    captureCoverage(o.transparent);
    openViewerWindow(width, height);
    // What GLUT does first for a new window; the tool draws every frame itself after that.
    reshape(width, height);

    // The figure first, then the generator, then the keys (r draws new frequencies), then the
    // frames.
    if (o.frequencies) {
        freqX = (*o.frequencies)[0];
        freqY = (*o.frequencies)[1];
        freqZ = (*o.frequencies)[2];
    }
    if (o.seed) randomizer.setSeed(*o.seed);
    std::fprintf(stderr, "%s: seed %u\n", kProgram, unsigned(randomizer.seed));
    typeKeys(
        o.keys, [](unsigned char key) { keyboard(key, 0, 0); },
        [](uint64_t frames) { advanceFrames(frames); });
    // The keys can change the frequencies, and so the period.
    const long count = o.count ? *o.count : isMovie(o.format) || o.numbered ? periodFrames() : 1;
    // The frames before the first written one are reached without drawing them.
    advanceFrames(o.frames);
    Progress progress(count);

    if (o.numbered) {
        writeNumbered(o, count, progress);
        return 0;
    }
    if (isMovie(o.format)) {
        writeMovie(o, std::move(movie), count, progress);
    } else {
        if (isVector(o.format))
            writeVector(o, out->file, o.output);
        else
            writeStill(o, *out);
        progress.step();
    }
    progress.end();

    closeOffscreen();
    const std::string committed = commitOutput(*out);
    if (!committed.empty()) fail("cannot write " + shownName(o.output) + ": " + committed);
    return 0;
}
