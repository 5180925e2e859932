// SPDX-License-Identifier: MIT
// orbitrel-export's choices of output, the real binary under the real freeglut and Mesa: the
// scale of a picture and its resolution, vector pictures that hide what the window hides, and
// videos whose colours come back as they went in, and pictures with a transparent background.
#include "e2e/e2e.h"
#include "export_support.h"

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace {

/// The pHYs chunk of a PNG: pixels per metre across and down, and the unit byte; all -1 when
/// there is none.
struct PngResolution {
    long x = -1, y = -1;
    int unit = -1;
};

PngResolution pngResolution(const std::string& png) {
    PngResolution r;
    const size_t at = png.find("pHYs");
    if (at == std::string::npos || at + 13 > png.size()) return r;
    auto word = [&](size_t p) {
        long v = 0;
        for (size_t i = 0; i < 4; i++) v = v << 8 | static_cast<unsigned char>(png[p + i]);
        return v;
    };
    r.x = word(at + 4);
    r.y = word(at + 8);
    r.unit = static_cast<unsigned char>(png[at + 12]);
    return r;
}

std::map<uint32_t, long> colourCounts(const Image& image) {
    std::map<uint32_t, long> counts;
    for (uint32_t p : image.rgb) counts[p]++;
    return counts;
}

// --scale 2 doubles the picture's size and every line's width: at the same number of pixels, a
// 320 by 240 window at scale 2 is the 640 by 480 one with lines twice as wide, so each line
// colour covers about twice the pixels (the ends and the crossings keep it from exactly 2).
TEST(ExportScale, DoublesSizeLineWidthAndResolution) {
    XServer server;
    ScratchDir dir;
    const std::vector<std::string> env = {server.envDisplay()};
    ASSERT_EQ(runExport({"--frames", "40", dir.path("plain.png")}, env).status, 0);
    const RunResult r = runExport(
        {"--frames", "40", "--size", "320x240", "--scale", "2", dir.path("wide.png")}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(runExport({"--frames", "40", "--scale", "2", dir.path("double.png")}, env).status, 0);

    const Image plain = readPng(dir.path("plain.png")), wide = readPng(dir.path("wide.png"));
    EXPECT_EQ(wide.width, 640);
    EXPECT_EQ(wide.height, 480);
    EXPECT_EQ(readPng(dir.path("double.png")).width, 1280);
    EXPECT_EQ(readPng(dir.path("double.png")).height, 960);

    std::map<uint32_t, long> thin = colourCounts(plain), thick = colourCounts(wide);
    const std::pair<uint32_t, const char*> lines[] = {
        {0xCCCCCC, "the box, 1 px"}, {0xFF0000, "red, 2 and 3 px"}, {0x0000FF, "blue, 2 and 3 px"}};
    for (const auto& [colour, what] : lines) {
        SCOPED_TRACE(what);
        ASSERT_GT(thin[colour], 200);
        const double ratio = double(thick[colour]) / double(thin[colour]);
        EXPECT_GT(ratio, 1.6);
        EXPECT_LT(ratio, 2.4);
    }

    // 96 and 192 dots per inch, in pixels per metre.
    const PngResolution one = pngResolution(readFile(dir.path("plain.png")));
    EXPECT_EQ(one.x, 3780);
    EXPECT_EQ(one.y, 3780);
    EXPECT_EQ(one.unit, 1) << "metres";
    const PngResolution two = pngResolution(readFile(dir.path("double.png")));
    EXPECT_EQ(two.x, 7559);
    EXPECT_EQ(two.y, 7559);
}

TEST(ExportScale, BadScalesAreRefused) {
    ScratchDir dir;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--scale", "0"}, "--scale wants a whole number from 1 to 16, not '0'"},
        {{"--scale", "17"}, "--scale wants a whole number from 1 to 16, not '17'"},
        {{"--scale", "1.5"}, "--scale wants a whole number from 1 to 16, not '1.5'"},
        {{"--scale", "-2"}, "--scale wants a whole number from 1 to 16, not '-2'"},
        {{"--size", "4096x100", "--scale", "3"},
         "--scale 3 makes the picture 12288x300, more than 8192 a side"},
        {{"--size", "2x2", "--scale", "16"}, ""},  // 32 by 32 is fine
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args.back());
        std::vector<std::string> all = args;
        all.push_back(dir.path("out.png"));
        const RunResult r = runExport(all, {"DISPLAY="});
        if (message.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(readPng(dir.path("out.png")).width, 32);
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "orbitrel-export: " + message + "\n");
        EXPECT_FALSE(fileExists(dir.path("out.png")));
    }
}

