#include "posix/file_writing.h"
#include "posix/open_below.h"
#include "posix/random_token.h"
#include "posix/system_reason.h"
#include "store/backup_records.h"
#include "store/records_format.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::size_t kFlushAt = 128 << 10; // small: fresh memory costs a page fault a page

UniqueFd CreateFile(int folder, const char* name) {
    UniqueFd file(::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!file)
        FailSystem();
    return file;
}

// A one-line file, on the disk before the copy starts.
void WriteLine(int folder, const char* name, const std::string& line) {
    const UniqueFd file = CreateFile(folder, name);
    WriteAll(file.get(), line + '\n');
    if (::fsync(file.get()) != 0)
        FailSystem();
}

// A btrfs disk compresses the files it is told to: the checksum list, mostly hexadecimal, takes
// less than half its size there, and `sha256sum -c` reads it as before. Only space is at stake, so
// a disk that refuses is left as it is.
void CompressWhereTheDiskCan(int file) {
    struct statfs disk {};
    int flags = 0;
    if (::fstatfs(file, &disk) != 0 || disk.f_type != BTRFS_SUPER_MAGIC ||
        ::ioctl(file, FS_IOC_GETFLAGS, &flags) != 0)
        return;
    flags |= FS_COMPR_FL;
    (void)::ioctl(file, FS_IOC_SETFLAGS, &flags); // space only: the list is the same either way
}

constexpr const char* kFactsHeader =
    "# uma linha por linha do SHA256SUMS: verificação-do-nome tamanho modificação(ns) "
    "alteração(ns; = a modificação) inode dispositivo, os quatro últimos menos os da linha "
    "anterior; x = a ser copiado de novo\n";

} // namespace

RecordsWriter::RecordsWriter(UniqueFd folder, std::uint64_t folder_inode) : folder_(std::move(folder)) {
    WriteLine(folder_.get(), kFormat, std::to_string(kRecordsFormat));
    list_ = CreateFile(folder_.get(), kChecksumList);
    CompressWhereTheDiskCan(list_.get());
    const UniqueFd facts = CreateFile(folder_.get(), kFacts);
    facts_ = std::make_unique<CompressedWriter>(facts.get());
    facts_text_ = kFactsHeader;
    WriteLine(folder_.get(), kFolderIdentity, std::to_string(folder_inode));
    while (identity_ == 0)
        RandomBytes(&identity_, sizeof identity_);
    WriteLine(folder_.get(), kBackupIdentity, std::to_string(identity_));
    const UniqueFd entries = CreateFile(folder_.get(), kEntries);
    entries_ = std::make_unique<CompressedWriter>(entries.get());
    entries_text_ = kEntriesHeader;
}

RecordsWriter::~RecordsWriter() = default;

void RecordsWriter::Add(const std::string& relative, const FileFacts& facts, const Checksum& checksum,
                        bool settled) {
    const std::string escaped = EscapeName(relative);
    const std::string hex = Hex(checksum);
    const std::lock_guard lock(lock_);
    Append(escaped, hex, facts, settled);
}

void RecordsWriter::AddRecorded(std::string_view escaped, std::string_view hex, const FileFacts& facts,
                                bool settled) {
    const std::lock_guard lock(lock_);
    Append(escaped, hex, facts, settled);
}

void RecordsWriter::AddPieceSums(std::string_view escaped, const PieceSums& sums) {
    const std::string line = PieceSumsLine(escaped, sums);
    const std::lock_guard lock(lock_);
    const UniqueFd file = CreateFile(folder_.get(), PiecesFileName(escaped).c_str());
    CompressedWriter text(file.get());
    text.Write(kPiecesHeader);
    text.Write(line);
    text.Finish();
}

bool RecordsWriter::LinkPieceSums(int earlier, const std::string& name, std::uint64_t inode,
                                  std::string_view escaped) {
    const std::string linked_name = PiecesFileName(escaped);
    const std::lock_guard lock(lock_);
    const int folder = folder_.get();
    if (::linkat(earlier, name.c_str(), folder, linked_name.c_str(), 0) != 0)
        return false;
    // The earlier records are the group's: a file put in that name's place since it was read is not
    // the checksums that were trusted.
    struct stat linked {};
    if (::fstatat(folder, linked_name.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
        static_cast<std::uint64_t>(linked.st_ino) == inode)
        return true;
    // The caller writes the checksums afresh under the name, which a failure here then reports.
    (void)::unlinkat(folder, linked_name.c_str(), 0);
    return false;
}

void RecordsWriter::Append(std::string_view escaped, std::string_view hex, const FileFacts& facts,
                           bool settled) {
    // sha256sum marks a line whose name it escaped with a leading backslash.
    if (escaped.find('\\') != std::string_view::npos)
        list_text_ += '\\';
    list_text_.append(hex).append("  ").append(escaped) += '\n';
    facts_text_ += encoder_.Line(escaped, facts, settled);
    if (list_text_.size() + facts_text_.size() >= kFlushAt)
        Flush();
}

void RecordsWriter::AddEntry(const std::string& relative, const RecordedEntry& entry) {
    const std::lock_guard lock(lock_);
    entries_text_ += EntryLine(entry, relative);
    if (entries_text_.size() >= kFlushAt) {
        entries_->Write(entries_text_);
        entries_text_.clear();
    }
}

void RecordsWriter::Flush() {
    WriteAll(list_.get(), list_text_);
    facts_->Write(facts_text_);
    list_text_.clear();
    facts_text_.clear();
}

void RecordsWriter::Finish() {
    const std::lock_guard lock(lock_);
    Flush();
    facts_->Finish();
    entries_->Write(entries_text_);
    entries_text_.clear();
    entries_->Finish();
    // Nothing of ours stays open in the records: some filesystems (FUSE, network shares) cannot
    // remove or replace a folder holding an open file.
    list_.reset();
    facts_.reset();
    entries_.reset();
    folder_.reset();
}

} // namespace platform
