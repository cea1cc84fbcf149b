#pragma once

#include "cliente_postgres.h"
#include "remote_connection.h"

#include <QString>
#include <filesystem>

// Brings the server's database of the backup `backup` (dd.mm.aaaa) of the destination folder
// `destino` back as a new database `novo` on the installation's server, with pg_restore, once the
// dump, read from the disk, matches the backup's checksum list. The installation's database is
// never touched; a restore that fails takes away the database it created. Returns what the
// operator is told, which says how to switch the installation to it. Throws std::runtime_error,
// in Portuguese, when `novo` is not a plain name or exists, the backup holds no dump or it fails.
QString restaura_banco(const BancoDoServidor& banco, const std::filesystem::path& destino,
                       const std::string& backup, const std::string& novo);

// Whether the installation's login may create databases on the server.
bool pode_criar_bancos(engine::RemoteConnection& conexao);
// Creates `novo` from template0 with the installation's database's encoding and collation, so the
// dump's objects meet nothing of their own there; throws, in Portuguese, when the login may not.
void cria_banco(engine::RemoteConnection& conexao, const BancoDoServidor& banco, const std::string& novo);
// Runs pg_restore of the open dump `copia` into `novo` in one transaction, all of it or nothing,
// with the options every restore of the program uses; with `novo` empty, reads the whole dump into
// nothing, which proves it can be read to its end. Throws std::runtime_error.
void roda_pg_restore(const BancoDoServidor& banco, const std::string& novo, int copia);

// Whether `nome` is a plain name for a new database: letters without accents, digits and "_", not
// starting with a digit, at most 63 characters.
bool nome_de_banco_valido(const QString& nome);
