#pragma once

#include "posix/file_operations.h"
#include "posix/unique_fd.h"

#include <filesystem>
#include <string>

namespace platform {

// The data folder a restore replaces, held for the restore: a lock on a hidden file beside it
// (".<data>.restauracao"), which also records each step of the restore on the disk, so that after
// a crash at any instant the data folder's name can be given back its old data whole or the
// restored data whole. The restored copy is made in "<data>.restaurando", beside the data folder
// on its disk, and takes the data folder's name in one step where the filesystem swaps two
// folders so; the data that was there keeps a name of its own and is never removed. The restored
// copy carries a token of the swap while it takes the name, so that the two folders are told
// apart after a crash even on disks that number their files anew at each mount (exFAT).
class RestoreSite {
public:
    // `data` is the data folder's own path (a link at its end resolved); it may be missing, the
    // folder beside it may not. Takes the lock and puts in order what an interrupted restore
    // left. Throws BackupError when another restore holds it or the folder beside cannot be
    // written.
    RestoreSite(const std::filesystem::path& data, FileOperations& files);
    // A copy begun and neither swapped in nor abandoned (a failure stopped the restore) goes with
    // its record, so the next start finds nothing to put in order; a crash leaves both for it.
    ~RestoreSite();
    RestoreSite(const RestoreSite&) = delete;
    RestoreSite& operator=(const RestoreSite&) = delete;

    const std::filesystem::path& Data() const { return data_; }
    std::filesystem::path Staging() const;
    int Parent() const { return parent_.get(); }
    // What the opening did about an interrupted restore (Portuguese); empty when nothing.
    const std::string& Recovered() const { return recovered_; }

    // Notes that the restored copy is about to be made, removing one an interrupted run left.
    // Throws BackupError.
    void BeginCopy();
    // Puts the finished copy under the data folder's name; the data there (if any) takes the new
    // name `aside` beside it. Returns that path. Throws BackupError: the data folder's name then
    // still holds the old data or, the swap done, the restored data (the message says which).
    std::filesystem::path SwapIn(const std::string& aside);
    // The copy will not be swapped in (it failed, or was refused): its record goes.
    void Abandon();

private:
    void Write(const std::string& text);
    std::string Read() const;
    void PutInOrder();

    std::filesystem::path data_;
    FileOperations& files_;
    UniqueFd parent_;
    UniqueFd record_;
    std::string recovered_;
    bool copying_ = false;
};

// What the start-up did about an interrupted restore: what to tell the operator (Portuguese; empty
// when there was nothing to do or another restore is running), and whether the data folder is
// still not in order.
struct RestoreRecovery {
    std::string told;
    bool stuck = false;
};

// At start-up: completes or undoes what an interrupted restore of the data folder `data` (or of
// the folder a link there leads to) left. Never throws.
RestoreRecovery RecoverRestore(const std::filesystem::path& data);

} // namespace platform
