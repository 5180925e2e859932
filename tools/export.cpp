// SPDX-License-Identifier: MIT
// orbitrel-export: the viewer's figure in any state, as a picture or a movie, with no display
// of one's own. It opens the viewer's window with the viewer's start-up, types keys into the
// viewer's keyboard command, and draws the viewer's frames one by one, capturing them.
#include "capture.h"
#include "cleanup.h"
#include "display.h"
#include "options.h"
#include "output.h"
#include "pipeline.h"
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

/// Standard output gets its bytes from a file of the temporary folder once the run is
/// complete, since some formats seek while they are written.
const char* const kStandardOutput = "-";

std::string shownName(const std::string& path) {
    return path == kStandardOutput ? "standard output" : path;
}

PendingOutput openOrFail(const std::string& path) {
    PendingOutput out;
    std::string error;
    if (path == kStandardOutput) {
        const char* folder = std::getenv("TMPDIR");
        error =
            openOutput(std::string(folder && *folder ? folder : "/tmp") + "/orbitrel-export", out);
        out.path = path;
    } else {
        error = openOutput(path, out);
    }
    if (!error.empty()) fail("cannot write " + shownName(path) + ": " + error);
    return out;
}

/// Copies the complete file to standard output and removes it; what went wrong, or "".
std::string copyToStandardOutput(PendingOutput& out) {
    std::string error;
    if (std::fflush(out.file) != 0) error = std::strerror(errno);
    std::vector<char> buffer(1 << 16);
    for (off_t at = 0; error.empty();) {
        const ssize_t n = pread(fileno(out.file), buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) error = std::strerror(errno);
            break;
        }
        at += n;
        for (const char* p = buffer.data(); p < buffer.data() + n && error.empty();) {
            const ssize_t m = write(STDOUT_FILENO, p, size_t(buffer.data() + n - p));
            if (m < 0 && errno != EINTR) error = std::strerror(errno);
            if (m > 0) p += m;
        }
    }
    std::fclose(out.file);
    out.file = nullptr;
    if (!out.temporary.empty()) unlink(out.temporary.c_str());
    releaseTemporary();
    return error;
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

/// The files of a numbered OUTPUT are written into a hidden folder beside them, named by
/// their place in the run, and renamed into place only when every one is complete.
class NumberedOutput {
  public:
    explicit NumberedOutput(const ExportOptions& o) : o_(o) {
        const size_t slash = o.output.find_last_of('/');
        folder_ = (slash == std::string::npos ? std::string("./") : o.output.substr(0, slash + 1)) +
                  ".orbitrel-export.XXXXXX";
        if (!mkdtemp(folder_.data()))
            fail("cannot write " + o.output + ": " + std::strerror(errno));
        registerTemporaryFolder(folder_);
    }

    /// A new file for the frame at this place of the run; null, with errno, when it cannot be
    /// made. The writer's thread calls this too, so it leaves failing to its caller.
    FILE* open(long place) {
        setTemporaryFolderFiles(place + 1);
        return std::fopen(temporary(place).c_str(), "w+be");
    }
    /// What went wrong closing it, or "".
    static std::string close(FILE* file) {
        return std::fclose(file) == 0 ? "" : std::strerror(errno);
    }

    std::string name(long place) const { return numberedName(o_.output, o_.frames + place); }

    void commit(long files) {
        for (long place = 0; place < files; place++) {
            if (std::rename(temporary(place).c_str(), name(place).c_str()) == 0) continue;
            const std::string error = "cannot write " + name(place) + ": " + std::strerror(errno);
            // None of the run's files, or all of them.
            for (long done = 0; done < place; done++) unlink(name(done).c_str());
            fail(error);
        }
        setTemporaryFolderFiles(0);
        rmdir(folder_.c_str());
        releaseTemporaryFolder();
    }

  private:
    std::string temporary(long place) const { return folder_ + "/" + std::to_string(place); }

    const ExportOptions& o_;
    std::string folder_;
};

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
    const GLint format = o.format == Format::svg   ? GL2PS_SVG
                         : o.format == Format::pdf ? GL2PS_PDF
                                                   : GL2PS_EPS;
    const int width = pixelWidth(o), height = pixelHeight(o);
    const std::vector<WindowPrimitive> shown =
        visiblePrimitives(recordFrame(display), width, height);
    GLint state = GL2PS_OVERFLOW;
    for (GLint buffer = 1 << 22; state == GL2PS_OVERFLOW && buffer <= 1 << 28; buffer *= 2) {
        // A retry draws the same primitives again into a larger feedback buffer.
        std::rewind(file);
        if (ftruncate(fileno(file), 0) != 0)
            fail("cannot write " + shownName(name) + ": " + std::strerror(errno));
        // Already in the order to draw them.
        gl2psBeginPage(
            "Orbitrel", kProgram, nullptr, format, GL2PS_NO_SORT,
            (o.transparent ? 0 : GL2PS_DRAW_BACKGROUND) | GL2PS_USE_CURRENT_VIEWPORT | GL2PS_SILENT,
            GL_RGBA, 0, nullptr, 0, 0, 0, buffer, file, name.c_str());
        drawInWindowCoordinates(shown, width, height);
        state = gl2psEndPage();
    }
    if (state != GL2PS_SUCCESS && state != GL2PS_NO_FEEDBACK)
        fail("cannot draw the vector picture (gl2ps status " + std::to_string(state) + ")");
    if (std::ferror(file)) fail("cannot write " + shownName(name) + ": " + std::strerror(errno));
    const std::string stamped = stampCreationDate(file);
    if (!stamped.empty()) fail("cannot write " + shownName(name) + ": " + stamped);
}