/// Pixels that show a colour rather than white, grey or black.
bool coloured(uint32_t p) {
    const int r = p >> 16, g = p >> 8 & 0xFF, b = p & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b}) >= 20;
}

/// Grey as the box's edges are, alone or smoothed into the white around them: nearly no
/// colour, neither white nor black.
bool grey(uint32_t p) {
    const int r = p >> 16, g = p >> 8 & 0xFF, b = p & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b}) <= 8 && r >= 100 && r <= 235;
}

struct Agreement {
    long coloured = 0, greyed = 0, kept = 0, otherColour = 0;
};

/// The colour of the scene a pixel is nearest to: the outlines and axes (red, blue, yellow),
/// the two fills (pale red, pale blue), the box's grey, the background and the marker's wire.
int sceneColour(uint32_t p) {
    static const int palette[][3] = {{255, 0, 0},     {0, 0, 255},     {255, 255, 0},
                                     {255, 230, 230}, {230, 230, 255}, {204, 204, 204},
                                     {255, 255, 255}, {0, 0, 0}};
    const int r = p >> 16, g = p >> 8 & 0xFF, b = p & 0xFF;
    int best = 0, nearest = 1 << 30;
    for (int k = 0; k < 8; k++) {
        const int d = (r - palette[k][0]) * (r - palette[k][0]) +
                      (g - palette[k][1]) * (g - palette[k][1]) +
                      (b - palette[k][2]) * (b - palette[k][2]);
        if (d < nearest) nearest = d, best = k;
    }
    return best;
}

/// Of the window's coloured pixels, how many the other picture shows grey, and how many
/// coloured.
/// and how many show another of the scene's colours than the window even allowing a shift of
/// a pixel (the renderers place an edge up to half a pixel from where the window does).
Agreement agreement(const Image& window, const Image& other) {
    Agreement a;
    if (window.width != other.width || window.height != other.height) return a;
    for (int y = 0; y < window.height; y++)
        for (int x = 0; x < window.width; x++) {
            const uint32_t p = window.at(x, y);
            if (!coloured(p)) continue;
            a.coloured++;
            a.greyed += grey(other.at(x, y));
            a.kept += coloured(other.at(x, y));
            const int want = sceneColour(p);
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; dy++)
                for (int dx = -1; dx <= 1 && !found; dx++) {
                    const int u = x + dx, v = y + dy;
                    found = u >= 0 && v >= 0 && u < other.width && v < other.height &&
                            sceneColour(other.at(u, v)) == want;
                }
            a.otherColour += !found;
        }
    return a;
}

