#include "remote_connection.h"

#include "engine_error.h"

#include <libpq-fe.h>
#include <vector>

namespace engine {
namespace {

// Connection parameters as separate pairs; empty values are left out so the library's defaults
// apply. A server that does not answer is given up on after 5 seconds instead of freezing the
// program.
class Parameters {
public:
    Parameters(const RemoteLogin& login, const std::string& database) {
        const std::pair<const char*, std::string> pairs[] = {{"hostaddr", login.address},
                                                             {"host", login.host},
                                                             {"port", std::to_string(login.port)},
                                                             {"user", login.user},
                                                             {"password", login.password},
                                                             {"dbname", database},
                                                             {"connect_timeout", "5"},
                                                             {"application_name", "Gerenciador de BACKUP"}};
        for (const auto& [keyword, value] : pairs) {
            if (value.empty())
                continue;
            keywords_.push_back(keyword);
            stored_.push_back(value);
        }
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

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

std::string DescribeServer(const RemoteLogin& login) {
    const std::string& name = !login.address.empty() ? login.address : login.host;
    return (name.empty() ? std::string("localhost") : name) + ":" + std::to_string(login.port);
}

void PingServer(const RemoteLogin& login) {
    Parameters parameters(login, "");
    switch (PQpingParams(parameters.Keywords(), parameters.Values(), 0)) {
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
    connection_ = PQconnectdbParams(parameters.Keywords(), parameters.Values(), 0);
    if (connection_ != nullptr && PQstatus(connection_) == CONNECTION_OK)
        return;
    const std::string why = connection_ != nullptr ? Trimmed(PQerrorMessage(connection_)) : "sem memória";
    PQfinish(connection_);
    throw EngineError("Não foi possível abrir o banco de dados «" + database + "» no servidor " +
                      DescribeServer(login) + ": " + why);
}

RemoteConnection::~RemoteConnection() { PQfinish(connection_); }

} // namespace engine
