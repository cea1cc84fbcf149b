#pragma once

#include <libpq-fe.h>

namespace engine {

// The functions of the PostgreSQL client library the engine calls. The library is loaded the
// first time a server is reached, not at start: a local installation never loads it and the
// two dozen libraries it brings (Kerberos, LDAP, TLS), and the window appears sooner.
struct ClientLibrary {
    decltype(&::PQpingParams) PQpingParams;
    decltype(&::PQconnectdbParams) PQconnectdbParams;
    decltype(&::PQstatus) PQstatus;
    decltype(&::PQerrorMessage) PQerrorMessage;
    decltype(&::PQfinish) PQfinish;
    decltype(&::PQserverVersion) PQserverVersion;
    decltype(&::PQexecParams) PQexecParams;
    decltype(&::PQresultStatus) PQresultStatus;
    decltype(&::PQntuples) PQntuples;
    decltype(&::PQnfields) PQnfields;
    decltype(&::PQgetvalue) PQgetvalue;
    decltype(&::PQclear) PQclear;
    decltype(&::PQescapeIdentifier) PQescapeIdentifier;
    decltype(&::PQescapeLiteral) PQescapeLiteral;
    decltype(&::PQfreemem) PQfreemem;
};

// The loaded library. Throws EngineError, saying what to install, where it cannot be loaded.
const ClientLibrary& Client();

} // namespace engine
