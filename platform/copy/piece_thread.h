#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// A large file's piece work (reading the next piece ahead, or writing one) on a thread of its own,
// one piece in hand at a time, so the disk reads, the hashing and the disk writes of three pieces
// go on at once.
class PieceThread {
public:
    PieceThread();
    ~PieceThread();
    PieceThread(const PieceThread&) = delete;
    PieceThread& operator=(const PieceThread&) = delete;

    // Hands over a piece's work once the piece before is done, and so its buffer free again;
    // throws what that work threw.
    void Hand(std::function<void()> work);
    // Waits for the piece in hand; throws what its work threw.
    void Finish();
    // Waits for the piece in hand, whatever comes of it: the file is given up, and its descriptor
    // and buffers must not be in use when the caller lets them go.
    void Abandon() noexcept;

private:
    void Run();
    void WaitIdle(std::unique_lock<std::mutex>& lock);

    std::mutex lock_;
    std::condition_variable changed_;
    std::function<void()> piece_;
    std::exception_ptr failure_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// Abandons what the thread holds when the copy of a range ends by any way out.
class PieceThreadDrain {
public:
    explicit PieceThreadDrain(PieceThread* thread) : thread_(thread) {}
    ~PieceThreadDrain() {
        if (thread_ != nullptr)
            thread_->Abandon();
    }
    PieceThreadDrain(const PieceThreadDrain&) = delete;
    PieceThreadDrain& operator=(const PieceThreadDrain&) = delete;

private:
    PieceThread* thread_;
};

} // namespace platform
