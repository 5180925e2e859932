// SPDX-License-Identifier: MIT
#include "options.h"

#include "option_numbers.h"
#include "quoted.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Turns the command line into one checked set of export options, or into the message of the first
// error met. parseCommandLine checks each value as it reads it, then the combination of output,
// format, size and count, since those rules can depend on later arguments. Two small notations,
// the key string and the numbered OUTPUT pattern, are validated during that pass; typeKeys and
// numberedName parse them again to expand them, without reporting errors. Those two therefore rely
// on strings that the validation has accepted. Nothing is remembered between calls.
constexpr const char* kKnownKeys = " 23zZar";

struct FormatName {
    const char* extension;
    Format format;
};
// Read in both directions: formatOf and formatNamed go from extension to format, and
// parseCommandLine goes back from a --format choice to the extension its messages show. Extensions
// must be lower case here, because formatOf lowers the name before comparing. That backward search
// keeps the last match, so a second extension for one format would replace the first in messages.
constexpr FormatName kFormats[] = {
    {"png", Format::png},   {"ppm", Format::ppm},   {"svg", Format::svg},
    {"pdf", Format::pdf},   {"eps", Format::eps},   {"gif", Format::gif},
    {"webp", Format::webp}, {"webm", Format::webm}, {"mp4", Format::mp4},
};

std::string str(uint64_t n) {
    return std::to_string(n);
}

/// A key as the messages name it: a space, a printable ASCII character, a control's code, or
/// outside ASCII the code point its UTF-8 bytes spell (a byte that starts none, as its code).
std::string keyName(std::string_view text) {
    // Reads the first byte unconditionally, so the text must not be empty; checkKeys passes the
    // rest of the keys from the unknown one on.
    const unsigned char first = static_cast<unsigned char>(text[0]);
    char name[16];
    if (first == ' ') return "space";
    if (first < 0x80 && std::isprint(first)) return std::string("'") + text[0] + "'";
    const int length = first >= 0xf0 && first < 0xf5 ? 4
                       : first >= 0xe0               ? 3
                       : first >= 0xc2               ? 2
                                                     : 1;
    // The shift leaves the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07
    // for four. Each following byte adds six more, so c3 a9 gives 3, then 3 << 6 | 0x29 = 0xe9,
    // shown as U+00E9.
    uint32_t code = length == 1 ? first : first & (0x7f >> length);
    // A sequence cut off by the end of the text is not decoded, which also keeps the loop below
    // from reading past the end.
    bool spelled = length > 1 && text.size() >= size_t(length);
    for (int i = 1; spelled && i < length; i++) {
        const unsigned char next = static_cast<unsigned char>(text[i]);
        spelled = (next & 0xc0) == 0x80;
        code = code << 6 | (next & 0x3f);
    }
    // Refuses overlong spellings, surrogates and values past the end of Unicode: e0 80 80 decodes
    // to 0, below the 0x800 that three bytes must reach, so it is named by its first byte as 0xe0.
    if (spelled &&
        code >= (length == 3   ? 0x800u
                 : length == 4 ? 0x10000u
                               : 0x80u) &&
        code <= 0x10ffff && !(code >= 0xd800 && code < 0xe000)) {
        std::snprintf(name, sizeof name, "U+%04X", unsigned(code));
        return name;
    }
    std::snprintf(name, sizeof name, "0x%02x", first);
    return name;
}

// Looks at the last path component alone, so a dot in a folder's name does not count. The
// extension is handed back as typed, without its dot, even when it is unknown, so that the caller
// can quote it; it is left untouched when the name has none.
std::optional<Format> formatOf(const std::string& path, std::string& extension) {
    const size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.find_last_of('.');
    // A leading dot marks a hidden file, not an extension: ".png" has no format, while "a.png" is
    // a PNG.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    extension = name.substr(dot + 1);
    std::string lower = extension;
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // bytes outside ASCII can be in a plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (const FormatName& f : kFormats)
        if (lower == f.extension) return f.format;
    return std::nullopt;
}

// Unlike formatOf this compares the case as given: --format PNG is refused, though a file named
// x.PNG is accepted.
std::optional<Format> formatNamed(const std::string& name) {
    for (const FormatName& f : kFormats)
        if (name == f.extension) return f.format;
    return std::nullopt;
}