// The vector pictures, drawn by poppler, librsvg and Ghostscript at the window's size, hide
// what the window hides: the box's edges behind the ribbon stay behind it, and 0.25 % of the
// window's coloured pixels bounds those that show grey (measured: 0.01 % to 0.24 %). The
// window's coloured pixels that show another of the scene's colours, even a pixel away, are
// at most 1 % in the SVG, whose fills librsvg draws unsmoothed as the window does, painting a
// pixel where its centre is inside (measured: 0.25 % to 0.35 %). The EPS and the PDF hold their
// fills as shadings, which Ghostscript and poppler draw unsmoothed too, but over every pixel a
// shading touches: an area from 10.3 to 20.3 pixels across, which the window shows in columns
// 10 to 19, covers column 20 as well. A pixel-wide fringe of one outline beside another, which
// the window shows in its own colour, is lost under the wider neighbour; as plain fills, it is
// blended with the neighbour instead. EPS at most 2 % (1.60 % to 1.79 %; as plain fills 2.86 %
// to 3.57 %), PDF at most 3 % (2.00 % to 2.56 %; as plain fills 1.86 % to 2.86 %).
TEST(ExportVectorOcclusion, RasterisedVectorPicturesAgreeWithThePng) {
    XServer server;
    ScratchDir dir;
    const std::vector<std::string> env = {server.envDisplay()};
    for (const char* frame : {"0", "100", "200"}) {
        SCOPED_TRACE(std::string("frame ") + frame);
        for (const char* ext : {"png", "pdf", "svg", "eps"}) {
            const RunResult r = runExport(
                {"--frames", frame, "--size", "1280x960", dir.path(std::string("frame.") + ext)},
                env);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        // Each at 96 pixels to the inch, as the PNG says it is: the window's size.
        ASSERT_EQ(run({"pdftoppm", "-r", "96", "-singlefile", "-png", dir.path("frame.pdf"),
                       dir.path("pdf")})
                      .status,
                  0);
        ASSERT_EQ(run({"rsvg-convert", "-d", "96", "-p", "96", "-b", "white", "-o",
                       dir.path("svg.png"), dir.path("frame.svg")})
                      .status,
                  0);
        ASSERT_EQ(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop",
                       "-sDEVICE=png16m", "-r96", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                       "-sOutputFile=" + dir.path("eps.png"), dir.path("frame.eps")})
                      .status,
                  0);
        const Image window = readPng(dir.path("frame.png"));
        const std::pair<const char*, long> drawings[] = {
            {"pdf.png", 3}, {"svg.png", 1}, {"eps.png", 2}};
        for (const auto& [drawn, percent] : drawings) {
            SCOPED_TRACE(drawn);
            const Image picture = readPng(dir.path(drawn));
            ASSERT_EQ(picture.width, 1280);
            ASSERT_EQ(picture.height, 960);
            const Agreement a = agreement(window, picture);
            ASSERT_GT(a.coloured, 5000);
            EXPECT_LE(a.otherColour * 100, a.coloured * percent)
                << a.otherColour << " of " << a.coloured << " coloured pixels show another colour";
            EXPECT_LE(a.greyed * 400, a.coloured)
                << a.greyed << " of " << a.coloured << " coloured pixels are grey";
            // Nothing that should show was left out.
            EXPECT_GE(a.kept * 10, a.coloured * 9)
                << a.kept << " of " << a.coloured << " coloured pixels are coloured";
            // The fills in the window's own bytes (1, 0.9, 0.9) -> 230, where a writer that cuts
            // 229.5 to 8 bits gives 229.
            std::map<uint32_t, long> counts = colourCounts(picture);
            for (const auto& [fill, cut] :
                 {std::pair{0xFFE6E6u, 0xFFE5E5u}, {0xE6E6FFu, 0xE5E5FFu}}) {
                EXPECT_GT(counts[fill], 100) << std::hex << fill;
                EXPECT_GT(counts[fill], 10 * counts[cut]) << std::hex << fill;
            }
        }
        // No larger than twice gl2ps's plain depth sort made them (222 KB and 308 KB).
        EXPECT_LT(readFile(dir.path("frame.pdf")).size(), 2u * 222000);
        EXPECT_LT(readFile(dir.path("frame.svg")).size(), 2u * 308000);
    }
}

/// The colour description of a video's first stream, as ffprobe names it.
std::map<std::string, std::string> colourTags(const std::string& path) {
    const RunResult r =
        runTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                 "stream=pix_fmt,profile,color_range,color_space,color_transfer,color_primaries",
                 "-of", "default=noprint_wrappers=1", path});
    std::map<std::string, std::string> tags;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) tags[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return tags;
}

Image firstFrame(const std::string& movie, const std::string& ppm) {
    // ffmpeg turns YUV into RGB by the matrix and range the file declares.
    if (run({"ffmpeg", "-v", "error", "-i", movie, "-frames:v", "1", "-y", ppm}).status != 0)
        return Image();
    return readPpm(ppm);
}

