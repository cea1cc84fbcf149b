#pragma once

#include <QString>
#include <QTemporaryDir>

// A real PostgreSQL server for one test run: a throwaway data folder, a free loopback port and
// a user with a random password. It runs as the postgres user when the tests run as root,
// since the server refuses root. Stopped and removed when destroyed.
class ServidorPostgres {
public:
    ServidorPostgres();
    ~ServidorPostgres();
    ServidorPostgres(const ServidorPostgres&) = delete;
    ServidorPostgres& operator=(const ServidorPostgres&) = delete;

    int porta() const { return porta_; }
    QString usuario() const { return QStringLiteral("gerente"); }
    QString senha() const { return senha_; }

    void cria_banco(const QString& nome);
    // Runs `comandos` (SQL, as psql reads them) in the database `banco` as the server's superuser
    // and returns what psql printed (unaligned, tuples only). Throws when one fails.
    QByteArray psql(const QString& banco, const QString& comandos) const;
    // How many connections to the database `banco` the server has let in so far.
    int conexoes(const QString& banco) const;
    // Writes a settings table path.db into `pasta` for a remote installation whose data database
    // is `banco` on this server and whose data folder is `dados`.
    void grava_tabela_path(const QString& pasta, const QString& banco, const QString& dados) const;
    void para();

private:
    QByteArray executa(const QString& programa, const QStringList& argumentos) const;

    QTemporaryDir pasta_;
    QString binarios_;
    QString senha_;
    int porta_ = 0;
    bool rodando_ = false;
};
