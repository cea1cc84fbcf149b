#pragma once

#include "session.h"
#include "system/child_process.h"

#include <memory>
#include <string>
#include <vector>

// The server's database as the installation reaches it: the data module's login and the
// database `banco`, and the server's version as the open data module read it (0: not known).
struct BancoDoServidor {
    engine::RemoteLogin login;
    std::string nome;
    int versao_servidor = 0;
};

// The PostgreSQL client programs (pg_dump, pg_restore), run with the installation's login: the
// password goes to them in a private file in memory, handed over as an open descriptor, never in
// a command line, an environment or a file on a disk.

// The newest installed client program `nome`. Throws std::runtime_error, in Portuguese, when
// there is none.
std::string programa_do_postgres(const std::string& nome);

// The major version of a client program (15 for 15.10). Throws std::runtime_error.
int versao_do_programa(const std::string& programa);

// Refuses a client program older than the server (`versao_servidor` as the library gives it,
// 160002 for 16.2): it cannot read a newer server's database. Throws std::runtime_error.
void confere_versao(const std::string& programa, int versao_servidor);

// Starts `programa` with `argumentos` for the database `banco` of the login's server; its input
// is `entrada` when open.
std::unique_ptr<platform::ChildProcess> inicia_cliente(const std::string& programa,
                                                       const std::vector<std::string>& argumentos,
                                                       const engine::RemoteLogin& login,
                                                       const std::string& banco, int entrada = -1);

// Why a client program failed, in Portuguese, from how it ended and what it wrote: for the
// login's user, ending with the program's own first error line.
std::string motivo_da_falha(const std::string& programa, const platform::ChildEnd& fim,
                            const engine::RemoteLogin& login);