double psnr(const Image& a, const Image& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); i++)
        for (int shift : {16, 8, 0}) {
            const double d = double(a.rgb[i] >> shift & 0xFF) - double(b.rgb[i] >> shift & 0xFF);
            sum += d * d;
        }
    const double mse = sum / double(a.rgb.size() * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct VideoCase {
    const char* extension;
    const char* quality;
    const char* pixels;
    const char* profile;
};

void PrintTo(const VideoCase& c, std::ostream* os) {
    *os << "." << c.extension << " " << c.quality;
}

class ExportVideoColour : public ::testing::TestWithParam<VideoCase> {};

// Videos are converted by BT.709 in the studio range and say so; decoded by what they say, the
// colours come back. The test frame: a 40 by 30 window at scale 16, whose 16 to 48 pixel wide
// lines leave solid red, blue and grey areas. At the high setting 95 % of the pixels at least 8
// pixels inside such an area decode within 6 levels of the still and the median within 2
// (measured: median 1, 95th percentile 1 to 4); the BT.601 matrix read as BT.709 would put red
// 23 levels off everywhere. The whole first frame of the start-up figure is at least 40 dB from
// its still at the high setting (measured: 48 dB for MP4, 52 dB for WebM) and 30 dB at the
// standard one (33 dB), whose halved colour resolution blurs the 1-pixel lines.
TEST_P(ExportVideoColour, TagsAndColoursComeBack) {
    const VideoCase c = GetParam();
    const bool high = std::string(c.quality) == "high";
    XServer server;
    ScratchDir dir;
    const std::vector<std::string> env = {server.envDisplay()};
    const std::string movie = dir.path(std::string("solid.") + c.extension);
    const std::vector<std::string> solid = {"--frames", "3", "--size", "40x30", "--scale", "16"};
    std::vector<std::string> args = solid;
    args.insert(args.end(), {"--count", "2", "--quality", c.quality, movie});
    RunResult r = runExport(args, env);
    ASSERT_EQ(r.status, 0) << r.err;
    args = solid;
    args.push_back(dir.path("solid.png"));
    ASSERT_EQ(runExport(args, env).status, 0);

    const std::map<std::string, std::string> tags = colourTags(movie);
    EXPECT_EQ(tags.at("pix_fmt"), c.pixels);
    EXPECT_EQ(tags.at("profile"), c.profile);
    EXPECT_EQ(tags.at("color_range"), "tv");
    EXPECT_EQ(tags.at("color_space"), "bt709");
    EXPECT_EQ(tags.at("color_transfer"), "bt709");
    EXPECT_EQ(tags.at("color_primaries"), "bt709");

    const Image still = readPng(dir.path("solid.png"));
    const Image decoded = firstFrame(movie, dir.path("solid.ppm"));
    ASSERT_EQ(still.width, 640);
    ASSERT_EQ(decoded.width, 640);
    ASSERT_EQ(decoded.height, 480);
    const int inset = 8;
    std::vector<int> errors;
    std::map<uint32_t, int> areas;
    for (int y = inset; y < still.height - inset; y++)
        for (int x = inset; x < still.width - inset; x++) {
            const uint32_t colour = still.at(x, y);
            if (colour != 0xFF0000 && colour != 0x0000FF && colour != 0xCCCCCC) continue;
            bool solidArea = true;
            for (int dy = -inset; dy <= inset && solidArea; dy++)
                for (int dx = -inset; dx <= inset && solidArea; dx++)
                    solidArea = still.at(x + dx, y + dy) == colour;
            if (!solidArea) continue;
            areas[colour]++;
            int worst = 0;
            for (int shift : {16, 8, 0})
                worst = std::max(worst, std::abs(int(decoded.at(x, y) >> shift & 0xFF) -
                                                 int(colour >> shift & 0xFF)));
            errors.push_back(worst);
        }
    ASSERT_GT(areas[0xFF0000], 400) << "the test frame has solid red";
    ASSERT_GT(areas[0x0000FF], 10) << "and solid blue";
    std::sort(errors.begin(), errors.end());
    EXPECT_LE(errors[errors.size() / 2], 2) << "median";
    if (high) {
        EXPECT_LE(errors[errors.size() * 95 / 100], 6) << "95th percentile";
    }

    // The start-up figure's first frame against its still.
    const std::string figure = dir.path(std::string("figure.") + c.extension);
    r = runExport({"--count", "1", "--quality", c.quality, figure}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(runExport({dir.path("figure.png")}, env).status, 0);
    const Image frame = firstFrame(figure, dir.path("figure.ppm"));
    ASSERT_EQ(frame.width, 640);
    EXPECT_GE(psnr(frame, readPng(dir.path("figure.png"))), high ? 40 : 30);
}

INSTANTIATE_TEST_SUITE_P(Videos, ExportVideoColour,
                         ::testing::Values(VideoCase{"mp4", "standard", "yuv420p", "High"},
                                           VideoCase{"mp4", "high", "yuv444p",
                                                     "High 4:4:4 Predictive"},
                                           VideoCase{"webm", "standard", "yuv420p", "Profile 0"},
                                           VideoCase{"webm", "high", "yuv444p", "Profile 1"}),
                         [](const auto& info) {
                             return std::string(info.param.extension) +
                                    (std::string(info.param.quality) == "high" ? "High"
                                                                               : "Standard");
                         });

TEST(ExportQuality, ForVideosOnly) {
    ScratchDir dir;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--quality", "best", "OUT.mp4"}, "--quality wants standard or high, not 'best'"},
        {{"--quality", "high", "OUT.gif"}, "--quality needs a video OUTPUT (.webm, .mp4)"},
        {{"--quality", "high", "OUT.png"}, "--quality needs a video OUTPUT (.webm, .mp4)"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> all;
        for (const std::string& a : args) all.push_back(a.rfind("OUT", 0) == 0 ? dir.path(a) : a);
        const RunResult r = runExport(all, {"DISPLAY="});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "orbitrel-export: " + message + "\n");
        EXPECT_TRUE(dir.files().empty());
    }
}

/// A picture with its alpha: 0 transparent to 255 opaque, pixel by pixel.
struct AlphaImage {
    Image image;
    std::vector<uint8_t> alpha;
};

AlphaImage fromRgba(const uint8_t* pixels, int width, int height) {
    AlphaImage a;
    a.image.width = width;
    a.image.height = height;
    for (size_t i = 0; i < size_t(width) * height; i++) {
        a.image.rgb.push_back(uint32_t(pixels[4 * i]) << 16 | uint32_t(pixels[4 * i + 1]) << 8 |
                              pixels[4 * i + 2]);
        a.alpha.push_back(pixels[4 * i + 3]);
    }
    return a;
}

AlphaImage readPngAlpha(const std::string& path) {
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return AlphaImage();
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) return AlphaImage();
    return fromRgba(bytes.data(), int(png.width), int(png.height));
}

