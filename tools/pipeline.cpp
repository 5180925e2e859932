// SPDX-License-Identifier: MIT
#include "pipeline.h"

#include <cstdlib>
#include <cstring>

// Hands frames from push() to the writer, by a direct call or through a bounded queue that one
// worker thread empties. In the overlapped mode one mutex guards the queue, the spent buffers, the
// error and the closing flag, and one condition variable serves both waiting sides. Closing does
// not discard queued frames: the worker returns only once the queue is empty.
PipelineMode pipelineModeFromEnvironment() {
    const char* mode = std::getenv("ORBITREL_EXPORT_PIPELINE");
    if (mode && std::strcmp(mode, "serial") == 0) return PipelineMode::serial;
    if (mode && std::strcmp(mode, "discard") == 0) return PipelineMode::discard;
    return PipelineMode::overlapped;
}

FramePipeline::FramePipeline(Writer writer, PipelineMode mode, size_t depth)
    : writer_(std::move(writer)), mode_(mode), depth_(depth) {
    if (mode_ == PipelineMode::overlapped) worker_ = std::thread(&FramePipeline::work, this);
}

FramePipeline::~FramePipeline() {
    finish();
}

void FramePipeline::push(Picture& frame) {
    if (mode_ == PipelineMode::discard) return;
    if (mode_ == PipelineMode::serial) {
        if (error_.empty()) error_ = writer_(frame);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // At depth 4, four frames can wait besides the one being written; a depth of 0 would block
    // forever.
    changed_.wait(lock, [&] { return queue_.size() < depth_; });
    queue_.push_back(std::move(frame));
    frame = Picture();
    if (!spent_.empty()) {
        frame = std::move(spent_.back());
        spent_.pop_back();
    }
    changed_.notify_all();
}

bool FramePipeline::failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !error_.empty();
}

std::string FramePipeline::finish() {
    // Not joinable in the other modes or after an earlier finish(), so the destructor can repeat
    // the call.
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    return error_;
}

void FramePipeline::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        Picture frame = std::move(queue_.front());
        queue_.pop_front();
        const bool write = error_.empty();
        // Unlocked while the writer runs, so push() can queue meanwhile.
        lock.unlock();
        std::string error = write ? writer_(frame) : "";
        lock.lock();
        if (error_.empty()) error_ = std::move(error);
        spent_.push_back(std::move(frame));
        changed_.notify_all();
    }
}
