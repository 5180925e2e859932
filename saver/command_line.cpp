// SPDX-License-Identifier: MIT
#include "command_line.h"

#include "option_numbers.h"
#include "quoted.h"

#include <string_view>

using std::to_string;

// Strips the prefix itself and gives wholeNumber bare digits with the matching base: "0x1e00003"
// is read as "1e00003" in base 16, which is 31457283, the same id as that decimal text.
std::optional<unsigned long> parseWindowId(const std::string& text) {
    const std::string_view t = text;
    // Asking for more than two characters keeps both index reads in bounds and the digits after
    // the prefix non-empty; a bare "0x" goes down the decimal path whole.
    const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    // The lower bound 1 shuts out zero, and the upper one is 2^29 - 1, so the cast below fits even
    // a 32-bit unsigned long.
    const auto id = wholeNumber(hex ? t.substr(2) : t, {1, 0x1FFFFFFF}, hex ? 16 : 10);
    if (!id) return std::nullopt;
    return static_cast<unsigned long>(*id);
}

uint64_t cycleSeconds(const SaverOptions& o) {
    // Tests whether a value was given, not whether it is nonzero: "-cycle 0" yields 0 here and
    // does not fall through to 60. With "-freq 5,3,7 -cycle 30" the answer is 30, whichever came
    // first.
    if (o.cycleSeconds) return *o.cycleSeconds;
    return o.frequencies ? 0 : 60;
}

// The defaults and limits in this text are typed out, not built from the constants, so changing
// the 20000 in SaverOptions or the 60 in cycleSeconds means editing it too.
std::string saverUsage() {
    return "usage: orbitrel-saver [-window | -root | -window-id ID] [-display NAME] [-fps]\n"
           "                      [-delay MICROSECONDS] [-seed S] [-freq A,B,C]\n"
           "                      [-cycle SECONDS] [-view 2|3] [-white | -dark]\n"
           "\n"
           "The Orbitrel figure as a screensaver module, drawn as the viewer draws it.\n"
           "  -window        in a window of its own (the default, unless XSCREENSAVER_WINDOW\n"
           "                 is set)\n"
           "  -root          in the window XSCREENSAVER_WINDOW names, else on the root window\n"
           "  -window-id ID  in the window ID (decimal, or hexadecimal after 0x)\n"
           "  -display NAME  the X display (default: DISPLAY)\n"
           "  -fps           shows frames a second and the load (the share of a processor\n"
           "                 used) in the lower left corner, and on standard error once a\n"
           "                 second where that is a terminal\n"
           "  -delay US      microseconds from the start of one frame to the next, on a fixed\n"
           "                 grid, sleeping between them (default 20000: 50 frames a second)\n"
           "  -seed S        seeds the generator of the random frequencies (default: the\n"
           "                 time in nanoseconds mixed with the process and the screen)\n"
           "  -freq A,B,C    the first figure's frequencies in x, y and z, whole numbers from\n"
           "                 1 to 99, instead of random ones\n"
           "  -cycle SECONDS new random frequencies every SECONDS seconds, 0 for never\n"
           "                 (default 60; never with -freq)\n"
           "  -view 2|3      2 the view from above, 3 the perspective (default 3)\n"
           "  -white         the viewer's look: the figure on white\n"
           "  -dark          the figure on black, in colours for it (the default)\n"
           "  -help          prints this text\n"
           "  -version       prints the version\n";
}

// Scans left to right and stops at the first help, version or error, leaving options empty; words
// after that point are not examined. Where words set the same field, the last one wins.
ParsedSaverLine parseSaverLine(int argc, char** argv) {
    ParsedSaverLine result;
    SaverOptions o;
    // Works on result by reference and returns a copy of it; the settings gathered so far stay
    // behind in o, so a failed line carries no options.
    auto fail = [&](const std::string& message) {
        result.error = message;
        return result;
    };
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        // Drops one dash, so "--fps" becomes "-fps". The length test leaves a lone "--" as it is,
        // to be refused as unknown.
        if (word.size() > 2 && word.compare(0, 2, "--") == 0) word.erase(0, 1);
        if (word == "-help" || word == "-h") {
            result.help = true;
            return result;
        }
        if (word == "-version") {
            result.version = true;
            return result;
        }
        if (word == "-window") {
            o.placement = Placement::ownWindow;
            continue;
        }
        if (word == "-root") {
            o.placement = Placement::screenSaver;
            continue;
        }
        if (word == "-fps") {
            o.fps = true;
            continue;
        }
        if (word == "-white" || word == "-dark") {
            o.white = word == "-white";
            continue;
        }
        // Each word listed here needs its own branch below, because the final else treats whatever
        // is left as -view.
        const bool takesValue = word == "-window-id" || word == "-display" || word == "-delay" ||
                                word == "-seed" || word == "-freq" || word == "-cycle" ||
                                word == "-view";
        // Quotes argv[i] rather than word, so the message shows the option as typed, with both
        // dashes if it had them.
        if (!takesValue) return fail("unknown option " + quoted(argv[i]) + " (see -help)");
        if (i + 1 >= argc) return fail(word + " needs a value (see -help)");
        // Steps past the value so the loop does not read it as an option. A leading dash is not
        // special here: "-display -fps" names a display "-fps".
        const std::string value = argv[++i];

        if (word == "-window-id") {
            const auto id = parseWindowId(value);
            if (!id)
                return fail("-window-id wants a window id such as 0x1e00003 or 31457283, not " +
                            quoted(value));
            // Placement is set only once the id has parsed. A later -root or -window replaces it
            // but leaves windowId filled, so windowId counts only with givenWindow.
            o.placement = Placement::givenWindow;
            o.windowId = *id;
        } else if (word == "-display") {
            o.display = value;
        } else if (word == "-delay") {
            const auto n = wholeNumber(value, {0, kMostDelayMicroseconds});
            if (!n)
                return fail("-delay wants microseconds, a whole number from 0 to " +
                            to_string(kMostDelayMicroseconds) + ", not " + quoted(value));
            o.delayMicroseconds = *n;
        } else if (word == "-seed") {
            const auto n = wholeNumber(value, kSeedRange);
            if (!n)
                return fail("-seed wants a whole number from " + to_string(kSeedRange.least) +
                            " to " + to_string(kSeedRange.most) + ", not " + quoted(value));
            // Keeps the value intact only as long as kSeedRange.most fits in 32 bits.
            o.seed = static_cast<uint32_t>(*n);
        } else if (word == "-freq") {
            const auto f = threeNumbers(value, kFrequencyRange);
            if (!f)
                return fail("-freq wants three whole numbers from " +
                            to_string(kFrequencyRange.least) + " to " +
                            to_string(kFrequencyRange.most) +
                            " separated by commas, such as 5,3,7, not " + quoted(value));
            o.frequencies = *f;
        } else if (word == "-cycle") {
            const auto n = wholeNumber(value, {0, kMostCycleSeconds});
            if (!n)
                return fail("-cycle wants seconds, a whole number from 0 to " +
                            to_string(kMostCycleSeconds) + ", not " + quoted(value));
            o.cycleSeconds = *n;
        } else {
            // Compares text, not a number, so "03" is refused.
            if (value != "2" && value != "3")
                return fail("-view wants 2 or 3, not " + quoted(value));
            o.perspective = value == "3";
        }
    }
    // Reached only when every word was accepted; a line with no words gets here too and yields the
    // defaults.
    result.options = o;
    return result;
}
