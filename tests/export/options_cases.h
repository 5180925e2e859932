// SPDX-License-Identifier: MIT
// The export tool's command lines with what the parser must make of them: each bound and one
// past it, the numbers that a 32-bit long used to get wrong, the even sizes of the videos and
// the frequencies. One table for the unit tests and for the 32-bit driver, which has no
// GoogleTest; the bounds are written out here as numbers, so that a changed limit shows.
#ifndef ORBITREL_TESTS_OPTIONS_CASES_H
#define ORBITREL_TESTS_OPTIONS_CASES_H

#include "options.h"

#include <string>
#include <vector>

struct OptionCase {
    std::vector<std::string> args;  // after the program's name
    // The parse in the words of describe(): the options it sets, or "error: " and a part of
    // the message, or "help" or "version".
    std::string want;
};

/// The parse in a few words: "frames=0 seed=- count=- freq=- size=640x480 scale=1 keys=''
/// output=x.png", or "error: " and the message.
inline std::string describe(const ParsedCommandLine& line) {
    if (line.help) return "help";
    if (line.version) return "version";
    if (!line.options) return "error: " + line.error;
    const ExportOptions& o = *line.options;
    std::string s = "frames=" + std::to_string(o.frames);
    s += " seed=" + (o.seed ? std::to_string(*o.seed) : "-");
    s += " count=" + (o.count ? std::to_string(*o.count) : "-");
    s += " freq=";
    if (o.frequencies) {
        const auto& f = *o.frequencies;
        s += std::to_string(f[0]) + "," + std::to_string(f[1]) + "," + std::to_string(f[2]);
    } else {
        s += "-";
    }
    s += " size=" + std::to_string(o.width) + "x" + std::to_string(o.height);
    s += " scale=" + std::to_string(o.scale);
    s += " keys='" + o.keys + "' output=" + o.output;
    return s;
}

