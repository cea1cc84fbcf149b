#pragma once

#include <string>

namespace platform {

// The name of the account the program runs as, for messages that tell an operator whose
// permission is missing; its number where it has no name.
std::string RunningAccount();

} // namespace platform
