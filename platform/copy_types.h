#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A failure that stops the whole copy: the destination is full or gone, there is not enough
// space, the source cannot be read at all, or the destination lies inside the source.
class CopyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class CopyPhase { Scanning, Copying, Finishing };

// Figures a progress window reads while copy threads add to them.
struct CopyProgress {
    std::atomic<CopyPhase> phase{CopyPhase::Scanning};
    std::atomic<std::uint64_t> files_total{0};
    std::atomic<std::uint64_t> bytes_total{0};
    std::atomic<std::uint64_t> files_done{0};
    std::atomic<std::uint64_t> bytes_done{0};
};

enum class FileErrorAnswer { Retry, Skip, Cancel };

// What to do about a file or folder that could not be copied. Asked from the copy's threads,
// one question at a time.
class CopyQuestions {
public:
    virtual ~CopyQuestions() = default;
    virtual FileErrorAnswer AskAboutFile(const std::filesystem::path& file, const std::string& reason) = 0;
};

struct NotCopied {
    std::filesystem::path path; // below the source
    std::string reason;
};

enum class CopyOutcome {
    Complete,   // everything is in the dated folder
    Incomplete, // the operator skipped something: what was copied stays in the staging folder
    Cancelled,  // the operator cancelled: what was copied stays in the staging folder
};

struct CopyResult {
    CopyOutcome outcome = CopyOutcome::Complete;
    std::filesystem::path destination;
    std::filesystem::path staging;
    bool earlier_backup = false; // the dated folder existed before this copy
    std::vector<NotCopied> skipped;
    std::vector<NotCopied> not_copied; // sockets, pipes and devices, which are never copied
};

} // namespace platform
