#include "comandos.h"

#include "campos_path.h"
#include "database.h"
#include "remote_connection.h"
#include "senhas_tabelas.h"
#include "session.h"
#include "table.h"
#include "table_writer.h"
#include "udm.h"
#include "valor_campo.h"

#include <QDir>

namespace comandos {
namespace {

const std::string nome_tabela = "path";

std::filesystem::path arquivo_tabela(const std::filesystem::path& pasta) {
    return pasta / (nome_tabela + ".db");
}

// The settings table opened as the program opens it: a local session with the table passwords.
class TabelaPath {
public:
    explicit TabelaPath(const std::filesystem::path& pasta) {
        for (auto& senha : senhas_tabelas())
            sessao.AddPassword(std::move(senha));
        banco.Directory(pasta);
        tabela.Open();
    }
    QString texto(const char* campo) {
        return QString::fromStdString(tabela.FieldByName(campo).DisplayText());
    }

private:
    engine::Session sessao{"slocal"};
    engine::Database banco{sessao, "dblocal"};
    engine::Table tabela{banco, nome_tabela, campos_path()};
};

} // namespace

int criar(const std::filesystem::path& pasta, bool protegida, QTextStream& saida) {
    const std::optional<std::string> senha =
        protegida ? std::optional(senhas_tabelas().front()) : std::nullopt;
    engine::CreateTableFile(arquivo_tabela(pasta), nome_tabela, campos_path(), senha);
    saida << QStringLiteral("Tabela criada: %1%2\n")
                 .arg(QString::fromStdString(arquivo_tabela(pasta).string()),
                      protegida ? QStringLiteral(" (protegida)") : QString());
    return Sucesso;
}

int definir(const std::filesystem::path& pasta, const QStringList& atribuicoes, QTextStream& saida) {
    std::vector<engine::FieldAssignment> valores;
    for (const QString& atribuicao : atribuicoes)
        valores.push_back(le_atribuicao(atribuicao, campos_path()));
    engine::WriteFirstRecord(arquivo_tabela(pasta), nome_tabela, senhas_tabelas(), valores);
    saida << QStringLiteral("%1 campo(s) alterado(s).\n").arg(valores.size());
    return Sucesso;
}

int mostrar(const std::filesystem::path& pasta, QTextStream& saida) {
    TabelaPath tabela(pasta);
    for (const char* campo : {"dados", "local", "ipserver", "hostserver", "banco", "portabanco", "user"})
        saida << QStringLiteral("%1 = \"%2\"\n")
                     .arg(QString::fromLatin1(campo).leftJustified(10), tabela.texto(campo));
    const bool tem_senha = !tabela.texto("pw").isEmpty();
    saida << QStringLiteral("pw         = %1\n")
                 .arg(tem_senha ? QStringLiteral("(definida)") : QStringLiteral("(vazia)"));
    return Sucesso;
}

int verificar(const std::filesystem::path& pasta, QTextStream& saida) {
    if (!QDir::setCurrent(QString::fromStdString(pasta.string())))
        throw std::runtime_error("A pasta «" + pasta.string() + "» não existe.");
    Tdm modulo;
    modulo.Loaded();
    modulo.DataModuleCreate();
    saida << QStringLiteral("A tabela path abre normalmente.\n");
    if (modulo.sessao.SessionType() == engine::SessionKind::Local)
        saida << QStringLiteral("Conexão local: a pasta de dados «%1» abre normalmente.\n")
                     .arg(QString::fromStdString(modulo.dbdados.Directory().string()));
    else
        saida << QStringLiteral("Conexão remota: o banco de dados «%1» em %2 abre normalmente.\n")
                     .arg(QString::fromStdString(modulo.dbdados.RemoteDatabase()),
                          QString::fromStdString(engine::DescribeServer(modulo.sessao.Login())));
    return Sucesso;
}

} // namespace comandos