/// Whether the parse of c's command line is what c wants: the whole description for options,
/// a part of the message for an error.
inline bool parsesAsWanted(const OptionCase& c, std::string& got) {
    std::vector<std::string> words = {"orbitrel-export"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    got = describe(parseCommandLine(int(words.size()), argv.data()));
    const std::string error = "error: ";
    if (c.want.rfind(error, 0) == 0)
        return got.rfind(error, 0) == 0 &&
               got.find(c.want.substr(error.size())) != std::string::npos;
    return got == c.want;
}

inline std::string plain(const std::string& changes, const std::string& output = "x.png") {
    // The defaults, with the named fields replaced.
    std::string s = "frames=0 seed=- count=- freq=- size=640x480 scale=1 keys='' output=" + output;
    size_t from = 0;
    while (from < changes.size()) {
        const size_t space = changes.find(' ', from);
        const std::string change = changes.substr(from, space - from);
        const std::string field = change.substr(0, change.find('=') + 1);
        const size_t at = s.find(field);
        s.replace(at, s.find(' ', at) - at, change);
        from = space == std::string::npos ? changes.size() : space + 1;
    }
    return s;
}

inline const std::vector<OptionCase>& optionCases() {
    static const std::vector<OptionCase> cases = {
        {{"x.png"}, plain("")},
        // %% is one % in a single file's name as in a numbered one's.
        {{"p%%.png"}, plain("", "p%.png")},
        {{"d%%/a%%%%b%%d.svg"}, plain("", "d%/a%%b%d.svg")},
        {{"p%.png"}, "error: a % in OUTPUT starts the frame number"},
        {{"--help", "--frames", "x"}, "help"},
        {{"--version"}, "version"},
        {{"--frames", "1", "--version", "x.png"}, "version"},

        // Each side from 1 to 8192, the width and the height alike.
        {{"--size", "8192x480", "x.png"}, plain("size=8192x480")},
        {{"--size", "8193x480", "x.png"}, "error: --size wants WIDTHxHEIGHT"},
        {{"--size", "640x8192", "x.png"}, plain("size=640x8192")},
        {{"--size", "640x8193", "x.png"}, "error: --size wants WIDTHxHEIGHT"},
        {{"--size", "1x1", "x.png"}, plain("size=1x1")},
        {{"--size", "0x1", "x.png"}, "error: --size wants WIDTHxHEIGHT"},
        {{"--size", "1x0", "x.png"}, "error: --size wants WIDTHxHEIGHT"},
        {{"--size", "4294967936x480", "x.png"}, "error: --size wants WIDTHxHEIGHT"},
        {{"--size", "640x480x2", "x.png"}, "error: --size wants WIDTHxHEIGHT"},
        {{"--size", "+640x480", "x.png"}, "error: --size wants WIDTHxHEIGHT"},

        // Frames from 0 to 100000000; 2^32 + 1 wrapped to 1 in a 32-bit long.
        {{"--frames", "100000000", "x.png"}, plain("frames=100000000")},
        {{"--frames", "100000001", "x.png"},
         "error: --frames wants a whole number from 0 to "
         "100000000, not '100000001'"},
        {{"--frames", "4294967297", "x.png"}, "error: --frames wants a whole number"},
        {{"--frames", "18446744073709551615", "x.png"}, "error: --frames wants a whole number"},
        {{"--frames", "18446744073709551616", "x.png"}, "error: --frames wants a whole number"},
        {{"--frames", "000000000000000000007", "x.png"}, plain("frames=7")},
        {{"--frames", "-1", "x.png"}, "error: --frames wants a whole number"},
        {{"--frames", " 1", "x.png"}, "error: --frames wants a whole number"},
        {{"--frames", "", "x.png"}, "error: --frames wants a whole number"},

        // A movie's count from 1 to 1000000.
        {{"--count", "1000000", "x.gif"}, plain("count=1000000", "x.gif")},
        {{"--count", "1000001", "x.gif"},
         "error: --count wants a positive whole number up to "
         "1000000, not '1000001'"},
        {{"--count", "1", "x.gif"}, plain("count=1", "x.gif")},
        {{"--count", "0", "x.gif"}, "error: --count wants a positive whole number"},

        // The seed: all 32 bits, which a 32-bit long cannot hold as a limit.
        {{"--seed", "0", "x.png"}, plain("seed=0")},
        {{"--seed", "7", "x.png"}, plain("seed=7")},
        {{"--seed", "2147483648", "x.png"}, plain("seed=2147483648")},
        {{"--seed", "4294967295", "x.png"}, plain("seed=4294967295")},
        {{"--seed", "4294967296", "x.png"},
         "error: --seed wants a whole number from 0 to "
         "4294967295, not '4294967296'"},

        // The scale from 1 to 16, the scaled picture at most 8192 a side.
        {{"--scale", "16", "--size", "512x480", "x.png"}, plain("size=512x480 scale=16")},
        {{"--scale", "17", "x.png"}, "error: --scale wants a whole number from 1 to 16"},
        {{"--scale", "0", "x.png"}, "error: --scale wants a whole number from 1 to 16"},
        {{"--scale", "2", "--size", "4097x480", "x.png"}, "error: makes the picture 8194x960"},

        // Videos want an even width and an even height, after scaling; the others do not.
        {{"--size", "640x481", "x.mp4"}, "error: .mp4 needs an even width and height, not 640x481"},
        {{"--size", "641x480", "x.mp4"}, "error: .mp4 needs an even width and height, not 641x480"},
        {{"--size", "640x481", "x.webm"}, "error: .webm needs an even width and height"},
        {{"--size", "641x480", "x.webm"}, "error: .webm needs an even width and height"},
        {{"--size", "640x480", "x.mp4"}, plain("", "x.mp4")},
        {{"--size", "321x241", "--scale", "2", "x.mp4"}, plain("size=321x241 scale=2", "x.mp4")},
        {{"--size", "641x481", "x.gif"}, plain("size=641x481", "x.gif")},

        // Frequencies: three whole numbers from 1 to 99.
        {{"--freq", "5,3,7", "x.png"}, plain("freq=5,3,7")},
        {{"--freq=1,1,1", "x.png"}, plain("freq=1,1,1")},
        {{"--freq", "99,99,99", "x.png"}, plain("freq=99,99,99")},
        {{"--freq", "100,3,7", "x.png"},
         "error: --freq wants three whole numbers from 1 to 99 separated by commas, such as "
         "5,3,7, not '100,3,7'"},
        {{"--freq", "5,3,100", "x.png"}, "error: --freq wants three whole numbers"},
        {{"--freq", "0,3,7", "x.png"}, "error: --freq wants three whole numbers"},
        {{"--freq", "5,0,7", "x.png"}, "error: --freq wants three whole numbers"},
        {{"--freq", "5,3", "x.png"}, "error: --freq wants three whole numbers"},
        {{"--freq", "5,3,7,9", "x.png"}, "error: --freq wants three whole numbers"},
        {{"--freq", "5,3,7,", "x.png"}, "error: --freq wants three whole numbers"},
        {{"--freq", ",5,3,7", "x.png"}, "error: --freq wants three whole numbers"},
        {{"--freq", "5,,7", "x.png"}, "error: --freq wants three whole numbers"},
        {{"--freq", "5, 3,7", "x.png"}, "error: --freq wants three whole numbers"},
        {{"--freq", "-5,3,7", "x.png"}, "error: --freq wants three whole numbers"},
        {{"--freq", "5.5,3,7", "x.png"}, "error: --freq wants three whole numbers"},
        {{"--freq", "4294967301,3,7", "x.png"}, "error: --freq wants three whole numbers"},
        {{"--freq"}, "error: --freq needs a value"},

        // Keys, with counts of frames (N) from 0 to 100000000 among them; they add up.
        {{"--keys", "2(60)r(100000000)", "--keys", "(0)z", "x.png"},
         plain("keys='2(60)r(100000000)(0)z'")},
        {{"--keys", "(007)", "x.png"}, plain("keys='(007)'")},
        {{"--keys", "(100000001)", "x.png"},
         "error: --keys: a count of frames is (N), N a whole number from 0 to 100000000, not "
         "'(100000001)'"},
        {{"--keys", "r(12", "x.png"},
         "error: --keys: a count of frames is (N), N a whole number from 0 to 100000000, not "
         "'(12'"},
        {{"--keys", "()", "x.png"}, "error: --keys: a count of frames is (N)"},
        {{"--keys", "(-1)", "x.png"}, "error: --keys: a count of frames is (N)"},
        {{"--keys", "( 1)", "x.png"}, "error: --keys: a count of frames is (N)"},
        {{"--keys", "2)", "x.png"},
         "error: --keys: unknown key ')' (known: space 2 3 z Z a r, and (N) for N frames)"},
        // Outside ASCII, the code point; a byte that spells none, its code.
        {{"--keys", "2\xc3\xa9", "x.png"}, "error: --keys: unknown key U+00E9 (known:"},
        {{"--keys", "\xe2\x80\xae", "x.png"}, "error: --keys: unknown key U+202E (known:"},
        {{"--keys", "\xc2\x85", "x.png"}, "error: --keys: unknown key U+0085 (known:"},
        {{"--keys", "\xf0\x9f\x98\x80", "x.png"}, "error: --keys: unknown key U+1F600 (known:"},
        {{"--keys", "\xc3", "x.png"}, "error: --keys: unknown key 0xc3 (known:"},
        {{"--keys", "\xe9t", "x.png"}, "error: --keys: unknown key 0xe9 (known:"},
        {{"--keys", "\xc0\x80", "x.png"}, "error: --keys: unknown key 0xc0 (known:"},
        {{"--keys", "\x01", "x.png"}, "error: --keys: unknown key 0x01 (known:"},
        {{"--keys", "2q", "x.png"}, "error: --keys: 'q' would quit the viewer; it is refused"},
    };
    return cases;
}

#endif
