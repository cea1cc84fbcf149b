#include "copy/addition_writer.h"
#include "posix/file_writing.h"
#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/read_to_end.h"
#include "posix/system_reason.h"
#include "store/sha256.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::size_t kPiece = 1 << 20;

// Ends the producer unless it was seen to the end.
class Running {
public:
    explicit Running(BackupAddition& addition) : addition_(addition) {}
    ~Running() {
        if (!ended_)
            addition_.Stop();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    void Ended() { ended_ = true; }

private:
    BackupAddition& addition_;
    bool ended_ = false;
};

// Runs the producer and writes its bytes to `file`, hashing them. Returns false when cancelled.
bool Transfer(CopyJob& job, BackupAddition& addition, int file, Sha256& hash) {
    const UniqueFd input = addition.Start();
    Running producer(addition);
    const auto buffer = std::make_unique<char[]>(kPiece);
    const auto stopping = [&] { return job.cancel || job.failures.Stopping(); };
    const bool whole = ReadUntilStopped(
        input.get(), buffer.get(), kPiece,
        [&](const char* piece, std::size_t length) {
            hash.Add(piece, length);
            WriteAll(file, std::string_view(piece, length));
            job.progress.bytes_added += length;
        },
        stopping);
    // A producer ended by the signal that cancels the copy (a service being stopped) is a Cancel,
    // not a failure.
    if (!whole || stopping())
        return false;
    producer.Ended();
    addition.Finish();
    return true;
}

} // namespace

void RefuseAdditionClash(const CopyJob& job, const BackupAddition& addition) {
    struct stat info {};
    if (::fstatat(job.source_folder.get(), addition.Folder().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    throw BackupError("A pasta de dados " + Quoted(job.source) + " tem um item chamado «" +
                      addition.Folder() + "», o nome que o backup usa para " + addition.Description() +
                      ". Renomeie-o e faça o backup de novo.");
}

bool WriteAddition(CopyJob& job, BackupAddition& addition) {
    const std::string folder = addition.Folder();
    if (::mkdirat(job.staging_folder.get(), folder.c_str(), 0750) != 0)
        FailSystem();
    const UniqueFd made = OpenFolderBelow(job.staging_folder.get(), folder);
    const std::string name = addition.FileName();
    const UniqueFd file(
        ::openat(made.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640));
    if (!file)
        FailSystem();
    Sha256 hash;
    try {
        if (!Transfer(job, addition, file.get(), hash))
            return false;
    } catch (...) {
        // A failed addition is of no use, and on a full disk its bytes are the room the history
        // line needs.
        (void)::unlinkat(made.get(), name.c_str(), 0); // left, it is a staging folder's file
        throw;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        FailSystem();
    // Listed with facts that match nothing: no later backup links to it.
    job.staging_records->Add(folder + "/" + name, FileFacts::Of(info), hash.Finish(), false);
    job.result.bytes_added = static_cast<std::uint64_t>(info.st_size);
    return true;
}

} // namespace platform
