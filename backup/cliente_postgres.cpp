/*
 * Finds the PostgreSQL client programs, checks them against the server's version, starts them with
 * the installation's login and turns their failures into Portuguese reasons. A caller gets a path
 * from programa_do_postgres, may test it with confere_versao, and passes it to inicia_cliente,
 * which builds the password file and the environment for the child. Once the child has ended,
 * motivo_da_falha reads its error text. That last step depends on the environment built at the
 * start, since it searches for English messages.
 */
#include "cliente_postgres.h"

#include "posix/quoted.h"
#include "remote_connection.h"
#include "system/private_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <stdexcept>

extern char** environ;

namespace {

const QString pasta_das_versoes = QStringLiteral("/usr/lib/postgresql");

// A libpq password file line that matches every server, port, database and user.
std::string linha_de_senha(const std::string& senha) {
    // The password file is read line by line, so a line break would cut the password short; it is
    // refused here, with a clear reason, before a program starts.
    if (senha.find_first_of("\r\n") != std::string::npos)
        throw std::runtime_error("A senha do servidor de banco de dados tem uma quebra de linha, que os "
                                 "programas do PostgreSQL não aceitam: troque-a.");
    std::string linha = "*:*:*:*:";
    for (const char c : senha) {
        // Colon separates the fields and backslash escapes, so both need a backslash in front: the
        // password a:b\c gives the line *:*:*:*:a\:b\\c.
        if (c == ':' || c == '\\')
            linha += '\\';
        linha += c;
    }
    return linha + '\n';
}

// The program's own environment, without what would change the login or the language of the
// messages read here, plus the login and the descriptor the password is read from.
std::vector<std::string> ambiente(const engine::RemoteLogin& login, const std::string& banco) {
    std::vector<std::string> entradas;
    for (char** variavel = environ; *variavel != nullptr; ++variavel) {
        const std::string entrada(*variavel);
        // Dropping names that start with PG keeps an inherited PGHOST or PGPASSWORD from competing
        // with the login added below. LC_ALL has to go because it would override the LC_MESSAGES
        // set at the end, and LANGUAGE could also choose a translation.
        if (entrada.rfind("PG", 0) == 0 || entrada.rfind("LC_ALL=", 0) == 0 ||
            entrada.rfind("LC_MESSAGES=", 0) == 0 || entrada.rfind("LANGUAGE=", 0) == 0)
            continue;
        entradas.push_back(entrada);
    }
    for (auto& entrada : engine::ClientEnvironment(login, banco))
        entradas.push_back(std::move(entrada));
    // The number 3 is an agreement with ChildProcess: the password descriptor passed in
    // inicia_cliente must be open under that number in the child. Change one side and the program
    // finds no password.
    entradas.emplace_back("PGPASSFILE=/dev/fd/3");
    // motivo_da_falha and primeira_linha_de_erro look for English text, so the messages must stay
    // untranslated.
    entradas.emplace_back("LC_MESSAGES=C");
    return entradas;
}

// The program's first line that says what went wrong, without its name in front.
std::string primeira_linha_de_erro(const std::string& texto, const std::string& programa) {
    const QString nome = QDir(QString::fromStdString(programa)).dirName();
    const QStringList linhas = QString::fromUtf8(texto).split(u'\n', Qt::SkipEmptyParts);
    QString escolhida;
    // The first line with "error:" wins, since later ones are often consequences of it. Without
    // such a line the last non-empty one is used, and empty output gives an empty result.
    for (const QString& linha : linhas)
        if (linha.contains(QStringLiteral("error:"))) {
            escolhida = linha;
            break;
        }
    if (escolhida.isEmpty() && !linhas.isEmpty())
        escolhida = linhas.last();
    // The name is escaped because it goes into a pattern. "pg_dump: error: out of memory" becomes
    // "out of memory"; a line without the prefix stays as it is.
    escolhida.remove(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(nome) +
                                        QStringLiteral(":\\s*(error:\\s*)?")));
    return escolhida.trimmed().toStdString();
}

} // namespace

// Looks first in the per-version folders, newest first, and takes the first one that holds an
// executable `nome`; a version folder without it is passed over. The search path is consulted just
// when none of them has it.
std::string programa_do_postgres(const std::string& nome) {
    QStringList versoes = QDir(pasta_das_versoes).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, because as text "9" would come before "15". A name that is not a whole
    // number, such as "9.6", converts to 0 and goes last: 15, 14, 9.6.
    std::sort(versoes.begin(), versoes.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& versao : versoes) {
        const QString programa =
            QStringLiteral("%1/%2/bin/%3").arg(pasta_das_versoes, versao, QString::fromStdString(nome));
        if (QFileInfo(programa).isExecutable())
            return programa.toStdString();
    }
    const QString noutro_lugar = QStandardPaths::findExecutable(QString::fromStdString(nome));
    if (!noutro_lugar.isEmpty())
        return noutro_lugar.toStdString();
    throw std::runtime_error("O programa " + nome +
                             ", do cliente do PostgreSQL, não está instalado nesta máquina: instale o "
                             "pacote postgresql-client.");
}

