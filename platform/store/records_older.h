#pragma once

#include "store/backup_records.h"

#include <functional>
#include <map>
#include <string_view>

namespace platform {

// Readers of what records of earlier generations hold (see records_format.h), kept while a backup
// of those generations can be the earlier backup a new one links to.

// Generation 1: `fatos`, a whole line a file.
inline constexpr const char* kWholeLineFacts = "fatos";
// Generations 2 and 3: `pedacos.gz`, every large file's piece checksums in one file.
inline constexpr const char* kAllPieces = "pedacos.gz";

// For each line of the open generation-1 facts file, in order: the file's escaped name, checksum
// and facts. A line that is not one, or that stands for a file copied while it changed, is passed
// over. Throws std::system_error.
void ForEachWholeLineRecord(
    int facts,
    const std::function<void(std::string_view escaped, std::string_view hex, const FileFacts&)>& visit);

// The piece checksums `pedacos.gz` of the open records folder holds, by name, but for those
// `left_out` says; none when it is missing, another account than the program's wrote it, or a
// line does not read (it may end a file cut short).
std::map<NameKey, PieceSums> ReadAllPieces(int folder, const std::function<bool(std::string_view)>& left_out);

} // namespace platform
