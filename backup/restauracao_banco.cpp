/*
 * Restores the server database held in a backup into a database created for it, leaving the one in
 * use alone. restaura_banco settles what can be settled first (the name, the dump and its
 * checksum, the name being free, the client's version), so a refusal up to there leaves nothing to
 * undo. Only then does cria_banco create the target and roda_pg_restore fill it from the
 * descriptor opened at the check. If the filling fails, the new database is dropped over the
 * connection that created it.
 */
#include "restauracao_banco.h"

#include "posix/quoted.h"
#include "posix/read_to_end.h"
#include "remote_connection.h"
#include "store/backup_store.h"

#include <QRegularExpression>
#include <stdexcept>

namespace {

// The one dump the backup's list holds.
std::string copia_do_banco_no_backup(const platform::BackupStoreView& destino, const std::string& backup) {
    // rfind with position 0 can match only at the start, so "banco/x.dump" is taken and
    // "dados/banco/x.dump" is not. The first match ends the search.
    for (const std::string& arquivo : destino.ListedFiles(backup))
        if (arquivo.rfind("banco/", 0) == 0 && arquivo.size() > 5 &&
            arquivo.compare(arquivo.size() - 5, 5, ".dump") == 0)
            return arquivo;
    throw std::runtime_error(
        "O backup " + backup +
        " não tem uma cópia do banco de dados do servidor: ele foi feito numa instalação "
        "local ou por uma versão do programa que não a fazia.");
}

} // namespace

bool pode_criar_bancos(engine::RemoteConnection& conexao) {
    // PostgreSQL lets a superuser create databases even when rolcreatedb is false, hence the OR. A
    // boolean comes back as the text "t" or "f".
    return conexao.Rows("SELECT rolcreatedb OR rolsuper FROM pg_roles WHERE rolname = current_user")
               .at(0)
               .at(0) == "t";
}

void cria_banco(engine::RemoteConnection& conexao, const BancoDoServidor& banco, const std::string& novo) {
    // Read from the database this connection is open on, so `conexao` must be connected to the
    // installation's own. The columns are used by position below.
    const auto formato =
        conexao.Rows("SELECT pg_encoding_to_char(encoding), datcollate, datctype FROM pg_database "
                     "WHERE datname = current_database()");
    if (!pode_criar_bancos(conexao))
        throw std::runtime_error("O usuário " + platform::Quoted(banco.login.user) +
                                 " não pode criar bancos de dados no servidor: dê a ele a permissão CREATEDB "
                                 "(ALTER ROLE … CREATEDB) ou restaure com o pg_restore como outro usuário. "
                                 "Nada foi alterado.");
    // CREATE DATABASE takes no bound parameters, so the name and values are quoted into the text.
    // PostgreSQL accepts an encoding or collation unlike the template's only from template0.
    conexao.Rows("CREATE DATABASE " + conexao.QuotedIdentifier(novo) + " TEMPLATE template0 ENCODING " +
                 conexao.QuotedLiteral(formato.at(0).at(0)) + " LC_COLLATE " +
                 conexao.QuotedLiteral(formato.at(0).at(1)) + " LC_CTYPE " +
                 conexao.QuotedLiteral(formato.at(0).at(2)));
}

void roda_pg_restore(const BancoDoServidor& banco, const std::string& novo, int copia) {
    const std::string programa = programa_do_postgres("pg_restore");
    // No file name is passed, so pg_restore reads the dump from its standard input. --no-password
    // makes it fail instead of waiting for a prompt nobody would answer, and --no-owner spares the
    // server from needing the roles that owned the objects.
    const auto pg_restore = inicia_cliente(
        programa,
        novo.empty() ? std::vector<std::string>{"--exit-on-error", "--no-password", "--file=/dev/null"}
                     : std::vector<std::string>{"--no-owner", "--exit-on-error", "--single-transaction",
                                                "--no-password", "--dbname=" + novo},
        banco.login, novo.empty() ? banco.nome : novo, copia);
    const platform::UniqueFd saida = pg_restore->TakeOutput();
    char resto[4096];
    // The output is discarded but must be read to its end before Wait: a child blocked on a full
    // pipe would never exit.
    platform::ReadToEnd(saida.get(), resto, sizeof(resto), [](const char*, std::size_t) {});
    const platform::ChildEnd fim = pg_restore->Wait();
    if (!fim.Succeeded())
        throw std::runtime_error(motivo_da_falha(programa, fim, banco.login));
}

