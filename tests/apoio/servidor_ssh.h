#pragma once

#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>

// A throwaway OpenSSH server on a loopback port, in a folder of its own, with throwaway keys: the
// SFTP server an off-site repository lives on. While it lives, the `ssh` first on the PATH reaches
// it as the host `nome()`, as a shop's machine reaches its head office through the ssh settings of
// its account (ssh reads those from the account's home, which a test cannot move).
class ServidorSsh {
public:
    ServidorSsh();
    ~ServidorSsh();
    ServidorSsh(const ServidorSsh&) = delete;
    ServidorSsh& operator=(const ServidorSsh&) = delete;

    bool rodando() const { return processo_ > 0; }
    QString motivo() const { return motivo_; }
    QString nome() const { return QStringLiteral("matriz-teste"); }
    // A folder on the server for repositories.
    QString pasta() const { return pasta_.filePath(QStringLiteral("repositorios")); }

    // Starts it again on the same port.
    void inicia();
    // The server and every session it opened, killed at once, as a cut cable or a crash would.
    void derruba();

private:
    QTemporaryDir pasta_;
    QByteArray path_antes_;
    int porta_ = 0;
    pid_t processo_ = -1;
    QString motivo_;
};
