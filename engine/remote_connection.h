#pragma once

#include "session.h"

#include <string>
#include <vector>

struct pg_conn;

namespace engine {

// How the server of a login reads in messages: its address or host name, and port.
std::string DescribeServer(const RemoteLogin& login);

// Checks that the server of the login answers, without logging in.
void PingServer(const RemoteLogin& login);

// The same login for a PostgreSQL client program (pg_dump, pg_restore) as "NAME=value" entries
// of its environment, which the library reads as plain values: address, host, port, user, the
// database, the connect timeout and the program's name. The password is never among them.
std::vector<std::string> ClientEnvironment(const RemoteLogin& login, const std::string& database);

// A logged-in connection to one database on a PostgreSQL server, kept while it lives. The login
// goes to the library as separate keyword/value pairs, so no value can add connection options.
class RemoteConnection {
public:
    RemoteConnection(const RemoteLogin& login, const std::string& database);
    RemoteConnection(const RemoteConnection&) = delete;
    RemoteConnection& operator=(const RemoteConnection&) = delete;
    ~RemoteConnection();

    // The server's version as the library gives it: 150010 for 15.10.
    int ServerVersion() const;
    // Runs `sql` with `parameters` as $1, $2...: values never become part of the statement.
    // Returns the rows as texts. Throws EngineError with the server's reason.
    std::vector<std::vector<std::string>> Rows(const std::string& sql,
                                               const std::vector<std::string>& parameters = {});
    // An identifier (a database's name) quoted for a statement.
    std::string QuotedIdentifier(const std::string& name) const;
    // A value quoted as a literal, for the statements that take no parameters (CREATE DATABASE).
    std::string QuotedLiteral(const std::string& value) const;

private:
    pg_conn* connection_ = nullptr;
};

} // namespace engine
