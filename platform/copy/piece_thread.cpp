/*
 * One worker loops in Run while callers pass it work through a single slot, with `busy_` marking
 * the slot taken. The same condition variable wakes both sides, hence `notify_all`. What a piece
 * throws is kept until the next Hand or Finish rethrows it, or Abandon drops it.
 */
#include "copy/piece_thread.h"

#include <utility>

namespace platform {

// `thread_` is declared last, so the lock and flags Run uses exist before it starts.
PieceThread::PieceThread() : thread_([this] { Run(); }) {}

PieceThread::~PieceThread() {
    {
        const std::lock_guard lock(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PieceThread::Hand(std::function<void()> work) {
    std::unique_lock lock(lock_);
    WaitIdle(lock);
    // Thrown before `work` is stored: the new piece never runs, and the exchange reports the
    // failure once.
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
    piece_ = std::move(work);
    busy_ = true;
    lock.unlock();
    changed_.notify_all();
}

void PieceThread::Finish() {
    std::unique_lock lock(lock_);
    WaitIdle(lock);
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

void PieceThread::Abandon() noexcept {
    std::unique_lock lock(lock_);
    WaitIdle(lock);
    failure_ = nullptr;
}

void PieceThread::WaitIdle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return !busy_; });
}

void PieceThread::Run() {
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || stopping_; });
        // Tests `busy_`, not `stopping_`, so a piece handed over before destruction still runs.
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
        // Frees what the work captured before waiters can see the thread idle.
        piece_ = nullptr;
        failure_ = failure;
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace platform
