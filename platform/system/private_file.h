#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Makes a file that holds secrets readable by its owner only (0600), or by its owner and the
// group when that group exists and the file can be given to it (0640). Returns the group used.
std::optional<std::string> KeepPrivate(const std::filesystem::path& file, const std::string& group);

} // namespace platform
