// SPDX-License-Identifier: MIT
// The table of command lines for a build with another width of long (-m32), where GoogleTest
// is not installed: prints every case that fails and ends with status 1 if any did.
#include "export/options_cases.h"

#include <cstdio>

int main() {
    int failed = 0;
    for (const OptionCase& c : optionCases()) {
        std::string got;
        if (parsesAsWanted(c, got)) continue;
        failed++;
        std::string args;
        for (const std::string& a : c.args) args += " '" + a + "'";
        std::printf("FAILED:%s\n  want: %s\n  got:  %s\n", args.c_str(), c.want.c_str(),
                    got.c_str());
    }
    std::printf("%zu command lines, %d failed; long has %zu bits, a pointer %zu\n",
                optionCases().size(), failed, sizeof(long) * 8, sizeof(void*) * 8);
    return failed ? 1 : 0;
}
