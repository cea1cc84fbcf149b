/*
 * Streams the database's dump into a backup through a pg_dump child process. Start picks the
 * program, compares its version with the server's and launches it, handing its output to the
 * caller; the process itself stays in pg_dump_, where Stop can kill it and Finish waits for it.
 * Only Finish tells whether the dump succeeded, so the output read until then is not yet known to
 * be whole. The free function confere_copia_do_banco makes the same version check ahead of time
 * and adds one on reading rights.
 */
#include "copia_banco.h"

#include "posix/quoted.h"
#include "remote_connection.h"
#include "store/backup_error.h"

#include <algorithm>

CopiaDoBanco::CopiaDoBanco(BancoDoServidor banco) : banco_(std::move(banco)) {}

CopiaDoBanco::~CopiaDoBanco() = default;

std::string CopiaDoBanco::Folder() const { return "banco"; }

// The database's name, a folder separator in it replaced.
std::string CopiaDoBanco::FileName() const {
    std::string nome = banco_.nome;
    // A slash would make the name a path below the folder: "loja/centro" becomes
    // "loja_centro.dump".
    std::replace(nome.begin(), nome.end(), '/', '_');
    return nome + ".dump";
}

std::string CopiaDoBanco::Description() const { return "a cópia do banco de dados do servidor"; }

std::string CopiaDoBanco::falhou(const std::string& motivo) const {
    return "A cópia do banco de dados " + platform::Quoted(banco_.nome) + " do servidor " +
           engine::DescribeServer(banco_.login) + " falhou: " + motivo + ". O backup não foi concluído.";
}

platform::UniqueFd CopiaDoBanco::Start() {
    try {
        programa_ = programa_do_postgres("pg_dump");
        // The data module's open connection told the server's version: no second wait for it.
        confere_versao(programa_, banco_.versao_servidor != 0
                                      ? banco_.versao_servidor
                                      : engine::RemoteConnection(banco_.login, banco_.nome).ServerVersion());
        // One snapshot of the whole database (pg_dump's own), never a prompt for a password.
        pg_dump_ = inicia_cliente(programa_, {"--format=custom", "--no-password"}, banco_.login, banco_.nome);
    } catch (const std::system_error& erro) {
        // std::system_error derives from std::exception, so its handler has to come first to word
        // a launch failure with the program's name.
        throw platform::BackupError(
            falhou("o programa " + programa_ + " não pôde ser iniciado (" + erro.code().message() + ")"));
    } catch (const std::exception& erro) {
        throw platform::BackupError(falhou(erro.what()));
    }
    return pg_dump_->TakeOutput();
}

void CopiaDoBanco::Stop() noexcept {
    // The pointer is null until Start has launched the program and again after Finish, and there
    // is nothing to kill then.
    if (pg_dump_)
        pg_dump_->Kill();
}

void CopiaDoBanco::Finish() {
    const platform::ChildEnd fim = pg_dump_->Wait();
    // Dropped before the outcome is judged, so a Stop after a failed dump finds no process.
    pg_dump_.reset();
    if (!fim.Succeeded())
        throw platform::BackupError(falhou(motivo_da_falha(programa_, fim, banco_.login)));
}

std::string confere_copia_do_banco(const BancoDoServidor& banco) {
    const std::string programa = programa_do_postgres("pg_dump");
    engine::RemoteConnection conexao(banco.login, banco.nome);
    confere_versao(programa, conexao.ServerVersion());
    // What pg_dump reads: the rows of every table and the state of every sequence.
    const auto sem_leitura = conexao.Rows(
        "SELECT n.nspname || '.' || c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'p', 'S') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
        "AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE 'pg\\_temp%' "
        "AND (NOT has_schema_privilege(n.oid, 'USAGE') OR NOT has_table_privilege(c.oid, 'SELECT')) "
        "ORDER BY 1");
    // A row is a table or sequence the user lacks SELECT on, or whose schema they lack USAGE on;
    // no rows means pg_dump may read them all.
    if (sem_leitura.empty())
        return programa;
    std::string nomes;
    for (const auto& linha : sem_leitura)
        nomes += (nomes.empty() ? "" : ", ") + linha.at(0);
    throw std::runtime_error("O usuário " + platform::Quoted(banco.login.user) + " não pode ler " +
                             (sem_leitura.size() == 1 ? "a tabela " : "as tabelas ") + nomes + " do banco «" +
                             banco.nome + "»: o backup não conseguiria copiar o banco de dados do servidor.");
}
