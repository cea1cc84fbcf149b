#include "system/hidden_input.h"

#include <iostream>
#include <optional>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

// Echo off for as long as it lives; the terminal's settings come back whatever happens.
class EchoOff {
public:
    EchoOff() : active_(::tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Set back at the end only where it was changed.
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff() {
        if (active_)
            (void)::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_); // nothing more to do if it refuses
    }

private:
    termios saved_{};
    bool active_;
};

} // namespace

std::string ReadHiddenLine(const std::string& prompt) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    std::optional<EchoOff> quiet;
    if (terminal) {
        std::cerr << prompt << std::flush;
        quiet.emplace();
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        quiet.reset();
        std::cerr << '\n';
    }
    if (!read)
        throw std::runtime_error("A entrada terminou antes do valor.");
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace platform
