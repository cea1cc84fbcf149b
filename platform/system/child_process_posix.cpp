/*
 * Starts a program with posix_spawn, its output going into a pipe and its error output into a file
 * in memory, and collects both along with how it ended. The constructor prepares the descriptors
 * and spawns; the output is then read through ReadLines or the descriptor taken from the object,
 * and Wait reaps the process. The pipe has to be drained before Wait, since a child blocked on a
 * full pipe does not end. The process id ties the calls together: Wait resets it to -1, after
 * which Kill, Interrupt and the destructor do nothing.
 */
#include "posix/read_to_end.h"
#include "posix/system_reason.h"
#include "system/child_process.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace platform {
namespace {

constexpr std::size_t kErrorsKept = 64 * 1024;
constexpr int kPipeSize = 1 << 20;

// The posix_spawn functions return their error number instead of setting errno, so it is the
// returned code that is thrown.
void Check(int code) {
    if (code != 0)
        throw std::system_error(code, std::generic_category());
}

// The parts of a spawn request, freed whatever happens.
class SpawnRequest {
public:
    SpawnRequest() {
        Check(::posix_spawn_file_actions_init(&actions));
        // The destructor does not run for a constructor that throws, so the actions already made
        // are destroyed here before Check throws.
        if (const int code = ::posix_spawnattr_init(&attributes); code != 0) {
            ::posix_spawn_file_actions_destroy(&actions);
            Check(code);
        }
    }
    ~SpawnRequest() {
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
    }
    SpawnRequest(const SpawnRequest&) = delete;
    SpawnRequest& operator=(const SpawnRequest&) = delete;

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

// Hands out, one at a time, the lines of a text that arrives in pieces.
class Lines {
public:
    explicit Lines(const std::function<void(std::string_view line)>& line) : line_(line) {}
    // Given "ab\ncd" and then "e\n", it hands out "ab", holds "cd", then hands out "cde". Each
    // view points into the held text and is good only during the call.
    void Add(const char* piece, std::size_t length) {
        held_.append(piece, length);
        std::size_t start = 0;
        for (std::size_t end; (end = held_.find('\n', start)) != std::string::npos; start = end + 1)
            line_(std::string_view(held_).substr(start, end - start));
        held_.erase(0, start);
    }
    // The last line, when the text does not end with a line end.
    void Finish() {
        if (!held_.empty())
            line_(held_);
    }

private:
    // Kept by reference: the callback has to outlive this object.
    const std::function<void(std::string_view line)>& line_;
    std::string held_; // the start of a line not yet ended
};

// The pointers borrow the strings' own memory, so `texts` must outlive the result; the closing
// null is how posix_spawn finds the end of the list.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const auto& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, int handed, int input,
                           const std::string& folder) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
        FailSystem();
    output_ = UniqueFd(pipe_ends[0]);
    // Closed when the constructor returns: while the program itself held a writing end, reading
    // the output would never come to its end.
    const UniqueFd writing(pipe_ends[1]);
    // A program that writes much (a dump) then waits less for its reader; the system's default
    // stays where a larger pipe is refused.
    (void)::fcntl(writing.get(), F_SETPIPE_SZ, kPipeSize);
    // Unlike a second pipe, this cannot fill up and block the child while only its output is being
    // read, and it can still be read after the child ended.
    errors_ = UniqueFd(::memfd_create("erros", MFD_CLOEXEC));
    if (!errors_)
        FailSystem();

    SpawnRequest request;
    if (input >= 0)
        Check(::posix_spawn_file_actions_adddup2(&request.actions, input, 0));
    else
        Check(::posix_spawn_file_actions_addopen(&request.actions, 0, "/dev/null", O_RDONLY, 0));
    // The actions run in the child in the order they are added. A duplicate made by dup2 does not
    // inherit close-on-exec, so 1 and 2 stay open in the new program.
    Check(::posix_spawn_file_actions_adddup2(&request.actions, writing.get(), 1));
    Check(::posix_spawn_file_actions_adddup2(&request.actions, errors_.get(), 2));
    if (handed >= 0)
        Check(::posix_spawn_file_actions_adddup2(&request.actions, handed, 3));
    // The folder changes before the program is executed, so a relative program path is looked up
    // from `folder`.
    if (!folder.empty())
        Check(::posix_spawn_file_actions_addchdir_np(&request.actions, folder.c_str()));
    Check(::posix_spawn_file_actions_addclosefrom_np(&request.actions, handed >= 0 ? 4 : 3));
    // Signals the program ignores or blocks would be ignored or blocked in the child too.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    Check(::posix_spawnattr_setsigmask(&request.attributes, &none));
    Check(::posix_spawnattr_setsigdefault(&request.attributes, &defaults));
    // Group 0 means a new group numbered after the child's own id.
    Check(::posix_spawnattr_setpgroup(&request.attributes, 0));
    Check(::posix_spawnattr_setflags(&request.attributes,
                                     POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));

    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    pid_t made = -1;
    // Both pointer lists are temporaries that last until this call is over, which is as long as
    // posix_spawn needs them.
    Check(::posix_spawn(&made, program.c_str(), &request.actions, &request.attributes, Pointers(words).data(),
                        Pointers(environment).data()));
    id_ = made;
}

