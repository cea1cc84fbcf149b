#pragma once

#include "posix/folder_use.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class RemoteConnection;
class Session;

// A database of a session: the tables in a folder for a local session, a named database on the
// server for a remote one.
class Database {
public:
    Database(Session& session, std::string name);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    const std::string& Name() const { return name_; }
    Session& GetSession() const { return session_; }

    // The folder of a local database; empty stands for the process's current working directory.
    void Directory(std::filesystem::path folder) { directory_ = std::move(folder); }
    const std::filesystem::path& Directory() const { return directory_; }
    std::filesystem::path Folder() const;

    // The database on the server of a remote session.
    void RemoteDatabase(std::string name) { remote_database_ = std::move(name); }
    const std::string& RemoteDatabase() const { return remote_database_; }

    // Opens the session too if needed. Fails when the folder or the server database cannot be
    // reached or read; a remote database stays logged in until it is closed, and a local one
    // named by its folder tells it is in use (FolderUse) until then.
    void Open();
    void Close();
    bool Connected() const { return connected_; }
    // The server's version (150010 for 15.10) while a remote database is open; else 0.
    int ServerVersion() const;

private:
    Session& session_;
    std::string name_;
    std::filesystem::path directory_;
    std::string remote_database_;
    std::unique_ptr<RemoteConnection> remote_;
    std::optional<platform::FolderUse> use_;
    bool connected_ = false;
};

} // namespace engine
