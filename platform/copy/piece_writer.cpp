/*
 * Runs one write at a time on a background thread. busy_ marks the single slot as taken from Hand
 * until Run has finished the piece, and a write's exception waits in failure_ for the next Hand or
 * Finish to throw it.
 */
#include "copy/piece_writer.h"

#include <utility>

namespace platform {

PieceWriter::PieceWriter() : thread_([this] { Run(); }) {}

PieceWriter::~PieceWriter() {
    {
        const std::lock_guard lock(lock_);
        stopping_ = true;
    }
    // Run looks at busy_ before stopping_, so a piece already handed over is still written before
    // the join returns.
    changed_.notify_all();
    thread_.join();
}

void PieceWriter::Hand(std::function<void()> write) {
    std::unique_lock lock(lock_);
    WaitIdle(lock);
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
    piece_ = std::move(write);
    busy_ = true;
    lock.unlock();
    changed_.notify_all();
}

void PieceWriter::Finish() {
    std::unique_lock lock(lock_);
    WaitIdle(lock);
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void PieceWriter::Abandon() noexcept {
    std::unique_lock lock(lock_);
    WaitIdle(lock);
    failure_ = nullptr;
}

void PieceWriter::WaitIdle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return !busy_; });
}

void PieceWriter::Run() {
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || stopping_; });
        if (!busy_)
            return;
        lock.unlock();
        std::exception_ptr failure;
        try {
            piece_();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // Dropped before busy_ clears, so whatever the write captured is released before a waiting
        // caller goes on.
        piece_ = nullptr;
        failure_ = failure;
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace platform
