#include "posix/file_writing.h"
#include "posix/open_below.h"
#include "posix/system_reason.h"
#include "posix/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void WriteAll(int file, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(file, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            FailSystem();
        }
        // A short write is normal: if 4 of 10 bytes were taken, the next turn starts at the fifth.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

namespace {

// ReplaceFile through the new file `fresh`.
void ReplaceThrough(int folder, const std::string& name, const std::string& fresh, mode_t mode,
                    const std::function<std::string(int file)>& content) {
    // What an interrupted replacement left, or anything planted under the name, is not written through.
    if (::unlinkat(folder, fresh.c_str(), 0) != 0 && errno != ENOENT)
        FailSystem();
    const UniqueFd file(
        ::openat(folder, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file)
        FailSystem();
    WriteAll(file.get(), content(file.get()));
    if (::fsync(file.get()) != 0 || ::renameat(folder, fresh.c_str(), folder, name.c_str()) != 0 ||
        ::fsync(folder) != 0)
        FailSystem();
}

} // namespace

void ReplaceFile(int folder, const std::string& name, mode_t mode,
                 const std::function<std::string(int file)>& content) {
    ReplaceThrough(folder, name, name + ".novo", mode, content);
}

void ReplaceFileAt(const std::filesystem::path& file, mode_t mode, const std::string& content) {
    const UniqueFd folder = OpenNamedFolder(file.parent_path().empty() ? "." : file.parent_path());
    // Written by whichever run ends, with no lock between them: each through a new file of its own,
    // so one never renames another's half-written file into place.
    const std::string name = file.filename().string();
    ReplaceThrough(folder.get(), name, name + '.' + std::to_string(::getpid()) + ".novo", mode,
                   [&](int made) {
                       if (::fchmod(made, mode) != 0)
                           FailSystem();
                       return content;
                   });
}

} // namespace platform
