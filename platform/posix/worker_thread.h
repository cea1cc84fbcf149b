#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace platform {

// Work on a thread of its own. Whatever the work throws is kept for the thread that waits for it,
// and the thread is joined before the object goes, so it never outlives what the work references.
class WorkerThread {
public:
    // `ended` runs on the new thread once the work has ended, however it ended; it must not throw.
    explicit WorkerThread(std::function<void()> work, std::function<void()> ended = {});
    ~WorkerThread();
    WorkerThread(WorkerThread&&) = default;
    WorkerThread& operator=(WorkerThread&&) = delete;

    // Waits up to `time` for the work to end; true once it has.
    bool WaitFor(std::chrono::milliseconds time) const;
    // Waits for the thread to end and raises what the work threw.
    void Finish();

private:
    std::future<void> outcome_;
    std::thread thread_;
};

} // namespace platform
