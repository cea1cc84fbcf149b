#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace platform {

// A failure that stops a backup or a step of it (a copy, a verification, a removal): the
// destination is full, read-only or gone, there is not enough space, another run holds it, the
// source cannot be read at all, or the destination lies inside the source. Its text is
// Portuguese, for the operator.
class BackupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Another run (a backup, a verification, a removal) holds the destination: the step was refused,
// and nothing about the destination's backups is learnt from it.
class DestinationBusy : public BackupError {
public:
    using BackupError::BackupError;
};

// A file or folder a step could not deal with as it should, and why (Portuguese): left out of a
// copy, copied while it changed, unreadable when a backup is read back.
struct PathReason {
    std::filesystem::path path; // below the folder the step worked on
    std::string reason;
};

} // namespace platform
