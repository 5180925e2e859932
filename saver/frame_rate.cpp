// SPDX-License-Identifier: MIT
#include "frame_rate.h"

std::optional<RateReport> FrameRate::frame(int64_t now, int64_t cpu) {
    // The frame that ends a span begins the next: n frames after it are n periods.
    if (!started_ || now < start_) {
        started_ = true;
        start_ = now;
        cpuStart_ = cpu;
        frames_ = 0;
        return std::nullopt;
    }
    frames_++;
    if (now - start_ < 1000000000) return std::nullopt;
    const double span = double(now - start_);
    const RateReport report = {double(frames_) * 1e9 / span, double(cpu - cpuStart_) / span};
    start_ = now;
    cpuStart_ = cpu;
    frames_ = 0;
    return report;
}
