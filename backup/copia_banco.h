#pragma once

#include "cliente_postgres.h"
#include "copy/backup_addition.h"

#include <memory>

// The server's database in the backup: `banco/<banco>.dump`, made by pg_dump in PostgreSQL's
// custom format as one snapshot of the database, while the shop may keep working on it.
class CopiaDoBanco : public platform::BackupAddition {
public:
    explicit CopiaDoBanco(BancoDoServidor banco);
    ~CopiaDoBanco() override;

    std::string Folder() const override;
    std::string FileName() const override;
    std::string Description() const override;
    platform::UniqueFd Start() override;
    void Stop() noexcept override;
    void Finish() override;

private:
    // The failure's message for the operator.
    std::string falhou(const std::string& motivo) const;

    BancoDoServidor banco_;
    std::string programa_;
    std::unique_ptr<platform::ChildProcess> pg_dump_;
};

// Checks that a backup can dump the server's database: the client program is installed and not
// older than the server, and the user may read every table and sequence. Returns the program.
// Throws std::runtime_error, in Portuguese, naming what stops it (the tables that cannot be read).
std::string confere_copia_do_banco(const BancoDoServidor& banco);
