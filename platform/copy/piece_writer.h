#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// Writes a large file's pieces on a thread of its own, one piece in hand at a time, so the file's
// next piece is read and hashed while this one goes to the disk.
class PieceWriter {
public:
    PieceWriter();
    ~PieceWriter();
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    // Hands over a piece's write once the piece before is written, and so its buffer free again;
    // throws what that write threw.
    void Hand(std::function<void()> write);
    // Waits for the piece in hand; throws what its write threw.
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

// Abandons what the writer holds when the copy of a range ends by any way out.
class PieceWriterDrain {
public:
    explicit PieceWriterDrain(PieceWriter* writer) : writer_(writer) {}
    ~PieceWriterDrain() {
        if (writer_ != nullptr)
            writer_->Abandon();
    }
    PieceWriterDrain(const PieceWriterDrain&) = delete;
    PieceWriterDrain& operator=(const PieceWriterDrain&) = delete;

private:
    PieceWriter* writer_;
};

} // namespace platform
