// SPDX-License-Identifier: MIT
// The export tool's command-line parser on the table of cases, without running the tool.
#include "export/options_cases.h"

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

}  // namespace
