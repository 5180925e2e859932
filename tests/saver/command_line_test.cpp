// SPDX-License-Identifier: MIT
// orbitrel-saver's command line on a table of cases: the words XScreenSaver passes, the export
// tool's bounds, and the one line that says what is wrong.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs parseSaverLine on lists of words and checks the ParsedSaverLine it returns: options filled
// for an accepted line, options empty and error set for a refused one, or the help or version
// flag. The words become the argc and argv a main function would receive, with a program name in
// front. They are taken by value because the parser gets writable pointers into them, which must
// stay valid through the call. The cycle is read through cycleSeconds, since it depends on the
// frequencies as well as on -cycle.
ParsedSaverLine parse(std::vector<std::string> words) {
    // The name goes in before any pointer is taken, as an insertion moves the strings and would
    // leave earlier pointers dangling.
    words.insert(words.begin(), "orbitrel-saver");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return parseSaverLine(int(argv.size()), argv.data());
}

}  // namespace

TEST(SaverCommandLine, Defaults) {
    const ParsedSaverLine p = parse({});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->placement, Placement::unstated);
    EXPECT_EQ(p.options->delayMicroseconds, 20000u);
    EXPECT_TRUE(p.options->perspective);
    EXPECT_FALSE(p.options->fps);
    // Empty rather than zero, so that an unstated seed can be told from -seed 0.
    EXPECT_FALSE(p.options->seed);
    EXPECT_FALSE(p.options->frequencies);
    EXPECT_EQ(cycleSeconds(*p.options), 60u);
}

TEST(SaverCommandLine, AcceptedWords) {
    struct Case {
        std::vector<std::string> words;
        Placement placement;
        unsigned long window;
        uint64_t delay, cycle;
        bool perspective;
    };
    // The later word wins: -root then -window gives ownWindow, and -view 2 then --view 3 gives
    // perspective. -root after -window-id 7 changes the placement but leaves the id at 7.
    // Frequencies without -cycle make the cycle 0 instead of 60, while a stated 5 stays 5.
    // 0x1e00003 and 31457283 are the same id in two notations.
    const Case cases[] = {
        {{"-root"}, Placement::screenSaver, 0, 20000, 60, true},
        {{"-window-id", "0x1e00003"}, Placement::givenWindow, 0x1e00003, 20000, 60, true},
        {{"-window-id", "0X1E00003"}, Placement::givenWindow, 0x1e00003, 20000, 60, true},
        {{"-window-id", "31457283"}, Placement::givenWindow, 31457283, 20000, 60, true},
        {{"--window-id", "0x1fffffff"}, Placement::givenWindow, 0x1fffffff, 20000, 60, true},
        {{"-root", "-window"}, Placement::ownWindow, 0, 20000, 60, true},
        {{"-window-id", "7", "-root"}, Placement::screenSaver, 7, 20000, 60, true},
        {{"-window"}, Placement::ownWindow, 0, 20000, 60, true},
        {{"-delay", "0", "-cycle", "0"}, Placement::unstated, 0, 0, 0, true},
        {{"-delay", "60000000", "-cycle", "86400"}, Placement::unstated, 0, 60000000, 86400, true},
        {{"-freq", "5,3,7"}, Placement::unstated, 0, 20000, 0, true},
        {{"-freq", "1,99,2", "-cycle", "5"}, Placement::unstated, 0, 20000, 5, true},
        {{"-view", "2"}, Placement::unstated, 0, 20000, 60, false},
        {{"-view", "2", "--view", "3"}, Placement::unstated, 0, 20000, 60, true},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& w : c.words) line += w + " ";
        SCOPED_TRACE(line);
        const ParsedSaverLine p = parse(c.words);
        // Ends the test on a refused line, because the checks below dereference options.
        ASSERT_TRUE(p.options) << p.error;
        EXPECT_EQ(p.options->placement, c.placement);
        EXPECT_EQ(p.options->windowId, c.window);
        EXPECT_EQ(p.options->delayMicroseconds, c.delay);
        EXPECT_EQ(cycleSeconds(*p.options), c.cycle);
        EXPECT_EQ(p.options->perspective, c.perspective);
    }
}

