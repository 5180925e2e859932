// SPDX-License-Identifier: MIT
// Frames a second and the share of a processor, measured over about a second at a time.
#ifndef ORBITREL_SAVER_FRAME_RATE_H
#define ORBITREL_SAVER_FRAME_RATE_H

#include <cstdint>
#include <optional>

struct RateReport {
    double framesPerSecond;
    double processorShare;  // processor time over wall time; 1 is a whole core
};

class FrameRate {
  public:
    /// Takes a frame begun at now (ns, monotonic) with cpu ns of the process's time used so
    /// far; once a second or more has passed since the last report, the frames begun after
    /// that one per second, and the processor time per wall time, over that span.
    std::optional<RateReport> frame(int64_t now, int64_t cpu);

  private:
    bool started_ = false;
    int64_t start_ = 0, cpuStart_ = 0;
    long frames_ = 0;
};

#endif
