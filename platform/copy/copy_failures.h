#pragma once

#include "copy/copy_types.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>

namespace platform {

// A failure of one entry's copy, and on which side it happened.
struct EntryFailure {
    enum class Side { Source, Target };
    Side side;
    int code;
};

// Runs an operation on the data folder's side or the destination's, marking its failure so.
template <typename Operation> auto OnSource(Operation&& operation) {
    try {
        return operation();
    } catch (const std::system_error& error) {
        throw EntryFailure{EntryFailure::Side::Source, error.code().value()};
    }
}
template <typename Operation> auto OnTarget(Operation&& operation) {
    try {
        return operation();
    } catch (const std::system_error& error) {
        throw EntryFailure{EntryFailure::Side::Target, error.code().value()};
    }
}

// Thrown inside an entry's copy when the whole copy is stopping: not a failure of that entry.
struct Stopped {};

enum class Attempted { Done, Left, Stopped };

// What the copy does about failures, and the lists of what it left out, shared by its threads.
// A failure of the destination as a whole (full, read-only, gone, failing on several files)
// stops the copy with one message; a name or link the destination cannot hold is listed, like a
// file removed from the data folder meanwhile; anything else is asked about.
class CopyFailures {
public:
    CopyFailures(const std::filesystem::path& source, const std::filesystem::path& staging,
                 CopyQuestions& questions, std::atomic<bool>& cancel, CopyResult& result)
        : source_(source), staging_(staging), questions_(questions), cancel_(cancel), result_(result) {}

    // The open staging folder, to tell a failing destination from a failing file.
    void WatchStaging(int folder) { staging_folder_ = folder; }
    // The source is a backup, which an account may be refused some files of (the superuser's
    // private tables): it is told how to restore them instead.
    void ReadingABackup() { reading_backup_ = true; }

    bool Stopping() const { return cancel_ || failed_; }

    // Runs the action until it works or the entry is left out. `undo` removes what a failed
    // attempt made; `relative` names the entry below the data folder.
    Attempted Attempt(
        const std::function<std::string()>& relative, const std::function<void()>& action,
        const std::function<void()>& undo = [] {});

    // One question at a time, whichever thread asks; none once the copy is stopping.
    FileErrorAnswer Ask(const std::filesystem::path& path, const std::string& reason);

    // A failure of the destination as a whole: the first one ends the copy. `gone` when the
    // destination itself is no longer there to hold what was copied.
    void Fail(const std::string& why, bool gone = false);
    // Something unforeseen (no memory, a failing library) on one of the copy's threads: it ends
    // the copy like a failure of the destination.
    void Abort(std::exception_ptr error);
    // Rethrows the failure that ended the copy, if any, as the operator's message.
    void RethrowFailure() const;

    void Leave(const std::string& relative, const std::string& reason);     // makes the copy incomplete
    void NotCopied(const std::string& relative, const std::string& reason); // listed, the copy complete
    void Note(const std::string& relative, const std::string& reason);      // copied without something
    void Changed(const std::string& relative);                              // copied while it changed

private:
    std::optional<Attempted> Handle(const EntryFailure& failure, const std::string& relative);
    bool DestinationGone() const;

    std::filesystem::path source_;
    std::filesystem::path staging_;
    CopyQuestions& questions_;
    std::atomic<bool>& cancel_;
    CopyResult& result_;
    int staging_folder_ = -1;
    bool reading_backup_ = false;

    std::mutex question_;
    mutable std::mutex lists_;
    std::atomic<bool> failed_{false};
    std::string failure_;
    std::exception_ptr unforeseen_;
    bool gone_ = false;
    std::set<std::string> failing_files_; // files the destination failed to write with EIO
};

} // namespace platform