/// Where the frame number goes in a numbered OUTPUT: the position and length of its one
/// conversion (%d, or %0Nd with N below 20) and its zero padding; "" when well formed. Space
/// padding (%Nd) is refused: it puts spaces in file names.
struct NumberField {
    // An at of npos means that the pattern has no frame number; parseCommandLine decides from it
    // whether OUTPUT is numbered. The length runs from the % through the d.
    size_t at = std::string::npos, length = 0;
    int width = 0;
    bool zeros = false;
};

std::string parseNumberField(const std::string& pattern, NumberField& field) {
    for (size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] != '%') continue;
        // An escaped %% is stepped over as a pair; otherwise its second sign would be taken for
        // the start of a conversion.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            i++;
            continue;
        }
        size_t j = i + 1;
        const bool zeros = j < pattern.size() && pattern[j] == '0';
        if (zeros) j++;
        int width = 0;
        // Stopping once the width reaches 20 keeps a long run of digits from overflowing the int:
        // %0999d stops at 99 and is refused below.
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])) &&
               width < 20)
            width = width * 10 + (pattern[j++] - '0');
        if (j >= pattern.size() || pattern[j] != 'd' || width >= 20)
            return "a % in OUTPUT starts the frame number: %d or %04d (%% for a % sign)";
        // The leading zero is what separates %04d from %4d. A plain %d has width 0 and passes, and
        // so does %0d, which pads nothing.
        if (width > 0 && !zeros)
            return "the frame number pads with zeros, as %0" + std::to_string(width) +
                   "d, not with spaces as " + pattern.substr(i, j + 1 - i);
        if (field.at != std::string::npos) return "OUTPUT holds more than one frame number";
        field = {i, j + 1 - i, width, zeros};
        i = j;
    }
    const size_t slash = pattern.find_last_of('/');
    // A position before the last slash lies in a folder's name, as in run%d/f.png.
    if (field.at != std::string::npos && slash != std::string::npos && field.at < slash)
        return "the frame number goes in the file's name, not in its folder";
    return "";
}

/// What is wrong with the keys, or "" when the viewer can type them.
std::string checkKeys(const std::string& keys) {
    // Walks the string as typeKeys does later, one key or one (N) group at a time, so what passes
    // here can be typed there without further checks.
    for (size_t i = 0; i < keys.size(); i++) {
        const char key = keys[i];
        if (key == '(') {
            const size_t close = keys.find(')', i);
            // With no closing parenthesis close is npos and the length is huge, but substr cuts it
            // at the end of the text; the test for npos then refuses the group.
            const std::string_view count = std::string_view(keys).substr(i + 1, close - i - 1);
            if (close == std::string::npos || !wholeNumber(count, kFramesRange))
                return "--keys: a count of frames is (N), N a whole number from " +
                       str(kFramesRange.least) + " to " + str(kFramesRange.most) + ", not " +
                       quoted(keys.substr(i, close == std::string::npos ? close : close + 1 - i));
            i = close;
            continue;
        }
        if (key == 'q') return "--keys: 'q' would quit the viewer; it is refused";
        // strchr also finds the terminating zero of the known keys, so a zero byte has to be ruled
        // out separately. A ')' without its '(' ends up here as an unknown key.
        if (!std::strchr(kKnownKeys, key) || key == 0)
            return "--keys: unknown key " + keyName(std::string_view(keys).substr(i)) +
                   " (known: space 2 3 z Z a r, and (N) for N frames)";
    }
    return "";
}

}  // namespace

// Replays the keys in order through the two callbacks: "a(10)r" calls key with 'a', frames with
// 10, then key with 'r'. The keys must have passed checkKeys, because the closing parenthesis and
// the count are used here without being tested.
void typeKeys(const std::string& keys, void (*key)(unsigned char), void (*frames)(uint64_t)) {
    for (size_t i = 0; i < keys.size(); i++) {
        if (keys[i] != '(') {
            key(static_cast<unsigned char>(keys[i]));
            continue;
        }
        const size_t close = keys.find(')', i);
        frames(*wholeNumber(std::string_view(keys).substr(i + 1, close - i - 1), kFramesRange));
        i = close;
    }
}

