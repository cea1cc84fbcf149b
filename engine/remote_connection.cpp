/*
 * Talks to a PostgreSQL server through the functions that Client() supplies. Pairs turns a login
 * into one list of settings, from which Parameters builds the arrays for the library and
 * ClientEnvironment the variables for client programs. PingServer tests for an answer, while
 * RemoteConnection logs in, holds the connection and runs statements on it.
 */
#include "remote_connection.h"

#include "client_library.h"
#include "engine_error.h"
#include "posix/quoted.h"

#include <memory>
#include <vector>

namespace engine {
namespace {

struct Pair {
    const char* keyword;
    const char* variable; // the same in a client program's environment; none for the password
    std::string value;
};

// Connection parameters as separate pairs; empty values are left out so the library's defaults
// apply. A server that does not answer is given up on after 5 seconds instead of freezing the
// program.
std::vector<Pair> Pairs(const RemoteLogin& login, const std::string& database) {
    return {{"hostaddr", "PGHOSTADDR", login.address},
            {"host", "PGHOST", login.host},
            {"port", "PGPORT", std::to_string(login.port)},
            {"user", "PGUSER", login.user},
            {"password", nullptr, login.password},
            {"dbname", "PGDATABASE", database},
            {"connect_timeout", "PGCONNECT_TIMEOUT", "5"},
            {"application_name", "PGAPPNAME", "Gerenciador de BACKUP"}};
}

// Holds the null-terminated keyword and value arrays the library expects, matched by index. A copy
// would keep pointers into the original's strings, so an instance has to be used where it was
// built.
class Parameters {
public:
    Parameters(const RemoteLogin& login, const std::string& database) {
        for (const auto& [keyword, variable, value] : Pairs(login, database)) {
            if (value.empty())
                continue;
            keywords_.push_back(keyword);
            stored_.push_back(value);
        }
        // Pointers are taken only after `stored_` is full, because its growth can move the strings
        // and leave earlier pointers dangling.
        for (const auto& value : stored_)
            values_.push_back(value.c_str());
        keywords_.push_back(nullptr);
        values_.push_back(nullptr);
    }
    const char* const* Keywords() const { return keywords_.data(); }
    const char* const* Values() const { return values_.data(); }

private:
    std::vector<const char*> keywords_;
    std::vector<std::string> stored_;
    std::vector<const char*> values_;
};

// Library messages usually end in a newline, which would break the sentence built around them.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

std::vector<std::string> ClientEnvironment(const RemoteLogin& login, const std::string& database) {
    std::vector<std::string> environment;
    // The password's null variable is what keeps it out; port 5432 gives the entry PGPORT=5432.
    for (const auto& [keyword, variable, value] : Pairs(login, database))
        if (variable != nullptr && !value.empty())
            environment.push_back(std::string(variable) + "=" + value);
    return environment;
}

std::string DescribeServer(const RemoteLogin& login) {
    // The address wins over the host. Host "db1" alone with port 5432 gives db1:5432, and with
    // both names empty it reads localhost:5432.
    const std::string& name = !login.address.empty() ? login.address : login.host;
    return (name.empty() ? std::string("localhost") : name) + ":" + std::to_string(login.port);
}

void PingServer(const RemoteLogin& login) {
    // Parameters drops the empty database name, and the ping's answer does not depend on a valid
    // user or password.
    Parameters parameters(login, "");
    switch (Client().PQpingParams(parameters.Keywords(), parameters.Values(), 0)) {
    case PQPING_OK:
        return;
    case PQPING_REJECT:
        throw EngineError("O servidor de banco de dados em " + DescribeServer(login) +
                          " não está aceitando conexões no momento.");
    case PQPING_NO_ATTEMPT:
        throw EngineError("Os dados de conexão com o servidor de banco de dados em " + DescribeServer(login) +
                          " são inválidos.");
    case PQPING_NO_RESPONSE:
        break;
    }
    throw EngineError("Não foi possível contatar o servidor de banco de dados em " + DescribeServer(login) +
                      ".");
}

RemoteConnection::RemoteConnection(const RemoteLogin& login, const std::string& database) {
    Parameters parameters(login, database);
    const ClientLibrary& client = Client();
    connection_ = client.PQconnectdbParams(parameters.Keywords(), parameters.Values(), 0);
    if (connection_ != nullptr && client.PQstatus(connection_) == CONNECTION_OK)
        return;
    // The message belongs to the connection, so it is copied before PQfinish frees it. The
    // destructor does not run when the constructor throws, which is why the release happens here;
    // PQfinish accepts null.
    const std::string why =
        connection_ != nullptr ? Trimmed(client.PQerrorMessage(connection_)) : "sem memória";
    client.PQfinish(connection_);
    throw EngineError("Não foi possível abrir o banco de dados " + platform::Quoted(database) +
                      " no servidor " + DescribeServer(login) + ": " + why);
}

// Made only once the library was loaded: Client() cannot throw here.
RemoteConnection::~RemoteConnection() { Client().PQfinish(connection_); }

int RemoteConnection::ServerVersion() const { return Client().PQserverVersion(connection_); }

std::vector<std::vector<std::string>> RemoteConnection::Rows(const std::string& sql,
                                                             const std::vector<std::string>& parameters) {
    std::vector<const char*> values;
    for (const auto& value : parameters)
        values.push_back(value.c_str());
    const ClientLibrary& client = Client();
    // PQclear releases the result on each way out, including the throw below. Null types let the
    // server infer them, null lengths fit text values, and the final 0 asks for text results.
    const std::unique_ptr<PGresult, decltype(client.PQclear)> result(
        client.PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                            nullptr, nullptr, 0),
        client.PQclear);
    // A null result, as when memory runs out, counts as a fatal error.
    const ExecStatusType status = result ? client.PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw EngineError("O servidor de banco de dados recusou um pedido: " +
                          Trimmed(client.PQerrorMessage(connection_)));
    // A command without rows gives an empty vector. SQL NULL comes out as empty text, the same as
    // an empty string.
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(client.PQntuples(result.get())));
    for (int row = 0; row < client.PQntuples(result.get()); ++row)
        for (int column = 0; column < client.PQnfields(result.get()); ++column)
            rows[static_cast<std::size_t>(row)].emplace_back(client.PQgetvalue(result.get(), row, column));
    return rows;
}

namespace {

std::string Escaped(pg_conn* connection, const std::string& text, bool identifier) {
    const ClientLibrary& client = Client();
    // The connection is needed because escaping depends on its encoding. The library adds the
    // surrounding quotes itself: o'k as a literal becomes 'o''k'.
    char* escaped = identifier ? client.PQescapeIdentifier(connection, text.c_str(), text.size())
                               : client.PQescapeLiteral(connection, text.c_str(), text.size());
    if (escaped == nullptr)
        throw EngineError("O nome " + platform::Quoted(text) +
                          " não pode ser usado: " + Trimmed(client.PQerrorMessage(connection)));
    // Copied first, since the buffer is the library's and must go back through PQfreemem.
    std::string quoted(escaped);
    client.PQfreemem(escaped);
    return quoted;
}

} // namespace

std::string RemoteConnection::QuotedIdentifier(const std::string& name) const {
    return Escaped(connection_, name, true);
}

std::string RemoteConnection::QuotedLiteral(const std::string& value) const {
    return Escaped(connection_, value, false);
}

} // namespace engine