ChildProcess::~ChildProcess() {
    if (id_ < 0)
        return;
    // Without the kill, Wait would block for as long as the program cared to run; without Wait,
    // the ended child would stay a zombie.
    Kill();
    try {
        Wait();
    } catch (const std::system_error&) {
    }
}

void ChildProcess::Kill() noexcept {
    if (id_ > 0)
        (void)::kill(id_, SIGKILL); // one that ended already is waited for all the same
}

void ChildProcess::Interrupt() noexcept {
    if (id_ > 0)
        (void)::kill(id_, SIGINT); // the same
}

ChildEnd ChildProcess::Wait() {
    int status = 0;
    while (::waitpid(id_, &status, 0) < 0)
        if (errno != EINTR)
            FailSystem();
    // Once reaped, the number may be given to another process, so it must not be signalled again.
    id_ = -1;
    ChildEnd end;
    if (WIFEXITED(status))
        end.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    // The end of what it said is where a program says why it stopped.
    struct stat written {};
    if (::fstat(errors_.get(), &written) != 0)
        FailSystem();
    const auto size = static_cast<std::size_t>(written.st_size);
    // With 100000 bytes written, reading starts at 34464 and the last 65536 are kept.
    const std::size_t from = size > kErrorsKept ? size - kErrorsKept : 0;
    end.errors.resize(size - from);
    const ssize_t got =
        ::pread(errors_.get(), end.errors.data(), end.errors.size(), static_cast<off_t>(from));
    end.errors.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    // The cut may fall inside a line, so everything through the first line end goes. With no line
    // end, npos + 1 wraps to 0 and nothing is erased.
    if (from > 0)
        end.errors.erase(0, std::min(end.errors.size(), end.errors.find('\n') + 1));
    return end;
}

bool ChildProcess::Ended(std::chrono::milliseconds at_most) {
    const auto until = std::chrono::steady_clock::now() + at_most;
    for (;;) {
        // Zeroed because, under WNOHANG, waitid also succeeds when the child is still running;
        // si_pid is then 0 and does not match.
        siginfo_t state{};
        // Looked at, not reaped: Wait still collects how it ended.
        if (::waitid(P_PID, static_cast<id_t>(id_), &state, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR)
                continue;
            FailSystem();
        }
        if (state.si_pid == id_)
            return true;
        // Tested after looking, so a wait of zero still checks once.
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ChildProcess::ReadLines(const std::function<void(std::string_view line)>& line,
                             const std::atomic<bool>& cancel) {
    // The descriptor leaves the object here and closes on return, so the output can be read this
    // way only once.
    const UniqueFd output = TakeOutput();
    bool interrupted = false;
    Lines lines(line);
    char buffer[65536];
    ReadUntilStopped(
        output.get(), buffer, sizeof buffer,
        [&](const char* piece, std::size_t length) { lines.Add(piece, length); },
        [&] {
            // The flag keeps a lasting `cancel` from sending SIGINT again at each check.
            if (cancel && !interrupted) {
                Interrupt();
                interrupted = true;
            }
            return false;
        });
    lines.Finish();
    return interrupted;
}

void ChildProcess::ForEachErrorLine(const std::function<void(std::string_view line)>& line) const {
    // The program's descriptor shared the file's position: it is read from the start by offset.
    Lines lines(line);
    // Reads the whole error output, not just the tail Wait keeps.
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(errors_.get(), buffer, sizeof buffer, offset);
        if (got < 0)
            FailSystem();
        if (got == 0)
            break;
        offset += got;
        lines.Add(buffer, static_cast<std::size_t>(got));
    }
    lines.Finish();
}

std::pair<std::string, ChildEnd> RunProgram(const std::string& program,
                                            const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& environment) {
    ChildProcess child(program, arguments, environment);
    std::string output;
    char buffer[16384];
    const UniqueFd pipe = child.TakeOutput();
    ReadToEnd(pipe.get(), buffer, sizeof(buffer),
              [&](const char* piece, std::size_t length) { output.append(piece, length); });
    return {output, child.Wait()};
}

} // namespace platform
