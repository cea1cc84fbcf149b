#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

enum class SessionKind { Local, Remote };

// Where and as whom a remote session logs in.
struct RemoteLogin {
    std::string address;
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
};

// A database session: local (tables are files in folders) or remote (databases on a server). It
// keeps the table passwords registered with it and, for a remote session, the server's login.
class Session {
public:
    explicit Session(std::string name);

    const std::string& Name() const { return name_; }

    // Opening an open session changes nothing. A remote session checks that its server answers.
    void Open();
    void Close();
    bool Active() const { return active_; }

    // Later opens of protected tables in this session try the registered passwords, in order.
    void AddPassword(std::string password);
    const std::vector<std::string>& Passwords() const { return passwords_; }

    // The folder for the session's temporary files.
    void PrivateDir(std::filesystem::path folder);
    const std::filesystem::path& PrivateDir() const { return private_dir_; }

    // Local or remote; set only while the session is closed.
    void SessionType(SessionKind kind);
    SessionKind SessionType() const { return kind_; }

    void RemoteAddress(std::string address) { login_.address = std::move(address); }
    void RemoteHost(std::string host) { login_.host = std::move(host); }
    void RemotePort(int port) { login_.port = port; }
    void RemoteUser(std::string user) { login_.user = std::move(user); }
    void RemotePassword(std::string password) { login_.password = std::move(password); }
    const RemoteLogin& Login() const { return login_; }

private:
    std::string name_;
    bool active_ = false;
    std::vector<std::string> passwords_;
    std::filesystem::path private_dir_;
    SessionKind kind_ = SessionKind::Local;
    RemoteLogin login_;
};

} // namespace engine
