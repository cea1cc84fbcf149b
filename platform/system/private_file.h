#pragma once

#include "posix/unique_fd.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Makes a file that holds secrets readable by its owner only (0600), or by its owner and the
// group when that group exists and the file can be given to it (0640). Returns the group used.
std::optional<std::string> KeepPrivate(const std::filesystem::path& file, const std::string& group);

// Gives the file that holds secrets `content` in one step (see ReplaceFile), keeping its owner,
// group and mode; a new one is the running account's and the group's to read (0640), or its alone
// (0600) where the group does not exist. The new content is never readable by more accounts than
// the old. Throws std::system_error.
void ReplacePrivateFile(const std::filesystem::path& file, const std::string& content,
                        const std::string& group);

// Whether a file that holds a secret is kept so: there, a regular file (not a link or a folder),
// and readable or writable by nobody but its owner and, at most, the group `group`.
enum class Privacy { Private, Missing, NotRegular, Open };
Privacy PrivacyOf(const std::filesystem::path& file, const std::string& group);

// Reads a file that holds secrets once the open file itself is a regular file of the running
// account that nobody else may read or write: its content then, and otherwise only why not (Open
// for another account's file too). Throws std::system_error when it cannot be read.
struct PrivateReading {
    Privacy privacy = Privacy::Missing;
    std::string content;
};
PrivateReading ReadOwnPrivateFile(const std::filesystem::path& file);

// Who may read and write the file, as the system holds it: "dono root, grupo caixamestre,
// permissões 0640" (Portuguese); empty when it cannot be looked at.
std::string OwnershipOf(const std::filesystem::path& file);

// A file with `content` that exists only in memory and has no name, readable by its owner only
// (0600): a secret handed to another program as an open descriptor is never on a disk, and goes
// when the last descriptor of it is closed, even if the program is killed. The descriptor stands at
// its start. Throws
// std::system_error.
UniqueFd PrivateMemoryFile(const std::string& content);

} // namespace platform