TEST(SaverCommandLine, SeedFrequenciesAndFps) {
    const ParsedSaverLine p = parse({"-seed", "4294967295", "-freq", "12,9,4", "-fps"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->seed, 4294967295u);
    // The parentheses keep the preprocessor from splitting the macro's argument at the commas.
    EXPECT_EQ(p.options->frequencies, (std::array<int, 3>{12, 9, 4}));
    EXPECT_TRUE(p.options->fps);
    EXPECT_EQ(parse({"-display", ":3"}).options->display, ":3");
}

TEST(SaverCommandLine, RefusedWords) {
    struct Case {
        std::vector<std::string> words;
        std::string error;
    };
    // Several cases sit one past the largest accepted value: 0x20000000 after 0x1fffffff, 60000001
    // after 60000000, 86401 after 86400. A sign is refused even where the number would fit, as
    // with +5, and so is a comma after three good frequencies.
    const Case cases[] = {
        {{"-window-id", "0"},
         "-window-id wants a window id such as 0x1e00003 or 31457283, not '0'"},
        {{"-window-id", "0x20000000"},
         "-window-id wants a window id such as 0x1e00003 or "
         "31457283, not '0x20000000'"},
        {{"-window-id", "0x"},
         "-window-id wants a window id such as 0x1e00003 or 31457283, not "
         "'0x'"},
        {{"-window-id", "12a"},
         "-window-id wants a window id such as 0x1e00003 or 31457283, not "
         "'12a'"},
        {{"-window-id", "-5"},
         "-window-id wants a window id such as 0x1e00003 or 31457283, not "
         "'-5'"},
        {{"-window-id"}, "-window-id needs a value (see -help)"},
        {{"-delay", "60000001"},
         "-delay wants microseconds, a whole number from 0 to 60000000, "
         "not '60000001'"},
        {{"-delay", "+5"},
         "-delay wants microseconds, a whole number from 0 to 60000000, not "
         "'+5'"},
        {{"-cycle", "86401"},
         "-cycle wants seconds, a whole number from 0 to 86400, not "
         "'86401'"},
        {{"-seed", "4294967296"},
         "-seed wants a whole number from 0 to 4294967295, not "
         "'4294967296'"},
        {{"-freq", "0,3,7"},
         "-freq wants three whole numbers from 1 to 99 separated by commas, "
         "such as 5,3,7, not '0,3,7'"},
        {{"-freq", "5,3,100"},
         "-freq wants three whole numbers from 1 to 99 separated by "
         "commas, such as 5,3,7, not '5,3,100'"},
        {{"-freq", "5,3"},
         "-freq wants three whole numbers from 1 to 99 separated by commas, "
         "such as 5,3,7, not '5,3'"},
        {{"-freq", "5,3,7,"},
         "-freq wants three whole numbers from 1 to 99 separated by "
         "commas, such as 5,3,7, not '5,3,7,'"},
        {{"-view", "4"}, "-view wants 2 or 3, not '4'"},
        {{"-speed", "2"}, "unknown option '-speed' (see -help)"},
        {{"fast"}, "unknown option 'fast' (see -help)"},
        // On one line whatever the word holds, quoted as the export tool quotes.
        {{"-x\ny"}, "unknown option '-x\\ny' (see -help)"},
        {{"-window-id", "12\n\x1b[31mred"},
         "-window-id wants a window id such as 0x1e00003 or 31457283, not "
         "'12\\n\\x1b[31mred'"},
        {{"-delay", "1\\2\t"},
         "-delay wants microseconds, a whole number from 0 to 60000000, not '1\\\\2\\t'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const ParsedSaverLine p = parse(c.words);
        EXPECT_FALSE(p.options);
        // The whole text is compared, so a change to a message's wording or to a bound it names
        // has to be made in the table too.
        EXPECT_EQ(p.error, c.error);
    }
}

TEST(SaverCommandLine, HelpAndVersion) {
    EXPECT_TRUE(parse({"-help"}).help);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-version"}).version);
    // The unknown -bad after --version does not keep the version flag from being set.
    EXPECT_TRUE(parse({"-root", "--version", "-bad"}).version);
}