bool nome_de_banco_valido(const QString& nome) {
    // Anchored at both ends: "$" alone also takes a name with a line end after it.
    static const QRegularExpression simples(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]{0,62}")));
    // One first character plus up to 62 more gives PostgreSQL's limit of 63 bytes; a longer name
    // would be cut by the server. "loja_2" passes, "2_loja" does not.
    return simples.match(nome).hasMatch();
}

QString restaura_banco(const BancoDoServidor& banco, const std::filesystem::path& destino,
                       const std::string& backup, const std::string& novo) {
    if (!nome_de_banco_valido(QString::fromStdString(novo)))
        throw std::runtime_error(platform::Quoted(novo) +
                                 " não serve de nome para o banco novo: use letras sem acento, algarismos e "
                                 "_, começando por uma letra, até 63 caracteres.");
    const platform::BackupStore aberto(destino, platform::BackupStore::Missing::Refuse);
    const std::string arquivo = copia_do_banco_no_backup(aberto, backup);
    // This same descriptor goes to pg_restore, so the file is not looked up by name again after
    // its check.
    const platform::UniqueFd copia = aberto.OpenVerifiedFile(backup, arquivo);

    engine::RemoteConnection conexao(banco.login, banco.nome);
    const std::string servidor = engine::DescribeServer(banco.login);
    if (!conexao.Rows("SELECT 1 FROM pg_database WHERE datname = $1", {novo}).empty())
        throw std::runtime_error("O banco de dados " + platform::Quoted(novo) + " já existe no servidor " +
                                 servidor + ": nada foi alterado. Escolha outro nome.");
    confere_versao(programa_do_postgres("pg_restore"), conexao.ServerVersion());
    // Outside the try on purpose: if creation fails, for instance because the name was taken since
    // the query above, the DROP below must not run on a database this call did not create.
    cria_banco(conexao, banco, novo);
    try {
        roda_pg_restore(banco, novo, copia.get());
    } catch (const std::exception& erro) {
        std::string apagado = "foi apagado";
        try {
            // Works because `conexao` is open on banco.nome: PostgreSQL refuses to drop the
            // database a session is connected to. A failure here only changes one clause of the
            // message, and the restore's own error is still reported.
            conexao.Rows("DROP DATABASE " + conexao.QuotedIdentifier(novo));
        } catch (const std::exception& outro) {
            apagado =
                std::string("não pôde ser apagado (") + outro.what() + "): apague-o antes de tentar de novo";
        }
        throw std::runtime_error("A restauração do banco de dados do backup " + backup + " em " +
                                 platform::Quoted(novo) + " falhou: " + erro.what() + ". O banco " +
                                 platform::Quoted(novo) + " que ela criou " + apagado + "; o banco " +
                                 platform::Quoted(banco.nome) + " não foi alterado.");
    }
    return QStringLiteral(
               "O banco de dados «%1» foi criado no servidor %2 com o banco de dados do backup %3. O banco "
               "«%4», que a instalação usa, não foi alterado.\nPara a instalação passar a usar o banco "
               "restaurado, feche os programas da loja e, na pasta da instalação, rode:\n"
               "  gerenciador-backup-config definir banco=%1")
        .arg(QString::fromStdString(novo), QString::fromStdString(servidor), QString::fromStdString(backup),
             QString::fromStdString(banco.nome));
}
