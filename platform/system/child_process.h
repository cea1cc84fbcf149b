#pragma once

#include "posix/unique_fd.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// How a program run by the program ended.
struct ChildEnd {
    int exit_code = -1; // when it exited
    int signal = 0;     // when a signal ended it
    std::string errors; // what it wrote to its error output: the last 64 KiB, from a line's start
    bool Succeeded() const { return signal == 0 && exit_code == 0; }
};

// A program started with exactly these arguments and this environment (nothing of the program's
// own environment is passed on), in a process group of its own, so a terminal's Ctrl+C reaches
// only the program, which ends it itself. It reads nothing (or `input`); its output is read from
// the descriptor TakeOutput gives; its error output is kept for Wait. `handed`, when open, is its descriptor
// 3; no other descriptor of the program reaches it. It works in `folder` when given. Ended at once if
// still running when the object goes.
class ChildProcess {
public:
    // Throws std::system_error; ENOENT when the program is not there.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, int handed = -1, int input = -1,
                 const std::string& folder = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    UniqueFd TakeOutput() { return std::move(output_); }
    // Reads the program's output a line at a time until it ends, handing each (without its line
    // end) to `line`; once `cancel` is set, the program is interrupted (Interrupt), and its output
    // still read to its end. Returns whether it was interrupted. Throws std::system_error.
    bool ReadLines(const std::function<void(std::string_view line)>& line, const std::atomic<bool>& cancel);
    // Each line of what the program wrote to its error output, from its start, once it ended.
    // Throws std::system_error.
    void ForEachErrorLine(const std::function<void(std::string_view line)>& line) const;
    pid_t Id() const { return id_; }
    // Ends the program at once.
    void Kill() noexcept;
    // Asks the program to stop, as Ctrl+C would: it ends cleanly, in its own time.
    void Interrupt() noexcept;
    // Waits for the program to end.
    ChildEnd Wait();
    // Waits at most `at_most` for the program to end; returns whether it did (Wait then tells how).
    // Throws std::system_error.
    bool Ended(std::chrono::milliseconds at_most);

private:
    pid_t id_ = -1;
    UniqueFd output_;
    UniqueFd errors_;
};

// Runs the program to its end and returns its output with how it ended. Throws std::system_error.
std::pair<std::string, ChildEnd> RunProgram(const std::string& program,
                                            const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& environment);

} // namespace platform
