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

// A step refused before it touched the destination: nothing about the destination's backups is
// learnt from it, so the history and the status line stay as they were.
class DestinationRefused : public BackupError {
public:
    using BackupError::BackupError;
};

// Another run (a backup, a verification, a removal) holds the destination.
class DestinationBusy : public DestinationRefused {
public:
    using DestinationRefused::DestinationRefused;
};

// The backup disk the destination lives on is not mounted: the folder there is the system disk's.
class DiskAbsent : public DestinationRefused {
public:
    using DestinationRefused::DestinationRefused;
};

// A file or folder a step could not deal with as it should, and why (Portuguese): left out of a
// copy, copied while it changed, unreadable when a backup is read back.
struct PathReason {
    std::filesystem::path path; // below the folder the step worked on
    std::string reason;
};

} // namespace platform
