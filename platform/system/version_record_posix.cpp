/*
 * Finds the program's version by walking an ELF file by hand. The identity bytes give the word
 * size and byte order, the header locates the program header table, and each PT_NOTE segment not
 * over the size limit is searched until a note has the expected owner, type and size.
 * ExecutableFile does the reading and ElfFields the decoding, so one path serves 32-bit and 64-bit
 * files of either byte order.
 */
#include "posix/quoted.h"
#include "posix/system_reason.h"
#include "posix/unique_fd.h"
#include "system/version_note.h"
#include "system/version_record.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr std::uint32_t kProgramHeaderNote = 4; // PT_NOTE
// Bounds what one header can make the reader load: a note segment above 1 MiB is skipped, not
// treated as an error.
constexpr std::uint64_t kLargestNoteSegment = 1 << 20;

[[noreturn]] void Fail(const std::filesystem::path& executable, const std::string& why) {
    throw VersionRecordError("Não foi possível ler a versão do programa em " + Quoted(executable) + ": " +
                             why);
}

// Bounds-checked reads from the executable: every offset and length comes from the file itself.
class ExecutableFile {
public:
    explicit ExecutableFile(const std::filesystem::path& path) : path_(path) {
        descriptor_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!descriptor_)
            Fail(path_, std::strerror(errno));
        struct stat info {};
        if (::fstat(descriptor_.get(), &info) != 0)
            Fail(path_, std::strerror(errno));
        // The size comes from the open descriptor, so the limits in Read belong to the file being
        // read even if the path is replaced meanwhile.
        size_ = static_cast<std::uint64_t>(info.st_size);
    }

    std::vector<unsigned char> Read(std::uint64_t offset, std::uint64_t length) const {
        // Compares by subtraction because offset + length could wrap around. In a file of 100
        // bytes, offset 90 with length 20 fails, as 20 is more than the 10 left.
        if (offset > size_ || length > size_ - offset)
            Fail(path_, "o arquivo está truncado ou corrompido.");
        std::vector<unsigned char> bytes(length);
        std::uint64_t done = 0;
        while (done < length) {
            const ssize_t got = ::pread(descriptor_.get(), bytes.data() + done, length - done,
                                        static_cast<off_t>(offset + done));
            // A signal interrupted the read before it brought anything, so it is tried again from
            // the same place.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                Fail(path_, std::strerror(errno));
            // The file became shorter after it was measured; without this check the loop would
            // never end.
            if (got == 0)
                Fail(path_, "o arquivo está truncado ou corrompido.");
            done += static_cast<std::uint64_t>(got);
        }
        return bytes;
    }

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    UniqueFd descriptor_;
    std::uint64_t size_ = 0;
};

// Reads integers of either byte order and either word size out of a byte buffer.
class ElfFields {
public:
    ElfFields(bool big_endian, bool wide) : big_endian_(big_endian), wide_(wide) {}

    // Takes the most significant byte first, so it goes forward through big-endian fields and
    // backward through little-endian ones. The little-endian bytes 04 00 are read as 00, then 04,
    // and give 4.
    std::uint64_t Unsigned(const std::vector<unsigned char>& bytes, std::size_t offset,
                           std::size_t size) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t index = big_endian_ ? offset + i : offset + size - 1 - i;
            value = (value << 8) | bytes.at(index);
        }
        return value;
    }
    // An address-sized field: 8 bytes in 64-bit files, 4 in 32-bit ones.
    std::uint64_t Word(const std::vector<unsigned char>& bytes, std::size_t offset) const {
        return Unsigned(bytes, offset, wide_ ? 8 : 4);
    }
    bool Wide() const { return wide_; }

private:
    bool big_endian_;
    bool wide_;
};

// Rounds up to a multiple of the alignment. The owner name takes 18 bytes with its zero: (18 + 3)
// / 4 * 4 gives 20, the size of VersionNote::owner.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

