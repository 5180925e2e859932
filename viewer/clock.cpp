// SPDX-License-Identifier: MIT
#include "clock.h"

#include <chrono>

// Converts the steady clock's tick count to double milliseconds, so differences keep
// sub-millisecond parts.
double clockMilliseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}
