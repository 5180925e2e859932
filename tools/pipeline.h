// SPDX-License-Identifier: MIT
// Captured frames handed from the drawing thread to the writer on a thread of its own, behind
// a queue of a few frames, so that drawing the next frame overlaps writing this one.
#ifndef ORBITREL_EXPORT_PIPELINE_H
#define ORBITREL_EXPORT_PIPELINE_H

#include "writers.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// Where the frames are written: on a second thread, at once on the drawing thread (the same
/// bytes, slower), or nowhere (what drawing and reading back cost alone).
enum class PipelineMode { overlapped, serial, discard };

/// The mode ORBITREL_EXPORT_PIPELINE names ("serial", "discard"); overlapped otherwise.
PipelineMode pipelineModeFromEnvironment();

/// Runs the writer on every pushed frame, one at a time and in order. After the writer's
/// first failure the frames are dropped and the failure is kept for finish().
class FramePipeline {
  public:
    using Writer = std::function<std::string(const Picture&)>;

    FramePipeline(Writer writer, PipelineMode mode, size_t depth = 4);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    /// Takes the frame's pixels, waiting while the queue is full, and leaves a spent buffer of
    /// an earlier frame in their place.
    void push(Picture& frame);
    /// Whether the writer has failed; the frames after that are not worth drawing.
    bool failed();
    /// Waits until every pushed frame is written; the writer's first failure, or "".
    std::string finish();

  private:
    void work();

    Writer writer_;
    PipelineMode mode_;
    size_t depth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Picture> queue_;
    std::vector<Picture> spent_;
    std::string error_;
    bool closing_ = false;
    std::thread worker_;
};

#endif