std::optional<FileVersion> FindVersionNote(const std::vector<unsigned char>& segment, std::uint64_t alignment,
                                           const ElfFields& fields) {
    std::uint64_t position = 0;
    // A note starts with three 4-byte numbers. The size test comes first, as size() - 12 would
    // wrap around in a shorter segment.
    while (segment.size() >= 12 && position <= segment.size() - 12) {
        const std::uint64_t owner_size = fields.Unsigned(segment, position, 4);
        const std::uint64_t data_size = fields.Unsigned(segment, position + 4, 4);
        const std::uint64_t type = fields.Unsigned(segment, position + 8, 4);
        const std::uint64_t owner_at = position + 12;
        // Both sizes are 32-bit numbers held in 64 bits, so these sums can't wrap around and the
        // check against the segment's end holds.
        const std::uint64_t data_at = owner_at + AlignUp(owner_size, alignment);
        const std::uint64_t next = data_at + AlignUp(data_size, alignment);
        if (next > segment.size())
            return std::nullopt; // a note running past its segment: the rest cannot be trusted
        // The sizes are compared before the bytes, so memcmp stays inside both the segment and the
        // constant.
        const bool ours = owner_size == sizeof(kVersionNoteOwner) && type == kVersionNoteType &&
                          data_size == sizeof(VersionNote::version) &&
                          std::memcmp(segment.data() + owner_at, kVersionNoteOwner, owner_size) == 0;
        if (ours) {
            const auto number = [&](int index) {
                return static_cast<std::uint16_t>(fields.Unsigned(segment, data_at + 2 * index, 2));
            };
            return FileVersion{number(0), number(1), number(2), number(3)};
        }
        // Moves on by at least the 12 bytes of the note's head, so notes with empty parts can't
        // hold the loop in place.
        position = next;
    }
    return std::nullopt;
}

} // namespace

std::filesystem::path RunningExecutable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw VersionRecordError("Não foi possível localizar o executável do programa: " + error.message());
    return path;
}

FileVersion ReadFileVersion(const std::filesystem::path& executable) {
    const ExecutableFile file(executable);
    const auto identity = file.Read(0, 16);
    // The text is in two pieces because E is a hexadecimal digit and would otherwise be taken into
    // the \x7f escape.
    if (std::memcmp(identity.data(),
                    "\x7f"
                    "ELF",
                    4) != 0)
        Fail(executable, "o arquivo não é um executável.");
    const unsigned char word_class = identity[4];
    const unsigned char byte_order = identity[5];
    // In ELF, class 1 is 32-bit and 2 is 64-bit; byte order 1 is little-endian and 2 is
    // big-endian.
    if ((word_class != 1 && word_class != 2) || (byte_order != 1 && byte_order != 2))
        Fail(executable, "o arquivo está corrompido.");
    const ElfFields fields(byte_order == 2, word_class == 2);

    const auto header = file.Read(0, fields.Wide() ? 64 : 52);
    // The table's place, entry size and entry count lie at different offsets in the 64-bit and
    // 32-bit headers; the first number of each pair is for 64-bit.
    const std::uint64_t table_at = fields.Word(header, fields.Wide() ? 32 : 28);
    const std::uint64_t entry_size = fields.Unsigned(header, fields.Wide() ? 54 : 42, 2);
    const std::uint64_t entry_count = fields.Unsigned(header, fields.Wide() ? 56 : 44, 2);
    const std::uint64_t smallest_entry = fields.Wide() ? 56 : 32;
    // A smaller entry would let the fields read below run into the next entry or past the table's
    // end. Larger ones are fine, as the loop steps by entry_size.
    if (entry_count > 0 && entry_size < smallest_entry)
        Fail(executable, "o arquivo está corrompido.");

    // Both factors are 16-bit numbers, so the product can't overflow, and Read checks it against
    // the file's size.
    const auto table = file.Read(table_at, entry_size * entry_count);
    for (std::uint64_t i = 0; i < entry_count; ++i) {
        const std::size_t at = i * entry_size;
        if (fields.Unsigned(table, at, 4) != kProgramHeaderNote)
            continue;
        // These are the segment's offset, its size in the file and its alignment. Any alignment
        // other than 8 is treated as 4.
        const std::uint64_t offset = fields.Word(table, at + (fields.Wide() ? 8 : 4));
        const std::uint64_t size = fields.Word(table, at + (fields.Wide() ? 32 : 16));
        const std::uint64_t alignment = fields.Word(table, at + (fields.Wide() ? 48 : 28)) == 8 ? 8 : 4;
        if (size > kLargestNoteSegment)
            continue;
        if (auto version = FindVersionNote(file.Read(offset, size), alignment, fields))
            return *version;
    }
    Fail(executable, "o arquivo não tem registro de versão.");
}

} // namespace platform
