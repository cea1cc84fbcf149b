#pragma once

#include <string>
#include <string_view>

namespace platform {

// The name as a disk that ignores case sees it: two names with the same folded form are one
// name there. `unicode` folds every letter; otherwise only A to Z.
std::string FoldCase(std::string_view name, bool unicode);

} // namespace platform
