#pragma once

#include "session.h"

#include <string>

struct pg_conn;

namespace engine {

// How the server of a login reads in messages: its address or host name, and port.
std::string DescribeServer(const RemoteLogin& login);

// Checks that the server of the login answers, without logging in.
void PingServer(const RemoteLogin& login);

// A logged-in connection to one database on a PostgreSQL server, kept while it lives. The login
// goes to the library as separate keyword/value pairs, so no value can add connection options.
class RemoteConnection {
public:
    RemoteConnection(const RemoteLogin& login, const std::string& database);
    RemoteConnection(const RemoteConnection&) = delete;
    RemoteConnection& operator=(const RemoteConnection&) = delete;
    ~RemoteConnection();

private:
    pg_conn* connection_ = nullptr;
};

} // namespace engine
