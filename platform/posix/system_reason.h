#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace platform {

// A short Portuguese sentence for a system error code an operator can meet, without a capital
// or a full stop, to follow a colon. A rare code gives "erro do sistema N" and the system's own
// words.
std::string SystemReason(int code);
std::string SystemReason(const std::system_error& error);

// A code the system's calls here never return, carried by std::system_error for what the program
// refuses to open: a link, a pipe or anything but a regular file where one of its files should be.
inline constexpr int kNotRegularFile = EBADFD;
// Likewise for a file of the program's records that another account wrote: it is never read as
// the program's own.
inline constexpr int kWrittenByAnother = EBADMSG;

// Throws the failure of the system call that just failed.
[[noreturn]] inline void FailSystem() { throw std::system_error(errno, std::generic_category()); }

} // namespace platform
