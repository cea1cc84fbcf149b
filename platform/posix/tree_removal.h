#pragma once

#include <atomic>
#include <string>

namespace platform {

// Removes everything inside the open folder, keeping the folder, however deep and long its
// paths, making folders writable as it goes. Returns false, the rest left, once `cancel` is set.
// Throws std::system_error.
bool RemoveContents(int folder, const std::atomic<bool>& cancel);

// Removes the entry `name` of the open folder `parent`, a folder with everything in it.
bool RemoveTree(int parent, const std::string& name, const std::atomic<bool>& cancel);

} // namespace platform
