/*
 * Carries out the commands that create, fill, show, check and re-protect the settings table of a
 * folder. Creating, changing and re-protecting go through engine functions given the path of the
 * table's file, showing opens the table in a session of its own, and checking runs the program's
 * data module. The commands share senhas_tabelas(), whose first entry is the password that
 * protects a table. Each writes its report to `saida` and returns Sucesso; a failure leaves as an
 * exception for the caller to turn into an exit code.
 */
#include "comandos.h"

#include "campos_path.h"
#include "copia_banco.h"
#include "copy/folder_scan.h"
#include "database.h"
#include "passos_backup.h"
#include "posix/quoted.h"
#include "remote_connection.h"
#include "senhas_tabelas.h"
#include "session.h"
#include "system/hidden_input.h"
#include "system/private_file.h"
#include "table.h"
#include "table_writer.h"
#include "udm.h"
#include "valor_campo.h"

#include <QDir>

namespace comandos {
namespace {

const std::string nome_tabela = "path";

// For the folder /srv/gb this gives /srv/gb/path.db. Creating, changing and re-protecting all take
// the path from here, so they agree on the file.
std::filesystem::path arquivo_tabela(const std::filesystem::path& pasta) {
    return pasta / (nome_tabela + ".db");
}

// The settings table opened as the program opens it: a local session with the table passwords.
class TabelaPath {
public:
    // The passwords and the folder are set before Open(), which needs the folder to find the table
    // and a password to read a protected one.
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
    // The order of these members matters: the database is built on the session and the table on
    // the database, and destruction runs the other way, so neither outlives what it refers to.
    engine::Session sessao{"slocal"};
    engine::Database banco{sessao, "dblocal"};
    engine::Table tabela{banco, nome_tabela, campos_path()};
};

} // namespace

int criar(const std::filesystem::path& pasta, bool protegida, QTextStream& saida) {
    // front() requires at least one configured password. Without --protegida the list is not
    // consulted and the table is created with no password.
    const std::optional<std::string> senha =
        protegida ? std::optional(senhas_tabelas().front()) : std::nullopt;
    const std::filesystem::path arquivo = arquivo_tabela(pasta);
    engine::CreateTableFile(arquivo, nome_tabela, campos_path(), senha);
    // This needs the file to exist already. The result decides the message below: a group name
    // means mode 0640, no value means 0600.
    const auto grupo = platform::KeepPrivate(arquivo, GB_GRUPO_OPERADORES);
    saida << QStringLiteral("Tabela criada: %1%2\n")
                 .arg(QString::fromStdString(arquivo.string()),
                      protegida ? QStringLiteral(" (protegida)") : QString());
    saida << (grupo ? QStringLiteral(
                          "Só o dono pode alterá-la, e só o dono e o grupo %1 podem lê-la (modo 0640).\n")
                          .arg(QString::fromStdString(*grupo))
                    : QStringLiteral("Só o dono pode lê-la e alterá-la (modo 0600).\n"));
    return Sucesso;
}

int definir(const std::filesystem::path& pasta, const QStringList& atribuicoes, QTextStream& saida) {
    std::vector<engine::FieldAssignment> valores;
    // Every assignment is read before the write that follows, so a wrong one throws here and
    // leaves the table untouched. The prompt runs only for a value given as "-".
    for (const QString& atribuicao : atribuicoes)
        valores.push_back(le_atribuicao(atribuicao, campos_path(), [](const QString& campo) {
            return QString::fromStdString(
                platform::ReadHiddenLine("Valor de " + campo.toStdString() + " (não aparece na tela): "));
        }));
    engine::WriteFirstRecord(arquivo_tabela(pasta), nome_tabela, senhas_tabelas(), valores);
    saida << (valores.size() == 1 ? QStringLiteral("1 campo alterado.\n")
                                  : QStringLiteral("%1 campos alterados.\n").arg(valores.size()));
    return Sucesso;
}

int mostrar(const std::filesystem::path& pasta, QTextStream& saida) {
    TabelaPath tabela(pasta);
    // The names are padded to 10 characters, the length of "hostserver" and "portabanco", so the
    // equals signs line up.
    for (const char* campo : {"dados", "local", "ipserver", "hostserver", "banco", "portabanco", "user"})
        saida << QStringLiteral("%1 = \"%2\"\n")
                     .arg(QString::fromLatin1(campo).leftJustified(10), tabela.texto(campo));
    // Only whether pw is empty goes further than this line; its text never reaches the output.
    const bool tem_senha = !tabela.texto("pw").isEmpty();
    saida << QStringLiteral("pw         = %1\n")
                 .arg(tem_senha ? QStringLiteral("(definida)") : QStringLiteral("(vazia)"));
    return Sucesso;
}

int verificar(const std::filesystem::path& pasta, QTextStream& saida) {
    // Tdm is given no folder, so the folder to check becomes the current one first. This changes
    // the directory of the whole process.
    if (!QDir::setCurrent(QString::fromStdString(pasta.string())))
        throw std::runtime_error("A pasta " + platform::Quoted(pasta) + " não existe.");
    Tdm modulo;
    modulo.Loaded();
    modulo.DataModuleCreate();
    saida << QStringLiteral("A tabela path abre normalmente.\n");
    if (modulo.sessao.SessionType() == engine::SessionKind::Local)
        saida << QStringLiteral("Conexão local: a pasta de dados «%1» abre normalmente.\n")
                     .arg(QString::fromStdString(modulo.dbdados.Directory().string()));
    else {
        saida << QStringLiteral("Conexão remota: o banco de dados «%1» em %2 abre normalmente.\n")
                     .arg(QString::fromStdString(modulo.dbdados.RemoteDatabase()),
                          QString::fromStdString(engine::DescribeServer(modulo.sessao.Login())));
        // The dereference relies on this being the branch for a connection that is not local: the
        // backup's source must hold a database here.
        const std::string programa = confere_copia_do_banco(*origem_do_backup(modulo).banco);
        saida << QStringLiteral(
                     "O backup pode copiar o banco de dados do servidor: %1 é recente o bastante e "
                     "o usuário lê todas as tabelas.\n")
                     .arg(QString::fromStdString(programa));
    }
    // The backup copies the folder in dados whatever the connection; it fails here as it would there.
    const std::filesystem::path origem = modulo.tblpathdados.DisplayText();
    platform::OpenSourceFolder(origem);
    saida << QStringLiteral("A pasta de dados «%1», que o backup copia, pode ser lida.\n")
                 .arg(QString::fromStdString(origem.string()));
    return Sucesso;
}

int proteger(const std::filesystem::path& pasta, QTextStream& saida) {
    // These are the passwords that may open the table as it stands. With A and B configured and C
    // from the factory, A, B and C are offered and the table ends up protected by A.
    std::vector<std::string> senhas = senhas_tabelas();
    for (auto& senha : senhas_de_fabrica())
        senhas.push_back(std::move(senha));
    engine::ChangeTablePassword(arquivo_tabela(pasta), senhas, senhas_tabelas().front());
    saida << QStringLiteral(
                 "A tabela %1 agora abre com a primeira senha de tabela do arquivo de configuração.\n")
                 .arg(QString::fromStdString(arquivo_tabela(pasta).string()));
    return Sucesso;
}

} // namespace comandos
