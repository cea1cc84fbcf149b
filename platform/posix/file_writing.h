#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Writes all of `text` to the open file from where it stands, however many calls the system
// takes for it. Throws std::system_error.
void WriteAll(int file, std::string_view text);

// Gives the file `name` of the open folder new content in one step: `content(file)` is written to
// "<name>.novo" (made afresh with `mode`, never through a link), flushed to the disk and renamed
// over `name`, and the folder flushed too; after a crash at any instant the name holds the old
// content or the new one whole. `content` may look at the new file (its change time, say).
// Throws std::system_error.
void ReplaceFile(int folder, const std::string& name, mode_t mode,
                 const std::function<std::string(int file)>& content);

// The same for the file at `file`, which is given exactly `mode` whatever the umask: a file another
// program reads (the node exporter, say) and several processes may replace at once; each writes
// through a new file of its own ("<name>.<process>.novo"). Throws std::system_error.
void ReplaceFileAt(const std::filesystem::path& file, mode_t mode, const std::string& content);

} // namespace platform
