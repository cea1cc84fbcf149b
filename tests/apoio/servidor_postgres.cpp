/*
 * Builds a PostgreSQL cluster in a temporary folder and drives it with the server's own programs
 * through executa(), which turns a failure into an exception. The constructor prepares the folder
 * and the password file, creates the cluster and starts the server. psql() and cria_banco() reach
 * it through the Unix socket in that folder, while the table written by grava_tabela_path() points
 * to the TCP port and carries the password. The destructor stops the server before its members,
 * the folder among them, are destroyed.
 */
#include "servidor_postgres.h"

#include "porta_livre.h"
#include "tabela_path.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace {

bool somos_root() { return ::geteuid() == 0; }

QString pasta_dos_binarios() {
    QStringList versoes =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, so that 16 comes after 9, which text order would reverse; a name that
    // is not a whole number counts as 0 and goes to the front.
    std::sort(versoes.begin(), versoes.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    if (versoes.isEmpty())
        throw std::runtime_error("PostgreSQL não está instalado (/usr/lib/postgresql)");
    return QStringLiteral("/usr/lib/postgresql/%1/bin").arg(versoes.last());
}

// Does nothing unless the tests run as root: otherwise the server's programs run as the same user
// that created the files.
void entrega_ao_postgres(const QString& caminho) {
    if (!somos_root())
        return;
    const passwd* usuario = ::getpwnam("postgres");
    if (usuario == nullptr ||
        ::chown(QFile::encodeName(caminho).constData(), usuario->pw_uid, usuario->pw_gid) != 0)
        throw std::runtime_error("não foi possível entregar a pasta do servidor ao usuário postgres");
}

} // namespace

// The folder's name has no blanks: the server's options are one line of words.
ServidorPostgres::ServidorPostgres()
    : pasta_(QDir::tempPath() + QStringLiteral("/servidor_postgres-XXXXXX")), binarios_(pasta_dos_binarios()),
      senha_(QString::number(QRandomGenerator::system()->generate64(), 36)), porta_(porta_livre()) {
    if (!pasta_.isValid())
        throw std::runtime_error("não foi possível criar a pasta do servidor");
    // The owner changes before initdb runs, since under root initdb runs as postgres and has to
    // create `dados` in here.
    entrega_ao_postgres(pasta_.path());
    const QString arquivo_senha = pasta_.filePath(QStringLiteral("senha"));
    {
        // The inner block closes the file, so the password is on file before initdb reads it.
        QFile senha(arquivo_senha);
        if (!senha.open(QIODevice::WriteOnly))
            throw std::runtime_error("não foi possível gravar a senha do servidor");
        senha.write(senha_.toUtf8());
    }
    entrega_ao_postgres(arquivo_senha);
    // Connections through the local socket need no password, which is why psql() passes none;
    // those over TCP must prove it with scram-sha-256.
    executa(QStringLiteral("initdb"),
            {QStringLiteral("-D"), pasta_.filePath(QStringLiteral("dados")), QStringLiteral("-U"), usuario(),
             QStringLiteral("--pwfile=") + arquivo_senha, QStringLiteral("--auth-local=trust"),
             QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
             QStringLiteral("--locale=C"), QStringLiteral("--no-sync")});
    QFile::remove(arquivo_senha);
    // With -w, pg_ctl returns once the server is ready, so the constructor's caller can connect at
    // once. log_connections writes the lines that conexoes() counts in registro.log.
    executa(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), pasta_.filePath(QStringLiteral("dados")), QStringLiteral("-l"),
             pasta_.filePath(QStringLiteral("registro.log")), QStringLiteral("-w"), QStringLiteral("-o"),
             QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off -c log_connections=on")
                 .arg(porta_)
                 .arg(pasta_.path()),
             QStringLiteral("start")});
    rodando_ = true;
}

ServidorPostgres::~ServidorPostgres() {
    // An exception leaving a destructor would end the program, so a failed stop is only logged.
    try {
        para();
    } catch (const std::exception& erro) {
        qWarning("%s", erro.what());
    }
}

int ServidorPostgres::conexoes(const QString& banco) const {
    QFile registro(pasta_.filePath(QStringLiteral("registro.log")));
    if (!registro.open(QIODevice::ReadOnly))
        return 0;
    // psql() connects as this same user, so its own calls on `banco` are counted too.
    const QByteArray autorizada =
        "connection authorized: user=" + usuario().toUtf8() + " database=" + banco.toUtf8();
    return static_cast<int>(registro.readAll().count(autorizada));
}

void ServidorPostgres::cria_banco(const QString& nome) {
    // Runs from the `postgres` database, which initdb creates, because a connection needs an
    // existing database.
    psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE \"%1\"").arg(nome));
}

QByteArray ServidorPostgres::psql(const QString& banco, const QString& comandos) const {
    return executa(QStringLiteral("psql"),
                   {QStringLiteral("-h"), pasta_.path(), QStringLiteral("-p"), QString::number(porta_),
                    QStringLiteral("-U"), usuario(), QStringLiteral("-d"), banco, QStringLiteral("-X"),
                    QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-v"),
                    QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), comandos});
}

void ServidorPostgres::para() {
    if (!rodando_)
        return;
    // Cleared before the stop is tried, so a stop that fails here is not repeated by the
    // destructor.
    rodando_ = false;
    // The immediate mode does not wait for clients to leave, so a connection still open in a test
    // cannot hold it up.
    executa(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), pasta_.filePath(QStringLiteral("dados")), QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
}

// Waits up to 120 seconds; a program that cannot start, times out, crashes or exits with a code
// other than 0 raises an error with its standard error output. Under root, the "--" ends runuser's
// own options, so those after it reach the program.
QByteArray ServidorPostgres::executa(const QString& programa, const QStringList& argumentos) const {
    QProcess processo;
    const QString caminho = QStringLiteral("%1/%2").arg(binarios_, programa);
    if (somos_root())
        processo.start(
            QStringLiteral("runuser"),
            QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), caminho} +
                argumentos);
    else
        processo.start(caminho, argumentos);
    if (!processo.waitForFinished(120000) || processo.exitStatus() != QProcess::NormalExit ||
        processo.exitCode() != 0)
        throw std::runtime_error(QStringLiteral("%1 falhou: %2")
                                     .arg(programa, QString::fromLocal8Bit(processo.readAllStandardError()))
                                     .toStdString());
    return processo.readAllStandardOutput();
}

void ServidorPostgres::grava_tabela_path(const QString& pasta, const QString& banco,
                                         const QString& dados) const {
    cria_tabela_path(pasta, {{"dados", dados.toStdString()},
                             {"local", false},
                             {"ipserver", std::string("127.0.0.1")},
                             {"portabanco", std::to_string(porta_)},
                             {"banco", banco.toStdString()},
                             {"user", usuario().toStdString()},
                             {"pw", senha_.toStdString()}});
}