// Expands the pattern for one frame: f%04d.png with 7 gives f0007.png. The parse error is ignored,
// since the pattern has been checked by then. Without a conversion the number is unused and the
// call just turns each %% into one %.
std::string numberedName(const std::string& pattern, long number) {
    NumberField field;
    parseNumberField(pattern, field);
    std::string digits = std::to_string(number);
    // The width is a minimum: 12345 under %04d keeps its five digits, so names of different
    // lengths can occur in one run.
    if (int(digits.size()) < field.width)
        digits.insert(0, size_t(field.width) - digits.size(), field.zeros ? '0' : ' ');
    std::string name;
    for (size_t i = 0; i < pattern.size(); i++) {
        if (i == field.at) {
            name += digits;
            // Moves to the d of the conversion; the loop's own step then goes past it.
            i += field.length - 1;
        } else {
            name += pattern[i];
            if (pattern[i] == '%') i++;  // %% is one %
        }
    }
    return name;
}

// Animated pictures count as movies along with the videos, so gif and webp accept --count and are
// refused for a numbered OUTPUT.
bool isMovie(Format format) {
    return format == Format::gif || format == Format::webp || format == Format::webm ||
           format == Format::mp4;
}

bool isVector(Format format) {
    return format == Format::svg || format == Format::pdf || format == Format::eps;
}

// Ranges, defaults and format names are written out by hand here, whereas most range errors in
// parseCommandLine are built from the range constants. A change to a constant has to be repeated
// in this text.
std::string usageText() {
    return "usage: orbitrel-export [--frames N] [--keys KEYS] [--seed S] [--freq A,B,C]\n"
           "                       [--count M] [--size WxH] [--scale K] [--format F]\n"
           "                       [--quality standard|high] [--background white|transparent] "
           "OUTPUT\n"
           "\n"
           "Draws the Orbitrel figure as the viewer does, with no display needed, and writes\n"
           "it to OUTPUT, whose extension chooses the format:\n"
           "  .png .ppm         the window's pixels\n"
           "  .svg .pdf .eps    the frame's primitives as vector graphics, hiding what the\n"
           "                    window hides\n"
           "  .gif .webp        an animated, looping picture, 20 ms a frame\n"
           "  .webm .mp4        a video at 50 frames a second (through ffmpeg)\n"
           "A picture's OUTPUT with a frame number, %d or %0Nd such as frames/f%04d.png (%%\n"
           "for a % sign), writes --count frames, one file each, numbered as --frames counts\n"
           "them.\n"
           "OUTPUT - writes to standard output, in the format --format names.\n"
           "\n"
           "  --freq A,B,C  the figure's frequencies in x, y and z, whole numbers from 1 to\n"
           "                99 (default 5,3,7); set before --seed, --keys and --frames act\n"
           "  --keys KEYS   types these viewer keys first, in order: space draws a frame,\n"
           "                2 top view, 3 perspective, z zoom in, Z zoom out, a pause,\n"
           "                r random frequencies (q is refused); (N) moves on N frames\n"
           "  --frames N    then moves on N frames, as drawing them would, and writes the\n"
           "                one after them (0 to 100000000, default 0)\n"
           "  --seed S      seeds the generator behind r, 0 to 4294967295 (default: the\n"
           "                calendar time); the seed used is printed on standard error\n"
           "  --count M     frames of a movie or a numbered OUTPUT, 1 to 1000000 (default:\n"
           "                one full period of the curve)\n"
           "  --size WxH    the window's size in pixels, 1 to 8192 a side (default 640x480)\n"
           "  --scale K     K times the size, every line width and point size: the same\n"
           "                picture at K times the resolution; 1 to 16, at most 8192 pixels\n"
           "                a side (default 1; PNG records 96*K dpi)\n"
           "  --format F    the format, whatever OUTPUT's name: png, ppm, svg, pdf, eps, gif,\n"
           "                webp, webm or mp4\n"
           "  --quality Q   of a video: standard (4:2:0 colour, plays everywhere; the default)\n"
           "                or high (4:4:4 colour, for players that decode it)\n"
           "  --background B  white (the window's; the default) or transparent (.png, .webp,\n"
           "                .svg, .pdf)\n"
           "  --help        prints this text\n"
           "  --version     prints the version\n";
}

