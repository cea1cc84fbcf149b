/*
 * Keeps a session's state: type, login, passwords and whether it is active. Opening only pings the
 * server of a remote session, leaving the actual login to each database.
 */
#include "session.h"

#include "engine_error.h"
#include "remote_connection.h"

namespace engine {

Session::Session(std::string name) : name_(std::move(name)) {}

void Session::Open() {
    if (active_)
        return;
    if (kind_ == SessionKind::Remote)
        PingServer(login_);
    active_ = true;
}

void Session::Close() { active_ = false; }

void Session::AddPassword(std::string password) { passwords_.push_back(std::move(password)); }

void Session::PrivateDir(std::filesystem::path folder) { private_dir_ = std::move(folder); }

void Session::SessionType(SessionKind kind) {
    // Setting the current kind again is accepted even while open.
    if (active_ && kind != kind_)
        throw EngineError("O tipo da sessão " + name_ + " não pode mudar com a sessão aberta.");
    kind_ = kind;
}

} // namespace engine