int versao_do_programa(const std::string& programa) {
    // "pg_dump (PostgreSQL) 15.10 (Debian 15.10-0+deb12u1)"
    const auto [saida, fim] = platform::RunProgram(programa, {"--version"}, {"LC_ALL=C"});
    const QRegularExpressionMatch achada =
        QRegularExpression(QStringLiteral("\\(PostgreSQL\\) (\\d+)")).match(QString::fromUtf8(saida));
    // A program that ran well but printed an unexpected text is refused too, so the number
    // returned comes from a real match.
    if (!fim.Succeeded() || !achada.hasMatch())
        throw std::runtime_error("Não foi possível saber a versão do programa " + programa + ".");
    return achada.captured(1).toInt();
}

void confere_versao(const std::string& programa, int versao_servidor) {
    // Integer division leaves the major version: 160002 / 10000 is 16. An unknown version, 0,
    // stays 0 and no client counts as older than it, though the client must still be able to tell
    // its own version.
    const int servidor = versao_servidor / 10000;
    const int cliente = versao_do_programa(programa);
    if (cliente >= servidor)
        return;
    throw std::runtime_error(
        "O servidor de banco de dados tem o PostgreSQL " + std::to_string(servidor) +
        ", mais novo que o cliente do PostgreSQL instalado nesta máquina (" + std::to_string(cliente) +
        "), que não consegue copiar o banco dele: instale o "
        "cliente do PostgreSQL " +
        std::to_string(servidor) + " (pacote postgresql-client-" + std::to_string(servidor) + ").");
}

std::unique_ptr<platform::ChildProcess> inicia_cliente(const std::string& programa,
                                                       const std::vector<std::string>& argumentos,
                                                       const engine::RemoteLogin& login,
                                                       const std::string& banco, int entrada) {
    // The descriptor is closed when this function returns, so it has to live until the
    // ChildProcess constructor has finished with it; building the child later would leave it
    // without a password.
    const platform::UniqueFd senha = platform::PrivateMemoryFile(linha_de_senha(login.password));
    return std::make_unique<platform::ChildProcess>(programa, argumentos, ambiente(login, banco), senha.get(),
                                                    entrada);
}

std::string motivo_da_falha(const std::string& programa, const platform::ChildEnd& fim,
                            const engine::RemoteLogin& login) {
    const QString texto = QString::fromUtf8(fim.errors);
    const auto tem = [&](const char* trecho) {
        return texto.contains(QLatin1String(trecho), Qt::CaseInsensitive);
    };
    std::string motivo;
    // The order of the tests matters. A refused password is usually reported on a line that also
    // says "connection to server", so the password tests come before the connection ones;
    // otherwise a wrong password would be reported as a silent server. The signal comes first
    // because a killed program may have written nothing useful.
    if (fim.signal != 0)
        motivo = "o programa " + programa + " foi encerrado pelo sinal " + std::to_string(fim.signal);
    else if (tem("permission denied"))
        motivo =
            "o usuário " + platform::Quoted(login.user) + " não tem permissão de ler todo o banco de dados";
    else if (tem("password authentication failed") || tem("no password supplied"))
        motivo = "o servidor recusou o usuário " + platform::Quoted(login.user) + " e a senha";
    else if (tem("server version mismatch"))
        motivo = "o cliente do PostgreSQL instalado nesta máquina é mais velho que o servidor";
    else if (tem("could not connect") || tem("connection refused") || tem("server closed the connection") ||
             tem("terminating connection") || tem("timeout expired") || tem("connection to server") ||
             tem("no connection to the server"))
        motivo = "o servidor de banco de dados deixou de responder";
    else if (tem("out of memory"))
        motivo = "faltou memória";
    else
        motivo = "o programa " + programa + " terminou com erro";
    // The program's own words follow in parentheses when it wrote something, for example "faltou
    // memória (out of memory)"; otherwise the Portuguese reason stands alone.
    const std::string linha = primeira_linha_de_erro(fim.errors, programa);
    return linha.empty() ? motivo : motivo + " (" + linha + ")";
}