std::vector<AlphaImage> readWebpAlphaFrames(const std::string& path) {
    int width = 0, height = 0;
    std::vector<AlphaImage> frames;
    for (const std::vector<uint8_t>& pixels : readWebpRgba(path, width, height))
        frames.push_back(fromRgba(pixels.data(), width, height));
    return frames;
}

/// The window's picture on a transparent background: transparent exactly where the opaque
/// picture shows the white background (the figure has no white of its own), and elsewhere
/// opaque with the same colour.
void expectSameOnTransparent(const AlphaImage& picture, const Image& opaque) {
    ASSERT_EQ(picture.image.width, opaque.width);
    ASSERT_EQ(picture.image.height, opaque.height);
    EXPECT_EQ(picture.alpha[0], 0) << "the corner";
    long wrong = 0, figure = 0;
    for (size_t i = 0; i < opaque.rgb.size(); i++) {
        const bool background = opaque.rgb[i] == 0xFFFFFF;
        figure += !background;
        wrong += background ? picture.alpha[i] != 0
                            : picture.alpha[i] != 255 || picture.image.rgb[i] != opaque.rgb[i];
    }
    EXPECT_GT(figure, 2000);
    EXPECT_EQ(wrong, 0) << "pixels unlike the opaque picture";
}

// --background transparent leaves the window's white out: the PNG and every WebP frame, also
// where the figure moved away from a pixel; the SVG and PDF have no background, so that their
// renderers leave the corners transparent and the figure opaque but for its smoothed edges.
TEST(ExportBackground, TransparentCornersOpaqueFigure) {
    XServer server;
    ScratchDir dir;
    const std::vector<std::string> env = {server.envDisplay()};
    std::vector<Image> stills;
    for (int frame = 5; frame < 8; frame++) {
        const std::string still = dir.path("still" + std::to_string(frame) + ".png");
        ASSERT_EQ(runExport({"--frames", std::to_string(frame), still}, env).status, 0);
        stills.push_back(readPng(still));
    }
    for (const char* ext : {"png", "webp", "svg", "pdf"}) {
        std::vector<std::string> args = {"--frames", "5", "--background", "transparent"};
        if (std::string(ext) == "webp") args.insert(args.end(), {"--count", "3"});
        args.push_back(dir.path(std::string("clear.") + ext));
        const RunResult r = runExport(args, env);
        ASSERT_EQ(r.status, 0) << ext << ": " << r.err;
    }

    {
        SCOPED_TRACE("png");
        expectSameOnTransparent(readPngAlpha(dir.path("clear.png")), stills[0]);
    }
    const std::string chunks = runTool({"webpinfo", dir.path("clear.webp")}).out;
    EXPECT_NE(chunks.find("Background color:(ARGB) 00 ff ff ff"), std::string::npos) << chunks;
    // Without the flag in its header, a decoder may take the file for opaque.
    EXPECT_NE(chunks.find("Alpha: 1"), std::string::npos) << chunks;
    const std::vector<AlphaImage> frames = readWebpAlphaFrames(dir.path("clear.webp"));
    ASSERT_EQ(frames.size(), 3u);
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE("webp frame " + std::to_string(k));
        expectSameOnTransparent(frames[k], stills[k]);
    }

    ASSERT_EQ(run({"rsvg-convert", "-w", "640", "-h", "480", "-o", dir.path("svg.png"),
                   dir.path("clear.svg")})
                  .status,
              0);
    ASSERT_EQ(run({"pdftocairo", "-png", "-transp", "-r", "96", "-singlefile",
                   dir.path("clear.pdf"), dir.path("pdf")})
                  .status,
              0);
    for (const char* drawn : {"svg.png", "pdf.png"}) {
        SCOPED_TRACE(drawn);
        const AlphaImage picture = readPngAlpha(dir.path(drawn));
        ASSERT_EQ(picture.image.width, 640);
        ASSERT_EQ(picture.image.height, 480);
        EXPECT_EQ(picture.alpha[0], 0) << "the corner";
        EXPECT_EQ(picture.alpha.back(), 0) << "the opposite corner";
        long figure = 0, opaque = 0, clear = 0, cleared = 0;
        const Image& still = stills[0];
        for (int y = 1; y + 1 < still.height; y++)
            for (int x = 1; x + 1 < still.width; x++) {
                const size_t i = size_t(y) * still.width + x;
                if (coloured(still.rgb[i])) {
                    figure++;
                    opaque += picture.alpha[i] >= 128;
                }
                bool white = true;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) white &= still.at(x + dx, y + dy) == 0xFFFFFF;
                if (white) {
                    clear++;
                    cleared += picture.alpha[i] == 0;
                }
            }
        // Smoothed edges: a pixel beside a line or at the rim of a fill is partly covered, so
        // the figure counts as opaque where it is more than half so.
        EXPECT_GE(opaque * 100, figure * 90) << opaque << " of " << figure << " opaque";
        EXPECT_GE(cleared * 1000, clear * 999) << cleared << " of " << clear << " transparent";
    }
}

TEST(ExportBackground, TransparentIsRefusedWhereItCannotBe) {
    ScratchDir dir;
    for (const char* ext : {"ppm", "eps", "gif", "mp4", "webm"}) {
        SCOPED_TRACE(ext);
        const RunResult r = runExport(
            {"--background", "transparent", dir.path(std::string("out.") + ext)}, {"DISPLAY="});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err,
                  "orbitrel-export: --background transparent needs a .png, .webp, .svg or .pdf "
                  "OUTPUT\n");
    }
    const RunResult r = runExport({"--background", "black", dir.path("out.png")}, {"DISPLAY="});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orbitrel-export: --background wants white or transparent, not 'black'\n");
    EXPECT_TRUE(dir.files().empty());
}

}  // namespace
