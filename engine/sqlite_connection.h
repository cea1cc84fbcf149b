#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqliteStatement;

// One connection to an SQLCipher database file. Errors carry the library's own explanation.
class SqliteConnection {
public:
    enum class Mode { ReadOnly, ReadWrite, Create };

    SqliteConnection(const std::filesystem::path& file, Mode mode);
    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&&) = delete;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    // Opens the file with no key, then with each password in turn, and returns the first
    // connection that can read it. Fails when none can.
    static SqliteConnection OpenWithPasswords(const std::filesystem::path& file, Mode mode,
                                              const std::vector<std::string>& passwords);

    void Key(const std::string& key);
    // Re-encrypts the whole file with a new key; only for a file opened with a key.
    void Rekey(const std::string& key);
    bool Keyed() const { return keyed_; }
    void Execute(const std::string& sql);
    SqliteStatement Prepare(const std::string& sql);
    [[noreturn]] void Fail(const std::string& what) const;

private:
    // False when the file is not a database readable with the current key.
    bool Readable();

    std::filesystem::path file_;
    sqlite3* handle_ = nullptr;
    bool keyed_ = false;
};

class SqliteStatement {
public:
    enum class Kind { Integer, Float, Text, Blob, Null };

    SqliteStatement(SqliteConnection& connection, sqlite3* handle, const std::string& sql);
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Advances to the next row; false when there is none.
    bool Step();
    int ColumnCount() const;
    Kind ColumnKind(int column) const;
    std::string ColumnText(int column) const;
    std::int64_t ColumnInteger(int column) const;

    void BindText(int parameter, const std::string& value);
    void BindInteger(int parameter, std::int64_t value);
    void BindNull(int parameter);

private:
    void CheckBind(int result);

    SqliteConnection* connection_;
    sqlite3_stmt* statement_ = nullptr;
};

// An SQL identifier in double quotes, with inner quotes doubled.
std::string QuoteIdentifier(const std::string& name);

} // namespace engine
