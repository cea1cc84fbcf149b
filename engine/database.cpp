/*
 * Opens a database as a server connection or a checked local folder, as the session's kind
 * decides. Open brings the session up first and sets connected_ last, so a throw on the way leaves
 * Connected() false.
 */
#include "database.h"

#include "engine_error.h"
#include "posix/quoted.h"
#include "remote_connection.h"
#include "session.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace engine {
namespace {

using platform::Quoted;

void CheckFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // Given the error code, a failed lookup counts as a missing folder instead of throwing a
    // filesystem exception.
    if (!std::filesystem::is_directory(folder, error))
        throw EngineError("A pasta do banco de dados " + Quoted(folder) + " não existe.");
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        throw EngineError("A pasta do banco de dados " + Quoted(folder) +
                          " não pode ser lida: " + std::strerror(errno));
    (void)::closedir(listing); // only opened to see it can be read
}

} // namespace

Database::Database(Session& session, std::string name) : session_(session), name_(std::move(name)) {}

Database::~Database() { Close(); }

std::filesystem::path Database::Folder() const {
    return directory_.empty() ? std::filesystem::current_path() : directory_;
}

void Database::Open() {
    if (connected_)
        return;
    session_.Open();
    if (session_.SessionType() == SessionKind::Remote)
        remote_ = std::make_unique<RemoteConnection>(session_.Login(), remote_database_);
    else
        CheckFolder(Folder());
    // An empty directory_, the working directory, is checked above but not marked in use.
    if (!remote_ && !directory_.empty())
        use_ = platform::FolderUse::Shared(directory_);
    connected_ = true;
}

// Leaves the session open and never touches session_: Tdm declares dblocal before both sessions,
// so they are destroyed first.
void Database::Close() {
    remote_.reset();
    use_.reset();
    connected_ = false;
}

int Database::ServerVersion() const { return remote_ ? remote_->ServerVersion() : 0; }

} // namespace engine
