/*
 * Runs a private sshd and lets whatever this process starts reach it as the host nome(). The
 * constructor writes the keys, both configurations and a small script called ssh, puts that script
 * first on the PATH and calls inicia(). If sshd is not installed or does not answer, rodando() is
 * false and motivo() says why. derruba() and inicia() can take turns on the same port and keys,
 * and the destructor kills the server and puts the old PATH back.
 */
#include "servidor_ssh.h"

#include "porta_livre.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

void grava(const QString& caminho, const QByteArray& texto, QFile::Permissions permissoes) {
    QFile arquivo(caminho);
    arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate);
    arquivo.write(texto);
    arquivo.close();
    arquivo.setPermissions(permissoes);
}

// The processes below `raiz` (its children, theirs, ...), from /proc.
std::set<pid_t> descendentes(pid_t raiz) {
    // /proc is not listed parents first, so the passes repeat until one adds nothing: a grandchild
    // seen before its parent is caught in the next pass. The result includes `raiz` itself.
    std::set<pid_t> encontrados{raiz};
    for (bool mais = true; mais;) {
        mais = false;
        for (const QString& nome : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool numero = false;
            const pid_t pid = nome.toInt(&numero);
            QFile stat(QStringLiteral("/proc/%1/stat").arg(nome));
            if (!numero || encontrados.count(pid) != 0 || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray linha = stat.readAll();
            // The process name stands in parentheses and may hold blanks, so the split starts
            // after the last ')'. From "12 (a b) S 7 ..." come "S" and "7", and campos[1] is the
            // parent's pid.
            const QList<QByteArray> campos = linha.mid(linha.lastIndexOf(')') + 2).split(' ');
            if (campos.size() > 1 && encontrados.count(campos[1].toInt()) != 0) {
                encontrados.insert(pid);
                mais = true;
            }
        }
    }
    return encontrados;
}

} // namespace

ServidorSsh::ServidorSsh() : path_antes_(qgetenv("PATH")), porta_(porta_livre()) {
    if (!QFile::exists(QStringLiteral("/usr/sbin/sshd"))) {
        motivo_ = QStringLiteral("o servidor OpenSSH não está instalado (pacote openssh-server)");
        return;
    }
    const QString chaves = pasta_.filePath(QStringLiteral("chaves"));
    const QString programas = pasta_.filePath(QStringLiteral("bin"));
    QDir().mkpath(chaves);
    QDir().mkpath(programas);
    QDir().mkpath(pasta());
    for (const QString& chave : {QStringLiteral("servidor"), QStringLiteral("cliente")})
        QProcess::execute(QStringLiteral("ssh-keygen"),
                          {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                           QStringLiteral("-N"), QString(), QStringLiteral("-f"), chaves + u'/' + chave});
    // The client's public key becomes the one key the server accepts.
    QFile::copy(chaves + QStringLiteral("/cliente.pub"), chaves + QStringLiteral("/autorizadas"));
    grava(pasta_.filePath(QStringLiteral("sshd_config")),
          QStringLiteral(
              "Port %1\nListenAddress 127.0.0.1\nHostKey %2/servidor\nAuthorizedKeysFile %2/autorizadas\n"
              "StrictModes no\nUsePAM no\nPermitRootLogin prohibit-password\nPasswordAuthentication no\n"
              "PidFile %3/sshd.pid\nSubsystem sftp internal-sftp\n")
              .arg(porta_)
              .arg(chaves, pasta_.path())
              .toUtf8(),
          QFile::ReadOwner | QFile::WriteOwner);
    const QString cliente = pasta_.filePath(QStringLiteral("ssh_config"));
    grava(cliente,
          QStringLiteral("Host %1\n  HostName 127.0.0.1\n  Port %2\n  User %3\n  IdentityFile %4/cliente\n"
                         "  IdentitiesOnly yes\n  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n"
                         "  LogLevel ERROR\n  ConnectTimeout 5\n")
              .arg(nome())
              .arg(porta_)
              .arg(QString::fromLocal8Bit(qgetenv("USER").isEmpty() ? "root" : qgetenv("USER")), chaves)
              .toUtf8(),
          QFile::ReadOwner | QFile::WriteOwner);
    // Calls ssh by its full path, since a search of the PATH would find this script again.
    grava(programas + QStringLiteral("/ssh"),
          QStringLiteral("#!/bin/sh\nexec /usr/bin/ssh -F '%1' \"$@\"\n").arg(cliente).toUtf8(),
          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set before inicia(), whose readiness check runs ssh by name and needs the script.
    qputenv("PATH", QFile::encodeName(programas) + ':' + path_antes_);
    QDir().mkpath(QStringLiteral("/run/sshd")); // sshd's privilege separation folder
    inicia();
}

ServidorSsh::~ServidorSsh() {
    derruba();
    qputenv("PATH", path_antes_);
}

void ServidorSsh::inicia() {
    if (rodando())
        return;
    // Both strings are built before the fork, leaving the child nothing to do but exec or exit.
    // With -D sshd stays in the foreground, so processo_ remains the server's pid.
    const QByteArray programa = "/usr/sbin/sshd";
    const QByteArray configuracao = QFile::encodeName(pasta_.filePath(QStringLiteral("sshd_config")));
    processo_ = ::fork();
    if (processo_ == 0) {
        ::execl(programa.constData(), programa.constData(), "-D", "-e", "-f", configuracao.constData(),
                nullptr);
        ::_exit(127);
    }
    // Ready once it takes connections.
    for (int vez = 0; vez < 100; ++vez) {
        // A full login that runs `true`, so keys and configuration are proved as well as the port.
        // There are up to 100 tries, 100 ms apart.
        if (QProcess::execute(QStringLiteral("ssh"),
                              {QStringLiteral("-q"), nome(), QStringLiteral("true")}) == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // derruba() then resets processo_, so rodando() does not report a server that never answered.
    motivo_ = QStringLiteral("o servidor OpenSSH não respondeu");
    derruba();
}

void ServidorSsh::derruba() {
    if (!rodando())
        return;
    // The whole set is gathered before the first kill, because the children of a dead process get
    // another parent and could no longer be traced. Only the direct child can then be waited for.
    for (const pid_t processo : descendentes(processo_))
        ::kill(processo, SIGKILL);
    ::waitpid(processo_, nullptr, 0);
    processo_ = -1;
}
