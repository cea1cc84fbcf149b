#pragma once

#include <string>

namespace platform {

// Reads one line from the standard input, without its line end. On a terminal the prompt is
// shown on the standard error and what is typed is not echoed; from a pipe the line is read as
// it comes. Fails when the input has ended.
std::string ReadHiddenLine(const std::string& prompt);

} // namespace platform
