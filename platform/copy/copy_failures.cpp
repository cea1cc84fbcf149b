/*
 * Decides, for a copy run by several threads, whether a failed entry is tried again, left out or
 * ends the copy. Attempt runs the entry's action and hands an EntryFailure to Handle, which sorts
 * it by side and errno and asks the operator when no rule settles it. Fail and Abort record what
 * ended the copy, and RethrowFailure turns that into one BackupError. The result lists and the
 * failure text are guarded by lists_, the questions by question_.
 */
#include "copy/copy_failures.h"

#include "copy/space_check.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"

#include <cerrno>
#include <optional>
#include <sys/stat.h>

namespace platform {
namespace {

// A disk that fails to write this many different files is failing, not the files.
constexpr std::size_t kFailingFilesToStop = 3;

// Failures that come from what the destination can hold: no answer makes the entry fit.
std::string LimitReason(int code) {
    switch (code) {
    case EINVAL:
    case EILSEQ:
    case ENOENT: // in a folder that still exists: the name itself is refused
        return "o disco de destino não aceita este nome";
    case ENAMETOOLONG:
        return "o disco de destino não aceita um nome tão longo";
    case EFBIG:
        return "o arquivo é grande demais para o disco de destino";
    default:
        return {};
    }
}

// The disk or the share is no longer there (pulled out, disconnected, unreachable).
bool DiskGone(int code) {
    return code == ENOTCONN || code == ECONNABORTED || code == ENODEV || code == ENXIO || code == ESTALE ||
           code == EHOSTDOWN || code == EHOSTUNREACH || code == ECONNRESET;
}

// The text of an exception of any kind.
std::string What(const std::exception_ptr& error) {
    // An exception_ptr can only be looked into by rethrowing it; types not derived from
    // std::exception, such as EntryFailure, end in the last branch.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "erro desconhecido";
    }
}

} // namespace

// `relative` is a function so that the path is built only once something has failed. Exceptions
// other than Stopped and EntryFailure pass through to the caller.
Attempted CopyFailures::Attempt(const std::function<std::string()>& relative,
                                const std::function<void()>& action, const std::function<void()>& undo) {
    for (;;) {
        if (Stopping())
            return Attempted::Stopped;
        try {
            action();
            return Attempted::Done;
        } catch (const Stopped&) {
            undo();
            return Attempted::Stopped;
        } catch (const EntryFailure& failure) {
            // Undone before Handle, which may wait for an answer: the retry then starts afresh,
            // where a leftover could come back as EEXIST and be taken for a clash of names.
            undo();
            if (const auto handled = Handle(failure, relative()))
                return *handled;
        }
    }
}

// What a failure means for the entry: nothing (retry it), left out, or the copy stopping.
std::optional<Attempted> CopyFailures::Handle(const EntryFailure& failure, const std::string& relative) {
    const int code = failure.code;
    std::string reason = SystemReason(code);
    if (failure.side == EntryFailure::Side::Source) {
        // ENOTDIR means a folder on the way to the entry is no longer a folder. NotCopied, unlike
        // Leave, keeps the copy complete.
        if (code == ENOENT || code == ENOTDIR) {
            NotCopied(relative, "removido da pasta de dados durante a cópia");
            return Attempted::Left;
        }
        if (code == ELOOP) {
            NotCopied(relative, "deixou de ser um arquivo comum durante a cópia");
            return Attempted::Left;
        }
        // Only the wording changes; the question below is still asked.
        if (reading_backup_ && (code == EACCES || code == EPERM))
            reason = "esta conta não tem permissão para lê-lo no backup (o backup não tem defeito por isso): "
                     "restaure-o como root, com sudo gerenciador-backup-cli restaurar";
    } else {
        if (code == EEXIST) { // the staging folder is fresh: this copy made the other name
            Leave(relative, "outro arquivo com o mesmo nome, diferente só em maiúsculas/minúsculas, já "
                            "existe neste disco");
            return Attempted::Left;
        }
        if (code == ENOSPC || code == EDQUOT) {
            Fail(DiskFullMessage(staging_.parent_path()));
            return Attempted::Stopped;
        }
        if (code == EROFS) {
            Fail("O disco de destino passou a aceitar só leitura (está protegido contra gravação ou com "
                 "defeito).");
            return Attempted::Stopped;
        }
        // Tested before LimitReason, because a vanished folder also gives ENOENT, which there
        // means a refused name.
        if (DiskGone(code) || DestinationGone()) {
            Fail("A pasta de destino " + Quoted(staging_.parent_path()) + " deixou de estar acessível.",
                 true);
            return Attempted::Stopped;
        }
        // The set counts files, not attempts: one file failing twice and a second failing once
        // make two, and a third file stops the copy. The lock ends with this block, before Leave
        // takes it again.
        if (code == EIO) {
            const std::lock_guard lock(lists_);
            failing_files_.insert(relative);
            if (failing_files_.size() >= kFailingFilesToStop) {
                // Set here rather than through Fail, which would lock lists_ a second time on this
                // thread.
                failed_ = true;
                if (failure_.empty())
                    failure_ = "O disco de destino apresentou erros de gravação em vários arquivos.";
                return Attempted::Stopped;
            }
        }
        if (const std::string limit = LimitReason(code); !limit.empty()) {
            Leave(relative, limit);
            return Attempted::Left;
        }
        reason = "na pasta de destino, " + reason;
    }
    switch (Ask(source_ / relative, reason)) {
    case FileErrorAnswer::Retry:
        // No value sends Attempt round its loop, where Stopping is looked at before the action
        // runs again.
        return std::nullopt;
    case FileErrorAnswer::Skip:
        Leave(relative, reason);
        return Attempted::Left;
    case FileErrorAnswer::Cancel:
        break;
    }
    return Attempted::Stopped;
}

