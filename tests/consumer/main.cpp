// SPDX-License-Identifier: MIT
// The consumer's program: its checks, linked against the library as the build asked.
#include "checks.h"

int main() {
    return consumerChecks("consumer") ? 1 : 0;
}