/// Captures count frames into the writer through the pipeline; the first failure, or "".
std::string captureInto(const ExportOptions& o, long count, FramePipeline::Writer writer,
                        Progress& progress) {
    FramePipeline pipeline(std::move(writer), pipelineModeFromEnvironment());
    captureFrames(pixelWidth(o), pixelHeight(o), [&](Picture& p) { pipeline.push(p); });
    for (long k = 0; k < count && !pipeline.failed(); k++) {
        display();
        progress.step();
    }
    captureFrames(0, 0, nullptr);
    return pipeline.finish();
}

void writeMovie(const ExportOptions& o, std::unique_ptr<MovieWriter> movie, long count,
                Progress& progress) {
    std::string error = captureInto(
        o, count, [&](const Picture& p) { return movie->add(p); }, progress);
    progress.end();
    if (error.empty()) error = movie->finish();
    movie.reset();
    if (!error.empty()) fail("cannot write " + shownName(o.output) + ": " + error);
}

void writeNumbered(const ExportOptions& o, long count, Progress& progress) {
    NumberedOutput files(o);
    if (isVector(o.format)) {
        for (long place = 0; place < count; place++) {
            FILE* file = files.open(place);
            if (!file) fail("cannot write " + files.name(place) + ": " + std::strerror(errno));
            writeVector(o, file, files.name(place));
            const std::string error = NumberedOutput::close(file);
            if (!error.empty()) fail("cannot write " + files.name(place) + ": " + error);
            progress.step();
        }
    } else {
        long place = 0;
        const std::string error = captureInto(
            o, count,
            [&](const Picture& p) {
                const std::string name = files.name(place);
                FILE* file = files.open(place++);
                if (!file) return "cannot write " + name + ": " + std::strerror(errno);
                std::string e = writePicture(o, file, p);
                const std::string closed = NumberedOutput::close(file);
                if (e.empty()) e = closed;
                return e.empty() ? "" : "cannot write " + name + ": " + e;
            },
            progress);
        if (!error.empty()) fail(error);
    }
    progress.end();
    glutExit();
    stopPrivateDisplay();
    files.commit(count);
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine line = parseCommandLine(argc, argv);
    if (line.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("%s (Orbitrel) %s\n", kProgram, ORBITREL_VERSION);
        return 0;
    }
    if (!line.options) fail(line.error, 2);
    const ExportOptions& o = *line.options;

    installCleanup();
    std::optional<PendingOutput> out;
    if (!o.numbered) out = openOrFail(o.output);
    const int width = pixelWidth(o), height = pixelHeight(o);
    // Before the display, so that ffmpeg makes ready while the server and GL start.
    std::unique_ptr<MovieWriter> movie;
    if (isMovie(o.format)) {
        std::string error;
        movie = openMovie(o.format, out->file, out->access, width, height, error, o.quality);
        if (!movie) fail(error);
    }
    std::string displayName;
    const std::string displayError = startPrivateDisplay(width, height, displayName);
    if (!displayError.empty()) fail(displayError);

    // Mesa's llvmpipe rasterizes on as many threads as there are cores, which meet at a
    // barrier every frame; the figure is light work, and four threads drew 294 frames at
    // 1280x960 a fifth faster than fifteen on a busy 15-core machine, leaving the cores to the
    // encoder. The pixels do not depend on it. A value of the user's own is kept.
    setenv("LP_NUM_THREADS", "4", 0);
    // GLUT sees none of the tool's own options, only its private display.
    int glutArgc = 3;
    char displayOption[] = "-display";
    char* glutArgv[] = {argv[0], displayOption, displayName.data(), nullptr};
    glutInit(&glutArgc, glutArgv);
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
    for (char key : o.keys) keyboard(static_cast<unsigned char>(key), 0, 0);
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

    glutExit();
    stopPrivateDisplay();
    const std::string committed =
        o.output == kStandardOutput ? copyToStandardOutput(*out) : commitOutput(*out);
    if (!committed.empty()) fail("cannot write " + shownName(o.output) + ": " + committed);
    return 0;
}
