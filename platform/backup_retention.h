#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Keeps the newest `keep` complete backups (folders named by a backup date) of the destination
// folder and removes the older ones, each with its records; `keep` 0 keeps everything. Never the
// backup `protect` (the one just made), never a staging or aside folder, never a folder whose name
// is not a backup date, nothing outside the destination. Takes the destination's lock. Returns
// the names removed, oldest first. Throws CopyError.
std::vector<std::string> KeepNewestBackups(const std::filesystem::path& destination_folder, std::size_t keep,
                                           const std::string& protect);

} // namespace platform
