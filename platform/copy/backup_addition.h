#pragma once

#include "posix/unique_fd.h"

#include <string>

namespace platform {

// What a backup holds besides the copy of the data folder, made while the backup is built by a
// producer (a database dump): its bytes, read from a descriptor to the end, become the file
// `FileName()` in the folder `Folder()` of the backup, hashed and listed like every copied file,
// and never linked to an earlier backup's copy.
class BackupAddition {
public:
    virtual ~BackupAddition() = default;

    // A folder of the backup's own: the data folder must not hold an entry of that name.
    virtual std::string Folder() const = 0;
    virtual std::string FileName() const = 0;
    // What it is, for the operator: "a cópia do banco de dados do servidor".
    virtual std::string Description() const = 0;
    // Starts the producer; returns the descriptor its bytes are read from. Throws BackupError.
    virtual UniqueFd Start() = 0;
    // Ends the producer at once (the copy was cancelled or failed).
    virtual void Stop() noexcept = 0;
    // After its last byte: throws BackupError when the producer failed.
    virtual void Finish() = 0;
};

} // namespace platform
