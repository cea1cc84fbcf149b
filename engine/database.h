#pragma once

#include <filesystem>
#include <string>

namespace engine {

class Session;

// A database of a session: the tables in a folder, for a local session.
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

    // Opens the session too if needed. Fails when the folder cannot be reached or read.
    void Open();
    void Close();
    bool Connected() const { return connected_; }

private:
    Session& session_;
    std::string name_;
    std::filesystem::path directory_;
    bool connected_ = false;
};

} // namespace engine