// The staging folder is deleted, moved away, or on a disk that is no longer there.
bool CopyFailures::DestinationGone() const {
    if (staging_folder_ < 0)
        return false;
    struct stat open {
    }, named{};
    // The descriptor still reaches a folder that was deleted or renamed, so it is compared with
    // what the path names now: no links left means deleted, another inode or device means
    // something else stands there.
    if (::fstat(staging_folder_, &open) != 0 || open.st_nlink == 0 || ::stat(staging_.c_str(), &named) != 0)
        return true;
    return named.st_ino != open.st_ino || named.st_dev != open.st_dev;
}

FileErrorAnswer CopyFailures::Ask(const std::filesystem::path& path, const std::string& reason) {
    const std::lock_guard lock(question_);
    // Looked at once the lock is held: a thread that waited while another's question was answered
    // with Cancel returns here without asking.
    if (Stopping())
        return FileErrorAnswer::Cancel;
    const FileErrorAnswer answer = questions_.AskAboutFile(path, reason);
    if (answer == FileErrorAnswer::Cancel)
        cancel_ = true;
    return answer;
}

void CopyFailures::Fail(const std::string& why, bool gone) {
    const std::lock_guard lock(lists_);
    // Only the first failure stores its text and `gone`; later ones change nothing.
    if (!failed_.exchange(true)) {
        failure_ = why;
        gone_ = gone;
    }
}

void CopyFailures::Abort(std::exception_ptr error) {
    const std::lock_guard lock(lists_);
    if (!failed_.exchange(true))
        unforeseen_ = error;
}

void CopyFailures::RethrowFailure() const {
    // A cancel by the operator leaves failed_ false, so it raises nothing here.
    if (!failed_)
        return;
    std::string message;
    bool gone = false;
    {
        const std::lock_guard lock(lists_);
        message = failure_;
        gone = gone_;
        if (unforeseen_)
            message = "A cópia parou por um erro inesperado: " + What(unforeseen_) + ".";
    }
    // With an error_code the check gives false on trouble instead of throwing, which would replace
    // the message being built.
    std::error_code error;
    if (!gone && std::filesystem::is_directory(staging_, error))
        message += " O que foi copiado ficou em " + Quoted(staging_) + "; o próximo backup apaga essa pasta.";
    throw BackupError(message);
}

void CopyFailures::Leave(const std::string& relative, const std::string& reason) {
    const std::lock_guard lock(lists_);
    result_.skipped.push_back({relative, reason});
}

void CopyFailures::NotCopied(const std::string& relative, const std::string& reason) {
    const std::lock_guard lock(lists_);
    result_.not_copied.push_back({relative, reason});
}

void CopyFailures::Changed(const std::string& relative) {
    const std::lock_guard lock(lists_);
    result_.changed.push_back({relative, "copiado enquanto era alterado"});
}

void CopyFailures::Note(const std::string& relative, const std::string& reason) {
    const std::lock_guard lock(lists_);
    result_.notes.push_back({relative, reason});
}

} // namespace platform
