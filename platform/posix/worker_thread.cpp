/*
 * Runs a function on a new thread and brings its outcome back through a future.
 */
#include "posix/worker_thread.h"

namespace platform {

WorkerThread::WorkerThread(std::function<void()> work, std::function<void()> ended) {
    std::promise<void> outcome;
    outcome_ = outcome.get_future();
    thread_ = std::thread(
        [work = std::move(work), ended = std::move(ended), outcome = std::move(outcome)]() mutable {
            try {
                work();
                outcome.set_value();
            } catch (...) {
                outcome.set_exception(std::current_exception());
            }
            // Comes after the outcome is set, so whoever `ended` wakes finds WaitFor true.
            if (ended)
                ended();
        });
}

WorkerThread::~WorkerThread() {
    if (thread_.joinable())
        thread_.join();
}

bool WorkerThread::WaitFor(std::chrono::milliseconds time) const {
    return outcome_.wait_for(time) == std::future_status::ready;
}

void WorkerThread::Finish() {
    if (thread_.joinable())
        thread_.join();
    // get() uses up the future, so Finish may be called once, and WaitFor not after it.
    outcome_.get();
}

} // namespace platform
