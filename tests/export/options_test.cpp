// SPDX-License-Identifier: MIT
// The export tool's command-line parser on the table of cases, without running the tool.
#include "export/options_cases.h"
#include "quoted.h"

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const OptionCase& c, std::ostream* os) {
    for (const std::string& a : c.args) *os << "'" << a << "' ";
    *os << "-> " << c.want;
}

namespace {

class ParseCommandLine : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ParseCommandLine, AsTheTableSays) {
    std::string got;
    EXPECT_TRUE(parsesAsWanted(GetParam(), got)) << "got: " << got;
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLine, ::testing::ValuesIn(optionCases()));

// A numbered OUTPUT's names: the number as printf writes it, %% a single %, the rest as given.
TEST(NumberedName, AsPrintfWritesTheNumber) {
    const struct {
        const char* pattern;
        long number;
        const char* name;
    } cases[] = {
        {"f%04d.png", 7, "f0007.png"},
        {"f%04d.png", 123456, "f123456.png"},
        {"f%d.ppm", 0, "f0.ppm"},
        {"f%012d.svg", 42, "f000000000042.svg"},
        {"a%%b%03d.pdf", 5, "a%b005.pdf"},
        {"dir%%/%d%%.png", 12, "dir%/12%.png"},
        {"%d.png", 100000000, "100000000.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberedName(c.pattern, c.number), c.name) << c.pattern;
}

// Names and values as messages show them: quoted, on one line, a backslash doubled and every
// control character escaped, anything else as it is.
TEST(Quoted, OneLineWhateverTheCharacters) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"frames/f.png", "'frames/f.png'"},
        {"a\\b", "'a\\\\b'"},
        {"a\tb", "'a\\tb'"},
        {"a\nb", "'a\\nb'"},
        {std::string("\x01\x1b[31m\x1f\x7f", 8), "'\\x01\\x1b[31m\\x1f\\x7f'"},
        {std::string("a\0b", 3), "'a\\x00b'"},
        {"it's \xc3\xa9", "'it's \xc3\xa9'"},
        {"", "''"},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted(c.text), c.shown) << c.shown;
}

// The keys as the tool types them: each key in turn, a count as one call with its number.
std::string typed;
TEST(TypeKeys, KeysAndCountsInOrder) {
    typed.clear();
    typeKeys(
        "2(60)r (100000000)(0)z(007)",
        [](unsigned char key) { typed += std::string(1, key) + "|"; },
        [](uint64_t frames) { typed += "(" + std::to_string(frames) + ")|"; });
    EXPECT_EQ(typed, "2|(60)|r| |(100000000)|(0)|z|(7)|");
}

}  // namespace
