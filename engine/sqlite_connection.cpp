/*
 * Wraps SQLite so that handles and statements are released automatically and failures become
 * EngineError in the operator's words. OpenWithPasswords finds the way into a file by trying it
 * without a key, then with each password, using Readable as the test. Prepare gives a
 * SqliteStatement, which is bound, stepped and read column by column, and which reports errors
 * through the connection it came from. That connection must therefore outlive its statements and
 * not be moved while they are in use.
 */
#include "sqlite_connection.h"

#include "engine_error.h"
#include "posix/quoted.h"

#include <cerrno>
#include <sqlite3.h>
#include <utility>

namespace engine {
namespace {

using platform::Quoted;

int OpenFlags(SqliteConnection::Mode mode) {
    switch (mode) {
    case SqliteConnection::Mode::ReadOnly:
        return SQLITE_OPEN_READONLY;
    case SqliteConnection::Mode::ReadWrite:
        return SQLITE_OPEN_READWRITE;
    case SqliteConnection::Mode::Create:
        break;
    }
    return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
}

// The library's failure in the operator's words; its own English text only for the rare codes,
// after their number, for whoever gives support.
std::string Reason(sqlite3* handle, int code) {
    // The low byte is the primary code: 266, a read failure, masked with 0xff gives 10, which is
    // SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
        return "o arquivo está danificado";
    case SQLITE_NOTADB:
        return "o arquivo não é uma tabela";
    case SQLITE_CANTOPEN: {
        // SQLite says only that it could not open the file, so the system's errno tells the causes
        // apart. The handle is null when there was no memory for it.
        const int system = handle != nullptr ? sqlite3_system_errno(handle) : 0;
        if (system == ENOENT || system == ENOTDIR)
            return "o arquivo ou a sua pasta não existe";
        if (system == EACCES || system == EPERM)
            return "sem permissão de acesso";
        if (system == EISDIR)
            return "é uma pasta, não um arquivo";
        return "o arquivo não pode ser aberto";
    }
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return "sem permissão de acesso";
    case SQLITE_READONLY:
        return "o arquivo aceita só leitura";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "o arquivo está em uso por outro programa";
    case SQLITE_IOERR:
        return "erro de leitura ou gravação no disco";
    case SQLITE_FULL:
        return "o disco está cheio";
    case SQLITE_NOMEM:
        return "sem memória";
    default:
        break;
    }
    return "erro " + std::to_string(code) + " da biblioteca de tabelas (" +
           (handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(code)) + ")";
}

} // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file, Mode mode) : file_(file) {
    const int result =
        sqlite3_open_v2(file.c_str(), &handle_, OpenFlags(mode) | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually returns a handle even on failure. It is read for the reason and then closed
    // here, as the destructor does not run after a throwing constructor.
    if (result != SQLITE_OK) {
        const std::string why = Reason(handle_, result);
        sqlite3_close(handle_);
        handle_ = nullptr;
        throw EngineError("Não foi possível abrir o arquivo " + Quoted(file) + ": " + why + ".");
    }
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : file_(std::move(other.file_)), handle_(std::exchange(other.handle_, nullptr)), keyed_(other.keyed_) {}

// Closing null does nothing, which covers a moved-from object. SQLite refuses to close while a
// statement is unfinalized.
SqliteConnection::~SqliteConnection() { sqlite3_close(handle_); }

// Each password gets a new connection, since a key has to be set before the first read of the
// file. An unprotected file returns before the list is looked at.
SqliteConnection SqliteConnection::OpenWithPasswords(const std::filesystem::path& file, Mode mode,
                                                     const std::vector<std::string>& passwords) {
    SqliteConnection plain(file, mode);
    if (plain.Readable())
        return plain;
    for (const std::string& password : passwords) {
        SqliteConnection keyed(file, mode);
        keyed.Key(password);
        if (keyed.Readable())
            return keyed;
    }
    throw EngineError("O arquivo " + Quoted(file) +
                      " não é uma tabela válida, ou é protegido por uma senha que não está registrada.");
}

// A wrong key is not noticed here, only when the file is first read, so a caller has to follow
// with Readable.
void SqliteConnection::Key(const std::string& key) {
    if (sqlite3_key(handle_, key.data(), static_cast<int>(key.size())) != SQLITE_OK)
        Fail("Não foi possível aplicar a senha ao arquivo " + Quoted(file_));
    keyed_ = true;
}

void SqliteConnection::Rekey(const std::string& key) {
    if (sqlite3_rekey(handle_, key.data(), static_cast<int>(key.size())) != SQLITE_OK)
        Fail("Não foi possível trocar a senha do arquivo " + Quoted(file_));
}

// SQLite opens files lazily, so this query is what forces the header to be read. An empty file
// counts as a valid database and gives one row holding 0. Only SQLITE_NOTADB, which a wrong key
// also causes, returns false; a locked file throws instead of passing for a bad password.
bool SqliteConnection::Readable() {
    sqlite3_stmt* probe = nullptr;
    int result = sqlite3_prepare_v2(handle_, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if (result == SQLITE_NOTADB)
        return false;
    if (result != SQLITE_ROW)
        Fail("Não foi possível ler o arquivo " + Quoted(file_));
    return true;
}

void SqliteConnection::Execute(const std::string& sql) {
    if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail("Não foi possível alterar o arquivo " + Quoted(file_));
}

SqliteStatement SqliteConnection::Prepare(const std::string& sql) {
    return SqliteStatement(*this, handle_, sql);
}

void SqliteConnection::Fail(const std::string& what) const {
    throw EngineError(what + ": " + Reason(handle_, sqlite3_extended_errcode(handle_)) + ".");
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, sqlite3* handle, const std::string& sql)
    : connection_(&connection) {
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
        connection.Fail("Não foi possível consultar a tabela");
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : connection_(other.connection_), statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

// Columns may be read only after true. False means the statement has finished, which for a change
// that returns no rows is the first call.
bool SqliteStatement::Step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result != SQLITE_DONE)
        connection_->Fail("Não foi possível ler a tabela");
    return false;
}

int SqliteStatement::ColumnCount() const { return sqlite3_column_count(statement_); }

// Ask before ColumnText or ColumnInteger, since a conversion there leaves the reported type
// undefined.
SqliteStatement::Kind SqliteStatement::ColumnKind(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
        return Kind::Integer;
    case SQLITE_FLOAT:
        return Kind::Float;
    case SQLITE_TEXT:
        return Kind::Text;
    case SQLITE_BLOB:
        return Kind::Blob;
    default:
        return Kind::Null;
    }
}

std::string SqliteStatement::ColumnText(int column) const {
    // The text is fetched before its size, because fetching can convert the value and change the
    // byte count. Using the size keeps embedded zero bytes.
    const auto* text = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                           : std::string();
}

std::int64_t SqliteStatement::ColumnInteger(int column) const {
    return sqlite3_column_int64(statement_, column);
}

// Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, so `value` need not
// outlive the call.
void SqliteStatement::BindText(int parameter, const std::string& value) {
    CheckBind(sqlite3_bind_text(statement_, parameter, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
}

void SqliteStatement::BindInteger(int parameter, std::int64_t value) {
    CheckBind(sqlite3_bind_int64(statement_, parameter, value));
}

void SqliteStatement::BindNull(int parameter) { CheckBind(sqlite3_bind_null(statement_, parameter)); }

void SqliteStatement::CheckBind(int result) {
    if (result != SQLITE_OK)
        connection_->Fail("Não foi possível preparar a alteração da tabela");
}

// Doubling inner quotes keeps the name in one piece: a"b becomes "a""b".
std::string QuoteIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char letter : name) {
        if (letter == '"')
            quoted += '"';
        quoted += letter;
    }
    return quoted + '"';
}

} // namespace engine