// Stops at the first error, or at --help or --version, whichever comes first in the arguments. A
// repeated option replaces its earlier value, except --keys, whose pieces are joined.
ParsedCommandLine parseCommandLine(int argc, char** argv) {
    ParsedCommandLine result;
    ExportOptions options;
    std::vector<std::string> outputs;
    // These record that an option was typed, which its value cannot show: --quality standard
    // equals the default but is still refused for a picture.
    bool countGiven = false, qualityGiven = false;
    std::optional<Format> formatGiven;
    auto fail = [&](const std::string& message) {
        result.error = message;
        return result;
    };

    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--") {
            // After -- the remaining arguments are outputs, even those starting with a dash, so a
            // file may be named -x.png.
            for (i++; i < argc; i++) outputs.emplace_back(argv[i]);
            break;
        }
        // A lone dash is an output, meaning standard output, not an option; an empty argument
        // takes the same path.
        if (arg.size() < 2 || arg[0] != '-') {
            outputs.push_back(arg);
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            return result;
        }
        if (arg == "--version") {
            result.version = true;
            return result;
        }
        std::string name = arg, value;
        bool hasValue = false;
        // The split is at the first equals sign, so a later one stays in the value. An empty
        // value, as in --keys=, still counts as given and does not consume the next argument.
        const size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        const bool known = name == "--frames" || name == "--keys" || name == "--seed" ||
                           name == "--count" || name == "--size" || name == "--scale" ||
                           name == "--format" || name == "--quality" || name == "--background" ||
                           name == "--freq";
        if (!known) return fail("unknown option " + quoted(name) + " (see --help)");
        if (!hasValue) {
            if (i + 1 >= argc) return fail(name + " needs a value");
            // Takes the next argument whatever it looks like: in --keys --help the second word is
            // the value, and no help is printed.
            value = argv[++i];
        }

        if (name == "--frames") {
            const auto n = wholeNumber(value, kFramesRange);
            if (!n)
                return fail("--frames wants a whole number from " + str(kFramesRange.least) +
                            " to " + str(kFramesRange.most) + ", not " + quoted(value));
            options.frames = *n;
        } else if (name == "--count") {
            const auto n = wholeNumber(value, kCountRange);
            if (!n)
                return fail("--count wants a positive whole number up to " + str(kCountRange.most) +
                            ", not " + quoted(value));
            options.count = *n;
            countGiven = true;
        } else if (name == "--seed") {
            const auto n = wholeNumber(value, kSeedRange);
            if (!n)
                return fail("--seed wants a whole number from " + str(kSeedRange.least) + " to " +
                            str(kSeedRange.most) + ", not " + quoted(value));
            options.seed = static_cast<uint32_t>(*n);
        } else if (name == "--format") {
            formatGiven = formatNamed(value);
            if (!formatGiven)
                return fail("--format wants png, ppm, svg, pdf, eps, gif, webp, webm or mp4, not " +
                            quoted(value));
        } else if (name == "--quality") {
            if (value != "standard" && value != "high")
                return fail("--quality wants standard or high, not " + quoted(value));
            options.quality = value == "high" ? Quality::high : Quality::standard;
            qualityGiven = true;
        } else if (name == "--background") {
            if (value != "white" && value != "transparent")
                return fail("--background wants white or transparent, not " + quoted(value));
            options.transparent = value == "transparent";
        } else if (name == "--freq") {
            const auto f = threeNumbers(value, kFrequencyRange);
            if (!f)
                return fail("--freq wants three whole numbers from " + str(kFrequencyRange.least) +
                            " to " + str(kFrequencyRange.most) +
                            " separated by commas, such as 5,3,7, not " + quoted(value));
            options.frequencies = *f;
        } else if (name == "--scale") {
            const auto n = wholeNumber(value, kScaleRange);
            if (!n)
                return fail("--scale wants a whole number from " + str(kScaleRange.least) + " to " +
                            str(kScaleRange.most) + ", not " + quoted(value));
            options.scale = static_cast<int>(*n);
        } else if (name == "--size") {
            const size_t x = value.find('x');
            const std::string_view text = value;
            const auto w =
                x == std::string::npos ? std::nullopt : wholeNumber(text.substr(0, x), kSideRange);
            // The test for npos matters here: npos + 1 wraps to 0, so without it a value with no
            // x, such as 640, would be read whole as both width and height.
            const auto h =
                x == std::string::npos ? std::nullopt : wholeNumber(text.substr(x + 1), kSideRange);
            if (!w || !h)
                return fail("--size wants WIDTHxHEIGHT, each a positive whole number up to " +
                            str(kSideRange.most) + ", not " + quoted(value));
            options.width = static_cast<int>(*w);
            options.height = static_cast<int>(*h);
        } else {
            const std::string error = checkKeys(value);
            if (!error.empty()) return fail(error);
            // Each piece is checked before it is joined, so a (N) group cannot be split across two
            // --keys options.
            options.keys += value;
        }
    }

    if (outputs.empty()) return fail("no OUTPUT file given (see --help)");
    if (outputs.size() > 1) return fail("one OUTPUT file only, not " + quoted(outputs[1]) + " too");
    options.output = outputs[0];
    std::string extension;
    if (options.output == "-" && !formatGiven)
        return fail("OUTPUT - (standard output) needs --format F");
    NumberField field;
    // Standard output has no name to hold a frame number, so it is never numbered.
    const std::string patternError =
        options.output == "-" ? "" : parseNumberField(options.output, field);
    if (!patternError.empty()) return fail(patternError);
    options.numbered = field.at != std::string::npos;
    // A single file's name has no frame number, but its %% is still one %.
    if (!options.numbered && options.output != "-")
        options.output = numberedName(options.output, 0);
    // Called even when --format was given, because it also fills in the extension. A numbered
    // OUTPUT is still a pattern at this point, and its extension is read from that.
    std::optional<Format> format = formatOf(options.output, extension);
    if (formatGiven) {
        format = formatGiven;
        // Makes later messages name the format in use rather than the file's ending: film.dat with
        // --format mp4 is reported as .mp4.
        for (const FormatName& f : kFormats)
            if (f.format == *format) extension = f.extension;
    }
    if (!format) {
        // The extension is empty when the name has no dot, starts with its single dot or ends in
        // one; otherwise there is an ending to quote back.
        if (extension.empty())
            return fail("OUTPUT " + quoted(options.output) +
                        " has no extension (png, ppm, svg, pdf, eps, gif, webp, webm, mp4)");
        return fail("unknown extension " + quoted("." + extension) +
                    " (png, ppm, svg, pdf, eps, gif, webp, webm, mp4)");
    }
    options.format = *format;
    // Each side was within range before scaling, but the product may not be: 640x480 at scale 16
    // would be 10240x7680, over the limit of 8192.
    if (uint64_t(pixelWidth(options)) > kSideRange.most ||
        uint64_t(pixelHeight(options)) > kSideRange.most)
        return fail("--scale " + std::to_string(options.scale) + " makes the picture " +
                    std::to_string(pixelWidth(options)) + "x" +
                    std::to_string(pixelHeight(options)) + ", more than " + str(kSideRange.most) +
                    " a side");
    if (options.numbered && isMovie(options.format))
        return fail("a numbered OUTPUT holds pictures (.png, .ppm, .svg, .pdf, .eps), not ." +
                    extension);
    if (countGiven && !isMovie(options.format) && !options.numbered)
        return fail("--count needs a movie OUTPUT (.gif, .webp, .webm, .mp4) or a numbered one");
    if (qualityGiven && options.format != Format::webm && options.format != Format::mp4)
        return fail("--quality needs a video OUTPUT (.webm, .mp4)");
    if (options.transparent && options.format != Format::png && options.format != Format::webp &&
        options.format != Format::svg && options.format != Format::pdf)
        return fail("--background transparent needs a .png, .webp, .svg or .pdf OUTPUT");
    // Video with 4:2:0 colour shares one colour sample among 2x2 pixels, hence even sides; the
    // rule is applied to high quality as well. The scaled size is what counts, so 641x481 passes
    // at scale 2 as 1282x962.
    if ((options.format == Format::mp4 || options.format == Format::webm) &&
        (pixelWidth(options) % 2 || pixelHeight(options) % 2))
        return fail("." + extension + " needs an even width and height, not " +
                    std::to_string(pixelWidth(options)) + "x" +
                    std::to_string(pixelHeight(options)));
    // Options are handed over here alone, after the last check, so a result with an error, help or
    // version set does not carry half-read options.
    result.options = options;
    return result;
}
